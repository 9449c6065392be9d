// The directory of an icon (.ico) or cursor (.cur) file: what the icon sheet lists and what the
// guarded icon handler checks before the toolkit decodes an entry.
#pragma once

#include <wx/stream.h>

#include <cstdint>
#include <vector>

namespace tsl {

struct IconDirectory {
  struct Entry {
    std::int32_t width = 0;  // as the directory says; its 0 reads 256
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;  // from the image's own header; 0 when it could not be read
    std::int32_t colourCount = 0;
    bool isPng = false;
    std::int32_t hotspotX = -1;  // cursors only
    std::int32_t hotspotY = -1;
    // The size the image's own header claims (a bitmap's height without its mask); 0 when the
    // header could not be read. The directory's bytes can say one thing and the image another.
    std::int64_t imageWidth = 0;
    std::int64_t imageHeight = 0;
  };

  bool isCursor = false;
  std::vector<Entry> entries;
};

// Reads the directory from the start of the stream (it must be seekable), then looks at each
// entry's image header. True when the header was sound and every entry of its count was read;
// the looks at the images never change the answer.
bool readIconDirectory(wxInputStream& stream, IconDirectory& out);
// The same for a directory that starts at base.
bool readIconDirectoryAt(wxInputStream& stream, wxFileOffset base, IconDirectory& out);

}  // namespace tsl
