/*
 * Keeps a file listing's columns, scroll position and sort order in step with its model.
 * buildColumns, measureColumns and layoutColumns run in that order to turn preferences and fonts
 * into column positions, from which the sideways scroll limit follows. When rows change, the view
 * either starts afresh through reload, finds the cursor again by name through showRestoring, or
 * takes a snapshot, changes the model and restores the snapshot. Marks, cursor and top row are row
 * numbers, so they must be adjusted when rows move, and sortKey_ is the order the view imposes on
 * its model.
 */
#include "views/file_list_view.h"
#include "views/list_look.h"

#include "core/format_size.h"
#include "core/preferences.h"
#include "core/text.h"
#include "platform/file_status.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace tsl {

namespace {

// The Attribs cell: the nine permission letters of a POSIX listing, else the attribute
// letters of sources that have no permissions.
wxString attributesCell(const FileEntry& e) {
  // Drops the leading file type letter: "-rwxr-xr-x" becomes "rwxr-xr-x". A mark after the tenth
  // character is left out too, and shorter texts are shown whole.
  if (e.permissions.length() >= 10) return e.permissions.str().Mid(1, 9);
  if (!e.permissions.empty()) return e.permissions;
  return attributeText(e.attributes);
}

wxString timeCell(std::int64_t ms) {
  if (ms == kUnknownTime) return {};
  std::int64_t seconds = ms / 1000;
  // Division rounds towards zero, so times before 1970 need one second less: -1500 ms gives -1
  // with remainder -500, and becomes -2.
  if (ms % 1000 < 0) --seconds;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // A time that cannot be converted leaves the cell blank, as an unknown one does.
  if (!localtime_r(&t, &local)) return {};
  char text[32];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return wxString::FromAscii(text, n);
}

}  // namespace

FileListView::FileListView(wxWindow* parent, FontScope scope)
    : ListingWindow(parent, wxVSCROLL | wxHSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE,
                    scope) {
  // The columns must exist before updateMetrics, which measures and lays them out; the scroll bars
  // at the end need the results of both.
  buildColumns();
  updateMetrics();

  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    event.Skip();
    applyFontScale();
  });
  Bind(wxEVT_PAINT, &FileListView::onPaint, this);
  Bind(wxEVT_SIZE, &FileListView::onSize, this);
  Bind(wxEVT_LEFT_DOWN, &FileListView::onButtonDown, this);
  Bind(wxEVT_RIGHT_DOWN, &FileListView::onButtonDown, this);
  Bind(wxEVT_LEFT_DCLICK, &FileListView::onDoubleClick, this);
  Bind(wxEVT_KEY_DOWN, &FileListView::onKeyDown, this);
  Bind(wxEVT_MOUSEWHEEL, &FileListView::onWheel, this);
  for (const wxEventTypeTag<wxScrollWinEvent>& type :
       {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
        wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
        wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, &FileListView::onScroll, this);

  updateScrollBars();
}

FileListView::~FileListView() = default;

// --- columns and metrics ---

void FileListView::buildColumns() {
  // Building anew also drops the measured widths and positions, so measureColumns and
  // layoutColumns have to follow before the columns are used.
  columns_.clear();
  ListColumn name;
  name.kind = ListColumn::kName;
  name.title = "Name";
  // The stretch column has no sample: measureColumns passes over it and layoutColumns gives it the
  // width left by the others.
  name.stretch = true;
  name.fixedWidth = fixedWidthName;
  columns_.push_back(name);

  ListColumn attributes;
  attributes.kind = ListColumn::kAttributes;
  attributes.title = "Attribs";
  // The width is taken from a sample rather than from the rows, so it does not change with the
  // directory shown.
  attributes.sample = "rwxr-xr-x";
  attributes.fixedWidth = true;
  columns_.push_back(attributes);

  ListColumn size;
  size.kind = ListColumn::kSize;
  size.title = "Size";
  // The sample depends on the size preferences, which is why applyPreferences rebuilds the columns
  // instead of just repainting.
  if (showsHumanSizes())
    size.sample = formatSize(1073636966, true);  // "1023.9" of the widest unit step
  else
    size.sample = sizeGroupSeparator ? formatCount(999999999999) : wxString("999999999999");
  size.fixedWidth = true;
  size.headerAlign = wxALIGN_RIGHT;
  size.cellAlign = wxALIGN_RIGHT;
  columns_.push_back(size);

  ListColumn modified;
  modified.kind = ListColumn::kModified;
  modified.title = "Modified";
  modified.sample = "2026-07-03 14:14";
  modified.fixedWidth = true;
  columns_.push_back(modified);
}

