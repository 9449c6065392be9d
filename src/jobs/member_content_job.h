// Extracting one archive member into a content buffer that a viewer reads while it fills. The
// job posts nothing: the buffer is its only output, and the owner stops it by cancelling both
// the job and the buffer (the buffer may be holding the job back until the reader catches up).
#pragma once

#include "archive/archive_location.h"
#include "core/job_control.h"

#include <wx/string.h>

#include <memory>
#include <thread>

namespace tsl {

class ContentBuffer;

class ContentExtractJob {
 public:
  // An empty member path with an archive on disk extracts the archive file's own
  // decompressed stream.
  static std::unique_ptr<ContentExtractJob> start(const ArchiveLocation& location,
                                                  const wxString& memberPath,
                                                  std::shared_ptr<ContentBuffer> buffer);
  ~ContentExtractJob();
  ContentExtractJob(const ContentExtractJob&) = delete;
  ContentExtractJob& operator=(const ContentExtractJob&) = delete;

  // Wakes a producer held back by the buffer so that the job can see its cancel flag. The
  // owner calls it right after raising the job's drop-deliveries and cancel flags.
  void cancelBuffer();

  const std::shared_ptr<JobControl>& control() const { return control_; }

 private:
  ContentExtractJob(const ArchiveLocation& location, const wxString& memberPath,
                    std::shared_ptr<ContentBuffer> buffer);
  void run();

  ArchiveLocation location_;
  wxString memberPath_;
  // Set once at construction and never changed, so cancelBuffer may read it on the GUI
  // thread while the job writes.
  const std::shared_ptr<ContentBuffer> buffer_;
  std::shared_ptr<JobControl> control_;
  std::thread thread_;
};

}  // namespace tsl
