/*
 * Collects what a font tells about itself through FreeType. readFacts takes names from the name
 * table first, fills gaps from PostScript info, BDF properties and FreeType's own family and style
 * names, then adds format, sizes, axes, characters and spacing. source_ must already hold an open
 * face, and the face's selected charmap may be changed along the way. The facts are built in a
 * local and moved into facts_ at the end, while codePoints_ is filled directly.
 */
#include "formats/fonts/font_facts.h"

#include "core/utf16.h"
#include "core/utf8.h"
#include "formats/fonts/font_source.h"
#include "formats/fonts/sample_text.h"

#include FT_BDF_H
#include FT_FONT_FORMATS_H
#include FT_MULTIPLE_MASTERS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

namespace tsl {

namespace {

// Bytes 0x80–0xFF of Mac OS Roman, the current published table (0xDB is the euro sign).
constexpr std::array<char16_t, 128> kMacRoman = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Ranks a name record: US English for Windows, Windows in another language, Apple Unicode, then
// English Mac Roman; 0 means the record is not used. The score also tells sfntName the encoding,
// as 1 is the only Mac Roman rank and the higher ones are read as big-endian UTF-16, so a new rank
// must respect that split.
int nameScore(const FT_SfntName& name) {
  if (name.platform_id == TT_PLATFORM_MICROSOFT &&
      (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_UCS_4))
    return name.language_id == 0x0409 ? 4 : 3;
  if (name.platform_id == TT_PLATFORM_APPLE_UNICODE) return 2;
  if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN &&
      name.language_id == TT_MAC_LANGID_ENGLISH)
    return 1;
  return 0;
}

bool fontFlag(FT_Face face, FT_Long flag) { return (face->face_flags & flag) != 0; }

std::string formatText(FT_Face face) {
  const char* raw = FT_Get_Font_Format(face);
  const std::string format = raw != nullptr ? raw : "";
  if (fontFlag(face, FT_FACE_FLAG_SFNT)) {
    const bool scalable = fontFlag(face, FT_FACE_FLAG_SCALABLE);
    if (format == "CFF") return "OpenType, PostScript outlines";
    if (scalable &&
        (!fontFlag(face, FT_FACE_FLAG_FIXED_SIZES) || !fontFlag(face, FT_FACE_FLAG_COLOR)))
      return "TrueType";
    // Only a scalable face with both fixed sizes and colour gets here, and the strike table then
    // decides whether its glyphs count as bitmaps.
    if (scalable) return hasColourStrikeTable(face) ? "OpenType, bitmap glyphs" : "TrueType";
    return "OpenType, bitmap glyphs";
  }
  static const std::map<std::string, std::string> kFormats = {
      {"CFF", "Bare CFF"},
      {"BDF", "BDF bitmap"},
      {"PCF", "PCF bitmap"},
      {"Type 42", "PostScript Type 42"},
      {"CID Type 1", "PostScript CID-keyed"},
      {"Windows FNT", "Windows bitmap"},
  };
  if (format == "Type 1")
    return fontFlag(face, FT_FACE_FLAG_MULTIPLE_MASTERS) ? "PostScript Type 1, multiple master"
                                                         : "PostScript Type 1";
  // A format without an entry keeps FreeType's own name for it, and stays empty if FreeType gave
  // none.
  const auto found = kFormats.find(format);
  return found != kFormats.end() ? found->second : format;
}

std::string containerText(FT_Face face, const std::string& header) {
  if (header == "wOFF") return "WOFF";
  if (header == "wOF2") return "WOFF2";
  // An sfnt face whose file starts with none of the usual sfnt signatures must have been found
  // inside a wrapper. The explicit length 4 matters: the first signature begins with a zero byte,
  // and without a length the string would end there and be empty.
  if (fontFlag(face, FT_FACE_FLAG_SFNT) && header.size() == 4 &&
      header != std::string("\0\1\0\0", 4) && header != "OTTO" && header != "true" &&
      header != "typ1" && header != "ttcf")
    return "Mac resource";
  return {};
}

// Without an OS/2 table the flags would read as 0, which means installable, so the text is left
// empty instead. When several permission bits are set, the strictest one tested first wins: 0x0006
// gives "Restricted". The other two bits add to the text, so 0x0108 gives "Editable, no
// subsetting".
std::string embeddingText(FT_Face face) {
  if (!fontFlag(face, FT_FACE_FLAG_SFNT) || FT_Get_Sfnt_Table(face, FT_SFNT_OS2) == nullptr)
    return {};
  const FT_UShort flags = FT_Get_FSType_Flags(face);
  std::string text;
  if ((flags & 0x0002) != 0)
    text = "Restricted";
  else if ((flags & 0x0004) != 0)
    text = "Preview and print";
  else if ((flags & 0x0008) != 0)
    text = "Editable";
  else
    text = "Installable";
  if ((flags & 0x0100) != 0) text += ", no subsetting";
  if ((flags & 0x0200) != 0) text += ", bitmaps only";
  return text;
}

}  // namespace

