// Gathering a directory tree in the background for the tree view: a breadth-first walk that
// hands the directories over in batches while it goes on, and a one-level listing of a few
// directories for the view's refresh after changes on disk. Both read the file system on a
// worker thread only, so a huge tree never holds up the window.
#pragma once

#include "core/job_control.h"

#include <wx/string.h>
#include <wx/event.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tsl {

// One directory of a build, in breadth-first delivery order.
struct TreeItem {
  wxString name;  // the root's is the root path as given
  wxString path;
  std::int32_t parentIndex = -1;  // position in the build's sequence; -1 for the root
  std::int32_t depth = 0;
  // A mount point of another file system: shown, but its contents are not walked.
  bool otherVolume = false;
};

// One subdirectory found by listSubdirectories.
struct Subdirectory {
  wxString name;
  wxString path;
  bool otherVolume = false;
};

// The subdirectories of one directory, sorted by name without regard to case. Links to
// directories are left out, so neither a listing nor a walk can loop. volumeKey is the device
// of the tree's root (0: unknown); a subdirectory on another device is listed and flagged.
// A cancel (asked every 64 entries) cuts the listing short, unsorted. An unreadable
// directory lists nothing.
std::vector<Subdirectory> listSubdirectories(const wxString& directory, std::uint64_t volumeKey,
                                             const CancelToken& cancel);

// The volume key a tree rooted at path passes to its listings: the path's own device.
std::uint64_t treeVolumeKey(const wxString& path);

class TreeBuildJob {
 public:
  struct Request {
    wxString rootPath;
    std::uint64_t volumeKey = 0;
  };
  struct Callbacks {
    std::function<void(std::vector<TreeItem>)> onItems;
    std::function<void(bool)> onDone;  // true when cancelled
  };

  // Batches come at most every 200 ms, the first one as soon as the root was read.
  static constexpr int kBatchIntervalMs = 200;

  static std::unique_ptr<TreeBuildJob> start(wxEvtHandler* owner, Request request,
                                             Callbacks callbacks);
  TreeBuildJob(wxEvtHandler* owner, Request request, Callbacks callbacks);

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

 private:
  void run();

  wxEvtHandler* owner_;
  Request request_;
  Callbacks callbacks_;
  JobThread thread_;
};

// Lists the subdirectories of each requested directory once and delivers them together.
class TreeRelistJob {
 public:
  struct Directory {
    int node = -1;  // the caller's handle, handed back untouched
    wxString path;
  };
  struct Listing {
    int node = -1;
    wxString path;
    std::vector<Subdirectory> subdirectories;
  };
  struct Request {
    std::vector<Directory> directories;
    std::uint64_t volumeKey = 0;
  };
  struct Callbacks {
    std::function<void(std::vector<Listing>)> onListed;
  };

  static std::unique_ptr<TreeRelistJob> start(wxEvtHandler* owner, Request request,
                                              Callbacks callbacks);
  TreeRelistJob(wxEvtHandler* owner, Request request, Callbacks callbacks);

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

 private:
  void run();

  wxEvtHandler* owner_;
  Request request_;
  Callbacks callbacks_;
  JobThread thread_;
};

}  // namespace tsl
