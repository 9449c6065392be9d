/*
 * Draws the drive list as scrolled two-line rows and turns keys, clicks and wheel turns into
 * cursor moves and activations. The input handlers work out a row and hand it to setCursor, which
 * clamps it, scrolls it into view, repaints and reports through the callbacks. Scrolling, hit
 * testing and painting share the row height from computeMetrics, which therefore runs again after
 * a font or DPI change. Rows are read from the model while painting, so a changed model needs
 * redraw, which keeps the cursor, or reload, which starts at the top.
 */
#include "views/drive_list_view.h"

#include "core/format_size.h"
#include "core/text.h"
#include "model/drive_list_model.h"
#include "ui/colours.h"
#include "ui/icon_provider.h"
#include "ui/window_helpers.h"
#include "views/scroll_steps.h"
#include "views/list_look.h"

#include <fmt/format.h>
#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tsl {

namespace {

// The used part of a volume this full is drawn in the warning colour.
constexpr double kFullPercent = 90.0;
// Chosen in drawRow from exactly kFullPercent upwards, since the test there is >=.
const wxColour fullBarColour(198, 40, 40);

const char* plural(size_t n) { return n == 1 ? "" : "s"; }

// An empty text gives an empty string, which matches no key in jumpToLetter.
wxString firstUpper(const wxString& text) {
  if (text.empty()) return {};
  return wxString(text[0]).Upper();
}

// Measures with the font selected in dc, so the caller sets the font first. A width below one
// pixel gives an empty text.
wxString shortened(wxDC& dc, const wxString& text, int available) {
  if (available < 1) return {};
  if (dc.GetTextExtent(text).GetWidth() <= available) return text;
  return wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, available, wxELLIPSIZE_FLAGS_NONE);
}

// The longest of the texts that fits the width, or the shortest where none does.
wxString firstFitting(wxDC& dc, const std::vector<wxString>& texts, int available) {
  // The list must hold at least one text, because back() is used when none fits; detailsTexts
  // keeps to that.
  for (const wxString& text : texts)
    if (dc.GetTextExtent(text).GetWidth() <= available) return text;
  return texts.back();
}

// A drive's details from the longest to the shortest: "55.3 GB free of 100 GB", "55.3 GB
// free", "55.3 GB".
std::vector<wxString> detailsTexts(const DriveRow& row, const wxString& whole) {
  // Only a drive whose facts were read has a free-space figure to fall back on; other rows get
  // their one text, which shortened may cut later.
  if (row.kind != DriveRow::kDrive || !row.factsKnown || row.facts.state != VolumeFacts::kRead)
    return {whole};
  const wxString figure = formatByteSize(static_cast<std::int64_t>(row.facts.freeBytes));
  return {whole, figure + " free", figure};
}

// Has to name the same keys as the inner switch in onKeyDown: a key listed only here would be
// swallowed without effect, and one listed only there would not be reached.
bool isNavigationOrActivation(int code) {
  switch (code) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
    case WXK_END:
    case WXK_NUMPAD_END:
    case WXK_UP:
    case WXK_NUMPAD_UP:
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      return true;
    default:
      return false;
  }
}

bool isLetterOrDigit(int code) {
  return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
         (code >= '0' && code <= '9');
}

}  // namespace

// Three drives and one computer during a scan give "3 drives, 1 computer  —  looking for
// computers…". The text is UTF-8 until the end because of the dash and the ellipsis.
wxString driveListStatus(size_t drives, size_t computers, bool scanningNetwork) {
  std::string text = fmt::format("{} drive{}", drives, plural(drives));
  if (computers > 0) text += fmt::format(", {} computer{}", computers, plural(computers));
  if (scanningNetwork) text += "  \u2014  looking for computers\u2026";
  return fromUtf8(text);
}

