/*
 * Checks error texts by code: empty for 0, the system's wording for known codes and a numbered
 * fallback for 987654.
 */
#include "platform/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tsl {
namespace {

TEST(SystemErrorText, SystemTextsWithoutFinalPeriodAndAFallback) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, ""},
      {ENOENT, "No such file or directory"},
      {EACCES, "Permission denied"},
      {ENAMETOOLONG, "File name too long"},
      {987654, "system error 987654"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, systemErrorText(c.code)) << c.code;
  // Set right before the call, since library calls in between may change errno.
  errno = ENOTDIR;
  EXPECT_EQ("Not a directory", lastSystemErrorText());
}

}  // namespace
}  // namespace tsl
