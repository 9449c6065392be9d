/*
 * Opens installed fonts through FontFile and compares its facts, face list and code points with
 * what fontconfig and FreeType say about the same files. fcQuery runs the fc-query tool and splits
 * its answer into rows and fields, while some tests also walk the font with FreeType directly, so
 * few expected values are written down here. Facts belong to the selected face: a test selects a
 * face by its position in the list and then reads the facts again. Files that are no fonts, and
 * the helpers for version text and spacing, are tested on small made-up inputs.
 */
#include "formats/fonts/font_file.h"

#include "formats/system_fonts.h"

#include "support/temp_dir.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

namespace tsl {
namespace {

namespace fs = std::filesystem;
using test::kDejaVu;
using test::kDejaVuMono;
using test::kEmoji;
using test::kInter;
using test::kMicroHei;
using test::kPcf;
using test::kTerminus;

// fc-query's answer for one face of a font file: one line per face, fields split on '|'.
std::vector<std::vector<std::string>> fcQuery(const std::string& path, const std::string& format) {
  // The command goes through a shell, so neither path nor format may contain a single quote. The
  // backslash and n reach fc-query itself, which turns them into the line end that separates the
  // faces.
  const std::string command = "fc-query -f '" + format + "\\n' '" + path + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<std::vector<std::string>> rows;
  // No rows is also the answer when fc-query is not installed, because the shell still starts;
  // callers therefore check the row count or use at().
  if (!pipe) return rows;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::vector<std::string> fields;
    std::stringstream in(text);
    std::string field;
    while (std::getline(in, field, '|')) fields.push_back(field);
    // getline does not report an empty field behind the last bar. For "a|b|" it yields two fields,
    // and the third is added here so that column numbers stay valid.
    if (!text.empty() && text.back() == '|') fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

// A font that does not open gives null, so a test can stop there before it touches the facts.
std::unique_ptr<FontFile> open(const char* path) {
  auto font = std::make_unique<FontFile>();
  if (!font->openPath(path)) return nullptr;
  return font;
}

TEST(FontFile, DejaVuFactsAgreeWithFontconfig) {
  TSL_NEED_SYSTEM_FONT(kDejaVu);
  for (const char* path : {kDejaVu, kDejaVuMono}) {
    const auto font = open(path);
    ASSERT_NE(font, nullptr) << path;
    const FontFacts& f = font->facts();
    // A name can exist in several languages; [0] asks for the first one, the one the facts are
    // compared with.
    const auto fc = fcQuery(
        path,
        "%{family[0]}|%{style[0]}|%{postscriptname}|%{fontversion}|%{spacing}|%{fullname[0]}");
    ASSERT_EQ(fc.size(), 1U);
    EXPECT_EQ(f.family, fc[0][0]);
    EXPECT_EQ(f.style, fc[0][1]);
    EXPECT_EQ(f.postscriptName, fc[0][2]);
    EXPECT_EQ(f.fullName, fc[0][5]);
    // fontconfig keeps the head table's revision in 16.16; the name table's version text
    // says the same number.
    EXPECT_NEAR(std::stod(f.version) * 65536.0, std::stod(fc[0][3]), 2.0) << f.version;
    // fontconfig's spacing value 100 is monospace. The verdicts are 1 for monospace and 2 for
    // proportional.
    const bool fcMono = fc[0][4] == "100";
    EXPECT_EQ(f.spacing.verdict, fcMono ? 1 : 2) << path;
    EXPECT_EQ(f.format, "TrueType");
    EXPECT_EQ(f.container, "");
    EXPECT_FALSE(f.embedding.empty());
    EXPECT_TRUE(f.scalable);
    EXPECT_TRUE(f.hasUnicodeMap);
    EXPECT_FALSE(f.copyright.empty());
    EXPECT_EQ(font->faces().size(), 1U);
    EXPECT_EQ(font->faces()[0].label, f.family + " " + f.style);

    // FreeType's own counts.
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, path, 0, &face), 0);
    EXPECT_EQ(f.glyphCount, face->num_glyphs);
    std::int64_t mapped = 0;
    FT_UInt glyph = 0;
    // FreeType signals the end of the character map with glyph index 0, so the loop tests the
    // glyph and not the character code.
    for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0;
         c = FT_Get_Next_Char(face, c, &glyph))
      ++mapped;
    EXPECT_EQ(f.characterCount, mapped);
    EXPECT_EQ(static_cast<std::int64_t>(font->codePoints().size()), mapped);
    // The code points must be in ascending order, one for each mapped character.
    EXPECT_TRUE(std::is_sorted(font->codePoints().begin(), font->codePoints().end()));
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
}

TEST(FontFile, BytesInMemoryGiveTheSameFacts) {
  TSL_NEED_SYSTEM_FONT(kDejaVu);
  std::ifstream in(kDejaVu, std::ios::binary);
  auto bytes = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                   std::istreambuf_iterator<char>());
  FontFile memory;
  ASSERT_TRUE(memory.openBytes(bytes));
  const auto path = open(kDejaVu);
  EXPECT_EQ(memory.facts().fullName, path->facts().fullName);
  EXPECT_EQ(memory.codePoints(), path->codePoints());
  // A null pointer and an empty string are both refused.
  EXPECT_FALSE(FontFile().openBytes(nullptr));
  EXPECT_FALSE(FontFile().openBytes(std::make_shared<const std::string>()));
}

