// A real language locale for one test case, built privately with localedef (a CI machine has
// only C and C.UTF-8), and the guard that puts the process's locale back afterwards.
#pragma once

#include "support/temp_dir.h"
#include "support/test_env.h"

#include <wx/uilocale.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

// The C library keeps the LOCPATH list it parses for the process's life; the leak checker
// must not count that against the test.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace tsl::test {

// The user's locale is one for the whole process: a case that switches it puts back the
// environment, the toolkit's locale and the C library's one that the other cases run with.
class LocaleRestorer {
 public:
  LocaleRestorer() : locale_(std::setlocale(LC_ALL, nullptr)) {}
  ~LocaleRestorer() {
    env_.reset();
    wxUILocale::UseDefault();
    std::setlocale(LC_ALL, locale_.c_str());
  }
  LocaleRestorer(const LocaleRestorer&) = delete;
  LocaleRestorer& operator=(const LocaleRestorer&) = delete;

 private:
  std::string locale_;
  std::optional<SavedEnv> env_{std::in_place, {"LOCPATH", "LC_ALL"}};
};

// Builds `name` (say "de_DE") with UTF-8 into dir; false when localedef cannot.
inline bool buildPrivateLocale(const TempDir& dir, const std::string& name) {
  const std::string command =
      "localedef -i " + name + " -f UTF-8 '" + dir.path() + "/" + name + ".UTF-8' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Makes a locale built by buildPrivateLocale the toolkit's and the C library's; use under a
// LocaleRestorer.
inline bool switchToPrivateLocale(const TempDir& dir, const std::string& name) {
  ::setenv("LOCPATH", dir.path().c_str(), 1);
  ::setenv("LC_ALL", (name + ".UTF-8").c_str(), 1);
  if (__lsan_disable) __lsan_disable();
  const bool switched = wxUILocale::UseDefault();
  if (__lsan_enable) __lsan_enable();
  return switched;
}

}  // namespace tsl::test
