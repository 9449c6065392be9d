#include "textview/large_text_view.h"

#include "archive/content_buffer.h"
#include "core/format.h"
#include "platform/mapped_file.h"
#include "platform/sigbus_guard.h"
#include "ui/clipboard.h"

#include <fmt/format.h>
#include <wx/filename.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace tsl {

const char* const LargeTextView::kChangedOnDiskText =
    "This file changed on disk and can no longer be read here.";

namespace {

bool isUtf16(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
}

// The code unit at an even offset; callers stay below size - 1.
unsigned utf16UnitAt(const char* data, std::int64_t at, bool bigEndian) {
  const auto first = static_cast<unsigned char>(data[at]);
  const auto second = static_cast<unsigned char>(data[at + 1]);
  return bigEndian ? (first << 8) | second : (second << 8) | first;
}

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// A window's edge found no line feed within reach: it is moved off the middle of a character,
// towards the inside of the window (forward for a start, back for an end).
std::int64_t characterEdge(const char* data, std::int64_t size, std::int64_t at, bool isStart,
                           TextEncoding encoding) {
  if (at <= 0 || at >= size) return at;
  if (isUtf16(encoding)) {
    const bool big = encoding == TextEncoding::Utf16BE;
    if (at + 1 >= size) return at;
    const unsigned unit = utf16UnitAt(data, at, big);
    // A low surrogate at the edge belongs to the pair before it.
    if (unit >= 0xDC00 && unit < 0xE000) return isStart ? at + 2 : at - 2;
    return at;
  }
  for (int step = 0; step < 3 && at > 0 && at < size && isContinuationByte(data[at]); ++step)
    at += isStart ? 1 : -1;
  return at;
}

}  // namespace

bool LargeTextView::detectEncodingAndBinary(const char* data, std::int64_t size) {
  // The encoding's rule looks at the first 4 KiB; the probe for binary bytes reaches a hole's
  // length further than kBinaryProbe, so a hole that starts near its end is seen whole.
  constexpr std::int64_t kProbe = std::max<std::int64_t>(kBinaryProbe + kShownHoleRun, 4096);
  char probe[kProbe];
  const auto count = static_cast<std::size_t>(std::min<std::int64_t>(size, kProbe));
  if (!guardedCopy(probe, data, count)) return true;
  encoding_ = streamEncoding(std::string_view(probe, std::min<std::size_t>(count, 4096)));
  // Binary files are left to the hex view: a NUL character among the first bytes tells them
  // apart. A hole is not such a NUL: a log cut short and written on far beyond its end is
  // still text.
  if (isUtf16(encoding_)) {
    const std::size_t within = std::min<std::size_t>(count, kBinaryProbe) & ~std::size_t{1};
    for (std::size_t at = 0; at < within; at += 2)
      if (probe[at] == 0 && probe[at + 1] == 0) return true;
    return false;
  }
  return hasNulOutsideHoles(probe, static_cast<std::int64_t>(count), kBinaryProbe);
}

std::int64_t LargeTextView::fileOffsetAt(std::int64_t position) const {
  return windowStart_ + offsets_.byteAt(position);
}

int LargeTextView::positionAt(std::int64_t fileOffset) const {
  const std::int64_t byte = std::clamp(fileOffset, windowStart_, windowEnd_) - windowStart_;
  return static_cast<int>(offsets_.positionOf(byte));
}

