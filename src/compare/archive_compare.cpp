/*
 * Compares the part of an archive below one folder with a folder on disk, in two phases. The first
 * merges two maps sorted by name, reports entries found on one side, type mismatches and differing
 * links, and queues regular files present on both sides. The second walks the archive once and
 * diffs each queued file when its data comes by, so content differences follow archive order and
 * come after the other lines. Results leave through the batch, and cancelling ends either phase
 * early.
 */
#include "archive/member_contents.h"
#include "compare/dir_compare.h"
#include "compare/dir_compare_files.h"
#include "compare/line_diff.h"
#include "core/text.h"
#include "platform/dir_reader.h"

#include <fcntl.h>

#include <map>
#include <set>
#include <unordered_map>
#include <utility>

namespace tsl {

namespace {

constexpr std::uint64_t kTextCap = 16 * 1024 * 1024;

struct DiskItem {
  EntryKind kind = EntryKind::File;
  std::string linkTarget;
  std::uint64_t size = 0;
};

using DiskMap = std::map<std::string, DiskItem, Utf16NameLess>;

// Fills the map with paths relative to the compared folder. Subfolders are visited after their
// parent has been read to the end, each opened through the parent's descriptor, so the parent's
// reader must stay open during the recursion. The root is depth 0; a folder at depth 65 is still
// named by its parent, but its contents are not listed.
void listDiskTree(int dirFd, const std::string& relPrefix, int depth, DiskMap& map,
                  DirReaderPtr reader, const CancelToken& cancel) {
  if (depth > 64 || cancel.cancelled() || !reader->isOpen()) return;
  RawDirEntry raw;
  std::vector<std::string> subdirs;
  while (reader->next(raw)) {
    const std::string rel = relPrefix.empty() ? raw.name : relPrefix + "/" + raw.name;
    DiskItem item;
    item.kind = kindOf(raw);
    if (item.kind == EntryKind::Link)
      item.linkTarget = readLinkAt(reader->fd(), raw.name);
    else if (item.kind == EntryKind::File)
      item.size = raw.size;
    if (item.kind == EntryKind::Directory) subdirs.push_back(raw.name);
    map[rel] = std::move(item);
    if (cancel.cancelled()) return;
  }
  (void)dirFd;
  for (const std::string& name : subdirs) {
    if (cancel.cancelled()) return;
    const std::string rel = relPrefix.empty() ? name : relPrefix + "/" + name;
    listDiskTree(reader->fd(), rel, depth + 1, map,
                 openDirReaderAt(reader->fd(), name, reader->directory() + "/" + name), cancel);
  }
}

// A member path relative to the compared folder that stays inside it: no empty, "." or ".."
// component and no leading "/". Anything else would name a disk file outside the folder.
bool isContainedPath(const std::string& rel) {
  // The path is checked one component at a time: "a/../b" fails at its second part and "a//b" at
  // the empty one. "a/" fails too, which is why the caller removes a trailing slash first.
  if (rel.empty() || rel.front() == '/') return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = rel.find('/', start);
    const std::string_view part(rel.data() + start,
                                (end == std::string::npos ? rel.size() : end) - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

struct ContentPair {
  std::string rel;
  std::int64_t archiveSize = 0;
};

std::string unsafeNotice(const wxString& storedPath) {
  return "Skipped archive member with an unsafe name: " + reportName(toFileName(storedPath));
}

}  // namespace

bool compareArchiveWithDisk(const ArchiveSide& side, const std::string& diskDirectory,
                            bool archiveIsA, const CancelToken& cancel, LineBatch& batch) {
  std::vector<ArchiveItem> collected;
  const std::vector<ArchiveItem>* members = &side.members;
  // This is a copy because the walk below may add links to it. Links already known are kept, since
  // emplace does not overwrite.
  auto hardLinks = side.hardLinkTargets;
  // Without a complete member list, the archive is walked for its headers alone. Each member is
  // answered with Skip, so the two content callbacks are just placeholders.
  if (!side.membersComplete) {
    forEachMemberContent(
        side.location, [](const char*, size_t) { return true; }, [] { return true; }, cancel,
        [&](const ArchiveMemberHeader& h) {
          if (h.unsafePath || h.path.empty()) {
            if (!h.storedPath.empty()) batch.add(unsafeNotice(h.storedPath));
          } else {
            collected.push_back({h.path, h.isDirectory, h.isSymlink, h.linkTarget, h.size});
            // The walk's own headers know which members share another's data.
            if (!h.hardlinkTarget.empty() && !h.hardlinkOutside)
              hardLinks.emplace(h.path, h.hardlinkTarget);
          }
          return MemberAction::Skip;
        });
    members = &collected;
    batch.flush(false);
  }

  std::string prefix = toFileName(side.directory);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  if (!prefix.empty()) prefix += '/';

  // The order must be the same as DiskMap's, or the merge below would pair names wrongly. The
  // values point into the member list, which must not change from here on.
  std::map<std::string, const ArchiveItem*, Utf16NameLess> archiveMap;
  for (const ArchiveItem& item : *members) {
    std::string path = toFileName(item.path);
    if (!prefix.empty()) {
      // The prefix ends in a slash, so "docs/" does not match "docs2/x". The folder's own entry,
      // "docs/", is left empty by the erase and is skipped.
      if (path.compare(0, prefix.size(), prefix) != 0) continue;
      path.erase(0, prefix.size());
    }
    if (path.empty()) continue;
    if (!path.empty() && path.back() == '/') path.pop_back();
    if (!isContainedPath(path)) {
      batch.add(unsafeNotice(item.path));
      batch.flush(false);
      continue;
    }
    archiveMap[path] = &item;
  }

  DiskMap diskMap;
  listDiskTree(-1, "", 0, diskMap, openDirReader(diskDirectory), cancel);

  const char* archiveLetter = archiveIsA ? "a" : "b";
  const char* diskLetter = archiveIsA ? "b" : "a";
  std::set<std::string> reportedDirs;
  // Hides what lies below a folder already reported as being on one side. For "a/b/c" it looks up
  // "a" and then "a/b". This relies on the sort order, in which a folder's name comes before the
  // longer paths that begin with it.
  auto belowReported = [&](const std::string& rel) {
    for (std::size_t slash = rel.find('/'); slash != std::string::npos;
         slash = rel.find('/', slash + 1))
      if (reportedDirs.count(rel.substr(0, slash))) return true;
    return false;
  };
  std::unordered_map<std::string, std::vector<ContentPair>> pending;

  auto ia = archiveMap.begin();
  auto id = diskMap.begin();
  while (ia != archiveMap.end() || id != diskMap.end()) {
    if (cancel.cancelled()) break;
    bool inArchive = ia != archiveMap.end();
    bool onDisk = id != diskMap.end();
    // The smaller name is handled alone and the other side waits. With a and c in the archive and
    // b and c on disk, the steps are a (archive), b (disk), then c as a pair.
    if (inArchive && onDisk) {
      if (utf16NameLess(ia->first, id->first))
        onDisk = false;
      else if (utf16NameLess(id->first, ia->first))
        inArchive = false;
    }
    const std::string& rel = inArchive ? ia->first : id->first;
    const ArchiveItem* member = inArchive ? ia->second : nullptr;
    const DiskItem* disk = onDisk ? &id->second : nullptr;
    // Both iterators move on before the tests below, because several of those leave through
    // continue. The name and the pointers stay valid, as map nodes do not move.
    if (inArchive) ++ia;
    if (onDisk) ++id;
    if (belowReported(rel)) continue;
    const std::string shown = reportName(rel);

    if (!inArchive) {
      if (disk->kind == EntryKind::Directory) reportedDirs.insert(rel);
      batch.add(std::string("Only in ") + diskLetter + ": " + shown);
    } else if (!onDisk) {
      if (member->isDirectory) reportedDirs.insert(rel);
      batch.add(std::string("Only in ") + archiveLetter + ": " + shown);
    } else {
      const bool diskDir = disk->kind == EntryKind::Directory;
      const bool diskLink = disk->kind == EntryKind::Link;
      // A special file on disk is reported here whatever the member is, so it never reaches the
      // queue of files to be read.
      if (member->isDirectory != diskDir || member->isLink != diskLink ||
          isSpecialKind(disk->kind)) {
        batch.add("File type differs: " + shown);
      } else if (diskDir) {
        continue;
      } else if (diskLink) {
        // Targets are compared as the bytes they are: "\" is a name character here.
        const std::string archiveTarget = toFileName(member->linkTarget);
        if (archiveTarget == disk->linkTarget) continue;
        batch.add(
            linkDiffersLine(shown, archiveLetter, archiveTarget, diskLetter, disk->linkTarget));
      } else {
        // Hard links are keyed by full archive path, so the prefix goes back on. A link is queued
        // under the member that holds its data: if "docs/b" links to "docs/a", both wait under
        // "docs/a", and one read of that member serves both disk files.
        const std::string memberPath = prefix + rel;
        std::string key = memberPath;
        const auto link = hardLinks.find(fromFileName(memberPath));
        if (link != hardLinks.end()) key = toFileName(link->second);
        pending[key].push_back({rel, member->size});
        continue;
      }
    }
    batch.flush(false);
  }
  // Delivers the first phase's lines now, before the slower reading of contents starts.
  batch.flush(true);

  if (!pending.empty() && !cancel.cancelled()) {
    std::string current;
    std::string content;
    bool tooLarge = false;
    // The three callbacks share current, content and tooLarge: this one resets them for a wanted
    // member, append fills them and done uses them up. The lookup uses count because operator[]
    // would add an empty entry for each member passed.
    auto choose = [&](const ArchiveMemberHeader& h) {
      if (cancel.cancelled()) return MemberAction::Stop;
      if (h.unsafePath || h.path.empty()) return MemberAction::Skip;
      std::string key = toFileName(h.path);
      if (!pending.count(key)) return MemberAction::Skip;
      current = std::move(key);
      content.clear();
      tooLarge = false;
      return MemberAction::Read;
    };
    // The cap is tested before a block is added, so the text can exceed it by part of one block.
    // The flag is set when a block is dropped; until then the text is whole. Reading goes on after
    // that, so that done still runs.
    auto append = [&](const char* data, size_t length) {
      if (content.size() < kTextCap)
        content.append(data, length);
      else
        tooLarge = true;
      return !cancel.cancelled();
    };
    auto done = [&]() {
      const auto found = pending.find(current);
      if (found != pending.end()) {
        for (const ContentPair& pair : found->second) {
          CappedRead disk =
              readRegularFileCapped(AT_FDCWD, diskDirectory + "/" + pair.rel, kTextCap);
          const wxString label = fromUtf8(reportName(pair.rel));
          // The disk file may have been replaced since it was listed, so its kind is checked again
          // on what was opened.
          if (disk.opened && !disk.regular) {
            batch.add("File type differs: " + toUtf8(label));
            batch.flush(false);
            continue;
          }
          const auto diskSize = static_cast<std::int64_t>(disk.size);
          // A listed size of 0 or less gives way to the number of bytes kept: a member listed as 0
          // that delivered 12 bytes counts as 12.
          const std::int64_t archiveSize =
              pair.archiveSize > 0 ? pair.archiveSize : static_cast<std::int64_t>(content.size());
          const std::string shown = toUtf8(label);
          // Text, size and truncation flag must change sides together, so that side a of the diff
          // is the archive exactly when archiveIsA is set.
          batch.addAll(archiveIsA ? diffTexts(content, disk.text, archiveSize, diskSize, tooLarge,
                                              disk.truncated, shown)
                                  : diffTexts(disk.text, content, diskSize, archiveSize,
                                              disk.truncated, tooLarge, shown));
          batch.flush(false);
        }
        // Once erased, a later member with the same path is skipped by choose instead of being
        // compared again.
        pending.erase(found);
      }
      current.clear();
      content.clear();
      return !cancel.cancelled();
    };
    forEachMemberContent(side.location, append, done, cancel, choose);
    batch.flush(true);
  }
  // False means the comparison was cancelled, not that differences were found; those are known
  // only from the batch.
  return !cancel.cancelled();
}

}  // namespace tsl
