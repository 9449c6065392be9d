/*
 * Opens bytes, keeps blocks of them in memory and scrolls over them for a window that shows a hex
 * dump. A path is opened on a detached thread whose result returns through a link to setSource,
 * which works out the rows and starts a row reader; the blocks it delivers land in blocks_, and an
 * accepted one asks for a repaint. Both ways to replace the source call clearForNewSource first,
 * which gives up pending work and raises sourceGeneration_ so that late blocks are recognised.
 * topRow_ and scrollX_ must be clamped again whenever the font or the window size changes the
 * page.
 */
#include "textview/hex_view.h"

#include "archive/member_byte_source.h"
#include "core/format.h"
#include "core/text.h"
#include "jobs/owner_link.h"
#include "platform/kernel_files.h"
#include "platform/mapped_file.h"
#include "textview/hex_row_reader.h"
#include "textview/hex_search_job.h"
#include "ui/presentation.h"
#include "ui/ui_fonts.h"
#include "views/scroll_steps.h"

#include <sys/stat.h>
#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <thread>

namespace tsl {

namespace {

// Longer sources scroll on this scale: the toolkit's bar stops moving its thumb somewhere above
// 2^28 positions, and a file of 4 GiB already has 2^28 rows.
constexpr std::int64_t kScrollScale = std::int64_t{1} << 24;
// Sources above this get wide addresses. At exactly 4 GiB the last offset is 0xFFFFFFFF, which
// still fits eight hex digits, so the size is compared with a strict greater-than.
constexpr std::int64_t kFourGiB = std::int64_t{1} << 32;
// Blocks kept around the view: enough for a page of any height, the blocks before and after it,
// and a few left behind by going back and forth.
constexpr std::size_t kCachedBlocks = 32;
// A kernel file longer than this is not shown; the quick view stops at the same length.
constexpr std::size_t kKernelFileLimit = 16 * 1024 * 1024 - 1;

// What the opening thread found at a path: the bytes, or why there are none.
struct Opened {
  std::unique_ptr<ByteSource> source;
  // Stays empty when openPath gives no source; the view then keeps the general text that setSource
  // puts up.
  std::string message;
};

// Runs on the opening thread, so it works on its argument and locals alone and touches no view.
Opened openForHexView(const std::string& file) {
  Opened opened;
  std::string bytes;
  // Only a regular file is opened to be asked: opening a device may act on it.
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts as one. When stat fails, the
  // path takes the NotKernelFile branch and openPath has the last word on it.
  const bool regular = ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  switch (regular ? readKernelFile(file, kKernelFileLimit, bytes) : KernelFileRead::NotKernelFile) {
    case KernelFileRead::NotKernelFile:
      // Refuses FIFOs, sockets and devices before reading anything.
      opened.source = MappedByteSource::openPath(file);
      break;
    case KernelFileRead::Read:
      opened.source = std::make_unique<MemoryByteSource>(std::move(bytes));
      break;
    case KernelFileRead::TooLong:
      opened.message =
          "The system makes up this file as it is read, and it runs past 16 MiB: "
          "too long to show";
      break;
    case KernelFileRead::Failed:
      opened.message = "The system makes up this file as it is read, and it could not be read";
      break;
  }
  return opened;
}

}  // namespace

// measureFont has to run before updateScrollbars, because page and row width are computed from the
// measured character cell. With wxBG_STYLE_PAINT the toolkit erases nothing beforehand, so onPaint
// has to cover the whole client area.
HexView::HexView(wxWindow* parent, FontScope scope)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxVSCROLL | wxHSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "panel"),
      fontScope_(scope) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  keepScrollBarsBesideContents(this);
  measureFont();
  // The cell size and margins are in pixels of the old DPI, so they are measured again; Skip lets
  // the toolkit do its own part.
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    event.Skip();
    applyFontScale();
  });
  Bind(wxEVT_PAINT, &HexView::onPaint, this);
  Bind(wxEVT_SIZE, &HexView::onSize, this);
  Bind(wxEVT_KEY_DOWN, &HexView::onKeyDown, this);
  Bind(wxEVT_LEFT_DOWN, &HexView::onLeftDown, this);
  // The second press of a double click arrives as this alone; it is a click all the same.
  Bind(wxEVT_LEFT_DCLICK, &HexView::onLeftDown, this);
  Bind(wxEVT_MOTION, &HexView::onMotion, this);
  Bind(wxEVT_LEFT_UP, &HexView::onLeftUp, this);
  // The toolkit asserts when a window that captured the mouse leaves this event unhandled, so the
  // empty handler is needed.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
  Bind(wxEVT_MOUSEWHEEL, &HexView::onMouseWheel, this);
  for (const wxEventTypeTag<wxScrollWinEvent>& type :
       {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
        wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
        wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, &HexView::onScroll, this);
  updateScrollbars();
}

