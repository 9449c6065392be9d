// The timed record of one file operation: what happened to single items, plus the header and
// summary the operation-log window shows and saves.
//
// Shared (std::shared_ptr) by the command that runs the operation, its job's worker threads
// and the permission fixer; every member function locks, so any thread may call any of them.
#pragma once

#include <wx/datetime.h>
#include <wx/stopwatch.h>
#include <wx/string.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tsl {

class OperationLog {
 public:
  // Entry kinds.
  static constexpr std::int32_t kNote = 0;
  static constexpr std::int32_t kSkipped = 1;
  static constexpr std::int32_t kFailed = 2;

  // Line styles of text().
  static constexpr std::int32_t kHeaderStyle = 0;
  static constexpr std::int32_t kSummaryStyle = 1;
  static constexpr std::int32_t kNoteStyle = 2;
  static constexpr std::int32_t kSkippedStyle = 3;
  static constexpr std::int32_t kFailedStyle = 4;

  struct Entry {
    std::int32_t kind = kNote;
    std::string path;     // UTF-8 (file-system bytes)
    std::string message;  // UTF-8, may be empty
    std::int32_t elapsedMs = 0;
  };

  struct Line {
    std::int32_t style = kHeaderStyle;
    wxString text;
  };

  // Records the local date and time and starts the clock the entries are timed by.
  OperationLog(wxString title, wxString detail);

  OperationLog(const OperationLog&) = delete;
  OperationLog& operator=(const OperationLog&) = delete;

  // kind is kNote, kSkipped or kFailed.
  void add(std::int32_t kind, std::string path, std::string message);
  void setSummary(const wxString& text);
  void markIncomplete();

  // At least one entry, or the operation ended early.
  bool hasContent() const;
  // Skipped plus failed entries; notes do not count.
  std::int64_t problemCount() const;

  // Header, start time, detail and summary when set, an empty line, then one line per entry.
  std::vector<Line> text() const;

  // One entry as its line reads: "{:>6}  {}  " with the elapsed m:ss and the kind's label,
  // then the path, then " — " and the message when there is one.
  static wxString entryLine(const Entry& entry);

 private:
  mutable std::mutex mutex_;
  wxString title_;
  wxString detail_;
  wxString summary_;
  wxDateTime started_;
  wxStopWatch stopwatch_;
  std::vector<Entry> entries_;
  std::int64_t counts_[3] = {0, 0, 0};
  bool incomplete_ = false;
};

}  // namespace tsl
