// A memory control group of the test's own, made under the one the test runs in, that a
// process is moved into so that the kernel holds it (and the children it starts afterwards) to
// a memory limit: a process that goes past it is killed by the kernel, as on a desktop whose
// session limits its programs. Needs write access to the cgroup file system (root, as CI runs);
// elsewhere usable() is false and why() says why. Removed when it goes out of scope, once
// empty.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tsl::test {

class MemoryCgroup {
 public:
  explicit MemoryCgroup(std::uint64_t limitBytes) {
    namespace fs = std::filesystem;
    // cgroup v2 (one hierarchy: "0::/path") or v1's memory controller ("N:memory:/path").
    std::ifstream own("/proc/self/cgroup");
    std::string line, v2, v1;
    while (std::getline(own, line)) {
      if (line.rfind("0::", 0) == 0) v2 = line.substr(3);
      const std::size_t at = line.find(":memory:");
      if (at != std::string::npos) v1 = line.substr(at + 8);
    }
    fs::path parent;
    std::error_code error;
    if (!v1.empty() && fs::exists("/sys/fs/cgroup/memory/memory.limit_in_bytes", error)) {
      parent = fs::path("/sys/fs/cgroup/memory") / fs::path(v1).relative_path();
      limitFile_ = "memory.limit_in_bytes";
    } else if (!v2.empty() && fs::exists("/sys/fs/cgroup/cgroup.controllers", error)) {
      parent = fs::path("/sys/fs/cgroup") / fs::path(v2).relative_path();
      limitFile_ = "memory.max";
    } else {
      why_ = "no memory controller is mounted";
      return;
    }
    dir_ = parent / ("tsl-test-" + std::to_string(::getpid()));
    if (!fs::create_directory(dir_, error)) {
      why_ = "cannot make " + dir_.string() + ": " + error.message();
      dir_.clear();
      return;
    }
    if (!write(limitFile_, std::to_string(limitBytes))) {
      why_ = "cannot set " + (dir_ / limitFile_).string();
      return;
    }
    usable_ = true;
  }
  ~MemoryCgroup() {
    if (dir_.empty()) return;
    // A child that ends with its parent may still be leaving the group.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::error_code error;
    while (!std::filesystem::remove(dir_, error) && error &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  MemoryCgroup(const MemoryCgroup&) = delete;
  MemoryCgroup& operator=(const MemoryCgroup&) = delete;

  bool usable() const { return usable_; }
  const std::string& why() const { return why_; }

  // Moves the process in; the memory it holds already stays counted where it was.
  bool take(pid_t pid) { return usable_ && write("cgroup.procs", std::to_string(pid)); }

  // How often the kernel killed a process of the group for going past the limit; -1 when the
  // kernel does not say.
  long oomKills() const {
    std::ifstream in(dir_ / (limitFile_ == "memory.max" ? "memory.events" : "memory.oom_control"));
    std::string key;
    long value = 0;
    while (in >> key >> value)
      if (key == "oom_kill") return value;
    return -1;
  }

 private:
  bool write(const std::string& file, const std::string& text) {
    std::ofstream out(dir_ / file);
    out << text;
    out.flush();
    return static_cast<bool>(out);
  }

  std::filesystem::path dir_;
  std::string limitFile_;
  std::string why_;
  bool usable_ = false;
};

}  // namespace tsl::test
