/*
 * Turns ID3 tag bytes into AudioInfo fields. parseId3v2 does the main work: it checks the tag
 * header, steps from frame to frame, undoes unsynchronisation where flagged and hands the frame's
 * bytes to the picture, text or comment branch. readLeadingId3v2 and mergeEmbeddedId3 fetch a tag
 * through the ProbeReader and pass it to that parser, while mergeId3v1 reads the fixed 128-byte
 * layout itself. The merging functions keep what info already holds, so a caller sets the priority
 * of tag sources by the order of its calls.
 */
#include "formats/media/id3.h"

#include "core/byte_order.h"
#include "core/utf16.h"
#include "core/utf8.h"

#include <fmt/format.h>

#include <cstring>
#include <vector>

namespace tsl {

namespace {

// Both layouts start with the encoding byte. Version 2.2 then has a three-letter format and the
// picture type at fixed offsets; later versions have a zero-terminated MIME type, then the picture
// type. lastType carries the type of the stored picture from frame to frame and starts at -1.
void id3TakePicture(const std::uint8_t* data, std::size_t size, int version, AudioInfo& info,
                    int& lastType) {
  if (size < 2) return;
  const std::uint8_t encoding = data[0];
  std::string mime;
  std::size_t pos;
  int type;
  if (version == 2) {
    if (size < 5) return;
    if (std::memcmp(data + 1, "PNG", 3) == 0)
      mime = "image/png";
    else if (std::memcmp(data + 1, "JPG", 3) == 0)
      mime = "image/jpeg";
    type = data[4];
    pos = 5;
  } else {
    const void* zero = std::memchr(data + 1, 0, size - 1);
    if (!zero) return;
    const std::size_t end = static_cast<const std::uint8_t*>(zero) - data;
    // The MIME terminator was the last byte, so there is no picture type to read.
    if (end + 1 >= size) return;
    mime = latin1Text(data + 1, end - 1);
    type = data[end + 1];
    pos = end + 2;
  }
  // The description's terminator; without one there is no image.
  const std::uint8_t* desc = data + pos;
  const std::size_t remain = size - pos;
  std::size_t imageAt = 0;
  bool terminated = false;
  // UTF-16 needs two zero bytes that form one code unit, so pairs are tested at even offsets only.
  // The bytes 00 41 00 00 fail at the first pair and match at the second, giving imageAt 4.
  if (encoding == 1 || encoding == 2) {
    for (std::size_t i = 1; i < remain; i += 2)
      if (desc[i - 1] == 0 && desc[i] == 0) {
        imageAt = i + 1;
        terminated = true;
        break;
      }
  } else if (const void* z = std::memchr(desc, 0, remain)) {
    imageAt = static_cast<const std::uint8_t*>(z) - desc + 1;
    terminated = true;
  }
  // A terminator in the last position leaves zero image bytes, which also counts as no picture.
  if (!terminated || imageAt >= remain) return;
  // The first picture is kept until one of type 3, the front cover, turns up. Once a type 3 is
  // stored nothing replaces it, not even another type 3.
  if (lastType != 3 && (info.coverBytes.empty() || type == 3)) {
    info.coverBytes.assign(reinterpret_cast<const char*>(desc + imageAt), remain - imageAt);
    info.coverMime = mime;
    lastType = type;
  }
}

// The first byte is the encoding, the rest the text. Keys are listed in their four-letter and the
// three-letter 2.2 spelling; a text frame with another key is dropped.
void id3TextFrame(const char* id, const std::uint8_t* data, std::size_t size, AudioInfo& info) {
  if (size < 1) return;
  const std::string text = decodeId3Text(data[0], data + 1, size - 1);
  const std::string key(id);
  if (key == "TIT2" || key == "TT2")
    assignIfEmpty(info.title, text);
  else if (key == "TPE1" || key == "TP1")
    assignIfEmpty(info.artist, text);
  else if (key == "TALB" || key == "TAL")
    assignIfEmpty(info.album, text);
  else if (key == "TPE2" || key == "TP2")
    assignIfEmpty(info.albumArtist, text);
  else if (key == "TRCK" || key == "TRK")
    assignIfEmpty(info.track, text);
  else if (key == "TPOS" || key == "TPA")
    assignIfEmpty(info.disc, text);
  else if (key == "TCON" || key == "TCO")
    assignIfEmpty(info.genre, id3GenreText(text));
  else if (key == "TBPM" || key == "TBP")
    assignIfEmpty(info.bpm, text);
  else if (key == "TYER" || key == "TYE" || key == "TDRC")
    assignIfEmpty(info.year, yearOf(text));
}

}  // namespace

// The bytes 00 00 02 01 give 2 * 128 + 1 = 257. On failure value is left untouched.
bool readSyncsafe32(const std::uint8_t* b, std::uint32_t& value) {
  for (int i = 0; i < 4; ++i)
    if (b[i] & 0x80) return false;
  value =
      (std::uint32_t{b[0]} << 21) | (std::uint32_t{b[1]} << 14) | (std::uint32_t{b[2]} << 7) | b[3];
  return true;
}

std::string decodeId3Text(std::uint8_t encoding, const std::uint8_t* bytes, std::size_t length) {
  if (!bytes) return {};
  switch (encoding) {
    case 0:
      return latin1Text(bytes, length);
    case 1:
      if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return utf16ToUtf8(bytes + 2, length - 2, Utf16Order::Big, Utf16End::AtZero);
      if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return utf16ToUtf8(bytes + 2, length - 2, Utf16Order::Little, Utf16End::AtZero);
      // Without a byte order mark the text is read as little-endian, and no bytes are skipped.
      return utf16ToUtf8(bytes, length, Utf16Order::Little, Utf16End::AtZero);
    case 2:
      return utf16ToUtf8(bytes, length, Utf16Order::Big, Utf16End::AtZero);
    default:
      return utf8OrLatin1Text(bytes, length);
  }
}

// Steps by whole code units for the UTF-16 encodings, so a zero low byte next to a zero high byte
// of the following unit is not taken for the end. The result can equal length both with and
// without a terminator; either way no bytes follow it.
std::size_t id3TextEnd(std::uint8_t encoding, const std::uint8_t* bytes, std::size_t length) {
  if (encoding == 1 || encoding == 2) {
    for (std::size_t i = 1; i < length; i += 2)
      if (bytes[i - 1] == 0 && bytes[i] == 0) return i + 1;
    return length;
  }
  for (std::size_t i = 0; i < length; ++i)
    if (bytes[i] == 0) return i + 1;
  return length;
}

std::string id3GenreText(const std::string& text) {
  if (!text.empty() && text[0] == '(') {
    const std::size_t close = text.find(')');
    // Text must follow the bracket: "(17)" alone is returned whole, since cutting it would leave
    // an empty genre.
    if (close != std::string::npos && close + 1 < text.size()) return text.substr(close + 1);
  }
  return text;
}

AudioInfo parseId3v2(const std::uint8_t* bytes, std::size_t length) {
  AudioInfo info;
  std::uint32_t size = 0;
  if (!bytes || length < 10 || std::memcmp(bytes, "ID3", 3) != 0) return info;
  const int version = bytes[3];
  if (version < 2 || version > 4 || !readSyncsafe32(bytes + 6, size) || size == 0) return info;
  const std::uint8_t flags = bytes[5];
  const std::uint8_t* body = bytes + 10;
  // The walk is limited to the bytes at hand, so a tag cut short still yields the frames that are
  // complete.
  const std::size_t bodyLength = std::min<std::size_t>(length - 10, size);
  // Up to version 2.3 one header flag covers the whole tag; in 2.4 the frames carry their own
  // flag.
  const bool tagUnsync = version <= 3 && (flags & 0x80);

  std::size_t o = 0;
  if (flags & 0x40) {
    if (bodyLength < 4) return info;
    std::uint64_t start;
    // The older size field does not count its own four bytes, the 2.4 field does: a stored 6 puts
    // the first frame at 10 in the one case and at 6 in the other.
    if (version <= 3) {
      start = std::uint64_t{readBe32(body)} + 4;
    } else {
      std::uint32_t v;
      if (!readSyncsafe32(body, v) || v < 4) return info;
      start = v;
    }
    if (start >= bodyLength) return info;
    o = static_cast<std::size_t>(start);
  }

  const std::size_t headerLength = version == 2 ? 6 : 10;
  int lastPictureType = -1;
  std::vector<std::uint8_t> unsynced;
  // A zero byte where a frame ID should be marks the padding, which ends the walk.
  while (o + headerLength <= bodyLength && body[o] != 0) {
    const std::uint8_t* h = body + o;
    std::uint64_t frameSize;
    if (version == 2) {
      frameSize = readBe24(h + 3);
    } else if (version == 3) {
      frameSize = readBe32(h + 4);
    } else {
      // Version 2.4 sizes should be syncsafe, but some files hold plain big-endian ones. The plain
      // reading is used when a top bit is set or the syncsafe size would overrun the tag: 00 00 01
      // 80 is not syncsafe and becomes 384.
      std::uint32_t v;
      if (readSyncsafe32(h + 4, v) && o + headerLength + v <= bodyLength)
        frameSize = v;
      else
        frameSize = readBe32(h + 4);
    }
    // An empty or overlong frame ends the walk, as the position of the next one can't be relied
    // on. Frames taken before it are kept.
    if (frameSize == 0 || o + headerLength + frameSize > bodyLength) break;
    const std::uint8_t* data = h + headerLength;
    std::size_t dataSize = static_cast<std::size_t>(frameSize);
    const bool frameUnsync = version == 4 ? (h[9] & 0x02) != 0 : tagUnsync;
    // Drops each zero that follows FF in the stored bytes: FF 00 E0 becomes FF E0, and FF 00 00
    // becomes FF 00. The first byte is always kept, so the result is not empty. data then points
    // into unsynced, which the next such frame overwrites.
    if (frameUnsync) {
      unsynced.clear();
      for (std::size_t i = 0; i < dataSize; ++i)
        if (!(data[i] == 0x00 && i > 0 && data[i - 1] == 0xFF)) unsynced.push_back(data[i]);
      data = unsynced.data();
      dataSize = unsynced.size();
    }
    // Zero-filled, so a three-letter ID is terminated too.
    char id[5] = {};
    std::memcpy(id, h, version == 2 ? 3 : 4);
    const std::string key(id);
    if (key == "PIC" || key == "APIC") {
      // A 4-character "PIC " cannot occur: IDs of the later versions are four letters.
      if ((version == 2) == (key == "PIC"))
        id3TakePicture(data, dataSize, version, info, lastPictureType);
    } else if (key[0] == 'T') {
      id3TextFrame(id, data, dataSize, info);
    } else if ((key == "COMM" || key == "COM") && dataSize > 4) {
      // The encoding byte is followed by a three-byte language, a terminated description and the
      // comment. For 0, "eng", "a", a zero and "hi", id3TextEnd gives 2, so the comment starts at
      // 6.
      const std::uint8_t encoding = data[0];
      const std::size_t end = 4 + id3TextEnd(encoding, data + 4, dataSize - 4);
      if (end < dataSize)
        assignIfEmpty(info.comment, decodeId3Text(encoding, data + end, dataSize - end));
    }
    // Advances by the stored size, not by dataSize, which may have shrunk.
    o += headerLength + frameSize;
  }
  // Also reached when the loop broke off early or found no frame it stores.
  info.valid = true;
  return info;
}

std::pair<AudioInfo, std::int64_t> readLeadingId3v2(ProbeReader& reader) {
  const std::uint8_t* h = reader.read(0, 10);
  std::uint32_t size = 0;
  if (!h || std::memcmp(h, "ID3", 3) != 0 || !readSyncsafe32(h + 6, size) || size == 0)
    return {AudioInfo{}, 0};
  const int version = h[3];
  const bool footer = version > 3 && (h[5] & 0x10);
  // The stored size leaves out the 10-byte header and the equally long footer that a 2.4 tag may
  // have.
  const std::int64_t audioStart = std::int64_t{size} + (footer ? 20 : 10);
  AudioInfo info;
  if (const std::uint8_t* tag = reader.read(0, std::uint64_t{size} + 10))
    info = parseId3v2(tag, std::size_t{size} + 10);
  return {std::move(info), audioStart};
}

bool mergeId3v1(ProbeReader& reader, AudioInfo& info) {
  if (reader.size() < 128) return false;
  const std::uint8_t* t = reader.read(reader.size() - 128, 128);
  if (!t || std::memcmp(t, "TAG", 3) != 0) return false;
  // Trims trailing padding: the mask clears the bit that sets a space (0x20) apart from zero, so
  // both compare as 0.
  const auto field = [t](std::size_t at, std::size_t length) {
    while (length > 0 && (t[at + length - 1] & 0xDF) == 0) --length;
    return latin1Text(t + at, length);
  };
  // ID3v1.1 puts a track number in the last comment byte, after a zero. The comment is then 28
  // bytes long instead of 30.
  const bool v11 = t[125] == 0 && t[126] != 0;
  assignIfEmpty(info.title, field(3, 30));
  assignIfEmpty(info.artist, field(33, 30));
  assignIfEmpty(info.album, field(63, 30));
  assignIfEmpty(info.year, field(93, 4));
  if (v11) assignIfEmpty(info.track, fmt::format("{}", t[126]));
  assignIfEmpty(info.comment, field(97, v11 ? 28 : 30));
  info.valid = true;
  return true;
}

// Parses into a separate record first, so a range without a usable tag leaves info as it was.
// info.valid is not changed here.
void mergeEmbeddedId3(ProbeReader& reader, std::int64_t start, std::int64_t end, AudioInfo& info) {
  if (end <= start) return;
  const std::uint64_t length = static_cast<std::uint64_t>(end - start);
  const std::uint8_t* bytes = reader.read(start, length);
  if (!bytes) return;
  AudioInfo tag = parseId3v2(bytes, static_cast<std::size_t>(length));
  if (!tag.valid) return;
  assignIfEmpty(info.title, tag.title);
  assignIfEmpty(info.artist, tag.artist);
  assignIfEmpty(info.album, tag.album);
  assignIfEmpty(info.albumArtist, tag.albumArtist);
  assignIfEmpty(info.year, tag.year);
  assignIfEmpty(info.track, tag.track);
  assignIfEmpty(info.disc, tag.disc);
  assignIfEmpty(info.genre, tag.genre);
  assignIfEmpty(info.bpm, tag.bpm);
  assignIfEmpty(info.comment, tag.comment);
  // Bytes and MIME type move together, so a cover is not paired with the type of another one.
  if (info.coverBytes.empty()) {
    info.coverBytes = std::move(tag.coverBytes);
    info.coverMime = std::move(tag.coverMime);
  }
}

}  // namespace tsl