// wxWANTS_CHARS brings Enter and the arrow keys to onKeyDown instead of leaving them to dialog
// navigation. The full repaint on resize is needed because the details column is placed from the
// right edge.
DriveListView::DriveListView(wxWindow* parent, FontScope scope)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "panel"),
      fontScope_(scope),
      accentColour_(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)) {
  SetBackgroundColour(listBackground());
  keepScrollBarsBesideContents(this);
  // Must come before setScrollBar below, which counts visible rows by the height computed here.
  computeMetrics();

  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    event.Skip();
    applyFontScale();
  });
  Bind(wxEVT_PAINT, &DriveListView::onPaint, this);
  Bind(wxEVT_SIZE, &DriveListView::onSize, this);
  Bind(wxEVT_LEFT_DOWN, &DriveListView::onButtonDown, this);
  Bind(wxEVT_RIGHT_DOWN, &DriveListView::onButtonDown, this);
  Bind(wxEVT_LEFT_DCLICK, &DriveListView::onDoubleClick, this);
  Bind(wxEVT_KEY_DOWN, &DriveListView::onKeyDown, this);
  Bind(wxEVT_MOUSEWHEEL, &DriveListView::onWheel, this);
  Bind(wxEVT_SET_FOCUS, &DriveListView::onFocusChange, this);
  Bind(wxEVT_KILL_FOCUS, &DriveListView::onFocusChange, this);
  for (const wxEventTypeTag<wxScrollWinEvent>& type :
       {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
        wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
        wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, &DriveListView::onScroll, this);
  setScrollBar();
}

DriveListView::~DriveListView() { model_ = nullptr; }

// --- geometry ---

void DriveListView::computeMetrics() {
  // With a character height of 16 at 96 DPI a line is 22 pixels, a row 2 * 22 + 8 = 52 and the
  // icon 2 * 22 - 6 = 38.
  font_ = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  font_.SetPointSize(scaledPointSize(fontScope_, basePointSize()));
  int h = 0;
  {
    wxClientDC dc(this);
    dc.SetFont(font_);
    h = dc.GetCharHeight();
  }
  if (h < 1) h = FromDIP(14);
  lineHeight_ = h + 2 * FromDIP(3);
  rowHeight_ = 2 * lineHeight_ + FromDIP(8);
  iconPixels_ = std::max(2 * lineHeight_ - FromDIP(6), FromDIP(16));
  const double dpiScale = GetDPI().GetWidth() > 0 ? GetDPI().GetWidth() / 96.0 : 1.0;
  // The tiny addition keeps a scale stored just below a whole number, such as 1.9999999, from
  // being floored to 1; the frame is at least one pixel wide.
  frameWidth_ = std::max(1, static_cast<int>(std::floor(dpiScale + 0.000001) / kContentScale));
}

// No model counts as no rows, so methods that stop on an empty list need no null test of their
// own.
int DriveListView::rowCount() const { return model_ ? static_cast<int>(model_->rowCount()) : 0; }

// Counts whole rows: 200 pixels with rows of 52 give 3. At least 1, so that paging still moves in
// a very low window.
int DriveListView::visibleRows() const {
  return std::max(GetClientSize().GetHeight() / rowHeight_, 1);
}

// Compares pixels rather than visibleRows, which says 1 even where not one row fits: a single row
// of 52 overflows a window 40 high.
bool DriveListView::overflowsPage() const {
  return GetClientSize().GetHeight() < rowCount() * rowHeight_;
}

void DriveListView::setScrollBar() {
  verticalBar_.show(this, firstRow_, visibleRows(), rowCount());
}

void DriveListView::scrollToRow(int row) {
  // The last allowed top row still fills the page: 10 rows with 3 visible stop at 7. A list
  // shorter than the page stays at 0.
  const int maxFirst = std::max(rowCount() - visibleRows(), 0);
  const int f = std::min(std::max(row, 0), maxFirst);
  if (f == firstRow_) return;
  firstRow_ = f;
  setScrollBar();
  Refresh();
}

