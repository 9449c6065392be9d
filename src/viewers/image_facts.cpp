#include "viewers/image_facts.h"

#include "core/text.h"

#include <wx/image.h>
#include <wx/intl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>

namespace tsl {
namespace {

std::uint32_t le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }

bool startsWith(const std::uint8_t* bytes, std::size_t count, const char* signature,
                std::size_t offset = 0) {
  const std::size_t length = std::strlen(signature);
  return count >= offset + length && std::memcmp(bytes + offset, signature, length) == 0;
}

template <class... Args>
wxString text(fmt::format_string<Args...> pattern, Args&&... args) {
  return fromUtf8(fmt::format(pattern, std::forward<Args>(args)...));
}

void describePng(const std::uint8_t* b, std::size_t n, ImageFormatDescription& d) {
  d.format = "PNG";
  if (n < 29 || !startsWith(b, n, "IHDR", 12)) return;
  const int depth = b[24];
  switch (b[25]) {
    case 0:
      d.colour = text("{}-bit greyscale", depth);
      break;
    case 2:
      d.colour = text("{}-bit RGB", 3 * depth);
      break;
    case 3:
      d.colour = paletteText(depth);
      break;
    case 4:
      d.colour = text("{}-bit greyscale + alpha", 2 * depth);
      break;
    case 6:
      d.colour = text("{}-bit RGBA", 4 * depth);
      break;
    default:
      break;
  }
  if (b[28] != 0) d.encoding = "interlaced (Adam7)";
}

void describeJpeg(const std::uint8_t* b, std::size_t n, ImageFormatDescription& d) {
  d.format = "JPEG";
  if (n < 6) return;
  std::size_t at = 2;
  while (at < n && b[at] == 0xFF) {
    while (at < n && b[at] == 0xFF) ++at;
    if (at >= n || n - at < 3) return;
    const std::uint8_t marker = b[at];
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      ++at;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return;
    const std::uint32_t length = be16(b + at + 1);
    if (length < 2 || at + 1 + length > n) return;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (length < 8) return;
      const int precision = b[at + 3];
      const int components = b[at + 8];
      if (components == 4) {
        d.colour = text("{}-bit CMYK", 4 * precision);
      } else if (components == 3) {
        d.colour = text("{}-bit YCbCr", 3 * precision);
      } else if (components == 1) {
        d.colour = text("{}-bit greyscale", precision);
      } else {
        d.colour = text("{}-bit, {} channels", components * precision, components);
      }
      const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      d.encoding = progressive ? "progressive" : "baseline";
      return;
    }
    at += 1 + length;
    if (at + 4 > n) return;
  }
}

void describeBmp(const std::uint8_t* b, std::size_t n, ImageFormatDescription& d) {
  d.format = "BMP";
  if (n < 30) return;
  const std::uint32_t header = le32(b + 14);
  const std::uint32_t bits = le16(b + (header == 12 ? 24 : 28));
  if (bits == 1 || bits == 4 || bits == 8) {
    d.colour = paletteText(static_cast<int>(bits));
  } else if (bits == 16) {
    d.colour = "16-bit RGB";
  } else if (bits == 24) {
    d.colour = "24-bit RGB";
  } else if (bits == 32) {
    d.colour = "32-bit RGBA";
  }
  if (header >= 40 && n >= 34) {
    const std::uint32_t compression = le32(b + 30);
    if (compression == 1 || compression == 2) d.encoding = "run-length encoded";
  }
}

void describeWebp(const std::uint8_t* b, std::size_t n, ImageFormatDescription& d) {
  d.format = "WebP";
  if (n < 16) return;
  if (startsWith(b, n, "VP8L", 12)) {
    d.encoding = "lossless";
  } else if (startsWith(b, n, "VP8 ", 12)) {
    d.encoding = "lossy";
  } else if (startsWith(b, n, "VP8X", 12) && n >= 21) {
    d.encoding = (b[20] & 2) ? "animated" : "extended";
  }
}

}  // namespace

wxString paletteText(int bits) {
  return text("{}-bit palette ({} colours)", bits, 1LL << std::clamp(bits, 0, 62));
}

