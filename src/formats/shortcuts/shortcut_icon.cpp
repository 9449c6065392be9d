/*
 * Finds the icon a shortcut shows and returns it as the bytes of an ICO file, and names file types
 * for display. shortcutIcon settles on a path and an index, then either reads an .ico file whole
 * or hands the file to peIconIn. That wraps it in a reader callback for readPeIcon, which walks
 * the PE headers and the resource tree and rebuilds an ICO from the icon group and its images. An
 * unusable file leads to an empty result instead of an error, and the flags in PeIcon tell how far
 * the walk came.
 */
#include "formats/shortcuts/shortcut_icon.h"

#include "core/paths.h"
#include "core/byte_order.h"
#include "formats/shortcuts/shell_link_text.h"
#include "platform/file_status.h"

#include <gio/gio.h>
#include <wx/file.h>
#include <wx/filename.h>

#include <array>
#include <optional>
#include <vector>

namespace tsl {

namespace {

constexpr std::size_t kPeMaxSections = 96;
// Caps one directory's entry table at 512 KiB (65,536 entries of 8 bytes), since the count comes
// from the file and decides how much is allocated.
constexpr std::size_t kPeMaxEntries = 65'536;
constexpr int kPeMaxLevels = 3;
// 16 MiB, the largest single resource that is read into memory.
constexpr std::uint32_t kPeMaxResource = 0x1000000;
// 4 MiB, the largest .ico file that is loaded.
constexpr std::int64_t kMaxIcoFile = 0x400000;
constexpr std::uint32_t kResourceIcon = 3;
constexpr std::uint32_t kResourceIconGroup = 14;
// The same bit has two uses in a directory entry: in the first field it marks a named entry, in
// the second an offset that leads to a subdirectory.
constexpr std::uint32_t kHighBit = 0x80000000;

// One row of the section table, kept to translate addresses of the loaded image into file offsets.
// The size is the larger of the section's virtual and raw sizes.
struct PeSection {
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  std::uint32_t fileOffset = 0;
};

// For a named entry, id holds the remaining bits of the name field and not a number to match, so
// searches by id must test named first.
struct PeEntry {
  bool named = false;
  std::uint32_t id = 0;
  std::uint32_t offset = 0;  // high bit: a subdirectory
};

// Every read of the walk goes through here, so no offset from a damaged file reaches past
// its end.
class PeFile {
 public:
  // Only a reference to the reader is kept, so the reader has to outlive this object.
  PeFile(const PeReader& reader, std::int64_t size) : reader_(reader), size_(size) {}

  bool read(std::int64_t offset, std::size_t count, std::vector<std::uint8_t>& out) const {
    // Comparing count with the bytes left, instead of adding it to offset, avoids overflow; the
    // earlier tests make sure the difference is not negative.
    if (offset < 0 || offset > size_ || static_cast<std::uint64_t>(size_ - offset) < count)
      return false;
    out.resize(count);
    // An empty read succeeds without calling the reader, even exactly at the end of the file.
    if (count == 0) return true;
    // A short read counts as a failure, so callers may index all count bytes after success, but
    // must not use the buffer otherwise.
    return reader_(offset, out.data(), count) == count;
  }

  std::optional<std::uint32_t> le32(std::int64_t offset) const {
    std::vector<std::uint8_t> b;
    if (!read(offset, 4, b)) return std::nullopt;
    return readLe32(b.data());
  }

 private:
  const PeReader& reader_;
  std::int64_t size_;
};

// A section at address 0x2000 with size 0x1000 and file offset 0x800 maps address 0x2010 to 0x810.
// Testing the lower bound first keeps the unsigned subtraction from wrapping. An address outside
// all sections gives nullopt.
std::optional<std::int64_t> rvaToOffset(const std::vector<PeSection>& sections, std::uint32_t rva) {
  for (const auto& s : sections)
    if (s.address <= rva && rva - s.address < s.size)
      return static_cast<std::int64_t>(rva - s.address) + s.fileOffset;
  return std::nullopt;
}

// Walks the resource tree. Directory and entry offsets count from base_, the file offset of the
// tree's root, while the data itself is located by an image address and needs the sections. The
// PeFile is held by reference and must outlive this object.
class PeResources {
 public:
  PeResources(const PeFile& file, std::vector<PeSection> sections, std::int64_t base)
      : file_(file), sections_(std::move(sections)), base_(base) {}