// Scrolls no further than needed. With 3 visible rows from row 2 on, asking for row 6 makes row 4
// the first, so 6 is the last one shown.
void DriveListView::keepVisible(int row) {
  const int page = visibleRows();
  if (row < firstRow_)
    scrollToRow(row);
  else if (row >= firstRow_ + page)
    scrollToRow(row - page + 1);
}

void DriveListView::setCursor(int row) {
  const int n = rowCount();
  if (n == 0) return;
  // Clamping here lets the key handler pass cursor_ - 1 or cursor_ + page unchecked.
  const int d = std::min(std::max(row, 0), n - 1);
  if (d == cursor_) {
    // The wheel or the scroll bar may have moved the cursor row out of view, so it is brought back
    // even though the cursor stays and no callback runs.
    keepVisible(d);
    return;
  }
  cursor_ = d;
  keepVisible(d);
  Refresh();
  // cursor_ is already updated at this point, so a callback that asks for cursorIndex gets the new
  // row.
  sendStatus();
  if (onCursor_) onCursor_(static_cast<size_t>(cursor_));
}

// --- the listing operations ---

void DriveListView::applyFontScale() {
  computeMetrics();
  setScrollBar();
  if (cursor_ >= 0) keepVisible(cursor_);
  Refresh();
}

wxString DriveListView::title() const { return model_ ? model_->title() : wxString("Drives"); }

void DriveListView::setAccentColour(const wxColour& colour) {
  accentColour_ = colour;
  Refresh();
}

void DriveListView::setModel(FileSystemModel* model) {
  model_ = model ? model->driveList() : nullptr;
  reload();
}

// Reports the cursor even if it was on row 0 before, where setCursor would stay silent, because
// row 0 may now be another entry. An empty list has cursor -1 and reports none.
void DriveListView::reload() {
  firstRow_ = 0;
  cursor_ = rowCount() > 0 ? 0 : -1;
  setScrollBar();
  Refresh();
  sendStatus();
  if (onCursor_ && cursor_ >= 0) onCursor_(static_cast<size_t>(cursor_));
}

void DriveListView::redraw() {
  const int n = rowCount();
  // Keeps the cursor by row number, without calling onCursor_. A cursor on row 5 goes to 2 when
  // three rows are left and to -1 when none are; the first rows to arrive bring it back to 0.
  if (cursor_ >= n)
    cursor_ = n - 1;
  else if (cursor_ < 0 && n > 0)
    cursor_ = 0;
  setScrollBar();
  Refresh();
  sendStatus();
}

void DriveListView::setOnActivate(std::function<void(size_t, bool)> callback) {
  onActivate_ = std::move(callback);
}

void DriveListView::setOnCursor(std::function<void(size_t)> callback) {
  onCursor_ = std::move(callback);
}

void DriveListView::setOnStatus(std::function<void(const wxString&)> callback) {
  onStatus_ = std::move(callback);
}

void DriveListView::sendStatus() {
  if (!onStatus_ || !model_) return;
  // In host mode the rows are one computer's shares, so the status tells how the share query
  // stands instead of counting drives.
  if (model_->hostMode()) {
    switch (model_->shareState()) {
      case DriveListModel::kSharesFailed:
        onStatus_(model_->shareMessage());
        break;
      case DriveListModel::kSharesListed: {
        const size_t n = model_->shareCount();
        onStatus_(fromUtf8(fmt::format("{} share{}", n, plural(n))));
        break;
      }
      case DriveListModel::kSharesAsking:
        onStatus_(wxString::FromUTF8("Asking for its shares\u2026"));
        break;
      // Other states send nothing, which leaves the last text sent in place.
      default:
        break;
    }
    return;
  }
  onStatus_(driveListStatus(model_->driveRoots().size(), model_->computerCount(),
                            model_->scanningNetwork));
}

