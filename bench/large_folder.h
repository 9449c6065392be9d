// A large flat folder for the listing benchmarks, filled once and kept complete with a marker
// file, so a folder named by the environment is built on the first run only.
#pragma once

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

constexpr const char* kLargeFolderMarker = ".complete";

// Names of assorted case, length and extension in no particular order, so sorting does real
// work.
inline std::string largeFolderName(int i) {
  static const char* const kStems[] = {"report", "Photo", "notes",  "IMG_",    "draft",
                                       "Backup", "data",  "_cache", ".config", "Zeta"};
  static const char* const kExtensions[] = {"txt", "JPG", "dat", "tmp", "log", "tar.gz", "md"};
  const unsigned scrambled = static_cast<unsigned>(i) * 2654435761u % 1000003u;
  return fmt::format("{}{:07}.{}", kStems[scrambled % 10], scrambled, kExtensions[i % 7]);
}

// Fills dir with entries - 1 entries and the marker: files of assorted small sizes, one in a
// hundred a directory and, with links, one in a hundred a symbolic link to the entry before it.
inline void fillLargeFolder(const std::string& dir, int entries, bool links) {
  if (::access((dir + "/" + kLargeFolderMarker).c_str(), F_OK) == 0) return;
  for (int i = 0; i < entries - 1; ++i) {
    const std::string path = dir + "/" + largeFolderName(i);
    if (i % 100 == 7) {
      ::mkdir(path.c_str(), 0755);
    } else if (links && i % 100 == 9) {
      if (::symlink(largeFolderName(i - 1).c_str(), path.c_str()) != 0) std::perror(path.c_str());
    } else {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) continue;
      if (::ftruncate(fd, (i * 37) % 5000) != 0) std::perror(path.c_str());
      ::close(fd);
    }
  }
  const int fd =
      ::open((dir + "/" + kLargeFolderMarker).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}
