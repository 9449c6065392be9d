// One pass over an archive for jobs that need the contents of many members: a cached
// extraction plan, an image read through its container reader, or the archive library.
#include "archive/member_contents.h"

#include "archive/archive_entry.h"
#include "archive/container_image.h"
#include "archive/member_header.h"
#include "archive/member_store.h"
#include "archive/nested_open.h"
#include "archive/single_file.h"
#include "core/text.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tsl {

namespace {

// cancel is tested after this many pieces of one member.
constexpr int kPiecesPerPoll = 64;
// Directories an image walk enters below its root.
constexpr int kMaxDirectoryDepth = 127;

bool entryIsDirectory(archive_entry* entry) {
  if (archive_entry_filetype(entry) == AE_IFDIR) return true;
  const char* name = archive_entry_pathname_utf8(entry);
  if (name == nullptr) name = archive_entry_pathname(entry);
  if (name == nullptr) return false;
  const size_t length = std::strlen(name);
  return length > 0 && name[length - 1] == '/';
}

// Ends a member whose data broke off.
bool memberCutShort(const MemberBrokenCallback& memberBroken,
                    const MemberDoneCallback& memberDone) {
  if (memberBroken) return memberBroken();
  return !memberDone || memberDone();
}

// Whether the plan can give every member's bytes: a file it did not keep is given only when
// the archive records it as empty. A member whose size was not recorded (a file compressed on
// its own, a ZIP member written to a pipe) is read from the archive instead, never handed on
// as empty.
bool planHoldsEveryFile(const ArchiveMemberStore::Plan& plan) {
  return std::all_of(plan.begin(), plan.end(), [](const ArchiveMemberStore::PlanEntry& entry) {
    const ArchiveMemberHeader& header = entry.header;
    if (header.isDirectory || header.isSymlink || header.unsafePath ||
        header.special != ArchiveMemberHeader::Special::None || entry.kept())
      return true;
    return header.sizeKnown && header.size == 0;
  });
}

bool walkPlan(const ArchiveMemberStore::Plan& plan, const MemberByteSink& sink,
              const MemberDoneCallback& memberDone, const CancelToken& cancel,
              const MemberActionCallback& action) {
  for (const ArchiveMemberStore::PlanEntry& entry : plan) {
    if (!cancel.keepGoing()) return true;
    if (action) {
      const MemberAction answer = action(entry.header);
      if (answer == MemberAction::Skip) continue;
      if (answer == MemberAction::Stop) return true;
    } else if (entry.header.isDirectory) {
      continue;
    }
    const std::shared_ptr<const std::string> held = entry.contents();
    // Kept bytes that cannot be read back must not come out as a complete, shorter member.
    if (!held && entry.kept()) return false;
    if (held && !held->empty()) {
      const std::string& bytes = *held;
      int slices = 0;
      for (size_t at = 0; at < bytes.size(); at += kArchiveChunkSize) {
        const size_t length = std::min(kArchiveChunkSize, bytes.size() - at);
        if (sink && !sink(bytes.data() + at, length)) return true;
        if (++slices % kPiecesPerPoll == 0 && !cancel.keepGoing()) return true;
      }
    }
    if (memberDone && !memberDone()) return true;
  }
  return true;
}

bool walkArchive(archive* handle, const ArchiveLocation& location, const MemberByteSink& sink,
                 const MemberDoneCallback& memberDone, const CancelToken& cancel,
                 const MemberActionCallback& action, const MemberBrokenCallback& memberBroken) {
  ZipModeFixup fixup(location);
  std::vector<char> piece(kArchiveChunkSize);
  archive_entry* entry = nullptr;
  for (;;) {
    const int result = archive_read_next_header(handle, &entry);
    if (result == ARCHIVE_EOF) return true;
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) return false;
    if (!cancel.keepGoing()) return true;
    nameSingleFileEntry(handle, entry, location.leafName());
    if (action) {
      ArchiveMemberHeader header = memberHeaderFromEntry(entry);
      fixup.apply(handle, entry, header);
      const MemberAction answer = action(header);
      if (answer == MemberAction::Stop) return true;
      if (answer == MemberAction::Skip) continue;
    } else if (entryIsDirectory(entry)) {
      continue;
    }
    int pieces = 0;
    bool broken = false;
    for (;;) {
      const la_ssize_t got = archive_read_data(handle, piece.data(), piece.size());
      // An error inside the data ends the member; the next header read may report it too.
      if (got < 0) broken = true;
      if (got <= 0) break;
      if (sink && !sink(piece.data(), static_cast<size_t>(got))) return true;
      if (++pieces % kPiecesPerPoll == 0 && !cancel.keepGoing()) return true;
    }
    if (broken) {
      if (!memberCutShort(memberBroken, memberDone)) return true;
    } else if (memberDone && !memberDone()) {
      return true;
    }
  }
}

