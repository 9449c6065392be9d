#include "archive/archive_manifest.h"

#include "archive/archive_entry.h"
#include "archive/archive_input.h"
#include "archive/container_image.h"
#include "archive/member_store.h"
#include "archive/nested_open.h"
#include "archive/single_file.h"
#include "archive/spill_extract.h"
#include "core/format_size.h"
#include "core/text.h"
#include "platform/file_status.h"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <wx/stopwatch.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tsl {

namespace {

constexpr std::uint64_t kUnknownTotal = 4294967295u;
constexpr long kProgressInterval = 250;
constexpr la_int64_t kLongSkip = 33554432;  // members longer than this report before skipping
constexpr unsigned kEntriesPerCheck = 256;
// What a nested listing keeps of the member it reads through, and of that, what the store
// gets as the head of a member it could not keep whole.
constexpr std::int64_t kNestedKeepLimit = 134217728;
constexpr size_t kNestedHeadLimit = 1048576;

wxString modeText(archive_entry* entry) {
  const char* mode = archive_entry_strmode(entry);
  wxString text = mode != nullptr ? wxString::FromAscii(mode) : wxString();
  text.Trim(true);
  return text;
}

wxString modifiedText(archive_entry* entry) {
  if (archive_entry_mtime_is_set(entry) == 0) return {};
  const std::time_t seconds = archive_entry_mtime(entry);
  if (seconds == -1) return {};
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return {};
  char text[64];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return wxString::FromAscii(text, length);
}

ManifestRow rowOf(archive_entry* entry, const wxString& name, SizeStyle sizes) {
  ManifestRow row;
  row.mode = modeText(entry);
  if (const unsigned links = archive_entry_nlink(entry); links != 0)
    row.links = wxString::FromAscii(fmt::format("{}", links).c_str());
  row.owner = entryText(archive_entry_uname_utf8(entry), archive_entry_uname(entry));
  if (row.owner.empty()) row.owner = defaultOwnership().owner;
  row.group = entryText(archive_entry_gname_utf8(entry), archive_entry_gname(entry));
  if (row.group.empty()) row.group = defaultOwnership().group;
  std::int64_t size = 0;
  if (archive_entry_size_is_set(entry) != 0)
    size = std::max<std::int64_t>(0, archive_entry_size(entry));
  row.size = formatSize(size, sizes);
  row.modified = modifiedText(entry);
  row.name = name;
  return row;
}

bool sameColumns(const std::vector<ManifestLayout::Col>& a,
                 const std::vector<ManifestLayout::Col>& b) {
  return std::equal(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const ManifestLayout::Col& x, const ManifestLayout::Col& y) { return x.text == y.text; });
}

// The working state of one buildManifest call: rows read so far, the text made of them and
// when the caller last heard of either.
class ManifestBuilder {
 public:
  ManifestBuilder(archive* reader, std::uint64_t total, const ManifestProgress& progress)
      : reader_(reader), total_(total), progress_(progress) {}

  void addRow(ManifestRow row) { rows_.push_back(std::move(row)); }
  // A row already shown whose size became known: every line is built again, since the column
  // may have widened.
  void setLastSize(wxString size) {
    if (rows_.empty() || rows_.back().size == size) return;
    rows_.back().size = std::move(size);
    layout_.columns.clear();
    lastCount_ = 0;
  }
  size_t rowCount() const { return rows_.size(); }
  Manifest& working() { return working_; }

