#include "preview/prepare/viewer_bundle.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace tsl {
namespace {

struct ProgramBundle {
  std::mutex mutex;
  std::string path;
  std::unique_ptr<ViewerBundle> bundle;  // made by the first look-up, then kept for good
};

// Never destroyed: the thread that loads the web module may still be reading the bundle when
// the process exits, and a static destroyed under it would be read after it was freed.
ProgramBundle& programBundle() {
  static ProgramBundle* const bundle = new ProgramBundle;
  return *bundle;
}

// The bytes of the entry the reader stands at; false when the archive is damaged there. Read
// in pieces rather than by the size the header claims, which a damaged header may inflate.
bool readEntryBytes(archive* reader, std::string& bytes) {
  char piece[64 * 1024];
  for (;;) {
    const la_ssize_t got = archive_read_data(reader, piece, sizeof piece);
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(piece, static_cast<std::size_t>(got));
  }
}

}  // namespace

ViewerBundle::ViewerBundle(std::string path) : path_(std::move(path)) {}

const std::string* ViewerBundle::member(const std::string& name) {
  std::call_once(loaded_, [this] { load(); });
  const auto found = members_.find(name);
  return found == members_.end() ? nullptr : &found->second;
}

std::size_t ViewerBundle::size() {
  std::call_once(loaded_, [this] { load(); });
  return members_.size();
}

void ViewerBundle::load() {
  if (path_.empty()) return;
  // Not blocking and regular files only: a FIFO put in its place must not hang the first page.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat facts {};
  if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
    ::close(fd);
    return;
  }
  archive* reader = archive_read_new();
  if (reader == nullptr) {
    ::close(fd);
    return;
  }
  // Only what the bundle is made with: no other format or filter gets to look at it.
  archive_read_support_filter_gzip(reader);
  archive_read_support_format_tar(reader);
  if (archive_read_open_fd(reader, fd, 64 * 1024) == ARCHIVE_OK) {
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
      const char* pathName = archive_entry_pathname(entry);
      if (archive_entry_filetype(entry) != AE_IFREG || pathName == nullptr || *pathName == 0)
        continue;
      std::string name = pathName;
      if (name.size() > 2 && name.starts_with("./")) name.erase(0, 2);
      std::string bytes;
      if (!readEntryBytes(reader, bytes)) continue;
      // The first of two entries of one name wins, as a reader that stops at it would see.
      members_.try_emplace(std::move(name), std::move(bytes));
    }
  }
  archive_read_free(reader);
  ::close(fd);
}

void setViewerBundlePath(std::string path) {
  ProgramBundle& program = programBundle();
  const std::lock_guard lock(program.mutex);
  if (!program.bundle) program.path = std::move(path);
}

const std::string* viewerBundleMember(const std::string& name) {
  ProgramBundle& program = programBundle();
  ViewerBundle* bundle;
  {
    const std::lock_guard lock(program.mutex);
    if (!program.bundle) program.bundle = std::make_unique<ViewerBundle>(program.path);
    bundle = program.bundle.get();
  }
  return bundle->member(name);
}

}  // namespace tsl
