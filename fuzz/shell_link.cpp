// Shortcut files met on shared and copied disks: the whole reader, the item-list conversion
// on its own (it also reads the newer item-list block), the long-name scan of one item, and
// the texts the shortcut card shows; and the icon resources of the executables they point at.
#include "formats/shortcuts/shell_link.h"
#include "formats/shortcuts/shell_link_text.h"
#include "formats/shortcuts/shortcut_icon.h"
#include "fuzz_targets.h"

#include <cstdlib>
#include <cstring>

namespace tsl {

int fuzzShellLink(const std::uint8_t* data, std::size_t size) {
  const ShellLink link = readShellLink(data, size);
  std::size_t sum = link.idListPath.size() + link.localPath.size() + link.networkPath.size() +
                    link.volumeLabel.size() + link.deviceName.size() + link.comment.size() +
                    link.arguments.size() + link.environmentTarget.size() +
                    link.console.faceName.size() + link.shimLayer.size();
  // The card's texts are built from whatever the reader returned.
  sum += linkTarget(link).text.size() + linkTargetExtension(link).size() +
         linkCommandLine(link).size() + linkTargetLocation(link).size() +
         linkIconText(link).size() + describeHotkey(link.hotkey).size() +
         describeCompatLayer(link.shimLayer).size();
  const IdListPath path = parseIdList(data, size);
  sum += path.path.size() + shellItemLongName(data, size).size();
  return sum == static_cast<std::size_t>(-1) ? 1 : 0;
}

}  // namespace tsl

namespace tsl {

// An executable's resource section, through the same reader callable a file would use; the
// first byte picks the icon group by position or by resource ID.
int fuzzPeIcon(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::int32_t index = static_cast<std::int8_t>(data[0]) % 4;
  const std::uint8_t* file = data + 1;
  const std::size_t length = size - 1;
  const PeReader reader = [file, length](std::int64_t offset, void* out, std::size_t count) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) > length || length - offset < count)
      std::abort();  // every read must have been checked against the size first
    std::memcpy(out, file + offset, count);
    return count;
  };
  const PeIcon icon = readPeIcon(reader, static_cast<std::int64_t>(length), index);
  return icon.ico.size() == static_cast<std::size_t>(-1) ? 1 : 0;
}

}  // namespace tsl
