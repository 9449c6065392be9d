// Where this test program's build tree and sources are, found when it runs. A path compiled into
// the tests would put the clone's own folder into every compilation's cache key, and a second
// clone of the same sources would then compile nothing from the cache.
#pragma once

#include <filesystem>

namespace tsl::test {

// The build tree holding this test program (its programs live in <build>/tests).
const std::filesystem::path& buildDir();
// The source tree the build tree was configured from.
const std::filesystem::path& sourceDir();

}  // namespace tsl::test
