/*
 * Draws no text itself but holds the state behind a scrolling text window with a status row:
 * topLine_ counts lines, left_ counts pixels, and a selection runs from anchor_ to caret_. Keys,
 * wheel and scroll bars end in setTopLine() and setLeft(), which clamp the position. Typed
 * characters start a find that selects its match and reveals it, so copying works on a match as on
 * a mouse selection. New lines enter through assignLines(), which must refresh the longest length
 * and drop the lower-cased copies before anything is scrolled or searched.
 */
#include "textview/text_pager_view.h"

#include "ui/clipboard.h"
#include "ui/key_codes.h"
#include "ui/ui_fonts.h"
#include "views/scroll_steps.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <string>

namespace tsl {

namespace {

int roundedPixels(double value) { return static_cast<int>(std::lround(value)); }

int lengthOf(const wxString& text) { return static_cast<int>(text.length()); }

// Character by character, as the toolkit's own lower-casing does, but with the ASCII letters
// that make up nearly every listing folded inline: the first find over a million archive
// entries lower-cases all of them on the GUI thread.
std::wstring lowerCased(const wxString& text) {
  // The explicit length keeps text holding a NUL whole. Folding replaces characters one for one,
  // so an index found in the result is also a column of the original line.
  std::wstring lower(text.wc_str(), text.length());
  for (wchar_t& c : lower) {
    if (c < 128)
      c = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c;
    else
      c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  }
  return lower;
}

}  // namespace

// Arrow keys and Enter reach the window only because of wxWANTS_CHARS. measureFont() has to run
// before resetScrollBars(), whose horizontal range comes from the character width.
TextPagerView::TextPagerView(wxWindow* parent, FontScope scope)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxVSCROLL | wxHSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "panel"),
      fontScope_(scope) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  keepScrollBarsBesideContents(this);
  measureFont();
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    event.Skip();
    applyFontScale();
  });
  Bind(wxEVT_PAINT, &TextPagerView::onPaint, this);
  Bind(wxEVT_SIZE, &TextPagerView::onSize, this);
  Bind(wxEVT_KEY_DOWN, &TextPagerView::onKeyDown, this);
  Bind(wxEVT_CHAR, &TextPagerView::onChar, this);
  Bind(wxEVT_LEFT_DOWN, &TextPagerView::onLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, &TextPagerView::onLeftDoubleClick, this);
  Bind(wxEVT_MOTION, &TextPagerView::onMotion, this);
  Bind(wxEVT_LEFT_UP, &TextPagerView::onLeftUp, this);
  // The capture is already gone here, so there is nothing to release; without clearing the flag,
  // later motion would go on extending the selection.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { selecting_ = false; });
  Bind(wxEVT_MOUSEWHEEL, &TextPagerView::onWheel, this);
  for (const wxEventTypeTag<wxScrollWinEvent>& type :
       {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
        wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
        wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, &TextPagerView::onScroll, this);
  resetScrollBars();
}

// --- measures and scrolling ---

void TextPagerView::measureFont() {
  font_ = makeMonoFont(scaledPointSize(fontScope_, basePointSize()));
  wxClientDC dc(this);
  dc.SetFont(font_);
  const wxSize zeros = dc.GetTextExtent(wxString(128, '0'));
  const double width = zeros.GetWidth() / 128.0;
  charWidth_ = width >= 1 ? width : FromDIP(8);
  const int height = dc.GetCharHeight();
  lineHeight_ = (height >= 1 ? height : FromDIP(12)) + FromDIP(4);
  margin_ = FromDIP(6);
}

// New character sizes change how many rows fit and how wide the text is, so both positions are
// clamped again before the bars are set.
void TextPagerView::applyFontScale() {
  measureFont();
  topLine_ = std::clamp(topLine_, 0, maxTopLine());
  left_ = std::clamp(left_, 0, maxLeft());
  resetScrollBars();
  Refresh();
}

// Whole rows of text below the status row, which takes one row off the height: 210 pixels with
// rows of 20 give (210 - 20) / 20 = 9. A window too low for one gives 0.
int TextPagerView::linesPerPage(int height) const {
  return std::max((height - lineHeight_) / lineHeight_, 0);
}

int TextPagerView::pageRows() const { return linesPerPage(GetClientSize().GetHeight()); }

int TextPagerView::textWidth() const { return roundedPixels(longest_ * charWidth_) + 2 * margin_; }

int TextPagerView::maxTopLine() const { return std::max(lineCount() - pageRows(), 0); }

int TextPagerView::maxLeft() const { return std::max(textWidth() - GetClientSize().GetWidth(), 0); }

// The extra row is the status row; textWidth() already includes both margins.
wxSize TextPagerView::preferredSize() const {
  return wxSize(textWidth(), (lineCount() + 1) * lineHeight_);
}

