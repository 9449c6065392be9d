#include "archive/archive_input.h"
#include "archive/archive_location.h"
#include "archive/archive_model.h"
#include "archive/member_store.h"
#include "archive/gzip_check.h"
#include "archive/single_file.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace tsl {

// A file compressed on its own: the sizes and times its format records, read from its ends
// before a byte is unpacked, and the listing of the one member the names promise.
int fuzzSingleFile(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t length = bytes.size();
  for (std::size_t headLength : {std::size_t{10}, std::size_t{18}, length}) {
    const std::string_view head = bytes.substr(0, std::min(headLength, length));
    (void)zstdRecordedSize(head);
    for (std::size_t tailLength : {std::size_t{4}, std::size_t{64}, length}) {
      const std::string_view tail = bytes.substr(length - std::min(tailLength, length));
      (void)gzipRecordedFacts(head, tail, length);
      (void)xzRecordedSize(tail, length);
      // A tail read from a file longer than the bytes at hand.
      (void)xzRecordedSize(tail, length + 4096);
    }
  }

  // The checking reader of a gzip stream on its own, read in pieces of two sizes, finished
  // early and read again.
  if (std::unique_ptr<ArchiveInput> input =
          MemoryInput::open(std::make_shared<const std::string>(bytes))) {
    CheckedGzipInput checked(*input);
    char piece[4099];
    while (checked.read(piece, sizeof piece) > 0) {
    }
    (void)checked.finish();
    if (checked.rewind()) {
      (void)checked.read(piece, 7);
      (void)checked.finish();
    }
  }

  // The name picks the reading: a name of one compression suffix is a file compressed on its
  // own, whatever the bytes say.
  for (const char* name : {"single.txt.gz", "single.txt.xz", "single.txt.zst"}) {
    const wxString path = writeFuzzFile(name, data, size);
    if (path.empty()) continue;
    {
      ArchiveFileSystemModel model;
      if (model.open(
              ArchiveLocation(path), CancelToken(), [](int) {}, {},
              ArchiveFileSystemModel::OpenScope::WholeTree) &&
          model.load(wxString())) {
        for (std::size_t row = 0; row < model.rowCount(); ++row) (void)model.entry(row).size;
      }
    }
    removeFuzzFile(path);
    ArchiveMemberStore::instance().clear();
  }
  return 0;
}

}  // namespace tsl