// Work that could still report to the view is given up first, while its members exist; the host's
// callbacks are cleared after that.
HexView::~HexView() {
  dropOpening();
  rowReader_.reset();
  searchJob_.reset();
  probeJob_.reset();
  onStatus = nullptr;
  onSourceChanged = nullptr;
}

int HexView::presentationCode() const { return kPresentationHex; }

// A new line height changes how many rows fit, so the positions are clamped after measuring. With
// 100 rows, going from 20 to 40 rows a page lowers the last top row from 80 to 60, and a view at
// 75 moves to 60.
void HexView::applyFontScale() {
  measureFont();
  topRow_ = std::clamp<std::int64_t>(topRow_, 0, maxTopRow());
  scrollX_ = std::clamp(scrollX_, 0, maxScrollX());
  updateScrollbars();
  Refresh();
}

void HexView::show(const ContentRef& content) {
  // A member would have to be extracted at every cursor move of a panel; the hex viewer
  // window shows members through setSource instead.
  if (!content.valid || content.isArchiveMember()) {
    showPath(wxString());
    return;
  }
  showPath(content.localPath);
}

// --- sources ---

void HexView::abandonSearch() {
  searchJob_.reset();
  searchRunning_ = false;
}

void HexView::sendStatus(const wxString& text) {
  if (onStatus) onStatus(text);
}

// The link is cut before the control is told, so nothing is delivered to the view from here on.
// The detached thread holds its own reference to the link and may finish later.
void HexView::dropOpening() {
  if (!openingLink_) return;
  openingLink_->cut();
  openingLink_->control()->abandon();
  openingLink_.reset();
}

// Leaves source_, data_ and the sizes to the caller, which must set them right after. Opening a
// path comes through here twice, once for the pending text and once for the result.
void HexView::clearForNewSource() {
  dropOpening();
  abandonSearch();
  stopProbe();
  probeMemo_.reset();
  sendStatus(wxString());
  sourceLost_ = false;
  topRow_ = 0;
  cursor_ = -1;
  cursorLength_ = 1;
  scrollX_ = 0;
  lastPattern_.clear();
  rowReader_.reset();
  blocks_.clear();
  ++sourceGeneration_;
}

void HexView::setSource(std::unique_ptr<ByteSource> source, const wxString& name) {
  clearForNewSource();
  source_ = std::move(source);
  if (source_) {
    statusText_.clear();
    data_ = source_->data();
    size_ = std::max<std::int64_t>(source_->size(), 0);
    // Rounds up so a partial last row counts: 33 bytes give 48 / 16 = 3 rows, and 0 bytes give
    // none.
    rows_ = (size_ + 15) / 16;
    wideAddresses_ = size_ > kFourGiB;
    name_ = name;
    startRowReader();
  } else {
    statusText_ = "Cannot open file";
    data_ = nullptr;
    size_ = 0;
    rows_ = 0;
    wideAddresses_ = false;
  }
  updateScrollbars();
  Refresh();
}

void HexView::showPending(const wxString& pendingText) {
  clearForNewSource();
  source_.reset();
  data_ = nullptr;
  size_ = 0;
  rows_ = 0;
  wideAddresses_ = false;
  statusText_ = pendingText;
  updateScrollbars();
  Refresh();
}