TextWindow computeTextWindow(const char* data, std::int64_t size, std::int64_t offset,
                             std::int64_t halfWidth, std::int64_t width, std::int64_t reach,
                             bool* readFailed, TextEncoding encoding) {
  const bool wide = isUtf16(encoding);
  const bool big = encoding == TextEncoding::Utf16BE;
  // UTF-16 windows start and end on code units, which lie at even offsets.
  const auto unit = [wide](std::int64_t at) { return wide ? at & ~std::int64_t{1} : at; };
  TextWindow window;
  window.start = unit(offset <= halfWidth ? 0 : offset - halfWidth);
  window.end = window.start + unit(width);
  const bool endInside = window.end < size;
  if (window.end > size) {
    window.start = size <= width ? 0 : unit(size - width);
    window.end = size;
  }
  // Only the reach on either side is looked at, so a file without line feeds costs no more
  // than one with short lines.
  const bool read = runGuardingMappedRead([&] {
    if (window.start > 0) {
      const std::int64_t from = unit(std::max<std::int64_t>(window.start - reach, 0));
      std::int64_t feed = -1;
      if (wide) {
        for (std::int64_t at = window.start - 2; at >= from && feed < 0; at -= 2)
          if (utf16UnitAt(data, at, big) == '\n') feed = at + 2;
      } else {
        const void* found =
            ::memrchr(data + from, '\n', static_cast<std::size_t>(window.start - from));
        if (found) feed = static_cast<const char*>(found) - data + 1;
      }
      window.start = feed >= 0 ? feed : characterEdge(data, size, from, true, encoding);
    }
    if (endInside) {
      const std::int64_t to = std::min(window.end + reach, size);
      std::int64_t feed = -1;
      if (wide) {
        for (std::int64_t at = window.end; at + 1 < to && feed < 0; at += 2)
          if (utf16UnitAt(data, at, big) == '\n') feed = at + 2;
      } else {
        const void* found =
            std::memchr(data + window.end, '\n', static_cast<std::size_t>(to - window.end));
        if (found) feed = static_cast<const char*>(found) - data + 1;
      }
      window.end = feed >= 0 ? feed : characterEdge(data, size, to, false, encoding);
    }
  });
  if (readFailed) *readFailed = !read;
  return window;
}

LargeTextView::LargeTextView(wxWindow* parent, FontScope fontArea, bool plain)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel"),
      fontArea_(fontArea),
      plain_(plain) {
  text_ = new wxStyledTextCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "stcwindow");
  scrollBar_ = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL,
                               wxDefaultValidator, "scrollBar");
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(text_, 1, wxEXPAND);
  sizer->Add(scrollBar_, 0, wxEXPAND);
  SetSizer(sizer);

  text_->SetCodePage(wxSTC_CP_UTF8);
  text_->SetReadOnly(true);
  text_->SetUseVerticalScrollBar(false);
  text_->SetUseHorizontalScrollBar(true);
  text_->SetScrollWidth(1);
  text_->SetScrollWidthTracking(true);
  text_->SetWrapMode(wxSTC_WRAP_WORD);
  text_->SetCaretWidth(0);
  text_->SetCaretLineVisible(false);
  for (int margin = 0; margin < 3; ++margin) text_->SetMarginWidth(margin, 0);

  for (const auto type :
       {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
        wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
        wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
    scrollBar_->Bind(type, &LargeTextView::onScroll, this);
  }
  text_->Bind(wxEVT_STC_UPDATEUI, &LargeTextView::onUpdateUi, this);
  text_->Bind(wxEVT_KEY_DOWN, &LargeTextView::onKeyDown, this);
  // Esc belongs to a copy under way before the window, which would close on it.
  text_->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE &&
        stopCopyingWholeText())
      return;
    event.Skip();
  });
  // The control's menu selects and copies the whole text as the keys do.
  text_->Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
    if (event.GetId() == kMenuSelectAllCommand && data_ != nullptr) {
      selectWholeText();
      return;
    }
    if (event.GetId() == kMenuCopyCommand && wholeSelected_) {
      copyWholeText();
      return;
    }
    event.Skip();
  });
  // A copy of part of the window gives its bytes as they are: the control's own copy would turn
  // every line end into the system's.
  text_->Bind(wxEVT_STC_CLIPBOARD_COPY, [this](wxStyledTextEvent& event) {
    event.Skip();
    if (text_->SelectionIsRectangle() || text_->GetSelections() > 1) return;
    const int from = text_->GetSelectionStart();
    const int to = text_->GetSelectionEnd();
    if (to <= from) return;
    const wxCharBuffer bytes = text_->GetTextRangeRaw(from, to);
    event.SetString(wxString::FromUTF8(bytes.data(), bytes.length()));
  });
  text_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    event.Skip();
    if (onCaretOffset) onCaretOffset(fileOffsetAt(text_->GetCurrentPos()));
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    if (busy_ || !showsSomething()) return;
    busy_ = true;
    syncScrollBar();
    busy_ = false;
  });
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) { text_->SetFocus(); });

  loaderControl_ = new wxStyledTextCtrl();
  loaderControl_->Hide();
  loaderControl_->Create(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "stcwindow");
}

