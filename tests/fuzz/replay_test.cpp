// Replays every checked-in fuzz seed and every saved finding through its target, so a fault
// the fuzzer once found stays mended in the ordinary sanitizer build.
#include "fuzz_targets.h"
#include "support/build_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace tsl {
namespace {

namespace fs = std::filesystem;

const fs::path kSeeds = tsl::test::sourceDir() / "fuzz" / "seeds";
const fs::path kFindings = tsl::test::sourceDir() / "tests" / "fuzz" / "findings";

std::vector<fs::path> savedInputs(const std::string& target) {
  std::vector<fs::path> files;
  for (const fs::path& root : {kSeeds, kFindings}) {
    const fs::path folder = root / target;
    if (!fs::is_directory(folder)) continue;
    for (const auto& item : fs::directory_iterator(folder))
      if (item.is_regular_file()) files.push_back(item.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SavedFuzzInputs : public testing::TestWithParam<FuzzTarget> {
 protected:
  static void SetUpTestSuite() { initFuzzing(); }
};

TEST_P(SavedFuzzInputs, RunCleanly) {
  const FuzzTarget target = GetParam();
  for (const fs::path& file : savedInputs(target.name)) {
    // A crash ends the program before any assertion could name the input.
    std::fprintf(stderr, "replaying %s\n", file.c_str());
    const std::string bytes = contents(file);
    EXPECT_EQ(target.function(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0)
        << file;
  }
}

// The empty input and a lone byte reach every reader's shortest paths.
TEST_P(SavedFuzzInputs, RunOnTinyInputs) {
  const FuzzTarget target = GetParam();
  const std::uint8_t one[1] = {0};
  EXPECT_EQ(target.function(one, 0), 0);
  EXPECT_EQ(target.function(one, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, SavedFuzzInputs,
                         testing::ValuesIn(fuzzTargets().begin(), fuzzTargets().end()),
                         [](const testing::TestParamInfo<FuzzTarget>& info) {
                           return std::string(info.param.name);
                         });

// A folder whose name matches no target would never be replayed.
TEST(SavedFuzzInputFolders, EachNamesATarget) {
  std::set<std::string> names;
  for (const FuzzTarget& target : fuzzTargets()) names.insert(target.name);
  for (const fs::path& root : {kSeeds, kFindings}) {
    if (!fs::is_directory(root)) continue;
    for (const auto& item : fs::directory_iterator(root))
      EXPECT_TRUE(item.is_directory() && names.count(item.path().filename().string()) == 1)
          << item.path();
  }
}

}  // namespace
}  // namespace tsl
