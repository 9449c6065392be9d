/*
 * Rewrites path text for display and for system calls. displayPath and tildePath trim a path and
 * shorten it where isWithinDirectory finds it below a home, and expandTilde turns the short form
 * back into a full one. absoluteLongPath goes the other way: it splits off the root, resolves the
 * components as text and joins them again. Homes are looked up in the environment or the account
 * database at each call, while the users root is the one value kept between calls.
 */
#include "core/paths.h"

#include "core/text.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tsl {

namespace {

constexpr wxChar kSeparator = '/';

// The home field of an account database entry, or empty. The reentrant lookups keep this
// safe on job threads; the buffer grows for databases with long entries.
template <typename Lookup>
std::string accountHomeBy(Lookup lookup) {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  size_t size = suggested > 0 ? static_cast<size_t>(suggested) : 16384;
  // From 16384 the size doubles on each ERANGE up to 1048576, which is still tried; past that the
  // lookup gives up and returns empty.
  while (size <= (size_t{1} << 20)) {
    std::unique_ptr<char[]> buffer(new char[size]);
    passwd entry{};
    passwd* found = nullptr;
    const int rc = lookup(&entry, buffer.get(), size, &found);
    if (rc == ERANGE) {
      size *= 2;
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return {};
    // pw_dir points into buffer, so it is copied into the returned string before buffer is freed.
    return found->pw_dir;
  }
  return {};
}

std::string accountHome(const std::string& name) {
  // c_str() would end at an embedded NUL and look up a different, shorter name.
  if (name.empty() || pathHasNul(name)) return {};
  return accountHomeBy([&name](passwd* entry, char* buffer, size_t size, passwd** found) {
    return getpwnam_r(name.c_str(), entry, buffer, size, found);
  });
}

std::string ownAccountHome() {
  return accountHomeBy([](passwd* entry, char* buffer, size_t size, passwd** found) {
    return getpwuid_r(getuid(), entry, buffer, size, found);
  });
}

// The home directory without trailing separators: $HOME as the shell sees it, else the
// account database's entry. Read on every call so a changed environment takes effect.
wxString homeDirectory() {
  const char* home = std::getenv("HOME");
  const std::string bytes =
      (home != nullptr && *home != '\0') ? std::string(home) : ownAccountHome();
  if (bytes.empty()) return {};
  return trimTrailingSeparators(fromFileName(bytes));
}

bool isAllSeparators(const wxString& text) {
  if (text.empty()) return false;
  for (wxChar c : text) {
    if (c != kSeparator) return false;
  }
  return true;
}

bool lookUpEnvironment(const wxString& name, wxString& value) {
  const std::string key = toFileName(name);
  // No variable name can contain '=', and a NUL would cut the key short and read another variable.
  // value is left untouched on failure.
  if (key.empty() || pathHasNul(key) || key.find('=') != std::string::npos) return false;
  const char* found = std::getenv(key.c_str());
  if (found == nullptr) return false;
  value = fromFileName(found);
  return true;
}

std::string currentDirectory() {
  // With a null buffer getcwd allocates the result with malloc, hence std::free as the deleter; a
  // failure gives null and so an empty string.
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  return cwd ? std::string(cwd.get()) : std::string();
}

}  // namespace

wxString trimTrailingSeparators(const wxString& path) {
  size_t length = path.length();
  while (length > 1 && path[length - 1] == kSeparator) --length;
  return length == path.length() ? path : path.Left(length);
}

wxString lastPathComponent(const wxString& path) {
  const wxString trimmed = trimTrailingSeparators(path);
  const size_t slash = trimmed.rfind(kSeparator);
  return slash == wxString::npos || trimmed.length() == 1 ? trimmed : trimmed.Mid(slash + 1);
}

bool isWithinDirectory(const wxString& path, const wxString& base, wxString& remainder) {
  // Cleared before path and base are read, so remainder must not be the same object as either;
  // after a false return it is empty.
  remainder.clear();
  if (base.empty() || path.empty()) return false;
  const wxString trimmedBase = trimTrailingSeparators(base);
  // The root cannot lose its separator, so it is matched on its own: everything absolute
  // lies below it, and the remainder keeps the leading separator like any other.
  if (isAllSeparators(trimmedBase)) {
    if (path[0] != kSeparator) return false;
    if (!isAllSeparators(path)) remainder = path;
    return true;
  }
  if (!path.StartsWith(trimmedBase)) return false;
  wxString rest = path.Mid(trimmedBase.length());
  if (!rest.empty() && rest[0] != kSeparator) return false;
  remainder = rest;
  return true;
}

wxString tildePath(const wxString& path) { return tildePath(path, usersRootDirectory()); }

wxString tildePath(const wxString& path, const wxString& usersRoot) {
  if (path.empty()) return path;
  // Only the abbreviated forms use the trimmed text: with the home at /home/me, "/home/me/"
  // becomes "~", while a path that is not abbreviated keeps its trailing slash.
  const wxString trimmed = trimTrailingSeparators(path);
  const wxString home = homeDirectory();
  wxString remainder;
  // A home of "/" would turn every path into "~/…": that abbreviates nothing.
  if (!home.empty() && !isAllSeparators(home) && isWithinDirectory(trimmed, home, remainder)) {
    return "~" + remainder;
  }

  // With the root as the users root (an account whose home is /root), every top-level
  // directory would be a candidate and system accounts living there (bin at /bin) would
  // turn ordinary paths into ~bin/…; only a real users folder gets this treatment.
  if (usersRoot.empty() || isAllSeparators(usersRoot)) return path;
  if (!isWithinDirectory(trimmed, usersRoot, remainder) || remainder.empty()) return path;
  // For "/home/ann/x" under "/home" remainder is "/ann/x", nameEnd is 4 and name is "ann"; the
  // search starts at 1 to pass over the leading slash.
  const size_t nameEnd = remainder.find(kSeparator, 1);
  const wxString name = remainder.Mid(1, nameEnd == wxString::npos ? wxString::npos : nameEnd - 1);
  if (name.empty() || name == "." || name == "..") return path;
  // usersRoot must come without a trailing slash, or candidate gets a doubled one and does not
  // match an owner such as "/home/ann".
  const wxString candidate = usersRoot + remainder[0] + name;
  const wxString owner = userHomeDirectory(name);
  // The folder name alone proves nothing: the account's recorded home must be this very folder, so
  // that expandTilde turns ~name back into the same path.
  if (owner.empty() || owner != candidate) return path;
  return "~" + name + remainder.Mid(1 + name.length());
}

bool startsWithTilde(const wxString& text) { return !text.empty() && text[0] == '~'; }

wxString expandTilde(const wxString& path) {
  if (!startsWithTilde(path)) return path;
  const wxString typed = path.Mid(1);
  const size_t separator = typed.find(kSeparator);
  // "~ann/x" splits into name "ann" and rest "/x"; "~/x" gives an empty name, which selects the
  // user's own home.
  const wxString name = separator == wxString::npos ? typed : typed.Left(separator);
  const wxString rest = separator == wxString::npos ? wxString() : typed.Mid(separator);
  const wxString home = name.empty() ? homeDirectory() : userHomeDirectory(name);
  if (home.empty()) return path;
  // The root as home would give "//x"; its own separator already separates.
  if (isAllSeparators(home) && !rest.empty()) return rest;
  return home + rest;
}

wxString userHomeDirectory(const wxString& userName) {
  const std::string home = accountHome(toFileName(userName));
  if (home.empty()) return {};
  return trimTrailingSeparators(fromFileName(home));
}

wxString usersRootOf(const wxString& typedHome) {
  const wxString home = trimTrailingSeparators(typedHome);
  const size_t last = home.rfind(kSeparator);
  if (home.empty() || isAllSeparators(home) || last == wxString::npos) return wxString();
  // For "/home/me" last is 5 and the result is "/home"; for "/root" last is 0, where Left(0) would
  // lose the root.
  if (last == 0) return wxString(kSeparator);
  return trimTrailingSeparators(home.Left(last));
}

const wxString& usersRootDirectory() {
  // Initialised once, even when threads race for it; a later change of $HOME reaches homeDirectory
  // but not this value.
  static const wxString root = usersRootOf(homeDirectory());
  return root;
}

wxString displayPath(const wxString& path, int mode, bool keepHome) {
  if (path.empty()) return path;
  const wxString trimmed = trimTrailingSeparators(path);
  auto abbreviate = [keepHome](const wxString& text) { return keepHome ? text : tildePath(text); };

  const size_t last = trimmed.rfind(kSeparator);
  if (mode == kDisplayLastComponent) {
    if (last == wxString::npos) return trimmed;
    const wxString name = trimmed.Mid(last + 1);
    return name.empty() ? trimmed : name;  // "/" is its own name
  }
  if (mode == kDisplayParentDirectory) {
    if (last == wxString::npos || isAllSeparators(trimmed)) return abbreviate(trimmed);
    wxString parent = trimTrailingSeparators(trimmed.Left(last));
    // "/usr" has its only slash at 0, so the text before it is empty and the root has to be put
    // back.
    if (parent.empty()) parent = wxString(kSeparator);
    return abbreviate(parent);
  }
  return abbreviate(trimmed);
}

wxString expandEnvironment(const wxString& text) {
  wxString out;
  out.reserve(text.length());
  const size_t length = text.length();
  size_t i = 0;
  while (i < length) {
    const wxChar c = text[i];
    const size_t close = c == '%' ? text.find('%', i + 1) : wxString::npos;
    if (close == wxString::npos) {
      out += c;
      ++i;
      continue;
    }
    const wxString name = text.Mid(i + 1, close - i - 1);
    wxString value;
    if (!name.empty() && lookUpEnvironment(name, value)) {
      out += value;
    } else {
      out += text.Mid(i, close - i + 1);
    }
    // Both signs are used up even when the name is unknown or empty, so a closing one never opens
    // the next reference: "%%HOME%" comes back unchanged.
    i = close + 1;
  }
  return out;
}

bool splitPathRoot(const std::string& path, std::string& root, std::string& rest) {
  if (path.empty() || path[0] != '/') return false;
  // assign(1, c), not a literal: GCC 12 at -O2 warns falsely of an overflow in the inlined
  // literal copy (its bug 105329).
  root.assign(1, '/');
  rest = path;
  return true;
}

// Works on the text alone: "/a/./b/../c" gives a and c, and ".." removes the name before it even
// where that name is a symbolic link.
std::vector<std::string> normalisedComponents(const std::string& path) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + start, end - start);
    if (part == "..") {
      if (!components.empty()) components.pop_back();
    } else if (!part.empty() && part != ".") {
      components.emplace_back(part);
    }
    start = end + 1;
  }
  return components;
}