void TextPagerView::resetScrollBars() {
  SetScrollbar(wxVERTICAL, topLine_, pageRows(), lineCount(), true);
  SetScrollbar(wxHORIZONTAL, left_, GetClientSize().GetWidth(), textWidth(), true);
}

// Callers may pass a target outside the range, such as topLine_ - 1 at the top. An unchanged
// position returns early, without touching the scroll bars or repainting.
void TextPagerView::setTopLine(int line) {
  line = std::clamp(line, 0, maxTopLine());
  if (line == topLine_) return;
  topLine_ = line;
  resetScrollBars();
  Refresh();
}

void TextPagerView::setLeft(int x) {
  x = std::clamp(x, 0, maxLeft());
  if (x == left_) return;
  left_ = x;
  resetScrollBars();
  Refresh();
}

// Clamps directly rather than through setTopLine() and setLeft(), which would skip the scroll bars
// when the position is unchanged although the page size is not.
void TextPagerView::onSize(wxSizeEvent& event) {
  event.Skip();
  topLine_ = std::clamp(topLine_, 0, maxTopLine());
  left_ = std::clamp(left_, 0, maxLeft());
  resetScrollBars();
  Refresh();
}

void TextPagerView::onScroll(wxScrollWinEvent& event) {
  if (event.GetOrientation() == wxVERTICAL)
    setTopLine(scrollTarget(event, topLine_, 1, pageRows(), lineCount()));
  else
    setLeft(scrollTarget(event, left_, static_cast<int>(4 * charWidth_), GetClientSize().GetWidth(),
                         textWidth()));
  // The toolkit moved the thumb itself; put it where the clamped position says.
  resetScrollBars();
}

// --- lines ---

void TextPagerView::assignLines(const wxString& status, std::vector<wxString> lines,
                                bool keepPlace) {
  // The status shares the horizontal scrolling, so its length counts towards the longest line.
  // longest_ must be final before maxLeft() is used below.
  status_ = status;
  lines_ = std::move(lines);
  // findFrom() tells a stale copy only by its size, so replacing lines by an equal number of
  // others would otherwise search the old text.
  lowerLines_.clear();
  lowerLines_.shrink_to_fit();
  longest_ = lengthOf(status_);
  for (const wxString& line : lines_) longest_ = std::max(longest_, lengthOf(line));
  if (keepPlace) {
    topLine_ = std::min(topLine_, maxTopLine());
    left_ = std::min(left_, maxLeft());
    // A running find is repeated from its starting line on the new text, which can move the
    // selection and the view.
    if (finding_ && !findText_.empty()) findFrom(findStartLine_, true);
  } else {
    topLine_ = 0;
    left_ = 0;
    clearSelection();
    if (finding_) leaveFind();
  }
  resetScrollBars();
  Refresh();
}

void TextPagerView::setLines(const wxString& status, std::vector<wxString> lines) {
  assignLines(status, std::move(lines), false);
}

// The selection is kept as line and column numbers, not as text, so it may now cover other words
// or reach past the end.
void TextPagerView::updateLines(const wxString& status, std::vector<wxString> lines) {
  assignLines(status, std::move(lines), true);
}

// --- selection ---

void TextPagerView::clearSelection() {
  anchor_ = {-1, 0};
  caret_ = {0, 0};
}

bool TextPagerView::hasSelection() const { return anchor_.line >= 0 && anchor_ != caret_; }

void TextPagerView::selectAll() {
  if (lines_.empty()) return;
  anchor_ = {0, 0};
  caret_ = {lineCount() - 1, lengthOf(lines_.back())};
  Refresh();
}

// A drag upwards or to the left leaves the caret before the anchor, so the ends are ordered first.
// Lines are joined with '\n' and none follows the last; columns past a line's end add nothing.
wxString TextPagerView::selectedText() const {
  if (!hasSelection()) return {};
  const Cell start = std::min(anchor_, caret_);
  const Cell end = std::max(anchor_, caret_);
  // The lines may have been replaced by fewer since the selection was made.
  const auto lineAt = [this](int index) {
    return index >= 0 && index < lineCount() ? lines_[static_cast<std::size_t>(index)] : wxString();
  };
  if (start.line == end.line) {
    const wxString line = lineAt(start.line);
    if (start.column >= lengthOf(line)) return {};
    return line.Mid(static_cast<std::size_t>(start.column),
                    static_cast<std::size_t>(end.column - start.column));
  }
  wxString text = lineAt(start.line).Mid(static_cast<std::size_t>(start.column));
  for (int i = start.line + 1; i < end.line; ++i) text << '\n' << lineAt(i);
  text << '\n' << lineAt(end.line).Left(static_cast<std::size_t>(end.column));
  return text;
}

// --- keys ---