LargeTextView::~LargeTextView() {
  copyJob_.reset();
  // The control must not hold a job's document when its loader goes, and the document must
  // not be freed here on the GUI thread.
  if (!shown_.empty()) text_->SetDocPointer(nullptr);
  shown_.releaseInBackground();
  jobs_.cancelAll();
  shown_.releaseInBackground();
  buffer_.reset();
  mapped_.reset();
}

bool LargeTextView::showsSomething() const { return data_ != nullptr || buffer_ != nullptr; }

bool LargeTextView::openFile(const wxString& path, const wxString& name) {
  stopCopyingWholeText();
  endWholeSelection();
  jobs_.retireCurrent();
  loadPending_ = false;
  buffer_.reset();
  windowStart_ = windowEnd_ = 0;
  offsets_ = {};
  encoding_ = TextEncoding::Utf8;
  path_ = path;
  followTail_ = false;
  auto mapped = std::make_shared<MappedFile>();
  data_ = nullptr;
  size_ = 0;
  if (mapped->open(path)) {
    data_ = reinterpret_cast<const char*>(mapped->data());
    size_ = mapped->size();
  }
  if (size_ != 0 && data_ != nullptr && !detectEncodingAndBinary(data_, size_)) {
    mapped_ = std::move(mapped);
    chooseLanguage(name.empty() ? path : name);
    busy_ = true;
    moveTo(0, Intent{Intent::OffsetAtTop, 0, 0});
    busy_ = false;
    syncScrollBar();
    return true;
  }
  mapped_.reset();
  path_.clear();
  data_ = nullptr;
  size_ = 0;
  return false;
}

bool LargeTextView::openBuffer(std::shared_ptr<ContentBuffer> buffer, const wxString& name) {
  stopCopyingWholeText();
  endWholeSelection();
  jobs_.retireCurrent();
  loadPending_ = false;
  windowStart_ = windowEnd_ = 0;
  offsets_ = {};
  encoding_ = TextEncoding::Utf8;
  buffer_ = std::move(buffer);
  followTail_ = false;
  mapped_.reset();
  path_.clear();
  data_ = nullptr;
  size_ = 0;
  if (!buffer_ || buffer_->spilled() || buffer_->memory() == nullptr) return false;
  // The end first: a count read before it may fall short of the bytes it ended with, which
  // would have the encoding and the binary test judge less than the whole probe.
  const bool finished = buffer_->finished();
  const std::int64_t count = buffer_->count();
  if (count == 0 || (count < kBinaryProbe && !finished) ||
      detectEncodingAndBinary(buffer_->memory(), count)) {
    return false;
  }
  data_ = buffer_->memory();
  size_ = count;
  chooseLanguage(name);
  busy_ = true;
  moveTo(0, Intent{Intent::OffsetAtTop, 0, 0});
  busy_ = false;
  syncScrollBar();
  return true;
}

void LargeTextView::followBuffer() {
  if (!buffer_) return;
  const wxString spill = buffer_->spillPath();
  if (!spill.empty() && !mapped_) {
    auto mapped = std::make_shared<MappedFile>();
    if (mapped->open(spill) && mapped->data()) {
      mapped_ = std::move(mapped);
      path_ = spill;
      data_ = reinterpret_cast<const char*>(mapped_->data());
    }
  } else if (mapped_ && mapped_->currentSize() > size_) {
    // A running job keeps the old mapping alive through its own reference.
    auto mapped = std::make_shared<MappedFile>();
    if (mapped->open(path_) && mapped->data()) {
      mapped_ = std::move(mapped);
      data_ = reinterpret_cast<const char*>(mapped_->data());
    }
  }
  std::int64_t newSize = 0;
  if (mapped_) {
    newSize = std::min(mapped_->size(), buffer_->count());
  } else {
    if (buffer_->spilled() || buffer_->memory() == nullptr) return;
    newSize = buffer_->count();
  }
  if (newSize <= size_ || data_ == nullptr) return;
  size_ = newSize;
  showGrowth();
}

void LargeTextView::followFile() {
  if (buffer_ || !mapped_ || data_ == nullptr) return;
  const std::int64_t onDisk = mapped_->currentSize();
  if (onDisk < mapped_->size()) {
    checkFileShrunk();
    return;
  }
  if (onDisk == mapped_->size()) return;
  auto mapped = std::make_shared<MappedFile>();
  if (!mapped->open(path_) || mapped->data() == nullptr || mapped->size() <= size_) return;
  mapped_ = std::move(mapped);
  data_ = reinterpret_cast<const char*>(mapped_->data());
  size_ = mapped_->size();
  showGrowth();
}

