#include "jobs/archive_copy_paths.h"

namespace tsl {

std::vector<wxString> splitPathParts(const wxString& path) {
  std::vector<wxString> parts;
  wxString part;
  auto flush = [&] {
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
  };
  for (wxUniChar c : path) {
    if (c == '/' || c == '\\') {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  return parts;
}

bool isInsideDir(const wxString& root, const wxString& path) {
  const std::vector<wxString> rootParts = splitPathParts(root);
  const std::vector<wxString> pathParts = splitPathParts(path);
  if (pathParts.size() < rootParts.size()) return false;
  for (size_t i = 0; i < rootParts.size(); ++i) {
    if (rootParts[i] != pathParts[i]) return false;
  }
  for (size_t i = rootParts.size(); i < pathParts.size(); ++i) {
    if (pathParts[i] == "..") return false;
  }
  return true;
}

bool linkStaysInside(const wxString& memberPath, const wxString& linkText) {
  if (linkText.empty() || linkText[0] == '/' || linkText[0] == '\\') return false;
  if (linkText.length() > 1 && linkText[1] == ':') return false;
  std::vector<wxString> resolved = splitPathParts(memberPath);
  if (!resolved.empty()) resolved.pop_back();
  for (const wxString& part : resolved) {
    if (part == "..") return false;
  }
  for (const wxString& part : splitPathParts(linkText)) {
    if (part == "..") {
      if (resolved.empty()) return false;
      resolved.pop_back();
    } else {
      resolved.push_back(part);
    }
  }
  return true;
}

}  // namespace tsl