void FileListView::updateMetrics() {
  const int points = scaledPointSize(fontScope, basePointSize());
  monoFont_ = makeMonoFont(points);
  uiFont_ = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  uiFont_.SetPointSize(points);
  monoBoldFont_ = monoFont_.Bold();
  uiBoldFont_ = uiFont_.Bold();
  // Text widths kept from the old fonts would be wrong for the new ones, so both stores are
  // emptied with every font change.
  for (auto& extents : textExtents_) extents.clear();
  asciiMetrics_ = {};

  wxClientDC dc(this);
  dc.SetFont(monoFont_);
  const int monoWidth = dc.GetCharWidth();
  const int monoHeight = dc.GetCharHeight();
  dc.SetFont(uiFont_);
  const int uiHeight = dc.GetCharHeight();

  charWidth_ = monoWidth >= 1 ? monoWidth : FromDIP(8);
  // Cells use both fonts, so the row is made for the taller one: heights of 15 and 17 give a row
  // of 21 at 96 DPI.
  const int tallest = std::max(monoHeight, uiHeight);
  rowHeight_ = tallest > 0 ? tallest + FromDIP(4) : FromDIP(16);
  headerHeight_ = rowHeight_;
  lineWidth_ =
      std::max(1, static_cast<int>(std::floor(GetDPIScaleFactor() + 0.000001) / kContentScale));
  const int s = static_cast<int>(std::lround(kContentScale * FromDIP(22)));
  // The icon has to leave 2 DIPs of the row free: in a row of 21 an icon of 22 becomes 19. It does
  // not shrink below 12 DIPs.
  iconSize_ = s < rowHeight_ - FromDIP(2) ? s : std::max(FromDIP(12), rowHeight_ - FromDIP(2));
  // Comes after the fonts, charWidth_ and iconSize_ are set, because the measuring and the layout
  // use them.
  measureColumns();
  layoutColumns();
}

void FileListView::measureColumns() {
  wxClientDC dc(this);
  for (ListColumn& column : columns_) {
    if (column.stretch) continue;
    // The sample is measured in the font of the cells, the title in the interface font, and the
    // wider of the two decides.
    dc.SetFont(column.fixedWidth ? monoFont_ : uiFont_);
    const int sample = dc.GetTextExtent(column.sample).GetWidth();
    dc.SetFont(uiFont_);
    wxString title = wxString::FromUTF8(column.title);
    // Room for the sort arrow, so the column never widens when it sorts.
    if (column.kind == ListColumn::kName || column.kind == ListColumn::kSize ||
        column.kind == ListColumn::kModified)
      title += wxString::FromUTF8(" \u25B2");
    column.measuredWidth = std::max(sample, dc.GetTextExtent(title).GetWidth());
  }
}

