/*
 * Walks directory trees into a flat table of records and works out from it which entries a change
 * must touch. walkTree adds the root and reads the directories breadth first, while scanOpened
 * appends the entries to the table and the subdirectories to the queue. A record points to its
 * parent by index and to its name by a place in one shared string; parents stand before their
 * children, which copying relies on. planAttributeChanges turns a finished table into ordered
 * groups, and walkStillCurrent tells whether an older table may be used again. Overflow and
 * unreadable directories are noted in the table, where callers have to look for them.
 */
#include "jobs/plan_walk.h"

#include "core/text.h"
#include "platform/dir_descriptors.h"
#include "platform/dir_reader.h"
#include "platform/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <wx/stopwatch.h>

#include <ctime>

#include <algorithm>
#include <cerrno>

namespace tsl {

namespace {

// The wall clock, not a monotonic one, because walkStillCurrent compares this time with the
// modification times of directories.
std::int64_t systemClockNanoseconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return toNanoseconds(now.tv_sec, now.tv_nsec);
}

bool cancelled(const CancelToken& cancel) { return cancel.cancelled(); }

// Leaves parent, depth and name to addChild. A directory gets size 0, so the space its own listing
// takes does not enter any sum of bytes.
WalkRecord recordFrom(const RawDirEntry& entry, WalkRecords* table) {
  WalkRecord r;
  r.isDirectory = entry.isDirectory ? 1 : 0;
  r.isLink = entry.isLink ? 1 : 0;
  r.mode = static_cast<std::uint16_t>(entry.mode & 07777);
  r.owner = static_cast<std::uint32_t>(entry.uid);
  r.group = static_cast<std::uint32_t>(entry.gid);
  r.attributes = entry.attributes;
  r.mtime = entry.mtime;
  r.size = entry.isDirectory ? 0 : static_cast<std::int64_t>(entry.size);
  // The device number is exchanged for a small index into the table's list of volumes. Without a
  // status the number is not known, and the record keeps its default volume.
  if (table && entry.hasStatus && entry.device != 0) r.volume = table->volumeIndex(entry.device);
  if (entry.hasStatus) r.inode = entry.inode;
  return r;
}

std::string childPath(const std::string& directory, std::string_view name) {
  std::string out;
  out.reserve(directory.size() + name.size() + 1);
  out = directory;
  // The check keeps the root of the file system from doubling its slash: "/" and "etc" give
  // "/etc".
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace

DirTotals tableTotals(const WalkRecords& table) {
  DirTotals totals;
  // Starts at 1 to leave out the root, as walkTree does for a directory: its totals count what
  // lies below. Links are counted among the files.
  for (std::size_t i = 1; i < table.records.size(); ++i) {
    const WalkRecord& r = table.records[i];
    if (r.isDirectory) {
      ++totals.directories;
    } else {
      ++totals.files;
      totals.bytes += r.size;
    }
  }
  return totals;
}

std::int32_t WalkRecords::addRoot(std::string_view name, WalkRecord entry) {
  return addChild(-1, name, entry);
}

// Returns the new record's index, or -1 when the table is full. A parent that is negative or past
// the end makes the entry a root of depth 0. As parent must already be in the table, a parent's
// index is lower than its children's.
std::int32_t WalkRecords::addChild(std::int32_t parent, std::string_view name, WalkRecord entry) {
  if (overflowed) return -1;
  if (parent < 0 || static_cast<std::uint64_t>(parent) >= records.size()) {
    entry.parent = -1;
    entry.depth = 0;
  } else {
    entry.parent = parent;
    entry.depth = static_cast<std::uint16_t>(records[parent].depth + 1);
  }
  // Checked before anything is appended, so name pool and records stay in step. Once the flag is
  // set, later entries are refused too, even ones short enough to fit.
  if (names.size() + name.size() > namePoolLimit || records.size() >= recordLimit) {
    overflowed = true;
    return -1;
  }
  // Names lie end to end without separators: after the root "/data", the child "src" gets offset 5
  // and length 3.
  entry.nameOffset = static_cast<std::uint32_t>(names.size());
  entry.nameLength = static_cast<std::uint32_t>(name.size());
  names.append(name);
  records.push_back(entry);
  return static_cast<std::int32_t>(records.size() - 1);
}

std::string_view WalkRecords::name(std::uint32_t index) const {
  if (index >= records.size()) return {};
  const WalkRecord& r = records[index];
  return std::string_view(names).substr(r.nameOffset, r.nameLength);
}

// Climbs from the record to its root, collecting indices, then joins the names in reverse. For
// "a.c" in "src" below the root "/data" the chain is a.c, src, /data and the result
// "/data/src/a.c". An index out of range gives an empty string.
std::string WalkRecords::path(std::int64_t index) const {
  if (index < 0 || static_cast<std::uint64_t>(index) >= records.size()) return {};
  std::uint32_t chain[512];
  std::vector<std::uint32_t> longChain;
  std::size_t n = 0;
  std::size_t length = 0;
  for (std::int64_t i = index; i >= 0 && static_cast<std::uint64_t>(i) < records.size();
       i = records[i].parent) {
    if (n < std::size(chain)) {
      chain[n] = static_cast<std::uint32_t>(i);
    } else {
      // Up to 512 levels fit on the stack. The first index beyond that moves the whole chain into
      // the vector, which then holds it complete from the start.
      if (longChain.empty()) longChain.assign(chain, chain + n);
      longChain.push_back(static_cast<std::uint32_t>(i));
    }
    ++n;
    length += records[i].nameLength + 1;
  }
  const std::uint32_t* indices = longChain.empty() ? chain : longChain.data();
  std::string out;
  out.reserve(length);
  for (std::size_t k = n; k-- > 0;) {
    // A root named "/" already ends in a slash and gets no second one.
    if (!out.empty() && out.back() != '/') out += '/';
    out += name(indices[k]);
  }
  return out;
}

bool WalkRecords::hardLinkIdentity(std::uint32_t index, std::uint64_t& identity) const {
  // The binary search needs hardLinks sorted by record index. scanOpened keeps that order by
  // appending as records are made, and withoutRemoved by renumbering in ascending order.
  auto it = std::lower_bound(hardLinks.begin(), hardLinks.end(), index,
                             [](const auto& link, std::uint32_t i) { return link.first < i; });
  if (it == hardLinks.end() || it->first != index) return false;
  identity = it->second;
  return true;
}

// Returns the place of the volume, adding it if it is new. Places are stored in records, so the
// list may grow but must not be reordered.
std::uint16_t WalkRecords::volumeIndex(std::uint64_t volumeId) {
  auto it = std::find(volumes.begin(), volumes.end(), volumeId);
  if (it != volumes.end()) return static_cast<std::uint16_t>(it - volumes.begin());
  volumes.push_back(volumeId);
  return static_cast<std::uint16_t>(volumes.size() - 1);
}

void WalkRecords::noteRootParentVolume(std::uint32_t index, std::uint64_t volumeId) {
  if (index >= records.size()) return;
  // A root has no parent record to compare with, so the volume of the directory above it is kept
  // apart.
  rootVolumes.emplace_back(index, volumeIndex(volumeId));
}

// A directory is a mount point when its volume differs from that of the directory holding it. A
// root for which no parent volume was noted counts as none.
bool WalkRecords::isMountPoint(std::uint32_t index) const {
  if (index >= records.size() || volumes.empty()) return false;
  const WalkRecord& r = records[index];
  if (!r.isDirectory) return false;
  if (r.parent < 0) {
    for (const auto& [root, volume] : rootVolumes) {
      if (root == index) return volume != r.volume;
    }
    return false;
  }
  return records[r.parent].volume != r.volume;
}

std::vector<std::uint32_t> WalkRecords::orderDeepestFirst() const {
  std::vector<std::uint32_t> order(records.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // Puts children before their parents, the order needed when a directory can be dealt with only
  // after its contents. Records of equal depth stay in table order.
  std::stable_sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
    return records[a].depth > records[b].depth;
  });
  return order;
}

std::vector<std::uint32_t> WalkRecords::orderShallowestFirst() const {
  std::vector<std::uint32_t> order(records.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // Puts parents before their children, with table order kept within a level.
  std::stable_sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
    return records[a].depth < records[b].depth;
  });
  return order;
}

