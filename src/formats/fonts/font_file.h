// A font file opened through FreeType, from a path or from bytes in memory (archive members):
// its faces and the named instances of variable faces, one of them selected, with that face's
// facts and the code points it maps. A path is never read whole: FreeType pulls what it needs
// through a stream. Used by one thread at a time; each file has its own FreeType library.
#pragma once

#include "formats/fonts/font_facts.h"
#include "formats/fonts/font_render.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tsl {

class FontFile {
 public:
  struct FaceEntry {
    // The face's number in the collection in bits 0–15; a named instance's number (from 1)
    // in bits 16–30.
    std::int32_t faceIndex = 0;
    std::string label;
  };
  struct Source;

  FontFile();
  ~FontFile();
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;

  // Exactly one of the two opens is called on a new file; on false the holder discards it.
  bool openPath(const wxString& path);
  bool openBytes(std::shared_ptr<const std::string> bytes);
  bool selectFace(std::size_t index);

  const std::vector<FaceEntry>& faces() const { return faces_; }
  std::size_t selected() const { return selected_; }
  const FontFacts& facts() const { return facts_; }
  // Ascending.
  const std::vector<char32_t>& codePoints() const { return codePoints_; }

  // Drawing with the selected face. Each call sizes the face again (outline faces at px; colour
  // strikes at the smallest strike of at least px, then resampled; plain strikes at the nearest
  // one, then magnified by the whole-number magnification, at least 1). Colours are bytes.
  // Ascent and descent of a line in output pixels; both 0 and false when nothing can be sized.
  bool lineMetrics(double px, std::int32_t& ascent, std::int32_t& descent,
                   std::int32_t magnification);
  // One line of text at most maxWidth output pixels wide; what does not fit is cut off and
  // flagged in out.truncated.
  bool renderText(const std::u32string& text, double px, std::int32_t maxWidth, std::uint8_t red,
                  std::uint8_t green, std::uint8_t blue, RenderedText& out,
                  std::int32_t magnification);
  // One glyph, by code point or (isGlyphIndex) by glyph index, cropped to its own pixels; a
  // glyph without pixels (a space) gives an empty picture and true.
  bool renderGlyph(std::uint32_t code, bool isGlyphIndex, double px, std::uint8_t red,
                   std::uint8_t green, std::uint8_t blue, RenderedText& out,
                   std::int32_t magnification);

 private:
  bool loadFaces();
  bool openFace(std::int32_t faceIndex);
  void buildFaceList();
  void readFacts();

  std::unique_ptr<Source> source_;
  std::vector<FaceEntry> faces_;
  std::size_t selected_ = 0;
  FontFacts facts_;
  std::vector<char32_t> codePoints_;
};

}  // namespace tsl