void TextPagerView::onKeyDown(wxKeyEvent& event) {
  const int key = mainKeyCode(event.GetKeyCode());
  // The find sees the key first, so Up and Down step through matches while it runs; keys it
  // declines, such as Page Down, still scroll.
  if (finding_ && handleFindKey(key)) return;
  const bool ctrl = event.ControlDown();
  const bool alt = event.AltDown();
  // Exactly one of Ctrl and Alt must be held; with neither, the letter goes on to onChar() as find
  // text.
  if ((key == 'C' || key == 'c') && ctrl != alt) {
    copyTextToClipboard(selectedText());
    return;
  }
  if ((key == 'A' || key == 'a') && alt && !ctrl) {
    selectAll();
    return;
  }
  const int rows = pageRows();
  // A page step keeps one line of the previous page in view: 9 rows move by 8. Below 3 rows it
  // moves by one line.
  const int page = rows >= 3 ? rows - 1 : 1;
  const int step = static_cast<int>(4 * charWidth_);
  switch (key) {
    case WXK_HOME:
      setTopLine(0);
      return;
    case WXK_END:
      setTopLine(lineCount());
      return;
    case WXK_UP:
      setTopLine(topLine_ - 1);
      return;
    case WXK_DOWN:
      setTopLine(topLine_ + 1);
      return;
    case WXK_PAGEUP:
      setTopLine(topLine_ - page);
      return;
    case WXK_PAGEDOWN:
      setTopLine(topLine_ + page);
      return;
    case WXK_LEFT:
      setLeft(left_ - step);
      return;
    case WXK_RIGHT:
      setLeft(left_ + step);
      return;
    default:
      // Without Skip() the toolkit would send no character event, and typing could not start a
      // find.
      event.Skip();
  }
}

// Control codes below 32 and Delete (127) are no find text, nor is anything typed with Ctrl or
// Alt.
void TextPagerView::onChar(wxKeyEvent& event) {
  const wxChar ch = event.GetUnicodeKey();
  if (ch != WXK_NONE && ch >= 32 && ch != 127 && !event.ControlDown() && !event.AltDown()) {
    typeFindChar(ch);
    return;
  }
  event.Skip();
}

// --- the find ---

void TextPagerView::leaveFind() {
  finding_ = false;
  findText_.clear();
  findMatch_ = -1;
  found_ = true;
  Refresh();
}

void TextPagerView::typeFindChar(wxUniChar ch) {
  if (!finding_) {
    finding_ = true;
    findText_.clear();
    findStartLine_ = topLine_;
    findMatch_ = -1;
  }
  findText_ << ch;
  findFrom(findStartLine_, true);
  Refresh();
}

bool TextPagerView::handleFindKey(int keyCode) {
  if (!finding_) return false;
  switch (keyCode) {
    case WXK_BACK:
      if (!findText_.empty()) findText_.RemoveLast();
      // Deleting the last character acts as Escape: the view goes back to the line where the find
      // began.
      if (findText_.empty()) return handleFindKey(WXK_ESCAPE);
      findFrom(findStartLine_, true);
      Refresh();
      return true;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      leaveFind();
      return true;
    case WXK_ESCAPE: {
      const int back = findStartLine_;
      leaveFind();
      clearSelection();
      setTopLine(back);
      return true;
    }
    case WXK_UP:
    case WXK_DOWN: {
      if (findText_.empty() || lines_.empty()) return true;
      const bool forward = keyCode == WXK_DOWN;
      // May be -1 or one past the last line; findFrom() wraps it.
      const int from = findMatch_ < 0 ? 0 : findMatch_ + (forward ? 1 : -1);
      findFrom(from, forward);
      Refresh();
      return true;
    }
    default:
      return false;
  }
}

void TextPagerView::buildLowerLines() {
  lowerLines_.clear();
  lowerLines_.reserve(lines_.size());
  for (const wxString& line : lines_) lowerLines_.push_back(lowerCased(line));
}

// Selects the first match in the nearest line that has one, ignoring case and going round the
// ends. Further matches in the same line are not visited. A miss clears found_ but leaves the
// previous match and selection in place. Callers repaint.
void TextPagerView::findFrom(int start, bool forward) {
  found_ = true;
  if (findText_.empty()) {
    clearSelection();
    return;
  }
  if (lines_.empty()) {
    found_ = false;
    return;
  }
  if (lowerLines_.size() != lines_.size()) buildLowerLines();
  const std::wstring needle = lowerCased(findText_);
  const int count = lineCount();
  const auto needleLength = static_cast<int>(needle.size());
  // The remainder of a negative number is negative in C++, hence the added count: with 5 lines, -1
  // becomes 4 and 5 becomes 0.
  int line = ((start % count) + count) % count;
  // Visits every line once, the starting one first. Stepping on from the only matching line
  // therefore comes back to it last.
  for (int visited = 0; visited < count; ++visited) {
    const std::wstring& lower = lowerLines_[static_cast<std::size_t>(line)];
    if (lower.size() >= needle.size()) {
      const std::size_t at = lower.find(needle);
      if (at != std::wstring::npos) {
        const int column = static_cast<int>(at);
        findMatch_ = line;
        anchor_ = {line, column};
        caret_ = {line, column + needleLength};
        revealCell(line, column);
        return;
      }
    }
    line = forward ? (line + 1 == count ? 0 : line + 1) : (line == 0 ? count - 1 : line - 1);
  }
  found_ = false;
}

