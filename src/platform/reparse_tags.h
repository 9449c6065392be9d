// The tags of the link kinds, for the headers that need them without the toolkit's strings.
#pragma once

#include <cstdint>

namespace tsl {

// A symbolic link reads back with kReparseTagSymlink, the one kind of link Linux has; the mount
// point tag is kept so that code comparing tags reads the same everywhere.
inline constexpr std::uint32_t kReparseTagSymlink = 0xA000000C;
inline constexpr std::uint32_t kReparseTagMountPoint = 0xA0000003;

}  // namespace tsl
