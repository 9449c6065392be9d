#include "textview/minimap.h"

#include "textview/styled_text.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tsl {

MiniMap::MiniMap(wxWindow* parent, wxStyledTextCtrl* editor)
    : wxStyledTextCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      editor_(editor) {
  if (editor_) SetDocPointer(editor_->GetDocPointer());
  SetZoom(kZoom);
  SetUseHorizontalScrollBar(false);
  SetUseVerticalScrollBar(false);
  for (int margin = 0; margin < 5; ++margin) SetMarginWidth(margin, 0);
  SetWrapMode(wxSTC_WRAP_NONE);
  SetCaretStyle(wxSTC_CARETSTYLE_INVISIBLE);
  // Styling is each view's own: the map, which shows the end of the document when the editor
  // does, would otherwise style all of it at once where the editor styles in slices.
  SetIdleStyling(wxSTC_IDLESTYLING_TOVISIBLE);
  UsePopUp(wxSTC_POPUP_NEVER);

  Bind(wxEVT_PAINT, &MiniMap::onPaint, this);
  Bind(wxEVT_LEFT_DOWN, &MiniMap::onLeftDown, this);
  Bind(wxEVT_MOTION, &MiniMap::onMotion, this);
  Bind(wxEVT_LEFT_UP, &MiniMap::onLeftUp, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &MiniMap::onCaptureLost, this);
  Bind(wxEVT_MOUSEWHEEL, &MiniMap::onWheel, this);
  // Everything else that would edit the shared document or move the map's own caret stops here.
  for (const auto type : {wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
                          wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP})
    Bind(type, &MiniMap::onSwallowedMouse, this);
  Bind(wxEVT_KEY_DOWN, &MiniMap::onSwallowedKey, this);
  Bind(wxEVT_CHAR, &MiniMap::onSwallowedKey, this);
  const auto refuseDrop = [](wxStyledTextEvent& event) { event.SetDragResult(wxDragNone); };
  Bind(wxEVT_STC_DRAG_OVER, refuseDrop);
  Bind(wxEVT_STC_DO_DROP, refuseDrop);
  Bind(wxEVT_SIZE, &MiniMap::onSize, this);

  if (editor_) {
    editor_->Bind(wxEVT_STC_UPDATEUI, &MiniMap::onEditorUpdate, this);
    editor_->Bind(wxEVT_SIZE, &MiniMap::onEditorSize, this);
    editor_->Bind(wxEVT_DESTROY, &MiniMap::onEditorDestroyed, this);
  }
}

void MiniMap::setZoneColour(const wxColour& accent) {
  accent_ = wxColour(accent.Red(), accent.Green(), accent.Blue());
  Refresh();
}

void MiniMap::shareDocument() {
  if (!editor_) return;
  SetDocPointer(editor_->GetDocPointer());
  follow();
}

int MiniMap::editorFirstLine() const {
  return editor_->DocLineFromVisible(editor_->GetFirstVisibleLine());
}

int MiniMap::editorLastFirstLine() const {
  return std::max(0, editor_->GetLineCount() - std::max(1, editor_->LinesOnScreen()));
}

int MiniMap::lineHeight() const { return std::max(1, const_cast<MiniMap*>(this)->TextHeight(0)); }

void MiniMap::follow() {
  if (!editor_) {
    zoneFirst_ = zoneLast_ = -1;
    return;
  }
  const int lines = GetLineCount();
  const int first = editorFirstLine();
  const int onScreen = std::max(1, editor_->LinesOnScreen());
  const int last = std::min(
      editor_->DocLineFromVisible(editor_->GetFirstVisibleLine() + onScreen - 1), lines - 1);
  // The map scrolls in proportion to the editor, so that its first and last lines show when
  // the editor shows them.
  const int maxMapFirst = std::max(0, lines - LinesOnScreen());
  const int maxFirst = editorLastFirstLine();
  const int mapFirst =
      maxFirst > 0 ? static_cast<int>(
                         std::lround(double(std::min(first, maxFirst)) * maxMapFirst / maxFirst))
                   : 0;
  const bool moved = first != zoneFirst_ || std::max(first, last) != zoneLast_ ||
                     mapFirst != GetFirstVisibleLine();
  zoneFirst_ = first;
  zoneLast_ = std::max(first, last);
  if (GetXOffset() != 0) SetXOffset(0);
  if (mapFirst != GetFirstVisibleLine()) SetFirstVisibleLine(mapFirst);
  if (moved) Refresh();
}

double MiniMap::linesPerPixel() const {
  const int maxMapFirst = std::max(0, GetLineCount() - LinesOnScreen());
  const int maxFirst = editorLastFirstLine();
  // While the editor moves from its first to its last position the zone travels this far.
  const int travelLines = maxFirst - maxMapFirst;
  if (travelLines <= 0) return 1.0 / lineHeight();
  return double(maxFirst) / (double(travelLines) * lineHeight());
}

