/*
 * Lists and reads the images of a WIM file through wimlib, opened by path or, where the library
 * can read through caller functions, from an ArchiveInput wrapped in a WimInputBridge. A
 * successful open fills images_, and resolve turns an outer path into an image number and a path
 * inside that image, the pair the listing and reading methods work with. File data goes to a
 * caller's sink, which may stop the read without making it fail. When the library cannot hand out
 * file data directly, the member is extracted to temporary storage and read from there.
 */
#include "archive/wim_reader.h"

#include "archive/image_libraries.h"
#include "core/byte_order.h"
#include "core/file_entry.h"
#include "core/format.h"

#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include <limits>
#include <mutex>
#include <vector>

namespace tsl {

// Hands an ArchiveInput to a wimlib that reads through caller functions. wimlib may read from
// any thread; the input keeps one position, so reads go one at a time.
struct WimInputBridge {
  std::unique_ptr<ArchiveInput> input;
  std::mutex lock;
  WimReaderFunctions functions{};
};

namespace {

constexpr size_t kExtractPiece = 65536;
constexpr int kStopCode = 76;
constexpr int kExtractFlags = 0x300040;  // no ACLs, no attributes, no directory structure
constexpr int kIterateRecursive = 1;
constexpr int kIterateChildren = 2;

size_t bridgeRead(void* context, void* buffer, size_t count, std::uint64_t offset) {
  auto* bridge = static_cast<WimInputBridge*>(context);
  std::lock_guard<std::mutex> guard(bridge->lock);
  return static_cast<size_t>(bridge->input->readAtOffset(offset, buffer, count));
}

std::uint64_t bridgeSize(void* context) {
  const std::int64_t size = static_cast<WimInputBridge*>(context)->input->size();
  return size <= 0 ? 0 : static_cast<std::uint64_t>(size);
}

wxString errorText(const WimlibApi* api, int code) {
  return fromUtf8Chars(api->wimlib_get_error_string(static_cast<wimlib_error_code>(code)));
}

struct IterateContext {
  const WimReader::ItemCallback* onItem;
  const CancelToken* cancel;
  bool stopped = false;
};

int onWimDirEntry(const wimlib_dir_entry* entry, void* context) {
  auto* ctx = static_cast<IterateContext*>(context);
  wxString path = fromUtf8Chars(entry->full_path);
  path.Replace("\\", "/");
  size_t lead = 0;
  while (lead < path.length() && path[lead] == '/') ++lead;
  path.erase(0, lead);
  // The image's root is nothing but separators, so the stripping leaves it empty and it is not
  // reported; "/sources/boot.wim" becomes "sources/boot.wim".
  if (path.empty()) return 0;
  WimReader::Item item;
  item.path = path;
  item.attributes = entry->attributes;
  item.isDirectory = (entry->attributes & WIMLIB_FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The first stream is the file's unnamed one, its ordinary contents; named streams do not add to
  // the size.
  item.size = item.isDirectory
                  ? 0
                  : static_cast<std::int64_t>(entry->streams[0].resource.uncompressed_size);
  const std::int64_t seconds = entry->last_write_time.tv_sec;
  // Whole seconds become milliseconds, so 1700000000 gives 1700000000000; a time at or before the
  // start of 1970 counts as unknown.
  item.mtime = seconds > 0 ? seconds * 1000 : kUnknownTime;
  (*ctx->onItem)(item);
  // The entry has already been delivered when the token is asked. The nonzero return makes wimlib
  // end the walk, and stopped lets iterate tell this from an error.
  if (!ctx->cancel->keepGoing()) {
    ctx->stopped = true;
    return 1;
  }
  return 0;
}

// The temporary storage of one extracting read, removed on every way out.
struct WimExtractScratch {
  wxFile file;
  wxString filePath;
  wxString directory;

  ~WimExtractScratch() {
    if (!directory.empty()) wxFileName::Rmdir(directory, wxPATH_RMDIR_RECURSIVE);
    if (file.IsOpened()) file.Close();
    if (!filePath.empty()) wxRemoveFile(filePath);
  }
};

struct PieceContext {
  const std::function<bool(const char*, size_t)>* sink;
  bool stopped = false;
};

int onPiece(const void* data, size_t size, void* context) {
  auto* ctx = static_cast<PieceContext*>(context);
  if (!(*ctx->sink)(static_cast<const char*>(data), size)) {
    ctx->stopped = true;
    return kStopCode;
  }
  return 0;
}

// wimlib makes and clears a table for the header's image count before it reads anything
// else, so a file of a few hundred bytes claiming a hundred million images had it clear
// 800 MB. Every image has an element of far more than 16 bytes in the XML data that the file
// holds, so a count the file cannot describe is refused first.
bool plausibleImageCount(ArchiveInput& input) {
  constexpr std::uint64_t kImageCountOffset = 44;
  constexpr std::uint64_t kLeastBytesPerImage = 16;
  std::uint8_t bytes[4] = {};
  if (input.readAtOffset(kImageCountOffset, bytes, sizeof bytes) != sizeof bytes)
    return true;  // too short for a header: wimlib refuses it on its own
  const std::uint64_t count = readLe32(bytes);
  const std::int64_t size = input.size();
  // A file of 1600 bytes may claim at most 100 images. An input of unknown size is refused, as
  // there is nothing to measure the count against.
  return size >= 0 && count <= static_cast<std::uint64_t>(size) / kLeastBytesPerImage;
}

}  // namespace

// Appended rather than "/" + name: GCC 12 at -O2 warns falsely of an overflow in the inlined
// insertion at the front (its bug 105329).
std::string wimPath(const wxString& innerPath) {
  return std::string("/").append(toUtf8(innerPath));
}

WimReader::WimReader() = default;

WimReader::~WimReader() { close(); }

bool WimReader::open(const wxString& path) {
  close();
  const WimlibApi* api = wimlibApi();
  if (api == nullptr) return false;
  {
    // The inner block closes this handle before wimlib opens the file by its path.
    const std::unique_ptr<ArchiveInput> file = FileInput::open(path);
    if (!file || !plausibleImageCount(*file)) return false;
  }
  WIMStruct* wim = nullptr;
  const int code = api->wimlib_open_wim(toFileName(path).c_str(), 0, &wim);
  if (code == 0 && wim != nullptr) return loadImages(wim, api);
  logDebug("wimlib: cannot open {} — {}", path, errorText(api, code));
  return false;
}

bool WimReader::openInput(std::unique_ptr<ArchiveInput>& input) {
  close();
  const WimlibApi* api = wimlibApi();
  if (api == nullptr || api->wimlib_open_wim_from_reader == nullptr) return false;
  if (!input || !input->seekable() || input->size() <= 0) return false;
  if (!plausibleImageCount(*input)) return false;
  // The bridge lives on the heap, so the addresses given to wimlib stay the same when ownership
  // passes to bridge_.
  auto bridge = std::make_unique<WimInputBridge>();
  bridge->input = std::move(input);
  bridge->functions = WimReaderFunctions{bridgeRead, bridgeSize};
  WIMStruct* wim = nullptr;
  const int code = api->wimlib_open_wim_from_reader(&bridge->functions, bridge.get(), 0, &wim);
  if (code == 0 && wim != nullptr) {
    bridge_ = std::move(bridge);
    if (loadImages(wim, api)) return true;
    bridge_.reset();
    return false;
  }
  logDebug("wimlib: cannot open a WIM inside another archive — {}", errorText(api, code));
  input = std::move(bridge->input);
  return false;
}

// Takes over wim: it is freed here on failure and otherwise kept in wim_ until close. wimlib
// numbers images from 1, which leaves 0 free for resolve to mean no image.
bool WimReader::loadImages(WIMStruct* wim, const WimlibApi* api) {
  wimlib_wim_info info{};
  if (api->wimlib_get_wim_info(wim, &info) != 0 || info.image_count == 0) {
    api->wimlib_free(wim);
    return false;
  }
  wim_ = wim;
  api_ = api;
  const int count = static_cast<int>(info.image_count);
  for (int i = 1; i <= count; ++i) {
    Image image;
    image.index = i;
    image.name = fromUtf8Chars(api->wimlib_get_image_name(wim, i));
    // With several images each label acts as a top-level folder name: image 3 named "Pro/N"
    // becomes "03 - Pro_N", a nameless one "03". Replacing the separators keeps the label a single
    // path component, and the number keeps images of the same name apart. A single image gets no
    // label, and resolve then takes the whole path as the inner one.
    if (count > 1) {
      wxString shown = image.name;
      shown.Replace("/", "_");
      shown.Replace("\\", "_");
      image.label = shown.empty() ? wxString::FromUTF8(fmt::format("{:02}", i))
                                  : wxString::FromUTF8(fmt::format("{:02} - {}", i, shown));
    }
    images_.push_back(std::move(image));
  }
  return true;
}

void WimReader::close() {
  // A WIMStruct opened through the bridge uses its functions and input, so it must be freed while
  // they still exist.
  if (wim_ != nullptr) api_->wimlib_free(wim_);
  wim_ = nullptr;
  api_ = nullptr;
  images_.clear();
  bridge_.reset();
}

int WimReader::resolve(const wxString& containerPath, wxString& innerPath) const {
  if (images_.empty()) return 0;
  if (images_.size() == 1) {
    innerPath = containerPath;
    return images_.front().index;
  }
  for (const Image& image : images_) {
    if (containerPath == image.label) {
      innerPath.clear();
      return image.index;
    }
    // The character after the label must be a slash, or label "10" would also claim
    // "100/setup.exe". For "02 - Pro/sources/a.txt" the inner path is "sources/a.txt".
    if (containerPath.length() > image.label.length() && containerPath.StartsWith(image.label) &&
        containerPath[image.label.length()] == '/') {
      innerPath = containerPath.Mid(image.label.length() + 1);
      return image.index;
    }
  }
  return 0;
}

// Shared by listDir and walkImage, which differ in the flags: the children of one directory, or
// everything below the image's root.
bool WimReader::iterate(int image, const wxString& innerPath, int flags, const ItemCallback& onItem,
                        const CancelToken& cancel) const {
  if (wim_ == nullptr || image < 1 || api_ == nullptr) return false;
  IterateContext context{&onItem, &cancel};
  const int code = api_->wimlib_iterate_dir_tree(wim_, image, wimPath(innerPath).c_str(), flags,
                                                 onWimDirEntry, &context);
  // A cancelled walk ends with the callback's nonzero code, yet counts as success.
  return code == 0 || context.stopped;
}

bool WimReader::listDir(int image, const wxString& innerPath, const ItemCallback& onItem) const {
  return iterate(image, innerPath, kIterateChildren, onItem, {});
}

bool WimReader::walkImage(int image, const ItemCallback& onItem, const CancelToken& cancel) const {
  return iterate(image, wxString(), kIterateRecursive, onItem, cancel);
}

std::int64_t WimReader::fileSize(int image, const wxString& innerPath) const {
  if (wim_ == nullptr || image < 1 || api_ == nullptr) return -1;
  // With flags 0 wimlib reports just the named entry itself. A directory, or the root that
  // onWimDirEntry skips, leaves the size at -1.
  std::int64_t size = -1;
  const ItemCallback take = [&size](const Item& item) {
    if (!item.isDirectory) size = item.size;
  };
  const CancelToken none;
  IterateContext context{&take, &none};
  const int code = api_->wimlib_iterate_dir_tree(wim_, image, wimPath(innerPath).c_str(), 0,
                                                 onWimDirEntry, &context);
  return code != 0 ? -1 : size;
}

// readAt gives 0 for a failure as well as for no data, so this tells a caller beforehand whether
// ranges are supported at all.
bool WimReader::canReadRanges() const {
  return wim_ != nullptr && api_->wimlib_read_path_data_range != nullptr;
}

size_t WimReader::readAt(int image, const wxString& innerPath, std::int64_t offset,
                         std::uint8_t* buffer, size_t count) const {
  if (wim_ == nullptr || api_ == nullptr || image < 1 ||
      api_->wimlib_read_path_data_range == nullptr || buffer == nullptr || innerPath.empty() ||
      offset < 0) {
    return 0;
  }
  std::uint64_t got = 0;
  if (api_->wimlib_read_path_data_range(wim_, image, wimPath(innerPath).c_str(),
                                        static_cast<std::uint64_t>(offset), count, buffer,
                                        &got) != 0) {
    return 0;
  }
  return static_cast<size_t>(std::min<std::uint64_t>(got, count));
}

bool WimReader::readMember(int image, const wxString& innerPath,
                           const std::function<bool(const char*, size_t)>& sink,
                           std::uint64_t* size) const {
  if (wim_ == nullptr || image < 1 || api_ == nullptr || innerPath.empty() || !sink) return false;
  if (api_->wimlib_read_path_data == nullptr) return extractAndRead(image, innerPath, sink, size);
  PieceContext context{&sink};
  std::uint64_t reported = 0;
  // reported is filled by this call, so *size is set only after the sink has had its pieces,
  // whereas extractAndRead sets it before the first.
  const int code = api_->wimlib_read_path_data(wim_, image, wimPath(innerPath).c_str(), onPiece,
                                               &context, &reported);
  if (size != nullptr) *size = reported;
  if (code != 0 && !context.stopped) {
    logDebug("wimlib: cannot read {} — {}", innerPath, errorText(api_, code));
  }
  return code == 0 || context.stopped;
}

// The way taken when wimlib_read_path_data is absent. It relies on readMember having checked the
// handle, the image number, the path and the sink.
bool WimReader::extractAndRead(int image, const wxString& innerPath,
                               const std::function<bool(const char*, size_t)>& sink,
                               std::uint64_t* size) const {
  WimExtractScratch scratch;
  scratch.filePath =
      wxFileName::CreateTempFileName(wxFileName::GetTempDir() + "/tsln-wim", &scratch.file);
  if (scratch.filePath.empty()) return false;
  const wxString directory = scratch.filePath + "-d";
  if (::mkdir(toFileName(directory).c_str(), 0700) != 0) return false;
  // Recorded only once mkdir has made it: a directory that already stood under that name is not
  // ours, and scratch must not remove it.
  scratch.directory = directory;
  const std::string path = wimPath(innerPath);
  const char* paths[] = {path.c_str()};
  const int code = api_->wimlib_extract_paths(wim_, image, toFileName(directory).c_str(), paths, 1,
                                              kExtractFlags);
  if (code != 0) {
    logDebug("wimlib: cannot extract {} — {}", innerPath, errorText(api_, code));
    return false;
  }
  // The extraction drops the directory structure, so "sources/boot.wim" lies directly in the
  // temporary directory as "boot.wim".
  const wxString name = innerPath.AfterLast('/');
  wxFile extracted;
  if (!extracted.Open(directory + "/" + name, wxFile::read)) return false;
  if (size != nullptr) {
    const wxFileOffset length = extracted.Length();
    *size = length < 0 ? 0 : static_cast<std::uint64_t>(length);
  }
  std::vector<char> buffer(kExtractPiece);
  for (;;) {
    const ssize_t got = extracted.Read(buffer.data(), buffer.size());
    if (got < 1) break;
    if (!sink(buffer.data(), static_cast<size_t>(got))) break;
  }
  extracted.Close();
  return true;
}

}  // namespace tsl
