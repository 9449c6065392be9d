/*
 * Turns raw stream and language data into the texts and matches the media card needs. One part
 * builds the video line and maps four-byte codec codes to names; the other reduces language tags
 * to a bare lower-case code and compares a track's tag with the user's. The language functions
 * pass their input through normalizeLanguageCode, so case and region are gone before codes are
 * compared. Letters are folded by ASCII rules alone, so the result does not depend on the C
 * locale.
 */
#include "formats/media/media_info.h"

#include "core/format_size.h"
#include "core/utf8.h"

#include <wx/uilocale.h>

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <clocale>
#include <cstring>

namespace tsl {

namespace {

struct MediaCodecAlias {
  const char* code;
  const char* name;
};

// Codes must be lower case here, since codecDisplayName folds only the bytes from the file: "XVID"
// and "xvid" both find "MPEG-4".
constexpr MediaCodecAlias kMediaCodecAliases[] = {
    {"avc1", "H.264"},       {"avc3", "H.264"},       {"h264", "H.264"},  {"x264", "H.264"},
    {"hev1", "HEVC"},        {"hvc1", "HEVC"},        {"hevc", "HEVC"},   {"h265", "HEVC"},
    {"av01", "AV1"},         {"vp09", "VP9"},         {"vp90", "VP9"},    {"vp80", "VP8"},
    {"mp4v", "MPEG-4"},      {"xvid", "MPEG-4"},      {"divx", "MPEG-4"}, {"dx50", "MPEG-4"},
    {"fmp4", "MPEG-4"},      {"mp42", "MPEG-4"},      {"mpg1", "MPEG-1"}, {"mpg2", "MPEG-2"},
    {"mjpg", "Motion JPEG"}, {"jpeg", "Motion JPEG"}, {"dvsd", "DV"},     {"apch", "ProRes"},
    {"apcn", "ProRes"},      {"apcs", "ProRes"},      {"apco", "ProRes"}, {"ap4h", "ProRes"},
};

// ISO 639-1 with its 639-2/B and 639-2/T codes.
constexpr std::array<std::array<const char*, 3>, 42> kMediaLanguages{{
    {"ar", "ara", "ara"}, {"bg", "bul", "bul"}, {"ca", "cat", "cat"}, {"cs", "cze", "ces"},
    {"da", "dan", "dan"}, {"de", "ger", "deu"}, {"el", "gre", "ell"}, {"en", "eng", "eng"},
    {"es", "spa", "spa"}, {"et", "est", "est"}, {"fa", "per", "fas"}, {"fi", "fin", "fin"},
    {"fr", "fre", "fra"}, {"he", "heb", "heb"}, {"hi", "hin", "hin"}, {"hr", "hrv", "hrv"},
    {"hu", "hun", "hun"}, {"id", "ind", "ind"}, {"is", "ice", "isl"}, {"it", "ita", "ita"},
    {"ja", "jpn", "jpn"}, {"ko", "kor", "kor"}, {"lt", "lit", "lit"}, {"lv", "lav", "lav"},
    {"ms", "may", "msa"}, {"nl", "dut", "nld"}, {"no", "nor", "nor"}, {"pl", "pol", "pol"},
    {"pt", "por", "por"}, {"ro", "rum", "ron"}, {"ru", "rus", "rus"}, {"sk", "slo", "slk"},
    {"sl", "slv", "slv"}, {"sr", "srp", "srp"}, {"sv", "swe", "swe"}, {"ta", "tam", "tam"},
    {"te", "tel", "tel"}, {"th", "tha", "tha"}, {"tr", "tur", "tur"}, {"uk", "ukr", "ukr"},
    {"vi", "vie", "vie"}, {"zh", "chi", "zho"},
}};

char mediaLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool mediaBlank(std::uint8_t c) { return c == ' ' || (c >= 9 && c <= 13); }

// The language part of the interface locale's identifier ("de" of "de-AT", "C" of "C").
std::string mediaUserLanguagePart() {
  const wxUILocale& locale = wxUILocale::GetCurrent();
  return locale.GetLocaleId().GetLanguage().ToStdString(wxConvUTF8);
}

}  // namespace

std::string describeVideoStream(const VideoTrack& track) {
  if (track.codec.empty() && track.width == 0) return {};
  std::string out = track.codec;
  const auto add = [&out](const std::string& part) {
    if (!out.empty()) out += ", ";
    out += part;
  };
  if (track.width != 0 && track.height != 0)
    add(fmt::format("{}\u00d7{}", track.width, track.height));
  if (track.fps > 0) {
    std::string rate = fmt::format("{:.3f}", track.fps);
    // Three decimals are printed and then trimmed: 25 goes from "25.000" to "25", while 23.976
    // stays. The test for a point keeps the loop from eating the zeros of a whole number such as
    // 30.
    if (rate.find('.') != std::string::npos) {
      while (rate.back() == '0') rate.pop_back();
      if (rate.back() == '.') rate.pop_back();
    }
    // The user's decimal mark goes in only after trimming, which looks for a plain point. It may
    // need several bytes in UTF-8, hence the rebuilt string.
    const char32_t point = static_cast<char32_t>(decimalPoint());
    if (point != U'.') {
      std::string replaced;
      for (char c : rate)
        if (c == '.')
          appendUtf8(replaced, point);
        else
          replaced += c;
      rate = replaced;
    }
    add(rate + " fps");
  }
  return out;
}

std::string codecDisplayName(const std::uint8_t code[4]) {
  for (const MediaCodecAlias& alias : kMediaCodecAliases) {
    bool same = true;
    for (int i = 0; i < 4 && same; ++i)
      same = mediaLowerAscii(static_cast<char>(code[i])) == alias.code[i];
    if (same) return alias.name;
  }
  int first = 0, last = 4;
  while (last > first && mediaBlank(code[last - 1])) --last;
  while (first < last && mediaBlank(code[first])) ++first;
  std::string out;
  // Each byte is taken as a code point of its own, so a value above 0x7F becomes two UTF-8 bytes
  // and the text stays valid.
  for (int i = first; i < last; ++i) appendUtf8(out, code[i]);
  return out;
}

std::string normalizeLanguageCode(const std::string& tag) {
  std::string code;
  for (char c : tag) code += mediaLowerAscii(c);
  // Where a separator is missing, find gives npos and substr keeps the whole text. A tag with
  // both, such as "zh_Hant-TW", becomes "zh_hant" here and "zh" in the next step.
  code = code.substr(0, code.find('-'));
  return code.substr(0, code.find('_'));
}

std::string localeLanguageCode(const std::string& tag) {
  const std::string code = normalizeLanguageCode(tag);
  if (code.empty() || code == "c" || code == "posix") return "en";
  return code;
}

std::string userLanguageCode() { return localeLanguageCode(mediaUserLanguagePart()); }

std::string userLanguageName() {
  const std::string part = mediaUserLanguagePart();
  const std::string code = normalizeLanguageCode(part);
  // These identifiers name no real language, so they are settled before the locale is asked for a
  // name.
  if (code.empty() || code == "c" || code == "posix") return "English";
  const wxString name =
      wxUILocale::GetCurrent().GetLocalizedName(wxLOCALE_NAME_LANGUAGE, wxLOCALE_FORM_ENGLISH);
  if (!name.empty()) return name.ToStdString(wxConvUTF8);
  return localeLanguageCode(part);
}

bool languageMatches(const std::string& trackLanguage, const std::string& userCode) {
  const std::string user = normalizeLanguageCode(userCode);
  if (user.empty()) return false;
  const std::string track = normalizeLanguageCode(trackLanguage);
  if (track.empty()) return user == "en";
  if (track == user) return true;
  // The table is searched by the user's two-letter code: for "de", a track tagged "ger" or "deu"
  // matches. A language without a row matches only by equal codes, as tested above.
  for (const auto& row : kMediaLanguages)
    if (user == row[0]) return track == row[1] || track == row[2];
  return false;
}

}  // namespace tsl