std::string trimWhitespace(const std::string& text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// Drops a leading "version" in any letter case: "Version 1.02" becomes "1.02". The word alone is
// kept, since removing it would leave nothing.
std::string versionText(const std::string& text) {
  std::string trimmed = trimWhitespace(text);
  if (trimmed.size() > 7) {
    bool word = true;
    for (std::size_t i = 0; i < 7 && word; ++i)
      word = std::tolower(static_cast<unsigned char>(trimmed[i])) == "version"[i];
    if (word) trimmed = trimWhitespace(trimmed.substr(7));
  }
  return trimmed;
}

// Judges whether a font is monospaced from its (code, advance) pairs. The most frequent positive
// advance is the common one; its exact double is tolerated, and up to 10 percent of others still
// pass. With 95 advances of 600, 3 of 1200 and 2 of 590, the common advance is 600, there are 3
// doubles and 2 others, and the verdict is 1; with 11 others in 100 it would be 2.
FontFacts::Spacing analyseSpacing(
    const std::vector<std::pair<std::uint32_t, std::int64_t>>& advances) {
  FontFacts::Spacing spacing;
  std::vector<std::int64_t> positive;
  // Zero advances, usual for combining marks, say nothing about the cell width and are left out.
  for (const auto& [code, advance] : advances)
    if (advance > 0) positive.push_back(advance);
  if (positive.empty()) return spacing;
  std::sort(positive.begin(), positive.end());
  std::int64_t common = positive.front();
  std::size_t bestRun = 0;
  for (std::size_t i = 0; i < positive.size();) {
    std::size_t j = i;
    while (j < positive.size() && positive[j] == positive[i]) ++j;
    // Sorting has put equal advances side by side, so runs can be counted. The strict comparison
    // gives a tie to the smaller advance.
    if (j - i > bestRun) {
      bestRun = j - i;
      common = positive[i];
    }
    i = j;
  }
  std::int64_t doubles = 0;
  std::int64_t others = 0;
  for (const std::int64_t a : positive) {
    if (a == 2 * common)
      ++doubles;
    else if (a != common)
      ++others;
  }
  spacing.commonAdvance = static_cast<std::int32_t>(common);
  if (others * 100 > static_cast<std::int64_t>(positive.size()) * 10) {
    // The counts and exceptions keep their defaults with this verdict.
    spacing.verdict = 2;
    return spacing;
  }
  spacing.verdict = 1;
  spacing.doubleWidthCount = doubles;
  spacing.otherCount = others;
  for (const auto& [code, advance] : advances) {
    // At most three examples are kept, in the order of the input.
    if (spacing.exceptions.size() == 3) break;
    if (advance > 0 && advance != common && advance != 2 * common)
      spacing.exceptions.push_back(code);
  }
  return spacing;
}

// Picks the best-ranked record with this name id and returns it as trimmed UTF-8, empty when there
// is no usable one. Among equal ranks the first in the table wins, because only a higher score
// replaces it.
std::string sfntName(FT_Face face, unsigned nameId) {
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  FT_SfntName best{};
  int bestScore = 0;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name{};
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != nameId || name.string_len == 0)
      continue;
    const int score = nameScore(name);
    if (score > bestScore) {
      bestScore = score;
      best = name;
    }
  }
  if (bestScore == 0) return {};
  const std::string_view bytes(reinterpret_cast<const char*>(best.string), best.string_len);
  std::string text;
  if (bestScore == 1) {
    // Bytes below 0x80 are ASCII and stand for themselves; the rest index the table from 0x80, so
    // 0x8A takes entry 10, 0x00E4.
    for (const unsigned char b : bytes) appendUtf8(text, b < 0x80 ? b : kMacRoman[b - 0x80]);
  } else {
    text = utf16ToUtf8(best.string, best.string_len, Utf16Order::Big, Utf16End::AtLength);
  }
  return trimWhitespace(text);
}

