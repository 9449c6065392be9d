// Small builders for hand-made media structures: the fault a test is about stays visible in
// a few bytes instead of hiding in an encoder's output.
#pragma once

#include "formats/media/probe_reader.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tsl::test {

inline std::string be16(std::uint32_t v) {
  return {static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string be24(std::uint32_t v) {
  return {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
inline std::string be64(std::uint64_t v) {
  return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v));
}
inline std::string le16(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8)};
}
inline std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}
inline std::string le64(std::uint64_t v) {
  return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32));
}
inline std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}
inline std::string zeros(std::size_t n) { return std::string(n, '\0'); }

// An ISO base media box.
inline std::string box(const std::string& type, const std::string& content) {
  return be32(static_cast<std::uint32_t>(content.size() + 8)) + type + content;
}

// A RIFF (little-endian) or AIFF (big-endian) chunk with its pad byte.
inline std::string riffChunk(const std::string& id, const std::string& content) {
  std::string out = id + le32(static_cast<std::uint32_t>(content.size())) + content;
  if (content.size() % 2) out += '\0';
  return out;
}
inline std::string aiffChunk(const std::string& id, const std::string& content) {
  std::string out = id + be32(static_cast<std::uint32_t>(content.size())) + content;
  if (content.size() % 2) out += '\0';
  return out;
}

// An Ogg page with the given lacing values; the body is the given bytes.
inline std::string oggPage(std::uint32_t serial, std::int64_t granule,
                           const std::vector<std::uint8_t>& lacing, const std::string& body) {
  std::string page = "OggS" + bytes({0, 0}) + le64(static_cast<std::uint64_t>(granule)) +
                     le32(serial) + le32(0) + le32(0);
  page += static_cast<char>(lacing.size());
  for (std::uint8_t v : lacing) page += static_cast<char>(v);
  return page + body;
}
// Lacing values for one packet of n bytes that ends on its page.
inline std::vector<std::uint8_t> lacingFor(std::size_t n) {
  std::vector<std::uint8_t> values(n / 255, 255);
  values.push_back(static_cast<std::uint8_t>(n % 255));
  return values;
}

// A reader over its own copy of the bytes.
struct BytesReader {
  explicit BytesReader(std::string bytes) : data(std::move(bytes)), source(data), reader(&source) {}
  std::string data;
  MemoryBytes source;
  ProbeReader reader;
};

}  // namespace tsl::test