void HexView::showPath(const wxString& path, const wxString& pendingText) {
  if (path.empty()) {
    showPending("No file selected");
    return;
  }
  logDebug("hex view: opening {}", toUtf8(path));
  // The previous bytes go at once, so no key or paint reaches them meanwhile.
  showPending(pendingText);
  auto control = std::make_shared<JobControl>();
  auto link = std::make_shared<OwnerLink>(this, control);
  // Stored only after showPending, which drops whatever openingLink_ holds and would cut this new
  // link too.
  openingLink_ = link;
  using OpenedBox = std::shared_ptr<Opened>;
  // The result travels in a shared_ptr because std::function needs copyable parts and Opened, with
  // its unique_ptr, can only be moved. The captured this is usable because delivery goes through
  // the link, which dropOpening cuts.
  std::function<void(OpenedBox)> opened = [this,
                                           name = wxFileName(path).GetFullName()](OpenedBox box) {
    // Cleared before setSource, whose dropOpening would otherwise cut and abandon the very link
    // that is delivering this result. It also makes opening() false by the time onOpened runs.
    openingLink_.reset();
    setSource(std::move(box->source), name);
    // Must follow setSource, which writes its own status text for a null source and would
    // overwrite the more exact reason.
    if (!box->message.empty()) {
      statusText_ = wxString::FromUTF8(box->message);
      Refresh();
    }
    logDebug("hex view: {} opened, {} bytes", toUtf8(name), size_);
    if (onOpened) onOpened();
  };
  // Opening, fstat and mapping wait for the file system, which may not answer for minutes.
  std::thread([link, file = toFileName(path), opener = opener_,
               opened = std::move(opened)]() mutable {
    // The path and the opener were captured by value, so the view may go or be given another
    // opener while this thread still waits.
    auto box = std::make_shared<Opened>();
    if (opener)
      box->source = opener(file);
    else
      *box = openForHexView(file);
    link->postFinal(opened, std::move(box));
  }).detach();
}

void HexView::updateSize() {
  if (!source_ || sourceLost_) return;
  const std::int64_t newSize = std::max<std::int64_t>(source_->size(), 0);
  // A block cut short by bytes not yet arrived is read again, also when the length stays.
  bool dropped = false;
  for (auto it = blocks_.begin(); it != blocks_.end();) {
    if (it->second.complete) {
      ++it;
    } else {
      it = blocks_.erase(it);
      dropped = true;
    }
  }
  if (newSize == size_) {
    if (dropped) Refresh();
    return;
  }
  const std::int64_t oldRows = rows_;
  // Taken before rows_ changes, to tell whether the reader was following the end. With 100 rows, a
  // page of 40 and top row 60 it is true; growing to 150 rows then moves the top to 110.
  const bool endVisible = oldRows > 0 && topRow_ + pageRows() >= oldRows;
  size_ = newSize;
  rows_ = (size_ + 15) / 16;
  wideAddresses_ = size_ > kFourGiB;
  // The remembered look was made against the old end, so a "not found" may no longer hold.
  probeMemo_.reset();
  if (endVisible) topRow_ = maxTopRow();
  updateScrollbars();
  Refresh();
}

wxSize HexView::preferredSize() const {
  // A file still being opened is sized as a long one: most are.
  const std::int64_t rows = opening() ? 40 : std::max<std::int64_t>(rows_, 1);
  return wxSize(rowWidth(), static_cast<int>(std::min<std::int64_t>(rows, 40)) * lineHeight_);
}

// Out-of-range offsets are pulled in rather than ignored as in setCursor: with 100 bytes, 500 goes
// to 99 and -5 to 0.
void HexView::goToOffset(std::int64_t offset) {
  if (size_ <= 0) {
    logDebug("hex view: no bytes to go to offset {} in", offset);
    return;
  }
  offset = std::clamp<std::int64_t>(offset, 0, size_ - 1);
  sendStatus(wxString());
  setCursor(offset, true, 1);
}

