// The whole of a large text, decoded as its view shows it, read on a thread of its own for the
// clipboard: the view holds only a window of the text, so what Ctrl+A, Ctrl+C copies cannot
// come from the control. A member still arriving is waited for. A text longer than
// kWholeCopyLimit bytes is not copied at all, since the clipboard's owner hands the text out
// whole on the GUI thread at every paste.
//
// Threading: created, read and destroyed on the GUI thread; the worker touches only the
// request and posts its progress and its one result to the owner. Destroying the job gives it
// up and waits for the worker, which looks at the cancel flag at least every few milliseconds.
#pragma once

#include "core/codec.h"
#include "core/job_control.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class wxWindow;

namespace tsl {

class ContentBuffer;

// The longest text, in the bytes of its file, that is copied.
inline constexpr std::int64_t kWholeCopyLimit = std::int64_t{64} << 20;

// Decodes bytes as streamEncoding read them to the UTF-8 text the view shows (a UTF-16 byte
// order mark is read, not kept), in pieces cut between characters, appending to out. False when cancel was
// raised first or a mapped byte faulted (faulted then says so).
bool decodeWholeText(const char* data, std::int64_t size, TextEncoding encoding,
                     const std::function<bool(std::int64_t done)>& keepGoing, std::string& out,
                     bool& faulted);

class WholeTextCopyJob {
 public:
  struct Request {
    // Keeps the bytes at data alive while the job reads them; a mapping or a buffer.
    std::shared_ptr<const void> source;
    const char* data = nullptr;
    std::int64_t size = 0;
    // A member still arriving: the job waits for its end, and data and size are taken from
    // it then.
    std::shared_ptr<ContentBuffer> buffer;
    TextEncoding encoding = TextEncoding::Utf8;
  };

  struct Result {
    enum class Status { copied, tooLarge, unreadable };
    Status status = Status::copied;
    std::string text;
  };

  // percent is -1 while a member is still arriving.
  using Progress = std::function<void(int percent)>;
  using Deliver = std::function<void(std::shared_ptr<Result>)>;

  // Throws std::system_error when no thread can be made.
  static std::unique_ptr<WholeTextCopyJob> start(wxWindow* owner, Request request,
                                                 Progress progress, Deliver deliver);
  ~WholeTextCopyJob();
  WholeTextCopyJob(const WholeTextCopyJob&) = delete;
  WholeTextCopyJob& operator=(const WholeTextCopyJob&) = delete;

  bool finished() const { return thread_.control()->finished.load(); }

 private:
  WholeTextCopyJob(wxWindow* owner, Request request, Progress progress, Deliver deliver);
  void run();
  // Waits for the member's end; false when cancelled or when it grew past the limit.
  bool awaitBuffer(Result& result);

  wxWindow* owner_;
  Request request_;
  Progress progress_;
  Deliver deliver_;
  // Last: joined before the request goes.
  JobThread thread_;
};

}  // namespace tsl