void LargeTextView::showGrowth() {
  // A copy now reads the text again, to its new end.
  if (!buffer_) wholeText_.reset();
  busy_ = true;
  if (followTail_) {
    if (buffer_) buffer_->requestUpTo(size_);
    if (size_ - windowEnd_ > kEdgeDistance || !buffer_ || buffer_->finished()) {
      if (size_ > windowEnd_ || windowStart_ == windowEnd_) {
        requestFull(size_, Intent{Intent::ShowEnd, 0, 0}, false);
      } else {
        applyIntent(Intent{Intent::ShowEnd, 0, 0});
      }
    }
  } else if (windowEnd_ < size_ && windowEnd_ - bottomOffset() < kEdgeDistance) {
    requestFull(topOffset(), Intent{Intent::KeepTop, 0, 0}, false);
  }
  syncScrollBar();
  busy_ = false;
}

void LargeTextView::revealRange(std::int64_t offset, std::int64_t length) {
  if (offset < 0 || offset > size_ || data_ == nullptr) return;
  endWholeSelection();
  busy_ = true;
  moveTo(offset, Intent{Intent::SelectAndCentre, offset, length});
  syncScrollBar();
  busy_ = false;
}

LargeTextView::SearchableBytes LargeTextView::searchableBytes() const {
  if (data_ == nullptr || size_ <= 0) return {};
  if (mapped_) return {mapped_, data_, size_, true, encoding_};
  if (buffer_) return {buffer_, data_, size_, false, encoding_};
  return {};
}

void LargeTextView::clearSelection() {
  endWholeSelection();
  text_->SetEmptySelection(text_->GetCurrentPos());
}

void LargeTextView::selectWholeText() {
  if (data_ == nullptr) return;
  wholeSelected_ = true;
  selectAllQuietly(text_);
  if (wholeText_) {
    offerUtf8TextAsPrimary({wholeText_, *wholeText_});
    return;
  }
  // Until it is read, and for good when it cannot be (too large, changed on disk), the primary
  // selection holds nothing rather than a text selected before.
  withdrawPrimary();
  if (!copyJob_) startReadingWholeText();
}

void LargeTextView::endWholeSelection() {
  wholeSelected_ = false;
  wholeText_.reset();
  if (!copyAsked_) copyJob_.reset();
}

void LargeTextView::notice(const wxString& text) {
  if (onNotice) onNotice(text);
}

void LargeTextView::startReadingWholeText() {
  copyJob_.reset();
  WholeTextCopyJob::Request request;
  if (buffer_) {
    request.source = buffer_;
    request.buffer = buffer_;
  } else {
    request.source = mapped_;
  }
  request.data = data_;
  request.size = size_;
  request.encoding = encoding_;
  copyJob_ = WholeTextCopyJob::start(
      this, std::move(request),
      [this](int percent) {
        if (!copyAsked_) return;
        notice(percent < 0 ? wxString("Copying the whole text: reading it")
                           : wxString::Format("Copying the whole text: %d%%", percent));
      },
      [this](std::shared_ptr<WholeTextCopyJob::Result> result) { onWholeCopyDone(result); });
}

void LargeTextView::copyWholeText() {
  if (!wholeSelected_ || data_ == nullptr) return;
  if (wholeText_) {
    putWholeTextOnClipboard();
    return;
  }
  copyAsked_ = true;
  notice("Copying the whole text");
  if (!copyJob_) startReadingWholeText();
}

bool LargeTextView::stopCopyingWholeText() {
  if (!copyJob_ || !copyAsked_) return false;
  copyJob_.reset();
  copyAsked_ = false;
  notice("Nothing was copied: the copy was stopped");
  return true;
}

void LargeTextView::putWholeTextOnClipboard() {
  if (!wholeText_ || wholeText_->empty() ||
      copyUtf8TextToClipboard(SharedUtf8Text{wholeText_, *wholeText_}))
    notice(wxString());
  else
    notice("Nothing was copied: the clipboard cannot be opened");
}

