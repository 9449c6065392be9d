#include "core/text.h"

#include "core/utf8.h"

#include <wx/strconv.h>

#include <cstring>

namespace tsl {

namespace {

// Invalid file-name bytes become U+100000 + byte, the same private-use block the toolkit's
// wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA uses, so names converted by either side agree.
constexpr char32_t kByteEscapeBase = 0x100000;
constexpr char32_t kByteEscapeEnd = kByteEscapeBase + 0x100;

bool isByteEscape(char32_t c) { return c >= kByteEscapeBase && c < kByteEscapeEnd; }

// The characters that change the direction text is drawn in: shown as they are, one of them
// makes "x\u202Etxt.exe" read "xexe.txt".
bool isBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string toUtf8(const wxString& text) {
  if (text.empty()) return {};
  // wxString holds wchar_t in this build, so the wide text and its length are direct; the
  // explicit length keeps embedded NULs.
  const wchar_t* src = text.wc_str();
  const size_t srcLen = text.length();
  const size_t needed = wxConvUTF8.FromWChar(nullptr, 0, src, srcLen);
  if (needed == wxCONV_FAILED) return {};
  std::string out(needed, '\0');
  if (wxConvUTF8.FromWChar(out.data(), needed, src, srcLen) == wxCONV_FAILED) return {};
  return out;
}

wxString fromUtf8(std::string_view bytes) {
  // The toolkit's strict converter lets encoded surrogates through; refusing them here keeps
  // one definition of valid text across the program.
  if (bytes.empty() || !isValidUtf8(bytes)) return {};
  const size_t needed = wxConvUTF8.ToWChar(nullptr, 0, bytes.data(), bytes.size());
  if (needed == wxCONV_FAILED || needed == 0) return {};
  wxWCharBuffer buf(needed);
  if (wxConvUTF8.ToWChar(buf.data(), needed, bytes.data(), bytes.size()) == wxCONV_FAILED)
    return {};
  return wxString(buf.data(), needed);
}

wxString fromUtf8Chars(const char* text) {
  if (text == nullptr) return {};
  return fromUtf8(std::string_view(text, std::strlen(text)));
}

wxString fromFileName(std::string_view bytes) {
  wxString name;
  assignFileName(bytes, name);
  return name;
}

void assignFileName(std::string_view bytes, wxString& name) {
  // Written straight into the string's own buffer, which a caller may keep from name to name:
  // a walk over a large tree converts every name it meets.
  {
    wxStringBufferLength buffer(name, bytes.size());
    wchar_t* out = buffer;
    size_t written = 0;
    size_t pos = 0;
    while (pos < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[pos]);
      if (byte < 0x80) {
        out[written++] = static_cast<wchar_t>(byte);
        ++pos;
        continue;
      }
      char32_t cp = 0;
      const size_t length = utf8SequenceAt(bytes, pos, &cp);
      // A real character in the escape block is escaped byte by byte too, so that every
      // escape in the result stands for exactly one raw byte and toFileName can undo it.
      if (length == 0 || isByteEscape(cp)) {
        out[written++] = static_cast<wchar_t>(kByteEscapeBase + byte);
        ++pos;
      } else {
        out[written++] = static_cast<wchar_t>(cp);
        pos += length;
      }
    }
    buffer.SetLength(written);
  }
}

std::string toFileName(const wxString& name) {
  std::string out;
  out.reserve(name.length());
  const wchar_t* src = name.wc_str();
  for (size_t i = 0, n = name.length(); i < n; ++i) {
    const char32_t c = static_cast<char32_t>(src[i]);
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else if (isByteEscape(c))
      out.push_back(static_cast<char>(c - kByteEscapeBase));
    else
      appendUtf8(out, c);
  }
  return out;
}

wxString displayFileName(const wxString& name) {
  wxString shown(name);
  for (auto it = shown.begin(); it != shown.end(); ++it) {
    const char32_t c = static_cast<char32_t>((*it).GetValue());
    if (isByteEscape(c))
      *it = wxUniChar(0xFFFD);
    else if (c < 0x20)
      *it = wxUniChar(0x2400 + c);
    else if (c == 0x7F)
      *it = wxUniChar(0x2421);
    else if (c == 0x85 || c == 0x2028 || c == 0x2029)
      *it = wxUniChar(0x2424);
    else if (isBidiControl(c))
      *it = wxUniChar(0x2B1A);
  }
  return shown;
}

wxString fileNameAsText(const wxString& name) {
  wxString text(name);
  for (auto it = text.begin(); it != text.end(); ++it)
    if (isByteEscape(static_cast<char32_t>((*it).GetValue()))) *it = wxUniChar(0xFFFD);
  return text;
}

}  // namespace tsl
