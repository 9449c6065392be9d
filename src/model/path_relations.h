// How paths relate to each other: containment, relative display and the deepest shared
// directory. Paths compare exactly, component by component (case matters), after "." and
// ".." are resolved and relative paths are made absolute against the working directory.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <vector>

namespace tsl {

// The components of a path after normalisation, root first; "/" has none.
std::vector<wxString> pathComponents(const wxString& path);

// True when path equals root or lies inside it ("/home/ann" is not inside "/home/anna").
// An empty text is no path: it neither contains nor lies inside anything.
bool pathContains(const wxString& root, const wxString& path);

// path written relative to the directory base, components joined by "/"; the bare name of
// path when it does not lie below base or when either text is empty.
wxString relativePath(const wxString& base, const wxString& path);

// The deepest directory that holds every path (a single path gives its parent); "/" when
// they share nothing, empty for an empty list.
wxString commonParent(const std::vector<wxString>& paths);

// A selection for an operation that walks directory trees: the positions of the items that do
// not lie inside another selected directory, in order. An item inside a selected directory is
// reached through that directory, so it must not be handled twice; equal paths both stay.
std::vector<std::size_t> outermostItems(const std::vector<wxString>& paths,
                                        const std::vector<bool>& isDirectory);

// The same for a list of targets with `path` and `isDirectory` members.
template <typename Target>
std::vector<std::size_t> outermostTargets(const std::vector<Target>& targets) {
  std::vector<wxString> paths;
  std::vector<bool> directories;
  paths.reserve(targets.size());
  directories.reserve(targets.size());
  for (const Target& target : targets) {
    paths.push_back(target.path);
    directories.push_back(target.isDirectory);
  }
  return outermostItems(paths, directories);
}

}  // namespace tsl
