// A narrow, scaled-down view of an editor's document beside it, with a zone that marks the lines
// the editor shows and that can be dragged to scroll the editor.
#pragma once

#include <wx/colour.h>
#include <wx/stc/stc.h>

#include <chrono>

class wxDC;
class wxSizer;
class wxWindow;

namespace tsl {

// The map is a second view on the editor's document: text typed into the editor shows at once,
// and the document's lexer colours both. It never sets a lexer, a read-only flag or anything
// else that belongs to the document, and it takes no keyboard focus or text input: a click or
// drag on it only scrolls the editor.
class MiniMap : public wxStyledTextCtrl {
 public:
  // The zoom the map's text is drawn at: the smallest the control allows.
  static constexpr int kZoom = -10;
  static constexpr unsigned char kZoneAlpha = 80;
  static constexpr unsigned char kDraggedZoneAlpha = 144;
  // One slice of colouring the lines in view, which the map colours only when its view's
  // coloured lines end at most this many lines before the map's last.
  static constexpr std::chrono::milliseconds kStyleSlice{20};
  static constexpr int kNearLines = 4000;

  MiniMap(wxWindow* parent, wxStyledTextCtrl* editor);

  wxStyledTextCtrl* editor() const { return editor_; }
  void setZoneColour(const wxColour& accent);
  // Shows the editor's current document (after the editor got a new one).
  void shareDocument();
  // Moves the zone and the map's own scroll position to what the editor shows now; the map
  // follows the editor by itself, this is for owners that changed it without an event.
  void follow();

  // The document lines the zone covers, first and last; -1 and -1 without an editor.
  int zoneFirstLine() const { return zoneFirst_; }
  int zoneLastLine() const { return zoneLast_; }
  bool dragging() const { return dragging_; }

  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }

 private:
  // The zone is painted over the text rather than made a selection: selecting in the map would
  // put the zone's text into the X primary selection on every scroll.
  void onPaint(wxPaintEvent& event);
  // The lines in view as marks in their styles' colours, one per run of printed characters,
  // where the control's own painting measures and draws every run as text: at the map's size
  // five times the lines of the editor beside it, that cost more than the editor's own text.
  void paintText(wxDC& dc);
  // Colours a slice of the lines up to the end of those in view, after a paint that found them
  // uncoloured; the slice's colours repaint the map, which asks for the next.
  void styleShownLines();
  void onEditorUpdate(wxStyledTextEvent& event);
  void onEditorSize(wxSizeEvent& event);
  void onEditorDestroyed(wxWindowDestroyEvent& event);
  void onLeftDown(wxMouseEvent& event);
  void onMotion(wxMouseEvent& event);
  void onLeftUp(wxMouseEvent& event);
  void onCaptureLost(wxMouseCaptureLostEvent& event);
  void onWheel(wxMouseEvent& event);
  void onSwallowedMouse(wxMouseEvent& event);
  void onSwallowedKey(wxKeyEvent& event);
  void onSize(wxSizeEvent& event);

  int editorFirstLine() const;
  int editorLastFirstLine() const;
  void scrollEditorTo(int firstLine);
  // How many editor lines one pixel of zone movement stands for.
  double linesPerPixel() const;
  void endDrag();
  int lineHeight() const;

  wxStyledTextCtrl* editor_;
  wxColour accent_;
  int zoneFirst_ = -1;
  int zoneLast_ = -1;
  bool dragging_ = false;
  int dragStartY_ = 0;
  int dragStartLine_ = 0;
  bool styleQueued_ = false;
  // Where the lexer last made no progress (-1: nowhere): no slice is asked for there again.
  int styleStuckAt_ = -1;
};

// The editor and its map in one horizontal box, the map hidden when the owner is narrow. A plain
// record the owner keeps as a member and starts empty; it empties itself again when the map
// window is destroyed (with its parent), so a late call does nothing.
struct MiniMapPane {
  // Below this client width of the owner (device-independent pixels) the map is hidden and the
  // editor gets its own scroll bar back.
  static constexpr int kShownFromWidth = 1024;
  static constexpr int kMapWidth = 110;

  wxStyledTextCtrl* editor = nullptr;
  MiniMap* minimap = nullptr;
  wxSizer* sizer = nullptr;
  bool minimapShown = true;

  MiniMapPane() = default;
  // The map keeps a handler pointing here: a pane may not be copied or moved.
  MiniMapPane(const MiniMapPane&) = delete;
  MiniMapPane& operator=(const MiniMapPane&) = delete;
  ~MiniMapPane();

  // The editor must already be a child of parent. The caller puts the returned box into its
  // own layout, with proportion 1.
  wxSizer* create(wxWindow* parent, wxStyledTextCtrl* editor, const wxColour& accent);
  // After every restyling of the editor (lexer, colours, zoom, system colours).
  void syncStyles();
  void shareDocument();
  // From the owner's size handler, with its client width.
  void fitWidth(int width);

 private:
  void onMinimapDestroyed(wxWindowDestroyEvent& event);
};

}  // namespace tsl