std::string joinLongPath(const std::string& root, const std::vector<std::string>& components) {
  std::string out = root;
  if (out.empty() || out.back() != '/') out += '/';
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) out += '/';
    out += components[i];
  }
  return out;
}

std::string resolveLongPath(const std::string& path, const std::string& base) {
  if (path.empty()) return {};
  std::string root;
  std::string rest;
  if (splitPathRoot(path, root, rest)) return joinLongPath(root, normalisedComponents(rest));
  if (!splitPathRoot(base, root, rest)) return path;
  // "../x" against "/a/b" becomes "/a/b/../x" and then "/a/x"; an absolute path has already
  // returned above.
  return joinLongPath(root, normalisedComponents(rest + "/" + path));
}

std::string absoluteLongPath(const std::string& path) {
  if (path.empty()) return {};
  if (path[0] == '/') return resolveLongPath(path, {});
  // If the current directory cannot be read the base is empty, and resolveLongPath returns the
  // relative path unchanged.
  return resolveLongPath(path, currentDirectory());
}

std::string wideLongPath(const wxString& path) { return absoluteLongPath(toFileName(path)); }

wxString longPathString(const wxString& path) {
  if (path.empty()) return {};
  return fromFileName(wideLongPath(path));
}

bool pathHasNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

std::uint64_t pathIdentityHash(const wxString& path) {
  return pathBytesIdentityHash(toFileName(path));
}