void HexView::setCursor(std::int64_t offset, bool scroll, int length) {
  if (offset < 0 || offset >= size_) return;
  cursor_ = offset;
  cursorLength_ = std::max(length, 1);
  if (scroll) {
    // A row already on the page leaves the view still. Otherwise it lands mid-page: row 500 with a
    // page of 40 gives top row 480.
    const std::int64_t row = offset / 16;
    const int page = pageRows();
    if (row < topRow_ || row > topRow_ + page - 1) {
      topRow_ = std::clamp<std::int64_t>(row - page / 2, 0, maxTopRow());
      updateScrollbars();
    }
  }
  Refresh();
}

// A read from the mapping faulted, or the file shrank: show why and never read it again.
void HexView::loseSource(bool refresh) {
  if (sourceLost_) return;
  // Set before anything else and tested by cachedByte, requestBlocks and blockArrived. size_ keeps
  // its old value, so a range check on offsets alone does not tell that the bytes are gone.
  sourceLost_ = true;
  data_ = nullptr;
  rowReader_.reset();
  blocks_.clear();
  statusText_ = "This file changed on disk and can no longer be read here.";
  rows_ = 0;
  abandonSearch();
  stopProbe();
  probeMemo_.reset();
  sendStatus(wxString());
  updateScrollbars();
  if (onSourceChanged) {
    // The host may open a dialog or replace the source: never from inside a paint.
    CallAfter([this] {
      // Tested again because the host may have cleared the callback since. It gets a copy of the
      // name, as replacing the source inside the callback would change name_ under a reference.
      if (onSourceChanged) onSourceChanged(wxString(name_));
    });
  }
  if (refresh) Refresh();
}

// A returned 0 may be a real byte or a missing one; only available tells them apart.
std::uint8_t HexView::cachedByte(std::int64_t offset, bool& available) const {
  available = false;
  if (offset < 0 || offset >= size_ || sourceLost_) return 0;
  const auto found = blocks_.find(offset / HexRowReader::kBlockBytes);
  if (found == blocks_.end()) return 0;
  const auto at = static_cast<std::size_t>(offset % HexRowReader::kBlockBytes);
  if (at >= found->second.bytes->size()) return 0;
  available = true;
  return (*found->second.bytes)[at];
}

void HexView::startRowReader() {
  // Captured by value, so blocks from this reader keep the number of the source they belong to.
  const std::uint64_t generation = sourceGeneration_;
  rowReader_ = std::make_unique<HexRowReader>(
      this, source_, [this, generation](const HexRowReader::Block& block) {
        blockArrived(generation, block.index, block.bytes, block.lost);
      });
}

void HexView::requestBlocks(std::int64_t firstRow, std::int64_t endRow) {
  if (!rowReader_ || sourceLost_ || size_ <= 0) return;
  constexpr std::int64_t kRowsPerBlock = HexRowReader::kBlockBytes / 16;
  const std::int64_t lastBlock = (size_ - 1) / HexRowReader::kBlockBytes;
  const std::int64_t first = std::clamp<std::int64_t>(firstRow / kRowsPerBlock, 0, lastBlock);
  // endRow is exclusive: when it is the first row of block 3, the last block wanted is 2. An empty
  // range still asks for the block of firstRow.
  const std::int64_t last =
      std::clamp<std::int64_t>((std::max(endRow, firstRow + 1) - 1) / kRowsPerBlock, 0, lastBlock);
  std::vector<std::int64_t> wanted;
  const auto want = [&](std::int64_t index) {
    if (index >= 0 && index <= lastBlock && !blocks_.contains(index)) wanted.push_back(index);
  };
  for (std::int64_t index = first; index <= last; ++index) want(index);
  // Reading on goes down more often than up.
  want(last + 1);
  want(first - 1);
  rowReader_->want(wanted);
}