void LargeTextView::onWholeCopyDone(const std::shared_ptr<WholeTextCopyJob::Result>& result) {
  copyJob_.reset();
  const bool asked = std::exchange(copyAsked_, false);
  using Status = WholeTextCopyJob::Result::Status;
  switch (result->status) {
    case Status::tooLarge:
      if (asked)
        notice(wxString::Format("Nothing was copied: the text is larger than %d MiB",
                                static_cast<int>(kWholeCopyLimit >> 20)));
      return;
    case Status::unreadable:
      if (asked) notice("Nothing was copied: the file changed on disk");
      return;
    case Status::copied: {
      // Moved, not copied: the clipboard and the primary selection share these bytes.
      auto text = std::make_shared<const std::string>(std::move(result->text));
      // Read for a copy of a selection since ended: the copy is still given.
      if (wholeSelected_) {
        wholeText_ = text;
        if (!text->empty()) offerUtf8TextAsPrimary({text, *text});
      }
      if (!asked) return;
      if (text->empty() || copyUtf8TextToClipboard(SharedUtf8Text{text, *text}))
        notice(wxString());
      else
        notice("Nothing was copied: the clipboard cannot be opened");
      return;
    }
  }
}

bool LargeTextView::nearInnerEdge(std::int64_t offset) const {
  return (windowStart_ > 0 && offset - windowStart_ < kEdgeDistance) ||
         (windowEnd_ < size_ && windowEnd_ - offset < kEdgeDistance);
}

void LargeTextView::moveTo(std::int64_t offset, Intent intent) {
  if (data_ == nullptr) return;
  if (offset < windowStart_ || windowStart_ == windowEnd_ ||
      (offset >= windowEnd_ && windowEnd_ < size_)) {
    showQuick(offset, intent);
    requestFull(offset, intent, true);
    return;
  }
  applyIntent(intent);
  if (loadPending_) {
    // The window on its way replaces this one: it must show the same place, or one around it.
    if (offset >= pendingStart_ && offset <= pendingEnd_) {
      pendingIntent_ = intent;
      viewMoved_ = false;
    } else {
      requestFull(offset, intent, true);
    }
    return;
  }
  viewMoved_ = true;
  if (nearInnerEdge(offset)) requestFull(offset, intent, true);
}

void LargeTextView::giveControlEmptyDocument() {
  text_->SetDocPointer(nullptr);
  shown_.releaseInBackground();
}

void LargeTextView::showQuick(std::int64_t offset, Intent intent) {
  if (checkFileShrunk()) return;
  bool faulted = false;
  const TextWindow window = computeTextWindow(data_, size_, offset, kQuickHalf, kQuickWidth,
                                              kSnapReach, &faulted, encoding_);
  // Copied out under the guard first: the control allocates while it takes text, and a fault
  // in the middle of that would leave it broken.
  std::string bytes;
  if (!faulted) {
    bytes.resize(static_cast<std::size_t>(window.end - window.start));
    faulted = !guardedCopy(bytes.data(), data_ + window.start, bytes.size());
  }
  if (faulted) {
    jobs_.retireCurrent();
    loadPending_ = false;
    showChangedOnDisk();
    return;
  }
  std::string text;
  WindowOffsets offsets;
  std::int64_t nuls = 0;
  decodeWindowText(bytes, encoding_, window.start == 0, nuls, text, offsets);
  giveControlEmptyDocument();
  wrapLinesUpTo(longestLineIn(text.data(), static_cast<std::int64_t>(text.size()), 0));
  applyLanguage();
  text_->SetUndoCollection(false);
  text_->SetReadOnly(false);
  text_->AddTextRaw(text.data(), static_cast<int>(text.size()));
  text_->SetReadOnly(true);
  windowStart_ = window.start;
  windowEnd_ = window.end;
  offsets_ = std::move(offsets);
  updateLineNumbers();
  applyIntent(intent);
}

