// One line of a hex dump.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tsl {

// Flags of hexDumpLine.
inline constexpr unsigned kHexOffset16 = 0x01;  // "0x%04x: "
inline constexpr unsigned kHexOffset32 = 0x02;  // "0x%08x: "
inline constexpr unsigned kHexCharacters = 0x10;
inline constexpr unsigned kHexOffset64 = 0x80;  // "0x%016llx: "

// Writes one NUL-terminated line of a hex dump of up to 16 bytes into buffer: the offset
// prefix chosen by the flags, the bytes in hex (blank for missing ones) and, with
// kHexCharacters, the printable characters. Never writes beyond size bytes; returns the
// number of characters written (0 for a null buffer, a size of 0, or no data).
std::size_t hexDumpLine(char* buffer, std::size_t size, const unsigned char* data,
                        std::size_t length, std::uint64_t offset, unsigned flags);

}  // namespace tsl
