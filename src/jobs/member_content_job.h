// Extracting one archive member into a content buffer that a viewer reads while it fills. The
// job posts nothing: the buffer is its only output, and the owner stops it by cancelling both
// the job and the buffer (the buffer may be holding the job back until the reader catches up).
#pragma once

#include "archive/archive_location.h"
#include "archive/member_extract.h"
#include "core/job_control.h"

#include <wx/event.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>

namespace tsl {

class ContentBuffer;

class ContentExtractJob {
 public:
  struct Request {
    ArchiveLocation location;
    // Empty with an archive on disk: the archive file's own decompressed stream.
    wxString memberPath;
    std::shared_ptr<ContentBuffer> buffer;
    // The most bytes wanted of the member; 0 takes it whole, however large.
    std::int64_t sizeLimit = 0;
  };
  // The buffer is the only output: nothing is posted.
  struct Callbacks {};

  static std::unique_ptr<ContentExtractJob> start(wxEvtHandler* owner, Request request,
                                                  Callbacks callbacks = {});
  ContentExtractJob(wxEvtHandler* owner, Request request, Callbacks callbacks);

  // Wakes a producer held back by the buffer so that the job can see its cancel flag. The
  // owner calls it right after raising the job's drop-deliveries and cancel flags.
  void cancelBuffer();

  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

  // The member is larger than the request's size limit and was not taken (or not whole).
  // Settled before the buffer finishes.
  bool overLimit() const { return limit_.exceeded.load(); }

 private:
  void run();

  // Set once at construction and never changed, so cancelBuffer may read the buffer pointer
  // on the GUI thread while the job writes.
  const Request request_;
  MemberSizeLimit limit_;
  JobThread thread_;
};

}  // namespace tsl