void MiniMap::scrollEditorTo(int firstLine) {
  if (!editor_) return;
  firstLine = std::clamp(firstLine, 0, editorLastFirstLine());
  editor_->SetFirstVisibleLine(editor_->VisibleFromDocLine(firstLine));
  follow();
}

void MiniMap::onPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  paintText(dc);
  if (!editor_ || zoneFirst_ < 0 || !accent_.IsOk()) return;
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
  if (!gc) return;
  const int height = lineHeight();
  const int top = (zoneFirst_ - GetFirstVisibleLine()) * height;
  const int rows = zoneLast_ - zoneFirst_ + 1;
  gc->SetPen(*wxTRANSPARENT_PEN);
  gc->SetBrush(wxBrush(wxColour(accent_.Red(), accent_.Green(), accent_.Blue(),
                                dragging_ ? kDraggedZoneAlpha : kZoneAlpha)));
  gc->DrawRectangle(0, top, GetClientSize().x, rows * height);
}

void MiniMap::styleShownLines() {
  styleQueued_ = false;
  const int lexer = GetLexer();
  if (lexer == wxSTC_LEX_CONTAINER || lexer == wxSTC_LEX_NULL) return;
  const int after = GetFirstVisibleLine() + LinesOnScreen() + 1;
  const int until = after >= GetLineCount() ? GetLength() : PositionFromLine(after);
  const int before = GetEndStyled();
  // A slice at most: the lexer passes over everything before the lines shown, the whole text
  // for its end; the colours repaint the map, whose paint asks for the next slice.
  if (before < until && colouriseSlice(*this, *this, until, kStyleSlice) <= before)
    styleStuckAt_ = before;
}

void MiniMap::paintText(wxDC& dc) {
  const wxSize size = GetClientSize();
  const wxColour background = StyleGetBackground(wxSTC_STYLE_DEFAULT);
  const wxRect area = GetUpdateRegion().GetBox().Intersect(wxRect(size));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(background));
  dc.DrawRectangle(area);
  if (area.IsEmpty()) return;
  const int height = lineHeight();
  // A pixel is left between the lines' marks when they are tall enough to spare it.
  const int mark = height > 2 ? height - 1 : height;
  // The width of a character as the control draws the map's text, measured once per paint.
  const double column =
      std::max(0.25, TextWidth(wxSTC_STYLE_DEFAULT, "abcdefghijklmnopqrstuvwxyz") / 26.0);
  const int columns = static_cast<int>(size.x / column) + 1;
  const int tab = std::max(1, GetTabWidth());
  const int firstRow = area.y / height;
  const int lastRow = area.GetBottom() / height;
  const int lines = GetLineCount();
  // The control's own painting coloured the lines it showed; the lines drawn here are coloured
  // after the paint, so that the view beside the map comes first. Only the lines just past
  // the view's: the colouring of a far part of the text (after a jump) is its view's owner's
  // work, which the map's slices would only interrupt with paints.
  const int lastShown = DocLineFromVisible(GetFirstVisibleLine() + lastRow);
  const int needed = lastShown + 1 >= lines ? GetLength() : PositionFromLine(lastShown + 1);
  const int styled = GetEndStyled();
  if (!styleQueued_ && styled < needed && styled != styleStuckAt_ &&
      LineFromPosition(styled) + kNearLines >= lastShown) {
    styleQueued_ = true;
    CallAfter(&MiniMap::styleShownLines);
  }
  wxColour brushColour = background;
  for (int row = firstRow; row <= lastRow; ++row) {
    const int line = DocLineFromVisible(GetFirstVisibleLine() + row);
    if (line < 0 || line >= lines) break;
    const int start = PositionFromLine(line);
    // Bytes beyond the map's width are never drawn; a character takes four at most.
    const int end = std::min(GetLineEndPosition(line), start + columns * 4);
    if (end <= start) continue;
    // Pairs of a byte and its style.
    const wxMemoryBuffer styled = GetStyledText(start, end);
    const auto* bytes = static_cast<const unsigned char*>(styled.GetData());
    const std::size_t count = styled.GetDataLen() / 2;
    const int y = row * height;
    int at = 0;
    std::size_t i = 0;
    while (i < count && at < columns) {
      const unsigned char first = bytes[2 * i];
      if (first == ' ' || first == '\t' || first == '\r' || first == '\n') {
        at = first == '\t' ? (at / tab + 1) * tab : at + 1;
        ++i;
        continue;
      }
      // A run of printed characters in one style, drawn as one mark in its colour.
      const int style = bytes[2 * i + 1];
      const int from = at;
      while (i < count && bytes[2 * i + 1] == style) {
        const unsigned char c = bytes[2 * i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
        // The bytes that continue a character take no column of their own.
        if ((c & 0xC0) != 0x80) ++at;
        ++i;
      }
      const wxColour colour = StyleGetForeground(style);
      if (colour != brushColour) {
        dc.SetBrush(wxBrush(colour));
        brushColour = colour;
      }
      const int left = static_cast<int>(from * column);
      dc.DrawRectangle(left, y, std::max(1, static_cast<int>(at * column) - left), mark);
    }
  }
}

