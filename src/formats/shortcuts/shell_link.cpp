/*
 * Decodes a Windows shell link from memory into a ShellLink. readShellLink moves one position
 * through the header, the optional ID list, the optional link information, the strings and the
 * trailing data blocks; each part starts where the previous one ended, so their order is fixed.
 * parseIdList rebuilds a path from shell items, and readLinkInfo finds the local and network
 * paths. Both rest on readAnsiString and readUtf16String, which keep to the buffer and return
 * empty text for a bad start. Damage after the header ends the reading early and keeps what was
 * gathered so far.
 */
#include "formats/shortcuts/shell_link.h"

#include "core/codec.h"
#include "core/text.h"
#include "core/utf16.h"
#include "core/utf8.h"
#include "core/byte_order.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace tsl {

namespace {

constexpr std::uint8_t kShellLinkClass[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::uint64_t kFiletimeTicksPerMs = 10'000;
// Milliseconds between the FILETIME epoch and the Unix epoch.
constexpr std::int64_t kFiletimeEpochMs = 11'644'473'600'000;
const wxString kUserProfileGuid = "{59031A47-3F72-44A7-89C5-5595FE6B30EE}";

enum LinkFlag : std::uint32_t {
  kHasIdList = 0x1,
  kHasLinkInfo = 0x2,
  kHasName = 0x4,
  kHasRelativePath = 0x8,
  kHasWorkingDir = 0x10,
  kHasArguments = 0x20,
  kHasIconLocation = 0x40,
  kIsUnicode = 0x80,
  kRunInSeparateProcess = 0x400,
  kRunAsUser = 0x2000,
};

// The end of a string that starts at start and may take maxBytes, within the buffer; the sum
// is taken without overflowing, since maxBytes may be unlimited.
std::size_t linkStringEnd(std::size_t length, std::size_t start, std::size_t maxBytes) {
  // A start outside the buffer comes back as the end too, so the readers see an empty range.
  // Otherwise, with length 100, start 90 and maxBytes 20, the end is 100 and not 110.
  if (start >= length) return start;
  return maxBytes >= length - start ? length : start + maxBytes;
}

// Zero means that no time was recorded. Dividing first brings any 64-bit tick count into signed
// range: 116,444,736,000,000,000 ticks become 11,644,473,600,000 ms and, less the epoch, 0.
std::int64_t filetimeToMs(std::uint64_t value) {
  if (value == 0) return ShellLink::kNoTime;
  return static_cast<std::int64_t>(value / kFiletimeTicksPerMs) - kFiletimeEpochMs;
}

// A 32-bit field of a structure of n bytes, 0 where the structure is too short to hold it.
std::uint32_t fieldLe32(const std::uint8_t* s, std::size_t n, std::size_t at) {
  return n >= at + 4 ? readLe32(s + at) : 0;
}

// The environment-style blocks keep the path twice: as UTF-16 and as the system's code page.
wxString environmentBlockText(const std::uint8_t* block, std::size_t size) {
  // Offsets count from the start of the block, including its 8-byte head: 260 bytes of code page
  // text, then 520 bytes of UTF-16 at 8 + 260 = 268. The UTF-16 copy is preferred, and a block too
  // short for either gives an empty text.
  wxString text = readUtf16String(block, size, 268, 520);
  if (text.empty()) text = readAnsiString(block, size, 8, 260);
  return text;
}

// Reads at fixed offsets without bounds checks, so b must have at least 204 bytes: the last colour
// lies at 140 + 4 * 15 = 200 and ends at 204.
void readConsoleBlock(const std::uint8_t* b, ShellLink::ConsoleData& c) {
  c.present = true;
  c.fillAttributes = readLe16(b + 8);
  c.screenBufferWidth = readLe16(b + 12);
  c.screenBufferHeight = readLe16(b + 14);
  c.windowWidth = readLe16(b + 16);
  c.windowHeight = readLe16(b + 18);
  // The origin is signed because a window may start left of or above the screen's corner.
  c.windowOriginX = static_cast<std::int16_t>(readLe16(b + 20));
  c.windowOriginY = static_cast<std::int16_t>(readLe16(b + 22));
  // Two sizes share this field, height in the upper half: 0x00100008 means 16 high and 8 wide.
  const std::uint32_t fontSize = readLe32(b + 32);
  c.fontHeight = fontSize >> 16;
  c.fontWidth = fontSize & 0xFFFF;
  c.fontWeight = readLe32(b + 40);
  c.faceName = readUtf16String(b, 204, 44, 64);
  c.cursorSize = readLe32(b + 108);
  c.fullScreen = readLe32(b + 112) != 0;
  c.quickEdit = readLe32(b + 116) != 0;
  c.insertMode = readLe32(b + 120) != 0;
  c.autoPosition = readLe32(b + 124) != 0;
  c.historyBufferSize = readLe32(b + 128);
  c.numberOfHistoryBuffers = readLe32(b + 132);
  c.historyNoDup = readLe32(b + 136) != 0;
  for (std::size_t i = 0; i < 16; ++i) c.colorTable[i] = readLe32(b + 140 + 4 * i);
}

void takeIdList(const IdListPath& list, ShellLink& link) {
  link.idListPath = list.path;
  link.idListIsFileSystemPath = list.isFileSystemPath;
  link.idListIsFolder = list.isFolder;
  link.idListComplete = list.complete;
}

// Reads the link information structure s of n bytes (n ≥ 28, inside the buffer).
void readLinkInfo(const std::uint8_t* s, std::size_t n, ShellLink& link) {
  // The structure's own header length tells whether the UTF-16 offsets at 28 and 32 exist; with a
  // shorter header those positions already belong to other data. The length is the file's claim,
  // so n is tested as well before each of them is read.
  const bool unicode = readLe32(s + 4) >= 36;
  const std::uint32_t flags = readLe32(s + 8);

  // The common suffix is read first because the local and the network path are both completed with
  // it.
  wxString suffix;
  if (unicode && n >= 36 && readLe32(s + 32) != 0)
    suffix = readUtf16String(s, n, readLe32(s + 32), kShellLinkUnlimited);
  else if (readLe32(s + 24) != 0)
    suffix = readAnsiString(s, n, readLe32(s + 24), kShellLinkUnlimited);

  if ((flags & 0x1) != 0) {
    const std::uint32_t volumeAt = fieldLe32(s, n, 12);
    if (volumeAt != 0 && volumeAt < n) {
      const std::uint8_t* v = s + volumeAt;
      const std::size_t rest = n - volumeAt;
      // The inner structure states its own length, which is cut to the room that is left. Reads
      // below are bounded by this smaller value, so they stay inside the link information.
      const std::size_t volumeLength = rest >= 4 ? std::min<std::size_t>(rest, readLe32(v)) : rest;
      if (volumeLength >= 16) {
        link.hasVolumeId = true;
        const std::uint32_t type = readLe32(v + 4);
        // Values outside 1 to 6 are reported as 0.
        link.driveType = type >= 1 && type <= 6 ? type : 0;
        link.driveSerial = readLe32(v + 8);
        const std::uint32_t labelAt = readLe32(v + 12);
        // The fixed part takes 16 bytes, so a label offset of exactly 20 leaves room for one extra
        // field at 16, the offset of a UTF-16 label. Any other non-zero value is the place of the
        // label itself.
        if (labelAt == 20) {
          const std::uint32_t unicodeAt = fieldLe32(v, volumeLength, 16);
          if (unicodeAt != 0)
            link.volumeLabel = readUtf16String(v, volumeLength, unicodeAt, kShellLinkUnlimited);
        } else if (labelAt != 0) {
          link.volumeLabel = readAnsiString(v, volumeLength, labelAt, kShellLinkUnlimited);
        }
      }
    }
    wxString base;
    if (unicode && n >= 32 && readLe32(s + 28) != 0)
      base = readUtf16String(s, n, readLe32(s + 28), kShellLinkUnlimited);
    else if (fieldLe32(s, n, 16) != 0)
      base = readAnsiString(s, n, readLe32(s + 16), kShellLinkUnlimited);
    // A suffix alone is no usable path, so localPath stays unset without a base.
    if (!base.empty()) link.localPath = joinLinkPath(base, suffix);
  }

  if ((flags & 0x2) != 0) {
    const std::uint32_t netAt = fieldLe32(s, n, 20);
    if (netAt != 0 && netAt < n) {
      const std::uint8_t* l = s + netAt;
      const std::size_t rest = n - netAt;
      const std::size_t netLength = rest >= 4 ? std::min<std::size_t>(rest, readLe32(l)) : rest;
      if (netLength >= 20) {
        const std::uint16_t netFlags = readLe16(l + 4);
        const std::uint32_t nameAt = readLe32(l + 8);
        // A name that starts beyond the 20-byte fixed part leaves room for UTF-16 offsets at 20
        // and 24. At exactly 20 those bytes are the name itself and must not be taken for offsets.
        if (nameAt > 20) {
          const std::uint32_t unicodeAt = fieldLe32(l, netLength, 20);
          if (netLength >= 24 && unicodeAt != 0)
            link.netName = readUtf16String(l, netLength, unicodeAt, kShellLinkUnlimited);
          else
            link.netName = readAnsiString(l, netLength, nameAt, kShellLinkUnlimited);
        } else if (nameAt != 0) {
          link.netName = readAnsiString(l, netLength, nameAt, kShellLinkUnlimited);
        }
        // The device name is read only when its flag is set, and by the same rule: its UTF-16
        // offset at 24 counts only if the name starts beyond 20.
        if ((netFlags & 0x1) != 0) {
          const std::uint32_t unicodeDevice = fieldLe32(l, netLength, 24);
          if (netLength >= 28 && nameAt > 20 && unicodeDevice != 0)
            link.deviceName = readUtf16String(l, netLength, unicodeDevice, kShellLinkUnlimited);
          else if (readLe32(l + 12) != 0)
            link.deviceName = readAnsiString(l, netLength, readLe32(l + 12), kShellLinkUnlimited);
        }
        if (!link.netName.empty()) link.networkPath = joinLinkPath(link.netName, suffix);
      }
    }
  }
}

}  // namespace

// Reads up to a zero byte, or to the end of the allowed range when there is none, so a fixed-size
// field filled to its last byte is read whole. A null buffer or a start outside it gives an empty
// text.
wxString readAnsiString(const std::uint8_t* buffer, std::size_t length, std::size_t start,
                        std::size_t maxBytes) {
  const std::size_t end = linkStringEnd(length, start, maxBytes);
  if (buffer == nullptr || start >= end) return {};
  const auto* first = buffer + start;
  const auto* zero = static_cast<const std::uint8_t*>(std::memchr(first, 0, end - start));
  const std::string_view bytes(
      reinterpret_cast<const char*>(first),
      zero != nullptr ? static_cast<std::size_t>(zero - first) : end - start);
  std::string repaired;
  if (repairUtf8(bytes, repaired)) return fromUtf8(repaired);
  return fromUtf8(bytes);
}

// Takes its start, limit and length in bytes, not characters, and stops at the first zero unit.
wxString readUtf16String(const std::uint8_t* buffer, std::size_t length, std::size_t start,
                         std::size_t maxBytes) {
  const std::size_t end = linkStringEnd(length, start, maxBytes);
  if (buffer == nullptr || start >= end) return {};
  return fromUtf8(utf16ToUtf8(buffer + start, end - start, Utf16Order::Little, Utf16End::AtZero));
}

// The first three fields are stored little-endian and the last eight bytes in order, so E0 4F D0
// 20 prints as 20D04FE0. Upper case and braces matter: the results are compared as text with the
// identifiers in knownFolderName and with kUserProfileGuid.
wxString guidText(const std::uint8_t* buffer, std::size_t length, std::size_t position) {
  if (buffer == nullptr || position >= length || length - position < 16) return {};
  const std::uint8_t* g = buffer + position;
  return wxString::FromUTF8(fmt::format(
      "{{{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}}}", readLe32(g),
      readLe16(g + 4), readLe16(g + 6), g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]));
}

