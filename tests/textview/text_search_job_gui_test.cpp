#include "textview/text_search_job.h"

#include "support/gui_test.h"
#include "support/job_owner.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <wx/thread.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tsl {
namespace {

using Status = TextSearchResult::Status;

class TextSearchJobTest : public test::JobOwnerTest {
 protected:
  // Runs one job over text and waits for what it delivers.
  std::optional<TextSearchResult> searchOnWorker(std::shared_ptr<const std::string> text,
                                                 TextSearchRequest request) {
    request.data = text->data();
    request.length = static_cast<std::int64_t>(text->size());
    std::optional<TextSearchResult> got;
    bool onGuiThread = false;
    TextSearchJob job(owner, std::move(request), text, [&](TextSearchResult result) {
      onGuiThread = wxIsMainThread();
      got = result;
    });
    test::waitFor([&] { return got.has_value(); });
    EXPECT_TRUE(onGuiThread) << "the result is handed over on the owner's event queue";
    return got;
  }
};

// Untouched pages of an anonymous mapping all read as the one zero page: gigabytes to search
// that cost no memory, and a search of them that surely outlasts the test's next step.
class ZeroBytes {
 public:
  explicit ZeroBytes(std::int64_t size) : size_(size) {
    void* at = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    data_ = at == MAP_FAILED ? nullptr : static_cast<const char*>(at);
  }
  ~ZeroBytes() {
    if (data_) ::munmap(const_cast<char*>(data_), static_cast<std::size_t>(size_));
  }
  ZeroBytes(const ZeroBytes&) = delete;
  ZeroBytes& operator=(const ZeroBytes&) = delete;

  TextSearchRequest request() const {
    TextSearchRequest request;
    request.data = data_;
    request.length = size_;
    request.pattern = "needle";
    return request;
  }
  bool usable() const { return data_ != nullptr; }

 private:
  std::int64_t size_;
  const char* data_ = nullptr;
};

constexpr std::int64_t kZeroGiB = std::int64_t{1} << 30;

TEST_F(TextSearchJobTest, DeliversWhatTheSearchFindsInEitherDirectionWithWrapAndLineCut) {
  const auto tenBytes = std::make_shared<const std::string>("xxabcxxabc");
  // One line of 5 MiB whose only "needle" lies past its first 4 MiB.
  auto longLine = std::make_shared<std::string>(5 * 1024 * 1024, 'y');
  longLine->replace(longLine->size() - 10, 6, "needle");
  struct Case {
    const char* what;
    std::shared_ptr<const std::string> text;
    const char* pattern;
    bool regex;
    std::int64_t start;
    bool forward;
    bool wrap;
    Status status;
    std::int64_t offset;
    bool wrapped;
    bool lineTruncated;
  };
  const Case cases[] = {
      {"forwards", tenBytes, "abc", false, 3, true, false, Status::found, 7, false, false},
      {"backwards, not at the start itself", tenBytes, "abc", false, 7, false, false, Status::found,
       2, false, false},
      {"forwards past the last", tenBytes, "abc", false, 8, true, false, Status::notFound, -1,
       false, false},
      {"the wrap pass", tenBytes, "abc", false, 8, true, true, Status::found, 2, true, false},
      {"backwards with wrap", tenBytes, "ABC", false, 2, false, true, Status::found, 7, true,
       false},
      {"a regular expression per line", std::make_shared<const std::string>("a\nb"), "^b", true, 0,
       true, false, Status::found, 2, false, false},
      {"a regular expression past 4 MiB", longLine, "needle", true, 0, true, false,
       Status::notFound, -1, false, true},
      {"a plain search past 4 MiB", longLine, "needle", false, 0, true, false, Status::found,
       static_cast<std::int64_t>(longLine->size() - 10), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextSearchRequest request;
    request.pattern = c.pattern;
    request.regex = c.regex;
    request.start = c.start;
    request.forward = c.forward;
    request.wrap = c.wrap;
    const std::optional<TextSearchResult> got = searchOnWorker(c.text, request);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->status, c.status);
    EXPECT_EQ(got->offset, c.offset);
    EXPECT_EQ(got->wrapped, c.wrapped);
    EXPECT_EQ(got->lineTruncated, c.lineTruncated);
  }
}

// The job holds the text's owner: the caller may let go of its own reference at once.
TEST_F(TextSearchJobTest, KeepsTheTextAliveUntilItIsDestroyed) {
  auto text = std::make_shared<const std::string>("a needle here");
  const std::weak_ptr<const std::string> watch = text;
  TextSearchRequest request;
  request.data = text->data();
  request.length = static_cast<std::int64_t>(text->size());
  request.pattern = "needle";
  std::optional<TextSearchResult> got;
  auto job = std::make_unique<TextSearchJob>(owner, request, std::move(text),
                                             [&](TextSearchResult result) { got = result; });
  ASSERT_TRUE(test::waitFor([&] { return got.has_value(); }));
  EXPECT_EQ(got->offset, 2);
  EXPECT_FALSE(watch.expired());
  job.reset();
  EXPECT_TRUE(watch.expired());
}

TEST_F(TextSearchJobTest, RaisingCancelAloneDeliversCancelled) {
  const ZeroBytes zeros(4 * kZeroGiB);
  ASSERT_TRUE(zeros.usable());
  std::optional<TextSearchResult> got;
  TextSearchJob job(owner, zeros.request(), nullptr,
                    [&](TextSearchResult result) { got = result; });
  job.control()->cancel.store(true);
  ASSERT_TRUE(test::waitFor([&] { return got.has_value(); }));
  EXPECT_EQ(got->status, Status::cancelled);
  EXPECT_EQ(got->offset, -1);
}

// Destroying is how an owner stops a search: it returns without waiting for the scan's end,
// and nothing reaches the owner afterwards.
TEST_F(TextSearchJobTest, ADestroyedJobStopsAndNeverDelivers) {
  const ZeroBytes zeros(4 * kZeroGiB);
  ASSERT_TRUE(zeros.usable());
  int delivered = 0;
  auto job = std::make_unique<TextSearchJob>(owner, zeros.request(), nullptr,
                                             [&](TextSearchResult) { ++delivered; });
  const std::shared_ptr<JobControl> control = job->control();
  job.reset();
  EXPECT_TRUE(control->cancel.load());
  EXPECT_TRUE(control->finished.load()) << "the worker was joined";
  test::pumpEvents();
  EXPECT_EQ(delivered, 0);
}

// The worker queued its result and finished, but the owner moved on before its event queue
// ran: the queued result must not arrive.
TEST_F(TextSearchJobTest, AResultQueuedBeforeTheOwnerGaveUpIsDropped) {
  const auto text = std::make_shared<const std::string>("xxabc");
  TextSearchRequest request;
  request.data = text->data();
  request.length = static_cast<std::int64_t>(text->size());
  request.pattern = "abc";
  int delivered = 0;
  auto job =
      std::make_unique<TextSearchJob>(owner, request, text, [&](TextSearchResult) { ++delivered; });
  // Waiting without running the event queue, so the result stays queued.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!job->finished() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(job->finished());
  job.reset();
  test::pumpEvents();
  EXPECT_EQ(delivered, 0);
}

}  // namespace
}  // namespace tsl