TEST(FontFile, VariableFaceListsItsNamedInstancesAndAxes) {
  TSL_NEED_SYSTEM_FONT(kInter);
  const auto font = open(kInter);
  ASSERT_NE(font, nullptr);
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, kInter, 0, &face), 0);
  FT_MM_Var* mm = nullptr;
  ASSERT_EQ(FT_Get_MM_Var(face, &mm), 0);
  const auto& faces = font->faces();
  // The list holds the default face first and then one entry for each named instance.
  ASSERT_EQ(faces.size(), 1U + mm->num_namedstyles);
  EXPECT_EQ(faces[0].faceIndex, 0);
  // FreeType puts the instance number, counted from 1, into the upper 16 bits of a face index and
  // the face within the file into the lower ones. Instance 3 of the first face is therefore
  // 196608.
  for (FT_UInt j = 1; j <= mm->num_namedstyles; ++j)
    EXPECT_EQ(faces[j].faceIndex, static_cast<std::int32_t>(j << 16));
  const auto& axes = font->facts().axes;
  ASSERT_EQ(axes.size(), mm->num_axis);
  for (FT_UInt a = 0; a < mm->num_axis; ++a) {
    // Axis values are 16.16 fixed point, so 26214400 stands for 400. Dividing by a power of two is
    // exact in a double, which allows the strict comparison.
    EXPECT_DOUBLE_EQ(axes[a].minimum, mm->axis[a].minimum / 65536.0);
    EXPECT_DOUBLE_EQ(axes[a].defaultValue, mm->axis[a].def / 65536.0);
    EXPECT_DOUBLE_EQ(axes[a].maximum, mm->axis[a].maximum / 65536.0);
    EXPECT_EQ(axes[a].tag.size(), 4U);
  }
  EXPECT_EQ(axes[0].tag, "wght");
  // The axis data and the face belong to the library and have to be released before it.
  FT_Done_MM_Var(lib, mm);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  // fontconfig names every instance it lists; each is one of ours, as "family style".
  std::set<std::string> labels;
  for (const auto& entry : faces) labels.insert(entry.label);
  for (const auto& row : fcQuery(kInter, "%{index}|%{family[0]}|%{style[0]}")) {
    // Index 0 is the default face, and a row without a style has no name to look up.
    if (row[0] == "0" || row[2].empty()) continue;
    EXPECT_TRUE(labels.count(row[1] + " " + row[2])) << row[1] << " " << row[2];
  }

  // A selected instance states its own style, as fontconfig names it ("Inter Thin", not the
  // default instance's "Regular").
  int instances = 0;
  for (const auto& row : fcQuery(kInter, "%{index}|%{family[0]}|%{style[0]}")) {
    if (row.size() < 3 || row[0] == "0" || row[2].empty()) continue;
    std::size_t at = 0;
    while (at < faces.size() && faces[at].faceIndex != std::stoi(row[0])) ++at;
    ASSERT_LT(at, faces.size()) << row[0];
    ASSERT_TRUE(font->selectFace(at));
    EXPECT_EQ(font->facts().style, row[2]);
    EXPECT_EQ(font->facts().family, row[1]);
    EXPECT_EQ(font->facts().fullName, row[1] + " " + row[2]);
    ++instances;
  }
  // Without this the loop would pass even if each row had been skipped.
  EXPECT_GT(instances, 0);

  // Selecting an instance reads its facts; the same index again reopens nothing.
  ASSERT_TRUE(font->selectFace(0));
  ASSERT_TRUE(font->selectFace(1));
  EXPECT_EQ(font->selected(), 1U);
  EXPECT_TRUE(font->selectFace(1));
  // A position one past the end is refused and leaves the earlier selection in place.
  EXPECT_FALSE(font->selectFace(faces.size()));
  EXPECT_EQ(font->selected(), 1U);
}

