// Icon and cursor files made in memory for the sheet's tests: each image either a 32-bit
// bitmap or a PNG, painted one solid colour so a test can tell them apart.
#pragma once

#include <wx/image.h>
#include <wx/mstream.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tsl::test {

struct IconImageSpec {
  int width = 16;  // 256 is stored as 0
  int height = 16;
  int bits = 32;  // written into the directory and a bitmap's header
  bool png = false;
  std::uint8_t colourCount = 0;
  int hotspotX = 0;  // cursors only
  int hotspotY = 0;
  bool broken = false;  // a bitmap header of a depth no decoder knows, and no pixels
};

inline void putWord(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
inline void putLong(std::string& out, std::uint32_t value) {
  putWord(out, value & 0xFFFF);
  putWord(out, value >> 16);
}

inline std::string iconImageData(const IconImageSpec& spec) {
  if (spec.png) {
    wxImage image(spec.width, spec.height);
    image.SetRGB(wxRect(0, 0, spec.width, spec.height), 40, 120, 200);
    image.InitAlpha();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryOutputStream stream;
    image.SaveFile(stream, wxBITMAP_TYPE_PNG);
    std::string data(stream.GetSize(), '\0');
    stream.CopyTo(data.data(), data.size());
    return data;
  }
  std::string data;
  putLong(data, 40);
  putLong(data, spec.width);
  putLong(data, spec.height * 2);
  putWord(data, 1);
  putWord(data, spec.broken ? 3 : spec.bits);
  for (int i = 0; i < 6; ++i) putLong(data, 0);
  if (spec.broken) return data;
  for (int i = 0; i < spec.width * spec.height; ++i) data += std::string("\x30\xa0\x20\xff", 4);
  const int maskRow = ((spec.width + 31) / 32) * 4;
  data += std::string(static_cast<std::size_t>(maskRow) * spec.height, '\0');
  return data;
}

inline std::string iconFile(const std::vector<IconImageSpec>& images, bool cursor = false) {
  std::string out;
  putWord(out, 0);
  putWord(out, cursor ? 2 : 1);
  putWord(out, static_cast<std::uint32_t>(images.size()));
  std::vector<std::string> blobs;
  for (const IconImageSpec& spec : images) blobs.push_back(iconImageData(spec));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const IconImageSpec& spec = images[i];
    out += static_cast<char>(spec.width >= 256 ? 0 : spec.width);
    out += static_cast<char>(spec.height >= 256 ? 0 : spec.height);
    out += static_cast<char>(spec.colourCount);
    out += '\0';
    putWord(out, cursor ? spec.hotspotX : 1);
    putWord(out, cursor ? spec.hotspotY : spec.bits);
    putLong(out, static_cast<std::uint32_t>(blobs[i].size()));
    putLong(out, offset);
    offset += static_cast<std::uint32_t>(blobs[i].size());
  }
  for (const std::string& blob : blobs) out += blob;
  return out;
}

}  // namespace tsl::test
