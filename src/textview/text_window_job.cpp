#include "textview/text_window_job.h"

#include "platform/sigbus_guard.h"

#include <wx/module.h>
#include <wx/stc/stc.h>
#include <wx/window.h>

#include <algorithm>
#include <cstring>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <utility>

namespace tsl {
namespace {

// The engine's loader is its own class, unknown to the type checks of the sanitizer, which would
// take every call through the interface for a call on a wrong object.
#if defined(__clang__) || defined(__GNUC__)
#define TSL_ENGINE_CALL __attribute__((no_sanitize("vptr")))
#else
#define TSL_ENGINE_CALL
#endif

TSL_ENGINE_CALL void releaseLoader(DocumentLoader* loader) { loader->Release(); }
TSL_ENGINE_CALL int addData(DocumentLoader* loader, const char* data, int length) {
  return loader->AddData(data, length);
}
TSL_ENGINE_CALL void* convertToDocument(DocumentLoader* loader) {
  return loader->ConvertToDocument();
}

// Scrolling through a large file lets go of a document every few moves. One thread frees
// them all, in the order they were let go: a thread per document would pile up without bound
// while the user holds a key down, and might still be freeing when the program ends.
class DocumentReleaser {
 public:
  static DocumentReleaser& instance() {
    static DocumentReleaser releaser;
    return releaser;
  }
  ~DocumentReleaser() { stop(); }

  void release(DocumentLoader* loader) {
    std::unique_lock lock(mutex_);
    if (!stopped_ && !thread_.joinable()) {
      try {
        thread_ = std::thread([this] { loop(); });
      } catch (const std::system_error&) {
        stopped_ = true;
      }
    }
    if (stopped_) {
      lock.unlock();
      releaseLoader(loader);
      return;
    }
    queue_.push_back(loader);
    wakeUp_.notify_one();
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopped_ && !thread_.joinable()) return;
      stopped_ = true;
    }
    wakeUp_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  DocumentReleaser() = default;

