/*
 * Opens a font from a path or a byte buffer, lists its faces and named instances, and keeps one
 * FreeType face open as the selected one. Both open methods fill a fresh Source and hand over to
 * loadFaces, which starts the library, opens face 0 and then walks the collection for labels.
 * Switching goes through openFace again, which also refreshes the facts. The library, the face and
 * the data behind them live together in Source, because the face reads that data for as long as it
 * is open.
 */
#include "formats/fonts/font_file.h"

#include "core/paths.h"
#include "core/utf8.h"
#include "formats/fonts/font_source.h"

#include FT_MULTIPLE_MASTERS_H
#include FT_TRUETYPE_TABLES_H

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace tsl {

namespace {

constexpr wxFileOffset kMaxFontFile = 4'294'967'295LL;

// FreeType asks for absolute offsets; seeking on every call lets several faces of one file be
// open at the same time over the one stream.
unsigned long readFontStream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                             unsigned long count) {
  auto* file = static_cast<wxFile*>(stream->descriptor.pointer);
  // A zero count is a plain seek, where FreeType takes any nonzero result as failure; for a real
  // read the result is the byte count, so there 0 means failure. That is why a failed seek answers
  // 1 in one case and 0 in the other.
  if (file->Seek(static_cast<wxFileOffset>(offset)) == wxInvalidOffset) return count == 0 ? 1 : 0;
  if (count == 0) return 0;
  const ssize_t got = file->Read(buffer, count);
  return got > 0 ? static_cast<unsigned long>(got) : 0;
}

bool fontTablePresent(FT_Face face, FT_ULong tag) {
  FT_ULong length = 0;
  // With a null buffer and a zero length FreeType loads nothing and reports the table's size, so
  // an empty table counts as absent.
  return FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0 && length > 0;
}

}  // namespace

FontFile::Source::~Source() {
  // The face goes first because it belongs to the library and reads from the bytes or the file, so
  // both must outlive it.
  if (face != nullptr) FT_Done_Face(face);
  if (library != nullptr) FT_Done_FreeType(library);
  bytes.reset();
  if (file.IsOpened()) file.Close();
}

FT_Open_Args FontFile::Source::openArgs() {
  FT_Open_Args args{};
  if (bytes) {
    args.flags = FT_OPEN_MEMORY;
    args.memory_base = reinterpret_cast<const FT_Byte*>(bytes->data());
    args.memory_size = static_cast<FT_Long>(bytes->size());
  } else {
    args.flags = FT_OPEN_STREAM;
    args.stream = &stream;
  }
  return args;
}

bool hasColourStrikeTable(FT_Face face) {
  return fontTablePresent(face, FT_MAKE_TAG('s', 'b', 'i', 'x')) ||
         fontTablePresent(face, FT_MAKE_TAG('C', 'B', 'D', 'T'));
}

std::string latin1Text(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  for (const char* p = text; *p != '\0'; ++p) appendUtf8(out, static_cast<unsigned char>(*p));
  return out;
}

std::string faceLabel(FT_Face face) {
  std::string family = sfntName(face, 16);
  std::string style = sfntName(face, 17);
  if (family.empty()) family = sfntName(face, 1);
  if (style.empty()) style = sfntName(face, 2);
  if (family.empty()) family = latin1Text(face->family_name);
  if (style.empty()) style = latin1Text(face->style_name);
  std::string label = style.empty() ? family : family + " " + style;
  // A bitmap face with a single strike gets its size in the label; y_ppem is in 64ths of a pixel,
  // so 832 gives (832 + 32) >> 6 = 13 px.
  if (!FT_IS_SCALABLE(face) && face->num_fixed_sizes == 1)
    label += fmt::format(" {} px", (face->available_sizes[0].y_ppem + 32) >> 6);
  return label;
}

FontFile::FontFile() : source_(std::make_unique<Source>()) {}

FontFile::~FontFile() {
  codePoints_.clear();
  facts_ = FontFacts();
  faces_.clear();
  source_.reset();
}

