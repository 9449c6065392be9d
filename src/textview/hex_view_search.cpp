// The hex view's byte search: a bounded look around the cursor while the user types, so a match
// nearby shows at once, and a search of the rest of a large source; both in the background.
#include "platform/mapped_file.h"
#include "textview/hex_search_job.h"
#include "textview/hex_view.h"

#include <wx/utils.h>

#include <algorithm>
#include <cstring>

namespace tsl {

namespace {

// How far the look on the GUI thread goes each way: it runs at every key typed in the dialog.
constexpr std::int64_t kProbeReach = 4 * 1024 * 1024;

const wxString& searchingText() {
  static const wxString text = wxString::FromUTF8("Searching\xE2\x80\xA6");
  return text;
}

}  // namespace

// A null source_ gives false as well, since dynamic_cast passes a null pointer through.
bool HexView::sourceIsMappedFile() const {
  return dynamic_cast<const MappedByteSource*>(source_.get()) != nullptr;
}

bool HexView::requireWholeSource() {
  if (data_) return true;
  // Without a source, or with one that is gone, the view already says why nothing is shown.
  if (!source_ || sourceLost_) return false;
  sendStatus(wxString::FromUTF8(
      "Search needs the whole member \xE2\x80\x94 not available while it is read in pieces"));
  return false;
}

void HexView::stopProbe() { probeJob_.reset(); }

// Looks ahead of the cursor, then behind it, as jobs one after the other in probeJob_. The outcome
// goes to done and into probeMemo_, where search() picks it up. With no pattern, no data or a
// pattern longer than the source, done is called before this returns.
void HexView::startProbe(const std::vector<std::uint8_t>& pattern,
                         std::function<void(const ProbeResult&)> done) {
  stopProbe();
  // The cursor may move while the jobs run. The memo keeps the position the look was made from, so
  // search() can tell that it no longer fits.
  const std::int64_t cursorAt = cursor_;
  auto finish = [this, pattern, cursorAt, done](const ProbeResult& result) {
    probeJob_.reset();
    probeMemo_ = ProbeMemo{pattern, cursorAt, result};
    if (done) done(result);
  };
  ProbeResult result;
  if (pattern.empty() || !data_) {
    if (done) done(result);
    return;
  }
  const auto length = static_cast<std::int64_t>(pattern.size());
  if (length > size_) {
    result.aheadCoversRest = result.behindCoversStart = true;
    finish(result);
    return;
  }
  // The last offset at which the pattern still fits: with 100 bytes and a pattern of 4, it is 96.
  const std::int64_t lastStart = size_ - length;
  const std::int64_t start = std::max<std::int64_t>(cursor_, 0);
  const std::int64_t aheadEnd = std::min(start + kProbeReach, lastStart);
  result.aheadCoversRest = start + kProbeReach >= lastStart;
  const std::int64_t low = cursor_ <= kProbeReach ? 0 : cursor_ - kProbeReach;
  result.behindCoversStart = low == 0;

  // Behind the cursor only when nothing is ahead of it.
  std::function<void(std::int64_t)> behind = [this, result, finish](std::int64_t offset) mutable {
    // A failed read is told apart before the sign is looked at, so it is not taken for a miss.
    if (offset == HexSearchJob::kUnreadable) {
      probeJob_.reset();
      loseSource(true);
      return;
    }
    if (offset >= 0) {
      result.found = 2;
      result.offset = offset;
    }
    finish(result);
  };
  const auto lookBehind = [this, pattern, start, lastStart, low, behind] {
    probeJob_ = HexSearchJob::start(this, source_, data_, size_, pattern, false,
                                    std::min(start, lastStart), low, behind, sourceIsMappedFile());
  };
  // The cursor can stand too near the end for a match to begin there: at 98 with a last start of
  // 96, there is nothing to look at ahead, and the look behind begins at 96.
  if (lastStart < start) {
    lookBehind();
    return;
  }
  std::function<void(std::int64_t)> ahead = [this, result, finish,
                                             lookBehind](std::int64_t offset) mutable {
    if (offset == HexSearchJob::kUnreadable) {
      probeJob_.reset();
      loseSource(true);
      return;
    }
    if (offset < 0) {
      lookBehind();
      return;
    }
    result.found = 1;
    result.offset = offset;
    finish(result);
  };
  probeJob_ = HexSearchJob::start(this, source_, data_, size_, pattern, true, start, aheadEnd,
                                  ahead, sourceIsMappedFile());
}

// Returns 0 when a match is shown at once, 1 when it ends without a match or a job, and 2 when a
// background search has taken over, which reports its own outcome.
int HexView::search(const std::vector<std::uint8_t>& pattern, bool forward) {
  if (pattern.empty() || !requireWholeSource() || static_cast<std::int64_t>(pattern.size()) > size_)
    return 1;
  if (!probeMemo_ || probeMemo_->pattern != pattern || probeMemo_->cursor != cursor_) {
    // The look around the cursor has not come back: the whole search goes to the background.
    stopProbe();
    beginBackgroundSearch(pattern, forward, std::max<std::int64_t>(cursor_, 0), false);
    return 2;
  }
  const ProbeResult probe = probeMemo_->result;
  // A match right at the cursor lies on both sides: the look behind includes the cursor.
  const bool atCursor = probe.found == 1 && probe.offset == std::max<std::int64_t>(cursor_, 0);
  if ((forward && probe.found == 1) || (!forward && (probe.found == 2 || atCursor))) {
    showMatch(pattern, probe.offset, false);
    return 0;
  }
  if (sourceLost_) return 1;
  if (forward ? probe.aheadCoversRest : probe.behindCoversStart) return 1;
  // The search starts at the cursor itself and does not wrap, unlike searchAgain.
  beginBackgroundSearch(pattern, forward, std::max<std::int64_t>(cursor_, 0), false);
  return 2;
}

void HexView::searchAgain(bool forward) {
  if (lastPattern_.empty() || !requireWholeSource() ||
      static_cast<std::int64_t>(lastPattern_.size()) > size_)
    return;
  // Starts one byte off the cursor, so the match it stands on is not found straight away again.
  // With no cursor, a backward search starts at size_, which beginBackgroundSearch lowers to the
  // last possible start.
  const std::int64_t start =
      forward ? (cursor_ < 0 ? 0 : cursor_ + 1) : (cursor_ < 0 ? size_ : cursor_ - 1);
  // The job keeps a copy: lastPattern_ changes when it finds something.
  const std::vector<std::uint8_t> pattern = lastPattern_;
  beginBackgroundSearch(pattern, forward, start, true);
}

// The result tells the caller whether there was a search to stop; the empty status takes away the
// searching text.
bool HexView::cancelSearch() {
  if (!searchRunning_) return false;
  abandonSearch();
  sendStatus(wxString());
  return true;
}

// Runs one search at a time, dropping the one before. The first pass goes from start to the
// source's end or beginning; with wrap, a miss leads to a second pass over the offsets left out.
void HexView::beginBackgroundSearch(const std::vector<std::uint8_t>& pattern, bool forward,
                                    std::int64_t start, bool wrap) {
  abandonSearch();
  const auto length = static_cast<std::int64_t>(pattern.size());
  if (pattern.empty() || !data_ || length > size_) {
    reportNotFound();
    return;
  }
  const std::int64_t lastStart = size_ - length;
  const std::int64_t from = forward ? std::max<std::int64_t>(start, 0) : std::min(start, lastStart);
  const std::int64_t bound = forward ? lastStart : 0;
  searchRunning_ = true;
  sendStatus(searchingText());

  // Starts no further pass, so a wrapped search ends here, whatever it found.
  auto secondPass = [this, pattern](std::int64_t offset) {
    searchRunning_ = false;
    if (offset == HexSearchJob::kUnreadable) {
      loseSource(true);
    } else if (offset >= 0) {
      showMatch(pattern, offset, true);
    } else {
      reportNotFound();
    }
  };
  auto firstPass = [this, pattern, forward, start, wrap, secondPass](std::int64_t offset) {
    searchRunning_ = false;
    if (offset == HexSearchJob::kUnreadable) {
      loseSource(true);
      return;
    }
    if (offset >= 0) {
      showMatch(pattern, offset, false);
      return;
    }
    // Worked out again from size_ as it is when the pass ends, not as it was at the start.
    const std::int64_t last = size_ - static_cast<std::int64_t>(pattern.size());
    if (wrap && data_ && last >= 0 && (forward ? start > 0 : start < last)) {
      abandonSearch();
      searchRunning_ = true;
      sendStatus(searchingText());
      // The second pass stops next to where the first began. After a forward search from 51 it
      // covers 0 to 50; after a backward one from 49, with a last start of 96, it covers 96 down
      // to 50. The cursor's own offset, 50, comes last, so a lone match is found again as wrapped.
      searchJob_ =
          HexSearchJob::start(this, source_, data_, size_, pattern, forward, forward ? 0 : last,
                              forward ? start - 1 : start + 1, secondPass, sourceIsMappedFile());
      return;
    }
    reportNotFound();
  };
  searchJob_ = HexSearchJob::start(this, source_, data_, size_, pattern, forward, from, bound,
                                   firstPass, sourceIsMappedFile());
}

void HexView::showMatch(const std::vector<std::uint8_t>& pattern, std::int64_t offset,
                        bool wrapped) {
  // Kept on a match alone: after a miss, searchAgain still looks for the pattern found before.
  lastPattern_ = pattern;
  sendStatus(wrapped ? wxString("Search wrapped") : wxString());
  // The cursor goes to the match's first byte, and searchAgain moves on by one from there, so
  // overlapping matches are found: two equal bytes in a run of three match at 0 and at 1.
  setCursor(offset, true, static_cast<int>(pattern.size()));
}

// The searching text is cleared first; the bell is then the one sign of a miss.
void HexView::reportNotFound() {
  sendStatus(wxString());
  wxBell();
}

}  // namespace tsl
