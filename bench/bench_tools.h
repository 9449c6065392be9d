// What the file benchmarks share: running a program as a user runs it, processor time,
// medians, and the trees of small files (and the large file) they copy or delete.
#pragma once

#include <fmt/format.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

// A toolkit string as UTF-8: the benchmarks that use the logs include the text helpers.
template <class Text>
std::string toUtf8Text(const Text& text) {
  return std::string(text.utf8_str());
}

inline bool pathExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Runs a program from PATH with an argument vector and waits for it; its exit status, -1 when
// it could not run.
inline int runProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Processor time so far: this process's threads, or the waited-for children's.
inline double processorSeconds(bool children) {
  if (!children) {
    struct timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
  }
  struct rusage usage {};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Writes size bytes of data to path; a file that cannot be written ends the benchmark with
// failureStatus (a fixture with holes would measure something else).
inline void writeFileOrExit(const std::string& path, const char* data, std::size_t size,
                            int failureStatus = 1) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    std::perror(path.c_str());
    std::exit(failureStatus);
  }
  ::close(fd);
}

// directories folders dirNNN under root, each of filesPerDirectory files fileNNN.txt of 0 to
// 4 KiB of text: the tree the delete benchmarks remove.
inline void writeSmallTree(const std::string& root, int directories, int filesPerDirectory,
                           int failureStatus = 1) {
  std::filesystem::create_directories(root);
  std::string content;
  for (int d = 0; d < directories; ++d) {
    const std::string dir = fmt::format("{}/dir{:03}", root, d);
    ::mkdir(dir.c_str(), 0755);
    for (int f = 0; f < filesPerDirectory; ++f) {
      content.assign(static_cast<std::size_t>((d * 131 + f * 17) % 4096), 'x');
      writeFileOrExit(fmt::format("{}/file{:03}.txt", dir, f), content.data(), content.size(),
                      failureStatus);
    }
  }
}

// A block of varied bytes: no holes, nothing a file system could compress away.
inline std::vector<char> variedBlock() {
  std::vector<char> block(1 << 20);
  for (std::size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<char>((i * 2654435761u) >> 13);
  return block;
}

// A file of size bytes made of block, each block's first byte its number so that no two
// blocks are alike, written through to the disk.
inline void writeBigFile(const std::string& path, std::int64_t size, std::vector<char>& block) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  for (std::int64_t done = 0; done < size; done += static_cast<std::int64_t>(block.size())) {
    block[0] = static_cast<char>(done >> 20);
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
      std::perror(path.c_str());
      std::exit(1);
    }
  }
  ::fsync(fd);
  ::close(fd);
}

// directories folders small/dNNN under dir, each of filesPerDirectory files fNNN.txt of 0 to
// 16 KiB taken from block: the small files the copy benchmarks copy.
inline void writeSmallCopyFiles(const std::string& dir, int directories, int filesPerDirectory,
                                const std::vector<char>& block) {
  for (int d = 0; d < directories; ++d) {
    const std::string sub = fmt::format("{}/small/d{:03}", dir, d);
    std::filesystem::create_directories(sub);
    for (int f = 0; f < filesPerDirectory; ++f) {
      const int n = d * filesPerDirectory + f;
      const int out = ::open(fmt::format("{}/f{:03}.txt", sub, f).c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (out < 0) continue;
      const std::size_t size = static_cast<std::size_t>((n * 7919) % 16384);
      if (::write(out, block.data(), size) != static_cast<ssize_t>(size)) std::perror("small file");
      ::close(out);
    }
  }
}

// Waits for a job that reports to log to finish (no window: nothing is posted to one); false,
// with the log printed, when it met problems.
template <class Job, class Log>
bool jobFinishedCleanly(const Job& job, const Log& log) {
  while (!job->control()->finished.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (log->problemCount() == 0) return true;
  for (const auto& line : log->text()) std::fprintf(stderr, "%s\n", toUtf8Text(line.text).c_str());
  return false;
}

// Marks a fixture folder as complete, so that a kept fixture is built only once.
inline void markComplete(const std::string& dir, const char* marker) {
  const int fd = ::open((dir + "/" + marker).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

}  // namespace bench
