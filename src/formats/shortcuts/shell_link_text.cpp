/*
 * Turns a parsed shortcut into the target that counts and into display texts. linkTarget picks one
 * target from the competing fields, and the extension, command line and location are all cut from
 * its text, so a change in its order of preference shows up in each of them. LinkTarget::isMissing
 * sends that text through absoluteExpandedPath and isOnLocalDrive before it asks the file system.
 * The describe functions work from raw values alone and fall back to a readable text for values
 * they do not know.
 */
#include "formats/shortcuts/shell_link_text.h"

#include "core/paths.h"
#include "platform/file_status.h"
#include "platform/volumes.h"

#include <fmt/format.h>
#include <wx/filename.h>

namespace tsl {

namespace {

bool isLinkSeparator(wxUniChar c) { return c == '\\' || c == '/'; }

// The position of the last backslash or slash, or wxString::npos.
std::size_t lastLinkSeparator(const wxString& text) {
  // Counting down from the length and reading at i - 1 keeps the unsigned index from wrapping
  // below zero; empty text skips the loop and gives npos.
  for (std::size_t i = text.length(); i > 0; --i)
    if (isLinkSeparator(text[i - 1])) return i - 1;
  return wxString::npos;
}

wxString utf8Text(const std::string& text) { return wxString::FromUTF8(text); }

}  // namespace

// The first non-empty source wins: environment target, local path, network path, item list, then
// relative path. With none of them the text stays empty and isFileSystemPath stays false.
LinkTarget linkTarget(const ShellLink& link) {
  LinkTarget target;
  if (!link.environmentTarget.empty()) {
    target.text = link.environmentTarget;
    target.isFileSystemPath = true;
  } else if (!link.localPath.empty()) {
    target.text = link.localPath;
    target.isFileSystemPath = true;
  } else if (!link.networkPath.empty()) {
    target.text = link.networkPath;
    target.isFileSystemPath = true;
  } else if (!link.idListPath.empty()) {
    target.text = link.idListPath;
    // An item list can also name a shell folder, so here the parser's verdict is carried over
    // instead of assuming a file path.
    target.isFileSystemPath = link.idListIsFileSystemPath;
    target.complete = link.idListComplete;
    // An ellipsis as last component shows that the path goes on beyond what could be converted.
    // Such text is for display only, which is why isMissing turns incomplete targets away.
    if (!target.complete) appendPathComponent(target.text, wxString(wxUniChar(0x2026)));
  } else if (!link.relativePath.empty()) {
    target.text = link.relativePath;
    target.isFileSystemPath = true;
  }
  return target;
}

wxString absoluteExpandedPath(const wxString& text) {
  const wxString expanded = expandEnvironment(text);
  if (expanded.empty()) return {};
  if (wxFileName(expanded, wxPATH_WIN).IsAbsolute(wxPATH_WIN) || expanded.StartsWith("/"))
    return expanded;
  return {};
}

// The longest matching drive root decides. With "/" local and "/mnt/share" on a network,
// "/mnt/share/a" matches both and the longer root makes it a network path. A path that matches no
// root counts as local.
bool isOnLocalDrive(const wxString& path) {
  if (path.empty() || path.StartsWith("\\\\") || path.StartsWith("//")) return false;
  const wxString lower = path.Lower();
  std::size_t bestLength = 0;
  bool bestIsNetwork = false;
  for (const LogicalDrive& drive : listDrives()) {
    const wxString root = drive.root.Lower();
    if (root.empty() || !lower.StartsWith(root)) continue;
    // A root must end where a path component ends, so "/mnt/share" does not claim "/mnt/shared/a".
    // The length comparison comes first because a path equal to the root has no character at that
    // index.
    const bool boundary = root.length() == lower.length() || isLinkSeparator(root.Last()) ||
                          isLinkSeparator(lower[root.length()]);
    if (!boundary || root.length() <= bestLength) continue;
    bestLength = root.length();
    bestIsNetwork = drive.kind == DriveKind::Network;
  }
  return !bestIsNetwork;
}

bool LinkTarget::isMissing() const {
  if (!isFileSystemPath || !complete) return false;
  const wxString path = absoluteExpandedPath(text);
  // An empty path means the target was not absolute after expansion, so nothing can be said about
  // it.
  if (path.empty() || !isOnLocalDrive(path)) return false;
  // Asked as it is, a drive path would be looked up relative to the working folder.
  if (!path.StartsWith("/")) return true;
  return !pathExists(path, 1);
}

wxString linkTargetExtension(const ShellLink& link) {
  const wxString text = linkTarget(link).text;
  const std::size_t separator = lastLinkSeparator(text);
  const wxString name = separator == wxString::npos ? text : text.Mid(separator + 1);
  const int dot = name.Find('.');
  // No extension comes from a name without a full stop, one that starts with it (".profile") or
  // one whose first full stop is the last character ("name."). "a.tar.gz" gives "tar.gz".
  if (dot == wxNOT_FOUND || dot == 0 || static_cast<std::size_t>(dot) + 1 == name.length())
    return {};
  return name.Mid(static_cast<std::size_t>(dot) + 1).Lower();
}

bool linkTargetIsDirectory(const ShellLink& link) {
  // Recorded attributes, when not zero, outrank the item list: bit 0x10 is the Windows directory
  // attribute, so 0x20 alone means a file whatever the list says.
  if (link.fileAttributes != 0) return (link.fileAttributes & 0x10) != 0;
  return link.idListIsFolder && !link.idListPath.empty();
}

wxString linkCommandLine(const ShellLink& link) {
  const LinkTarget target = linkTarget(link);
  wxString line = target.text;
  // Quotes keep a path with spaces together as one argument; shell names are left bare.
  if (target.isFileSystemPath && line.Find(' ') != wxNOT_FOUND) line = "\"" + line + "\"";
  if (!link.arguments.empty()) {
    if (!line.empty()) line += " ";
    line += link.arguments;
  }
  return line;
}

// Gives the name of the containing folder, not its path: "C:\\Tools\\a.exe" gives "Tools". The
// text is a copy, so dropping trailing separators leaves the link as it was.
wxString linkTargetLocation(const ShellLink& link) {
  wxString text = linkTarget(link).text;
  while (text.length() > 1 && isLinkSeparator(text.Last())) text.RemoveLast();
  const std::size_t separator = lastLinkSeparator(text);
  // A target without a separator, or with its only one at the start such as "/a.txt", has no
  // folder name to show.
  if (separator == wxString::npos || separator == 0) return {};
  const wxString parent = text.Left(separator);
  // The parent is a bare drive, as for "C:\\a.exe". With the volume label "Data" the result is
  // "Data (C:)", without a label "C:\\".
  if (parent.length() == 2 && parent[1] == ':') {
    if (!link.volumeLabel.empty())
      return utf8Text(fmt::format("{} ({})", link.volumeLabel.utf8_string(), parent.utf8_string()));
    return parent + "\\";
  }
  const std::size_t inner = lastLinkSeparator(parent);
  return inner == wxString::npos ? parent : parent.Mid(inner + 1);
}

wxString linkIconText(const ShellLink& link) {
  const wxString& location =
      !link.iconEnvironmentLocation.empty() ? link.iconEnvironmentLocation : link.iconLocation;
  if (location.empty()) return {};
  return utf8Text(fmt::format("{}, {}", location.utf8_string(), link.iconIndex));
}

// The low byte is the virtual key code and the bits above it are the modifiers. 0x0641 has 0x200
// and 0x400 set and key 0x41, which gives "Ctrl + Alt + A". Modifiers without a key give an empty
// text.
wxString describeHotkey(std::uint32_t hotkey) {
  const std::uint32_t key = hotkey & 0xFF;
  if (key == 0) return {};
  std::string text;
  if ((hotkey & 0x200) != 0) text += "Ctrl + ";
  if ((hotkey & 0x100) != 0) text += "Shift + ";
  if ((hotkey & 0x400) != 0) text += "Alt + ";
  static const std::pair<std::uint32_t, const char*> kKeyNames[] = {
      {0x08, "Backspace"}, {0x09, "Tab"},      {0x0D, "Enter"},       {0x13, "Pause"},
      {0x1B, "Esc"},       {0x20, "Space"},    {0x21, "Page Up"},     {0x22, "Page Down"},
      {0x23, "End"},       {0x24, "Home"},     {0x25, "Left"},        {0x26, "Up"},
      {0x27, "Right"},     {0x28, "Down"},     {0x2D, "Insert"},      {0x2E, "Delete"},
      {0x6A, "Num *"},     {0x6B, "Num +"},    {0x6D, "Num -"},       {0x6E, "Num ."},
      {0x6F, "Num /"},     {0x90, "Num Lock"}, {0x91, "Scroll Lock"}, {0xBA, ";"},
      {0xBB, "="},         {0xBC, ","},        {0xBD, "-"},           {0xBE, "."},
      {0xBF, "/"},         {0xC0, "`"},        {0xDB, "["},           {0xDC, "\\"},
      {0xDD, "]"},         {0xDE, "'"},
  };
  // Virtual key codes for digits and letters equal their ASCII codes, so the cast yields the
  // character itself.
  if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A)) {
    text += static_cast<char>(key);
  } else if (key >= 0x60 && key <= 0x69) {
    text += fmt::format("Num {}", key - 0x60);
  } else if (key >= 0x70 && key <= 0x87) {
    // 0x70 is F1, hence the base 0x6F; the range ends at 0x87, F24.
    text += fmt::format("F{}", key - 0x6F);
  } else {
    const char* name = nullptr;
    for (const auto& [code, keyName] : kKeyNames)
      if (code == key) name = keyName;
    text += name != nullptr ? std::string(name) : fmt::format("Key {:#04x}", key);
  }
  return utf8Text(text);
}