void MiniMap::onEditorUpdate(wxStyledTextEvent& event) {
  event.Skip();
  follow();
}

void MiniMap::onEditorSize(wxSizeEvent& event) {
  event.Skip();
  // The editor knows its new number of lines only once its own size handler has run.
  CallAfter(&MiniMap::follow);
}

void MiniMap::onSize(wxSizeEvent& event) {
  event.Skip();
  CallAfter(&MiniMap::follow);
}

void MiniMap::onEditorDestroyed(wxWindowDestroyEvent& event) {
  event.Skip();
  if (event.GetEventObject() != editor_) return;
  if (HasCapture()) ReleaseMouse();
  dragging_ = false;
  editor_ = nullptr;
  follow();
  Refresh();
}

void MiniMap::onLeftDown(wxMouseEvent& event) {
  if (!editor_) return;
  follow();
  const int y = event.GetY();
  const int line = GetFirstVisibleLine() + y / lineHeight();
  // A click beside the zone brings the zone's middle there; the drag goes on from that place.
  if (line < zoneFirst_ || line > zoneLast_)
    scrollEditorTo(line - std::max(1, editor_->LinesOnScreen()) / 2);
  dragging_ = true;
  dragStartY_ = y;
  dragStartLine_ = editorFirstLine();
  if (!HasCapture()) CaptureMouse();
  Refresh();
}

void MiniMap::onMotion(wxMouseEvent& event) {
  if (!dragging_ || !editor_) return;
  const double lines = (event.GetY() - dragStartY_) * linesPerPixel();
  scrollEditorTo(dragStartLine_ + static_cast<int>(std::lround(lines)));
}

void MiniMap::onLeftUp(wxMouseEvent&) { endDrag(); }

void MiniMap::onCaptureLost(wxMouseCaptureLostEvent&) {
  dragging_ = false;
  Refresh();
}

void MiniMap::endDrag() {
  if (HasCapture()) ReleaseMouse();
  if (!dragging_) return;
  dragging_ = false;
  Refresh();
}

void MiniMap::onWheel(wxMouseEvent& event) {
  if (!editor_ || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) return;
  const int delta = std::max(1, event.GetWheelDelta());
  const int lines = -event.GetWheelRotation() * std::max(1, event.GetLinesPerAction()) / delta;
  if (lines == 0) return;
  editor_->LineScroll(0, lines);
  follow();
}

void MiniMap::onSwallowedMouse(wxMouseEvent&) {}

void MiniMap::onSwallowedKey(wxKeyEvent&) {}

MiniMapPane::~MiniMapPane() {
  if (minimap) minimap->Unbind(wxEVT_DESTROY, &MiniMapPane::onMinimapDestroyed, this);
}

wxSizer* MiniMapPane::create(wxWindow* parent, wxStyledTextCtrl* editorControl,
                             const wxColour& accent) {
  if (!parent || !editorControl) return nullptr;
  if (minimap) minimap->Unbind(wxEVT_DESTROY, &MiniMapPane::onMinimapDestroyed, this);
  editor = editorControl;
  minimap = new MiniMap(parent, editor);
  minimap->SetMinSize(wxSize(parent->FromDIP(kMapWidth), -1));
  minimap->setZoneColour(accent);
  auto* box = new wxBoxSizer(wxHORIZONTAL);
  box->Add(editor, 1, wxEXPAND);
  box->Add(minimap, 0, wxEXPAND);
  sizer = box;
  minimapShown = true;
  // While the map is shown it is the editor's scroll bar.
  editor->SetUseVerticalScrollBar(false);
  minimap->Bind(wxEVT_DESTROY, &MiniMapPane::onMinimapDestroyed, this);
  syncStyles();
  return sizer;
}

void MiniMapPane::onMinimapDestroyed(wxWindowDestroyEvent& event) {
  event.Skip();
  if (!minimap || event.GetEventObject() != minimap) return;
  editor = nullptr;
  minimap = nullptr;
  sizer = nullptr;
  minimapShown = true;
}

void MiniMapPane::syncStyles() {
  if (!editor || !minimap) return;
  // Style 255 is left alone: the control keeps no style of that number.
  for (int style = 0; style < 255; ++style) {
    minimap->StyleSetForeground(style, editor->StyleGetForeground(style));
    minimap->StyleSetBackground(style, editor->StyleGetBackground(style));
    minimap->StyleSetBold(style, editor->StyleGetBold(style));
    minimap->StyleSetItalic(style, editor->StyleGetItalic(style));
  }
  minimap->Refresh();
}

void MiniMapPane::shareDocument() {
  if (!editor || !minimap) return;
  minimap->shareDocument();
}

void MiniMapPane::fitWidth(int width) {
  if (!editor || !minimap || !sizer) return;
  const bool shown = width >= minimap->FromDIP(kShownFromWidth);
  if (shown == minimapShown) return;
  minimapShown = shown;
  minimap->Show(shown);
  editor->SetUseVerticalScrollBar(!shown);
  sizer->Layout();
  if (shown) minimap->follow();
}

}  // namespace tsl