TEST(FontFile, CollectionListsEveryFace) {
  TSL_NEED_SYSTEM_FONT(kMicroHei);
  const auto font = open(kMicroHei);
  ASSERT_NE(font, nullptr);
  const auto fc = fcQuery(kMicroHei, "%{index}|%{family[0]}|%{postscriptname}");
  ASSERT_EQ(font->faces().size(), fc.size());
  for (std::size_t i = 0; i < fc.size(); ++i) {
    EXPECT_EQ(font->faces()[i].faceIndex, std::stoi(fc[i][0]));
    // rfind with start 0 only looks at the beginning, so this asks whether the label starts with
    // the family.
    EXPECT_EQ(font->faces()[i].label.rfind(fc[i][1], 0), 0U) << font->faces()[i].label;
  }
  EXPECT_EQ(font->facts().format, "TrueType collection");
  ASSERT_TRUE(font->selectFace(1));
  // The facts must be those of the newly selected face and no longer those of the first.
  EXPECT_EQ(font->facts().postscriptName, fc[1][2]);
}

TEST(FontFile, ColourAndBitmapStrikes) {
  TSL_NEED_SYSTEM_FONT(kEmoji);
  TSL_NEED_SYSTEM_FONT(kTerminus);
  const auto emoji = open(kEmoji);
  ASSERT_NE(emoji, nullptr);
  EXPECT_TRUE(emoji->facts().colour);
  // The strikes of a colour font are bitmaps of a fixed size, yet the face counts as scalable, so
  // this flag alone does not tell outlines from bitmaps.
  EXPECT_TRUE(emoji->facts().scalable);
  EXPECT_EQ(emoji->facts().format, "OpenType, bitmap glyphs");
  const auto emojiFc = fcQuery(kEmoji, "%{pixelsize}|%{color}");
  EXPECT_EQ(std::to_string(emoji->facts().bitmapSizes.at(0)), emojiFc.at(0).at(0));

  const auto terminus = open(kTerminus);
  ASSERT_NE(terminus, nullptr);
  const FontFacts& t = terminus->facts();
  EXPECT_FALSE(t.scalable);
  EXPECT_EQ(t.format, "OpenType, bitmap glyphs");
  std::string sizes;
  // fontconfig prints several sizes as one list with commas; joining ours the same way compares
  // the number and the order of the strikes as well.
  for (auto s : t.bitmapSizes) sizes += (sizes.empty() ? "" : ",") + std::to_string(s);
  EXPECT_EQ(sizes, fcQuery(kTerminus, "%{pixelsize}").at(0).at(0));
  EXPECT_EQ(t.spacing.verdict, 1);
  // Several strikes: the label names no size.
  EXPECT_EQ(terminus->faces()[0].label.find(" px"), std::string::npos);
}

TEST(FontFile, PcfBitmapFontTakesItsPropertiesAndSize) {
  TSL_NEED_SYSTEM_FONT(kPcf);
  const auto font = open(kPcf);
  ASSERT_NE(font, nullptr);
  const FontFacts& f = font->facts();
  EXPECT_EQ(f.format, "PCF bitmap");
  const auto fc = fcQuery(kPcf, "%{foundry}|%{pixelsize}|%{family[0]}");
  ASSERT_EQ(fc.size(), 1U);
  EXPECT_EQ(f.foundry, fc[0][0]);
  EXPECT_FALSE(f.copyright.empty());
  EXPECT_EQ(f.family, fc[0][2]);
  // One strike: the label ends with its size.
  const std::string suffix = " " + fc[0][1] + " px";
  const std::string& label = font->faces()[0].label;
  EXPECT_EQ(label.substr(label.size() - suffix.size()), suffix) << label;
}

