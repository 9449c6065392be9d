// Shortcut files met on shared and copied disks: the whole reader, the item-list conversion
// on its own (it also reads the newer item-list block), the long-name scan of one item, and
// the texts the shortcut card shows.
#include "formats/shell_link.h"
#include "formats/shell_link_text.h"
#include "fuzz_targets.h"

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