  // Tells the caller how far the listing is: at most every 250 ms unless forced, and with
  // the text rebuilt only once the rows have grown by half, so the rebuilds of a long
  // listing cost about as much as the last one.
  void report(bool forced) {
    if (!progress_) return;
    const long now = watch_.Time();
    if (!forced && now - lastTime_ < kProgressInterval) return;
    int percent = -1;
    if (total_ != 0 && total_ != kUnknownTotal) {
      const la_int64_t consumed = archiveBytesTaken(reader_);
      if (consumed >= 0)
        percent = static_cast<int>(std::min<double>(
            100.0, static_cast<double>(consumed) * 100.0 / static_cast<double>(total_)));
    }
    const size_t count = rows_.size();
    const bool rowsChanged = count != lastCount_ && (forced || count >= nextRebuild_);
    if (!forced && percent == lastPercent_ && !rowsChanged) return;
    lastTime_ = now;
    lastPercent_ = percent;
    if (rowsChanged) {
      lastCount_ = count;
      nextRebuild_ = count + count / 2 + 1;
      buildText();
      progress_(percent, &working_);
    } else {
      progress_(percent, nullptr);
    }
  }

  void buildText() {
    std::vector<ManifestLayout::Col> columns;
    columns.push_back({"Mode", false, &ManifestRow::mode});
    const auto anyText = [this](wxString ManifestRow::*text) {
      return std::any_of(rows_.begin(), rows_.end(),
                         [text](const ManifestRow& row) { return !(row.*text).empty(); });
    };
    if (anyText(&ManifestRow::links)) columns.push_back({"Links", true, &ManifestRow::links});
    if (anyText(&ManifestRow::owner)) columns.push_back({"Owner", false, &ManifestRow::owner});
    if (anyText(&ManifestRow::group)) columns.push_back({"Group", false, &ManifestRow::group});
    columns.push_back({"Size", true, &ManifestRow::size});
    columns.push_back({"Modified", false, &ManifestRow::modified});
    columns.push_back({"Name", false, &ManifestRow::name});

    std::vector<std::uint64_t> widths;
    widths.reserve(columns.size());
    for (const ManifestLayout::Col& column : columns) {
      std::uint64_t width = column.title.length();
      for (const ManifestRow& row : rows_)
        width = std::max<std::uint64_t>(width, (row.*column.text).length());
      widths.push_back(width);
    }

    if (!sameColumns(columns, layout_.columns) || widths != layout_.widths) {
      layout_.columns = std::move(columns);
      layout_.widths = std::move(widths);
      working_.header = formatManifestLine(
          layout_,
          [](const ManifestLayout::Col& column) -> const wxString& { return column.title; });
      working_.lines.clear();
      layout_.linesBuilt = 0;
    }
    working_.lines.reserve(rows_.size());
    for (size_t i = layout_.linesBuilt; i < rows_.size(); ++i) {
      const ManifestRow& row = rows_[i];
      working_.lines.push_back(
          formatManifestLine(layout_, [&row](const ManifestLayout::Col& column) -> const wxString& {
            return row.*column.text;
          }));
    }
    layout_.linesBuilt = rows_.size();
    working_.ok = true;
    working_.count = rows_.size();
  }

 private:
  archive* reader_;
  std::uint64_t total_;
  const ManifestProgress& progress_;
  wxStopWatch watch_;
  std::vector<ManifestRow> rows_;
  ManifestLayout layout_;
  Manifest working_;
  long lastTime_ = -1000;
  int lastPercent_ = -2;
  size_t lastCount_ = 0;
  size_t nextRebuild_ = 1;
};

archive* newFullReader() {
  archive* handle = archive_read_new();
  if (handle == nullptr) return nullptr;
  archive_read_support_filter_all(handle);
  archive_read_support_format_all(handle);
  return handle;
}

// The archive file opened by the library, with its size; null for anything but a regular
// file, so a FIFO never blocks the listing.
archive* openArchiveFile(const wxString& path, std::uint64_t& size) {
  const FileStatus status = statPath(path, 1);
  if (!status.exists || !status.isFile || status.isSpecial) return nullptr;
  size = status.size;
  return openArchiveReader(FileInput::open(path), path);
}

// The inner reader of a nested listing reads the member's data straight off the outer one,
// handing every chunk to a sink on the way.
struct NestedReadContext {
  archive* outer = nullptr;
  std::vector<char> buffer = std::vector<char>(kArchiveChunkSize);
  std::function<void(const char*, size_t)> sink;
};