wxString describeShowCommand(std::uint32_t showCommand) {
  if (showCommand == 3) return "Maximized";
  if (showCommand == 7) return "Minimized";
  return "Normal window";
}

wxString describeCompatLayer(const wxString& layer) {
  static const std::pair<const char*, const char*> kLayers[] = {
      {"WIN95", "Windows 95"},
      {"WIN98", "Windows 98 / Windows Me"},
      {"NT4SP5", "Windows NT 4.0 (Service Pack 5)"},
      {"WIN2000", "Windows 2000"},
      {"WINXPSP2", "Windows XP (Service Pack 2)"},
      {"WINXPSP3", "Windows XP (Service Pack 3)"},
      {"WINSRV03SP1", "Windows Server 2003 (Service Pack 1)"},
      {"WINSRV08SP1", "Windows Server 2008 (Service Pack 1)"},
      {"VISTARTM", "Windows Vista"},
      {"VISTASP1", "Windows Vista (Service Pack 1)"},
      {"VISTASP2", "Windows Vista (Service Pack 2)"},
      {"WIN7RTM", "Windows 7"},
      {"WIN8RTM", "Windows 8"},
  };
  // The table is in upper case, so raising the input makes the match ignore case; an unknown layer
  // is returned as it was written.
  const wxString upper = layer.Upper();
  for (const auto& [name, text] : kLayers)
    if (upper == name) return text;
  return layer;
}

}  // namespace tsl