int DriveListView::jumpToLetter(int keyCode) const {
  const int n = rowCount();
  if (n == 0 || !isLetterOrDigit(keyCode)) return -1;
  const wxString k = wxString(wxUniChar(keyCode)).Upper();
  for (int step = 1; step <= n; ++step) {
    // Starts after the cursor and tries the cursor's own row last: from row 2 of 4 the order is 3,
    // 0, 1, 2. With the cursor at -1 or 0 it begins at row 1 and ends at row 0.
    const int c = cursor_ < 1 ? step % n : (cursor_ + step) % n;
    const DriveRow& r = model_->row(static_cast<size_t>(c));
    const wxString& name = model_->entry(static_cast<size_t>(c)).name;
    // Takes the part after the last slash, so a root such as "/media/usb" is also found by "u",
    // not just by "/" or its shown name.
    const int slash = r.root.Find('/', true);
    const wxString tail = slash == wxNOT_FOUND ? r.root : r.root.Mid(slash + 1);
    for (const wxString* text : {&r.root, &name, &tail})
      if (firstUpper(*text) == k) return c;
  }
  return -1;
}

// --- input ---

void DriveListView::onKeyDown(wxKeyEvent& event) {
  const int n = rowCount();
  if (n == 0) {
    event.Skip();
    return;
  }
  const int code = event.GetKeyCode();
  const int visible = visibleRows();
  // Paging keeps one row of the old page in view: 3 visible rows move by 2. With one visible row
  // the step is 1, as 0 would not move at all.
  const int page = visible == 1 ? 1 : visible - 1;
  if (isNavigationOrActivation(code)) {
    switch (code) {
      case WXK_RETURN:
      case WXK_NUMPAD_ENTER:
        // The second argument tells the receiver whether Alt was held.
        if (onActivate_ && cursor_ >= 0) onActivate_(static_cast<size_t>(cursor_), event.AltDown());
        break;
      case WXK_HOME:
      case WXK_NUMPAD_HOME:
        setCursor(0);
        break;
      case WXK_END:
      case WXK_NUMPAD_END:
        setCursor(n - 1);
        break;
      case WXK_UP:
      case WXK_NUMPAD_UP:
        setCursor(cursor_ - 1);
        break;
      case WXK_DOWN:
      case WXK_NUMPAD_DOWN:
        setCursor(cursor_ + 1);
        break;
      case WXK_PAGEUP:
      case WXK_NUMPAD_PAGEUP:
        setCursor(cursor_ - page);
        break;
      case WXK_PAGEDOWN:
      case WXK_NUMPAD_PAGEDOWN:
        setCursor(cursor_ + page);
        break;
      default:
        break;
    }
    return;
  }
  // A letter with a modifier is passed on through Skip, so that a shortcut such as Ctrl+A is not
  // taken for a jump.
  const bool modified = event.ControlDown() || event.RawControlDown() || event.ShiftDown() ||
                        event.AltDown() || event.MetaDown();
  if (isLetterOrDigit(code) && !modified) {
    const int r = jumpToLetter(code);
    if (r >= 0) setCursor(r);
    // A plain letter or digit is used up here even when no row starts with it.
    return;
  }
  event.Skip();
}

void DriveListView::onButtonDown(wxMouseEvent& event) {
  event.Skip();
  SetFocus();
  const int y = event.GetPosition().y;
  // Integer division rounds towards zero, so without this test a small negative y would hit the
  // first visible row.
  if (y < 0) return;
  // With rows of 52 and first row 4, y = 120 gives 120 / 52 + 4 = 6. A press below the last row
  // leaves the cursor alone.
  const int r = y / rowHeight_ + firstRow_;
  if (r >= 0 && r < rowCount()) setCursor(r);
}

void DriveListView::onDoubleClick(wxMouseEvent& event) {
  const int y = event.GetPosition().y;
  if (y < 0 || !onActivate_) return;
  const int r = y / rowHeight_ + firstRow_;
  if (r < 0 || r >= rowCount()) return;
  // The cursor moves before the activation, so the receiver finds it on the row that was
  // double-clicked.
  setCursor(r);
  onActivate_(static_cast<size_t>(r), event.AltDown());
}

