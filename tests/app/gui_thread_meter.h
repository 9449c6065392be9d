// How much a real program child's GUI thread worked for something a test did: its CPU time,
// read from /proc (the main thread's task id is the process id), and the longest stretch in which
// its event loop did not answer, as the program's own watcher writes it to the debug log. CPU
// time, not wall time, so that a bound holds on a loaded machine.
#pragma once

#include "app/real_program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace tsl::test {

// The CPU seconds (user and system) a process's main thread has used so far; a negative value
// once the process is gone.
inline double guiThreadCpuSeconds(pid_t pid) {
  const std::string path =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat";
  const std::string stat = readFile(path);
  // The command name may hold spaces and parentheses: the fields start after the last ')'.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::string_view rest(stat);
  rest.remove_prefix(close + 1);
  // After ')' come state (field 3) ... utime (14) and stime (15).
  unsigned long long utime = 0, stime = 0;
  int field = 2;
  std::size_t pos = 0;
  while (pos < rest.size() && field < 15) {
    while (pos < rest.size() && rest[pos] == ' ') ++pos;
    const std::size_t end = std::min(rest.find(' ', pos), rest.size());
    ++field;
    if (field == 14)
      utime = std::strtoull(std::string(rest.substr(pos, end - pos)).c_str(), nullptr, 10);
    if (field == 15)
      stime = std::strtoull(std::string(rest.substr(pos, end - pos)).c_str(), nullptr, 10);
    pos = end;
  }
  if (field < 15) return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The longest "GUI thread busy for N ms" the log reports from the given offset on, in ms.
inline double longestBusyStretchMs(const std::string& log, std::size_t from) {
  static constexpr std::string_view kMark = "GUI thread busy for ";
  double longest = 0;
  for (std::size_t at = log.find(kMark, from); at != std::string::npos;
       at = log.find(kMark, at + kMark.size())) {
    longest = std::max(longest, std::strtod(log.c_str() + at + kMark.size(), nullptr));
  }
  return longest;
}

struct GuiThreadLoad {
  double cpuSeconds = 0;
  double longestBusyMs = 0;
};

// Counts from its construction. Not thread-safe; lives on the test's thread beside its Program.
class GuiThreadMeter {
 public:
  explicit GuiThreadMeter(const Program& program)
      : program_(program),
        startCpu_(guiThreadCpuSeconds(program.pid())),
        logOffset_(program.log().size()) {}

  // Waits until the GUI thread has settled (at most two clock ticks of CPU over the last
  // settle period: a caret's blink or a timer's tick is not work), then returns what it did since
  // construction; nullopt when it does not settle within the time-out or the program is gone.
  std::optional<GuiThreadLoad> untilIdle(
      std::chrono::seconds timeout = std::chrono::seconds(120),
      std::chrono::milliseconds settle = std::chrono::milliseconds(600)) const {
    const double tick = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    double windowCpu = guiThreadCpuSeconds(program_.pid());
    auto windowStart = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      const double now = guiThreadCpuSeconds(program_.pid());
      if (now < 0 || startCpu_ < 0) return std::nullopt;
      if (now - windowCpu > 2 * tick + 1e-9) {
        windowCpu = now;
        windowStart = std::chrono::steady_clock::now();
        continue;
      }
      if (std::chrono::steady_clock::now() - windowStart >= settle) {
        GuiThreadLoad load;
        load.cpuSeconds = now - startCpu_;
        load.longestBusyMs = longestBusyStretchMs(program_.log(), logOffset_);
        return load;
      }
    }
    return std::nullopt;
  }

 private:
  const Program& program_;
  double startCpu_;
  std::size_t logOffset_;
};

// Waits until the meter's program is idle, prints what its GUI thread did for the step and
// holds that thread's CPU seconds since the meter's construction to the bound.
inline ::testing::AssertionResult guiThreadWithin(const GuiThreadMeter& meter,
                                                  const std::string& step, double bound) {
  const std::optional<GuiThreadLoad> load = meter.untilIdle();
  if (!load) return ::testing::AssertionFailure() << step << ": the GUI thread never settled";
  std::printf("[ measure  ] %s: GUI thread %.2f s of CPU, longest busy stretch %.0f ms\n",
              step.c_str(), load->cpuSeconds, load->longestBusyMs);
  if (load->cpuSeconds > bound)
    return ::testing::AssertionFailure()
           << step << ": the GUI thread used " << load->cpuSeconds << " s of CPU, more than "
           << bound << " (longest busy stretch " << load->longestBusyMs << " ms)";
  return ::testing::AssertionSuccess();
}

}  // namespace tsl::test
