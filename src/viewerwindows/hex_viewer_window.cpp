#include "viewerwindows/hex_viewer_window.h"

#include "archive/content_ref.h"
#include "core/format.h"
#include "core/text.h"
#include "jobs/owner_link.h"
#include "textview/hex_goto_dialog.h"
#include "textview/hex_search_dialog.h"
#include "textview/hex_view.h"
#include "ui/confirm_dialog.h"
#include "ui/key_codes.h"
#include "ui/popup_keys.h"

#include <wx/display.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>

namespace tsl {

namespace {

// The rows a first showing has room for, as many as the view asks for a long file.
constexpr int kFirstRows = 40;

// The text the view reports while its background search runs.
const wxString& searchingText() {
  static const wxString text = wxString::FromUTF8("Searching\u2026");
  return text;
}

wxString sourceChangedMessage(const wxString& name) {
  return name + wxString::FromUTF8(
                    " changed on disk while it was open.\n\nWhat was on screen came from the file "
                    "as it used to be, so it is no longer shown. Close this window and open it "
                    "again to see it as it is now.");
}

// The go-to key: ":" on any layout, Shift+; where the layout gives no character for it, and F4.
bool isGotoKey(const wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  const wxChar typed = event.GetUnicodeKey();
  if (typed == ':' || code == ':') return true;
  if ((code == ';' || typed == ';') && event.ShiftDown()) return true;
  return code == WXK_F4 && event.GetModifiers() == wxMOD_NONE;
}

bool isSwallowedAlone(int code) {
  // The modifier and lock keys, the Windows keys and the menu key do nothing on their own.
  return code == 0 || isModifierKey(code) || code == WXK_WINDOWS_LEFT ||
         code == WXK_WINDOWS_RIGHT || code == WXK_WINDOWS_MENU || code == WXK_MENU;
}

using SourceBox = std::shared_ptr<std::unique_ptr<ByteSource>>;

wxString titleFor(const wxString& name) { return wxString::FromUTF8("Hex View \u2014 ") + name; }

wxString readingTitleFor(const wxString& name) {
  return titleFor(name) + wxString::FromUTF8(" \u2014 Reading\u2026");
}

wxString readingText(const wxString& name) {
  return wxString::FromUTF8("Reading ") + name + wxString::FromUTF8("\u2026");
}

}  // namespace

HexViewerWindow::HexViewerWindow(wxWindow* parent)
    : PopupWindow(parent, "Hex View", FontScope::Hex) {
  wxPanel* panel = contentPanel();
  hexView_ = new HexView(panel, FontScope::Hex);
  panel->GetSizer()->Add(hexView_, 1, wxEXPAND);

  hexView_->onStatus = [this](const wxString& text) {
    if (text == searchingText()) {
      // The busy title shows only when the search outlasts its delay.
      setSearching(true);
      return;
    }
    setSearching(false);
    composeTitle(text);
  };
  hexView_->onSourceChanged = [this](const wxString& name) {
    const wxString message = sourceChangedMessage(name);
    logDebug("hex viewer: the notice is shown: {}", toUtf8(message));
    ConfirmDialog::ask(this, message, {"OK"}, 0, 0);
  };
  hexView_->onOpened = [this] {
    // The width follows the addresses, which widen above 4 GiB; the height stays the user's.
    SetTitle(titleFor(shownName_));
    fitToHexView();
    contentPanel()->Layout();
  };
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    event.Skip();
    CallAfter([this] {
      if (hexView_ && IsShown()) {
        fitToHexView();
        contentPanel()->Layout();
      }
    });
  });
}

HexViewerWindow::~HexViewerWindow() { dropMemberOpening(); }

void HexViewerWindow::view(const ContentRef& content) {
  if (!content.valid) return;
  if (!content.localPath.empty()) {
    viewFile(content.localPath, content.name);
  } else if (content.isArchiveMember()) {
    viewMember(content.archive.location, content.archive.memberPath, content.name);
  }
}

void HexViewerWindow::viewFile(const wxString& path, const wxString& name) {
  dropMemberOpening();
  shownName_ = name;
  SetTitle(readingTitleFor(name));
  // Opened and mapped in the background: the window takes keys (Esc closes it) meanwhile.
  hexView_->showPath(path, readingText(name));
  showWindow();
}

void HexViewerWindow::viewMember(const ArchiveLocation& location, const wxString& memberPath,
                                 const wxString& name) {
  dropMemberOpening();
  auto control = std::make_shared<JobControl>();
  auto link = std::make_shared<OwnerLink>(this, control);
  memberLink_ = link;

  // A member decoded as a stream grows while it is shown; its progress comes from the
  // decoder's thread many times a second, so one update waits in the queue at a time.
  auto updateQueued = std::make_shared<std::atomic<bool>>(false);
  std::function<void()> grew = [this, updateQueued] {
    updateQueued->store(false);
    if (hexView_) hexView_->updateSize();
  };
  std::function<void()> onProgress = [link, grew, updateQueued] {
    if (!updateQueued->exchange(true)) link->post(grew);
  };
  std::function<void(SourceBox)> opened = [this, name](SourceBox box) {
    readingMember_ = false;
    // The user may be busy in a dialog over the window by now: the bytes take their place
    // without raising the window or taking the focus.
    showSource(std::move(*box), name, false);
  };

  // The previous entry's bytes go at once, so no key reaches them meanwhile. The view stays
  // shown, saying what it waits for, so it has the keyboard from the start.
  shownName_ = name;
  hexView_->showPending(readingText(name));
  SetTitle(readingTitleFor(name));
  readingMember_ = true;
  showWindow();

  ContentRef member = ContentRef::member(location, memberPath);
  // Reading an archive can block for as long as its file system does: nobody waits for this
  // thread, and it reaches the window only through the link, which the window cuts.
  std::thread([link, member = std::move(member), onProgress = std::move(onProgress),
               opened = std::move(opened)]() mutable {
    const CancelToken cancel(link->control());
    auto box = std::make_shared<std::unique_ptr<ByteSource>>(
        openContentBytes(member, cancel, std::move(onProgress)));
    link->postFinal(opened, std::move(box));
  }).detach();
}

