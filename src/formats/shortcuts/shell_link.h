// Windows shortcut files (.lnk, the Shell Link binary format), met on shared and copied disks:
// the header values, the target the item list describes, the link information (local and
// network paths, volume), the strings and the extra data blocks the shortcut card shows.
// Nothing here touches the file system. The reader never fails: it stops at the first
// structure that does not fit and returns what it has.
#pragma once

#include <wx/string.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace tsl {

struct ShellLink {
  struct ConsoleData {
    bool present = false;
    wxString faceName;
    std::uint32_t fontHeight = 0;
    std::uint32_t fontWidth = 0;
    std::uint32_t fontWeight = 0;
    std::uint32_t screenBufferWidth = 0;
    std::uint32_t screenBufferHeight = 0;
    std::uint32_t windowWidth = 0;
    std::uint32_t windowHeight = 0;
    std::int32_t windowOriginX = 0;
    std::int32_t windowOriginY = 0;
    bool autoPosition = true;
    std::uint32_t cursorSize = 0;
    bool fullScreen = false;
    bool quickEdit = false;
    bool insertMode = false;
    std::uint32_t historyBufferSize = 0;
    std::uint32_t numberOfHistoryBuffers = 0;
    bool historyNoDup = false;
    std::uint32_t fillAttributes = 0;
    std::array<std::uint32_t, 16> colorTable{};
  };

  static constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

  bool valid = false;
  std::uint32_t fileAttributes = 0;
  // Milliseconds since 1970, kNoTime when the shortcut did not record them.
  std::int64_t creationTime = kNoTime;
  std::int64_t accessTime = kNoTime;
  std::int64_t writeTime = kNoTime;
  std::uint64_t fileSize = 0;
  std::int32_t iconIndex = 0;
  std::uint32_t showCommand = 1;
  std::uint32_t hotkey = 0;
  bool runAsUser = false;
  bool runInSeparateProcess = false;
  wxString idListPath;
  bool idListIsFileSystemPath = false;
  bool idListIsFolder = false;
  bool idListComplete = true;
  wxString localPath;
  wxString networkPath;
  bool hasVolumeId = false;
  std::uint32_t driveType = 0;
  std::uint32_t driveSerial = 0;
  wxString volumeLabel;
  wxString netName;
  wxString deviceName;
  wxString comment;
  wxString relativePath;
  wxString workingDir;
  wxString arguments;
  wxString iconLocation;
  wxString environmentTarget;
  wxString iconEnvironmentLocation;
  wxString darwinId;
  wxString shimLayer;
  wxString trackerMachineId;
  std::uint32_t consoleCodePage = 0;
  ConsoleData console;
};

struct IdListPath {
  wxString path;
  bool isFileSystemPath = false;
  bool isFolder = false;
  bool complete = true;
};

inline constexpr std::size_t kShellLinkUnlimited = std::numeric_limits<std::size_t>::max();

ShellLink readShellLink(const std::uint8_t* bytes, std::size_t length);

// An item list without its leading size, as a path.
IdListPath parseIdList(const std::uint8_t* bytes, std::size_t length);

// Bytes from start to the first zero, within start + maxBytes and the buffer; invalid UTF-8
// bytes read as their Windows-1252 characters.
wxString readAnsiString(const std::uint8_t* buffer, std::size_t length, std::size_t start,
                        std::size_t maxBytes);

// Little-endian UTF-16 from start to a zero unit, within start + maxBytes and the buffer;
// a surrogate that is not half of a pair reads as U+FFFD.
wxString readUtf16String(const std::uint8_t* buffer, std::size_t length, std::size_t start,
                         std::size_t maxBytes);

// The 16 bytes at position as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; empty when fewer remain.
wxString guidText(const std::uint8_t* buffer, std::size_t length, std::size_t position);

// The display name of a shell folder, "::{…}" for one not in the table, empty for empty.
wxString knownFolderName(const wxString& guid);

// The long name in a file-entry item's extension block, empty when it has none.
wxString shellItemLongName(const std::uint8_t* item, std::size_t length);

wxString joinLinkPath(const wxString& base, const wxString& suffix);
void appendPathComponent(wxString& path, const wxString& component);

}  // namespace tsl
