// Reads one UDF disc image through libudfread: the whole directory tree, whole members and
// byte ranges of members, from an image file or from image bytes inside another archive.
#pragma once

#include "archive/archive_input.h"
#include "core/cancel_token.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

struct udfread;

namespace tsl {

struct UdfreadApi;

class UdfReader {
 public:
  struct Item {
    wxString path;  // from the image root, "/"-joined, no leading "/"
    bool isDirectory = false;
    std::int64_t size = 0;  // 0 for directories and sizes the library does not give
  };

  UdfReader() = default;
  ~UdfReader();
  UdfReader(const UdfReader&) = delete;
  UdfReader& operator=(const UdfReader&) = delete;

  bool open(const wxString& path);
  // On success the input moves into the reader; on failure the caller keeps it.
  bool openInput(std::unique_ptr<ArchiveInput>& input);
  void close();

  // Depth first, each directory's entries before any of its subdirectories is read. A
  // cancel ends the walk, which still succeeds.
  bool walkAll(const std::function<void(const Item&)>& onItem, const CancelToken& cancel) const;
  bool readMember(const wxString& path, const std::function<bool(const char*, size_t)>& sink,
                  std::uint64_t* size) const;
  std::int64_t fileSize(const wxString& path) const;
  size_t readAt(const wxString& path, std::int64_t offset, std::uint8_t* buffer,
                size_t count) const;

 private:
  udfread* handle_ = nullptr;
  std::unique_ptr<ArchiveInput> input_;
  const UdfreadApi* api_ = nullptr;
};

// The absolute UTF-8 path libudfread takes for a member path: "/" and the path.
std::string udfPath(const wxString& memberPath);

}  // namespace tsl