// The name is what a user reads the list by: it takes the width the other columns do not need.
// Where the list is too narrow for a readable name beside them at their ease (a small screen, a
// large font), the others first give up the room around their text, then the name still keeps
// a readable width and the list scrolls sideways to the rest.
void FileListView::layoutColumns() {
  // A character width of 8 gives a pad of 14 and a tight pad of 8, so a column can give up 6
  // pixels at most.
  const int pad = static_cast<int>(charWidth_ * 1.75 + 0.5);
  const int tightPad = std::min(pad, charWidth_);
  int roomy = 0;
  int others = 0;
  for (ListColumn& column : columns_) {
    if (column.stretch) continue;
    column.width = column.measuredWidth + pad;
    column.padding = pad;
    roomy += column.width;
    ++others;
  }
  // The part of the name column not available to text: padding, icon and the half character
  // between them. With pad 14, icon 16 and character width 8 it is 34, which makes the shortest
  // column 34 + 64 = 98.
  const int nameExtra = pad + iconSize_ + charWidth_ / 2;
  const int shortest = nameExtra + 8 * charWidth_;
  const int client = GetClientSize().GetWidth();
  // Capped at the window's width, so that a narrow window does not ask for a name column wider
  // than itself on this account.
  const int readable = std::min(nameExtra + kReadableNameChars * charWidth_, client);
  // What the name lacks with the others at full padding. With readable 250, client 500 and roomy
  // 260 it is 250 - 240 = 10; the clamp gives 0 when the name has room enough.
  int give = std::clamp(readable - (client - roomy), 0, others * (pad - tightPad));
  for (ListColumn& column : columns_) {
    if (column.stretch || give <= 0) continue;
    const int share = std::min({give, pad - tightPad, (give + others - 1) / others});
    column.width -= share;
    column.padding -= share;
    roomy -= share;
    give -= share;
  }
  int x = 0;
  for (ListColumn& column : columns_) {
    if (column.stretch) {
      // The name takes the rest of the window: client 500 and roomy 300 give 200. If readable or
      // shortest is larger, the columns together exceed the window and maxScrollX becomes
      // positive.
      column.width = std::max({client - roomy, readable, shortest});
      column.padding = pad;
    }
    column.x = x;
    x += column.width;
  }
}

int FileListView::visibleRows() const {
  if (rowHeight_ <= 0) return 0;
  // The header takes its height off first: 300 pixels with header and rows of 21 show 13 whole
  // rows. The result may be 0, which ensureVisible tests for.
  return std::max(0, (GetClientSize().GetHeight() - headerHeight_) / rowHeight_);
}

int FileListView::maxTopRow() const { return std::max(count() - visibleRows(), 0); }

int FileListView::totalWidth() const {
  // Right edge of the last column, so it is correct only after layoutColumns has placed the
  // columns.
  return columns_.empty() ? 0 : columns_.back().x + columns_.back().width;
}

int FileListView::maxScrollX() const {
  return std::max(totalWidth() - GetClientSize().GetWidth(), 0);
}

void FileListView::updateScrollBars() {
  verticalBar_.show(this, topRow_, visibleRows(), count());
  // The columns may have become narrower or the window wider since the last call, so the offset is
  // brought into range before the bar shows it.
  scrollX_ = std::clamp(scrollX_, 0, maxScrollX());
  SetScrollbar(wxHORIZONTAL, scrollX_, GetClientSize().GetWidth(), totalWidth(), true);
}

void FileListView::setTopRow(int row) {
  row = std::clamp(row, 0, maxTopRow());
  // An unchanged top row returns without touching the scroll bars, so callers that changed the row
  // count or row height update the bars themselves.
  if (row == topRow_) return;
  topRow_ = row;
  // The rows move under the pointer, so a tooltip shown for one of them would no longer belong
  // there.
  hideTooltip();
  updateScrollBars();
  Refresh();
}

void FileListView::setScrollX(int x) {
  x = std::clamp(x, 0, maxScrollX());
  if (x == scrollX_) return;
  scrollX_ = x;
  hideTooltip();
  updateScrollBars();
  Refresh();
}

void FileListView::ensureVisible(int row) {
  const int page = visibleRows();
  // Row -1 means no cursor, and a window without room for a whole row has no page to scroll to.
  if (row < 0 || page < 1) return;
  if (row < topRow_)
    setTopRow(std::min(row, maxTopRow()));
  else if (row >= topRow_ + page)
    setTopRow(std::max(row - page + 1, 0));
}