bool readsSingleFile(archive* reader) {
  return (archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_RAW;
}

// Reads the member through, as skipping it would, and counts its bytes: a file compressed on
// its own records its length only in some formats, and never reliably. False when cancelled;
// the length is left out when the stream breaks off.
bool countMemberData(archive* reader, const CancelToken& cancel,
                     const std::function<void()>& onPieces, std::optional<std::uint64_t>& length) {
  constexpr int kReadsPerCheck = 64;
  std::vector<char> buffer(kArchiveChunkSize);
  std::uint64_t total = 0;
  int reads = 0;
  for (;;) {
    const la_ssize_t got = archive_read_data(reader, buffer.data(), buffer.size());
    if (got < 0) {
      length.reset();
      return true;
    }
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    if (++reads % kReadsPerCheck != 0) continue;
    if (onPieces) onPieces();
    if (!cancel.keepGoing()) return false;
  }
  length = total;
  return true;
}

la_ssize_t nestedRead(archive*, void* data, const void** block) {
  auto* context = static_cast<NestedReadContext*>(data);
  const la_ssize_t got =
      archive_read_data(context->outer, context->buffer.data(), context->buffer.size());
  *block = context->buffer.data();
  if (got < 0) return -1;
  if (got > 0 && context->sink) context->sink(context->buffer.data(), static_cast<size_t>(got));
  return got;
}

}  // namespace

wxString formatManifestLine(
    const ManifestLayout& layout,
    const std::function<const wxString&(const ManifestLayout::Col&)>& cell) {
  wxString line;
  const size_t columns = layout.columns.size();
  for (size_t i = 0; i < columns; ++i) {
    const ManifestLayout::Col& column = layout.columns[i];
    if (i > 0) line += "  ";
    const wxString& text = cell(column);
    const std::uint64_t width = i < layout.widths.size() ? layout.widths[i] : 0;
    const std::uint64_t length = text.length();
    const size_t pad = i + 1 < columns && length < width ? static_cast<size_t>(width - length) : 0;
    if (column.rightAligned) {
      line.append(pad, ' ');
      line += text;
    } else {
      line += text;
      line.append(pad, ' ');
    }
  }
  return line;
}

void formatContainerManifest(const std::vector<std::pair<wxString, wxString>>& rows,
                             Manifest& manifest) {
  const wxString title = "Size";
  size_t width = title.length();
  for (const auto& row : rows) width = std::max(width, row.first.length());
  manifest.header = wxString(' ', width - title.length()) + title + "  Name";
  manifest.lines.clear();
  manifest.lines.reserve(rows.size());
  for (const auto& [size, name] : rows)
    manifest.lines.push_back(wxString(' ', width - size.length()) + size + "  " + name);
  manifest.count = rows.size();
  manifest.ok = true;
}