void LargeTextView::requestFull(std::int64_t offset, Intent intent, bool force) {
  if (data_ == nullptr || (!force && loadPending_) || checkFileShrunk()) return;
  bool faulted = false;
  const TextWindow window = computeTextWindow(data_, size_, offset, kFullHalf, kFullWidth,
                                              kSnapReach, &faulted, encoding_);
  if (faulted) {
    jobs_.retireCurrent();
    loadPending_ = false;
    showChangedOnDisk();
    return;
  }
  if (window == TextWindow{windowStart_, windowEnd_}) {
    jobs_.retireCurrent();
    loadPending_ = false;
    return;
  }
  if (loadPending_ && window == TextWindow{pendingStart_, pendingEnd_}) {
    pendingIntent_ = intent;
    viewMoved_ = false;
    return;
  }
  TextWindowJob::Request request;
  if (mapped_) {
    request.source = mapped_;
  } else {
    request.source = buffer_;
  }
  request.data = data_;
  request.start = window.start;
  request.end = window.end;
  request.encoding = encoding_;
  request.loader = createDocumentLoader(loaderControl_, window.end - window.start);
  loadPending_ = true;
  pendingStart_ = window.start;
  pendingEnd_ = window.end;
  pendingIntent_ = intent;
  viewMoved_ = false;
  jobs_.retireCurrent();
  jobs_.setCurrent(TextWindowJob::start(
      this, std::move(request),
      [this](std::shared_ptr<TextWindowJob::Result> result) { onWindowLoaded(result); }));
}

void LargeTextView::onWindowLoaded(const std::shared_ptr<TextWindowJob::Result>& result) {
  loadPending_ = false;
  if (result->failed) {
    jobs_.retireCurrent();
    showChangedOnDisk();
    return;
  }
  if (result->document.empty()) return;

  busy_ = true;
  Intent intent = viewMoved_ ? Intent{Intent::KeepTop, 0, 0} : pendingIntent_;
  if (intent.kind == Intent::KeepTop) intent.offset = topOffset();
  LoadedDocument previous = std::move(shown_);
  shown_ = std::move(result->document);
  wrapLinesUpTo(result->longestLine);
  text_->SetDocPointer(shown_.document());
  previous.releaseInBackground();
  applyLanguage();
  windowStart_ = result->start;
  windowEnd_ = result->end;
  offsets_ = std::move(result->offsets);
  updateLineNumbers();
  applyIntent(intent);
  syncScrollBar();
  busy_ = false;

  if (followTail_ && windowEnd_ < size_) {
    const bool moreComing = buffer_ && !buffer_->finished();
    if (!(size_ - windowEnd_ <= kEdgeDistance && moreComing)) {
      requestFull(size_, Intent{Intent::ShowEnd, 0, 0}, false);
    }
  }
}

void LargeTextView::applyIntent(Intent intent) {
  const auto displayLineOf = [this](std::int64_t fileOffset) {
    return text_->VisibleFromDocLine(text_->LineFromPosition(positionAt(fileOffset)));
  };
  switch (intent.kind) {
    case Intent::ShowEnd: {
      const int lines = text_->GetLineCount();
      const int target = lines < 2 || text_->GetLineLength(lines - 1) > 0 ? lines : lines - 1;
      text_->SetFirstVisibleLine(
          std::max(text_->VisibleFromDocLine(target) - text_->LinesOnScreen(), 0));
      break;
    }
    case Intent::SelectAndCentre: {
      const std::int64_t from = std::clamp(intent.offset, windowStart_, windowEnd_);
      const std::int64_t to =
          intent.length <= 0 ? from : std::min(from + intent.length, windowEnd_);
      text_->SetSelection(positionAt(from), positionAt(to));
      text_->SetFirstVisibleLine(
          std::max(displayLineOf(from) - std::max(text_->LinesOnScreen(), 1) / 2, 0));
      break;
    }
    case Intent::KeepTop:
    case Intent::OffsetAtTop:
      text_->SetFirstVisibleLine(displayLineOf(intent.offset));
      break;
  }
  // The document line, not the display line: the control finishes wrapping the lines above
  // after this, which moves the display line at the top though nothing scrolled.
  lastTopDocLine_ = text_->DocLineFromVisible(text_->GetFirstVisibleLine());
  // The whole text stays selected while the view moves through it.
  if (wholeSelected_) selectAllQuietly(text_);
  if (buffer_) buffer_->requestUpTo(intent.kind == Intent::ShowEnd ? size_ : bottomOffset());
}

std::int64_t LargeTextView::topOffset() const {
  const int line = text_->DocLineFromVisible(text_->GetFirstVisibleLine());
  return fileOffsetAt(text_->PositionFromLine(line));
}

