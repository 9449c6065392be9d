#include "imageio/font_reads.h"

#include <fontconfig/fontconfig.h>
#include <linux/landlock.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <unordered_set>

namespace tsl {

namespace {

// The font files that may be read, once the reads are held; never changed after.
std::unordered_set<std::string>* readableFonts = nullptr;

// Rights newer kernels know that the system's headers may not name yet.
constexpr std::uint64_t kLandlockTruncate = std::uint64_t{1} << 14;  // version 3
constexpr std::uint64_t kLandlockIoctlDev = std::uint64_t{1} << 15;  // version 5

// Every right over files and folders the kernel's Landlock version knows: each one handled and
// not granted is refused.
std::uint64_t landlockHandledRights(long version) {
  std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
  if (version >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (version >= 3) rights |= kLandlockTruncate;
  if (version >= 5) rights |= kLandlockIoctlDev;
  return rights;
}

// Lets the font files of the set be read (and adds them to allowed); false when the kernel
// refused a rule.
bool allowFontSet(int ruleset, FcFontSet* set, std::unordered_set<std::string>& allowed,
                  FontReads& reads) {
  if (set == nullptr) return true;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
      continue;
    const std::string path(reinterpret_cast<const char*>(file));
    if (allowed.contains(path)) continue;
    // The file a link leads to is the one opened, and the one the rule is for.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) continue;  // gone since fontconfig's cache was made
    // A rule on a folder would let every file below it be read.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      continue;
    }
    struct landlock_path_beneath_attr rule {};
    rule.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE;
    rule.parent_fd = fd;
    const long added =
        ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    ::close(fd);
    if (added != 0) return false;
    if (reads.files++ == 0) reads.someFile = path;
    allowed.insert(path);
  }
  return true;
}

}  // namespace

FontReads holdReadsToFontFiles() {
  FontReads reads;
  const long version =
      ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (version < 1) return reads;
  struct landlock_ruleset_attr attributes {};
  attributes.handled_access_fs = landlockHandledRights(version);
  const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0);
  if (ruleset < 0) return reads;
  FcConfig* config = FcConfigGetCurrent();
  // The fonts are the ones known now: nothing may look for newer ones behind the filter.
  FcConfigSetRescanInterval(config, 0);
  std::unordered_set<std::string> allowed;
  const int fd = static_cast<int>(ruleset);
  const bool ruled = allowFontSet(fd, FcConfigGetFonts(config, FcSetSystem), allowed, reads) &&
                     allowFontSet(fd, FcConfigGetFonts(config, FcSetApplication), allowed, reads);
  reads.held = ruled && ::syscall(SYS_landlock_restrict_self, fd, 0) == 0;
  ::close(fd);
  if (!reads.held) reads = FontReads();
  readableFonts = new std::unordered_set<std::string>();
  if (reads.held) readableFonts->swap(allowed);
  return reads;
}

int decoderAccess(const char* path, int mode) {
  if (readableFonts == nullptr)
    return static_cast<int>(::syscall(SYS_faccessat, AT_FDCWD, path, mode));
  if (path == nullptr) {
    errno = EFAULT;
    return -1;
  }
  if ((mode & (W_OK | X_OK)) == 0 && readableFonts->contains(path)) return 0;
  errno = EACCES;
  return -1;
}

}  // namespace tsl
