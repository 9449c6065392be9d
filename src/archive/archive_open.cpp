// Opening an archive into the directory index: one pass over its headers with progress,
// partial listings, cancellation and, where members are costly to reach again, their bytes
// and an extraction plan kept in the member store.
#include "archive/archive_entry.h"
#include "archive/archive_input.h"
#include "archive/archive_model.h"
#include "archive/archive_recognition.h"
#include "archive/container_image.h"
#include "archive/index_pipeline.h"
#include "archive/member_header.h"
#include "archive/member_store.h"
#include "archive/nested_open.h"
#include "archive/single_file.h"
#include "core/text.h"
#include "platform/file_status.h"

#include <archive.h>
#include <archive_entry.h>

#include <wx/stopwatch.h>

#include <algorithm>
#include <optional>

namespace tsl {

namespace {

constexpr std::uint64_t kOpenTotalUnknown = 4294967295u;
constexpr long kReportInterval = 250;
constexpr std::int64_t kFlushBeforeSize = 33554432;  // rows are shown before reading past this
constexpr std::int64_t kAlwaysCached = 8388608;
constexpr std::int64_t kHeadBytes = 1048576;
constexpr unsigned kEntriesPerOpenCheck = 256;

// Reports the share of the archive's bytes taken from the source, at most every 250 ms and
// only when the percentage changed.
struct OpenProgress {
  void report() {
    if (!callback) return;
    const long now = watch.Time();
    if (now - lastReport < kReportInterval) return;
    int percent = -1;
    if (total != 0 && total != kOpenTotalUnknown) {
      const la_int64_t taken = archiveBytesTaken(handle);
      if (taken >= 0)
        percent = static_cast<int>(
            std::min(100.0, static_cast<double>(taken) * 100.0 / static_cast<double>(total)));
    }
    if (percent == lastPercent) return;
    lastReport = now;
    lastPercent = percent;
    callback(percent);
  }

