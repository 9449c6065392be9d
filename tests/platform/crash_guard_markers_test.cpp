/*
 * Tests the marker files that show whether an earlier instance ended without cleaning up, and the
 * texts shown after a crash. checkRunningMarkers scans a folder, removes markers nobody holds,
 * returns true if it found one, and leaves a marker for this process until removeRunningMarker
 * takes it away. A lock on the file decides whether a marker is in use. The own marker outlives
 * the call that made it, so it is process-wide state that the fixture clears after each test. The
 * message tests touch no files.
 */
#include "platform/crash_guard_markers.h"

#include "core/text.h"
#include "platform/crash_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

// Sorted because readdir gives no order. A folder that cannot be opened yields an empty list, the
// same as an empty one.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* stream = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(stream)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(stream);
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kOwnName = "running-" + std::to_string(::getpid()) + ".marker";

class RunningMarkerTest : public ::testing::Test {
 protected:
  // Runs before the dir member is destroyed, so the marker goes while its folder still exists,
  // even after a failed ASSERT.
  void TearDown() override { removeRunningMarker(); }
  TempDir dir;
};

TEST_F(RunningMarkerTest, OnlyMarkerNamesCount) {
  const struct {
    const char* name;
    bool marker;
  } cases[] = {
      {"running-123.marker", true},      {"running-1.marker", true},
      {"running-.marker", false},        {"running-12a.marker", false},
      {"running-12.marker.bak", false},  {"Running-12.marker", false},
      {".running-12.marker.new", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isMarkerName(c.name), c.marker);
  }
}

TEST_F(RunningMarkerTest, StaleMarkersAreReportedOnceAndRemoved) {
  dir.writeFile("running-123.marker", "Tessaline is running as process 123.\n");
  for (const char* other :
       {"running-.marker", "running-12a.marker", "running-12.marker.bak", "Running-12.marker"})
    dir.writeFile(other);

  EXPECT_TRUE(checkRunningMarkers(fromFileName(dir.path())));
  std::vector<std::string> expected{"Running-12.marker", kOwnName, "running-.marker",
                                    "running-12.marker.bak", "running-12a.marker"};
  // The place of kOwnName depends on the process number, so the expected list cannot be written
  // down in sorted order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(dir.path()), expected);
  EXPECT_EQ(test::readFile(dir / kOwnName),
            "Tessaline is running as process " + std::to_string(::getpid()) + ".\n");
  // The marker is not just present but held, by this very process.
  EXPECT_TRUE(isMarkerInUse(fromFileName(dir / kOwnName)));

  // A second look finds nothing and writes no second marker.
  EXPECT_FALSE(checkRunningMarkers(fromFileName(dir.path())));
  EXPECT_EQ(namesIn(dir.path()).size(), 5u);

  removeRunningMarker();
  removeRunningMarker();
  EXPECT_EQ(::access((dir / kOwnName).c_str(), F_OK), -1);
}

TEST_F(RunningMarkerTest, AMarkerHeldByAnotherInstanceIsLeftAlone) {
  const std::string other = dir.writeFile("running-99999.marker", "x");
  const int fd = ::open(other.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // An flock belongs to the open file description, not to the process, so this descriptor can play
  // the other instance from within the same process.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_TRUE(isMarkerInUse(fromFileName(other)));
  EXPECT_FALSE(checkRunningMarkers(fromFileName(dir.path())));
  EXPECT_EQ(::access(other.c_str(), F_OK), 0);
  ::close(fd);
  // Closing the only descriptor released the lock. The file is still there, so its presence alone
  // does not count as use.
  EXPECT_FALSE(isMarkerInUse(fromFileName(other)));
}

TEST_F(RunningMarkerTest, AMissingFolderIsCreatedPrivate) {
  const std::string folder = dir / "config/Tessaline";
  // Both levels, config and Tessaline, are missing here. Creating them is no sign of a crash,
  // hence false.
  EXPECT_FALSE(checkRunningMarkers(fromFileName(folder)));
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{kOwnName});
}

TEST(CrashMessageTest, Paragraphs) {
  EXPECT_EQ(
      composeCrashMessage(CrashKind::FatalError, "it ran out of memory", "copying files", true),
      wxString::FromUTF8(
          "Tessaline has hit an error it cannot carry on from.\n\nit ran out of memory.\n\n"
          "It was copying files at the time. That stopped where it was \u2014 what it had "
          "already done stands, and the rest has not happened.\n\n"
          "Your settings and session were saved as they stood."));
  // An empty reason and a null activity each drop their paragraph, and false swaps the closing
  // one.
  EXPECT_EQ(composeCrashMessage(CrashKind::FatalError, "", nullptr, false),
            "Tessaline has hit an error it cannot carry on from.\n\nYour preferences were saved "
            "when you set them. The panels and the layout will come back as they were the last "
            "time Tessaline closed normally.");
  EXPECT_EQ(composeCrashMessage(CrashKind::Crash, "ignored", nullptr, true),
            "Tessaline has crashed and has to close.\n\n"
            "Your settings and session were saved as they stood.");
}

TEST(CrashMessageTest, ExceptionsAreClassified) {
  const auto reasonOf = [](auto thrower) {
    try {
      thrower();
    } catch (...) {
      // Must be called inside the handler, as the current exception exists only there.
      return describeCurrentException();
    }
    return wxString("nothing thrown");
  };
  EXPECT_EQ(reasonOf([] { throw std::bad_alloc(); }), "it ran out of memory");
  EXPECT_EQ(reasonOf([] { throw std::runtime_error("disk on fire"); }), "disk on fire");
  EXPECT_EQ(reasonOf([] { throw 42; }), "an unidentified error");
  // No exception is being handled here, which gives the same text as a thrown int.
  EXPECT_EQ(describeCurrentException(), "an unidentified error");
}

}  // namespace
}  // namespace tsl
