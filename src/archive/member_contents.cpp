// One pass over an archive for jobs that need the contents of many members: a cached
// extraction plan, an image read through its container reader, or the archive library.
#include "archive/member_contents.h"

#include "archive/archive_entry.h"
#include "archive/archive_input.h"
#include "archive/container_image.h"
#include "archive/gzip_check.h"
#include "archive/member_header.h"
#include "archive/member_store.h"
#include "archive/nested_open.h"
#include "archive/single_file.h"
#include "archive/unpacked_input.h"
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
bool memberCutShort(const MemberBrokenCallback& memberBroken, const MemberDoneCallback& memberDone,
                    const MemberBreak& why = {}) {
  if (memberBroken) return memberBroken(why);
  return !memberDone || memberDone();
}

MemberBreak breakOf(archive* handle, bool encrypted) {
  MemberBreak why;
  bool failedCheck = false;
  why.detail = archiveStreamFailure(handle, &failedCheck);
  if (encrypted)
    why.kind = MemberBreak::Kind::Encrypted;
  else if (failedCheck || namesFailedCheck(why.detail))
    why.kind = MemberBreak::Kind::Damaged;
  return why;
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

// The archive file as a walk with checks reads it: how far it has got, for the consumer's
// progress while a long stretch is read with nothing to hand on (members passed over on the
// way to the stream's check), and a cancel that takes effect inside such a stretch.
class WatchedInput final : public ArchiveInput {
 public:
  WatchedInput(std::unique_ptr<ArchiveInput> inner, const CancelToken& cancel,
               const MemberChecks& checks)
      : inner_(std::move(inner)), cancel_(cancel), checks_(checks) {}

  std::int64_t size() const override { return inner_->size(); }
  bool seekable() const override { return inner_->seekable(); }
  std::int64_t position() const override { return inner_->position(); }
  bool seek(std::int64_t offset) override { return inner_->seek(offset); }
  std::int64_t read(void* buffer, size_t count) override {
    if (!cancel_.keepGoing()) return -1;
    const std::int64_t got = inner_->read(buffer, count);
    const std::int64_t at = inner_->position();
    if (checks_.reading && (at < reported_ || at - reported_ >= kReportEvery)) {
      reported_ = at;
      checks_.reading(at, std::max<std::int64_t>(size(), 0));
    }
    return got;
  }
  // Whether every byte of the file has been read.
  bool readThrough() const { return size() >= 0 && position() >= size(); }

 private:
  static constexpr std::int64_t kReportEvery = 4 << 20;
  std::unique_ptr<ArchiveInput> inner_;
  const CancelToken& cancel_;
  const MemberChecks& checks_;
  std::int64_t reported_ = 0;
};

// What a walk knows of the stream it reads the archive out of.
struct WalkStream {
  // The stream unpacked apart from the archive's reader, which can be read on to its end.
  UnpackedInput* unpacked = nullptr;
  const WatchedInput* file = nullptr;
  const MemberChecks* checks = nullptr;
  // The stream says it carries no check of its data: there is nothing to hold members for.
  bool carriesNoCheck = false;
};

// Whether a compressed stream's first bytes say it carries no check of its data: a zstd frame
// without a checksum (the archive library writes them so), an xz stream whose check is none.
// The first frame speaks for the stream: the tools write every frame of a stream alike.
bool carriesNoCheck(ArchiveInput& file) {
  static constexpr char kZstd[] = {'\x28', '\xb5', '\x2f', '\xfd'};
  static constexpr char kXz[] = {'\xfd', '7', 'z', 'X', 'Z', '\0'};
  if (!file.rewind()) return false;
  const std::string head = readUpTo(file, 8);
  file.rewind();
  const auto byte = [&head](size_t at) { return static_cast<unsigned char>(head[at]); };
  if (head.size() >= 5 && std::memcmp(head.data(), kZstd, sizeof kZstd) == 0)
    return (byte(4) & 0x04) == 0;
  if (head.size() >= 8 && std::memcmp(head.data(), kXz, sizeof kXz) == 0)
    return (byte(7) & 0x0f) == 0;
  return false;
}

MemberBreak breakIn(archive* handle, bool encrypted, const WalkStream& stream) {
  if (stream.unpacked == nullptr || stream.unpacked->failure().empty())
    return breakOf(handle, encrypted);
  MemberBreak why;
  why.detail = stream.unpacked->failure();
  if (encrypted)
    why.kind = MemberBreak::Kind::Encrypted;
  else if (namesFailedCheck(why.detail))
    why.kind = MemberBreak::Kind::Damaged;
  return why;
}

// Reads on past the archive's end to the end of the stream around it and its checks.
bool finishStream(archive* handle, const WalkStream& stream, const CancelToken& cancel) {
  if (!finishArchiveStream(handle, cancel)) return false;
  return stream.unpacked == nullptr || stream.unpacked->finish(cancel);
}

bool walkArchive(archive* handle, const ArchiveLocation& location, const MemberByteSink& sink,
                 const MemberDoneCallback& memberDone, const CancelToken& cancel,
                 const MemberActionCallback& action, const MemberBrokenCallback& memberBroken,
                 const WalkStream& stream = {}) {
  ZipModeFixup fixup(location);
  std::vector<char> piece(kArchiveChunkSize);
  archive_entry* entry = nullptr;
  bool first = true;
  const MemberChecks* checks = stream.checks;
  // Compressed, or covered by a check that lies past the members: the stream unpacked apart,
  // the member of an outer archive that this one is read out of.
  const bool compressed =
      stream.unpacked != nullptr || archiveCheckedLater(handle) ||
      (archive_filter_count(handle) > 1 && archive_filter_code(handle, 0) != ARCHIVE_FILTER_NONE);
  // With checks, a member read out of a compressed stream is done as soon as its data ends,
  // and held until the check that covers it is read: at the latest, the stream's end.
  const bool holding = checks != nullptr && compressed && !stream.carriesNoCheck;
  int held = 0;
  const auto settle = [&](bool passed, const MemberBreak& why) {
    if (held == 0) return true;
    held = 0;
    return !checks->settled || checks->settled(passed, why);
  };
  // A check that failed where the walk cannot read on: what it covers is named through settled,
  // and the walk counts as read through when the whole file was.
  const auto checkFailed = [&](const MemberBreak& why, bool atEnd) {
    settle(false, why);
    return atEnd || (stream.file != nullptr && stream.file->readThrough());
  };
  // Without checks, a member read to its end out of a compressed stream is done only once the
  // archive reads on past it: the stream's check of data already handed on (xz's block check,
  // zstd's checksum, the gzip trailer after a tar's end) fails on the next header read, and
  // fails that member.
  bool pending = false;
  bool pendingEncrypted = false;
  std::int64_t retriedAt = -1;
  unsigned retries = 0;
  bool passedOver = false;
  for (;;) {
    const int result = archive_read_next_header(handle, &entry);
    // A header that fails its own check: the library has passed over it and looks for the
    // next one from the following block, as the listing goes on past it, so the members listed
    // past it are reached; the walk still ends as one whose header could not be read. One that
    // moves on no further ends the walk there.
    if (result == ARCHIVE_RETRY) {
      const std::int64_t at = archive_filter_bytes(handle, 0);
      if (at != retriedAt) {
        retriedAt = at;
        passedOver = true;
        if (++retries % kPiecesPerPoll == 0 && !cancel.keepGoing()) return true;
        continue;
      }
    }
    // A header reached past bytes that were none (a damaged cpio header): the members past it
    // are reached, and the walk ends as one whose header could not be read.
    if (headerFoundPastDamage(handle, result)) passedOver = true;
    const bool atEnd = result == ARCHIVE_EOF;
    const bool readOn = atEnd ? finishStream(handle, stream, cancel)
                              : (result == ARCHIVE_OK || result == ARCHIVE_WARN);
    // A cancel inside the input fails the read.
    if (!readOn && checks != nullptr && !cancel.keepGoing()) return true;
    if (first && holding && checks->holding) checks->holding();
    if (pending) {
      pending = false;
      if (!readOn) {
        if (!memberCutShort(memberBroken, memberDone, breakIn(handle, pendingEncrypted, stream)))
          return true;
        return atEnd;
      }
      if (memberDone && !memberDone()) return true;
    }
    if (atEnd && first && readsEmptySingleFile(handle, location.leafName())) {
      // The one empty member the library does not give: done as soon as it is chosen, or
      // failed by name when the stream's check fails.
      std::unique_ptr<archive_entry, void (*)(archive_entry*)> empty(
          newEmptySingleFileEntry(handle, location.leafName(),
                                  location.members.empty() ? location.archivePath : wxString()),
          archive_entry_free);
      const MemberAction answer =
          !empty ? MemberAction::Skip
                 : (action ? action(memberHeaderFromEntry(empty.get())) : MemberAction::Read);
      if (answer == MemberAction::Stop) return true;
      if (answer == MemberAction::Read) {
        if (!readOn) {
          const MemberBreak why = breakIn(handle, false, stream);
          memberCutShort(memberBroken, memberDone, why);
          return why.kind == MemberBreak::Kind::Damaged;
        }
        if (holding) ++held;
        if (memberDone && !memberDone()) return true;
      }
    }
    first = false;
    if (!readOn) {
      if (checks != nullptr) {
        const MemberBreak why = breakIn(handle, false, stream);
        if (why.kind == MemberBreak::Kind::Damaged) return checkFailed(why, atEnd);
      }
      return false;
    }
    if (atEnd) {
      settle(true, {});
      return !passedOver;
    }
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
    const bool encrypted = archive_entry_is_data_encrypted(entry) != 0;
    if (!broken && archiveStreamDamaged(handle)) broken = true;
    if (broken) {
      if (checks != nullptr && !cancel.keepGoing()) return true;
      const MemberBreak why = breakIn(handle, encrypted, stream);
      // The check that failed covers what is held as well, unless it is the member's own.
      if (holding && why.kind == MemberBreak::Kind::Damaged && !archiveMemberCheckFailed(handle) &&
          !settle(false, why))
        return true;
      if (!memberCutShort(memberBroken, memberDone, why)) return true;
    } else if (holding) {
      ++held;
      if (memberDone && !memberDone()) return true;
    } else if (compressed) {
      pending = true;
      pendingEncrypted = encrypted;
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

namespace {

// Whether a plan may stand in for the archive in a walk with checks: kept while listing an
// archive inside a stream whose checks that listing read (a gzip's, which the listing reads to
// its end), or inside no stream at all. The listing of another compressed stream stops at the
// archive's end, before the stream's last check.
bool planChecked(const ArchiveLocation& location) {
  if (!location.members.empty()) return true;
  std::unique_ptr<ArchiveInput> file = FileInput::open(location.archivePath);
  if (!file) return false;
  // Enough for every filter's signature; a head the library cannot unpack is no plain one.
  const std::string head = readUpTo(*file, kArchiveChunkSize);
  if (CheckedGzipInput::startsGzip(head)) return true;
  archive* handle = archive_read_new();
  if (handle == nullptr) return false;
  archive_read_support_filter_all(handle);
  archive_read_support_format_raw(handle);
  const bool plain = archive_read_open_memory(handle, head.data(), head.size()) == ARCHIVE_OK &&
                     archive_filter_count(handle) <= 1;
  archive_read_free(handle);
  return plain;
}

// Whether the handle, at its first header, reads a tar that lies inside a compressed stream
// other than gzip (whose check the program reads itself): such a tar is read again out of an
// UnpackedInput, which can read on to the stream's end.
bool wantsUnpacking(archive* handle) {
  if (archive_filter_count(handle) <= 1) return false;
  const int filter = archive_filter_code(handle, 0);
  if (filter == ARCHIVE_FILTER_NONE || filter == ARCHIVE_FILTER_GZIP) return false;
  archive_entry* entry = nullptr;
  const int result = archive_read_next_header(handle, &entry);
  if (result != ARCHIVE_OK && result != ARCHIVE_WARN) return false;
  return (archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR;
}

la_ssize_t readUnpacked(archive* handle, void* data, const void** block) {
  auto* input = static_cast<UnpackedInput*>(data);
  const char* view = nullptr;
  const std::int64_t got = input->readView(&view);
  if (got < 0) {
    archive_set_error(handle, EIO, "%s", input->failure().c_str());
    return ARCHIVE_FATAL;
  }
  *block = view;
  return static_cast<la_ssize_t>(got);
}

// A tar reader over the unpacked stream, which takes its blocks where they lie: the stream's
// bytes are not copied once more on their way.
archive* openTarReader(UnpackedInput& input) {
  archive* handle = archive_read_new();
  if (handle == nullptr) return nullptr;
  archive_read_support_format_tar(handle);
  archive_read_set_callback_data(handle, &input);
  archive_read_set_read_callback(handle, readUnpacked);
  if (archive_read_open1(handle) != ARCHIVE_OK) {
    archive_read_free(handle);
    return nullptr;
  }
  return handle;
}

// A walk with checks of an archive file: read through a WatchedInput, and out of an
// UnpackedInput when the stream around the archive has checks only its end holds.
bool walkCheckedFile(const ArchiveLocation& location, const MemberByteSink& sink,
                     const MemberDoneCallback& memberDone, const CancelToken& cancel,
                     const MemberActionCallback& action, const MemberBrokenCallback& memberBroken,
                     const MemberChecks& checks) {
  std::unique_ptr<ArchiveInput> opened = FileInput::open(location.archivePath);
  if (!opened) return false;
  WatchedInput file(std::move(opened), cancel, checks);
  archive* probe = openArchiveReader(file, location.leafName());
  if (probe == nullptr) return false;
  const bool unpack = wantsUnpacking(probe);
  archive_read_free(probe);
  WalkStream stream;
  stream.file = &file;
  stream.checks = &checks;
  stream.carriesNoCheck = carriesNoCheck(file);
  std::unique_ptr<UnpackedInput> unpacked;
  if (unpack) {
    unpacked = UnpackedInput::open(file);
    if (!unpacked) return false;
    stream.unpacked = unpacked.get();
  }
  // Any other archive inside such a stream (a cpio, a zip) is unpacked apart by its reader.
  archive* handle =
      unpacked ? openTarReader(*unpacked) : openArchiveReader(file, location.leafName(), true);
  if (handle == nullptr) return false;
  const bool walked =
      walkArchive(handle, location, sink, memberDone, cancel, action, memberBroken, stream);
  archive_read_free(handle);
  return walked;
}

}  // namespace

bool forEachMemberContent(const ArchiveLocation& location, const MemberByteSink& sink,
                          const MemberDoneCallback& memberDone, const CancelToken& cancel,
                          const MemberActionCallback& action,
                          const MemberBrokenCallback& memberBroken, const MemberChecks* checks) {
  if (std::shared_ptr<const ArchiveMemberStore::Plan> plan =
          ArchiveMemberStore::instance().plan(location);
      plan && planHoldsEveryFile(*plan) && (checks == nullptr || planChecked(location)))
    return walkPlan(*plan, sink, memberDone, cancel, action);

  if (location.members.empty()) {
    if (auto reader = openContainerReader(location.archivePath))
      return forEachContainerMemberContent(*reader, sink, memberDone, cancel, action, memberBroken);
    if (checks != nullptr)
      return walkCheckedFile(location, sink, memberDone, cancel, action, memberBroken, *checks);
    // Through an input of the program's own, which checks a gzip stream as it is read.
    archive* handle = openArchiveReader(FileInput::open(location.archivePath), location.leafName());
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
  WalkStream stream;
  stream.checks = checks;
  return walkArchive(opened->reader, location, sink, memberDone, cancel, action, memberBroken,
                     stream);
}

MemberBreak memberBreakOf(archive* handle, bool encrypted) { return breakOf(handle, encrypted); }

}  // namespace tsl
