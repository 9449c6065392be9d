// Comparing two folder trees, two files, or a folder inside an archive with one on disk, on a
// worker thread that streams its report as batches of UTF-8 lines.
//
// Names are file-system bytes from the descriptor-based listings: a name that is not UTF-8
// still meets its counterpart under exactly its own bytes. FIFOs, sockets and devices are
// judged by lstat and never opened; symbolic links are compared by the text they hold and
// never followed. The contents of two files that differ are turned into report lines by the
// line diff engine, which the comparison never needs for equal files.
#pragma once

#include "archive/archive_index.h"
#include "archive/archive_location.h"
#include "core/job_control.h"

#include <wx/event.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tsl {

// Collects report lines and hands them on in batches of at least kBatchLines, so that a
// large report costs few deliveries; only a forced flush sends a smaller one.
class LineBatch {
 public:
  static constexpr std::size_t kBatchLines = 400;
  explicit LineBatch(std::function<void(std::vector<std::string>)> deliver)
      : deliver_(std::move(deliver)) {}

  void add(std::string line) { lines_.push_back(std::move(line)); }
  void addAll(std::vector<std::string>&& lines);
  void flush(bool force);

 private:
  std::function<void(std::vector<std::string>)> deliver_;
  std::vector<std::string> lines_;
};

// Orders names as the toolkit's strings compare: by UTF-16 code units, case-sensitive. On
// UTF-8 bytes that is byte order except that characters above U+FFFF (four-byte sequences)
// come before U+E000..U+FFFF.
bool utf16NameLess(std::string_view a, std::string_view b);
struct Utf16NameLess {
  bool operator()(std::string_view a, std::string_view b) const { return utf16NameLess(a, b); }
};

// How a name is written into a report line: valid UTF-8 whatever its bytes, and unable to
// break the line (control characters become visible symbols).
std::string reportName(std::string_view nameBytes);

// Compares the trees at rootA and rootB (file-system bytes) and adds the report to batch.
// Returns false when cancel stopped it.
bool compareTrees(const std::string& rootA, const std::string& rootB, const CancelToken& cancel,
                  LineBatch& batch);

// Compares two single files; label names the pair in the report.
void compareFilePair(const std::string& pathA, const std::string& pathB, const wxString& label,
                     LineBatch& batch);

// A folder inside an archive, as the comparison takes it.
struct ArchiveSide {
  ArchiveLocation location;  // the archive (through its parents when it is a member itself)
  wxString directory;        // the compared folder inside it, "/"-separated; empty for the root
  std::vector<ArchiveItem> members;  // at or below directory, full member paths
  // False when the listing is lazy (images): the comparison collects the members itself.
  bool membersComplete = false;
  // A hard-link member's path → the path of the member whose data it shares.
  std::unordered_map<wxString, wxString, wxStringHash, wxStringEqual> hardLinkTargets;
};

// Compares the folder of side with the folder diskDirectory (file-system bytes); the archive
// is the "a" side when archiveIsA. Returns false when cancel stopped it.
bool compareArchiveWithDisk(const ArchiveSide& side, const std::string& diskDirectory,
                            bool archiveIsA, const CancelToken& cancel, LineBatch& batch);

// One comparison on a worker thread. Deliveries reach owner's event queue; onDone comes once,
// after the last batch, with whether cancel stopped the work. Destroying the job abandons it
// and waits for the worker; an owner that must not wait (a closing window) hands it to
// ParkedJobs instead, which fits it as it is.
class DiffJob {
 public:
  using ArchiveSide = tsl::ArchiveSide;

  struct Callbacks {
    std::function<void(std::vector<std::string>)> onLines;
    std::function<void(bool cancelled)> onDone;
  };

  // Two trees when compareDirectories, else two files reported under label. Paths are toolkit
  // strings made with the lossless file-name bridge.
  static std::unique_ptr<DiffJob> start(wxEvtHandler* owner, wxString pathA, wxString pathB,
                                        bool compareDirectories, wxString label,
                                        Callbacks callbacks);
  static std::unique_ptr<DiffJob> startArchive(wxEvtHandler* owner, ArchiveSide side,
                                               wxString diskDirectory, bool archiveIsA,
                                               Callbacks callbacks);

  DiffJob(const DiffJob&) = delete;
  DiffJob& operator=(const DiffJob&) = delete;
  ~DiffJob() = default;

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }
  CancelToken token() const { return thread_.token(); }

 private:
  DiffJob(wxEvtHandler* owner, Callbacks callbacks);
  void run();

  wxEvtHandler* owner_;
  Callbacks callbacks_;
  std::string pathA_;
  std::string pathB_;
  bool compareDirectories_ = true;
  wxString label_;
  bool archive_ = false;
  ArchiveSide archiveSide_;
  bool archiveIsA_ = true;
  JobThread thread_;  // last: joined before anything the worker uses goes
};

}  // namespace tsl