wxString knownFolderName(const wxString& guid) {
  static const std::pair<const char*, const char*> kFolders[] = {
      {"{20D04FE0-3AEA-1069-A2D8-08002B30309D}", "This PC"},
      {"{450D8FBA-AD25-11D0-98A8-0800361B1103}", "Documents"},
      {"{208D2C60-3AEA-1069-A2D7-08002B30309D}", "Network"},
      {"{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}", "Network"},
      {"{645FF040-5081-101B-9F08-00AA002F954E}", "Recycle Bin"},
      {"{21EC2020-3AEA-1069-A2DD-08002B30309D}", "Control Panel"},
      {"{26EE0668-A00A-44D7-9371-BEB064C98683}", "Control Panel"},
      {"{2227A280-3AEA-1069-A2DE-08002B30309D}", "Printers"},
      {"{871C5380-42A0-1069-A2EA-08002B30309D}", "Internet Explorer"},
      {"{031E4825-7B94-4DC3-B131-E946B44C8DD5}", "Libraries"},
      {"{679F85CB-0220-4080-B29B-5540CC05AAB6}", "Quick access"},
      {"{F874310E-B6B7-47DC-BC84-B9E6B38F5903}", "Home"},
      {"{018D5C66-4533-4307-9B53-224DE2ED1FE6}", "OneDrive"},
      {"{4234D49B-0245-4DF3-B780-3893943456E1}", "Applications"},
      {"{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}", "Desktop"},
      {"{D3162B92-9365-467A-956B-92703ACA08AF}", "Documents"},
      {"{088E3905-0323-4B02-9826-5D99428E115F}", "Downloads"},
      {"{3DFDF296-DBEC-4FB4-81D1-6A3438BCF4DE}", "Music"},
      {"{24AD3AD4-A569-4530-98E1-AB02F9417AA8}", "Pictures"},
      {"{F86FA3AB-70D2-4FC7-9C99-FCBF05467F3A}", "Videos"},
      {"{0DB7E03F-FC29-4DC6-9020-FF41B59E513A}", "3D Objects"},
  };
  // guidText gives an empty text for an item that is too short; passing it on lets callers notice,
  // where the fallback below would return a bare "::".
  if (guid.empty()) return {};
  for (const auto& [id, name] : kFolders)
    if (guid == id) return name;
  // An unknown identifier keeps its shell notation, so the target can still be told apart.
  return "::" + guid;
}

