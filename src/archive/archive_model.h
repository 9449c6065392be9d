// An archive or disc image shown as a directory tree. The whole archive is indexed once (on
// a worker thread); browsing afterwards only looks directories up in the index, except for
// images that list one directory at a time, which are read when a directory is first shown.
#pragma once

#include "archive/archive_location.h"
#include "archive/container_reader.h"
#include "archive/member_header.h"
#include "model/file_system_model.h"

#include <wx/hashmap.h>
#include <wx/longlong.h>
#include <wx/stopwatch.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct archive;
struct archive_entry;

namespace tsl {

class ContentBuffer;
struct ArchiveEntryFacts;

// One member below a directory, as itemsUnder reports it.
struct ArchiveItem {
  wxString path;  // in the form of a directory path of the model
  bool isDirectory = false;
  bool isLink = false;
  wxString linkTarget;
  std::int64_t size = 0;
};

class ArchiveFileSystemModel : public FileSystemModel {
 public:
  // One row found while an archive is being indexed.
  struct DeltaItem {
    DeltaItem() = default;
    DeltaItem(const wxString& parent, FileEntry row) : parentDir(parent), entry(std::move(row)) {}
    DeltaItem(const DeltaItem&) = default;
    DeltaItem& operator=(const DeltaItem&) = default;
    // Swapping, as FileEntry does: the toolkit's strings would otherwise copy on every move
    // of a batch of thousands of rows.
    DeltaItem(DeltaItem&& other) noexcept { *this = std::move(other); }
    DeltaItem& operator=(DeltaItem&& other) noexcept {
      parentDir.swap(other.parentDir);
      entry.swap(other.entry);
      return *this;
    }
    ~DeltaItem() = default;

    wxString parentDir;  // the directory that receives the row; empty for the root
    FileEntry entry;
  };
  using DeltaCallback = std::function<void(std::vector<DeltaItem>)>;
  using KeepGoing = std::function<bool()>;
  using ProgressCallback = std::function<void(int percent)>;

  // How much of an image an open indexes: Browse lets an image that lists by directory
  // read each directory when it is first shown; WholeTree indexes everything at once.
  enum class OpenScope { Browse = 0, WholeTree = 1 };

  // --- Reading members' contents (static: they touch no model). ---

  // The answer of a member walk's action for one member.
  enum class MemberAction { Skip = 0, Read = 1, Stop = 2 };
  using ByteSink = std::function<bool(const char*, size_t)>;
  using MemberDone = std::function<bool()>;
  using ActionCallback = std::function<MemberAction(const ArchiveMemberHeader&)>;

  // How a one-member extraction keeps its bytes.
  struct SpillPolicy {
    std::int64_t memoryLimit = 0;  // 0 or less: no limit
    std::int64_t hardLimit = 0;    // in memory when no temporary file can be used
    wxString tempPrefix;           // empty: never spill
    bool passThrough = false;      // keep nothing, only count and hand on
  };
  // What a one-member extraction produced.
  struct Extraction {
    bool ok = false;
    bool truncated = false;
    bool cancelled = false;
    bool spilled = false;
    std::string bytes;
    wxString spillPath;
    std::int64_t received = 0;
  };
  using ChunkCallback = std::function<void(const char*, size_t)>;
  using SpillCallback = std::function<void(const wxString&)>;

  // Streams one member into buffer while a viewer reads the other end. True when the member
  // was found; the buffer is finished in every case.
  static bool extractInto(const ArchiveLocation& location, const wxString& memberPath,
                          ContentBuffer& buffer, const KeepGoing& keepGoing);
  // Walks the archive once, handing the contents of the members the action chooses (every
  // file when it is empty) to sink, each followed by memberDone. False only when the archive
  // cannot be opened or a header cannot be read.
  static bool forEachMemberContent(const ArchiveLocation& location, const ByteSink& sink,
                                   const MemberDone& memberDone, const KeepGoing& keepGoing,
                                   const ActionCallback& action);
  // Extracts one member into memory, a temporary file past the policy's limit, or only
  // through onChunk. A temporary file left by a failed extraction is removed; otherwise it
  // belongs to the caller.
  static Extraction extractMember(const ArchiveLocation& location, const wxString& memberPath,
                                  const SpillPolicy& policy, const ChunkCallback& onChunk,
                                  const KeepGoing& keepGoing, const SpillCallback& onSpill);

  // --- Manifests: the member tables of the preview (defined in archive_manifest.h). ---

  struct Manifest;
  // percent is 0..100 or -1 when unknown; partial is null when only the percentage moved,
  // else the working manifest, valid only during the call.
  using ManifestProgress = std::function<void(int percent, const Manifest* partial)>;