ImageFormatDescription describeImageFormat(const std::uint8_t* b, std::size_t n) {
  ImageFormatDescription d;
  if (!b || n < 4) return d;
  static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (n >= 8 && std::memcmp(b, png, 8) == 0) {
    describePng(b, n, d);
  } else if (startsWith(b, n, "GIF8")) {
    d.format = "GIF";
    if (n >= 11 && (b[10] & 0x80)) d.colour = paletteText((b[10] & 7) + 1);
  } else if (b[0] == 0xFF && b[1] == 0xD8) {
    describeJpeg(b, n, d);
  } else if (startsWith(b, n, "BM")) {
    describeBmp(b, n, d);
  } else if (n >= 12 && startsWith(b, n, "RIFF") && startsWith(b, n, "WEBP", 8)) {
    describeWebp(b, n, d);
  } else if ((b[0] == 'I' && b[1] == 'I' && b[2] == 0x2A && b[3] == 0) ||
             (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 0x2A)) {
    d.format = "TIFF";
  } else if (startsWith(b, n, "qoif")) {
    d.format = "QOI";
    if (n >= 14 && (b[12] == 3 || b[12] == 4)) {
      d.colour =
          text("{}{}", b[12] == 4 ? "32-bit RGBA" : "24-bit RGB", b[13] == 1 ? ", linear" : "");
      d.encoding = "lossless";
    }
  }
  return d;
}

wxString bitmapTypeName(int type) {
  switch (type) {
    case 1:
      return "BMP";
    case 3:
      return "ICO";
    case 5:
      return "CUR";
    case 7:
      return "XBM";
    case 9:
      return "XPM";
    case 11:
      return "TIFF";
    case 13:
      return "GIF";
    case 15:
      return "PNG";
    case 17:
      return "JPEG";
    case 19:
      return "PNM";
    case 21:
      return "PCX";
    case 23:
      return "PICT";
    case 27:
      return "ANI";
    case 28:
      return "IFF";
    case 29:
      return "TGA";
    case 32:
      return "WebP";
    default:
      return wxString();
  }
}

wxString aspectRatioText(int width, int height) {
  if (width < 1 || height < 1) return wxString();
  const int divisor = std::gcd(width, height);
  const int w = width / divisor;
  const int h = height / divisor;
  if (w <= 64 && h <= 64) return text("{}:{}", w, h);
  std::string ratio = fmt::format("{:.2f}", static_cast<double>(width) / height);
  const wxString point = wxLocale::GetInfo(wxLOCALE_DECIMAL_POINT, wxLOCALE_CAT_NUMBER);
  wxString shown = fromUtf8(ratio);
  if (!point.empty() && point != ".") shown.Replace(".", point);
  return shown + ":1";
}

wxString decodedColourText(const wxImage& image) {
  return image.HasAlpha() ? "32-bit RGBA" : "24-bit RGB";
}

wxString tiffColourText(const wxImage& image) {
  if (!image.HasOption(wxIMAGE_OPTION_BITSPERSAMPLE) ||
      !image.HasOption(wxIMAGE_OPTION_SAMPLESPERPIXEL)) {
    return wxString();
  }
  const int bits = image.GetOptionInt(wxIMAGE_OPTION_BITSPERSAMPLE);
  const int samples = image.GetOptionInt(wxIMAGE_OPTION_SAMPLESPERPIXEL);
  if (bits <= 0 || samples <= 0) return wxString();
  if (image.HasOption("Photometric") && image.GetOptionInt("Photometric") == 3) {
    return paletteText(bits);
  }
  if (samples < 3)
    return text("{}-bit greyscale{}", bits * samples, samples == 2 ? " + alpha" : "");
  return text("{}-bit {}", bits * samples, samples == 3 ? "RGB" : "RGBA");
}

wxString densityText(const wxImage& image) {
  if (!image.HasOption(wxIMAGE_OPTION_RESOLUTIONX) ||
      !image.HasOption(wxIMAGE_OPTION_RESOLUTIONY)) {
    return wxString();
  }
  int x = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONX);
  int y = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONY);
  if (x <= 0 || y <= 0) return wxString();
  const int unit = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONUNIT);
  if (unit == wxIMAGE_RESOLUTION_CM) {
    x = static_cast<int>(x * 2.54 + 0.5);
    y = static_cast<int>(y * 2.54 + 0.5);
  } else if (unit != wxIMAGE_RESOLUTION_INCHES) {
    return wxString();
  }
  if (x == y) return text("{} dpi", x);
  return text("{}\u00d7{} dpi", x, y);
}

wxString dimensionsText(int width, int height) { return text("{}{}{}", width, "\u00d7", height); }

wxString shortenText(const wxString& value) {
  if (value.length() <= 60) return value;
  return value.Left(60) + wxString::FromUTF8("\u2026");
}

}  // namespace tsl