bool FontFile::openPath(const wxString& path) {
  source_ = std::make_unique<Source>();
  Source& s = *source_;
  if (!s.file.Open(longPathString(path), wxFile::read, 0666)) return false;
  const wxFileOffset length = s.file.Length();
  if (length < 1 || length > kMaxFontFile) return false;
  char head[4] = {};
  const ssize_t got = s.file.Read(head, sizeof head);
  s.header.assign(head, got > 0 ? static_cast<std::size_t>(got) : 0);
  s.stream.size = static_cast<unsigned long>(length);
  s.stream.descriptor.pointer = &s.file;
  s.stream.read = readFontStream;
  s.stream.close = nullptr;
  s.stream.base = nullptr;
  return loadFaces();
}

bool FontFile::openBytes(std::shared_ptr<const std::string> bytes) {
  source_ = std::make_unique<Source>();
  if (!bytes || bytes->empty()) return false;
  source_->header = bytes->substr(0, std::min<std::size_t>(bytes->size(), 4));
  source_->bytes = std::move(bytes);
  return loadFaces();
}

bool FontFile::loadFaces() {
  faces_.clear();
  selected_ = 0;
  facts_ = FontFacts();
  codePoints_.clear();
  if (FT_Init_FreeType(&source_->library) != 0) {
    source_->library = nullptr;
    return false;
  }
  if (!openFace(0)) return false;
  buildFaceList();
  return true;
}

bool FontFile::openFace(std::int32_t faceIndex) {
  Source& s = *source_;
  FT_Open_Args args = s.openArgs();
  FT_Face face = nullptr;
  if (FT_Open_Face(s.library, &args, faceIndex, &face) != 0) return false;
  // The old face is released after the new one has opened, so a failed switch leaves the current
  // face usable.
  if (s.face != nullptr) FT_Done_Face(s.face);
  s.face = face;
  const FT_Long needed = FT_FACE_FLAG_FIXED_SIZES | FT_FACE_FLAG_SFNT | FT_FACE_FLAG_COLOR;
  s.colourBitmaps = (face->face_flags & needed) == needed && hasColourStrikeTable(face);
  readFacts();
  return true;
}

void FontFile::buildFaceList() {
  Source& s = *source_;
  const FT_Long count = std::max<FT_Long>(1, s.face->num_faces);
  for (FT_Long i = 0; i < count; ++i) {
    FT_Face face = s.face;
    if (i != 0) {
      FT_Open_Args args = s.openArgs();
      face = nullptr;
      if (FT_Open_Face(s.library, &args, i, &face) != 0) continue;
    }
    faces_.push_back({static_cast<std::int32_t>(i), faceLabel(face)});
    FT_MM_Var* mm = nullptr;
    // The upper 16 bits of style_flags hold the number of named instances, so a value above 0xFFFF
    // means there is at least one.
    if (face->style_flags > 0xFFFF && FT_Get_MM_Var(face, &mm) == 0) {
      std::string family = sfntName(face, 16);
      if (family.empty()) family = sfntName(face, 1);
      for (FT_UInt j = 1; j <= mm->num_namedstyles; ++j) {
        const std::string name = sfntName(face, mm->namedstyle[j - 1].strid);
        // Instance 2 of face 1 becomes 1 | (2 << 16) = 131073, the form FT_Open_Face accepts as a
        // face index.
        faces_.push_back({static_cast<std::int32_t>(i | (static_cast<FT_Long>(j) << 16)),
                          name.empty() ? family : family + " " + name});
      }
      FT_Done_MM_Var(s.library, mm);
    }
    if (face != s.face) FT_Done_Face(face);
  }
  if (faces_.empty()) faces_.push_back({0, faceLabel(s.face)});
}

bool FontFile::selectFace(std::size_t index) {
  if (index >= faces_.size()) return false;
  if (index == selected_) return true;
  if (!openFace(faces_[index].faceIndex)) return false;
  selected_ = index;
  return true;
}

}  // namespace tsl
