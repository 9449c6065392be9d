// Drops on a panel's listing: entries dragged from another panel are copied or moved there,
// files from other programs are copied there. The panel only decides and hands the drop on
// through a queued call; by the time the copy command opens its dialog the system's drag
// loop has returned.
#include "panel/panel_drop_target.h"

#include "core/operation_state.h"
#include "core/text.h"
#include "model/file_system_model.h"
#include "model/marked_set.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "ui/confirm_dialog.h"
#include "ui/presentation.h"
#include "views/drag_out.h"
#include "views/listing_view.h"
#include "views/panel_view.h"

#include <fmt/format.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace tsl {

namespace {

std::string machineHostName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

}  // namespace

wxDragResult dropEffect(DragOrigin origin, bool panelAccepts, bool operationRunning,
                        bool moveHeld) {
  if (origin == DragOrigin::ThisPanel || !panelAccepts || operationRunning) return wxDragNone;
  if (origin == DragOrigin::Outside) return wxDragCopy;
  return moveHeld ? wxDragMove : wxDragCopy;
}

wxString nonLocalDropMessage(const std::vector<std::string>& refused) {
  // Each URI is shown as it came, made safe to show; a long list would only push the button
  // off the screen.
  wxString list;
  const std::size_t shown = std::min<std::size_t>(refused.size(), 5);
  for (std::size_t i = 0; i < shown; ++i) list += "\n" + displayFileName(fromFileName(refused[i]));
  if (refused.size() > shown)
    list += fromUtf8(fmt::format("\n\u2026 and {} more", refused.size() - shown));
  const char* what =
      refused.size() == 1 ? "an item that is not a local file" : "items that are not local files";
  return fromUtf8(fmt::format(
             "Only files on this computer can be dropped here. Nothing was copied: the drop "
             "holds {}:",
             what)) +
         list;
}

namespace {

// The file list of a drop, read from the text/uri-list bytes themselves: the toolkit's own
// reading converts names through its text encoding (a name that is not UTF-8 would reach the
// wrong file) and silently leaves out what is not a local file, which must be refused aloud.
class UriListReceiver : public wxFileDataObject {
 public:
  using wxFileDataObject::SetData;
  bool SetData(size_t length, const void* buffer) override {
    m_filenames.Empty();
    refused.clear();
    if (!buffer) return false;
    DroppedUris dropped =
        parseUriList(std::string_view(static_cast<const char*>(buffer), length), machineHostName());
    for (const wxString& path : dropped.paths) m_filenames.Add(path);
    refused = std::move(dropped.refused);
    return true;
  }

  std::vector<std::string> refused;
};

Panel* owningPanel(wxWindow* window) {
  return window ? dynamic_cast<Panel*>(window->GetParent()) : nullptr;
}

// Alt is the move key; window managers often take Alt with the mouse for themselves, so
// Shift moves too.
bool moveKeyHeld() { return wxGetKeyState(WXK_ALT) || wxGetKeyState(WXK_SHIFT); }

class ListingDropTarget : public wxFileDropTarget {
 public:
  explicit ListingDropTarget(Panel* panel) : panel_(panel), receiver_(new UriListReceiver) {
    SetDataObject(receiver_);
  }

  // The toolkit answers a refusing OnDragOver with a move offer (it has no status for "no
  // drop"), so the pointer would promise a move and the drop would still come. The window's
  // motion handler is replaced by one that tells the source the truth. Called once the
  // target is the window's.
  void answerMotionItself(wxWindow* window) {
    GtkWidget* widget = window->GetConnectWidget();
    const guint motion = g_signal_lookup("drag-motion", GTK_TYPE_WIDGET);
    if (!widget || motion == 0) return;
    const gulong toolkits = g_signal_handler_find(
        widget, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), motion, 0,
        nullptr, nullptr, static_cast<wxDropTarget*>(this));
    if (toolkits == 0) return;
    g_signal_handler_disconnect(widget, toolkits);
    g_signal_connect(widget, "drag-motion", G_CALLBACK(&ListingDropTarget::onMotion), this);
  }

