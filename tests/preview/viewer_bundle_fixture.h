// The PDF viewer's pdf.js bundle as the build leaves it beside the program, for the tests that
// answer from it.
#pragma once

#include "support/temp_dir.h"

#include <filesystem>
#include <string>

namespace tsl::test {

// <build>/tests/test_x gives <build>/src/share/tessaline/viewer-bundle.tar.gz.
inline std::string builtViewerBundlePath() {
  return (std::filesystem::path(ownProgramPath()).parent_path().parent_path() / "src" / "share" /
          "tessaline" / "viewer-bundle.tar.gz")
      .string();
}

}  // namespace tsl::test
