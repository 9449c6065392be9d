/*
 * Builds the absolute path of the settings folder from the environment, makes sure the folder
 * exists, and converts the path bytes to a toolkit string last, so a home path that is not UTF-8
 * survives.
 */
#include "core/user_data_dir.h"

#include "core/text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tsl {

namespace {

constexpr const char* kAppFolderName = "Tessaline";

// mkdir -p with mode 0700 for every folder it has to make; existing folders keep their mode.
void makePrivateDirectories(const std::string& path) {
  // The search starts at 1 to skip the root slash, so "/a/b" tries "/a", then "/a/b". EEXIST
  // counts as success, and other errors end the walk silently.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
    if (slash == std::string::npos) return;
  }
}

std::string configHome() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] == '/' ? home : "") + "/.config";
}

}  // namespace

wxString userDataDir() {
  std::string dir = configHome();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  dir += '/';
  dir += kAppFolderName;
  makePrivateDirectories(dir);
  return fromFileName(dir);
}

}  // namespace tsl
