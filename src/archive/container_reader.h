// The one interface through which the archive layer reads disc and system images (UDF, WIM)
// that are listed like directories but are not read by the archive library.
#pragma once

#include "core/cancel_token.h"
#include "core/file_entry.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tsl {

class ContainerReader {
 public:
  // One member of the image.
  struct Item {
    wxString path;  // relative to the image root, "/"-joined, no leading or trailing "/"
    bool isDirectory = false;
    std::int64_t size = 0;              // 0 for directories and when unknown
    std::int64_t mtime = kUnknownTime;  // milliseconds since 1970
  };
  using ItemCallback = std::function<void(const Item&)>;

  virtual ~ContainerReader() = default;

  // True: callers index one directory at a time with listDir. False: they walk the whole
  // tree once with walkAll.
  virtual bool listsByDirectory() const = 0;
  // Reports each direct child of dir (the root is the empty path); false when dir does not
  // resolve or the library failed.
  virtual bool listDir(const wxString& dir, const ItemCallback& onItem) const = 0;
  // Reports every member, each directory before what it contains. A cancel stops the
  // walk, which still counts as success.
  virtual bool walkAll(const ItemCallback& onItem, const CancelToken& cancel) const = 0;
  // Streams the whole member into sink in pieces; a sink answering false stops the reading
  // (not a failure). size, when given, receives the member's size. An empty sink, or a
  // member that cannot be opened, gives false.
  virtual bool readMember(const wxString& path,
                          const std::function<bool(const char*, size_t)>& sink,
                          std::uint64_t* size) const = 0;
  // Size of a file member; -1 when missing or unreadable.
  virtual std::int64_t fileSize(const wxString& path) const = 0;
  // Whether readAt reads in place; otherwise random access means extracting the member.
  virtual bool canReadRanges() const = 0;
  // Copies up to count bytes of the member from offset; the count copied, 0 on any failure.
  virtual size_t readAt(const wxString& path, std::int64_t offset, std::uint8_t* buffer,
                        size_t count) const = 0;
};

}  // namespace tsl
