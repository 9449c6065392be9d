/*
 * Checks a job that unpacks one archive member into a ContentBuffer on its own thread. The
 * archives are made with tar in a temporary directory. The jobs have no owner, so the tests need
 * no event loop: they poll the control's finished flag and read the buffer directly. The last test
 * covers a producer that is held back because nobody reads, and how it is let go.
 */
#include "jobs/member_content_job.h"

#include "archive/archive_fixtures.h"
#include "archive/content_buffer.h"
#include "archive/member_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace tsl {
namespace {

using test::TempDir;

// Polls a condition that another thread makes true, up to a time-out.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::seconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the deadline, so one that already holds succeeds at once
  // whatever the time-out.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// 64 MiB, more than the 40 MiB of the largest member here, so the limit is not what holds the
// producer back.
constexpr std::int64_t kMemoryLimit = 64 << 20;

class ContentExtractJobTest : public testing::Test {
 protected:
  // The store is shared by the whole process, so it is emptied to keep one test's archives from
  // another's.
  void SetUp() override { ArchiveMemberStore::instance().clear(); }
  TempDir dir;
};

TEST_F(ContentExtractJobTest, FillsTheBufferWithTheMember) {
  dir.writeFile("src/a.txt", "hello");
  dir.writeFile("src/b.txt", "world!");
  // Run inside src so that the members are named a.txt and b.txt, without a directory in front.
  test::runIn(dir / "src", "tar -czf ../a.tar.gz a.txt b.txt");
  auto buffer = std::make_shared<ContentBuffer>(kMemoryLimit, wxString());
  auto job = ContentExtractJob::start(
      nullptr, {ArchiveLocation(wxString(dir / "a.tar.gz")), "b.txt", buffer});
  // The buffer's memory is read only after the thread that fills it has finished.
  ASSERT_TRUE(waitUntil([&] { return job->control()->finished.load(); }));
  EXPECT_TRUE(buffer->finished());
  ASSERT_EQ(buffer->count(), 6);
  EXPECT_EQ(std::string(buffer->memory(), 6), "world!");
}

TEST_F(ContentExtractJobTest, AMissingMemberFinishesAnEmptyBuffer) {
  dir.writeFile("src/a.txt", "hello");
  test::runIn(dir / "src", "tar -cf ../a.tar a.txt");
  auto buffer = std::make_shared<ContentBuffer>(kMemoryLimit, wxString());
  auto job = ContentExtractJob::start(
      nullptr, {ArchiveLocation(wxString(dir / "a.tar")), "none.txt", buffer});
  ASSERT_TRUE(waitUntil([&] { return job->control()->finished.load(); }));
  // The buffer is finished even though nothing was found, so a reader can tell the end from data
  // still to come.
  EXPECT_TRUE(buffer->finished());
  EXPECT_EQ(buffer->count(), 0);
}

TEST_F(ContentExtractJobTest, WithoutABufferTheJobFinishesAndCancellingItsBufferDoesNothing) {
  dir.writeFile("src/a.txt", "hello");
  test::runIn(dir / "src", "tar -cf ../a.tar a.txt");
  auto job = ContentExtractJob::start(nullptr,
                                      {ArchiveLocation(wxString(dir / "a.tar")), "a.txt", nullptr});
  // With no buffer there is nothing to cancel, and the job must still run to its end.
  job->cancelBuffer();
  EXPECT_TRUE(waitUntil([&] { return job->control()->finished.load(); }));
}

TEST_F(ContentExtractJobTest, CancellingTheBufferFreesAProducerHeldBackByTheReader) {
  // 40 MiB of zeros: the producer runs 16 MiB ahead of a reader that asks for nothing and is
  // held there.
  test::runIn(dir.path(), "head -c 41943040 /dev/zero > big.bin && tar -czf big.tar.gz big.bin");
  auto buffer = std::make_shared<ContentBuffer>(kMemoryLimit, wxString());
  auto job = ContentExtractJob::start(
      nullptr, {ArchiveLocation(wxString(dir / "big.tar.gz")), "big.bin", buffer});
  // Waits until the producer is a full window ahead; cancelling earlier would not show that a held
  // one is freed.
  ASSERT_TRUE(waitUntil([&] { return buffer->count() >= ContentBuffer::readAheadWindow; }));
  EXPECT_FALSE(job->control()->finished.load());
  EXPECT_LT(buffer->count(), 41943040);

  job->control()->dropDeliveries.exchange(true);
  job->control()->cancel.exchange(true);
  // Comes after the flags, so a producer let go by this call finds the cancel already set.
  job->cancelBuffer();
  EXPECT_TRUE(waitUntil([&] { return job->control()->finished.load(); }));
  EXPECT_TRUE(buffer->finished());
  // Still short of the full size: the producer stopped instead of unpacking the rest.
  EXPECT_LT(buffer->count(), 41943040);
}

}  // namespace
}  // namespace tsl