void FileListView::applyFontScale() {
  updateMetrics();
  // Fewer or more rows fit after the change, so the old top row is clamped anew. The scroll bars
  // follow separately because setTopRow may return early.
  setTopRow(topRow_);
  updateScrollBars();
  ensureVisible(cursorRow);
  Refresh();
}

void FileListView::applyPreferences() {
  buildColumns();
  measureColumns();
  layoutColumns();
  updateScrollBars();
  Refresh();
}

bool FileListView::overflowsPage() const { return count() > visibleRows(); }

// --- rows as the mark state asks for them ---

void FileListView::cursorChanged() { ensureVisible(cursorRow); }

wxString FileListView::cellText(int row, int column) const {
  // An index out of range or a missing model gives an empty text, so callers need no check of
  // their own.
  if (!model_ || row < 0 || row >= count() || column < 0 ||
      column >= static_cast<int>(columns_.size()))
    return {};
  const FileEntry& e = model_->entry(row);
  switch (columns_[column].kind) {
    case ListColumn::kName:
      if (e.isParent) return "..";
      // Tested before isDirectory, so a link with a known target shows the target even if it is
      // also flagged as a directory.
      if (e.isLink && !e.linkTarget.empty())
        return displayFileName(e.name) + wxString::FromUTF8(" \u2192 ") +
               displayFileName(e.linkTarget);
      if (e.isDirectory) return displayFileName(e.name) + "/";
      return displayFileName(e.name);
    case ListColumn::kAttributes:
      return attributesCell(e);
    case ListColumn::kSize:
      if (e.isDirectory) {
        const auto& sizes = measured();
        // Without measured sizes the full path, which is the key to them, need not be built for
        // each directory cell.
        if (!sizes.empty()) {
          if (auto it = sizes.find(model_->fullPath(row)); it != sizes.end()) {
            // A walk cut short shows what it found, marked as a lower bound.
            wxString text = formatSize(it->second.totals.bytes, showsHumanSizes());
            if (!it->second.complete) text += "+";
            return text;
          }
        }
        return "<DIR>";
      }
      // A size not known yet is left blank: 0 would claim an empty file.
      if (e.sizeUnknown) return {};
      return formatSize(static_cast<std::int64_t>(e.size), showsHumanSizes());
    case ListColumn::kModified:
      return timeCell(e.modified);
    default:
      return {};
  }
}

// --- the listing operations ---

void FileListView::setModel(FileSystemModel* model) {
  model_ = model;
  // Sorted before reload, which reports the cursor row and must find the rows in their final
  // places.
  if (model_) model_->setSort(sortKey_.key, sortKey_.ascending);
  reload();
}

void FileListView::setSortedModel(FileSystemModel* model, const SortKey& sortedBy) {
  model_ = model;
  // Saves a sort when the caller states that the rows already stand in the view's order; sortedBy
  // is taken at its word.
  if (model_ && !(sortedBy == sortKey_)) model_->setSort(sortKey_.key, sortKey_.ascending);
  reload();
}

void FileListView::reload() {
  // Marks are row numbers of the old rows and mean nothing for new ones. The top row and offset
  // are set directly, since the bars and the whole window are renewed below anyway.
  resetMarks();
  topRow_ = 0;
  scrollX_ = 0;
  hideTooltip();
  dragTracker.reset();
  measureColumns();
  layoutColumns();
  updateScrollBars();
  Refresh();
  sendCursor();
  sendStatus();
}

void FileListView::setModelRestoring(FileSystemModel* model, const wxString& cursorName) {
  showRestoring(model, cursorName, std::nullopt);
}

void FileListView::setGrownModel(FileSystemModel* model, const wxString& cursorName,
                                 std::size_t unchangedRows) {
  // The count of unchanged rows says something only about the model already shown; for another one
  // the view is measured and repainted in full.
  showRestoring(model, cursorName, model == model_ ? std::optional(unchangedRows) : std::nullopt);
}

