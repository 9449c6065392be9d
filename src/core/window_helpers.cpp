/*
 * Holds independent helpers for windows, drawing and text that share no state between calls. The
 * window functions accept null and act on the enclosing top-level window where stacking is
 * concerned. The drawing functions work in the coordinates of the device context they are given
 * and leave nothing drawn for degenerate sizes. The hex dump formats into the caller's buffer
 * through a small bounded writer, so a short buffer truncates the line instead of overflowing.
 */
#include "core/window_helpers.h"

#include "core/text.h"

#include <wx/artprov.h>
#include <wx/bmpbndl.h>
#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/iconbndl.h>
#include <wx/menuitem.h>
#include <wx/pen.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tsl {

namespace {

constexpr const char* kAppFolderName = "Tessaline";

// mkdir -p with mode 0700 for every folder it has to make; existing folders keep their mode.
void makePrivateDirectories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    // errno is meaningful only after a failed mkdir, hence the order of the tests. A folder that
    // already exists is passed over, and another error stops the walk, since deeper folders could
    // not be made either.
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
    if (slash == std::string::npos) return;
  }
}

std::string configHome() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative value is ignored, because it would make the folder depend on the current directory.
  if (config && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] == '/' ? home : "") + "/.config";
}

// Appends text while a byte stays free for the terminating NUL.
class LineWriter {
 public:
  // Writes the first byte at once, so size must be at least 1; hexDumpLine checks that before
  // constructing the writer.
  LineWriter(char* buffer, std::size_t size) : buffer_(buffer), size_(size) { buffer_[0] = 0; }

  void put(char c) {
    // Keeps length_ at most size_ - 1, which leaves finish() room for the NUL. With a size of 4,
    // three characters are stored and later ones are dropped.
    if (length_ + 1 < size_) buffer_[length_++] = c;
  }
  void put(const char* text) {
    for (; *text; ++text) put(*text);
  }
  bool full() const { return length_ + 1 >= size_; }
  std::size_t finish() {
    buffer_[length_] = 0;
    return length_;
  }

 private:
  char* buffer_;
  std::size_t size_;
  std::size_t length_ = 0;
};

}  // namespace

wxString userDataDir() {
  std::string dir = configHome();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  dir += '/';
  dir += kAppFolderName;
  // The result is ignored: the path is returned even when the folder could not be made, so callers
  // learn of a failure only when they use it.
  makePrivateDirectories(dir);
  return fromFileName(dir);
}

void setAppIcons(wxTopLevelWindow* window) {
  if (!window) return;
  const wxIconBundle icons = wxArtProvider::GetIconBundle("tessaline", wxART_FRAME_ICON);
  if (!icons.IsEmpty()) window->SetIcons(icons);
}

void setMenuItemBitmap(wxMenuItem* item, const wxBitmapBundle& bitmap) {
  if (item) item->SetBitmap(bitmap);
}

void bringToFront(wxWindow* window) {
  if (!window) return;
  wxWindow* top = wxGetTopLevelParent(window);
  // A window without a native handle has not been created yet and cannot be raised.
  if (!top || !top->GetHandle()) return;
  auto* frame = dynamic_cast<wxTopLevelWindow*>(top);
  top->Raise();
  // The window manager may refuse to hand over the focus; the attention request is then the
  // user's cue, and it ends by itself once the window is activated.
  if (frame && !frame->IsActive()) frame->RequestUserAttention(wxUSER_ATTENTION_ERROR);
}

void sinkTopLevel(wxWindow* window) {
  if (!window) return;
  if (wxWindow* top = wxGetTopLevelParent(window)) top->Lower();
}

// The two axes are handled separately. A 2500 x 600 rectangle at (300, 50) in a 1920 x 1080 area
// at (0, 0) becomes 1920 x 600 at (0, 50).
IntRect fitRectIntoArea(const IntRect& rect, const IntRect& area) {
  IntRect fitted = rect;
  if (area.width < rect.width) {
    fitted.x = area.x;
    fitted.width = area.width;
  }
  if (area.height < rect.height) {
    fitted.y = area.y;
    fitted.height = area.height;
  }
  return fitted;
}

