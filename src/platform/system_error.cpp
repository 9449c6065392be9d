#include "platform/system_error.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace tsl {

namespace {

// strerror_r comes in two shapes; both are handled so the code does not depend on which
// one the feature macros selected.
[[maybe_unused]] const char* pick(const char* gnuResult, const char*) { return gnuResult; }
[[maybe_unused]] const char* pick(int xsiResult, const char* buffer) {
  return xsiResult == 0 ? buffer : nullptr;
}

}  // namespace

std::string systemErrorText(int code) {
  if (code == 0) return {};
  char buffer[256] = {};
  const char* text = pick(strerror_r(code, buffer, sizeof buffer), buffer);
  std::string result = text ? text : "";
  while (!result.empty() && (result.back() == '.' || result.back() == ' ' ||
                             result.back() == '\n' || result.back() == '\r'))
    result.pop_back();
  if (result.empty() || result.starts_with("Unknown error"))
    return fmt::format("system error {}", code);
  return result;
}

std::string lastSystemErrorText() { return systemErrorText(errno); }

}  // namespace tsl