  std::optional<std::vector<PeEntry>> directory(std::uint32_t relative) const {
    std::vector<std::uint8_t> head;
    if (!file_.read(base_ + relative, 16, head)) return std::nullopt;
    // The 16-byte directory header ends with two counts, named entries at 12 and ID entries at 14.
    // Their sum is the length of the table that follows, 8 bytes per entry.
    const std::size_t count = std::size_t{readLe16(head.data() + 12)} + readLe16(head.data() + 14);
    if (count > kPeMaxEntries) return std::nullopt;
    std::vector<std::uint8_t> raw;
    if (!file_.read(base_ + relative + 16, count * 8, raw)) return std::nullopt;
    std::vector<PeEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t name = readLe32(raw.data() + 8 * i);
      entries[i] = {(name & kHighBit) != 0, name & ~kHighBit, readLe32(raw.data() + 8 * i + 4)};
    }
    return entries;
  }

  // The list under the root's first ID entry of a type that points to a subdirectory.
  std::optional<std::vector<PeEntry>> typeList(const std::vector<PeEntry>& root,
                                               std::uint32_t type) const {
    for (const auto& e : root)
      if (!e.named && e.id == type && (e.offset & kHighBit) != 0)
        return directory(e.offset & ~kHighBit);
    return std::nullopt;
  }

  // The data an entry leads to, through at most three directory levels; empty on failure.
  std::vector<std::uint8_t> data(std::uint32_t offset) const {
    // Each turn steps into the first entry of a subdirectory, so where several languages exist the
    // first one is taken. The level limit also ends the walk when a damaged file has directories
    // that point back at each other.
    for (int level = 0; (offset & kHighBit) != 0; ++level) {
      if (level == kPeMaxLevels) return {};
      const auto dir = directory(offset & ~kHighBit);
      if (!dir || dir->empty()) return {};
      offset = dir->front().offset;
    }
    std::vector<std::uint8_t> entry;
    if (!file_.read(base_ + offset, 16, entry)) return {};
    // The 16-byte leaf holds the address of the data at 0 and its size at 4. That address is
    // relative to the image, not to base_, hence the translation.
    const std::uint32_t size = readLe32(entry.data() + 4);
    const auto at = rvaToOffset(sections_, readLe32(entry.data()));
    std::vector<std::uint8_t> out;
    // Data of size zero comes back as an empty vector too, so callers cannot tell it from a
    // failure and treat both as no data.
    if (!at || size > kPeMaxResource || !file_.read(*at, size, out)) return {};
    return out;
  }