  const ArchiveFileSystemModel::ProgressCallback& callback;
  const wxStopWatch& watch;
  long lastReport = -1000;
  std::uint64_t total = 0;
  archive* handle = nullptr;
  int lastPercent = -2;
};

// Reads up to want bytes of the current member. The buffer grows with the bytes that
// arrive, so a header claiming a huge size costs nothing until the data is really there.
std::string readMemberBytes(archive* handle, std::int64_t want) {
  std::string bytes;
  const auto limit = static_cast<size_t>(want);
  while (bytes.size() < limit) {
    const size_t old = bytes.size();
    const size_t step = std::min(limit - old, std::max<size_t>(kArchiveChunkSize, old));
    bytes.resize(old + step);
    size_t filled = 0;
    while (filled < step) {
      const la_ssize_t got = archive_read_data(handle, bytes.data() + old + filled, step - filled);
      if (got <= 0) {
        bytes.resize(old + filled);
        return bytes;
      }
      filled += static_cast<size_t>(got);
    }
  }
  return bytes;
}

// Whether the member just read to its recorded size ends there, checked: a format checks a
// member's data (a ZIP member's CRC) only when it is asked for more after the last byte, so
// bytes read exactly to the size have not been checked yet.
bool memberEndsChecked(archive* handle) {
  char probe[1];
  return archive_read_data(handle, probe, sizeof probe) == 0;
}

// Keeps the member's bytes (whole, or only its head when it is too large for the store) and
// records its plan entry. A member that cannot be kept whole ends the plan of this open.
void cacheMember(archive* handle, archive_entry* entry, ArchiveMemberStore::Pass& pass,
                 ZipModeFixup& fixup, const wxString& storedPath, const wxString& normalizedPath) {
  ArchiveMemberHeader header = memberHeaderWithoutPaths(entry, storedPath);
  ArchiveMemberStore::KeptBytes kept;
  const unsigned type = static_cast<unsigned>(archive_entry_filetype(entry)) & AE_IFMT;
  const char* hardlink = archive_entry_hardlink(entry);
  if (type == AE_IFREG && (hardlink == nullptr || *hardlink == '\0') &&
      archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) >= 1) {
    const std::int64_t size = archive_entry_size(entry);
    const bool whole = size <= kAlwaysCached || ArchiveMemberStore::instance().room() >= size;
    std::string bytes = readMemberBytes(handle, whole ? size : kHeadBytes);
    if (!whole || static_cast<std::int64_t>(bytes.size()) != size || !memberEndsChecked(handle) ||
        archiveStreamDamaged(handle)) {
      if (bytes.size() > static_cast<size_t>(kHeadBytes)) bytes.resize(kHeadBytes);
      pass.putHead(normalizedPath, std::move(bytes));
      pass.dropPlan();
      return;
    }
    kept = pass.put(normalizedPath, std::move(bytes), ArchiveMemberStore::kListing);
  }
  fixup.apply(handle, entry, header);
  pass.addPlanEntry(header, normalizedPath, storedPath, std::move(kept));
}

// Reads through a member whose size the archive does not record, or records only as a claim
// (a file compressed on its own, a ZIP member written to a pipe): its row gets the size
// counted, or none when the data breaks off. While a plan is kept (pass given) the member
// goes into it whole with that size; one too large to keep, or broken, ends the plan, so
// that its bytes are read from the archive again rather than handed on short or empty.
// False when cancelled.
bool readUnsizedMember(archive* handle, archive_entry* entry, ArchiveMemberStore::Pass* pass,
                       ZipModeFixup& fixup, const wxString& storedPath,
                       const wxString& normalizedPath, IndexPipeline& pipeline,
                       const CancelToken& cancel, const std::function<void()>& onPieces) {
  constexpr int kReadsPerCheck = 64;
  const std::int64_t keepLimit =
      pass == nullptr ? 0 : std::max(kAlwaysCached, ArchiveMemberStore::instance().room());
  bool keeping = pass != nullptr;
  std::string bytes;
  std::vector<char> buffer(kArchiveChunkSize);
  std::uint64_t total = 0;
  bool broken = false;
  int reads = 0;
  for (;;) {
    const la_ssize_t got = archive_read_data(handle, buffer.data(), buffer.size());
    if (got < 0) broken = true;
    if (got <= 0) break;
    total += static_cast<std::uint64_t>(got);
    if (pass != nullptr) {
      if (keeping && static_cast<std::int64_t>(bytes.size()) + got > keepLimit) {
        keeping = false;
        if (bytes.size() > static_cast<size_t>(kHeadBytes)) bytes.resize(kHeadBytes);
      }
      if (keeping || bytes.size() < static_cast<size_t>(kHeadBytes)) {
        const size_t room = keeping ? static_cast<size_t>(got)
                                    : std::min(static_cast<size_t>(got),
                                               static_cast<size_t>(kHeadBytes) - bytes.size());
        bytes.append(buffer.data(), room);
      }
    }
    if (++reads % kReadsPerCheck != 0) continue;
    if (onPieces) onPieces();
    if (!cancel.keepGoing()) return false;
  }
  if (archiveStreamDamaged(handle)) broken = true;
  pipeline.setLastFileSize(broken ? ArchiveIndex::kUnknownSize : total);
  if (pass == nullptr) return true;
  if (broken || !keeping) {
    if (!bytes.empty()) pass->putHead(normalizedPath, std::move(bytes));
    pass->dropPlan();
    return true;
  }
  ArchiveMemberHeader header = memberHeaderWithoutPaths(entry, storedPath);
  header.size = static_cast<std::int64_t>(total);
  header.sizeKnown = true;
  ArchiveMemberStore::KeptBytes kept;
  if (total > 0) kept = pass->put(normalizedPath, std::move(bytes), ArchiveMemberStore::kListing);
  fixup.apply(handle, entry, header);
  pass->addPlanEntry(header, normalizedPath, storedPath, std::move(kept));
  return true;
}

// A regular file of no recorded size, or one compressed on its own, whose recorded size is
// only a claim.
bool unsizedMember(archive* handle, archive_entry* entry) {
  if ((static_cast<unsigned>(archive_entry_filetype(entry)) & AE_IFMT) != AE_IFREG) return false;
  const char* hardlink = archive_entry_hardlink(entry);
  if (hardlink != nullptr && *hardlink != '\0') return false;
  return archive_entry_size_is_set(entry) == 0 ||
         (archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_RAW;
}

}  // namespace

bool ArchiveFileSystemModel::open(const ArchiveLocation& location, const CancelToken& cancel,
                                  const ProgressCallback& progress, const DeltaCallback& onDelta,
                                  OpenScope scope) {
  wholeTreeIndexed_ = true;
  damagedAfter_.reset();

  std::unique_ptr<OpenedArchive> source;
  std::uint64_t total = kOpenTotalUnknown;
  // Whether the library can seek in what it reads: then member data is passed by seeking.
  bool inputSeeks = false;
  if (location.members.empty()) {
    if (auto reader = openContainerReader(location.archivePath))
      return openContainerIndex(std::move(reader), location, cancel, progress, onDelta, scope);
    // Only a regular file is read: opening a FIFO would wait for a writer forever.
    const FileStatus status = statPath(location.archivePath, 1);
    if (!status.exists || !status.isFile || status.isSpecial) return false;
    total = status.size;
    source = std::make_unique<OpenedArchive>();
    source->input = FileInput::open(location.archivePath);
    if (!source->input) return false;
    source->reader = openArchiveReader(*source->input, location.archivePath);
    if (source->reader == nullptr) {
      // A stream under an archive's name that ends or breaks before its first header is
      // damaged there, not some other kind of file.
      if (startsCompressedArchive(*source->input, location.archivePath)) damagedAfter_.emplace();
      return false;
    }
    inputSeeks = true;
  } else {
    source = openArchiveAt(location, cancel);
    if (!source) return false;
    if (source->container)
      return openContainerIndex(std::move(source->container), location, cancel, progress, onDelta,
                                scope);
    if (source->reader == nullptr) return false;
    if (source->input && source->input->size() >= 1)
      total = static_cast<std::uint64_t>(source->input->size());
    inputSeeks = source->input && source->input->seekable();
  }
  archive* handle = source->reader;

  resetIndex(location);
  container_.reset();
  listedDirectories_.clear();

  wxStopWatch watch;
  OpenProgress report{progress, watch};
  report.total = total;
  report.handle = handle;

  // Members of a nested archive, or of one compressed as a whole, are costly to reach again:
  // they are kept while listing. Whether a file on disk is compressed as a whole is what its
  // probe answers (a first header read without a warning, through no outer filter); the
  // same answer is taken from this handle at its first header, because probing a ZIP
  // separately would parse its whole central directory a second time.
  ArchiveMemberStore& store = ArchiveMemberStore::instance();
  std::optional<bool> caching;
  if (!location.members.empty()) caching = true;
  const auto decideCaching = [&](int firstStatus) {
    if (!caching)
      caching =
          !(firstStatus == ARCHIVE_OK && archive_filter_code(handle, 0) == ARCHIVE_FILTER_NONE);
    if (*caching)
      store.beginPlan(location);
    else
      store.dropPlan(location);
  };

  ArchiveMemberStore::Pass pass(store, location);
  ZipModeFixup fixup(location);
  // The directory index grows on a second thread while this one reads the archive; every
  // callback, the member store's bytes and the plan stay on this thread.
  IndexPipeline pipeline(static_cast<bool>(onDelta));
  const auto now = [&]() -> std::int64_t { return clock_ ? clock_() : watch.Time(); };
  std::int64_t lastFlush = -1000;
  const auto flush = [&] {
    if (!onDelta) return;
    DeltaRows rows = pipeline.takeRows();
    if (rows.empty()) return;
    onDelta(std::move(rows));
  };
  // Rows found go out at least every 250 ms however slowly the entries come: the records
  // still waiting for a full chunk are indexed first. The time counts from the last look,
  // rows or none, so an archive whose entries make no new rows is not drained at every entry.
  const auto flushWhenDue = [&] {
    if (!onDelta) return;
    const std::int64_t at = now();
    if (at - lastFlush < DeltaBatch::kInterval) return;
    lastFlush = at;
    pipeline.drain();
    flush();
  };

  // A long member is read through to skip it; progress goes on meanwhile.
  const std::function<void()> reportWhileSkipping = [&report] { report.report(); };

  bool result = true;
  bool decided = false;
  unsigned counted = 0;
  std::uint64_t kept = 0;
  // The one member of a file compressed on its own that holds nothing, which the library
  // does not give.
  std::unique_ptr<archive_entry, void (*)(archive_entry*)> emptyMember(nullptr, archive_entry_free);
  bool emptyGiven = false;
  // The last member read past whole, its name as the library gave it, for the word on damage
  // after it.
  std::string currentMember;
  std::string lastMember;
  bool anyMember = false;
  const auto noteDamage = [&] {
    if (damagedAfter_) return;
    damagedAfter_.emplace();
    if (!anyMember) return;
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> named(archive_entry_new(),
                                                                   archive_entry_free);
    if (!named) return;
    archive_entry_copy_pathname(named.get(), lastMember.c_str());
    *damagedAfter_ = normalizeMemberPath(archiveEntryPath(named.get()));
  };
  unsigned retries = 0;
  std::int64_t retriedAt = -1;
  for (;;) {
    archive_entry* entry = nullptr;
    // The library, at its end already, takes no further call.
    const int status = emptyGiven ? ARCHIVE_EOF : archive_read_next_header(handle, &entry);
    if (status == ARCHIVE_RETRY) {
      // A header that fails its own check: the library has passed over it and looks for the
      // next one from the following block, as often as it is asked. One that moves on no
      // further is where the archive ends for the listing.
      noteDamage();
      const std::int64_t at = archive_filter_bytes(handle, 0);
      if (at == retriedAt) {
        result = false;
        break;
      }
      retriedAt = at;
      report.report();
      if (++retries % kEntriesPerOpenCheck == 0 && !cancel.keepGoing()) break;
      continue;
    }
    if (!decided) {
      decideCaching(status);
      decided = true;
      if (status == ARCHIVE_EOF && readsEmptySingleFile(handle, location.leafName()))
        emptyMember.reset(
            newEmptySingleFileEntry(handle, location.leafName(),
                                    location.members.empty() ? location.archivePath : wxString()));
    }
    // At the end the library leaves its own last entry in place.
    if (status == ARCHIVE_EOF) {
      entry = emptyGiven ? nullptr : emptyMember.get();
      emptyGiven = true;
    }
    if (status == ARCHIVE_EOF && entry == nullptr) {
      // A compressed stream around the archive is checked to its end, and so is what holds
      // the archive, outwards: bytes kept from one that fails are not handed on as members.
      if (!finishArchiveStream(handle, cancel)) {
        store.dropPlan(location);
        store.forgetMembersOf(location);
      }
      break;
    }
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN && status != ARCHIVE_EOF) {
      result = false;
      if (anyMember || (location.members.empty() && source->input &&
                        startsCompressedArchive(*source->input, location.archivePath)))
        noteDamage();
      break;
    }
    // Bytes passed over to reach this header: the archive is damaged after the last member.
    if (headerFoundPastDamage(handle, status)) noteDamage();
    if (entry != emptyMember.get()) nameSingleFileEntry(handle, entry, location.leafName());
    const char* name = archive_entry_pathname(entry);
    currentMember.assign(name != nullptr ? name : "");
    // Shown until the member is read through and counted.
    if (location.members.empty())
      applySingleFileFacts(recordedSingleFileFacts(handle, location.archivePath), entry);
    const bool unsized = unsizedMember(handle, entry);
    ArchiveEntryFacts& facts = pipeline.next();
    facts.setPaths(entry);
    facts.read(entry);
    // The rows of the first member go out at once, and those found before a long member
    // is read go out before it: both are submitted before their member is read (the
    // record then belongs to the index, so the paths are taken apart). An entry that names
    // nothing ("./") is not the first member.
    // A nested archive's members stay kept whatever their number: reaching one again would
    // mean reading the archives around it too.
    if (*caching && location.members.empty() && ++kept > kMostMembersKeptWhileListing) {
      caching = false;
      pass.dropPlan();
    }
    const bool first = !pipeline.firstShown();
    const bool longMember = unsized || (facts.sizeSet && facts.size > kFlushBeforeSize);
    const bool readAfter = first || longMember;
    std::optional<std::pair<wxString, wxString>> paths;
    if (*caching && readAfter) paths.emplace(facts.storedPath, facts.normalizedPath());
    if (*caching && !readAfter)
      cacheMember(handle, entry, pass, fixup, facts.storedPath, facts.normalizedPath());
    pipeline.submit();
    report.report();
    if (longMember || (first && pipeline.firstShown())) {
      pipeline.drain();
      flush();
      lastFlush = now();
    } else {
      flushWhenDue();
    }
    if (unsized) {
      static const wxString kNoPath;
      if (!readUnsizedMember(handle, entry, *caching ? &pass : nullptr, fixup,
                             paths ? paths->first : kNoPath, paths ? paths->second : kNoPath,
                             pipeline, cancel, reportWhileSkipping))
        break;
    } else {
      if (paths) cacheMember(handle, entry, pass, fixup, paths->first, paths->second);
      bool cut = false;
      if (entry != emptyMember.get() &&
          !skipMemberData(handle, entry, cancel, inputSeeks, reportWhileSkipping, &cut))
        break;
      // The archive breaks off in this member's data: it is damaged after the one before.
      if (cut) noteDamage();
    }
    if (!damagedAfter_) {
      lastMember.swap(currentMember);
      anyMember = true;
    }
    if (++counted % kEntriesPerOpenCheck == 0 && !cancel.keepGoing()) break;
  }

  pipeline.finish();
  flush();
  index_ = pipeline.takeIndex();
  visibleRows_ = ArchiveIndex::kEveryRow;
  source.reset();

  if (result) {
    // Bytes kept past damage are not the plan of a whole archive: a copy reads it again and
    // says where it fails.
    if (!caching.value_or(false) || !cancel.keepGoing() || damagedAfter_)
      store.dropPlan(location);
    else
      store.completePlan(location);
    // Sorted here, off the GUI thread; the staged listing may still be reading the index, which
    // nothing writes any more, and the orders go in under its lock.
    ArchiveIndex::DirectoryOrders orders =
        index_->index.sortDirectories(sortKey_, sortAscending_, collation_);
    {
      const auto held = lockIndex();
      index_->index.keepOrders(std::move(orders));
    }
    showRoot();
  } else {
    store.dropPlan(location);
  }
  return result;
}

}  // namespace tsl
