// The lexical tests that keep members of an untrusted archive inside the directory they are
// extracted into: a destination path must stay below the chosen directory, and a symbolic
// link's text must not climb out of the tree it is created in. Both see "\" as a separator
// too, so a name that would climb on another system is refused here as well.
#pragma once

#include <wx/string.h>

#include <vector>

namespace tsl {

// The parts of path between "/" and "\" separators, without empty and "." parts.
std::vector<wxString> splitPathParts(const wxString& path);

// True when path lies at or below root: it starts with root's parts (compared exactly) and
// none of its further parts is "..".
bool isInsideDir(const wxString& root, const wxString& path);

// True when a link stored at memberPath (relative to the tree's top) with this text resolves,
// by its text alone, to a place inside the tree. Absolute texts, drive-letter texts and
// empty texts never stay inside.
bool linkStaysInside(const wxString& memberPath, const wxString& linkText);

}  // namespace tsl
