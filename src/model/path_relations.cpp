#include "model/path_relations.h"

#include "core/text.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

namespace tsl {

namespace {

// The working directory as a toolkit string; bytes that are not UTF-8 survive the trip.
wxString workingDirectory() {
  std::string buffer(256, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return fromFileName(buffer);
}

// Splits on "/" and resolves "." and ".." the way the kernel does for an absolute path:
// ".." at the root stays at the root.
void appendComponents(const wxString& text, std::vector<wxString>& out) {
  size_t start = 0;
  const size_t length = text.length();
  while (start <= length) {
    size_t end = text.find('/', start);
    if (end == wxString::npos) end = length;
    wxString part = text.Mid(start, end - start);
    if (part == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!part.empty() && part != ".") {
      out.push_back(std::move(part));
    }
    start = end + 1;
  }
}

wxString joinAbsolute(const std::vector<wxString>& parts, size_t count) {
  wxString result;
  for (size_t i = 0; i < count; ++i) result << '/' << parts[i];
  return result.empty() ? wxString("/") : result;
}

}  // namespace

std::vector<wxString> pathComponents(const wxString& path) {
  std::vector<wxString> parts;
  if (!path.StartsWith("/")) appendComponents(workingDirectory(), parts);
  appendComponents(path, parts);
  return parts;
}

bool pathContains(const wxString& root, const wxString& path) {
  if (root.empty() || path.empty()) return false;
  const auto rootParts = pathComponents(root);
  const auto pathParts = pathComponents(path);
  if (pathParts.size() < rootParts.size()) return false;
  return std::equal(rootParts.begin(), rootParts.end(), pathParts.begin());
}

wxString relativePath(const wxString& base, const wxString& path) {
  auto pathParts = pathComponents(path);
  const wxString name = pathParts.empty() ? wxString() : pathParts.back();
  if (base.empty() || path.empty()) {
    // Without a working directory to lean on, the name is the last text component.
    const size_t slash = path.find_last_of('/');
    return slash == wxString::npos ? path : path.Mid(slash + 1);
  }
  if (!pathParts.empty()) pathParts.pop_back();
  const auto baseParts = pathComponents(base);
  if (pathParts.size() < baseParts.size() ||
      !std::equal(baseParts.begin(), baseParts.end(), pathParts.begin()))
    return name;
  wxString result;
  for (size_t i = baseParts.size(); i < pathParts.size(); ++i) result << pathParts[i] << '/';
  return result + name;
}

wxString commonParent(const std::vector<wxString>& paths) {
  if (paths.empty()) return {};
  auto common = pathComponents(paths.front());
  size_t kept = common.size();
  for (size_t i = 1; i < paths.size() && kept > 0; ++i) {
    const auto other = pathComponents(paths[i]);
    size_t same = 0;
    while (same < kept && same < other.size() && common[same] == other[same]) ++same;
    kept = same;
  }
  if (paths.size() == 1 && kept > 0) --kept;
  return joinAbsolute(common, kept);
}

std::vector<std::size_t> outermostItems(const std::vector<wxString>& paths,
                                        const std::vector<bool>& isDirectory) {
  // Each path normalised once, its components each followed by "/": lying inside a directory
  // is then a longer text that starts with the directory's. A selection of thousands of
  // entries would otherwise split every path again for every directory in it.
  std::vector<std::size_t> kept;
  if (std::find(isDirectory.begin(), isDirectory.end(), true) == isDirectory.end()) {
    for (std::size_t i = 0; i < paths.size(); ++i) kept.push_back(i);
    return kept;
  }
  std::vector<wxString> keys(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].empty()) continue;
    keys[i] = "/";
    for (const wxString& part : pathComponents(paths[i])) keys[i] << part << '/';
  }
  std::vector<std::uint8_t> nested(paths.size(), 0);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i >= isDirectory.size() || !isDirectory[i] || nested[i] || keys[i].empty()) continue;
    for (std::size_t j = 0; j < paths.size(); ++j) {
      if (j == i || nested[j] || keys[j].length() <= keys[i].length()) continue;
      if (keys[j].StartsWith(keys[i])) nested[j] = 1;
    }
  }
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (!nested[i]) kept.push_back(i);
  return kept;
}

}  // namespace tsl