void drawTriangle(wxDC& dc, int direction, int x, int y, int halfSize, const wxColour& colour) {
  const int s = halfSize;
  if (s < 1) return;
  wxPoint corners[3];
  switch (direction) {
    case kTriangleUp:
      // y grows downwards, so the tip at y - s is the upper one. With (10, 10) and a half-size of
      // 4 the corners are (6, 14), (14, 14) and (10, 6).
      corners[0] = {x - s, y + s}, corners[1] = {x + s, y + s}, corners[2] = {x, y - s};
      break;
    case kTriangleDown:
      corners[0] = {x - s, y - s}, corners[1] = {x + s, y - s}, corners[2] = {x, y + s};
      break;
    case kTriangleLeft:
      corners[0] = {x + s, y - s}, corners[1] = {x + s, y + s}, corners[2] = {x - s, y};
      break;
    case kTriangleRight:
      corners[0] = {x - s, y - s}, corners[1] = {x - s, y + s}, corners[2] = {x + s, y};
      break;
    default:
      return;
  }
  const wxBrush brush(colour, wxBRUSHSTYLE_SOLID);
  // The graphics context is preferred for its smooth edges; when none can be made for this kind of
  // dc, the plain polygon below is drawn.
  if (wxGraphicsContext* gc = wxGraphicsContext::CreateFromUnknownDC(dc)) {
    wxGraphicsPath path = gc->CreatePath();
    path.MoveToPoint(corners[0].x, corners[0].y);
    path.AddLineToPoint(corners[1].x, corners[1].y);
    path.AddLineToPoint(corners[2].x, corners[2].y);
    path.CloseSubpath();
    gc->SetBrush(brush);
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->FillPath(path, wxODDEVEN_RULE);
    // The caller owns the created context, and deleting it also finishes its drawing on the dc.
    delete gc;
    return;
  }
  dc.SetBrush(brush);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawPolygon(3, corners, 0, 0, wxODDEVEN_RULE);
}

void drawFrame(wxDC& dc, const wxRect& rect, const wxColour& colour, int thickness) {
  const int w = rect.width;
  const int h = rect.height;
  if (w <= 0 || h <= 0) return;
  // The outer max matters for a side of one pixel, where half is 0. A 10 x 6 rectangle with
  // thickness 5 gets 3, so the top and bottom bars already fill it.
  const int t = std::max(1, std::min(thickness, std::min(w, h) / 2));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
  dc.DrawRectangle(rect.x, rect.y, w, t);
  dc.DrawRectangle(rect.x, rect.y + h - t, w, t);
  // A rectangle only one or two pixels high has no room left for the sides.
  if (h - 2 * t > 0) {
    // The sides start below the top bar and end above the bottom one, so no pixel is painted
    // twice, which would show with a translucent colour.
    dc.DrawRectangle(rect.x, rect.y + t, t, h - 2 * t);
    dc.DrawRectangle(rect.x + w - t, rect.y + t, t, h - 2 * t);
  }
}

std::size_t hexDumpLine(char* buffer, std::size_t size, const unsigned char* data,
                        std::size_t length, std::uint64_t offset, unsigned flags) {
  if (!buffer || size == 0) return 0;
  LineWriter line(buffer, size);
  if (!data || length == 0) return line.finish();

  char prefix[32] = "";
  // When several offset flags are set the widest wins. The narrower formats give a minimum number
  // of digits, so 0x12345 under kHexOffset16 still prints all five.
  if (flags & kHexOffset64)
    std::snprintf(prefix, sizeof prefix, "0x%016llx: ", static_cast<unsigned long long>(offset));
  else if (flags & kHexOffset32)
    std::snprintf(prefix, sizeof prefix, "0x%08x: ", static_cast<unsigned>(offset));
  else if (flags & kHexOffset16)
    std::snprintf(prefix, sizeof prefix, "0x%04x: ", static_cast<unsigned>(offset));
  line.put(prefix);
  if (line.full()) return line.finish();

  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < 16; ++i) {
    if (i < length) {
      line.put(kDigits[data[i] >> 4]);
      line.put(kDigits[data[i] & 0xF]);
    } else {
      // Missing bytes take the same two columns as digits, so the character column lines up on a
      // short last line.
      line.put("  ");
    }
    line.put(' ');
    if (i == 7) line.put(' ');
  }
  if (flags & kHexCharacters) {
    line.put("  ");
    const std::size_t shown = std::min<std::size_t>(length, 16);
    for (std::size_t i = 0; i < shown; ++i) {
      const unsigned char c = data[i];
      // A space is shown as a dot too, like control bytes and bytes above 0x7E.
      line.put(c >= 0x21 && c <= 0x7E ? static_cast<char>(c) : '.');
      if (i == 7) line.put(' ');
    }
  }
  return line.finish();
}

}  // namespace tsl
