// The folder a benchmark keeps its fixture in: the one an environment variable names (made
// when missing, and kept, so a large fixture is built once), else a fresh one made from a
// mkdtemp template and removed when the benchmark ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

struct FixtureDir {
  std::string dir;
  bool owned = false;

  FixtureDir(const char* variable, std::string pattern) {
    if (const char* given = std::getenv(variable); given != nullptr && *given != '\0') {
      dir = given;
    } else {
      if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
      }
      dir = pattern;
      owned = true;
    }
    std::filesystem::create_directories(dir);
  }
  ~FixtureDir() {
    if (owned) std::filesystem::remove_all(dir);
  }
  FixtureDir(const FixtureDir&) = delete;
  FixtureDir& operator=(const FixtureDir&) = delete;
};
