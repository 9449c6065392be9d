// An archive member, or a compressed file's own stream, shown by the file view: read through
// the archive layer into a buffer by a background job. A member of a text kind is shown by the
// large-text view while it arrives (unless its first bytes show it binary); any other is
// extracted whole, within its kind's size gate, and then prepared like bytes held in memory
// (or like a local file, once it has spilled into a temporary file). GUI thread only; owned by
// its file view, which outlives it.
#pragma once

#include "archive/archive_location.h"
#include "jobs/member_content_job.h"
#include "preview/prepare/preview_kinds.h"
#include "preview/view_host.h"
#include "preview/view_jobs.h"

#include <wx/string.h>

#include <functional>
#include <memory>

class wxWindow;

namespace tsl {

class ContentBuffer;

// For tests: called on the GUI thread each time the view has looked at a streamed member's
// buffer, before it acts on what it saw, so that a test can have the read go on or end right
// there. An empty function: none.
void setStreamedLookHookForTests(std::function<void(ContentBuffer&)> hook);

class MemberContentPresenter {
 public:
  explicit MemberContentPresenter(MemberViewHost& view);
  ~MemberContentPresenter();
  MemberContentPresenter(const MemberContentPresenter&) = delete;
  MemberContentPresenter& operator=(const MemberContentPresenter&) = delete;

  // Reads member (empty: the compressed stream at location itself), shown under title.
  void start(const ArchiveLocation& location, const wxString& member, const wxString& title);
  // Gives the read up: nothing it still delivers reaches the view.
  void reset();
  // The member is still being read for a view to come.
  bool contentToCome() const { return buffer_ && (!streaming_ || stagedView_); }

 private:
  // Starts extracting into a new buffer, shown as text while it arrives or only once complete.
  void extract(bool streaming);
  void poll();
  // The bytes are all in and were not shown while they came.
  void finish();
  // Gives the read up and says that there is nothing to show, and why when the read says.
  void abandon();
  // Says above what is shown that the member broke off, when its read says so.
  void tellBreak(const ContentBuffer& buffer);
  void destroyStagedView();

  MemberViewHost& view_;
  ViewJobSlot<ContentExtractJob> reads_;
  std::shared_ptr<ContentBuffer> buffer_;
  // The large-text view waiting for the first bytes that show the member is text.
  wxWindow* stagedView_ = nullptr;
  bool streaming_ = false;
  // A member shown only once complete that proves too large for its view is shown as text.
  bool textBeyondLimit_ = false;
  // The gate of a picture whose head is yet to be judged; empty once it was, or for any other.
  MemberRead headGate_;
  wxString title_;
  wxString displayPath_;
  ArchiveLocation location_;
  wxString member_;
  // Held only here: a call queued from a job's thread acts only while it can be locked.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tsl