void HexView::blockArrived(std::uint64_t generation, std::int64_t index,
                           std::shared_ptr<const std::vector<std::uint8_t>> bytes, bool lost) {
  if (generation != sourceGeneration_ || sourceLost_) return;
  if (lost) {
    loseSource(true);
    return;
  }
  if (index < 0 || !bytes) return;
  const std::int64_t expected = std::clamp<std::int64_t>(size_ - index * HexRowReader::kBlockBytes,
                                                         0, HexRowReader::kBlockBytes);
  const bool complete = static_cast<std::int64_t>(bytes->size()) >= expected;
  blocks_[index] = CachedBlock{std::move(bytes), complete};
  // The blocks furthest from the view go first.
  const std::int64_t here = topRow_ * 16 / HexRowReader::kBlockBytes;
  // The map is sorted by index, so the furthest block is either the first or the last. With the
  // view at block 40, blocks 10 and 60 at the ends lie 30 and 20 away, and 10 goes. A block that
  // arrives after the view has moved far off may itself be dropped.
  while (blocks_.size() > kCachedBlocks) {
    auto furthest = blocks_.begin();
    if (std::abs(std::prev(blocks_.end())->first - here) > std::abs(furthest->first - here))
      furthest = std::prev(blocks_.end());
    blocks_.erase(furthest);
  }
  Refresh();
}

// --- geometry and scrolling ---

int HexView::pageRows() const {
  if (lineHeight_ <= 0) return 0;
  // Counts whole rows only: 650 pixels at 16 a row give 40. The cut-off row is left out, so at
  // maxTopRow the last row is fully visible.
  return std::max(0, GetClientSize().GetHeight() / lineHeight_);
}

int HexView::rowWidth() const {
  return 2 * margin_ + static_cast<int>(std::lround(columns() * charWidth_));
}

std::int64_t HexView::maxTopRow() const { return std::max<std::int64_t>(rows_ - pageRows(), 0); }

int HexView::maxScrollX() const { return std::max(rowWidth() - GetClientSize().GetWidth(), 0); }

// Rounds the product, not the character width, so the error does not add up along a row: column 80
// at 7.8 pixels is 624, not 640.
int HexView::pixelOfColumn(double column) const {
  return margin_ - scrollX_ + static_cast<int>(std::lround(column * charWidth_));
}

void HexView::measureFont() {
  font_ = makeMonoFont(scaledPointSize(fontScope_, basePointSize()));
  boldFont_ = font_;
  boldFont_.SetNumericWeight(700);
  wxClientDC dc(this);
  dc.SetFont(font_);
  // Measuring 128 digits at once gives a fractional width: 998 pixels make 7.796875 a character,
  // where a single digit would give a whole number.
  const wxSize zeros = dc.GetTextExtent(wxString(128, '0'));
  charWidth_ = zeros.GetWidth() >= 1 ? zeros.GetWidth() / 128.0 : FromDIP(8);
  const int height = dc.GetCharHeight();
  lineHeight_ = (height >= 1 ? height : FromDIP(12)) + FromDIP(4);
  margin_ = FromDIP(6);
}

void HexView::updateScrollbars() {
  const int page = pageRows();
  if (rows_ <= kScrollScale) {
    SetScrollbar(wxVERTICAL, static_cast<int>(topRow_), page, static_cast<int>(rows_), true);
  } else {
    const auto scale = static_cast<double>(kScrollScale);
    // At 2^28 rows one bar position stands for 16 rows, so top row 2^27 becomes position 2^23. The
    // thumb is kept at 1 or more, since a page of 8 rows would round down to 0.
    const auto position = static_cast<int>(static_cast<double>(topRow_) / rows_ * scale);
    const int thumb = std::max(static_cast<int>(static_cast<double>(page) / rows_ * scale), 1);
    SetScrollbar(wxVERTICAL, position, thumb, static_cast<int>(kScrollScale), true);
  }
  SetScrollbar(wxHORIZONTAL, scrollX_, GetClientSize().GetWidth(), rowWidth(), true);
}

void HexView::scrollToRow(std::int64_t row) {
  row = std::clamp<std::int64_t>(row, 0, maxTopRow());
  if (row == topRow_) return;
  topRow_ = row;
  updateScrollbars();
  Refresh();
}

void HexView::scrollToX(int x) {
  x = std::clamp(x, 0, maxScrollX());
  if (x == scrollX_) return;
  scrollX_ = x;
  updateScrollbars();
  Refresh();
}

