// The record in which camera raw files report their embedded JPEG previews, and the walk over
// the TIFF directories of TIFF-based raws that finds those previews, notices raw sensor data
// and reads the maker's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tsl {

struct RawPreview {
  struct Range {
    std::uint64_t offset = 0;  // from the start of the file
    std::uint64_t length = 0;
  };

  // Drops, without a word, ranges that are implausibly large and any beyond the 64th.
  void addRange(std::uint64_t offset, std::uint64_t length);

  bool isRaw = false;
  // The previews are located from the end of the file: a caller that passed only its start
  // must pass all of it and ask again.
  bool needsWholeFile = false;
  std::string formatName;  // UTF-8; empty unless isRaw
  std::vector<Range> previews;
};

enum class IfdKind {
  Main = 0,
  Exif = 1,
  NikonMakerNote = 2,
  OlympusMakerNote = 3,
  OlympusCameraSettings = 4,
  PentaxMakerNote = 5,
  MinoltaMakerNote = 6,
};

// One walk over the TIFF structure of a file held in memory.
struct TiffWalk {
  TiffWalk(const std::uint8_t* data, std::size_t size, RawPreview& preview)
      : data(data), size(size), preview(preview) {}

  // False when no TIFF header is at base; otherwise walks from the first directory.
  bool run(std::uint64_t base);

  const std::uint8_t* data;
  std::size_t size;
  RawPreview& preview;
  std::vector<std::uint64_t> visited;
  int ifdCount = 0;
  bool rawEvidence = false;
  std::uint64_t pentaxBase = 0;
  std::string make;  // at most 64 bytes
  bool makeRead = false;

  // Where the numbers of the directory being read are counted from, and their byte order.
  struct Frame {
    std::uint64_t base = 0;
    bool bigEndian = false;
  };

 private:
  void walkIfd(const Frame& frame, std::uint64_t position, int depth, IfdKind kind);
  void readMakerNote(const Frame& frame, std::uint64_t position, int depth);
  std::uint32_t read16(const Frame& frame, std::uint64_t at) const;
  std::uint32_t read32(const Frame& frame, std::uint64_t at) const;
  bool readable(std::uint64_t at, std::uint64_t count) const;
  bool bytesAre(std::uint64_t at, const char* text, std::size_t count) const;
};

// The display name of a camera maker from its Make text; empty for an empty or blank Make.
std::string makerDisplayName(const std::string& make);

}  // namespace tsl
