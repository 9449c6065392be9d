#include "views/drag_out.h"

#include "core/text.h"
#include "ui/window_helpers.h"

#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/event.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace tsl {

namespace {

wxWindow* gDragSource = nullptr;

std::function<void(wxDropSource&)>& dragLoopOverride() {
  static std::function<void(wxDropSource&)> loop;
  return loop;
}

// A file name's bytes as a file URI. The toolkit's own list would convert the names through
// its text encoding, which sends a name that is not UTF-8 to the wrong file; escaping the
// bytes themselves keeps every name exact.
std::string fileUri(const wxString& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string bytes = toFileName(path);
  std::string uri = "file://";
  uri.reserve(uri.size() + bytes.size() * 3);
  for (unsigned char c : bytes) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::strchr("/-._~!$&'()*+,;=:@", c) != nullptr;
    if (plain && c != 0) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

class UriListDataObject : public wxFileDataObject {
 public:
  size_t GetDataSize() const override { return text().size(); }
  bool GetDataHere(void* buf) const override {
    const std::string list = text();
    std::memcpy(buf, list.data(), list.size());
    return true;
  }
  using wxFileDataObject::GetDataHere;
  using wxFileDataObject::GetDataSize;

 private:
  std::string text() const {
    std::string list;
    for (const wxString& name : GetFilenames()) list += fileUri(name) + "\r\n";
    return list;
  }
};

// Gets out of the way once the pointer leaves the program's window during a drag, so that
// what lies underneath can take the drop; brings the window back when the drag is over.
class SinkingDropSource : public wxDropSource {
 public:
  SinkingDropSource(wxDataObject& data, wxWindow* source)
      : wxDropSource(data, source), topLevel(source ? wxGetTopLevelParent(source) : nullptr) {}
  ~SinkingDropSource() override {
    if (sunk) bringToFront(topLevel);
  }

  bool GiveFeedback(wxDragResult) override {
    if (sunk || !topLevel) return false;
    const wxRect frame(topLevel->GetScreenPosition(), topLevel->GetSize());
    if (!frame.Contains(wxGetMousePosition())) {
      sinkTopLevel(topLevel);
      sunk = true;
    }
    return false;
  }

 private:
  wxWindow* topLevel = nullptr;
  bool sunk = false;
};

}  // namespace

bool DragTracker::arm(int row, wxPoint point, std::uint8_t modifierBits, bool deferred) {
  index = row;
  pressPoint = point;
  modifiers = modifierBits;
  deferredClick = deferred;
  return deferred;
}

void DragTracker::reset() {
  index = -1;
  deferredClick = false;
}

bool DragTracker::passedThreshold(const wxMouseEvent& event) const {
  if (index < 0) return false;
  if (event.GetEventType() != wxEVT_MOTION || !event.LeftIsDown()) return false;
  auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
  const int t = window ? window->FromDIP(5) : wxWindow::FromDIP(5, nullptr);
  const wxPoint p = event.GetPosition();
  return std::abs(p.x - pressPoint.x) >= t || std::abs(p.y - pressPoint.y) >= t;
}

bool DragTracker::buttonReleased(const wxMouseEvent& event) const {
  return index >= 0 && !event.LeftIsDown();
}

std::uint8_t DragTracker::modifierBits(const wxKeyboardState& state) {
  std::uint8_t bits = 0;
  if (state.RawControlDown()) bits |= kCtrl;
  if (state.ShiftDown()) bits |= kShift;
  if (state.AltDown()) bits |= kAlt;
  if (state.MetaDown()) bits |= kMeta;
  return bits;
}

std::unique_ptr<wxFileDataObject> makeDragData(const MarkedSet& marked) {
  const std::vector<wxString> paths = marked.paths();
  // One item without a local path (an archive member) spoils the whole drag: a partial file
  // list would look to the receiver like everything that was marked.
  if (paths.empty() || paths.size() != marked.items.size()) return nullptr;
  auto data = std::make_unique<UriListDataObject>();
  for (const wxString& p : paths) data->AddFile(p);
  return data;
}

bool startDrag(wxWindow* source, const MarkedSet& marked) {
  if (!source) return false;
  std::unique_ptr<wxFileDataObject> data = makeDragData(marked);
  if (!data) return false;
  {
    SinkingDropSource drop(*data, source);
    gDragSource = source;
    if (dragLoopOverride())
      dragLoopOverride()(drop);
    else
      drop.DoDragDrop(wxDrag_AllowMove);
    gDragSource = nullptr;
  }
  return true;
}

wxWindow* dragSourceWindow() { return gDragSource; }

namespace detail {
void setDragLoopForTests(std::function<void(wxDropSource&)> loop) {
  dragLoopOverride() = std::move(loop);
}
}  // namespace detail

}  // namespace tsl