bool FileListView::movesMarksWithRows(const FileSystemModel* model) const {
  // A model sorted otherwise is sorted again as it is shown, which leaves no row where it went.
  return model && model == model_ && model_->sortKey() == sortKey_.key &&
         model_->sortAscending() == sortKey_.ascending;
}

// Called once the model holds the new rows. The runs must be in ascending order of before, which
// counts in old rows: a run of 3 before row 2 leaves row 1 alone and sends row 2 to 5 and row 4 to
// 7.
void FileListView::moveMarks(const RowInsertions& inserted) {
  std::size_t added = 0;
  for (const InsertedRun& run : inserted) added += run.count;
  if (added == 0) return;
  const auto rows = static_cast<std::size_t>(std::max(count(), 0));
  // count() already includes the added rows, so they are taken off to get the number of old ones.
  // The smaller of that and the marks kept bounds the loop.
  const std::size_t oldRows = std::min(marks.size(), rows >= added ? rows - added : 0);
  // Each old row goes down by the new rows before it.
  const auto shifted = [&](std::size_t row, std::size_t& shift, auto& run) {
    for (; run != inserted.end() && run->before <= row; ++run) shift += run->count;
    return row + shift;
  };
  std::vector<bool> moved(rows, false);
  std::size_t shift = 0;
  auto run = inserted.begin();
  for (std::size_t row = 0; row < oldRows; ++row) {
    if (!marks[row]) continue;
    const std::size_t to = shifted(row, shift, run);
    if (to < rows) moved[to] = true;
  }
  marks = std::move(moved);
  totalsValid = false;
  if (cursorRow >= 0) {
    // The cursor needs its own walk from the first run, because the loop above has moved its
    // iterator on.
    std::size_t cursorShift = 0;
    auto cursorRun = inserted.begin();
    cursorRow = static_cast<int>(
        std::min(shifted(static_cast<std::size_t>(cursorRow), cursorShift, cursorRun),
                 rows > 0 ? rows - 1 : 0));
  }
}

void FileListView::showRestoring(FileSystemModel* model, const wxString& cursorName,
                                 std::optional<std::size_t> unchangedRows) {
  // What was on screen, kept to decide at the end whether it has to be drawn again.
  const int shownTop = topRow_;
  const int shownCursor = cursorRow;
  const int shownScrollX = scrollX_;
  model_ = model;
  if (model_) {
    // Sorted again, no row need be where it was.
    if (unchangedRows &&
        (model_->sortKey() != sortKey_.key || model_->sortAscending() != sortKey_.ascending))
      unchangedRows = 0;
    model_->setSort(sortKey_.key, sortKey_.ascending);
  }
  const int n = count();
  // Marks stay with their row numbers and rows added at the end come in unmarked.
  marks.resize(n, false);
  totalsValid = false;
  const int found = cursorName.empty() || !model_ ? -1 : model_->rowOfName(cursorName);
  // The named entry wins; if it is gone the old row number is clamped to the list, and an empty
  // list has no cursor.
  cursorRow = found >= 0 ? found : (n > 0 ? std::clamp(cursorRow, 0, n - 1) : -1);
  setAnchor(std::max(cursorRow, 0));
  hideTooltip();
  dragTracker.reset();
  // The columns' widths follow the fonts and titles, which rows that grew leave as they were.
  if (!unchangedRows) measureColumns();
  layoutColumns();
  topRow_ = std::clamp(topRow_, 0, maxTopRow());
  updateScrollBars();
  ensureVisible(cursorRow);
  // Rows that grew below the page leave it as it was drawn; a search's hits come in batch after
  // batch, and each drawing of a full page costs more than taking the batch.
  const int drawnEnd = std::min(topRow_ + visibleRows() + 1, n);
  // With top row 0 and 13 visible rows of a long list, drawnEnd is 14: 100 unchanged rows cover
  // the page and nothing is drawn, while 10 would not and the window is repainted.
  if (!unchangedRows || *unchangedRows == 0 || topRow_ != shownTop || cursorRow != shownCursor ||
      scrollX_ != shownScrollX || static_cast<std::size_t>(std::max(drawnEnd, 0)) > *unchangedRows)
    Refresh();
  sendStatus();
}

