/*
 * Gives the fuzz targets their common ground: input split into lines, input written to files for
 * readers that want a path, a one-time wxWidgets start, and the table that pairs names with target
 * functions. Both file writers share one temporary folder, made at the first write and removed
 * when the process ends normally. They report failure as an empty path, which callers have to
 * check. Nothing here calls initFuzzing, so that is left to the caller.
 */
#include "fuzz_support.h"

#include "core/text.h"
#include "fuzz_targets.h"

#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace tsl {

namespace {

// The folder goes when the process ends normally; a crashing input leaves it for study.
struct FuzzFolder {
  FuzzFolder() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / "tsl-fuzz-XXXXXX").string();
    // mkdtemp replaces the six X in place, so pattern then holds the real name. On failure path
    // stays empty, which the writers read as having no folder.
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~FuzzFolder() {
    if (path.empty()) return;
    // With an error code, a failed removal does not throw out of the destructor, which would end
    // the process.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

const std::string& fuzzFolder() {
  // Built on the first call and not tried again: if the folder could not be made, each later write
  // fails too.
  static FuzzFolder folder;
  return folder.path;
}

bool writeBytes(const std::string& file, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // Empty input skips the write, so data may be null then; the file is still created or emptied.
  if (size != 0) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so an error that shows up only then, such as a full disk, still
  // counts in the result below.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

// The lines are views into data and must not outlive it. "a\n\nb" gives "a", "" and "b".
std::vector<std::string_view> fuzzLines(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string_view> lines;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  // With <=, a final newline yields one more empty line, and empty input yields a single empty
  // line.
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The tag is the whole file name, so the next call with the same tag overwrites this file. Two
// threads must not share a tag.
wxString writeFuzzFile(const char* tag, const std::uint8_t* data, std::size_t size) {
  if (fuzzFolder().empty()) return {};
  const std::string file = fuzzFolder() + "/" + tag;
  if (!writeBytes(file, data, size)) return {};
  return fromFileName(file);
}

wxString writeUniqueFuzzFile(const char* tag, const std::uint8_t* data, std::size_t size) {
  static std::mutex lock;
  static unsigned long counter = 0;
  if (fuzzFolder().empty()) return {};
  unsigned long number;
  {
    std::lock_guard<std::mutex> guard(lock);
    // Taken under the lock, so threads get different names: "probe-1", then "probe-2". A failed
    // write uses up its number.
    number = ++counter;
  }
  const std::string file = fuzzFolder() + "/" + tag + "-" + std::to_string(number);
  if (!writeBytes(file, data, size)) return {};
  return fromFileName(file);
}

// Accepts the empty path of a failed write. Numbered files pile up in the folder unless they are
// removed here.
void removeFuzzFile(const wxString& path) {
  if (!path.empty()) std::remove(toFileName(path).c_str());
}

void initFuzzing() {
  static bool done = false;
  if (done) return;
  // A plain flag without a lock: the first call has to finish before other threads start.
  done = true;
  wxInitialize();
  wxLog::EnableLogging(false);
}

std::span<const FuzzTarget> fuzzTargets() {
  // Static, so the returned span stays valid after the call. A target missing from this table
  // cannot be found through it.
  static constexpr FuzzTarget kTargets[] = {
      {"zip_directory", fuzzZipDirectory},
      {"archive_probe", fuzzArchiveProbe},
      {"archive_open", fuzzArchiveOpen},
      {"single_file", fuzzSingleFile},
      {"udf_image", fuzzUdfImage},
      {"wim_image", fuzzWimImage},
      {"cpio_sum", fuzzCpioSum},
      {"manifest", fuzzManifest},
      {"session", fuzzSession},
      {"filter", fuzzFilter},
      {"name_mask", fuzzNameMask},
      {"regex", fuzzRegex},
      {"typed_path", fuzzTypedPath},
      {"id3_tags", fuzzId3Tags},
      {"mpeg_audio", fuzzMpegAudio},
      {"ogg_audio", fuzzOggAudio},
      {"flac_audio", fuzzFlacAudio},
      {"wave_aiff", fuzzWaveAiff},
      {"mp4_audio", fuzzMp4Audio},
      {"audio_probe", fuzzAudioProbe},
      {"matroska", fuzzMatroska},
      {"avi", fuzzAvi},
      {"mpeg_system", fuzzMpegSystem},
      {"video_params", fuzzVideoParams},
      {"iso_media", fuzzIsoMedia},
      {"media_probe", fuzzMediaProbe},
      {"network_names", fuzzNetworkNames},
      {"csv", fuzzCsv},
      {"shell_link", fuzzShellLink},
      {"pe_icon", fuzzPeIcon},
      {"font_file", fuzzFontFile},
      // Camera facts and camera raw previews.
      {"exif", fuzzExif},
      {"raw_preview", fuzzRawPreview},
      {"uri_list", fuzzUriList},
      {"dds_image", fuzzDdsImage},
      {"jpeg2000_image", fuzzJpeg2000Image},
      {"svg_image", fuzzSvgImage},
      // The picture decoders.
      {"blp_image", fuzzBlpImage},
      {"pnm_image", fuzzPnmImage},
      {"qoi_image", fuzzQoiImage},
      {"radiance_hdr", fuzzRadianceHdr},
      {"tiff_image", fuzzTiffImage},
      {"picture_decoder", fuzzPictureDecoder},
      // The size guards and recognition of the image handlers; icon directories.
      {"image_headers", fuzzImageHeaders},
      {"icon_directory", fuzzIconDirectory},
      {"panel_snapshot", fuzzPanelSnapshot},
      {"line_diff", fuzzLineDiff},
      {"preview_text", fuzzPreviewText},
      {"preview_json", fuzzPreviewJson},
      {"text_search", fuzzTextSearch},
      {"preview_table", fuzzPreviewTable},
      {"local_page", fuzzLocalPage},
      {"preview_markdown", fuzzPreviewMarkdown},
      {"html_page", fuzzHtmlPage},
      {"pdf_viewer_page", fuzzPdfViewerPage},
  };
  return kTargets;
}

}  // namespace tsl