WalkRecords WalkRecords::withoutRemoved(const std::vector<std::uint8_t>& removed) const {
  WalkRecords out;
  out.walkedAt = walkedAt;
  out.volumes = volumes;
  out.unreadable = unreadable;
  // Maps old indices to new ones, -1 for removed records. Dropping record 1 of four gives 0, -1,
  // 1, 2.
  std::vector<std::int32_t> newIndex(records.size(), -1);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i < removed.size() && removed[i] != 0) continue;
    WalkRecord r = records[i];
    // The parent's new index is already known, because parents come earlier in the table. If a
    // parent is dropped and its child is not, the child becomes a root, so a removed directory
    // should be marked together with what lies below it.
    const std::int32_t parent = r.parent >= 0 ? newIndex[r.parent] : -1;
    newIndex[i] = out.addChild(parent, name(static_cast<std::uint32_t>(i)), r);
  }
  for (const auto& [index, identity] : hardLinks) {
    if (index < newIndex.size() && newIndex[index] >= 0) {
      out.hardLinks.emplace_back(static_cast<std::uint32_t>(newIndex[index]), identity);
    }
  }
  for (const auto& [index, volume] : rootVolumes) {
    if (index < newIndex.size() && newIndex[index] >= 0) {
      out.rootVolumes.emplace_back(static_cast<std::uint32_t>(newIndex[index]), volume);
    }
  }
  out.overflowed = false;
  return out;
}