  wxDragResult OnDragOver(wxCoord, wxCoord, wxDragResult) override { return decide(); }

  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult) override {
    const wxDragResult effect = decide();
    if (effect == wxDragNone) {
      if (refusedForOperation_) wxBell();
      refusedForOperation_ = false;
      return wxDragNone;
    }
    // The effect of this moment is what the drop does: the key may be let go while the
    // names are still on their way.
    dropEffect_ = effect;
    const wxDragResult done = wxFileDropTarget::OnData(x, y, effect);
    return done == wxDragCopy || done == wxDragMove || done == wxDragLink ? effect : wxDragNone;
  }

  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
    if (Panel* source = owningPanel(dragSourceWindow()))
      return panel_->drops().fromPanel(source, dropEffect_ == wxDragMove);
    if (!receiver_->refused.empty()) {
      panel_->drops().refuseNonLocal(std::move(receiver_->refused));
      receiver_->refused.clear();
      return false;
    }
    return panel_->drops().files(names);
  }

  // A drop released while an operation runs never reaches OnData: the pointer offered
  // nothing, so the source gives up and only the leaving is seen. The button being up tells
  // a release from the pointer merely moving on.
  void OnLeave() override {
    if (refusedForOperation_ && !wxGetMouseState().LeftIsDown()) wxBell();
    refusedForOperation_ = false;
  }

 private:
  wxDragResult decide() {
    wxWindow* sourceWindow = dragSourceWindow();
    Panel* source = owningPanel(sourceWindow);
    const DragOrigin origin = source == panel_ ? DragOrigin::ThisPanel
                              : source         ? DragOrigin::OtherPanel
                                               : DragOrigin::Outside;
    const bool accepts = panel_->drops().accepts();
    const bool running = operationRunning();
    const wxDragResult effect =
        dropEffect(origin, accepts, running, origin == DragOrigin::OtherPanel && moveKeyHeld());
    refusedForOperation_ = running && accepts && origin != DragOrigin::ThisPanel;
    panel_->drops().noteEffect(effect);
    return effect;
  }

  static gboolean onMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                           gpointer self) {
    auto* target = static_cast<ListingDropTarget*>(self);
    target->GTKSetDragContext(context);
    wxDragResult effect = wxDragNone;
    // Only what carries a file list can be dropped at all.
    if (target->GTKGetMatchingPair(true) != nullptr) effect = target->decide();
    int action = effect == wxDragCopy   ? GDK_ACTION_COPY
                 : effect == wxDragMove ? GDK_ACTION_MOVE
                                        : 0;
    if ((gdk_drag_context_get_actions(context) & action) == 0) action = 0;
    gdk_drag_status(context, static_cast<GdkDragAction>(action), time);
    target->GTKSetDragContext(nullptr);
    target->m_firstMotion = false;
    return TRUE;
  }

  Panel* panel_;
  UriListReceiver* receiver_;  // owned by the base, as its data object
  bool refusedForOperation_ = false;
  wxDragResult dropEffect_ = wxDragNone;
};

}  // namespace

void PanelDrops::install(wxWindow* viewWindow) {
  if (!panel_.view() || !panel_.listingView() || !viewWindow) return;
  auto* target = new ListingDropTarget(&panel_);
  viewWindow->SetDropTarget(target);
  target->answerMotionItself(viewWindow);
}

bool PanelDrops::accepts() const {
  const FileSystemModel* model = panel_.model();
  // A model may take new entries while its source stands in no one folder that could.
  return panel_.listingView() && model && model->capabilities().acceptNew &&
         panel_.source().acceptsDrops() && !panel_.queries().destinationDirectory().empty();
}

bool PanelDrops::fromPanel(Panel* source, bool move) {
  PanelManager* manager = panel_.manager();
  if (!source || source == &panel_ || !manager || !accepts()) return false;
  Panel* target = &panel_;
  panel_.CallAfter([target, manager, source, move] {
    // The source may have gone with a layout change while the call waited.
    if (!manager->onCopyOrMove) return;
    for (int i = 0; i < manager->panelCount(); ++i) {
      if (manager->panelAt(i) == source) {
        manager->onCopyOrMove(source, target, move);
        return;
      }
    }
  });
  return true;
}

bool PanelDrops::files(const wxArrayString& names) {
  PanelManager* manager = panel_.manager();
  if (names.empty() || !manager || !accepts()) return false;
  std::vector<wxString> paths(names.begin(), names.end());
  MarkedSet set = markedSetFromPaths(paths);
  if (set.items.empty()) return false;
  Panel* target = &panel_;
  panel_.CallAfter([target, manager, set = std::move(set)]() mutable {
    manager->deliverMarkedSet(target, std::move(set));
  });
  return true;
}

void PanelDrops::refuseNonLocal(std::vector<std::string> uris) {
  if (uris.empty()) return;
  Panel* target = &panel_;
  panel_.CallAfter([target, uris = std::move(uris)] {
    ConfirmDialog::ask(wxGetTopLevelParent(target), nonLocalDropMessage(uris), {"OK"}, 0, 0);
  });
}

}  // namespace tsl
