#include "core/operation_log.h"

#include "core/path_key.h"
#include "core/text.h"

#include <fmt/format.h>

#include <utility>

namespace tsl {
namespace {

constexpr const char* kLabels[3] = {"note   ", "SKIPPED", "FAILED "};

// Log text must never lose an item's name: paths may hold bytes that are not UTF-8, and a
// message may quote such a path. Control characters in a name are shown as symbols, so a name
// cannot end its line early and forge another entry.
wxString displayText(const std::string& bytes) {
  wxString text = fromUtf8(bytes);
  if (text.empty() && !bytes.empty()) text = fromFileName(bytes);
  return displayFileName(text);
}

}  // namespace

OperationLog::OperationLog(wxString title, wxString detail)
    : title_(std::move(title)), detail_(std::move(detail)), started_(wxDateTime::Now()) {
  stopwatch_.Start();
}

void OperationLog::add(std::int32_t kind, std::string path, std::string message) {
  std::lock_guard lock(mutex_);
  const long elapsed = stopwatch_.Time();
  if (kind < kNote || kind > kFailed) kind = kFailed;
  ++counts_[kind];
  entries_.push_back(
      Entry{kind, std::move(path), std::move(message), static_cast<std::int32_t>(elapsed)});
}

void OperationLog::setSummary(const wxString& text) {
  std::lock_guard lock(mutex_);
  summary_ = text;
}

void OperationLog::markIncomplete() {
  std::lock_guard lock(mutex_);
  incomplete_ = true;
}

bool OperationLog::hasContent() const {
  std::lock_guard lock(mutex_);
  return !entries_.empty() || incomplete_;
}

std::int64_t OperationLog::problemCount() const {
  std::lock_guard lock(mutex_);
  return counts_[kSkipped] + counts_[kFailed];
}

wxString OperationLog::entryLine(const Entry& entry) {
  const std::int32_t ms = entry.elapsedMs < 0 ? 0 : entry.elapsedMs;
  const std::int32_t minutes = ms / 60000;
  const std::int32_t seconds = ms / 1000 - 60 * minutes;
  const std::int32_t kind = entry.kind < kNote || entry.kind > kFailed ? kFailed : entry.kind;
  const std::string time = fmt::format("{}:{:02}", minutes, seconds);
  wxString line = fromUtf8(fmt::format("{:>6}  {}  ", time, kLabels[kind]));
  line += nativeSeparatorsIfWindowsPath(displayText(entry.path));
  if (!entry.message.empty()) {
    line += wxString::FromUTF8(" \xE2\x80\x94 ");
    line += displayText(entry.message);
  }
  return line;
}

std::vector<OperationLog::Line> OperationLog::text() const {
  std::lock_guard lock(mutex_);
  std::vector<Line> lines;
  lines.reserve(entries_.size() + 5);
  lines.push_back({kHeaderStyle, wxString::FromUTF8("Tessaline \xE2\x80\x94 ") + title_});
  lines.push_back({kHeaderStyle, "Started " + started_.Format("%Y-%m-%d %H:%M:%S")});
  if (!detail_.empty()) lines.push_back({kHeaderStyle, displayFileName(detail_)});
  if (!summary_.empty()) lines.push_back({kSummaryStyle, displayFileName(summary_)});
  lines.push_back({kHeaderStyle, wxString()});
  for (const Entry& entry : entries_) {
    lines.push_back({kNoteStyle + entry.kind, entryLine(entry)});
  }
  return lines;
}

}  // namespace tsl