  // Lists the archive or image at location, at most limit entries (0: all).
  static Manifest readManifest(const ArchiveLocation& location, const KeepGoing& keepGoing,
                               std::uint64_t limit, const ManifestProgress& progress);
  // Lists the archive stored as memberPath in location, keeping that member's bytes (or its
  // head) in the member store on the way.
  static Manifest readNestedManifest(const ArchiveLocation& location, const wxString& memberPath,
                                     const KeepGoing& keepGoing, std::uint64_t limit,
                                     const ManifestProgress& progress);
  // Lists what reader yields and always frees it. total is the size of what the reader
  // reads, or 4,294,967,295 when unknown.
  static Manifest buildManifest(archive* reader, const wxULongLong& total,
                                const KeepGoing& keepGoing, std::uint64_t limit,
                                const ManifestProgress& progress);

  // Empty: no location, no rows, an empty path.
  ArchiveFileSystemModel();
  ~ArchiveFileSystemModel() override;
  ArchiveFileSystemModel(const ArchiveFileSystemModel&) = delete;
  ArchiveFileSystemModel& operator=(const ArchiveFileSystemModel&) = delete;

  // Milliseconds of a steady clock.
  using Clock = std::function<std::int64_t()>;
  // The clock that times the deliveries of rows while an archive is opened; empty: the
  // system's. Lets a test stand in for an archive that is read slowly.
  void setClock(Clock clock) { clock_ = std::move(clock); }

  // Indexes the archive in one pass and shows its root. True when the archive was read to
  // its end or stopped through keepGoing; false when it cannot be opened or a header cannot
  // be read. Any callback may be empty; all are called on the calling thread.
  bool open(const ArchiveLocation& location, const KeepGoing& keepGoing,
            const ProgressCallback& progress, const DeltaCallback& onDelta, OpenScope scope);
  // Makes an image reader the model's source and indexes it (whole, or its root only for
  // a by-directory image opened to browse). Always true.
  bool openContainerIndex(std::unique_ptr<ContainerReader> reader, const ArchiveLocation& location,
                          const KeepGoing& keepGoing, const ProgressCallback& progress,
                          const DeltaCallback& onDelta, OpenScope scope);

  // FileSystemModel. Archive rows are never filtered or coloured, have no file-system
  // path, and can only be copied out.
  bool load(const wxString& dir) override;
  const wxString& path() const override { return pathText_; }
  size_t rowCount() const override { return rows_.size(); }
  void setSort(int key, bool ascending) override;
  const FileEntry& entry(size_t row) const override { return rows_[row]; }
  ModelCapabilities capabilities() const override;
  wxString fullPath(size_t row) const override;
  wxString enterPath(size_t row) const override;
  wxString parentPath() const override;

  // A staged listing, grown on the GUI thread from the batches of an open in progress.
  void setLocation(const ArchiveLocation& location);
  void applyDelta(const std::vector<DeltaItem>& batch);

  // Every member below dir (not dir itself), at any depth; the whole archive for the root.
  std::vector<ArchiveItem> itemsUnder(const wxString& dir) const;

  const ArchiveLocation& location() const { return location_; }
  const wxString& currentDir() const { return currentDir_; }
  int sortKey() const { return sortKey_; }
  bool sortAscending() const { return sortAscending_; }

  // --- Building the index: the openers' tools. ---

  // Forgets the index and starts an empty one (the root only) for location, at its root.
  void resetIndex(const ArchiveLocation& location);
  // Adds one archive-library entry: its path, directory flag, size (a hard link takes its
  // target's size when the target came first), time, mode text, owner, group and link facts.
  void indexEntry(archive_entry* entry);
  // The same from the facts copied out of an entry (index_pipeline.h).
  void indexFacts(const ArchiveEntryFacts& facts);
  // Ends adding rows: no pending batch, and the lookup tables of the pass are emptied.
  void finishIndex();
  // Shows the root of what was indexed.
  void showRoot();
  // While set, every row that addDirectory or addFile creates is also appended here.
  void setPendingBatch(std::vector<DeltaItem>* batch) { pendingBatch_ = batch; }

  // Adds a member by its raw path, creating the directories the path implies. Paths that
  // normalise to nothing (".." components, only separators) add nothing.
  void addMember(const wxString& memberPath, bool isDirectory, std::int64_t size,
                 std::int64_t mtime, const wxString& permissions, const wxString& owner,
                 const wxString& group, bool isLink, const wxString& linkTarget, bool isSpecial);
  // The same for a path already normalised (not empty). unique: the caller knows no file
  // row of this path exists yet (indexEntry keeps that record itself), so none is looked up.
  void addNormalizedMember(const wxString& normalized, bool isDirectory, std::int64_t size,
                           std::int64_t mtime, const wxString& permissions, const wxString& owner,
                           const wxString& group, bool isLink, const wxString& linkTarget,
                           bool isSpecial, bool unique = false);
  // Adds a directory row, or completes the one already there (time and non-empty texts).
  void addDirectory(const wxString& parent, const wxString& name, std::int64_t mtime,
                    const wxString& permissions, const wxString& owner, const wxString& group);
  // Adds a non-directory row; the first row of a name in a directory wins.
  void addFile(const wxString& parent, FileEntry entry);
  // Lists a directory of a by-directory image the first time it is asked for; nothing for
  // archives and images indexed whole.
  void ensureDirIndexed(const wxString& dir);
  // One item of a directory listing of an image.
  void addListedItem(const wxString& dir, const wxString& name, bool isDirectory, std::int64_t size,
                     std::int64_t mtime);

