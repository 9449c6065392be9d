// The planning walk: every operation on whole directory trees (measure, delete, copy and
// move, attributes) first walks each selected item breadth-first and records what it found in
// one compact table. The table rebuilds any item's path, orders items by depth, knows the hard
// links and mount points, and hands what remains after a cancel back to the panel.
//
// Everything here runs on the calling job's thread. Names and paths are file-system bytes
// (UTF-8 where the names are), so a name that is not UTF-8 still reaches its own file.
#pragma once

#include "core/job_control.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsl {

struct DirTotals {
  std::int64_t files = 0;        // everything that is not a directory, links included
  std::int64_t directories = 0;  // directories below the walked root, not the root itself
  std::int64_t bytes = 0;        // sizes of what counts in files

  DirTotals& operator+=(const DirTotals& other) {
    files += other.files;
    directories += other.directories;
    bytes += other.bytes;
    return *this;
  }
  bool operator==(const DirTotals&) const = default;
};

struct WalkRecord {
  std::int32_t parent = -1;  // -1 for a root
  std::uint32_t nameOffset = 0;
  std::uint32_t nameLength = 0;
  std::uint32_t owner = 0;  // uid
  std::uint32_t group = 0;  // gid
  std::uint16_t mode = 0;   // permission bits (07777)
  std::uint16_t depth = 0;
  std::uint16_t volume = 0;      // index into WalkRecords::volumes
  std::uint8_t isDirectory = 0;  // a directory, not a link to one
  std::uint8_t isLink = 0;
  std::uint32_t attributes = 0;
  std::int64_t size = 0;    // 0 for directories
  std::int64_t mtime = 0;   // nanoseconds since 1970
  std::uint64_t inode = 0;  // with volume, the entry's identity; 0 when it was not read
};

struct WalkRecords {
  // The name pool may hold at most this many bytes, and the table at most this many records,
  // so offsets, lengths and indices all fit 32 bits.
  static constexpr std::uint64_t kNamePoolLimit = 0xFFFF0000ULL;
  static constexpr std::uint64_t kRecordLimit = 0xFFFF0000ULL;

  std::vector<WalkRecord> records;  // parents always before their children
  std::string names;
  std::vector<std::uint64_t> volumes;   // distinct st_dev values in order of first sight
  std::vector<std::string> unreadable;  // directories that failed to open
  // Files with more than one name (record index, identity), sorted by record index.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> hardLinks;
  // For a root, the volume of the directory that holds it.
  std::vector<std::pair<std::uint32_t, std::uint16_t>> rootVolumes;
  bool overflowed = false;  // an append was refused; nothing is added afterwards
  // When the walk began, in nanoseconds since 1970 by the system clock; 0 when unknown.
  std::int64_t walkedAt = 0;

  // The limits in force; lowered only to exercise the refusal.
  std::uint64_t namePoolLimit = kNamePoolLimit;
  std::uint64_t recordLimit = kRecordLimit;

  // Append a record; parent, nameOffset, nameLength and depth of entry are filled here.
  // The new index, or -1 when refused.
  std::int32_t addRoot(std::string_view name, WalkRecord entry);
  std::int32_t addChild(std::int32_t parent, std::string_view name, WalkRecord entry);

  std::string_view name(std::uint32_t index) const;
  // The root's path followed by "/"-joined names; empty for -1 or an index beyond the table.
  std::string path(std::int64_t index) const;
  bool hardLinkIdentity(std::uint32_t index, std::uint64_t& identity) const;

  std::uint16_t volumeIndex(std::uint64_t volumeId);
  void noteRootParentVolume(std::uint32_t index, std::uint64_t volumeId);
  // A directory on another file system than the directory holding it.
  bool isMountPoint(std::uint32_t index) const;

  // All record indices, stably sorted by depth.
  std::vector<std::uint32_t> orderDeepestFirst() const;
  std::vector<std::uint32_t> orderShallowestFirst() const;

  // A compacted copy without the records whose byte in removed is non-zero (missing bytes
  // count as kept); a kept record whose parent went gets parent -1.
  WalkRecords withoutRemoved(const std::vector<std::uint8_t>& removed) const;

  // A copy in which every selected record takes its new value (mode: the low 12 bits;
  // attributes: the whole word) and the given owner and group.
  WalkRecords withChanges(const std::vector<std::uint8_t>& selected,
                          const std::vector<std::uint32_t>& values, bool setMode,
                          bool setAttributes, bool setOwner, std::uint32_t owner, bool setGroup,
                          std::uint32_t group) const;
};

