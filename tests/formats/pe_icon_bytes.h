// A small writer of PE images with icon resources, for the tests: a DOS header, the PE and
// optional headers (32- or 64-bit), one resource section, and a resource tree of icon groups
// and icons, each leaf under one language directory as linkers write them.
#pragma once

#include "formats/shell_link_bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tsl::test {

struct PeGroup {
  std::uint32_t id;
  std::vector<std::uint16_t> imageIds;
};

struct PeImage {
  std::uint32_t id;
  Bytes data;
};

// The 14-byte group entry of an image: width and height from the id, so each is told apart.
inline Bytes groupData(const std::vector<std::uint16_t>& imageIds) {
  Bytes g;
  putLe16(g, 0);
  putLe16(g, 1);
  putLe16(g, static_cast<std::uint32_t>(imageIds.size()));
  for (std::uint16_t id : imageIds) {
    g.push_back(static_cast<std::uint8_t>(16 * id));  // width
    g.push_back(static_cast<std::uint8_t>(16 * id));  // height
    g.push_back(0);
    g.push_back(0);
    putLe16(g, 1);
    putLe16(g, 32);
    putLe32(g, 0);
    putLe16(g, id);
  }
  return g;
}

inline Bytes peWithIcons(const std::vector<PeGroup>& groups, const std::vector<PeImage>& images,
                         bool wide = false) {
  constexpr std::uint32_t kRva = 0x1000;
  struct Leaf {
    std::uint32_t id;
    Bytes data;
  };
  std::vector<std::pair<std::uint32_t, std::vector<Leaf>>> types;
  if (!images.empty()) {
    std::vector<Leaf> leaves;
    for (const auto& i : images) leaves.push_back({i.id, i.data});
    types.emplace_back(3, leaves);
  }
  if (!groups.empty()) {
    std::vector<Leaf> leaves;
    for (const auto& g : groups) leaves.push_back({g.id, groupData(g.imageIds)});
    types.emplace_back(14, leaves);
  }
  // Offsets: the root, the type directories, then a language directory and a data entry per
  // leaf, then the data.
  std::size_t at = 16 + 8 * types.size();
  std::vector<std::size_t> typeAt;
  for (const auto& t : types) {
    typeAt.push_back(at);
    at += 16 + 8 * t.second.size();
  }
  std::vector<std::vector<std::size_t>> langAt(types.size());
  for (std::size_t t = 0; t < types.size(); ++t)
    for (std::size_t l = 0; l < types[t].second.size(); ++l) {
      langAt[t].push_back(at);
      at += 16 + 8 + 16;
    }
  Bytes r;
  auto dirHead = [&](std::size_t ids) {
    Bytes d(12, 0);
    putLe16(d, 0);
    putLe16(d, static_cast<std::uint32_t>(ids));
    append(r, d);
  };
  dirHead(types.size());
  for (std::size_t t = 0; t < types.size(); ++t) {
    putLe32(r, types[t].first);
    putLe32(r, 0x80000000U | static_cast<std::uint32_t>(typeAt[t]));
  }
  for (std::size_t t = 0; t < types.size(); ++t) {
    dirHead(types[t].second.size());
    for (std::size_t l = 0; l < types[t].second.size(); ++l) {
      putLe32(r, types[t].second[l].id);
      putLe32(r, 0x80000000U | static_cast<std::uint32_t>(langAt[t][l]));
    }
  }
  std::size_t dataAt = at;
  for (std::size_t t = 0; t < types.size(); ++t)
    for (std::size_t l = 0; l < types[t].second.size(); ++l) {
      dirHead(1);
      putLe32(r, 0x409);
      putLe32(r, static_cast<std::uint32_t>(langAt[t][l] + 24));
      putLe32(r, kRva + static_cast<std::uint32_t>(dataAt));
      putLe32(r, static_cast<std::uint32_t>(types[t].second[l].data.size()));
      putLe32(r, 0);
      putLe32(r, 0);
      dataAt += types[t].second[l].data.size();
    }
  for (const auto& t : types)
    for (const auto& l : t.second) append(r, l.data);

  const std::uint32_t optionalSize = wide ? 240 : 224;
  Bytes f(64, 0);
  f[0] = 'M';
  f[1] = 'Z';
  setLe32(f, 60, 64);
  append(f, Bytes{'P', 'E', 0, 0});
  putLe16(f, wide ? 0x8664 : 0x14C);
  putLe16(f, 1);  // one section
  putLe32(f, 0);
  putLe32(f, 0);
  putLe32(f, 0);
  putLe16(f, optionalSize);
  putLe16(f, 0x2102);
  Bytes opt(optionalSize, 0);
  opt[0] = 0x0B;
  opt[1] = wide ? 0x02 : 0x01;
  const std::size_t shift = wide ? 16 : 0;
  setLe32(opt, 92 + shift, 16);
  setLe32(opt, 112 + shift, kRva);
  setLe32(opt, 116 + shift, static_cast<std::uint32_t>(r.size()));
  append(f, opt);
  const std::uint32_t rawAt = static_cast<std::uint32_t>(f.size() + 40);
  Bytes section = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  putLe32(section, static_cast<std::uint32_t>(r.size()));
  putLe32(section, kRva);
  putLe32(section, static_cast<std::uint32_t>(r.size()));
  putLe32(section, rawAt);
  section.resize(40, 0);
  append(f, section);
  append(f, r);
  return f;
}

}  // namespace tsl::test
