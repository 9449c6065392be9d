#include "support/test_env.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace tsl::test {

namespace {
std::string g_home;
}

void setUpTestEnvironment() {
  if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
    // A death test's child runs the case again in a fresh copy of the program and dies there,
    // so nothing it makes would be removed: it keeps the parent's HOME and makes its temporary
    // folders inside it, which the parent removes.
    const char* home = std::getenv("HOME");
    if (home && *home) {
      const std::string tmp = std::string(home) + "/.death-test-tmp";
      ::mkdir(tmp.c_str(), 0700);
      ::setenv("TMPDIR", tmp.c_str(), 1);
    }
    if (!std::setlocale(LC_ALL, "C.UTF-8")) std::setlocale(LC_ALL, "");
    return;
  }
  const char* t = std::getenv("TMPDIR");
  std::string templ = std::string((t && *t) ? t : "/tmp") + "/tsl-home-XXXXXX";
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  g_home = templ;
  ::setenv("HOME", g_home.c_str(), 1);
  for (auto [var, sub] :
       {std::pair{"XDG_CONFIG_HOME", "/.config"}, std::pair{"XDG_DATA_HOME", "/.local/share"},
        std::pair{"XDG_CACHE_HOME", "/.cache"}, std::pair{"XDG_STATE_HOME", "/.local/state"}}) {
    std::string dir = g_home + sub;
    std::string partial;
    for (size_t pos = 1; (pos = dir.find('/', pos)) != std::string::npos; ++pos)
      ::mkdir(dir.substr(0, pos).c_str(), 0700);
    ::mkdir(dir.c_str(), 0700);
    ::setenv(var, dir.c_str(), 1);
  }
  if (!std::setlocale(LC_ALL, "C.UTF-8")) std::setlocale(LC_ALL, "");
}

void tearDownTestEnvironment() {
  if (!g_home.empty()) removeTree(g_home);
}

const std::string& testHome() { return g_home; }

SavedEnv::SavedEnv(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
}

SavedEnv::~SavedEnv() {
  bool zone = false;
  for (const auto& [name, value] : saved_) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
    zone = zone || name == "TZ";
  }
  if (zone) ::tzset();
}

}  // namespace tsl::test