TEST(FontFile, WhatIsNoFontDoesNotOpen) {
  test::TempDir dir;
  const std::string empty = dir.path() + "/empty.ttf";
  // The stream is closed at once, which leaves an existing file of length zero, a different case
  // from the missing file below.
  std::ofstream(empty).close();
  const std::string text = dir.path() + "/text.ttf";
  // The temporary stream ends with the statement, so the text is on disk before the font reader
  // opens it.
  std::ofstream(text) << "This is not a font, whatever its name says.\n";
  FontFile font;
  EXPECT_FALSE(font.openPath(wxString::FromUTF8(empty)));
  EXPECT_FALSE(FontFile().openPath(wxString::FromUTF8(text)));
  EXPECT_FALSE(FontFile().openPath(wxString::FromUTF8(dir.path() + "/missing.ttf")));
  // Nothing has been opened, so there is no face to select, not even the first.
  EXPECT_FALSE(FontFile().selectFace(0));
}

TEST(FontFacts, VersionTextAndSpacingAnalysis) {
  // The word "Version" is removed in either case, but only when something follows it; alone it is
  // kept so that the text does not become empty.
  EXPECT_EQ(versionText("  Version 2.001 "), "2.001");
  EXPECT_EQ(versionText("VERSION 1.0"), "1.0");
  EXPECT_EQ(versionText("Version"), "Version");
  EXPECT_EQ(versionText("1.5"), "1.5");
  EXPECT_EQ(trimWhitespace("\t a b \r\n"), "a b");

  std::vector<std::pair<std::uint32_t, std::int64_t>> pairs;
  // 95 characters share the advance 600, three have exactly double that and two have 500. That
  // makes 98 of 100 fit the grid, and the two others are reported as exceptions instead of
  // changing the verdict.
  for (std::uint32_t c = 0; c < 95; ++c) pairs.emplace_back(0x41 + c, 600);
  for (std::uint32_t c = 0; c < 3; ++c) pairs.emplace_back(0x3000 + c, 1200);
  pairs.emplace_back(0x4000, 500);
  pairs.emplace_back(0x4001, 500);
  pairs.emplace_back(0x20, 0);  // zero advances are left out
  // The pairs are put in order of code point before the analysis, and the exceptions are expected
  // in that same order.
  std::sort(pairs.begin(), pairs.end());
  const FontFacts::Spacing mono = analyseSpacing(pairs);
  EXPECT_EQ(mono.verdict, 1);
  EXPECT_EQ(mono.commonAdvance, 600);
  EXPECT_EQ(mono.doubleWidthCount, 3);
  EXPECT_EQ(mono.otherCount, 2);
  EXPECT_EQ(mono.exceptions, (std::vector<std::uint32_t>{0x4000, 0x4001}));

  // Ten more characters of width 500 leave 98 of 110 on the grid, about 89 percent, which is no
  // longer monospace. For a proportional font the list of exceptions means nothing, so it and its
  // count must be empty.
  for (std::uint32_t c = 2; c < 12; ++c) pairs.emplace_back(0x4000 + c, 500);
  std::sort(pairs.begin(), pairs.end());
  const FontFacts::Spacing proportional = analyseSpacing(pairs);
  EXPECT_EQ(proportional.verdict, 2);
  EXPECT_EQ(proportional.otherCount, 0);
  EXPECT_TRUE(proportional.exceptions.empty());

  // Equal runs: the smaller advance wins; nothing positive: not analysed.
  EXPECT_EQ(analyseSpacing({{1, 700}, {2, 500}}).commonAdvance, 500);
  EXPECT_EQ(analyseSpacing({{1, 0}}).verdict, 0);
}

}  // namespace
}  // namespace tsl
