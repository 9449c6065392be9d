/*
 * Finds the build tree from the running program's own path, then the source tree from that build
 * tree's CMake cache, each worked out once on first call and kept.
 */
#include "support/build_tree.h"

#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tsl::test {

const std::filesystem::path& buildDir() {
  // Two steps up: /b/tests/prog gives /b/tests, then /b.
  static const std::filesystem::path dir =
      std::filesystem::path(ownProgramPath()).parent_path().parent_path();
  return dir;
}

const std::filesystem::path& sourceDir() {
  static const std::filesystem::path dir = [] {
    // The cache names the tree it was configured from; nothing else knows it as surely.
    std::ifstream cache(buildDir() / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);) {
      // Only a match at the line's start counts; a line shorter than the key compares unequal.
      if (line.compare(0, key.size(), key) == 0)
        return std::filesystem::path(line.substr(key.size()));
    }
    std::fprintf(stderr, "no source tree named in %s\n", (buildDir() / "CMakeCache.txt").c_str());
    std::abort();
  }();
  return dir;
}

}  // namespace tsl::test
