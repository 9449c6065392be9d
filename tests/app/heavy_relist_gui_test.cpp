// A panel showing a folder of 100,000 entries while another program creates, renames and deletes
// 10,000 of them at once: the panel ends showing what is on disk, answers keys, and its GUI
// thread's work for the burst is measured beside one full relist of the folder (Ctrl+R) that
// brings the same amount of change. The relist is measured in a run of its own with live updates off, so that nothing
// but Ctrl+R tells the panel about the change.
#include "app/gui_thread_meter.h"
#include "app/real_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/x_desktop.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsl::test::Desktop;
using tsl::test::GuiThreadLoad;
using tsl::test::GuiThreadMeter;
using tsl::test::Program;

constexpr int kEntries = 100000;
// Each kind of change a build, a checkout or a sync makes, a third of the burst each.
constexpr int kCreated = 3400;
constexpr int kRenamed = 3300;
constexpr int kDeleted = 3300;

std::string entryName(const char* stem, int i) {
  char name[64];
  std::snprintf(name, sizeof name, "%s-%06d.txt", stem, i);
  return name;
}

bool createFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The burst, round n: new files appear, existing ones take new names, others go. Spread over
// the whole folder so that every part of the listing changes. Returns the entries left.
int makeBurst(const fs::path& dir, int round, int entries) {
  std::error_code error;
  for (int i = 0; i < kCreated; ++i)
    createFile(dir / entryName(("new" + std::to_string(round)).c_str(), i));
  for (int i = 0; i < kRenamed; ++i) {
    const int k = i * (kEntries / kRenamed) + round;
    fs::rename(dir / entryName("file", k),
               dir / entryName(("moved" + std::to_string(round)).c_str(), k), error);
  }
  for (int i = 0; i < kDeleted; ++i)
    fs::remove(dir / entryName("file", i * (kEntries / kDeleted) + round + 7), error);
  return entries + kCreated - kDeleted;
}

void writeSession(const fs::path& shown, const fs::path& other, bool liveUpdate) {
  fs::remove_all(tsl::test::dataFolder());
  fs::create_directories(tsl::test::dataFolder());
  const auto place = [](const fs::path& path) {
    return json{{"source", "local"}, {"path", path.string()}, {"presentation", "list"}};
  };
  const json session = {
      {"version", 1},    {"warnElevated", false}, {"liveUpdate", liveUpdate},
      {"layout", "2LR"}, {"active", 0},           {"panels", {place(shown), place(other)}}};
  std::ofstream(tsl::test::dataFolder() / "session.json") << session.dump();
}

// The debug line the panel writes once a relist or a batch of changes reached its listing.
std::string rowsLine(const fs::path& dir, int entries) {
  return dir.string() + ": " + std::to_string(entries + 1) + " rows";
}

class HeavyRelist : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.usable()) << "no X server with the XTEST extension";
    shown = fs::path(scratch.path()) / "many";
    other = fs::path(scratch.path()) / "other";
    fs::create_directories(shown);
    fs::create_directories(other);
    for (int i = 0; i < kEntries; ++i) ASSERT_TRUE(createFile(shown / entryName("file", i)));
  }

  // The program on the folder, once its first listing is painted and its GUI thread is idle.
  std::unique_ptr<Program> start(const char* logName, bool liveUpdate) {
    writeSession(shown, other, liveUpdate);
    auto program = std::make_unique<Program>(fs::path(logs.path()) / logName);
    if (!program->waitForLog(tsl::test::kFirstListingPainted, std::chrono::seconds(120))) {
      ADD_FAILURE() << program->log();
      return nullptr;
    }
    if (!GuiThreadMeter(*program).untilIdle()) {
      ADD_FAILURE() << "the program does not settle after start-up\n" << program->log();
      return nullptr;
    }
    return program;
  }

  Desktop desktop;
  tsl::test::TempDir scratch;
  tsl::test::TempDir logs;
  fs::path shown;
  fs::path other;
};

TEST_F(HeavyRelist, ABurstOfTenThousandChangesCostsTheGuiThreadNoMoreThanOneFullRelist) {
  int entries = kEntries;

  // One full relist: the change made unseen, then Ctrl+R.
  GuiThreadLoad relist;
  {
    std::unique_ptr<Program> program = start("relist.log", false);
    ASSERT_TRUE(program);
    entries = makeBurst(shown, 1, entries);
    const Window main = desktop.windowOf(program->pid());
    ASSERT_NE(main, 0u);
    desktop.focus(main);
    ASSERT_TRUE(desktop.ping(main));
    const GuiThreadMeter meter(*program);
    ASSERT_TRUE(desktop.press({XK_Control_L, XK_r}));
    ASSERT_TRUE(
        program->waitForLog("relisted " + rowsLine(shown, entries), std::chrono::seconds(120)))
        << program->log();
    const std::optional<GuiThreadLoad> load = meter.untilIdle();
    ASSERT_TRUE(load) << program->log();
    relist = *load;
    program->signal(SIGTERM);
    program->wait(std::chrono::seconds(30));
  }

  // The burst, followed as it happens.
  std::unique_ptr<Program> program = start("burst.log", true);
  ASSERT_TRUE(program);
  const Window main = desktop.windowOf(program->pid());
  ASSERT_NE(main, 0u);
  desktop.focus(main);
  ASSERT_TRUE(desktop.ping(main));
  const GuiThreadMeter meter(*program);
  const std::size_t logBefore = program->log().size();
  entries = makeBurst(shown, 2, entries);
  ASSERT_TRUE(tsl::test::pollFor(
      [&] {
        return program->log().find(rowsLine(shown, entries), logBefore) != std::string::npos ||
               !program->poll();
      },
      std::chrono::seconds(120)))
      << program->log();
  const std::optional<GuiThreadLoad> burst = meter.untilIdle();
  ASSERT_TRUE(burst) << program->log();
  // The panel still answers keys: the cursor goes to the last row and back.
  ASSERT_TRUE(desktop.press({XK_End}));
  ASSERT_TRUE(desktop.press({XK_Home}));
  ASSERT_TRUE(desktop.ping(main));

  std::fprintf(stderr, "full relist: %.3f s GUI CPU, longest busy %.0f ms\n", relist.cpuSeconds,
               relist.longestBusyMs);
  std::fprintf(stderr, "burst: %.3f s GUI CPU, longest busy %.0f ms\n", burst->cpuSeconds,
               burst->longestBusyMs);
  // The burst ends in one relist like the one measured; what it costs beyond that (the
  // watcher's reports, a batch applied name by name) stays small. Generous for the sanitized
  // build on a loaded machine.
  EXPECT_LE(burst->cpuSeconds, 3.0 * relist.cpuSeconds + 0.5) << program->log();
  program->signal(SIGTERM);
  program->wait(std::chrono::seconds(30));
}

}  // namespace
