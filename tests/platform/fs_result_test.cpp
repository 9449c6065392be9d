/*
 * Checks the result type that file operations return and the reading of links. The first tests
 * cover how system error codes become results with a text and a device-failure flag. The ReadLink
 * tests create symbolic links in a temporary directory and read them back through
 * readReparsePoint, comparing exact bytes and, for failures, the system's own text. The last test
 * covers the removal of system prefixes from Windows-style paths, which is plain text work and
 * touches no file.
 */
#include "platform/fs_result.h"
#include "platform/reparse.h"

#include "core/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace tsl {
namespace {

// The flag separates trouble with the whole device or mount, such as a full or read-only one, from
// trouble with one entry, such as a denied or missing file. EIO counts as the latter. Code 0 still
// makes a failed result, because fsFailure does not treat it as success.
TEST(FsResult, DeviceFailuresStopTheOperation) {
  const struct {
    int code;
    bool device;
  } cases[] = {
      {ENOSPC, true}, {EDQUOT, true},    {EROFS, true},    {ENODEV, true},
      {ENXIO, true},  {ENOMEDIUM, true}, {ENOTCONN, true}, {EHOSTDOWN, true},
      {ESTALE, true}, {EACCES, false},   {EPERM, false},   {ENOENT, false},
      {EXDEV, false}, {EIO, false},      {EEXIST, false},  {0, false},
  };
  for (const auto& c : cases) {
    const FsResult r = fsFailure(c.code);
    EXPECT_FALSE(r.ok) << c.code;
    EXPECT_EQ(r.deviceFailure, c.device) << c.code;
    EXPECT_EQ(isDeviceFailure(c.code), c.device) << c.code;
    if (c.code != 0) {
      EXPECT_EQ(r.error, systemErrorText(c.code));
      EXPECT_FALSE(r.error.empty());
    }
    // Flags that belong to particular primitives stay down.
    EXPECT_FALSE(r.cancelled || r.alreadyGone || r.alreadyExists || r.needsPrivilege ||
                 r.crossDevice);
    EXPECT_EQ(r.bytesCopied, 0);
  }
  // The literal is the English system text, so this holds where system messages are not
  // translated.
  EXPECT_EQ(fsFailure(ENOENT).error, "No such file or directory");
}

TEST(FsResult, SuccessAndOwnReasons) {
  const FsResult ok = fsSuccess();
  EXPECT_TRUE(ok.ok);
  EXPECT_TRUE(ok.error.empty());
  EXPECT_FALSE(ok.deviceFailure);
  // A reason given as text is kept word for word, and without an error code it is not taken for a
  // device failure.
  const FsResult own = fsFailure(std::string("is in the way"));
  EXPECT_FALSE(own.ok);
  EXPECT_EQ(own.error, "is in the way");
  EXPECT_FALSE(own.deviceFailure);
}

class ReadLink : public ::testing::Test {
 protected:
  // Makes a symbolic link whose target is stored as plain text and need not exist. It returns a
  // value, so it has to use EXPECT_EQ: the ASSERT macros work only in void functions.
  std::string link(const std::string& target, const std::string& name) {
    const std::string path = dir / name;
    EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0) << name;
    return path;
  }
  test::TempDir dir;
};

// The target's text alone decides relative: without a leading slash it is relative, so "C:\Data"
// is too. isDirectory depends on what the target leads to and stays false for dangling links. The
// 303-byte target is allowed because the limit of 255 bytes per name applies to lookups, not to
// stored link text.
TEST_F(ReadLink, SymbolicLinksReadBackExactly) {
  const std::string sub = dir.makeDir("sub");
  const std::string file = dir.writeFile("file.txt", "x");
  const struct {
    std::string target;
    bool relative;
    bool isDirectory;
  } cases[] = {
      {"sub", true, true},
      {file, false, false},
      {sub + "/", false, true},
      {"missing/target", true, false},               // dangling: still read
      {"../" + std::string(300, 'n'), true, false},  // longer than the first buffer
      {std::string("\xff\xfe-not-utf8"), true, false},
      {"C:\\Data", true, false},  // only a name here
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string path = link(c.target, "link" + std::to_string(i++));
    const ReparseTarget r = readReparsePoint(fromFileName(path));
    ASSERT_TRUE(r.ok) << c.target << ": " << r.error;
    EXPECT_EQ(r.tag, kReparseTagSymlink);
    // Compared as file-name bytes, so the target that is not UTF-8 has to survive the conversion
    // both ways.
    EXPECT_EQ(toFileName(r.target), c.target);
    EXPECT_EQ(r.relative, c.relative) << c.target;
    EXPECT_EQ(r.isDirectory, c.isDirectory) << c.target;
    EXPECT_FALSE(r.namesVolume);
    EXPECT_TRUE(r.error.empty());
  }
}

TEST_F(ReadLink, ALinkIsReadNotFollowed) {
  link("first", "second");
  const std::string top = link("second", "top");
  // With a trailing slash the system would resolve "top" and go on through "second" to the missing
  // "first". The slash has to be dropped before the read for "second" to come back.
  const ReparseTarget r = readReparsePoint(fromFileName(top + "/"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(toFileName(r.target), "second");
}

TEST_F(ReadLink, RelativePathReadsFromCurrentDirectory) {
  link("target", "here");
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // There is no "x" here, so the system would fail on this path. It works because "x/.." is
  // removed from the text first.
  const ReparseTarget r = readReparsePoint("./x/../here");
  // The working directory belongs to the whole process, so it is restored before the assertions
  // that could leave the test early.
  EXPECT_EQ(chdir(old), 0);
  std::free(old);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(toFileName(r.target), "target");
}

TEST_F(ReadLink, WhatIsNotALinkFailsWithTheSystemText) {
  // Grows in short components until it passes PATH_MAX, so the total length is what fails, not one
  // long name.
  std::string tooLong = dir.path();
  while (tooLong.size() <= PATH_MAX) tooLong += "/long-component-name";
  const struct {
    std::string path;
    int code;
  } cases[] = {
      {dir.writeFile("plain.txt"), EINVAL},
      {dir.makeDir("folder"), EINVAL},
      {dir / "missing", ENOENT},
      {"", ENOENT},
      {tooLong, ENAMETOOLONG},
      {dir / "ctl\x01\n", ENOENT},
  };
  for (const auto& c : cases) {
    const ReparseTarget r = readReparsePoint(fromFileName(c.path));
    EXPECT_FALSE(r.ok) << c.path;
    EXPECT_EQ(r.error, systemErrorText(c.code)) << c.path;
    EXPECT_TRUE(r.target.empty());
  }
  // A NUL would cut the path short at a real link.
  const std::string real = link("t", "real");
  // The NUL is added as a character of its own, since a C string literal would end at it.
  const wxString withNul = fromFileName(real) + wxUniChar(0) + "x";
  EXPECT_FALSE(readReparsePoint(withNul).ok);
}

TEST(StripNtPrefix, RemovesSystemPrefixesOnly) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\\??\\C:\\Data", "C:\\Data"},
      {"\\??\\UNC\\srv\\share", "\\\\srv\\share"},
      {"\\\\?\\UNC\\srv\\x", "\\\\srv\\x"},
      {"\\\\?\\unc\\srv\\x", "\\\\srv\\x"},
      {"\\\\?\\C:\\x", "C:\\x"},
      {"C:\\x", "C:\\x"},
      {"/plain/path", "/plain/path"},
      {"\\??", "\\??"},
      {"\\??\\UNC", "UNC"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(toUtf8(stripNtPrefix(c.in)), c.out) << c.in;
}

}  // namespace
}  // namespace tsl