std::int64_t LargeTextView::bottomOffset() const {
  const int below =
      text_->DocLineFromVisible(text_->GetFirstVisibleLine() + text_->LinesOnScreen());
  const int line = std::min(std::max(text_->GetLineCount(), 1) - 1, below);
  return fileOffsetAt(text_->PositionFromLine(line));
}

void LargeTextView::syncScrollBar() {
  const double whole = static_cast<double>(std::max<std::int64_t>(size_, 1));
  const std::int64_t top = topOffset();
  const std::int64_t bottom = bottomOffset();
  const auto position = static_cast<int>(static_cast<double>(top) / whole * kScrollRange);
  const int thumb =
      std::max(static_cast<int>(static_cast<double>(std::max<std::int64_t>(bottom - top, 1)) /
                                whole * kScrollRange),
               1);
  scrollBar_->SetScrollbar(position, thumb, kScrollRange, thumb, true);
  // For tests of the program, which can read its debug log but not its controls.
  const ShownState state{top, bottom, position, thumb};
  if (state != lastLogged_) {
    lastLogged_ = state;
    logDebug("large text view shows bytes {}..{} of {}, scroll bar at {}+{} of {}", top, bottom,
             size_, position, thumb, kScrollRange);
  }
}

void LargeTextView::updateFollowTail() {
  if (text_->GetFirstVisibleLine() + text_->LinesOnScreen() < text_->GetLineCount()) {
    followTail_ = false;
  } else if (windowEnd_ >= size_) {
    followTail_ = true;
  }
}

void LargeTextView::onScroll(wxScrollEvent& event) {
  if (busy_) return;
  busy_ = true;
  const wxEventType type = event.GetEventType();
  const int first = text_->GetFirstVisibleLine();
  const int page = text_->LinesOnScreen() < 3 ? 1 : text_->LinesOnScreen() - 1;
  if (type == wxEVT_SCROLL_TOP) {
    moveTo(0, Intent{Intent::OffsetAtTop, 0, 0});
  } else if (type == wxEVT_SCROLL_BOTTOM) {
    moveTo(size_, Intent{Intent::ShowEnd, 0, 0});
  } else if (type == wxEVT_SCROLL_LINEUP || type == wxEVT_SCROLL_LINEDOWN ||
             type == wxEVT_SCROLL_PAGEUP || type == wxEVT_SCROLL_PAGEDOWN) {
    const int step = type == wxEVT_SCROLL_LINEUP || type == wxEVT_SCROLL_LINEDOWN ? 1 : page;
    const bool up = type == wxEVT_SCROLL_LINEUP || type == wxEVT_SCROLL_PAGEUP;
    text_->SetFirstVisibleLine(std::max(first + (up ? -step : step), 0));
    recentreIfNearEdge();
  } else {
    const auto offset =
        static_cast<std::int64_t>(static_cast<double>(std::max<std::int64_t>(size_, 1)) *
                                  (static_cast<double>(event.GetPosition()) / kScrollRange));
    moveTo(offset, Intent{Intent::OffsetAtTop, offset, 0});
  }
  syncScrollBar();
  updateFollowTail();
  busy_ = false;
}

void LargeTextView::onUpdateUi(wxStyledTextEvent& event) {
  event.Skip();
  // A click or a key that moved the selection ends the selection of the whole text.
  if (wholeSelected_ && (event.GetUpdated() & wxSTC_UPDATE_SELECTION) != 0 &&
      (text_->GetSelectionStart() != 0 || text_->GetSelectionEnd() != text_->GetLength()))
    endWholeSelection();
  if ((event.GetUpdated() & wxSTC_UPDATE_V_SCROLL) == 0 || busy_) return;
  if (text_->DocLineFromVisible(text_->GetFirstVisibleLine()) == lastTopDocLine_) return;
  lastTopDocLine_ = -1;
  busy_ = true;
  recentreIfNearEdge();
  syncScrollBar();
  updateFollowTail();
  busy_ = false;
}

void LargeTextView::recentreIfNearEdge() {
  // Scrolling inside the window reads nothing from the file, so a shrink would go unseen
  // until the next jump; one fstat per move shows it at once.
  if (checkFileShrunk()) return;
  if (buffer_) buffer_->requestUpTo(bottomOffset());
  if (loadPending_) {
    viewMoved_ = true;
    return;
  }
  const std::int64_t top = topOffset();
  if ((windowStart_ > 0 && top - windowStart_ < kEdgeDistance) ||
      (windowEnd_ < size_ && windowEnd_ - bottomOffset() < kEdgeDistance)) {
    requestFull(top, Intent{Intent::KeepTop, top, 0}, false);
  }
}