void TextPagerView::revealCell(int line, int column) {
  // A window shorter than two rows still shows one line, partly: the line goes there rather
  // than below it.
  const int rows = std::max(pageRows(), 1);
  if (line < topLine_)
    setTopLine(line);
  else if (line >= topLine_ + rows)
    setTopLine(line - rows + 1);
  // Only the start of the match counts, and it needs four characters of room at the right.
  // Otherwise it goes to the middle: with room for 400 pixels and characters of 8, column 100 lies
  // at 800 and left_ becomes 600.
  const int x = roundedPixels(column * charWidth_);
  const int room = std::max(GetClientSize().GetWidth() - 2 * margin_, 0);
  if (x < left_)
    setLeft(x);
  else if (x > left_ + room - static_cast<int>(4 * charWidth_))
    setLeft(x - room / 2);
}

// --- mouse ---

TextPagerView::Cell TextPagerView::hitTest(const wxPoint& point) const {
  Cell cell;
  cell.line = std::min(std::max(lineCount(), 1) - 1,
                       std::max(point.y - lineHeight_, 0) / lineHeight_ + topLine_);
  cell.column =
      charWidth_ > 0 ? std::max(roundedPixels((left_ + point.x - margin_) / charWidth_), 0) : 0;
  const int length =
      cell.line < lineCount() ? lengthOf(lines_[static_cast<std::size_t>(cell.line)]) : 0;
  cell.column = std::min(cell.column, length);
  return cell;
}

void TextPagerView::onLeftDown(wxMouseEvent& event) {
  SetFocus();
  // Equal ends count as no selection, so a plain click clears the old one.
  anchor_ = caret_ = hitTest(event.GetPosition());
  selecting_ = true;
  // The capture brings motion and the button's release here even when the pointer leaves the
  // window.
  if (!HasCapture()) CaptureMouse();
  Refresh();
}

void TextPagerView::onMotion(wxMouseEvent& event) {
  if (!selecting_) {
    event.Skip();
    return;
  }
  caret_ = hitTest(event.GetPosition());
  Refresh();
}

void TextPagerView::onLeftUp(wxMouseEvent& event) {
  if (!selecting_) {
    event.Skip();
    return;
  }
  selecting_ = false;
  if (HasCapture()) ReleaseMouse();
}

// The first click's release has already ended the drag, so moving during the second press does not
// change the selected word.
void TextPagerView::onLeftDoubleClick(wxMouseEvent& event) {
  selectWordAt(hitTest(event.GetPosition()));
}

// Grows both ways from the gap at the cell up to a space or tab, so punctuation belongs to the
// word. In "ab  cd" column 2 selects "ab"; column 3, between the two spaces, selects nothing.
void TextPagerView::selectWordAt(const Cell& cell) {
  if (cell.line >= lineCount()) return;
  const wxString& line = lines_[static_cast<std::size_t>(cell.line)];
  const auto blank = [&](int i) {
    return line[static_cast<std::size_t>(i)] == ' ' || line[static_cast<std::size_t>(i)] == '\t';
  };
  int start = cell.column;
  while (start > 0 && !blank(start - 1)) --start;
  int end = cell.column;
  while (end < lengthOf(line) && !blank(end)) ++end;
  if (start == end) return;
  anchor_ = {cell.line, start};
  caret_ = {cell.line, end};
  Refresh();
}

void TextPagerView::onWheel(wxMouseEvent& event) {
  if (event.GetWheelDelta() == 0) {
    event.Skip();
    return;
  }
  if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL || event.ShiftDown()) {
    // Each direction has its own rest, so turning one way does not disturb the other.
    const int steps = wheelSteps(event, horizontalWheelRest_);
    setLeft(left_ - static_cast<int>(steps * charWidth_ * 4));
    return;
  }
  if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
    event.Skip();
    return;
  }
  const int steps = wheelSteps(event, verticalWheelRest_);
  // Falls back to 3 lines when the system reports none. One positive step then takes the top line
  // from 10 to 7.
  const int perAction = event.GetLinesPerAction() > 0 ? event.GetLinesPerAction() : 3;
  setTopLine(topLine_ - steps * perAction);
}

}  // namespace tsl