// Asked when a directory refuses to open for lack of permission; true to try once more.
using AccessDeniedCallback = std::function<bool(const std::string&)>;
using WalkProgress = std::function<void(const DirTotals&)>;

// Walks one item. A plain file gives {1, 0, its size}; a link that is not followed gives
// {0, 0, 0}; a directory is walked breadth-first below it. cancel is asked before
// every directory and after every 64 entries; progress (may be empty) gets the running totals
// at most every 500 ms; records (may be null) receives the table. With followRootLink a root
// that is a link is replaced by what it leads to. An overflowed table does not stop the
// counting.
DirTotals walkTree(const wxString& root, const CancelToken& cancel, const WalkProgress& progress,
                   WalkRecords* records, const AccessDeniedCallback& accessDenied,
                   bool followRootLink);
// The same for a root given as file-system bytes.
DirTotals walkTree(const std::string& root, const CancelToken& cancel, const WalkProgress& progress,
                   WalkRecords* records, const AccessDeniedCallback& accessDenied,
                   bool followRootLink);

// Whether a table can still stand for its trees: every directory it holds that is still a
// directory has the modification time the walk saw, and that time lay far enough before the
// walk that a later change could not have left it the same (file systems that keep whole
// seconds get two seconds, the others 20 ms). A table without its walk time never can. A
// walk is kept long after it was made (a panel's count of a marked directory), and the
// watchers see only the folders on screen: an entry added deep inside since would otherwise
// be left out without a word. (A directory gone or swapped for something else needs no new
// walk: the jobs reach entries through descriptors, which refuse the way and log it.)
bool walkStillCurrent(const WalkRecords& records);

// Where scanDirectory records what it finds.
struct ScanContext {
  WalkRecords* records = nullptr;  // may be null: count only
  std::int32_t parent = -1;
  std::vector<std::int32_t>* subdirIndices = nullptr;  // one index (or -1) per queued subdir
};

// One directory: adds its entries to totals, appends the paths of its subdirectories to
// subdirs (may be null) and records the entries in the context's table. progress (may be
// empty) gets this directory's partial totals every 64 entries.
void scanDirectory(DirTotals& totals, const std::string& path, std::vector<std::string>* subdirs,
                   const CancelToken& cancel, const WalkProgress& progress,
                   const ScanContext& context, const AccessDeniedCallback& accessDenied);

// One level of one directory without a table, for the directory information.
DirTotals scanDirectoryLevel(const wxString& path, std::vector<wxString>* subdirs,
                             const CancelToken& cancel, const WalkProgress& progress);

// The hard links of a table. The walk has already found them here (the enumeration reports
// link counts and identities), so the table comes back as it is.
std::shared_ptr<WalkRecords> collectHardLinks(std::shared_ptr<WalkRecords> records,
                                              const CancelToken& cancel);

// What a table holds below its first record: directories, everything else and its bytes.
DirTotals tableTotals(const WalkRecords& table);

// Paths of every record that is a mount point, in record order.
std::vector<std::string> mountPointPaths(const WalkRecords& records);

// What an attributes operation asks for. Mode bits: modeAdd and modeRemove always apply;
// modeExecute is added to directories, and to other items only when they have an execute bit
// already. attributesMode selects the synthesized attribute word instead of the mode.
struct AttributeChange {
  bool changeMode = false;
  std::uint32_t modeAdd = 0;
  std::uint32_t modeRemove = 0;
  std::uint32_t modeExecute = 0;
  bool changeOwner = false;
  std::uint32_t newOwner = 0;
  bool changeGroup = false;
  std::uint32_t newGroup = 0;
  bool attributesMode = false;
  std::uint32_t attributesSet = 0;
  std::uint32_t attributesClear = 0;
};

// The new mode a change gives an item with this mode.
std::uint32_t changedMode(const AttributeChange& change, std::uint32_t mode, bool isDirectory);

struct AttributePlan {
  std::vector<std::uint32_t> order;   // changed record indices in processing order
  std::vector<std::uint64_t> groups;  // boundaries into order, starting with 0
  std::vector<std::uint32_t> values;  // new value per position of order
  std::uint64_t alreadyRight = 0;
  std::uint64_t linksSkipped = 0;
  std::uint64_t count = 0;
};

// Files first (one group), then directories from the deepest level up to the root, one group
// per level. Links are never changed; records already in the wanted state are counted.
AttributePlan planAttributeChanges(const WalkRecords& records, const AttributeChange& change);

}  // namespace tsl
