#include "textview/hex_view.h"

#include "core/format.h"
#include "core/text.h"
#include "jobs/owner_link.h"
#include "platform/mapped_file.h"
#include "platform/sigbus_guard.h"
#include "textview/hex_search_job.h"
#include "ui/presentation.h"
#include "ui/ui_fonts.h"
#include "views/scroll_steps.h"

#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace tsl {

namespace {

// Reads of a source without direct bytes go through one window this large, starting a quarter
// before the byte asked for, so scrolling back a little does not read again.
constexpr std::int64_t kReadWindowBytes = 1024 * 1024;
constexpr std::int64_t kReadWindowLead = 256 * 1024;
// Longer sources scroll on this scale: the toolkit's bar stops moving its thumb somewhere above
// 2^28 positions, and a file of 4 GiB already has 2^28 rows.
constexpr std::int64_t kScrollScale = std::int64_t{1} << 24;
constexpr std::int64_t kFourGiB = std::int64_t{1} << 32;

}  // namespace

HexView::HexView(wxWindow* parent, FontScope scope)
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
  Bind(wxEVT_PAINT, &HexView::onPaint, this);
  Bind(wxEVT_SIZE, &HexView::onSize, this);
  Bind(wxEVT_KEY_DOWN, &HexView::onKeyDown, this);
  Bind(wxEVT_LEFT_DOWN, &HexView::onLeftDown, this);
  // The second press of a double click arrives as this alone; it is a click all the same.
  Bind(wxEVT_LEFT_DCLICK, &HexView::onLeftDown, this);
  Bind(wxEVT_MOTION, &HexView::onMotion, this);
  Bind(wxEVT_LEFT_UP, &HexView::onLeftUp, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
  Bind(wxEVT_MOUSEWHEEL, &HexView::onMouseWheel, this);
  for (const wxEventTypeTag<wxScrollWinEvent>& type :
       {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
        wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
        wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, &HexView::onScroll, this);
  updateScrollbars();
}

HexView::~HexView() {
  dropOpening();
  searchJob_.reset();
  probeJob_.reset();
  onStatus = nullptr;
  onSourceChanged = nullptr;
}

int HexView::presentationCode() const { return kPresentationHex; }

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

void HexView::dropOpening() {
  if (!openingLink_) return;
  openingLink_->cut();
  openingLink_->control()->abandon();
  openingLink_.reset();
}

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
  readWindow_.clear();
  readWindow_.shrink_to_fit();
  readWindowStart_ = 0;
  readWindowLength_ = 0;
}

void HexView::setSource(std::unique_ptr<ByteSource> source, const wxString& name) {
  clearForNewSource();
  source_ = std::move(source);
  if (source_) {
    statusText_.clear();
    data_ = source_->data();
    size_ = std::max<std::int64_t>(source_->size(), 0);
    rows_ = (size_ + 15) / 16;
    wideAddresses_ = size_ > kFourGiB;
    name_ = name;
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
  openingLink_ = link;
  using SourceBox = std::shared_ptr<std::unique_ptr<ByteSource>>;
  std::function<void(SourceBox)> opened = [this,
                                           name = wxFileName(path).GetFullName()](SourceBox box) {
    openingLink_.reset();
    setSource(std::move(*box), name);
    logDebug("hex view: {} opened, {} bytes", toUtf8(name), size_);
    if (onOpened) onOpened();
  };
  Opener opener = opener_;
  if (!opener) {
    // Refuses FIFOs, sockets and devices before reading anything.
    opener = [](const std::string& file) -> std::unique_ptr<ByteSource> {
      return MappedByteSource::openPath(file);
    };
  }
  // Opening, fstat and mapping wait for the file system, which may not answer for minutes.
  std::thread([link, file = toFileName(path), opener = std::move(opener),
               opened = std::move(opened)]() mutable {
    auto box = std::make_shared<std::unique_ptr<ByteSource>>(opener(file));
    link->postFinal(opened, std::move(box));
  }).detach();
}

void HexView::updateSize() {
  if (!source_ || sourceLost_) return;
  const std::int64_t newSize = std::max<std::int64_t>(source_->size(), 0);
  if (newSize == size_) return;
  const std::int64_t oldRows = rows_;
  const bool endVisible = oldRows > 0 && topRow_ + pageRows() >= oldRows;
  size_ = newSize;
  rows_ = (size_ + 15) / 16;
  wideAddresses_ = size_ > kFourGiB;
  readWindowLength_ = 0;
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
  sourceLost_ = true;
  data_ = nullptr;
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
      if (onSourceChanged) onSourceChanged(wxString(name_));
    });
  }
  if (refresh) Refresh();
}

std::uint8_t HexView::byteAt(std::int64_t offset, bool& available) {
  available = false;
  if (offset < 0 || offset >= size_ || !source_ || sourceLost_) return 0;
  if (data_) {
    std::uint8_t byte = 0;
    if (!guardedCopy(&byte, data_ + offset, 1)) {
      loseSource(true);
      return 0;
    }
    available = true;
    return byte;
  }
  if (offset < readWindowStart_ || offset >= readWindowStart_ + readWindowLength_) {
    readWindowStart_ = offset <= kReadWindowLead ? 0 : offset - kReadWindowLead;
    readWindow_.resize(kReadWindowBytes);
    readWindowLength_ = std::max<std::int64_t>(
        source_->readAt(readWindowStart_, readWindow_.data(), kReadWindowBytes), 0);
  }
  if (offset < readWindowStart_ || offset >= readWindowStart_ + readWindowLength_) return 0;
  available = true;
  return readWindow_[static_cast<std::size_t>(offset - readWindowStart_)];
}

// --- geometry and scrolling ---

int HexView::pageRows() const {
  if (lineHeight_ <= 0) return 0;
  return std::max(0, GetClientSize().GetHeight() / lineHeight_);
}

int HexView::rowWidth() const {
  return 2 * margin_ + static_cast<int>(std::lround(columns() * charWidth_));
}

std::int64_t HexView::maxTopRow() const { return std::max<std::int64_t>(rows_ - pageRows(), 0); }

int HexView::maxScrollX() const { return std::max(rowWidth() - GetClientSize().GetWidth(), 0); }

int HexView::pixelOfColumn(double column) const {
  return margin_ - scrollX_ + static_cast<int>(std::lround(column * charWidth_));
}

void HexView::measureFont() {
  font_ = makeMonoFont(scaledPointSize(fontScope_, basePointSize()));
  boldFont_ = font_;
  boldFont_.SetNumericWeight(700);
  wxClientDC dc(this);
  dc.SetFont(font_);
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
    const int lines = event.GetLinesPerAction() >= 1 ? event.GetLinesPerAction() : 3;
    scrollToRow(topRow_ - static_cast<std::int64_t>(steps) * lines);
  }
}

void HexView::onScroll(wxScrollWinEvent& event) {
  const wxEventType type = event.GetEventType();
  const bool thumb = type == wxEVT_SCROLLWIN_THUMBTRACK || type == wxEVT_SCROLLWIN_THUMBRELEASE;
  if (event.GetOrientation() == wxVERTICAL) {
    const int page = pageRows();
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
  updateScrollbars();
}

}  // namespace tsl
