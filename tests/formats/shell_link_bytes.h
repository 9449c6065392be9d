// A small writer of shortcut files for the tests, from the published layout: header, item
// list, link information, strings and extra data blocks, each section built on its own so a
// test can break exactly one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tsl::test {

using Bytes = std::vector<std::uint8_t>;

inline void putLe16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void putLe32(Bytes& b, std::uint32_t v) {
  putLe16(b, v & 0xFFFF);
  putLe16(b, v >> 16);
}
inline void putLe64(Bytes& b, std::uint64_t v) {
  putLe32(b, static_cast<std::uint32_t>(v));
  putLe32(b, static_cast<std::uint32_t>(v >> 32));
}
inline void setLe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void putAnsi(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
// UTF-16 of ASCII text, or of the given units.
inline void putUtf16(Bytes& b, const std::u16string& s, bool terminate = true) {
  for (char16_t u : s) putLe16(b, u);
  if (terminate) putLe16(b, 0);
}
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// The 16 bytes of a GUID written in its text form's order of fields.
inline Bytes guidBytes(std::uint32_t a, std::uint16_t b2, std::uint16_t c,
                       std::initializer_list<std::uint8_t> rest) {
  Bytes g;
  putLe32(g, a);
  putLe16(g, b2);
  putLe16(g, c);
  g.insert(g.end(), rest.begin(), rest.end());
  return g;
}

inline Bytes header(std::uint32_t flags, std::uint64_t creation = 0, std::uint64_t access = 0,
                    std::uint64_t write = 0) {
  Bytes b;
  putLe32(b, 76);
  const std::uint8_t cls[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  b.insert(b.end(), cls, cls + 16);
  putLe32(b, flags);
  putLe32(b, 0x20);  // archive attribute
  putLe64(b, creation);
  putLe64(b, access);
  putLe64(b, write);
  putLe32(b, 12'345);      // size
  putLe32(b, 0xFFFFFFFD);  // icon index -3
  putLe32(b, 7);           // show minimised
  putLe16(b, 0x0641);      // Ctrl+Shift... as stored
  putLe16(b, 0);
  putLe32(b, 0);
  putLe32(b, 0);
  return b;
}

// One item: its size, then the bytes.
inline Bytes item(const Bytes& body) {
  Bytes b;
  putLe16(b, static_cast<std::uint32_t>(body.size() + 2));
  append(b, body);
  return b;
}

inline Bytes rootItem(const Bytes& guid) {
  Bytes body{0x1F, 0x50};
  append(body, guid);
  return item(body);
}

inline Bytes volumeItem(const std::string& root) {
  Bytes body{0x2F};
  body.insert(body.end(), root.begin(), root.end());
  while (body.size() < 23) body.push_back(0);
  return item(body);
}

// A file entry with its short name and, when longName is given, an extension block of
// version 9 holding it.
inline Bytes fileItem(std::uint8_t type, const std::string& shortName,
                      const std::u16string& longName = {}) {
  Bytes body{type, 0};
  putLe32(body, 0);          // size
  putLe32(body, 0);          // date and time
  putLe16(body, 0x10);       // attributes
  putAnsi(body, shortName);  // item offset 14
  if (body.size() % 2 != 0) body.push_back(0);
  if (!longName.empty()) {
    Bytes ext;
    putLe16(ext, 0);  // size, set below
    putLe16(ext, 9);
    putLe32(ext, 0xBEEF0004);
    while (ext.size() < 46) ext.push_back(0);
    putUtf16(ext, longName);
    putLe16(ext, 0);
    ext[0] = static_cast<std::uint8_t>(ext.size());
    ext[1] = static_cast<std::uint8_t>(ext.size() >> 8);
    append(body, ext);
  }
  return item(body);
}

inline Bytes idList(const std::vector<Bytes>& items) {
  Bytes list;
  for (const auto& i : items) append(list, i);
  putLe16(list, 0);
  Bytes b;
  putLe16(b, static_cast<std::uint32_t>(list.size()));
  append(b, list);
  return b;
}

struct LinkInfoParts {
  std::string localBase{};      // byte string; empty: none
  std::u16string localBaseW{};  // with Unicode offsets
  std::string suffix{};
  std::u16string suffixW{};
  std::string netName{};
  std::string device{};
  std::uint32_t driveType = 3;
  std::string label{};
};

// Link information with a volume (when a local base is given) and a network link (when a net
// name is given); Unicode offsets when any wide text is given.
inline Bytes linkInfo(const LinkInfoParts& p) {
  const bool unicode = !p.localBaseW.empty() || !p.suffixW.empty();
  const std::uint32_t headerSize = unicode ? 36 : 28;
  Bytes s(headerSize, 0);
  setLe32(s, 4, headerSize);
  std::uint32_t flags = 0;
  if (!p.localBase.empty() || !p.localBaseW.empty()) {
    flags |= 1;
    setLe32(s, 12, static_cast<std::uint32_t>(s.size()));
    Bytes v;
    putLe32(v, 0);
    putLe32(v, p.driveType);
    putLe32(v, 0xABCD1234);
    putLe32(v, 16);
    putAnsi(v, p.label);
    setLe32(v, 0, static_cast<std::uint32_t>(v.size()));
    append(s, v);
    if (!p.localBase.empty()) {
      setLe32(s, 16, static_cast<std::uint32_t>(s.size()));
      putAnsi(s, p.localBase);
    }
  }
  if (!p.netName.empty()) {
    flags |= 2;
    setLe32(s, 20, static_cast<std::uint32_t>(s.size()));
    Bytes n(20, 0);
    setLe32(n, 4, p.device.empty() ? 0 : 1);
    setLe32(n, 8, 20);
    putAnsi(n, p.netName);
    if (!p.device.empty()) {
      setLe32(n, 12, static_cast<std::uint32_t>(n.size()));
      putAnsi(n, p.device);
    }
    setLe32(n, 0, static_cast<std::uint32_t>(n.size()));
    append(s, n);
  }
  setLe32(s, 24, static_cast<std::uint32_t>(s.size()));
  putAnsi(s, p.suffix);
  if (unicode) {
    if (!p.localBaseW.empty()) {
      setLe32(s, 28, static_cast<std::uint32_t>(s.size()));
      putUtf16(s, p.localBaseW);
    }
    if (!p.suffixW.empty()) {
      setLe32(s, 32, static_cast<std::uint32_t>(s.size()));
      putUtf16(s, p.suffixW);
    }
  }
  setLe32(s, 8, flags);
  setLe32(s, 0, static_cast<std::uint32_t>(s.size()));
  return s;
}

inline Bytes countedString(const std::u16string& text, bool unicode) {
  Bytes b;
  putLe16(b, static_cast<std::uint32_t>(text.size()));
  if (unicode) {
    putUtf16(b, text, false);
  } else {
    for (char16_t c : text) b.push_back(static_cast<std::uint8_t>(c));
  }
  return b;
}

inline Bytes block(std::uint32_t signature, const Bytes& body) {
  Bytes b;
  putLe32(b, static_cast<std::uint32_t>(body.size() + 8));
  putLe32(b, signature);
  append(b, body);
  return b;
}

// An environment-style block: 260 bytes of code-page text, then 520 of UTF-16.
inline Bytes environmentBlock(std::uint32_t signature, const std::string& ansi,
                              const std::u16string& wide) {
  Bytes body(780, 0);
  std::copy(ansi.begin(), ansi.end(), body.begin());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    body[260 + 2 * i] = static_cast<std::uint8_t>(wide[i]);
    body[260 + 2 * i + 1] = static_cast<std::uint8_t>(wide[i] >> 8);
  }
  return block(signature, body);
}

}  // namespace tsl::test
