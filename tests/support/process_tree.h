// A process and the processes below it (WebKit's web and network processes below the program
// or a test), and the processor time their main threads used, as /proc tells them.
#pragma once

#include "support/temp_dir.h"

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tsl::test {

// The fields of a /proc stat file after the command name, which may hold spaces: the state is
// the first, the parent's id the second.
inline std::vector<std::string> procStatFields(const std::string& path) {
  const std::string stat = readFile(path);
  const std::size_t close = stat.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream rest(stat.substr(close + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// The process and every process below it, the process first.
inline std::vector<pid_t> processTree(pid_t root) {
  namespace fs = std::filesystem;
  std::map<pid_t, std::vector<pid_t>> children;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::vector<std::string> fields = procStatFields((entry.path() / "stat").string());
    if (fields.size() > 1) children[std::stoi(fields[1])].push_back(std::stoi(name));
  }
  std::vector<pid_t> found{root};
  for (std::size_t i = 0; i < found.size(); ++i)
    for (const pid_t child : children[found[i]]) found.push_back(child);
  return found;
}

// The processor seconds, user and system, that the process's main thread has used; 0 for a
// process gone.
inline double mainThreadCpuSeconds(pid_t pid) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
  const std::vector<std::string> fields = procStatFields(task + "/stat");
  if (fields.size() < 13) return 0;
  const double ticks = std::stod(fields[11]) + std::stod(fields[12]);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The processor seconds the main threads of the processes below this one named command (as
// /proc/PID/comm shows it, cut to 15 bytes) have used so far.
inline double childMainThreadsCpuSeconds(const std::string& command) {
  double seconds = 0;
  const std::vector<pid_t> tree = processTree(::getpid());
  for (std::size_t i = 1; i < tree.size(); ++i) {
    std::string comm = readFile("/proc/" + std::to_string(tree[i]) + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm == command) seconds += mainThreadCpuSeconds(tree[i]);
  }
  return seconds;
}

}  // namespace tsl::test
