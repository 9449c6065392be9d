// The PDF viewer's pdf.js bundle as the build leaves it beside the program, for the tests that
// answer from it.
#pragma once

#include <filesystem>
#include <string>

namespace tsl::test {

// <build>/tests/test_x gives <build>/src/share/tessaline/viewer-bundle.tar.gz.
inline std::string builtViewerBundlePath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" /
          "share" / "tessaline" / "viewer-bundle.tar.gz")
      .string();
}

}  // namespace tsl::test