  void loop() {
    // Named apart from the jobs' threads, so it is told from them in a debugger and in the
    // process's task list: it lives until the program ends.
    pthread_setname_np(pthread_self(), "tsl-release");
    std::unique_lock lock(mutex_);
    for (;;) {
      wakeUp_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
      if (queue_.empty()) return;
      DocumentLoader* loader = queue_.front();
      queue_.pop_front();
      lock.unlock();
      releaseLoader(loader);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wakeUp_;
  std::deque<DocumentLoader*> queue_;
  bool stopped_ = false;
  std::thread thread_;
};

// Documents belong to the editing engine, which the toolkit tears down with itself: the
// releasing thread must be done before that, not at the process's static destruction.
class DocumentReleaserModule : public wxModule {
 public:
  bool OnInit() override { return true; }
  void OnExit() override { stopDocumentReleaser(); }

 private:
  wxDECLARE_DYNAMIC_CLASS(DocumentReleaserModule);
};

wxIMPLEMENT_DYNAMIC_CLASS(DocumentReleaserModule, wxModule);

}  // namespace

DocumentLoader* createDocumentLoader(wxStyledTextCtrl* control, std::int64_t bytes) {
  if (!control || bytes < 0 || bytes > INT_MAX) return nullptr;
  return static_cast<DocumentLoader*>(control->CreateLoader(static_cast<int>(bytes)));
}

void releaseDocumentLoaderInBackground(DocumentLoader* loader) {
  if (loader) DocumentReleaser::instance().release(loader);
}

void stopDocumentReleaser() { DocumentReleaser::instance().stop(); }

std::int64_t longestLineIn(const char* bytes, std::int64_t length, std::int64_t runBefore) {
  std::int64_t longest = runBefore;
  std::int64_t lineStart = -runBefore;
  const char* const end = bytes + length;
  for (const char* at = bytes; at < end;) {
    const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    const char* feed = found ? static_cast<const char*>(found) : end;
    longest = std::max(longest, (feed - bytes) - lineStart);
    if (!found) break;
    lineStart = feed - bytes + 1;
    at = feed + 1;
  }
  return longest;
}

bool hasNulOutsideHoles(const char* bytes, std::int64_t count, std::int64_t within) {
  const char* const end = bytes + count;
  const char* const limit = bytes + std::min(within, count);
  for (const char* at = bytes; at < limit;) {
    const void* found = std::memchr(at, '\0', static_cast<std::size_t>(limit - at));
    if (!found) return false;
    const char* run = static_cast<const char*>(found);
    const char* after = run;
    while (after < end && *after == '\0') ++after;
    // A hole follows text (a log preallocated or written beyond its end); zeros straight after
    // a binary header, or at the very start, are a binary file's padding, not a hole.
    const unsigned char before = run == bytes ? 0 : static_cast<unsigned char>(run[-1]);
    const bool afterText =
        before == '\n' || before == '\r' || before == '\t' || (before >= 0x20 && before < 0x7F);
    if (after - run < kShownHoleRun || !afterText) return true;
    at = after;
  }
  return false;
}

void showHolesAsLineBreaks(char* bytes, std::int64_t length, std::int64_t& nulsBefore) {
  std::int64_t run = nulsBefore;
  for (std::int64_t i = 0; i < length; ++i) {
    if (bytes[i] != '\0') {
      run = 0;
      continue;
    }
    if (++run >= kShownHoleRun) bytes[i] = '\n';
  }
  nulsBefore = run;
}

std::int64_t WindowOffsets::byteAt(std::int64_t position) const {
  if (offsets_.empty()) return position;
  const auto last = static_cast<std::int64_t>(offsets_.size()) - 1;
  return offsets_[static_cast<std::size_t>(std::clamp<std::int64_t>(position, 0, last))];
}

std::int64_t WindowOffsets::positionOf(std::int64_t byte) const {
  if (offsets_.empty()) return byte;
  if (byte <= 0) return 0;
  const auto found = std::lower_bound(
      offsets_.begin(), offsets_.end(), byte,
      [](std::uint32_t at, std::int64_t wanted) { return static_cast<std::int64_t>(at) < wanted; });
  if (found == offsets_.end()) return static_cast<std::int64_t>(offsets_.size()) - 1;
  return found - offsets_.begin();
}

void decodeWindowText(std::string& bytes, TextEncoding encoding, bool atTextStart,
                      std::int64_t& nulsBefore, std::string& text, WindowOffsets& offsets) {
  std::vector<std::uint32_t> map;
  if (encoding == TextEncoding::Utf8 || encoding == TextEncoding::Windows1252) {
    showHolesAsLineBreaks(bytes.data(), static_cast<std::int64_t>(bytes.size()), nulsBefore);
    decodeTextPiece(bytes, TextEncoding::Utf8, atTextStart, text, map);
    // Valid text is the bytes themselves; the copy decoding made is given up for them.
    if (map.empty()) text = std::move(bytes);
  } else {
    decodeTextPiece(bytes, encoding, atTextStart, text, map);
  }
  offsets = WindowOffsets(std::move(map));
}

LoadedDocument::LoadedDocument(LoadedDocument&& other) noexcept
    : loader_(std::exchange(other.loader_, nullptr)),
      document_(std::exchange(other.document_, nullptr)) {}

LoadedDocument& LoadedDocument::operator=(LoadedDocument&& other) noexcept {
  if (this != &other) {
    releaseInBackground();
    loader_ = std::exchange(other.loader_, nullptr);
    document_ = std::exchange(other.document_, nullptr);
  }
  return *this;
}

void LoadedDocument::releaseInBackground() {
  releaseDocumentLoaderInBackground(std::exchange(loader_, nullptr));
  document_ = nullptr;
}

std::unique_ptr<TextWindowJob> TextWindowJob::start(wxWindow* owner, Request request,
                                                    Deliver deliver) {
  return std::unique_ptr<TextWindowJob>(
      new TextWindowJob(owner, std::move(request), std::move(deliver)));
}

TextWindowJob::TextWindowJob(wxWindow* owner, Request request, Deliver deliver)
    : owner_(owner), request_(std::move(request)), deliver_(std::move(deliver)) {
  thread_.start([this] { run(); });
}

TextWindowJob::~TextWindowJob() {
  thread_.abandon();
  if (request_.loader) releaseLoader(std::exchange(request_.loader, nullptr));
}

void TextWindowJob::run() {
  const std::shared_ptr<JobControl> control = thread_.control();
  const Deliver deliver = deliver_;
  auto result = std::make_shared<Result>();
  result->start = request_.start;
  result->end = request_.end;

  // The loader copies what it is given, and may allocate while doing so: a fault must not
  // leave it half-way through an insertion, so the window is first copied under the guard.
  // Whole, since a character may straddle any cut of it.
  std::string bytes(
      static_cast<std::size_t>(std::max<std::int64_t>(request_.end - request_.start, 0)), '\0');
  bool readFailed = false;
  bool refused = request_.loader == nullptr || request_.data == nullptr;
  for (std::int64_t offset = request_.start;
       !refused && offset < request_.end && !control->cancel.load(); offset += kChunk) {
    const std::int64_t length = std::min(request_.end - offset, kChunk);
    if (!guardedCopy(bytes.data() + (offset - request_.start), request_.data + offset,
                     static_cast<std::size_t>(length))) {
      readFailed = true;
      break;
    }
  }
  std::string text;
  if (!refused && !readFailed && !control->cancel.load()) {
    std::int64_t nuls = 0;
    decodeWindowText(bytes, request_.encoding, request_.start == 0, nuls, text, result->offsets);
    // The view decides how to lay the window out by its longest line; the text is at hand.
    result->longestLine = longestLineIn(text.data(), static_cast<std::int64_t>(text.size()), 0);
  }
  const auto textSize = static_cast<std::int64_t>(text.size());
  for (std::int64_t offset = 0;
       !refused && !readFailed && offset < textSize && !control->cancel.load(); offset += kChunk) {
    const std::int64_t length = std::min(textSize - offset, kChunk);
    refused = addData(request_.loader, text.data() + offset, static_cast<int>(length)) != 0;
  }
  result->failed = readFailed || refused;
  if (!result->failed && !control->cancel.load()) {
    DocumentLoader* loader = std::exchange(request_.loader, nullptr);
    result->document = LoadedDocument(loader, convertToDocument(loader));
  }
  // Never shown to a control, so it may go on this thread.
  if (request_.loader) releaseLoader(std::exchange(request_.loader, nullptr));
  request_.source.reset();

  if (control->dropDeliveries.load()) return;
  postFinalDelivery(owner_, control, deliver, std::move(result));
}

void TextWindowJobs::setCurrent(std::unique_ptr<TextWindowJob> job) {
  retireCurrent();
  current_ = std::move(job);
}

void TextWindowJobs::retireCurrent() {
  std::erase_if(retired_,
                [](const std::unique_ptr<TextWindowJob>& job) { return job->finished(); });
  if (!current_) return;
  current_->control()->dropDeliveries.store(true);
  current_->control()->cancel.store(true);
  retired_.push_back(std::move(current_));
}

void TextWindowJobs::cancelAll() {
  const auto raise = [](const std::unique_ptr<TextWindowJob>& job) {
    job->control()->dropDeliveries.store(true);
    job->control()->cancel.store(true);
  };
  if (current_) raise(current_);
  for (const auto& job : retired_) raise(job);
  retired_.clear();
  current_.reset();
}

}  // namespace tsl
