/*
 * Serves a UDF image's directory tree and file data through libudfread, whose functions are
 * reached through a table that may be absent or lack some entries. The image is opened by path or
 * from an ArchiveInput, which InputBlocks presents to the library as 2048-byte blocks. The handle,
 * the table and such an input are held until close. Each read opens and closes its own library
 * file, so no read position carries over between calls.
 */
#include "archive/udf_reader.h"

#include "archive/image_libraries.h"
#include "core/text.h"

#include <algorithm>
#include <vector>

namespace tsl {

namespace {

constexpr size_t kPiece = 131072;
constexpr int kBlockShift = 11;  // 2048-byte blocks
constexpr size_t kMaxWalkSlashes = 127;

// libudfread's block input over an ArchiveInput; libudfread frees it through close.
struct InputBlocks {
  // The record must begin with the library's struct: the callbacks receive a pointer to base and
  // cast it back to InputBlocks.
  udfread_block_input base;
  ArchiveInput* input;
  bool* closed;  // set while an open is pending, to learn whether the library freed the record
};

int closeBlocks(udfread_block_input* blocks) {
  auto* record = reinterpret_cast<InputBlocks*>(blocks);
  if (record->closed != nullptr) *record->closed = true;
  delete record;
  return 0;
}

int readBlocks(udfread_block_input* blocks, uint32_t lba, void* buffer, uint32_t count,
               int /*flags*/) {
  ArchiveInput* input = reinterpret_cast<InputBlocks*>(blocks)->input;
  const std::uint64_t bytes = input->readAtOffset(std::uint64_t{lba} << kBlockShift, buffer,
                                                  std::uint64_t{count} << kBlockShift);
  // Only whole blocks count: a read that ends after 5000 bytes reports 2 blocks, 5000 >> 11.
  return static_cast<int>(bytes >> kBlockShift);
}

uint32_t blockCount(udfread_block_input* blocks) {
  const std::int64_t size = reinterpret_cast<InputBlocks*>(blocks)->input->size();
  // An unknown or empty size gives 0 blocks, and a partial block at the end is not counted.
  return size < 1 ? 0 : static_cast<uint32_t>(size >> kBlockShift);
}

}  // namespace

// Appended rather than "/" + name: GCC 12 at -O2 warns falsely of an overflow in the inlined
// insertion at the front (its bug 105329).
std::string udfPath(const wxString& memberPath) {
  return std::string("/").append(toUtf8(memberPath));
}

UdfReader::~UdfReader() { close(); }

bool UdfReader::open(const wxString& path) {
  close();
  const UdfreadApi* api = udfreadApi();
  if (api == nullptr) return false;
  udfread* handle = api->udfread_init();
  if (handle == nullptr) return false;
  if (api->udfread_open(handle, toUtf8(path).c_str()) < 0) {
    api->udfread_close(handle);
    return false;
  }
  handle_ = handle;
  api_ = api;
  return true;
}

bool UdfReader::openInput(std::unique_ptr<ArchiveInput>& input) {
  close();
  const UdfreadApi* api = udfreadApi();
  if (api == nullptr || api->udfread_open_input == nullptr) return false;
  if (!input || !input->seekable()) return false;
  udfread* handle = api->udfread_init();
  if (handle == nullptr) return false;
  bool closed = false;
  auto* blocks = new InputBlocks{{closeBlocks, readBlocks, blockCount}, input.get(), &closed};
  if (api->udfread_open_input(handle, &blocks->base) < 0) {
    // Whether a failed open already handed the record to the handle differs between
    // library versions: free it only when closing the handle did not.
    api->udfread_close(handle);
    if (!closed) delete blocks;
    return false;
  }
  // closed is a local of this call, so the record must drop the pointer before returning, or
  // closeBlocks would later write to a variable that is gone.
  blocks->closed = nullptr;
  handle_ = handle;
  api_ = api;
  input_ = std::move(input);
  return true;
}

void UdfReader::close() {
  if (handle_ != nullptr) {
    // The library goes first: for an image opened from an input, its record still points at that
    // input, which is released only afterwards.
    api_->udfread_close(handle_);
    handle_ = nullptr;
    api_ = nullptr;
  }
  input_.reset();
}

bool UdfReader::walkAll(const std::function<void(const Item&)>& onItem,
                        const CancelToken& cancel) const {
  if (handle_ == nullptr || !onItem) return false;
  // A stack of directories still to read, starting with the root as the empty path. The last one
  // found is read next, and the token is asked once per directory.
  std::vector<wxString> pending{wxString()};
  while (!pending.empty()) {
    if (!cancel.keepGoing()) break;
    const wxString dirPath = pending.back();
    pending.pop_back();
    UDFDIR* dir = api_->udfread_opendir(handle_, udfPath(dirPath).c_str());
    if (dir == nullptr) continue;
    udfread_dirent entry{};
    while (api_->udfread_readdir(dir, &entry) != nullptr) {
      if (entry.d_name == nullptr) continue;
      const std::string_view name(entry.d_name);
      if (name.empty() || name == "." || name == "..") continue;
      Item item;
      const wxString itemName = fromUtf8Chars(entry.d_name);
      item.path = dirPath.empty() ? itemName : dirPath + "/" + itemName;
      item.isDirectory = entry.d_type == UDF_DT_DIR;
      if (item.isDirectory) {
        // A directory whose path holds more than 127 slashes is reported but not entered, which
        // bounds the depth of the walk.
        if (static_cast<size_t>(std::count(item.path.begin(), item.path.end(), '/')) <=
            kMaxWalkSlashes) {
          pending.push_back(item.path);
        }
      } else if (UDFFILE* file = api_->udfread_file_openat(dir, entry.d_name)) {
        // The size comes from an opened file, so each file is opened just to ask for it; one that
        // cannot be opened is reported with size 0.
        const std::int64_t size = api_->udfread_file_size(file);
        if (size > 0) item.size = size;
        api_->udfread_file_close(file);
      }
      onItem(item);
    }
    api_->udfread_closedir(dir);
  }
  return true;
}

bool UdfReader::readMember(const wxString& path,
                           const std::function<bool(const char*, size_t)>& sink,
                           std::uint64_t* size) const {
  if (handle_ == nullptr || !sink) return false;
  UDFFILE* file = api_->udfread_file_open(handle_, udfPath(path).c_str());
  if (file == nullptr) return false;
  if (size != nullptr) {
    const std::int64_t known = api_->udfread_file_size(file);
    *size = known < 1 ? 0 : static_cast<std::uint64_t>(known);
  }
  std::vector<char> buffer(kPiece);
  for (;;) {
    const ssize_t got = api_->udfread_file_read(file, buffer.data(), buffer.size());
    if (got < 1) break;
    if (!sink(buffer.data(), static_cast<size_t>(got))) break;
  }
  api_->udfread_file_close(file);
  // True says that the member was opened; a sink that stopped the read early gets true as well.
  return true;
}

std::int64_t UdfReader::fileSize(const wxString& path) const {
  if (handle_ == nullptr) return -1;
  UDFFILE* file = api_->udfread_file_open(handle_, udfPath(path).c_str());
  if (file == nullptr) return -1;
  const std::int64_t size = api_->udfread_file_size(file);
  api_->udfread_file_close(file);
  return size < 0 ? -1 : size;
}

size_t UdfReader::readAt(const wxString& path, std::int64_t offset, std::uint8_t* buffer,
                         size_t count) const {
  if (offset < 0 || count == 0 || buffer == nullptr || handle_ == nullptr) return 0;
  size_t copied = 0;
  // Without a seek function the member is read from its start and the bytes before the offset are
  // dropped. With full pieces of 131072 bytes, offset 260000 and count 5000, the second piece
  // skips 128928 bytes and gives 2144, the third gives the other 2856, and the sink then stops the
  // read.
  if (api_->udfread_file_seek == nullptr) {
    const auto start = static_cast<std::uint64_t>(offset);
    std::uint64_t seen = 0;
    readMember(
        path,
        [&](const char* data, size_t n) {
          if (seen + n > start) {
            const size_t skip = seen < start ? static_cast<size_t>(start - seen) : 0;
            const size_t take = std::min(count - copied, n - skip);
            std::copy(data + skip, data + skip + take, buffer + copied);
            copied += take;
          }
          seen += n;
          return copied < count;
        },
        nullptr);
    return copied;
  }
  UDFFILE* file = api_->udfread_file_open(handle_, udfPath(path).c_str());
  if (file == nullptr) return 0;
  if (api_->udfread_file_seek(file, offset, 0) == offset) {
    while (copied < count) {
      const ssize_t got = api_->udfread_file_read(file, buffer + copied, count - copied);
      if (got < 1) break;
      copied += static_cast<size_t>(got);
    }
  }
  api_->udfread_file_close(file);
  return copied;
}

}  // namespace tsl
