// Shortcut files met on shared and copied disks: the whole reader, the item-list conversion
// on its own (it also reads the newer item-list block), and the long-name scan of one item.
#include "formats/shell_link.h"
#include "fuzz_targets.h"

namespace tsl {

int fuzzShellLink(const std::uint8_t* data, std::size_t size) {
  const ShellLink link = readShellLink(data, size);
  std::size_t sum = link.idListPath.size() + link.localPath.size() + link.networkPath.size() +
                    link.volumeLabel.size() + link.deviceName.size() + link.comment.size() +
                    link.arguments.size() + link.environmentTarget.size() +
                    link.console.faceName.size() + link.shimLayer.size();
  const IdListPath path = parseIdList(data, size);
  sum += path.path.size() + shellItemLongName(data, size).size();
  return sum == static_cast<std::size_t>(-1) ? 1 : 0;
}

}  // namespace tsl