 private:
  static Manifest containerManifest(const ContainerReader& reader, const KeepGoing& keepGoing,
                                    std::uint64_t limit, const ManifestProgress& progress);

  using NamePositions = std::unordered_map<wxString, size_t, wxStringHash, wxStringEqual>;
  using NameTable = std::unordered_map<wxString, NamePositions, wxStringHash, wxStringEqual>;

  static Extraction extractContainerMember(const ContainerReader& reader,
                                           const wxString& memberPath, const SpillPolicy& policy,
                                           const ChunkCallback& onChunk, const KeepGoing& keepGoing,
                                           const SpillCallback& onSpill);
  static bool forEachContainerMemberContent(const ContainerReader& reader, const ByteSink& sink,
                                            const MemberDone& memberDone,
                                            const KeepGoing& keepGoing,
                                            const ActionCallback& action);
  static bool forEachContainerMemberByDir(const ContainerReader& reader, const ByteSink& sink,
                                          const MemberDone& memberDone, const KeepGoing& keepGoing,
                                          const ActionCallback& action);

  // The type of a row's permission, owner and group texts. The index keeps the texts it
  // hands out and gives rows copies of them, so where copies share their text, equal texts
  // of an archive's rows are held once.
  using RowText = decltype(FileEntry::permissions);

  void addMemberRow(const wxString& normalized, bool isDirectory, std::int64_t size,
                    std::int64_t mtime, const RowText& permissions, const RowText& owner,
                    const RowText& group, bool isLink, const wxString& linkTarget, bool isSpecial,
                    bool unique);
  void addDirectoryRow(const wxString& parent, const wxString& name, std::int64_t mtime,
                       const RowText& permissions, const RowText& owner, const RowText& group);
  // The owner and group rows get when none is recorded.
  const RowText& defaultOwnerText();
  const RowText& defaultGroupText();
  // The text of an owner or group name of the library, converted once per distinct name.
  static const RowText& nameText(const char* utf8, std::string& seen, RowText& text);

  // Adds a file row to rows (the rows of parent) unless positions, when given, already
  // holds its name.
  void appendFile(std::vector<FileEntry>& rows, NamePositions* positions, const wxString& parent,
                  FileEntry entry);
  void forgetIndexedParent();

  // Rebuilds the rows of currentDir_ (behind the ".." row, sorted) and the path text.
  void relist();
  // Gives the ".." row the facts of the place it leads to.
  void fillParentRow(FileEntry& row) const;

  ArchiveLocation location_;
  wxString currentDir_;
  wxString pathText_;
  std::map<wxString, std::vector<FileEntry>> dirEntries_;
  NameTable dirNames_;
  NameTable fileNames_;
  // Keyed by memberSizeKey of the path: narrow keys take half the memory of the toolkit's
  // strings, and one entry is kept for every file of the archive while it is read.
  std::unordered_map<std::string, std::int64_t> memberSizes_;
  std::vector<DeltaItem>* pendingBatch_ = nullptr;
  // The directory whose chain of parents the last member created: members come grouped by
  // directory, so most need none of that work again. Empty optional: nothing known.
  std::optional<wxString> indexedParent_;
  // Its rows and file names, valid while indexedParent_ is set.
  std::vector<FileEntry>* indexedRows_ = nullptr;
  NamePositions* indexedFiles_ = nullptr;
  // The last mode text, owner and group names of the library and their converted forms.
  std::string modeSeen_;
  RowText permissionsSeen_;
  std::string ownerSeen_;
  RowText ownerText_;
  std::string groupSeen_;
  RowText groupText_;
  std::optional<RowText> defaultOwner_;
  std::optional<RowText> defaultGroup_;
  std::unique_ptr<ContainerReader> container_;
  std::set<wxString> listedDirectories_;
  bool wholeTreeIndexed_ = true;
  Clock clock_;
  int sortKey_ = 0;
  bool sortAscending_ = true;
  std::vector<FileEntry> rows_;
};

// The rows collected while an index grows, handed to the partial-listing callback.
struct DeltaBatch {
  // Milliseconds between two deliveries.
  static constexpr long kInterval = 250;

  // True when rows are waiting and the last delivery is at least kInterval old (the first
  // row therefore goes out at once).
  bool due() const;
  // Hands the pending rows to the callback (leaving none) and notes the time.
  void flush();

  const ArchiveFileSystemModel::DeltaCallback& onDelta;
  std::vector<ArchiveFileSystemModel::DeltaItem>& pending;
  const wxStopWatch& watch;
  long lastFlush = -1000;
};

}  // namespace tsl