 private:
  const PeFile& file_;
  std::vector<PeSection> sections_;
  std::int64_t base_;
};

// The returned pointer refers into the list and is valid only while that list lives unchanged.
const PeEntry* entryWithId(const std::vector<PeEntry>& list, std::int64_t id) {
  for (const auto& e : list)
    if (!e.named && e.id == id) return &e;
  return nullptr;
}

// Writes byte by byte, so the output is little-endian whatever the byte order of the machine.
void putIcoLe16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void putIcoLe32(std::string& out, std::uint32_t v) {
  putIcoLe16(out, v & 0xFFFF);
  putIcoLe16(out, v >> 16);
}

std::string readIcoFile(const wxString& path) {
  wxFile file;
  if (!file.Open(longPathString(path), wxFile::read)) return {};
  const wxFileOffset length = file.Length();
  // An ICO header takes 6 bytes, so anything shorter cannot be one; the upper limit is checked
  // before the buffer is allocated.
  if (length <= 5 || length > kMaxIcoFile) return {};
  std::string bytes(static_cast<std::size_t>(length), '\0');
  if (file.Read(bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return {};
  // The signature is a zero word followed by type 1, icon. Its length is passed explicitly because
  // a plain C string would end at the first zero byte.
  if (bytes.compare(0, 4, std::string("\0\0\1\0", 4)) != 0) return {};
  return bytes;
}

// Both arguments must already be lower-cased. The separator test keeps "/windows2/a" from passing
// as inside "/windows", and the root itself does not count as inside.
bool isInsideRoot(const wxString& lowerPath, const wxString& lowerRoot) {
  if (!lowerPath.StartsWith(lowerRoot) || lowerPath.length() <= lowerRoot.length()) return false;
  const wxUniChar next = lowerPath[lowerRoot.length()];
  return next == '\\' || next == '/';
}

}  // namespace

// Returns what is known at the point where the walk stops: isPe once the headers fit,
// hasIconGroups once a non-empty group list is found, ico only when at least one image was read.
// shortcutIcon relies on the two flags to decide whether to look elsewhere.
PeIcon readPeIcon(const PeReader& reader, std::int64_t fileSize, std::int32_t index) {
  PeIcon result;
  const PeFile file(reader, fileSize);
  std::vector<std::uint8_t> dos;
  if (fileSize < 64 || !file.read(0, 64, dos) || dos[0] != 'M' || dos[1] != 'Z') return result;
  // The DOS header stores the position of the PE header at byte 60. It is read unsigned into 64
  // bits, so it cannot turn negative, and the next read checks it against the file size.
  const std::int64_t peAt = readLe32(dos.data() + 60);
  std::vector<std::uint8_t> pe;
  if (!file.read(peAt, 24, pe) || pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
    return result;
  const std::size_t sectionCount = readLe16(pe.data() + 6);
  const std::int64_t optional = peAt + 24;
  const std::int64_t optionalSize = readLe16(pe.data() + 20);
  std::vector<std::uint8_t> magicBytes;
  if (!file.read(optional, 2, magicBytes)) return result;
  const std::uint16_t magic = readLe16(magicBytes.data());
  if (magic != 0x10B && magic != 0x20B) return result;
  result.isPe = true;
  // The 64-bit format (0x20B) has 16 more bytes ahead of the directory count than the 32-bit one,
  // which moves the offsets used below from 92 to 108 and from 112 to 128.
  const std::int64_t wide = magic == 0x20B ? 16 : 0;

  std::uint32_t resourceRva = 0;
  const auto directories = file.le32(optional + 92 + wide);
  // The resource directory is the third data directory, so its address is read only if the header
  // declares at least three.
  if (directories && *directories >= 3) resourceRva = file.le32(optional + 112 + wide).value_or(0);

  std::vector<PeSection> sections;
  std::vector<std::uint8_t> table;
  // The section table starts right after the optional header, whose size the file states. With too
  // many sections or a table that cannot be read, the list stays empty and the resource address
  // below finds no match.
  if (sectionCount <= kPeMaxSections &&
      file.read(optional + optionalSize, sectionCount * 40, table)) {
    for (std::size_t i = 0; i < sectionCount; ++i) {
      const std::uint8_t* s = table.data() + 40 * i;
      sections.push_back(
          {readLe32(s + 12), std::max(readLe32(s + 8), readLe32(s + 16)), readLe32(s + 20)});
    }
  }
  if (resourceRva == 0) return result;
  const auto base = rvaToOffset(sections, resourceRva);
  if (!base) return result;
  const PeResources resources(file, sections, *base);

  const auto root = resources.directory(0);
  if (!root) return result;
  const auto groups = resources.typeList(*root, kResourceIconGroup);
  if (!groups || groups->empty()) return result;
  result.hasIconGroups = true;

  const PeEntry* chosen = nullptr;
  // A non-negative index counts groups by position, a negative one names a resource ID: 2 is the
  // third group, -5 the group with ID 5. Widening to 64 bits before negating keeps the smallest
  // 32-bit value from overflowing.
  if (index >= 0) {
    if (static_cast<std::size_t>(index) < groups->size()) chosen = &(*groups)[index];
  } else {
    chosen = entryWithId(*groups, -static_cast<std::int64_t>(index));
  }
  if (chosen == nullptr) return result;
  const std::vector<std::uint8_t> group = resources.data(chosen->offset);
  if (group.size() < 6 || readLe16(group.data() + 2) != 1) return result;
  const std::size_t count = readLe16(group.data() + 4);
  // The group is a 6-byte header and 14 bytes per image; checking the full length here makes the
  // entry pointers in the loop below valid.
  if (count < 1 || count > 256 || group.size() < 6 + 14 * count) return result;

  const auto icons = resources.typeList(*root, kResourceIcon);
  if (!icons) return result;
  // head points into group's buffer, so group must stay alive and unchanged until the ICO has been
  // written.
  struct Image {
    const std::uint8_t* head;
    std::vector<std::uint8_t> data;
  };
  std::vector<Image> images;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = group.data() + 6 + 14 * i;
    const PeEntry* icon = entryWithId(*icons, readLe16(entry + 12));
    // An image that is missing or empty is left out and the rest still make an icon. The ICO
    // header therefore takes its count from images and not from the group.
    if (icon == nullptr) continue;
    std::vector<std::uint8_t> data = resources.data(icon->offset);
    if (!data.empty()) images.push_back({entry, std::move(data)});
  }
  if (images.empty()) return result;

  std::string ico;
  putIcoLe16(ico, 0);
  putIcoLe16(ico, 1);
  putIcoLe16(ico, static_cast<std::uint32_t>(images.size()));
  // Image data begins after the 6-byte header and one 16-byte entry per image. With two images the
  // first starts at 38, and if it has 1,000 bytes the second starts at 1,038.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const auto& image : images) {
    // The first 8 bytes of an entry are the same in both layouts. After them the group has a size
    // and a 2-byte resource ID, where an ICO file needs the size and a 4-byte file offset; the
    // size written is that of the data really read.
    ico.append(reinterpret_cast<const char*>(image.head), 8);
    putIcoLe32(ico, static_cast<std::uint32_t>(image.data.size()));
    putIcoLe32(ico, offset);
    offset += static_cast<std::uint32_t>(image.data.size());
  }
  // The data must follow in the same order as the entries, since the offsets above were added up
  // in that order.
  for (const auto& image : images)
    ico.append(reinterpret_cast<const char*>(image.data.data()), image.data.size());
  result.ico = std::move(ico);
  return result;
}

PeIcon peIconIn(const wxString& path, std::int32_t index) {
  wxFile file;
  if (!file.Open(longPathString(path), wxFile::read)) return {};
  const wxFileOffset length = file.Length();
  if (length < 0) return {};
  // Reports a failed seek or read as 0 bytes, which PeFile takes as a failed read. Capturing file
  // by reference works because readPeIcon finishes before file goes out of scope.
  const PeReader reader = [&file](std::int64_t offset, void* out,
                                  std::size_t count) -> std::size_t {
    if (file.Seek(offset) != offset) return 0;
    const ssize_t got = file.Read(out, count);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  };
  return readPeIcon(reader, length, index);
}

// An explicit icon location comes first, with its environment form ahead of the plain one. Without
// either, the target itself is used if it is a complete file path of a type listed below. The
// result is empty when no icon can be read.
std::string shortcutIcon(const ShellLink& link) {
  wxString location =
      !link.iconEnvironmentLocation.empty() ? link.iconEnvironmentLocation : link.iconLocation;
  std::int32_t index = link.iconIndex;
  if (location.empty()) {
    const LinkTarget target = linkTarget(link);
    if (!target.isFileSystemPath || !target.complete) return {};
    const wxString extension = linkTargetExtension(link);
    if (extension != "exe" && extension != "dll" && extension != "cpl" && extension != "scr" &&
        extension != "ico")
      return {};
    location = target.text;
    // The stored index belongs to an icon location; for the target's own icon the first group is
    // taken.
    index = 0;
  }
  // A path in Windows form names no file here: opened as it is, it would be taken relative to
  // the working folder.
  const wxString path = absoluteExpandedPath(location);
  // Leaves network paths alone, so that an icon is not fetched from a remote mount.
  if (!path.StartsWith("/") || !isOnLocalDrive(path)) return {};

  // An .ico file is returned whole, so the index plays no part here.
  if (wxFileName(path).GetExt().Lower() == "ico") return readIcoFile(path);

  PeIcon icon = peIconIn(path, index);
  // Only a valid PE file without icon groups gets the second look. If it has groups but the index
  // matched none, the result stays empty.
  if (icon.isPe && !icon.hasIconGroups) {
    // Newer system libraries keep their icons in a resource file of their own under the
    // system root; look there only for files inside it.
    const wxString root = absoluteExpandedPath("%SystemRoot%");
    if (!root.empty() && isInsideRoot(path.Lower(), root.Lower())) {
      const wxString separator = root.Find('\\') == wxNOT_FOUND && root.Find('/') != wxNOT_FOUND
                                     ? wxString("/")
                                     : wxString("\\");
      const std::size_t last = path.find_last_of("\\/");
      const wxString fullName = last == wxString::npos ? path : path.Mid(last + 1);
      // For "shell32.dll" under the system root this gives "SystemResources/shell32.dll.mun"
      // there. The index is used unchanged in that file.
      const wxString mun = root + separator + "SystemResources" + separator + fullName + ".mun";
      if (pathExists(mun, 1)) icon = peIconIn(mun, index);
    }
  }
  return icon.ico;
}

// The system's description of the type comes first; the fixed English texts below are used when
// GIO is unsure or has no description. The extension is expected in lower case without its full
// stop, as linkTargetExtension returns it.
wxString fileTypeName(const wxString& extension, bool isFolder) {
  wxString name;
  gchar* type = nullptr;
  if (isFolder) {
    type = g_strdup("inode/directory");
  } else {
    // GIO guesses from the name alone, as no file needs to exist; a guess it is not sure
    // of is no answer.
    const std::string probe = extension.empty() ? "file" : "file." + extension.utf8_string();
    gboolean uncertain = FALSE;
    type = g_content_type_guess(probe.c_str(), nullptr, 0, &uncertain);
    if (uncertain) {
      g_free(type);
      type = nullptr;
    }
  }
  if (type != nullptr) {
    // Both strings from GIO belong to the caller and are freed here, after the description has
    // been copied into name; g_free accepts a null description.
    gchar* description = g_content_type_get_description(type);
    if (description != nullptr) name = wxString::FromUTF8(description);
    g_free(description);
    g_free(type);
  }
  if (!name.empty()) return name;
  if (isFolder) return "File folder";
  if (extension == "exe" || extension == "com") return "Application";
  if (!extension.empty()) return extension.Upper() + " File";
  return "File";
}

}  // namespace tsl