// Reads one image member through the sink; "stopped" when the sink said stop or cancel was
// raised. False when the member could not be read to its end.
bool readContainerItem(const ContainerReader& reader, const wxString& path,
                       const MemberByteSink& sink, const CancelToken& cancel, bool& stopped) {
  return reader.readMember(
             path,
             [&](const char* data, size_t length) {
               if ((!sink || sink(data, length)) && cancel.keepGoing()) return true;
               stopped = true;
               return false;
             },
             nullptr) ||
         stopped;
}

// Ends an image member once read; false when the walk is to stop.
bool endContainerItem(bool whole, const MemberDoneCallback& memberDone,
                      const MemberBrokenCallback& memberBroken) {
  if (!whole) return memberCutShort(memberBroken, memberDone);
  return !memberDone || memberDone();
}

struct DirWalk {
  const ContainerReader& reader;
  const MemberByteSink& sink;
  const MemberDoneCallback& memberDone;
  const CancelToken& cancel;
  const MemberActionCallback& action;
  const MemberBrokenCallback& memberBroken;
  bool stopped = false;
  int depth = 0;

  void visit(const wxString& dir) {
    if (stopped || depth > kMaxDirectoryDepth) return;
    ++depth;
    std::vector<ContainerReader::Item> items;
    reader.listDir(dir, [&items](const ContainerReader::Item& item) { items.push_back(item); });
    for (const ContainerReader::Item& item : items) {
      if (!cancel.keepGoing()) {
        stopped = true;
        break;
      }
      bool read = !item.isDirectory;
      if (action) {
        const MemberAction answer = action(memberHeaderFromItem(item));
        if (answer == MemberAction::Stop) {
          stopped = true;
          break;
        }
        read = read && answer == MemberAction::Read;
      }
      if (read) {
        const bool whole = readContainerItem(reader, item.path, sink, cancel, stopped);
        if (stopped) break;
        if (!endContainerItem(whole, memberDone, memberBroken)) {
          stopped = true;
          break;
        }
      }
      if (item.isDirectory) {
        visit(item.path);
        if (stopped) break;
      }
    }
    --depth;
  }
};

}  // namespace

static bool forEachContainerMemberByDir(const ContainerReader& reader, const MemberByteSink& sink,
                                        const MemberDoneCallback& memberDone,
                                        const CancelToken& cancel,
                                        const MemberActionCallback& action,
                                        const MemberBrokenCallback& memberBroken) {
  DirWalk walk{reader, sink, memberDone, cancel, action, memberBroken};
  walk.visit(wxString());
  return true;
}

static bool forEachContainerMemberContent(const ContainerReader& reader, const MemberByteSink& sink,
                                          const MemberDoneCallback& memberDone,
                                          const CancelToken& cancel,
                                          const MemberActionCallback& action,
                                          const MemberBrokenCallback& memberBroken) {
  if (reader.listsByDirectory())
    return forEachContainerMemberByDir(reader, sink, memberDone, cancel, action, memberBroken);
  std::vector<ContainerReader::Item> items;
  reader.walkAll([&items](const ContainerReader::Item& item) { items.push_back(item); }, cancel);
  for (const ContainerReader::Item& item : items) {
    if (!cancel.keepGoing()) break;
    if (action) {
      const MemberAction answer = action(memberHeaderFromItem(item));
      if (answer == MemberAction::Stop) break;
      if (answer == MemberAction::Skip) continue;
    }
    if (item.isDirectory) continue;
    bool stopped = false;
    const bool whole = readContainerItem(reader, item.path, sink, cancel, stopped);
    if (stopped) break;
    if (!endContainerItem(whole, memberDone, memberBroken)) break;
  }
  return true;
}

bool forEachMemberContent(const ArchiveLocation& location, const MemberByteSink& sink,
                          const MemberDoneCallback& memberDone, const CancelToken& cancel,
                          const MemberActionCallback& action,
                          const MemberBrokenCallback& memberBroken) {
  if (std::shared_ptr<const ArchiveMemberStore::Plan> plan =
          ArchiveMemberStore::instance().plan(location);
      plan && planHoldsEveryFile(*plan))
    return walkPlan(*plan, sink, memberDone, cancel, action);

  if (location.members.empty()) {
    if (auto reader = openContainerReader(location.archivePath))
      return forEachContainerMemberContent(*reader, sink, memberDone, cancel, action, memberBroken);
    const std::string file = toFileName(location.archivePath);
    archive* handle = openArchiveHandle(
        [&file](archive* opening) {
          return archive_read_open_filename(opening, file.c_str(), 65536) == ARCHIVE_OK
                     ? ARCHIVE_OK
                     : ARCHIVE_FATAL;
        },
        location.leafName());
    if (handle == nullptr) return false;
    const bool walked =
        walkArchive(handle, location, sink, memberDone, cancel, action, memberBroken);
    archive_read_free(handle);
    return walked;
  }

  std::unique_ptr<OpenedArchive> opened = openArchiveAt(location, cancel);
  if (!opened) return false;
  if (opened->container)
    return forEachContainerMemberContent(*opened->container, sink, memberDone, cancel, action,
                                         memberBroken);
  if (opened->reader == nullptr) return false;
  return walkArchive(opened->reader, location, sink, memberDone, cancel, action, memberBroken);
}

}  // namespace tsl