MarkSnapshot FileListView::captureView() const {
  MarkSnapshot snapshot = captureMarks();
  snapshot.topRow = topRow_;
  return snapshot;
}

void FileListView::restoreView(const MarkSnapshot& snapshot) {
  // The model must hold its new rows by now, since the clamp below uses their count. ensureVisible
  // comes after the clamp, as the cursor may lie outside the restored page.
  restoreMarks(snapshot);
  topRow_ = std::clamp(snapshot.topRow, 0, maxTopRow());
  hideTooltip();
  dragTracker.reset();
  updateScrollBars();
  ensureVisible(cursorRow);
  Refresh();
}

void FileListView::replaceEntries(std::vector<FileEntry> entries, std::uint64_t hash,
                                  std::optional<ListingSort> sortedBy) {
  // An equal hash stands for the listing already shown, so marks, scroll position and screen are
  // left untouched.
  if (!model_ || hash == listingHash()) return;
  // Taken before the model changes, while the row numbers still belong to the entries they were
  // set for.
  const MarkSnapshot snapshot = captureView();
  // The model sorts the listing its own way as it takes it; only a view sorted otherwise
  // sorts it once more.
  if (sortedBy)
    model_->adoptListing(std::move(entries), *sortedBy, hash);
  else
    model_->replaceEntries(std::move(entries));
  if (model_->sortKey() != sortKey_.key || model_->sortAscending() != sortKey_.ascending)
    model_->setSort(sortKey_.key, sortKey_.ascending);
  restoreView(snapshot);
  sendStatus();
}

void FileListView::applyDelta(std::vector<wxString> removedNames, std::vector<FileEntry> changed) {
  if (!model_ || (removedNames.empty() && changed.empty())) return;
  const MarkSnapshot snapshot = captureView();
  model_->applyChanges(removedNames, std::move(changed));
  restoreView(snapshot);
  sendStatus();
}

void FileListView::resort() {
  if (!model_) return;
  const MarkSnapshot snapshot = captureView();
  model_->setSort(sortKey_.key, sortKey_.ascending);
  restoreView(snapshot);
}

void FileListView::setSortKey(const SortKey& key) {
  sortKey_ = key;
  if (model_) model_->setSort(sortKey_.key, sortKey_.ascending);
  // Unlike headerClicked, this starts the view afresh and returns to the top instead of restoring
  // the snapshot.
  reload();
}

void FileListView::headerClicked(int column) {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return;
  int key = 0;
  switch (columns_[column].kind) {
    case ListColumn::kName:
      key = 0;
      break;
    case ListColumn::kSize:
      key = 2;
      break;
    case ListColumn::kModified:
      key = 3;
      break;
    default:
      // The attributes column has no sort key, so a click on it changes nothing.
      return;
  }
  // Sorted by name, a click on Size gives key 2 ascending, and a second click turns it descending.
  if (key == sortKey_.key)
    sortKey_.ascending = !sortKey_.ascending;
  else
    sortKey_ = SortKey{key, true};
  // The new key is kept without a model too, and setModel applies it to the next one.
  if (!model_) {
    reload();
    return;
  }
  const MarkSnapshot snapshot = captureView();
  model_->setSort(sortKey_.key, sortKey_.ascending);
  restoreView(snapshot);
}

void FileListView::rowsRemoved(const std::vector<size_t>& rows) {
  // The base class goes first, so that cursorRow fits the remaining rows before ensureVisible uses
  // it.
  MarkSelection::rowsRemoved(rows);
  // With 13 visible rows, a list of 50 at top row 37 that loses 5 rows moves its top to 32.
  topRow_ = std::clamp(topRow_, 0, maxTopRow());
  hideTooltip();
  dragTracker.reset();
  updateScrollBars();
  ensureVisible(cursorRow);
  Refresh();
  sendCursor();
  sendStatus();
}

}  // namespace tsl