void LargeTextView::onKeyDown(wxKeyEvent& event) {
  // Ctrl+End and Ctrl+Home mean the file's ends, as End and Home do: the control alone would
  // only reach the ends of the window it holds.
  const int code = event.GetKeyCode();
  if (event.GetModifiers() == wxMOD_CONTROL) {
    if (code == 'A' && data_ != nullptr) {
      selectWholeText();
      return;
    }
    if (wholeSelected_ && (code == 'C' || code == WXK_INSERT || code == WXK_NUMPAD_INSERT)) {
      copyWholeText();
      return;
    }
  }
  const bool fileEnd =
      code == WXK_END || code == WXK_NUMPAD_END || code == WXK_HOME || code == WXK_NUMPAD_HOME;
  if (event.AltDown() || (event.ControlDown() && !fileEnd)) {
    event.Skip();
    return;
  }
  switch (code) {
    case WXK_END:
    case WXK_NUMPAD_END:
      if (!showsSomething()) return;
      busy_ = true;
      moveTo(size_, Intent{Intent::ShowEnd, 0, 0});
      syncScrollBar();
      busy_ = false;
      followTail_ = true;
      return;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
      busy_ = true;
      moveTo(0, Intent{Intent::OffsetAtTop, 0, 0});
      syncScrollBar();
      busy_ = false;
      followTail_ = false;
      return;
    default:
      if (!handleReadOnlyKey(text_, event)) event.Skip();
  }
}

void LargeTextView::chooseLanguage(const wxString& name) {
  if (plain_) {
    language_ = SourceLanguage{};
  } else {
    const wxFileName file(name);
    language_ = languageFor(file.GetFullName(), file.GetExt().Lower());
  }
  applyLanguage();
  text_->SetMarginWidth(0, 0);
}

void LargeTextView::applyLanguage() {
  text_->SetCodePage(wxSTC_CP_UTF8);
  text_->SetLexer(language_.lexer);
  if (language_.keywords) text_->SetKeyWords(0, wxString::FromUTF8(language_.keywords));
  applySyntaxStyles(text_, language_.lexer, fontArea_);
  text_->SetReadOnly(true);
}

void LargeTextView::wrapLinesUpTo(std::int64_t longestLine) {
  // The engine grows a wrapped line's list of rows twenty at a time, so wrapping a line of
  // many megabytes (a window cut inside a line, a hole of zeros) takes it seconds. Such a line
  // is cut anyway; it stays on one row and the horizontal scroll bar reaches along it.
  // Windows are far shorter than that now; the limit stays should they ever grow.
  constexpr std::int64_t kLongestWrappedLine = 1048576;
  text_->SetWrapMode(longestLine > kLongestWrappedLine ? wxSTC_WRAP_NONE : wxSTC_WRAP_WORD);
}

void LargeTextView::updateLineNumbers() {
  if (windowStart_ == 0 && windowEnd_ == size_) {
    text_->SetMarginType(0, wxSTC_MARGIN_NUMBER);
    text_->SetMarginWidth(
        0, text_->TextWidth(wxSTC_STYLE_LINENUMBER, fmt::format("_{}", text_->GetLineCount())));
  } else {
    text_->SetMarginWidth(0, 0);
  }
}

bool LargeTextView::checkFileShrunk() {
  if (!mapped_ || data_ == nullptr) return false;
  if (mapped_->currentSize() >= mapped_->size()) return false;
  jobs_.retireCurrent();
  loadPending_ = false;
  showChangedOnDisk();
  return true;
}

void LargeTextView::showChangedOnDisk() {
  endWholeSelection();
  giveControlEmptyDocument();
  text_->SetCodePage(wxSTC_CP_UTF8);
  text_->SetReadOnly(false);
  text_->AddText(wxString::FromUTF8(kChangedOnDiskText));
  text_->SetReadOnly(true);
  text_->SetMarginWidth(0, 0);
  data_ = nullptr;
  windowStart_ = windowEnd_ = 0;
  offsets_ = {};
}

}  // namespace tsl