// Searches an item for the extension block that holds its long name. The block has no fixed place,
// so each byte position after the size and type is tried as its start, with the signature expected
// 4 bytes in. The shortest item that can hold one has 3 + 8 = 11 bytes.
wxString shellItemLongName(const std::uint8_t* item, std::size_t length) {
  if (item == nullptr || length < 11) return {};
  for (std::size_t at = 3; at + 8 <= length; ++at) {
    if (readLe32(item + at + 4) != 0xBEEF0004) continue;
    const std::size_t blockSize = readLe16(item + at);
    const std::uint16_t version = readLe16(item + at + 2);
    std::size_t nameAt = 0;
    // The name sits behind fields that grew with the block's version, so its offset depends on it.
    // Versions below 3 are passed over.
    if (version >= 9)
      nameAt = 46;
    else if (version == 8)
      nameAt = 42;
    else if (version == 7)
      nameAt = 38;
    else if (version >= 3)
      nameAt = 20;
    else
      continue;
    // The block must hold at least one UTF-16 unit of the name. Failing that, the search goes on,
    // since the signature bytes may have matched by chance inside other data.
    if (nameAt + 2 > blockSize) continue;
    wxString name = readUtf16String(item + at, length - at, nameAt, blockSize - nameAt);
    if (!name.empty()) return name;
  }
  return {};
}