Manifest buildManifest(archive* reader, const wxString& archiveName, const wxULongLong& total,
                       const CancelToken& cancel, std::uint64_t limit,
                       const ManifestProgress& progress, SizeStyle sizes,
                       const wxString& archiveFile) {
  if (reader == nullptr) return {};
  ManifestBuilder builder(reader, total.GetValue(), progress);
  // A long member is read through to skip it; progress goes on meanwhile.
  const std::function<void()> reportWhileSkipping = [&builder] { builder.report(false); };

  bool truncated = false;
  unsigned counted = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      archive_read_free(reader);
      return {};
    }
    nameSingleFileEntry(reader, entry, archiveName);
    const bool single = readsSingleFile(reader);
    if (single) applySingleFileFacts(recordedSingleFileFacts(reader, archiveFile), entry);
    // A file of no recorded size (a ZIP member written to a pipe) is counted as it is read.
    const bool countSize =
        single || (archive_entry_size_is_set(entry) == 0 &&
                   (static_cast<unsigned>(archive_entry_filetype(entry)) & AE_IFMT) == AE_IFREG);
    wxString name = archiveEntryPath(entry);
    // The archive's own root ("./", or "." as a directory) is no member: it is left out
    // before a directory gets its slash, which would turn it into "/".
    const bool root = name.empty() || name == "." || name == "./";
    if (!root && (static_cast<unsigned>(archive_entry_filetype(entry)) & AE_IFMT) == AE_IFDIR &&
        !name.EndsWith("/"))
      name += "/";
    if (!root) {
      ManifestRow row = rowOf(entry, name, sizes);
      // Not known until the member is read through below: no size rather than a false 0.
      if (countSize && archive_entry_size_is_set(entry) == 0) row.size.clear();
      builder.addRow(std::move(row));
      builder.report(builder.rowCount() < 3);
      if (limit != 0 && builder.rowCount() >= limit) {
        truncated = true;
        break;
      }
    }
    if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) > kLongSkip)
      builder.report(true);
    if (countSize && !root) {
      std::optional<std::uint64_t> length;
      if (!countMemberData(reader, cancel, reportWhileSkipping, length)) {
        truncated = true;
        break;
      }
      // A stream that breaks off has no size to show, whatever its trailer seemed to record.
      builder.setLastSize(length ? formatSize(static_cast<std::int64_t>(*length), sizes)
                                 : wxString());
    } else if (!skipMemberData(reader, entry, cancel, false, reportWhileSkipping)) {
      truncated = true;
      break;
    }
    if (++counted % kEntriesPerCheck == 0 && !cancel.keepGoing()) {
      truncated = true;
      break;
    }
  }
  archive_read_free(reader);
  builder.buildText();
  builder.working().truncated = truncated;
  return std::move(builder.working());
}

static Manifest containerManifest(const ContainerReader& reader, const CancelToken& cancel,
                                  std::uint64_t limit, const ManifestProgress& progress) {
  wxStopWatch watch;
  std::vector<std::pair<wxString, wxString>> rows;
  long lastTime = -250;
  size_t nextRebuild = 1;
  bool truncated = false;
  const auto full = [&] { return limit != 0 && rows.size() >= limit; };
  // The walk ends at the limit as on the caller's cancel.
  CancelSource walk(cancel);

  reader.walkAll(
      [&](const ContainerReader::Item& item) {
        if (full()) {
          truncated = true;
          return;
        }
        if (item.isDirectory)
          rows.emplace_back(wxString(), item.path + "/");
        else
          rows.emplace_back(formatCount(item.size), item.path);
        if (full()) {
          truncated = true;
          walk.cancel();
        }
        if (!progress) return;
        const long now = watch.Time();
        if (now - lastTime >= kProgressInterval && rows.size() >= nextRebuild) {
          lastTime = now;
          nextRebuild = rows.size() + rows.size() / 2 + 1;
          Manifest partial;
          partial.truncated = truncated;
          formatContainerManifest(rows, partial);
          progress(-1, &partial);
        }
      },
      walk.token());

  Manifest result;
  formatContainerManifest(rows, result);
  result.truncated = truncated;
  return result;
}

Manifest readManifest(const ArchiveLocation& location, const CancelToken& cancel,
                      std::uint64_t limit, const ManifestProgress& progress, SizeStyle sizes) {
  if (location.members.empty()) {
    if (auto container = openContainerReader(location.archivePath))
      return containerManifest(*container, cancel, limit, progress);
    std::uint64_t size = kUnknownTotal;
    archive* handle = openArchiveFile(location.archivePath, size);
    if (handle == nullptr) return {};
    return buildManifest(handle, location.leafName(), wxULongLong(size), cancel, limit, progress,
                         sizes, location.archivePath);
  }

  std::unique_ptr<OpenedArchive> opened = openArchiveAt(location, cancel);
  if (!opened) return {};
  if (opened->container) return containerManifest(*opened->container, cancel, limit, progress);
  if (opened->reader == nullptr) return {};
  std::uint64_t total = kUnknownTotal;
  if (opened->input && opened->input->size() > 0)
    total = static_cast<std::uint64_t>(opened->input->size());
  archive* handle = opened->reader;
  // The handle moves to buildManifest, which frees it while the input it reads is still held.
  opened->reader = nullptr;
  return buildManifest(handle, location.leafName(), wxULongLong(total), cancel, limit, progress,
                       sizes);
}

