// A directory tree with the awkward things file operations meet: about 1,500 files four
// levels deep, a file with three hard-link names, links to a file and to a directory, a
// dangling link, a FIFO, a read-only file and names that are not UTF-8. Also find's own counts of
// a tree, to check what the jobs count.
#pragma once

#include "jobs/plan_walk.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace tsl::test {

struct FindCounts {
  std::int64_t files = 0;
  std::int64_t directories = 0;
  std::int64_t bytes = 0;
};

// What find reports below root (root itself not counted): directories, everything else, and
// the apparent sizes of everything else.
inline FindCounts findCounts(const std::string& root) {
  FindCounts c;
  const std::string command =
      fmt::format("find '{}' -mindepth 1 -printf '%y %s\\n' 2>/dev/null", root);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return c;
  char type = 0;
  long long size = 0;
  while (std::fscanf(pipe, " %c %lld", &type, &size) == 2) {
    if (type == 'd') {
      ++c.directories;
    } else {
      ++c.files;
      c.bytes += size;
    }
  }
  ::pclose(pipe);
  return c;
}

// Builds the tree under dir.path()/name and returns its path.
inline std::string makeAwkwardTree(const TempDir& dir, const std::string& name = "tree",
                                   int leafFiles = 20) {
  const std::string root = dir.makeDir(name);
  for (int a = 0; a < 5; ++a) {
    for (int b = 0; b < 5; ++b) {
      for (int c = 0; c < 3; ++c) {
        for (int f = 0; f < leafFiles; ++f) {
          dir.writeFile(fmt::format("{}/d{}/e{}/g{}/file{}.txt", name, a, b, c, f),
                        std::string(static_cast<std::size_t>(f * 7 + a), 'x'));
        }
      }
    }
  }
  const std::string first = dir.writeFile(name + "/links/name1", "three names");
  ::link(first.c_str(), (root + "/links/name2").c_str());
  ::link(first.c_str(), (root + "/links/d2name3").c_str());
  ::symlink(first.c_str(), (root + "/links/to-file").c_str());
  ::symlink((root + "/d0").c_str(), (root + "/links/to-dir").c_str());
  ::symlink((root + "/nowhere").c_str(), (root + "/links/dangling").c_str());
  const std::string readOnly = dir.writeFile(name + "/read-only.txt", "locked");
  ::chmod(readOnly.c_str(), 0444);
  dir.writeFile(name +
                    "/bad\xff\xfe"
                    "name/inner\x80.bin",
                "raw bytes");
  // Nothing may ever open this: a reader would wait for a writer forever.
  ::mkfifo((root + "/links/pipe").c_str(), 0644);
  return root;
}

// A tree planned by the walk whose folder sub is then replaced by a link to a folder outside
// the tree, as another program could do while a job runs. Going by the planned paths, the job
// would reach outsideFile (a file of the planned name inside the link's target). Files have
// mode 0600 and folders 0700 when planned.
struct SwappedTree {
  std::string tree;         // holds top.txt, and sub, now the link
  std::string outside;      // what the link leads to
  std::string outsideFile;  // outside/inner.txt, never to be touched
  std::shared_ptr<WalkRecords> table;
};

inline SwappedTree plannedThenSwapped(const TempDir& dir) {
  SwappedTree s;
  s.tree = dir.makeDir("tree");
  ::chmod(dir.writeFile("tree/top.txt", "top").c_str(), 0600);
  ::chmod(dir.writeFile("tree/sub/inner.txt", "planned").c_str(), 0600);
  ::chmod((s.tree + "/sub").c_str(), 0700);
  s.outside = dir.makeDir("outside");
  s.outsideFile = dir.writeFile("outside/inner.txt", "not in the tree");
  ::chmod(s.outsideFile.c_str(), 0600);
  ::chmod(s.outside.c_str(), 0700);
  // The swap is to happen after a job has checked the walk, as one while it runs would: the
  // tree is left alone for a while before the walk, and its time is put back after the swap.
  const struct timespec old[2] = {{1'600'000'000, 7}, {1'600'000'000, 7}};
  ::utimensat(AT_FDCWD, s.tree.c_str(), old, AT_SYMLINK_NOFOLLOW);
  ::utimensat(AT_FDCWD, (s.tree + "/sub").c_str(), old, AT_SYMLINK_NOFOLLOW);
  s.table = std::make_shared<WalkRecords>();
  walkTree(s.tree, CancelToken(), {}, s.table.get(), {}, false);
  ::rename((s.tree + "/sub").c_str(), (dir / "sub-was-here").c_str());
  ::symlink(s.outside.c_str(), (s.tree + "/sub").c_str());
  ::utimensat(AT_FDCWD, s.tree.c_str(), old, AT_SYMLINK_NOFOLLOW);
  return s;
}

}  // namespace tsl::test
