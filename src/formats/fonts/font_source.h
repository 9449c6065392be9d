// The FreeType state behind a FontFile, shared by the font reader's sources only.
#pragma once

#include "formats/fonts/font_file.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <wx/file.h>

#include <memory>
#include <string>

namespace tsl {

struct FontFile::Source {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  wxFile file;
  FT_StreamRec stream{};
  std::shared_ptr<const std::string> bytes;
  std::string header;
  bool colourBitmaps = false;

  Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source();

  FT_Open_Args openArgs();
};

// The best name-table string for the ID: Windows Unicode US English first, then other Windows
// Unicode, then Unicode, then Macintosh Roman English; trimmed.
std::string sfntName(FT_Face face, unsigned nameId);

// A BDF atom property as Latin-1, trimmed; empty when the face has none.
std::string bdfAtomProperty(FT_Face face, const char* name);

// The face has an sbix or a CBDT table (colour bitmap strikes).
bool hasColourStrikeTable(FT_Face face);

// Bytes taken as code points U+0000–U+00FF; null gives empty.
std::string latin1Text(const char* text);

// The face's label for the face chooser.
std::string faceLabel(FT_Face face);

// Sizes the face for px pixels: outline faces directly; strike faces by choosing a strike
// (colour: the smallest of at least px, else the largest; plain: the nearest). scale is what
// the colour strike's picture must be resized by to reach px (1 otherwise).
bool setPixelSize(FT_Face face, bool colourBitmaps, double px, double& scale);

// The slot's bitmap as 8-bit coverage (any depth converted, 1-bit to 0 or 255) or as
// premultiplied BGRA, rows top-down.
bool copyGlyphBitmap(FT_Library library, FT_GlyphSlot slot, PlacedGlyph& glyph);

}  // namespace tsl