WalkRecords WalkRecords::withChanges(const std::vector<std::uint8_t>& selected,
                                     const std::vector<std::uint32_t>& values, bool setMode,
                                     bool setAttributes, bool setOwner, std::uint32_t owner,
                                     bool setGroup, std::uint32_t group) const {
  WalkRecords out = *this;
  // A selected vector shorter than the table leaves the remaining records unchanged.
  for (std::size_t i = 0; i < out.records.size() && i < selected.size(); ++i) {
    if (selected[i] == 0) continue;
    WalkRecord& r = out.records[i];
    if (i < values.size()) {
      // 0xFFF is 07777: the permission bits with set-user-ID, set-group-ID and sticky.
      if (setMode) r.mode = static_cast<std::uint16_t>(values[i] & 0xFFF);
      if (setAttributes) r.attributes = values[i];
    }
    if (setOwner) r.owner = owner;
    if (setGroup) r.group = group;
  }
  return out;
}

namespace {

// Reads one directory and adds its entries to totals, and to the table and the list of
// subdirectories where these are given. It does not descend; the caller decides what happens with
// subdirs.
void scanOpened(DirReaderPtr reader, DirTotals& totals, const std::string& path,
                std::vector<std::string>* subdirs, const CancelToken& cancel,
                const WalkProgress& progress, const ScanContext& context,
                const AccessDeniedCallback& accessDenied) {
  // The callback may gain access, by asking the user for instance. If it returns true, the
  // directory is tried once more, and a second refusal is final.
  if (!reader->isOpen() && isAccessDeniedError(reader->error()) && accessDenied &&
      accessDenied(path)) {
    reader->retry();
  }
  if (!reader->isOpen()) {
    // Something that is no longer a directory has no hidden contents, so it is not listed as
    // unreadable.
    if (context.records && !isNotDirectoryError(reader->error())) {
      context.records->unreadable.push_back(path);
    }
    return;
  }
  WalkRecords* table = context.records;
  // Counted apart from totals, so progress reports what this one directory has given so far.
  DirTotals local;
  RawDirEntry entry;
  std::uint64_t seen = 0;
  while (reader->next(entry)) {
    if (entry.isLink && entry.size == 0 && entry.hasStatus) {
      // A link to a directory is listed without a size; its own size is its target's length,
      // as for any other link.
      struct stat st;
      if (::fstatat(reader->fd(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        entry.size = st.st_size;
    }
    std::int32_t index = -1;
    if (table) {
      // index is -1 when the table has overflowed. Counting goes on regardless, so the totals stay
      // complete even when the table is not.
      index = table->addChild(context.parent, entry.name, recordFrom(entry, table));
      // Two names of one file share device and inode, which are mixed into one identity.
      // Directories are left out, since their link count does not stand for further names of the
      // same contents.
      if (index >= 0 && !entry.isDirectory && entry.linkCount >= 2 && entry.hasStatus) {
        table->hardLinks.emplace_back(static_cast<std::uint32_t>(index),
                                      mixIdentity(entry.device, entry.inode));
      }
    }
    if (entry.isDirectory) {
      ++local.directories;
      if (subdirs) {
        // The path and its record index are pushed together; walkTree reads both lists at the same
        // position.
        subdirs->push_back(childPath(path, entry.name));
        if (context.subdirIndices) context.subdirIndices->push_back(index);
      }
    } else {
      ++local.files;
      local.bytes += static_cast<std::int64_t>(entry.size);
    }
    // Cancel and progress are looked at once in 64 entries to keep the loop quick. After a cancel,
    // the entries counted so far still go into totals.
    if (++seen % 64 == 0) {
      if (cancelled(cancel)) break;
      if (progress) progress(local);
    }
  }
  totals += local;
}

// The last component of a path the walk made (names never hold a "/").
std::string lastComponent(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void scanDirectory(DirTotals& totals, const std::string& path, std::vector<std::string>* subdirs,
                   const CancelToken& cancel, const WalkProgress& progress,
                   const ScanContext& context, const AccessDeniedCallback& accessDenied) {
  scanOpened(openDirReader(path), totals, path, subdirs, cancel, progress, context, accessDenied);
}

DirTotals walkTree(const wxString& root, const CancelToken& cancel, const WalkProgress& progress,
                   WalkRecords* records, const AccessDeniedCallback& accessDenied,
                   bool followRootLink) {
  return walkTree(toFileName(root), cancel, progress, records, accessDenied, followRootLink);
}

DirTotals walkTree(const std::string& rootPath, const CancelToken& cancel,
                   const WalkProgress& progress, WalkRecords* records,
                   const AccessDeniedCallback& accessDenied, bool followRootLink) {
  wxStopWatch stopwatch;
  long lastProgress = 0;
  DirTotals totals;

  RawDirEntry entry;
  // With 0 the status describes a link itself, with 1 what the link leads to.
  const bool statOk = statEntry(rootPath, entry, 0);
  bool isLink = statOk && entry.isLink;
  const bool firstWasLink = isLink;
  // The root may be taken as its target, though its record keeps the link's path. If the target
  // has no status, the root stays a link and is not walked.
  if (isLink && followRootLink) {
    RawDirEntry target;
    if (statEntry(rootPath, target, 1)) {
      entry = target;
      entry.isLink = false;
      isLink = false;
    }
  }

  std::int32_t rootIndex = -1;
  if (records) {
    // Read before the root's status, so that every time the walk sees is at least as late.
    if (records->records.empty()) records->walkedAt = systemClockNanoseconds();
    WalkRecord r;
    if (statOk) r = recordFrom(entry, records);
    rootIndex = records->addRoot(rootPath, r);
    // A root reached through a link is left out: the path before its last slash is where the link
    // lies, not where its target does, and comparing the two volumes could show a mount point that
    // is none.
    if (rootIndex >= 0 && !firstWasLink && statOk && entry.isDirectory && entry.device != 0) {
      const std::size_t slash = rootPath.rfind('/');
      if (slash != std::string::npos) {
        // For "/mnt/disk" the parent is "/mnt". For "/mnt" the slash is at 0, and cutting there
        // would leave an empty path, hence "/".
        const std::string parent = slash == 0 ? std::string("/") : rootPath.substr(0, slash);
        RawDirEntry up;
        if (statEntry(parent, up, 1) && up.device != 0) {
          records->noteRootParentVolume(static_cast<std::uint32_t>(rootIndex), up.device);
        }
      }
    }
  }

  // A single file is its own total: one file, no directory, its size. When the status failed, the
  // walk goes on instead, and opening the root decides what is noted.
  if (statOk && !isLink && !entry.isDirectory) {
    return DirTotals{1, 0, static_cast<std::int64_t>(entry.size)};
  }
  // A link that is not followed has its record but adds nothing to the totals.
  if (isLink) return totals;

  // The queue grows while it is worked through, which makes the walk breadth first. parents holds
  // the record index of each queued directory, queueParents the queue position of the one holding
  // it.
  std::vector<std::string> queue{rootPath};
  std::vector<std::int32_t> parents{rootIndex};
  // Every directory below the root is opened from the one that holds it, never through a
  // link: a directory swapped for a link while the walk runs is not walked as the tree's own,
  // and no path grows too long for the system. The directories on the way to the one being
  // read stay open; the queue's neighbours mostly share them.
  constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
  std::vector<std::size_t> queueParents{kNoParent};
  std::vector<std::pair<std::size_t, UniqueFd>> chain;
  std::vector<std::size_t> wanted;
  // Returns an open descriptor of the directory that holds queue entry index, or -1. Not for entry
  // 0, which has no holder. With the queue root, a, b, a/x, b/y, entry 3 needs root and a open;
  // entry 4 then keeps root, drops a and opens b. The descriptor belongs to chain and is good only
  // until the next call.
  auto holderOf = [&](std::size_t index) -> int {
    wanted.clear();
    for (std::size_t k = queueParents[index]; k != kNoParent; k = queueParents[k])
      wanted.push_back(k);
    // Collected from the bottom up, but directories have to be opened from the root down.
    std::reverse(wanted.begin(), wanted.end());
    std::size_t shared = 0;
    while (shared < chain.size() && shared < wanted.size() && chain[shared].first == wanted[shared])
      ++shared;
    chain.resize(shared);
    for (std::size_t k = shared; k < wanted.size(); ++k) {
      const std::size_t at = wanted[k];
      UniqueFd next(at == 0
                        ? openDirectoryPath(rootPath)
                        : openDirectoryBelow(chain.back().second.get(), lastComponent(queue[at])));
      // What was opened up to here stays in chain and remains a correct beginning for the next
      // call.
      if (!next) return -1;
      chain.emplace_back(at, std::move(next));
    }
    return chain.back().second.get();
  };
  ScanContext context;
  context.records = records;
  // Without a table there are no indices to collect; parents keeps its single element and is not
  // read.
  context.subdirIndices = records ? &parents : nullptr;
  for (std::size_t i = 0; i < queue.size() && !cancelled(cancel); ++i) {
    context.parent = records ? parents[i] : -1;
    // Copied: scanning appends to the queue and may move its strings.
    const std::string directory = queue[i];
    DirReaderPtr reader;
    if (i == 0) {
      reader = openDirReader(directory);
    } else {
      const int holder = holderOf(i);
      if (holder < 0) {
        // A directory on the way is gone or no longer a directory: nothing below it is read.
        if (records) records->unreadable.push_back(directory);
        continue;
      }
      reader = openDirReaderAt(holder, lastComponent(directory), directory);
    }
    // Progress is left empty here because scanOpened would report one directory's counts; the sum
    // for the whole walk is reported below.
    scanOpened(std::move(reader), totals, directory, &queue, cancel, {}, context, accessDenied);
    // Every directory appended during this round was found in entry i, so the new places are
    // filled with i. This also holds when none was added.
    queueParents.resize(queue.size(), i);
    if (progress) {
      const long now = stopwatch.Time();
      // At most one report in half a second, however small the directories are.
      if (now - lastProgress >= 500) {
        progress(totals);
        lastProgress = now;
      }
    }
  }
  return totals;
}

// Tells whether the directories still list the entries the walk saw. A directory's modification
// time moves when an entry is added, removed or renamed, not when a file inside changes its
// contents or mode, so the answer covers the lists only.
bool walkStillCurrent(const WalkRecords& records) {
  constexpr std::int64_t kWholeSecondSlack = 2'000'000'000;
  constexpr std::int64_t kFineSlack = 20'000'000;
  if (records.walkedAt <= 0) return false;
  for (std::uint32_t i = 0; i < records.records.size(); ++i) {
    const WalkRecord& r = records.records[i];
    if (!r.isDirectory) continue;
    // A directory changed just before the walk could change again without its time showing it, so
    // such a walk is not reused. A time in whole seconds suggests a coarse clock and gets two
    // seconds, others 20 ms. With the walk at 100 s, a time of 99 s is refused, being later than
    // 98 s, while 99.5 s passes and goes on to the comparison below.
    const std::int64_t slack = r.mtime % 1'000'000'000 == 0 ? kWholeSecondSlack : kFineSlack;
    if (r.mtime > records.walkedAt - slack) return false;
    const std::string path = records.path(i);
    struct stat st {};
    // A root reached through a link was walked as what the link leads to.
    const bool found =
        r.parent < 0 ? ::stat(path.c_str(), &st) == 0 : ::lstat(path.c_str(), &st) == 0;
    // One that is gone, or no longer a directory, hides nothing: the jobs reach every entry
    // through descriptors, which find it gone or refuse it, and say so.
    if (!found || !S_ISDIR(st.st_mode)) continue;
    if (toNanoseconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec) != r.mtime) return false;
  }
  return true;
}

DirTotals scanDirectoryLevel(const wxString& path, std::vector<wxString>* subdirs,
                             const CancelToken& cancel, const WalkProgress& progress) {
  DirTotals totals;
  std::vector<std::string> found;
  const std::string directory = toFileName(path);
  DirReaderPtr reader = openDirReader(directory);
  // Totals need only kinds and sizes: subdirectories are counted without a status call.
  reader->setKindsAndSizesOnly(true);
  // Without a table or an access callback, a directory that cannot be opened simply gives zero
  // totals.
  scanOpened(std::move(reader), totals, directory, subdirs ? &found : nullptr, cancel, progress,
             ScanContext{}, {});
  if (subdirs) {
    for (const std::string& p : found) subdirs->push_back(fromFileName(p));
  }
  return totals;
}

std::shared_ptr<WalkRecords> collectHardLinks(std::shared_ptr<WalkRecords> records,
                                              const CancelToken&) {
  // scanOpened has already noted the hard links during the walk, so the table is handed back as it
  // came.
  return records;
}

std::vector<std::string> mountPointPaths(const WalkRecords& records) {
  std::vector<std::string> out;
  for (std::uint32_t i = 0; i < records.records.size(); ++i) {
    if (records.isMountPoint(i)) out.push_back(records.path(i));
  }
  return out;
}

// Execute is given only to directories and to files that already have an execute bit. With add
// 0200, execute 0111 and remove 0007, a file of 0644 becomes 0640, while a directory of 0644
// becomes 0750. Removal comes last and wins over both.
std::uint32_t changedMode(const AttributeChange& change, std::uint32_t mode, bool isDirectory) {
  const std::uint32_t execute = (isDirectory || (mode & 0111) != 0) ? change.modeExecute : 0;
  return (change.modeAdd | mode | execute) & ~change.modeRemove & 07777;
}

// order and values run in parallel, and groups holds the boundaries within them. Three files, two
// directories at depth 1 and the root, all to be changed, give groups 0, 3, 5, 6.
AttributePlan planAttributeChanges(const WalkRecords& records, const AttributeChange& change) {
  AttributePlan plan;
  auto closeGroup = [&plan] {
    // A level without changes adds no boundary, so no group is empty.
    if (plan.order.size() != plan.groups.back()) plan.groups.push_back(plan.order.size());
  };
  plan.groups.push_back(0);
  auto consider = [&](std::uint32_t index) {
    const WalkRecord& r = records.records[index];
    if (r.isLink) {
      ++plan.linksSkipped;
      return;
    }
    std::uint32_t value = 0;
    std::uint32_t current = 0;
    if (change.attributesMode) {
      current = r.attributes;
      value = (r.attributes | change.attributesSet) & ~change.attributesClear;
    } else if (change.changeMode) {
      current = r.mode;
      value = changedMode(change, r.mode, r.isDirectory != 0);
    } else {
      // Only owner or group is to change: the mode counts as unchanged, and the comparison below
      // decides by the ids alone.
      current = value = r.mode;
    }
    const bool changes = value != current || (change.changeOwner && r.owner != change.newOwner) ||
                         (change.changeGroup && r.group != change.newGroup);
    if (changes) {
      plan.order.push_back(index);
      plan.values.push_back(value);
    } else {
      ++plan.alreadyRight;
    }
  };
  std::vector<std::vector<std::uint32_t>> directoriesByDepth;
  for (std::uint32_t i = 0; i < records.records.size(); ++i) {
    const WalkRecord& r = records.records[i];
    if (r.isDirectory) {
      // The level is made on demand, and levels in between may stay empty.
      if (directoriesByDepth.size() <= r.depth) directoriesByDepth.resize(r.depth + 1u);
      directoriesByDepth[r.depth].push_back(i);
      continue;
    }
    consider(i);
  }
  closeGroup();
  // From the deepest level up, because a directory that loses its search permission closes the way
  // to everything below it. Each level is a group of its own, as directories of equal depth do not
  // contain one another.
  for (std::size_t d = directoriesByDepth.size(); d-- > 0;) {
    for (std::uint32_t i : directoriesByDepth[d]) consider(i);
    closeGroup();
  }
  plan.count = plan.order.size();
  return plan;
}

}  // namespace tsl
