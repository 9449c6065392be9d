/*
 * Checks which folder userDataDir() returns as XDG_CONFIG_HOME goes from absolute to relative to
 * unset, and that a private directory exists there after the first call.
 */
#include "core/user_data_dir.h"

#include "support/test_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace tsl {
namespace {

TEST(UserDataDirTest, IsAPrivateFolderUnderTheConfigHome) {
  test::SavedEnv savedConfigHome{"XDG_CONFIG_HOME"};
  const std::string config = test::testHome() + "/cfg-a/nested";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(userDataDir().utf8_string(), config + "/Tessaline");
  struct stat info {};
  ASSERT_EQ(::stat((config + "/Tessaline").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The 07777 mask keeps the setuid, setgid and sticky bits in the comparison, so 0700 means owner
  // access and nothing more.
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
  EXPECT_EQ(userDataDir().utf8_string(), test::testHome() + "/.config/Tessaline")
      << "a relative XDG_CONFIG_HOME is ignored";
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(userDataDir().utf8_string(), test::testHome() + "/.config/Tessaline");
}

}  // namespace
}  // namespace tsl
