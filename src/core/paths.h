// Path text: absolute and normalised system paths, the "~" home abbreviation and its
// expansion, %NAME% environment references, display forms and the path identity hash.
//
// Paths are POSIX paths: "/" is the only separator and "\" is an ordinary name character.
// Paths held as std::string are file-system bytes (UTF-8 for every name that is valid UTF-8);
// a wxString path crosses to them through the lossless file-name bridges of core/text.h.
// Nothing here throws or touches the file system, except reading the current directory,
// the environment and the account database.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsl {

// The text without trailing '/' characters, never shorter than one character ("/" stays).
wxString trimTrailingSeparators(const wxString& path);

// The last component of a path; trailing '/' characters (a directory spelled so) are not one,
// and "/" is its own last component.
wxString lastPathComponent(const wxString& path);

// True when path is base or lies below it; remainder receives the part after the base,
// beginning with '/' (or empty for the base itself). Exact, case-sensitive comparison, so
// /home/meX is not within /home/me. Every absolute path lies within "/".
bool isWithinDirectory(const wxString& path, const wxString& base, wxString& remainder);

// The path with the user's home directory written as "~" (the home itself reads "~",
// $HOME/Docs reads ~/Docs); another account's home under the same parent reads ~name.
// Paths that are not abbreviated come back unchanged.
wxString tildePath(const wxString& path);
// The same with usersRoot standing for the parent of the home that other accounts' homes are
// looked for in.
wxString tildePath(const wxString& path, const wxString& usersRoot);

// True when the text begins with "~".
bool startsWithTilde(const wxString& text);

// The path with a leading "~" (the home directory) or "~name" (that account's home)
// replaced; the separator typed after it is kept. Unknown accounts leave the path unchanged.
wxString expandTilde(const wxString& path);

// Home directory of the named account, without trailing separators; empty when unknown.
wxString userHomeDirectory(const wxString& userName);

// The parent of the home directory, computed once per process.
const wxString& usersRootDirectory();
// The parent of the given home directory: "/" for a home directly under the root, empty for an
// empty home, the root itself or a single relative name.
wxString usersRootOf(const wxString& home);

// Which part of a path displayPath returns.
inline constexpr int kDisplayLastComponent = 0;
inline constexpr int kDisplayWholePath = 1;
inline constexpr int kDisplayParentDirectory = 2;

// Text for titles, labels and the clipboard: the last component (mode 0), the whole path
// (mode 1) or the parent directory (mode 2). Modes 1 and 2 write the home as "~" unless
// keepHome is set.
wxString displayPath(const wxString& path, int mode, bool keepHome);

// The text with every %NAME% reference to a set environment variable replaced by its value.
// Unknown names, "%%" and a lone '%' stay as written; values are not expanded again.
wxString expandEnvironment(const wxString& text);

// True when path is absolute (begins with '/'); root receives "/" and rest the path after it.
bool splitPathRoot(const std::string& path, std::string& root, std::string& rest);

// The components of path with empty ones and "." dropped and ".." taking away the one
// before it (nothing above the root).
std::vector<std::string> normalisedComponents(const std::string& path);

// root followed by the components joined with '/'; a root with no components stays "/".
std::string joinLongPath(const std::string& root, const std::vector<std::string>& components);

// path made absolute against base and normalised. An empty path stays empty; a relative
// path with a base that is not absolute comes back unchanged.
std::string resolveLongPath(const std::string& path, const std::string& base);

// The absolute, normalised form of path that every file-system call receives, resolved
// against the current directory as it is at the call.
std::string absoluteLongPath(const std::string& path);

// The same for a toolkit string (converted with the lossless file-name bridge).
std::string wideLongPath(const wxString& path);

// The absolute, normalised form as a toolkit string; an empty path stays empty.
wxString longPathString(const wxString& path);

// True when the bytes hold a NUL, which the system would take as the end of the path:
// such a path names a different file and must be refused, not passed on.
bool pathHasNul(std::string_view path);

// 64-bit hash of the path's exact bytes, the identity of a listing entry made from a path.
std::uint64_t pathIdentityHash(const wxString& path);
// The same hash of a path already in file-system bytes.
std::uint64_t pathBytesIdentityHash(std::string_view fileNameBytes);

}  // namespace tsl
