// Integers of file formats, read byte by byte in the order each format defines.
#pragma once

#include <cstdint>

namespace tsl {

inline std::uint16_t readBe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t readBe24(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}
inline std::uint32_t readBe32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}
inline std::uint64_t readBe64(const std::uint8_t* p) {
  return (std::uint64_t{readBe32(p)} << 32) | readBe32(p + 4);
}
inline std::uint16_t readLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t readLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
inline std::uint64_t readLe64(const std::uint8_t* p) {
  return std::uint64_t{readLe32(p)} | (std::uint64_t{readLe32(p + 4)} << 32);
}

// True when the bytes at p start with the characters of tag (no terminating zero compared).
template <std::size_t N>
bool hasTag(const std::uint8_t* p, const char (&tag)[N]) {
  for (std::size_t i = 0; i + 1 < N; ++i)
    if (p[i] != static_cast<std::uint8_t>(tag[i])) return false;
  return true;
}

}  // namespace tsl