void HexViewerWindow::viewSource(std::unique_ptr<ByteSource> source, const wxString& name) {
  dropMemberOpening();
  showSource(std::move(source), name, true);
}

void HexViewerWindow::showSource(std::unique_ptr<ByteSource> source, const wxString& name,
                                 bool raise) {
  shownName_ = name;
  SetTitle(titleFor(name));
  hexView_->setSource(std::move(source), name);
  if (raise || !IsShown()) {
    showWindow();
    return;
  }
  fitToHexView();
  contentPanel()->Layout();
  if (IsActive()) deferFocus();
}

void HexViewerWindow::showWindow() {
  fitToHexView();
  contentPanel()->Layout();
  Show();
  Raise();
  deferFocus();
}

void HexViewerWindow::dropMemberOpening() {
  readingMember_ = false;
  if (!memberLink_) return;
  memberLink_->cut();
  memberLink_->control()->abandon();
  memberLink_.reset();
}

void HexViewerWindow::fitToHexView() {
  const bool shown = IsShown();
  const wxSize preferred = hexView_->preferredSize();

  const int displayIndex = wxDisplay::GetFromWindow(this);
  const wxRect area =
      wxDisplay(displayIndex == wxNOT_FOUND ? 0u : static_cast<unsigned>(displayIndex))
          .GetClientArea();
  const int maxWidth = area.width * 9 / 10;
  const int maxHeight = area.height * 9 / 10;

  int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  if (scrollBar <= 0) scrollBar = FromDIP(16);

  // The width is not the user's to change, so a row cut at the window's edge would hide the end
  // of every line: where nine tenths of the screen is too narrow for whole rows, the window
  // takes what they need, up to the whole work area with the frame around it.
  const int frameWidth = std::max(0, GetSize().x - GetClientSize().x);
  int width = std::max(preferred.x + scrollBar + FromDIP(4), FromDIP(320));
  if (width > maxWidth) width = std::max(maxWidth, std::min(width, area.width - frameWidth));

  int height = 0;
  if (shown) {
    height = GetClientSize().y;
  } else if (rememberedClientSize_.y > 0) {
    height = FromDIP(rememberedClientSize_.y);
  } else {
    // Every later entry keeps this height, so it is not the first file's: a short one left a
    // few rows for all that follow. It is a long file's, as most are.
    height = std::max(preferred.y, kFirstRows * hexView_->rowHeight()) + FromDIP(4);
  }
  height = std::min(std::max(height, FromDIP(200)), maxHeight);

  SetMinSize(wxDefaultSize);
  SetMaxSize(wxDefaultSize);
  SetClientSize(width, height);
  const wxSize outer = GetSize();
  // The width follows the view; only the height is the user's.
  SetMinSize(wxSize(outer.x, FromDIP(160)));
  SetMaxSize(wxSize(outer.x, -1));
  if (!shown) Centre(wxBOTH);
}

void HexViewerWindow::focusContent() {
  if (hexView_) hexView_->SetFocus();
}

void HexViewerWindow::openSearch() {
  if (!hexView_) return;
  bool searched = false;
  {
    HexSearchDialog dialog(this, hexView_);
    searched = dialog.ShowModal() == wxID_OK;
  }
  if (!searched) hexView_->cancelSearch();
  refocusAfterDialog();
}

void HexViewerWindow::refocusAfterDialog() {
  // A queued call runs only when the loop is idle, after keys the user already typed: the view
  // takes the keyboard before the loop runs again, and once more when it is idle.
  focusContent();
  deferFocus();
}

void HexViewerWindow::searchAgain(bool forward) {
  if (hexView_) hexView_->searchAgain(forward);
}

void HexViewerWindow::applyFontScale() {
  if (!hexView_) return;
  hexView_->applyFontScale();
  fitToHexView();
  contentPanel()->Layout();
}

void HexViewerWindow::onSystemColoursChanged() {
  if (hexView_) hexView_->Refresh(true);
}

bool HexViewerWindow::handleKey(wxKeyEvent& event) {
  if (!isGotoKey(event) || !hexView_) return false;
  std::optional<std::int64_t> offset;
  {
    HexGotoDialog dialog(this);
    if (dialog.ShowModal() == wxID_OK) offset = dialog.offset();
  }
  if (offset) hexView_->goToOffset(*offset);
  refocusAfterDialog();
  return true;
}

bool HexViewerWindow::handleEscape() {
  if (readingMember_ || (hexView_ && hexView_->opening())) {
    // Esc while a member or file is still being read gives up the reading; the window closes.
    dropMemberOpening();
    if (hexView_) hexView_->showPending(wxString());
    return false;
  }
  return hexView_ && hexView_->cancelSearch();
}

bool HexViewerWindow::handleOtherKey(wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  if (isSwallowedAlone(code)) return true;
  if (code == WXK_TAB && event.GetModifiers() == wxMOD_NONE) return true;
  if (event.ControlDown() || event.AltDown()) return false;
  // A character no command takes types nothing here.
  return typedText(event).length() == 1;
}

}  // namespace tsl