void DriveListView::onWheel(wxMouseEvent& event) {
  if (event.GetWheelDelta() == 0) {
    event.Skip();
    return;
  }
  // The remainder lives in the view between events, so it is handed to wheelSteps again at the
  // next turn. Positive steps scroll towards the top.
  const int steps = wheelSteps(event, wheelRemainder_);
  if (steps != 0) scrollToRow(firstRow_ - steps);
}

void DriveListView::onScroll(wxScrollWinEvent& event) {
  scrollToRow(scrollTarget(event, firstRow_, 1, visibleRows(), rowCount()));
}

void DriveListView::onSize(wxSizeEvent& event) {
  event.Skip();
  setScrollBar();
  // Not a no-op: a taller window lowers the last allowed top row. With 10 rows and top row 7,
  // growing from 3 to 5 visible rows moves the top to 5.
  scrollToRow(firstRow_);
  Refresh();
}

void DriveListView::onFocusChange(wxFocusEvent& event) {
  event.Skip();
  // The focus has not moved yet while this event is handled; look once it has.
  CallAfter([this] {
    focusTracker_.noteFocus(this);
    // focusLook_ holds the look last painted, so focus changes that do not alter it cost no
    // repaint.
    if (computeFocusLook() != focusLook_) Refresh();
  });
}

bool DriveListView::computeFocusLook() const { return focusTracker_.focused(this); }

// --- painting ---

void DriveListView::onPaint(wxPaintEvent&) {
  // wxAutoBufferedPaintDC requires this background style, so it is set before the DC is made.
  if (GetBackgroundStyle() != wxBG_STYLE_PAINT) SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxAutoBufferedPaintDC dc(this);
  paintContents(dc, GetClientSize());
}

void DriveListView::paintContents(wxDC& dc, const wxSize& client) {
  dc.SetBackground(wxBrush(listBackground()));
  dc.Clear();
  // Where the look changed since the last paint, all of the window is painted again, so no
  // part keeps the old look where only a part was uncovered.
  if (const bool look = computeFocusLook(); look != focusLook_) {
    // Stored before the repaint is asked for, so the next paint finds the look unchanged and does
    // not ask again.
    focusLook_ = look;
    Refresh();
  }
  if (!model_) return;
  // One row more than visibleRows, which leaves out the row cut off by the lower edge.
  const int end = std::min(firstRow_ + visibleRows() + 1, rowCount());
  for (int i = firstRow_; i < end; ++i)
    drawRow(dc, i, (i - firstRow_) * rowHeight_, client.GetWidth());
}

