// Trees for the copy job's tests, and a description of a tree that two copies must share:
// every entry's kind, permission bits, size, modification time to the nanosecond, contents or
// link text, and the number of names of each file.
#pragma once

#include "core/operation_log.h"
#include "core/text.h"
#include "support/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tsl::test {

// Makes the directory and any missing parents.
inline void makeDirectory(const std::string& path, mode_t mode = 0755) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0755);
  }
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot make " + path);
}

inline void setTimes(const std::string& path, std::int64_t seconds, long nanoseconds) {
  const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline std::string fileContents(const std::string& path) {
  std::string data;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<unreadable>";
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    data.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return data;
}

// Relative path -> description of everything a faithful copy keeps.
using TreeManifest = std::map<std::string, std::string>;

inline void describeInto(const std::string& root, const std::string& relative,
                         TreeManifest& manifest) {
  const std::string path = relative.empty() ? root : root + "/" + relative;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  std::string text = fmt::format("mode {:o} mtime {}.{:09}", st.st_mode & 07777, st.st_mtim.tv_sec,
                                 st.st_mtim.tv_nsec);
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    text = "link -> " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0) + " " + text;
  } else if (S_ISREG(st.st_mode)) {
    text = fmt::format("file {} bytes, {} names, {} {}", st.st_size, st.st_nlink, text,
                       std::to_string(std::hash<std::string>{}(fileContents(path))));
  } else if (S_ISDIR(st.st_mode)) {
    text = "dir " + text;
    if (DIR* dir = ::opendir(path.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        describeInto(root, relative.empty() ? name : relative + "/" + name, manifest);
      }
      ::closedir(dir);
    }
  } else {
    text = "special " + text;
  }
  manifest[relative.empty() ? "." : relative] = text;
}

inline TreeManifest manifestOf(const std::string& root) {
  TreeManifest manifest;
  describeInto(root, "", manifest);
  return manifest;
}

// Whether `diff -r --no-dereference` finds the two trees equal.
inline bool diffFindsEqual(const std::string& a, const std::string& b) {
  const std::string command = "diff -r --no-dereference '" + a + "' '" + b + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

struct FixtureCounts {
  std::int64_t directories = 0;  // the root included
  std::int64_t others = 0;       // files and links
  std::int64_t bytes = 0;        // sizes of the files that are not links, every name counted
  std::int64_t linkedBytes = 0;  // bytes of the two further names of the three-name file
};

// About 1,500 files four levels deep, a file with three names, links to a file and to a
// directory, a dangling link, a read-only file, a read-only directory, names that are not
// UTF-8, and a few entries with old times to the nanosecond.
inline FixtureCounts makeFixtureTree(const std::string& root) {
  FixtureCounts counts;
  auto addFile = [&](const std::string& path, const std::string& contents, mode_t mode = 0644) {
    writeBytes(path, contents, mode);
    ++counts.others;
    counts.bytes += static_cast<std::int64_t>(contents.size());
  };
  auto addDir = [&](const std::string& path, mode_t mode = 0755) {
    makeDirectory(path, mode);
    ++counts.directories;
  };
  addDir(root);
  for (int a = 0; a < 5; ++a) {
    const std::string pa = fmt::format("{}/a{}", root, a);
    addDir(pa);
    for (int b = 0; b < 5; ++b) {
      const std::string pb = fmt::format("{}/b{}", pa, b);
      addDir(pb);
      for (int c = 0; c < 5; ++c) {
        const std::string pc = fmt::format("{}/c{}", pb, c);
        addDir(pc);
        for (int f = 0; f < 12; ++f)
          addFile(fmt::format("{}/f{}.txt", pc, f), fmt::format("{}-{}-{}-{}\n", a, b, c, f));
      }
    }
  }
  const std::string shared = "one file, three names\n";
  addFile(root + "/a0/h1", shared);
  ::link((root + "/a0/h1").c_str(), (root + "/a1/h2").c_str());
  ::link((root + "/a0/h1").c_str(), (root + "/a2/b0/h3").c_str());
  counts.others += 2;
  counts.bytes += 2 * static_cast<std::int64_t>(shared.size());
  counts.linkedBytes = 2 * static_cast<std::int64_t>(shared.size());

  ::symlink("a0/h1", (root + "/link-to-file").c_str());
  ::symlink("a1", (root + "/link-to-dir").c_str());
  ::symlink("nowhere/at-all", (root + "/dangling").c_str());
  counts.others += 3;

  addFile(root + "/readonly.txt", "read only\n", 0444);
  addFile(root + "/bad-\xff\xfe.txt", "not utf-8 name\n");
  addDir(root + "/dir-\xc3\x28");
  addFile(root + "/dir-\xc3\x28/\x80", "raw byte name\n");
  addDir(root + "/locked");
  addFile(root + "/locked/inside", "in a read-only directory\n");
  ::chmod((root + "/locked").c_str(), 0555);

  setTimes(root + "/readonly.txt", 1000000000, 123456789);
  setTimes(root + "/link-to-file", 1100000000, 5);
  setTimes(root + "/a3/b3", 1200000000, 987654321);
  setTimes(root + "/locked", 1300000000, 42);
  return counts;
}

// The kind of each log entry with its line, in order.
inline std::vector<std::pair<std::int32_t, std::string>> logEntries(const OperationLog& log) {
  std::vector<std::pair<std::int32_t, std::string>> entries;
  for (const OperationLog::Line& line : log.text()) {
    if (line.style >= OperationLog::kNoteStyle) {
      entries.emplace_back(line.style - OperationLog::kNoteStyle, toUtf8(line.text));
    }
  }
  return entries;
}

// A tree whose paths run past the system's path limit: levels folders of a 200-byte name each,
// made one below the other through descriptors, with a file at the bottom.
inline std::string makeDeepTree(const std::string& root, int levels) {
  makeDirectory(root);
  const std::string name(200, 'n');
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string path = root;
  for (int level = 0; level < levels && fd >= 0; ++level) {
    ::mkdirat(fd, name.c_str(), 0755);
    const int below = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = below;
    path += "/" + name;
  }
  if (fd >= 0) {
    const int file = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0640);
    ::write(file, "at the bottom", 13);
    ::close(file);
    ::close(fd);
  }
  return path;
}

// The bottom file's contents and the number of levels above it, read through descriptors.
inline std::pair<std::string, int> readDeepTree(const std::string& root) {
  const std::string name(200, 'n');
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int levels = 0;
  for (int below;
       fd >= 0 && (below = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0;
       ++levels) {
    ::close(fd);
    fd = below;
  }
  std::string contents;
  const int file = fd >= 0 ? ::openat(fd, "bottom.txt", O_RDONLY | O_CLOEXEC) : -1;
  char buffer[64];
  if (file >= 0) {
    const ssize_t n = ::read(file, buffer, sizeof buffer);
    contents.assign(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    ::close(file);
  }
  if (fd >= 0) ::close(fd);
  return {contents, levels};
}

// A fresh folder on the RAM file system, which is another file system than /tmp.
class ShmDir {
 public:
  ShmDir() {
    char name[] = "/dev/shm/tsl-copy-XXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("no folder in /dev/shm");
    path_ = name;
  }
  ~ShmDir() {
    std::system(("chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'").c_str());
  }
  ShmDir(const ShmDir&) = delete;
  ShmDir& operator=(const ShmDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tsl::test
