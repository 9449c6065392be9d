// How paths relate to each other: containment, relative display and the deepest shared
// directory. Paths compare exactly, component by component (case matters), after "." and
// ".." are resolved and relative paths are made absolute against the working directory.
#pragma once

#include <wx/string.h>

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

}  // namespace tsl