wxString joinLinkPath(const wxString& base, const wxString& suffix) {
  if (suffix.empty()) return base;
  if (base.EndsWith("\\") || suffix.StartsWith("\\")) return base + suffix;
  return base + "\\" + suffix;
}

void appendPathComponent(wxString& path, const wxString& component) {
  // No separator goes in front of the first component or after one that is already there: "C:\"
  // and "Users" make "C:\Users", and a further "docs" makes "C:\Users\docs".
  if (!path.empty() && !path.EndsWith("\\")) path += "\\";
  path += component;
}

// Each item starts with a 2-byte size that counts itself, followed by a type byte. Root, drive and
// network items set the path anew, while the others extend it. When an item cannot be named,
// complete becomes false and the path keeps what the items before it gave.
IdListPath parseIdList(const std::uint8_t* bytes, std::size_t length) {
  IdListPath result;
  std::size_t at = 0;
  while (bytes != nullptr && length - at >= 2) {
    const std::size_t size = readLe16(bytes + at);
    // An item of size 0 ends the list; running out of bytes ends it just as quietly.
    if (size == 0) break;
    // Below 3 there is no type byte to read. The second test keeps at within length, so the
    // subtraction in the loop condition cannot wrap.
    if (size < 3 || size > length - at) {
      result.complete = false;
      break;
    }
    const std::uint8_t* item = bytes + at;
    const std::uint8_t type = item[2];
    // Type 0x1F is a root named by its identifier. The user's profile maps to an environment
    // variable and so to a real path; other roots give a display name that is no file system path.
    if (type == 0x1F) {
      const wxString guid = guidText(item, size, 4);
      result.isFolder = true;
      if (guid == kUserProfileGuid) {
        result.path = "%USERPROFILE%";
        result.isFileSystemPath = true;
      } else {
        result.path = knownFolderName(guid);
        result.isFileSystemPath = false;
      }
    } else if (type >= 0x20 && type <= 0x2F) {
      result.isFolder = true;
      // Type 0x2E holds an identifier; the rest of this range holds the drive's text, such as
      // "C:\", right after the type byte.
      if (type == 0x2E) {
        result.path = knownFolderName(guidText(item, size, 4));
        result.isFileSystemPath = false;
      } else {
        result.path = readAnsiString(item, size, 3, 20);
        result.isFileSystemPath = true;
      }
      if (result.path.empty()) {
        result.complete = false;
        break;
      }
    } else if (type >= 0x30 && type <= 0x3F) {
      wxString name = shellItemLongName(item, size);
      // Without an extension block the short name at 14 is used. Bit 0x4 of the type tells whether
      // it is UTF-16, and bit 0x1 below tells whether the item is a folder.
      if (name.empty())
        name = (type & 0x4) != 0 ? readUtf16String(item, size, 14, kShellLinkUnlimited)
                                 : readAnsiString(item, size, 14, kShellLinkUnlimited);
      if (name.empty()) {
        result.complete = false;
        break;
      }
      appendPathComponent(result.path, name);
      result.isFolder = (type & 0x1) != 0;
    } else if (type >= 0x40 && type <= 0x4F) {
      const wxString location = readAnsiString(item, size, 5, kShellLinkUnlimited);
      // Only a location in \\server\share form replaces the path; other network items are stepped
      // over and leave it as it was.
      if (location.StartsWith("\\\\")) {
        result.path = location;
        result.isFileSystemPath = true;
        result.isFolder = true;
      }
    } else if (type == 0x71) {
      // An item too short for its identifier names nothing; appending an empty name would
      // only leave a stray separator behind.
      const wxString name = knownFolderName(guidText(item, size, 14));
      if (!name.empty()) appendPathComponent(result.path, name);
      result.isFileSystemPath = false;
      result.isFolder = false;
    } else {
      // Other types are accepted only if they hold a long name, since the layout of their
      // remaining bytes is not known here.
      const wxString name = shellItemLongName(item, size);
      if (name.empty()) {
        result.complete = false;
        break;
      }
      appendPathComponent(result.path, name);
    }
    at += size;
  }
  return result;
}