void HexView::onSize(wxSizeEvent& event) {
  event.Skip();
  topRow_ = std::clamp<std::int64_t>(topRow_, 0, maxTopRow());
  scrollX_ = std::clamp(scrollX_, 0, maxScrollX());
  updateScrollbars();
  Refresh();
}

void HexView::onKeyDown(wxKeyEvent& event) {
  const int step = static_cast<int>(4 * charWidth_);
  // Keeps one row of the old page in sight: 40 rows move by 39. A page of 0 or 1 rows still moves
  // by 1.
  const std::int64_t pageStep = std::max(pageRows(), 2) - 1;
  switch (event.GetKeyCode()) {
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
      scrollToRow(0);
      return;
    case WXK_END:
    case WXK_NUMPAD_END:
      scrollToRow(maxTopRow());
      return;
    case WXK_UP:
    case WXK_NUMPAD_UP:
      scrollToRow(topRow_ - 1);
      return;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      scrollToRow(topRow_ + 1);
      return;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      scrollToRow(topRow_ - pageStep);
      return;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      scrollToRow(topRow_ + pageStep);
      return;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
      scrollToX(scrollX_ - step);
      return;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
      scrollToX(scrollX_ + step);
      return;
    case 'C':
    case 'c':
      if (event.ControlDown() || event.AltDown()) {
        copyMarkedRange();
        return;
      }
      break;
    default:
      break;
  }
  // Keys not used here, a plain C among them, go on to the toolkit and the host.
  event.Skip();
}

void HexView::onMouseWheel(wxMouseEvent& event) {
  if (event.GetWheelDelta() == 0) {
    event.Skip();
    return;
  }
  if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL || event.ShiftDown()) {
    const int steps = wheelSteps(event, wheelRemainderX_);
    if (steps != 0) scrollToX(scrollX_ - static_cast<int>(steps * charWidth_ * 4));
    return;
  }
  const int steps = wheelSteps(event, wheelRemainderY_);
  if (steps != 0) {
    // Falls back to 3 lines when the event names none, so two steps towards the top move six rows
    // up.
    const int lines = event.GetLinesPerAction() >= 1 ? event.GetLinesPerAction() : 3;
    scrollToRow(topRow_ - static_cast<std::int64_t>(steps) * lines);
  }
}

void HexView::onScroll(wxScrollWinEvent& event) {
  const wxEventType type = event.GetEventType();
  const bool thumb = type == wxEVT_SCROLLWIN_THUMBTRACK || type == wxEVT_SCROLLWIN_THUMBRELEASE;
  if (event.GetOrientation() == wxVERTICAL) {
    const int page = pageRows();
    // May lie outside the rows, as rows_ or topRow_ - 1 can; scrollToRow clamps it. A thumb
    // position on the fixed scale is turned back into a row: 2^23 of 2^24 with 2^28 rows gives
    // 2^27.
    std::int64_t row;
    if (type == wxEVT_SCROLLWIN_TOP)
      row = 0;
    else if (type == wxEVT_SCROLLWIN_BOTTOM)
      row = rows_;
    else if (type == wxEVT_SCROLLWIN_LINEUP)
      row = topRow_ - 1;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
      row = topRow_ + 1;
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
      row = topRow_ - page;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
      row = topRow_ + page;
    else if (thumb && rows_ > kScrollScale)
      row = static_cast<std::int64_t>(static_cast<double>(rows_) * event.GetPosition() /
                                      static_cast<double>(kScrollScale));
    else
      row = event.GetPosition();
    scrollToRow(row);
    // The toolkit moved the thumb itself; put it where the clamped row says.
    updateScrollbars();
    return;
  }
  const int client = GetClientSize().GetWidth();
  scrollToX(scrollTarget(event, scrollX_, static_cast<int>(4 * charWidth_), client, rowWidth()));
  // scrollToX returns early when the clamped position is unchanged, so the bar is put right here
  // in that case too.
  updateScrollbars();
}

}  // namespace tsl