std::uint64_t pathBytesIdentityHash(std::string_view bytes) {
  constexpr std::uint64_t k = 0xff51afd7ed558ccdULL;
  // Each step of mix can be undone, so from the same h two different words give different results;
  // the outcome also depends on the order of the words.
  auto mix = [](std::uint64_t h, std::uint64_t word) {
    h ^= word;
    h *= k;
    h ^= h >> 29;
    return h;
  };
  // The length is part of the seed because the last word is padded with zeros: "a" and "a"
  // followed by a NUL would otherwise hash alike.
  std::uint64_t h = (static_cast<std::uint64_t>(bytes.size()) ^ 0x9e3779b97f4a7c15ULL) * k;
  h ^= h >> 29;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  size_t offset = 0;
  // Little-endian words regardless of the machine, so the value is the same everywhere.
  auto wordAt = [data](size_t at, size_t count) {
    std::uint64_t w = 0;
    for (size_t b = 0; b < count; ++b) w |= static_cast<std::uint64_t>(data[at + b]) << (8 * b);
    return w;
  };
  for (; offset + 8 <= size; offset += 8) h = mix(h, wordAt(offset, 8));
  if (offset < size) h = mix(h, wordAt(offset, size - offset));
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 29;
  return h;
}

}  // namespace tsl