void DriveListView::drawRow(wxDC& dc, int i, int y, int width) {
  const DriveRow& r = model_->row(static_cast<size_t>(i));
  static const FileEntry emptyEntry;
  const FileEntry& entry =
      i >= 0 && i < rowCount() ? model_->entry(static_cast<size_t>(i)) : emptyEntry;

  wxString second;
  int iconKind = 0;
  switch (r.kind) {
    case DriveRow::kShare:
      second = r.sharePath;
      iconKind = 7;
      break;
    case DriveRow::kComputer:
      second = r.computerPath;
      iconKind = 6;
      break;
    default:
      second = DriveListModel::freeSpaceText(r);
      iconKind = r.driveType;
      break;
  }
  second = displayFileName(second);
  const bool focused = focusLook_;
  wxColour background = listBackground();
  wxColour text = listText();
  if (i == cursor_) {
    const wxColour fill = cursorRowFill(focused, listBackground(), listText());
    text = focused ? contrastingTextColour(fill) : listText();
    dc.SetBrush(wxBrush(fill));
    dc.SetPen(*wxTRANSPARENT_PEN);
    // The fill spans the two text lines and leaves the gap at the row's foot in the list's
    // background. It is drawn first because the picture and texts go on top.
    dc.DrawRectangle(0, y, width, 2 * lineHeight_);
    background = fill;
  }
  // Derived from the row's own colours, so the dimmer text follows the fill under the cursor.
  const wxColour secondary = blendColour(text, background, 0.35);

  const int left = FromDIP(8);
  if (const wxBitmap* icon =
          IconProvider::instance().driveIcon(iconKind, iconPixels_, kContentScale);
      icon && icon->IsOk())
    dc.DrawBitmap(*icon, left, y + (2 * lineHeight_ - iconPixels_) / 2, true);

  const int textX = left + iconPixels_ + FromDIP(8);
  // With a width of 400, a margin of 8 and an icon of 38, textX is 54 and 400 - 8 - 54 = 338
  // pixels remain.
  const int avail = width - left - textX;
  dc.SetFont(font_);
  // The free-space figure is what the row is for: where the row is too narrow for the whole
  // sentence, the words after the figure go first, and the column takes room from the name
  // (which keeps a few characters) rather than cut the figure.
  const int gap = FromDIP(12);
  const int room = avail - gap - dc.GetTextExtent(wxString::FromUTF8("MM…")).GetWidth();
  const std::vector<wxString> details = detailsTexts(r, second);
  second = firstFitting(dc, details, room);
  const int secondWidth = dc.GetTextExtent(second).GetWidth();
  // The details column is as wide as its text in the font in force (the free space under a
  // large font needs more than a small one), up to three fifths of the row unless the text
  // needs more.
  const int detailsWidth = std::min(std::max(FromDIP(200), secondWidth),
                                    std::max(std::max(avail * 3 / 5, 0), secondWidth));
  const int detailsX = width - (left + detailsWidth);
  const bool twoColumns =
      r.kind == DriveRow::kDrive && detailsWidth >= FromDIP(60) && secondWidth <= room;
  const int labelWidth = twoColumns ? detailsX - (textX + gap) : avail;
  // Without columns the details have the whole width on the second line, so a longer wording may
  // fit than the one chosen for the column.
  if (!twoColumns) second = firstFitting(dc, details, avail);

  const int ch = dc.GetCharHeight();
  const int textY = y + (lineHeight_ - ch) / 2;
  dc.SetTextForeground(text);
  dc.DrawText(shortened(dc, displayFileName(entry.name), labelWidth), textX, textY);

  dc.SetTextForeground(secondary);
  if (!twoColumns) {
    dc.DrawText(shortened(dc, second, avail), textX, textY + lineHeight_);
    return;
  }
  dc.DrawText(shortened(dc, second, detailsWidth), detailsX, textY + lineHeight_);
  // A total of 0 would divide by zero in the ratio below; a drive whose facts are missing gets no
  // bar either.
  if (!r.factsKnown || r.facts.state != VolumeFacts::kRead || r.facts.totalBytes == 0) return;

  const int barHeight = std::max(lineHeight_ / 2, FromDIP(6));
  const wxRect bar(detailsX, y + (lineHeight_ - barHeight) / 2, detailsWidth, barHeight);
  const double total = static_cast<double>(r.facts.totalBytes);
  // Free space at or above the total counts as nothing used, which keeps the subtraction from
  // going below zero.
  const double used = r.facts.freeBytes >= r.facts.totalBytes
                          ? 0.0
                          : static_cast<double>(r.facts.totalBytes - r.facts.freeBytes);
  const double ratio = std::clamp(used / total, 0.0, 1.0);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(blendColour(text, background, 0.82)));
  dc.DrawRectangle(bar);
  // Rounded to the nearest pixel: 8 free of 100 in a column of 200 fills 184 pixels in the warning
  // colour, while a used share under half a pixel draws no fill.
  const int w = static_cast<int>(detailsWidth * ratio + 0.5);
  if (w > 0) {
    dc.SetBrush(wxBrush(ratio * 100.0 >= kFullPercent ? fullBarColour : accentColour_));
    dc.DrawRectangle(bar.x, bar.y, w, barHeight);
  }
  // Drawn last, so that the fill does not cover the frame.
  drawFrame(dc, bar, blendColour(text, background, 0.55), frameWidth_);
}

}  // namespace tsl