std::string bdfAtomProperty(FT_Face face, const char* name) {
  BDF_PropertyRec property{};
  // The value is a union, so the type must be checked first: an integer property read as an atom
  // would be taken for a pointer.
  if (FT_Get_BDF_Property(face, name, &property) != 0 || property.type != BDF_PROPERTY_TYPE_ATOM)
    return {};
  return trimWhitespace(latin1Text(property.u.atom));
}

void FontFile::readFacts() {
  FT_Face face = source_->face;
  FontFacts f;
  // Ids 16 and 17 are the typographic family and style. They come before ids 1 and 2, the fallback
  // further down, because that older pair splits large families into groups of up to four styles.
  f.family = sfntName(face, 16);
  f.style = sfntName(face, 17);
  f.fullName = sfntName(face, 4);
  f.version = versionText(sfntName(face, 5));
  f.copyright = sfntName(face, 0);
  f.designer = sfntName(face, 9);
  f.foundry = sfntName(face, 8);
  f.licenceUrl = sfntName(face, 14);
  f.sampleText = sfntName(face, 19);
  const std::string licence = sfntName(face, 13);
  // Only the first line of the licence is kept; without a line break find_first_of returns npos
  // and substr takes the whole text.
  f.licence = trimWhitespace(licence.substr(0, licence.find_first_of("\r\n")));
  f.postscriptName = latin1Text(FT_Get_Postscript_Name(face));
  if (f.family.empty()) f.family = sfntName(face, 1);
  if (f.style.empty()) f.style = sfntName(face, 2);
  PS_FontInfoRec info{};
  // The call fails for faces without PostScript info, and what it does return fills only fields
  // the name table left empty.
  if (FT_Get_PS_Font_Info(face, &info) == 0) {
    if (f.fullName.empty()) f.fullName = trimWhitespace(latin1Text(info.full_name));
    if (f.version.empty()) f.version = versionText(latin1Text(info.version));
    if (f.copyright.empty()) f.copyright = trimWhitespace(latin1Text(info.notice));
  }
  if (f.copyright.empty()) f.copyright = bdfAtomProperty(face, "COPYRIGHT");
  if (f.foundry.empty()) f.foundry = bdfAtomProperty(face, "FOUNDRY");
  if (f.family.empty()) f.family = latin1Text(face->family_name);
  if (f.style.empty()) f.style = latin1Text(face->style_name);
  // A named instance of a variable face shares the default instance's name table entries; its
  // own style is the name its instance record points to.
  const FT_Long instance = face->face_index >> 16;
  FT_MM_Var* instances = nullptr;
  if (instance > 0 && fontFlag(face, FT_FACE_FLAG_SFNT) && FT_Get_MM_Var(face, &instances) == 0) {
    // The upper 16 bits of face_index count named instances from 1, with 0 for none, hence the - 1
    // below: a face_index of 0x30000 is instance 3, stored at position 2.
    if (static_cast<FT_ULong>(instance) <= instances->num_namedstyles) {
      const std::string style = sfntName(face, instances->namedstyle[instance - 1].strid);
      if (!style.empty()) {
        f.style = style;
        // The full name read earlier belongs to the default instance, so it is rebuilt from the
        // family and the new style.
        f.fullName = f.family + " " + style;
      }
    }
    FT_Done_MM_Var(source_->library, instances);
  }

  f.format = formatText(face);
  if (face->num_faces >= 2) f.format += " collection";
  f.container = containerText(face, source_->header);
  f.embedding = embeddingText(face);

  f.glyphCount = face->num_glyphs;
  f.scalable = fontFlag(face, FT_FACE_FLAG_SCALABLE) || source_->colourBitmaps;
  f.colour = fontFlag(face, FT_FACE_FLAG_COLOR);
  f.markedMonospaced = fontFlag(face, FT_FACE_FLAG_FIXED_WIDTH);
  // y_ppem is in 1/64 pixel, and adding 32 before the shift rounds to the nearest: 800, which is
  // 12.5 pixels, becomes 13.
  for (FT_Int i = 0; i < face->num_fixed_sizes; ++i)
    f.bitmapSizes.push_back(static_cast<std::int32_t>((face->available_sizes[i].y_ppem + 32) >> 6));
  // unique removes only neighbouring duplicates, so the sizes must be sorted first; rounding can
  // make two strikes equal.
  std::sort(f.bitmapSizes.begin(), f.bitmapSizes.end());
  f.bitmapSizes.erase(std::unique(f.bitmapSizes.begin(), f.bitmapSizes.end()), f.bitmapSizes.end());

  FT_MM_Var* mm = nullptr;
  if (fontFlag(face, FT_FACE_FLAG_MULTIPLE_MASTERS) && FT_Get_MM_Var(face, &mm) == 0) {
    for (FT_UInt i = 0; i < mm->num_axis; ++i) {
      const FT_Var_Axis& a = mm->axis[i];
      FontFacts::Axis axis;
      // The tag packs four characters with the first in the highest byte; spaces that pad a
      // shorter tag are dropped.
      for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((a.tag >> shift) & 0xFF);
        if (c != ' ') axis.tag += c;
      }
      // An sfnt axis names itself through a name table id, while a Type 1 multiple master has no
      // such table and carries the name directly.
      axis.name = fontFlag(face, FT_FACE_FLAG_SFNT) ? sfntName(face, a.strid) : latin1Text(a.name);
      // Axis values are 16.16 fixed point: 26214400 / 65536 is 400.
      axis.minimum = static_cast<double>(a.minimum) / 65536.0;
      axis.defaultValue = static_cast<double>(a.def) / 65536.0;
      axis.maximum = static_cast<double>(a.maximum) / 65536.0;
      f.axes.push_back(std::move(axis));
    }
    FT_Done_MM_Var(source_->library, mm);
  }

  codePoints_.clear();
  // Without a Unicode map the first charmap serves instead, so codePoints_ then holds that map's
  // own codes and hasUnicodeMap is what tells the two cases apart.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0)
    f.hasUnicodeMap = true;
  else if (face->num_charmaps > 0)
    FT_Set_Charmap(face, face->charmaps[0]);
  if (face->charmap != nullptr) {
    // Glyph 0 is how FreeType reports the end of the charmap, and an empty charmap reports it at
    // once.
    FT_UInt glyph = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0;
         code = FT_Get_Next_Char(face, code, &glyph))
      codePoints_.push_back(static_cast<char32_t>(code));
  }
  f.characterCount = static_cast<std::int64_t>(codePoints_.size());

  std::vector<std::pair<std::uint32_t, std::int64_t>> advances;
  advances.reserve(codePoints_.size());
  bool complete = true;
  for (const char32_t code : codePoints_) {
    FT_Fixed advance = 0;
    // Advances are asked for in font units and only if they can be had without loading the glyph;
    // FreeType returns an error otherwise. The index lookup uses the charmap selected above, so
    // this loop has to come after that choice.
    if (FT_Get_Advance(face, FT_Get_Char_Index(face, code),
                       FT_LOAD_NO_SCALE | FT_ADVANCE_FLAG_FAST_ONLY, &advance) != 0) {
      // One failure drops the whole analysis, as a verdict on part of the characters could
      // mislead; spacing then keeps its default.
      complete = false;
      break;
    }
    advances.emplace_back(static_cast<std::uint32_t>(code), static_cast<std::int64_t>(advance));
  }
  if (complete && !advances.empty()) f.spacing = analyseSpacing(advances);
  facts_ = std::move(f);
}

}  // namespace tsl
