// Reads one WIM system image file (also ESD files and split-WIM parts) through wimlib: its
// list of images, one directory or a whole image, and the contents of entries, in place when
// the library can, else by extracting the entry to a temporary folder first.
#pragma once

#include "archive/archive_input.h"
#include "core/cancel_token.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct WIMStruct;

namespace tsl {

struct WimlibApi;
struct WimInputBridge;

class WimReader {
 public:
  struct Image {
    int index = 0;   // wimlib's image number, from 1
    wxString label;  // the top-level directory it is shown as; empty in a one-image WIM
    wxString name;   // as wimlib gives it, empty when it has none
  };
  struct Item {
    wxString path;  // inside the image, "/"-joined, no leading "/"
    bool isDirectory = false;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    std::uint32_t attributes = 0;  // Windows file attributes
  };
  using ItemCallback = std::function<void(const Item&)>;

  WimReader();
  ~WimReader();
  WimReader(const WimReader&) = delete;
  WimReader& operator=(const WimReader&) = delete;

  bool open(const wxString& path);
  // On success the input moves into the reader. On failure the caller keeps it, except when
  // the WIM opened but its image list could not be read.
  bool openInput(std::unique_ptr<ArchiveInput>& input);
  void close();

  const std::vector<Image>& images() const { return images_; }
  // The image a container path falls in (0 for none) and the path inside it.
  int resolve(const wxString& containerPath, wxString& innerPath) const;

  bool listDir(int image, const wxString& innerPath, const ItemCallback& onItem) const;
  bool walkImage(int image, const ItemCallback& onItem, const CancelToken& cancel) const;
  std::int64_t fileSize(int image, const wxString& innerPath) const;
  bool readMember(int image, const wxString& innerPath,
                  const std::function<bool(const char*, size_t)>& sink, std::uint64_t* size) const;
  size_t readAt(int image, const wxString& innerPath, std::int64_t offset, std::uint8_t* buffer,
                size_t count) const;
  bool canReadRanges() const;

 private:
  bool loadImages(WIMStruct* wim, const WimlibApi* api);
  bool iterate(int image, const wxString& innerPath, int flags, const ItemCallback& onItem,
               const CancelToken& cancel) const;
  bool extractAndRead(int image, const wxString& innerPath,
                      const std::function<bool(const char*, size_t)>& sink,
                      std::uint64_t* size) const;

  WIMStruct* wim_ = nullptr;
  std::unique_ptr<WimInputBridge> bridge_;
  const WimlibApi* api_ = nullptr;
  std::vector<Image> images_;
};

// The path wimlib takes for a path inside an image: "/" and the path ("/" for the root).
// On Linux wimlib takes UTF-8 and "/" separators, and "\" is an ordinary name character.
std::string wimPath(const wxString& innerPath);

}  // namespace tsl