// A wrong header gives a link with valid false. Past that point valid stays true, even if a later
// part is cut short and the function returns early with the remaining fields at their defaults.
ShellLink readShellLink(const std::uint8_t* bytes, std::size_t length) {
  ShellLink link;
  if (bytes == nullptr || length < 76 || readLe32(bytes) != 76 ||
      std::memcmp(bytes + 4, kShellLinkClass, 16) != 0)
    return link;
  link.valid = true;
  const std::uint32_t flags = readLe32(bytes + 20);
  link.fileAttributes = readLe32(bytes + 24);
  link.creationTime = filetimeToMs(readLe64(bytes + 28));
  link.accessTime = filetimeToMs(readLe64(bytes + 36));
  link.writeTime = filetimeToMs(readLe64(bytes + 44));
  link.fileSize = readLe32(bytes + 52);
  link.iconIndex = static_cast<std::int32_t>(readLe32(bytes + 56));
  link.showCommand = readLe32(bytes + 60);
  link.hotkey = readLe16(bytes + 64);
  link.runAsUser = (flags & kRunAsUser) != 0;
  link.runInSeparateProcess = (flags & kRunInSeparateProcess) != 0;
  // The position never passes length: each part's size is compared with the bytes left before it
  // is added. Every "length - at" below depends on that.
  std::size_t at = 76;

  if ((flags & kHasIdList) != 0) {
    if (length < 78) return link;
    // The list's size is at 76 and its items start at 78, so a size of 20 puts the next part at
    // 98.
    const std::size_t size = readLe16(bytes + 76);
    if (size > length - 78) return link;
    takeIdList(parseIdList(bytes + 78, size), link);
    at = 78 + size;
  }

  if ((flags & kHasLinkInfo) != 0) {
    if (length - at < 4) return link;
    const std::size_t size = readLe32(bytes + at);
    // 28 is the least that readLinkInfo needs, as it reads its first fields without checking.
    if (size < 28 || size > length - at) return link;
    readLinkInfo(bytes + at, size, link);
    at += size;
  }

  const bool unicode = (flags & kIsUnicode) != 0;
  // This is the order in which the strings are stored. None is labelled, so each one present must
  // be stepped over to reach the next, and reordering the table would mix up the fields.
  const std::pair<LinkFlag, wxString*> strings[] = {
      {kHasName, &link.comment},
      {kHasRelativePath, &link.relativePath},
      {kHasWorkingDir, &link.workingDir},
      {kHasArguments, &link.arguments},
      {kHasIconLocation, &link.iconLocation},
  };
  for (const auto& [flag, target] : strings) {
    if ((flags & flag) == 0) continue;
    if (length - at < 2) return link;
    // The count is in characters, not bytes: 10 of them take 20 bytes in a Unicode link and 10
    // otherwise. There is no terminator to rely on, so the size limits the read.
    const std::size_t count = readLe16(bytes + at);
    const std::size_t size = unicode ? 2 * count : count;
    if (size > length - at - 2) return link;
    *target = unicode ? readUtf16String(bytes, length, at + 2, size)
                      : readAnsiString(bytes, length, at + 2, size);
    at += 2 + size;
  }

  while (length - at >= 8) {
    const std::size_t size = readLe32(bytes + at);
    const std::uint32_t signature = readLe32(bytes + at + 4);
    // A size below 8 cannot cover a block's own head and marks the end of the blocks. Stopping
    // there also guarantees that at moves forward on every turn.
    if (size < 8 || size > length - at) break;
    const std::uint8_t* block = bytes + at;
    switch (signature) {
      case 0xA0000001:
        link.environmentTarget = environmentBlockText(block, size);
        break;
      case 0xA0000002:
        // A shorter block is skipped whole, because readConsoleBlock does not check bounds.
        if (size >= 204) readConsoleBlock(block, link.console);
        break;
      case 0xA0000003:
        link.trackerMachineId = readAnsiString(block, size, 16, 16);
        break;
      case 0xA0000004:
        link.consoleCodePage = fieldLe32(block, size, 8);
        break;
      case 0xA0000006:
        link.darwinId = environmentBlockText(block, size);
        break;
      case 0xA0000007:
        link.iconEnvironmentLocation = environmentBlockText(block, size);
        break;
      case 0xA0000008:
        link.shimLayer = readUtf16String(block, size, 8, kShellLinkUnlimited);
        break;
      case 0xA000000C:
        // A list stored as a block is used only when the header announces none, so it never
        // replaces the link's main list. The 8 bytes of size and signature are left out.
        if ((flags & kHasIdList) == 0) takeIdList(parseIdList(block + 8, size - 8), link);
        break;
      default:
        break;
    }
    at += size;
  }
  return link;
}

}  // namespace tsl