Manifest readNestedManifest(const ArchiveLocation& location, const wxString& memberPath,
                            const CancelToken& cancel, std::uint64_t limit,
                            const ManifestProgress& progress, SizeStyle sizes) {
  // Every stored name that climbs out with ".." normalises to the empty path: an empty
  // member path would match the first of them.
  if (memberPath.empty()) return {};
  if (!location.members.empty() || isContainerImageFile(location.archivePath))
    return readManifest(location.child(memberPath), cancel, limit, progress, sizes);

  ArchiveMemberStore& store = ArchiveMemberStore::instance();
  if (std::shared_ptr<const std::string> cached = store.find(location, memberPath)) {
    archive* handle = openArchiveReader(MemoryInput::open(cached), memberPath);
    if (handle == nullptr) return {};
    return buildManifest(handle, memberPath, wxULongLong(cached->size()), cancel, limit, progress,
                         sizes);
  }

  // The bytes are recorded against the archive file as it was when reading began, so a file
  // replaced meanwhile never validates them.
  ArchiveMemberStore::Pass pass(store, location);
  std::uint64_t fileSize = 0;
  archive* outer = openArchiveFile(location.archivePath, fileSize);
  if (outer == nullptr) return {};
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(outer, &entry);
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      archive_read_free(outer);
      return {};
    }
    if (!cancel.keepGoing()) {
      archive_read_free(outer);
      return {};
    }
    if (normalizeMemberPath(archiveEntryPath(entry)) == memberPath) break;
    if (!skipMemberData(outer, entry, cancel)) {
      archive_read_free(outer);
      return {};
    }
  }
  const std::uint64_t memberTotal =
      archive_entry_size_is_set(entry) != 0
          ? static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)))
          : 0;

  archive* inner = newFullReader();
  if (inner == nullptr) {
    archive_read_free(outer);
    return {};
  }

  Extraction extraction;
  const SpillPolicy policy{kNestedKeepLimit, kNestedKeepLimit, wxString(), false};
  const ExtractionChunkCallback noChunk;
  const CancelToken noCancel;
  const ExtractionSpillCallback noSpill;
  SpillWriter writer(extraction, policy, noChunk, noCancel, noSpill);

  NestedReadContext context;
  context.outer = outer;
  context.sink = [&writer](const char* data, size_t length) { writer.write(data, length); };
  if (archive_read_open(inner, &context, nullptr, nestedRead, nullptr) != ARCHIVE_OK) {
    archive_read_free(inner);
    archive_read_free(outer);
    return {};
  }

  Manifest result =
      buildManifest(inner, memberPath, wxULongLong(memberTotal), cancel, limit, progress, sizes);

  bool complete = false;
  if (result.ok && !result.truncated && !extraction.truncated && cancel.keepGoing()) {
    for (;;) {
      const la_ssize_t got = archive_read_data(outer, context.buffer.data(), context.buffer.size());
      if (got <= 0) {
        complete = got == 0;
        break;
      }
      if (!writer.write(context.buffer.data(), static_cast<size_t>(got))) break;
    }
  }
  archive_read_free(outer);

  if (complete) {
    pass.put(memberPath, std::move(extraction.bytes), ArchiveMemberStore::kOrdinary);
  } else if (!extraction.bytes.empty()) {
    std::string head = std::move(extraction.bytes);
    if (head.size() > kNestedHeadLimit) head.resize(kNestedHeadLimit);
    pass.putHead(memberPath, std::move(head));
  }
  return result;
}

}  // namespace tsl
