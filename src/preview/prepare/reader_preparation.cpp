/*
 * Reads fonts, shell links and audio or video files into the data their views are built from. Each
 * prepare function takes its content from the request, either bytes held in memory or the file at
 * its path, and puts a value into the result's shown only once the content has proved usable;
 * false means that nothing was put there. Covers and icons pass through one decoding helper, which
 * hands the stop request on to the decoder and answers with an invalid image on failure, so a bad
 * picture alone does not make a shortcut or a video fail.
 */
#include "preview/prepare/reader_preparation.h"

#include "core/text.h"
#include "formats/media/audio_probe.h"
#include "formats/media/media_probe.h"
#include "formats/media/probe_reader.h"
#include "formats/shortcuts/shell_link_text.h"
#include "formats/shortcuts/shortcut_icon.h"
#include "preview/prepare/preview_preparation.h"
#include "imageio/picture_decoder.h"
#include "imageio/resample_image.h"

#include <wx/filename.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace tsl {

namespace {

constexpr std::string_view kVideoExtensions[] = {
    "mp4", "m4v", "mov",  "qt",  "mkv",  "webm", "avi", "ogv",  "mpeg", "mpg",
    "vob", "ts",  "m2ts", "mts", "h264", "264",  "avc", "hevc", "h265", "265"};

// The list is in lower case and compared exactly, so the extension must come in lower case, as the
// request holds it.
bool isVideoExtension(const wxString& extension) {
  const std::string text = extension.utf8_string();
  return std::find(std::begin(kVideoExtensions), std::end(kVideoExtensions), text) !=
         std::end(kVideoExtensions);
}

// One filled field is enough to count as tagged. prepareMedia uses this to tell whether a card
// would have anything to show.
bool untagged(const AudioInfo& audio) {
  return audio.artist.empty() && audio.album.empty() && audio.albumArtist.empty() &&
         audio.year.empty() && audio.track.empty() && audio.disc.empty() && audio.genre.empty() &&
         audio.bpm.empty() && audio.comment.empty();
}

// The picture the decoder makes of source, fitted to box (whole for an empty box); invalid
// when it could not be decoded within the decoder's limits.
wxImage decodeFitted(PictureSource source, const wxSize& box, const CancelToken& cancel,
                     wxBitmapType type = wxBITMAP_TYPE_ANY) {
  PictureRequest request;
  request.source = std::move(source);
  request.type = type;
  // A side of 0 means that no view size is known, which is how a request starts out; the picture
  // is then decoded whole.
  if (box.GetWidth() > 0 && box.GetHeight() > 0) {
    request.want = PictureWant::Fitted;
    request.box = box;
  } else {
    request.want = PictureWant::Full;
  }
  PictureResult result = PictureDecoder::instance().decode(request, cancel);
  return result.ok() ? result.image : wxImage();
}

wxImage folderArt(const wxString& path, const wxSize& box, const CancelToken& cancel) {
  // An empty path, a folder without art and art that fails to decode all give an invalid image,
  // which the caller takes as no cover.
  if (path.empty()) return {};
  const std::string directory = toFileName(wxFileName(path).GetPath());
  const std::string art = findFolderArt(directory);
  if (art.empty()) return {};
  return decodeFitted(PictureSource::file(fromFileName(art)), box, cancel);
}

}  // namespace

wxImage fitImage(const wxImage& image, const wxSize& box, const CancelToken& cancel) {
  if (!image.IsOk() || box.GetWidth() <= 0 || box.GetHeight() <= 0) return image;
  if (image.GetWidth() <= box.GetWidth() && image.GetHeight() <= box.GetHeight()) return image;
  // The smaller ratio wins, so both sides fit and the proportions stay: 400 x 200 in a 100 x 100
  // box has ratios 0.5 and 0.25, and becomes 100 x 50. Smaller images were returned above and are
  // never enlarged.
  const double s = std::min(static_cast<double>(box.GetHeight()) / image.GetHeight(),
                            static_cast<double>(box.GetWidth()) / image.GetWidth());
  const int width = std::max(1, static_cast<int>(image.GetWidth() * s));
  // Very flat or narrow images would be cut down to 0: 1000 x 1 in a 100 x 100 box scales the
  // height to 0.1, which is raised to 1.
  const int height = std::max(1, static_cast<int>(image.GetHeight() * s));
  return resampleImage(image, width, height, cancel);
}

wxImage imageFromBytes(const std::string& bytes, const wxSize& box, const CancelToken& cancel) {
  if (bytes.empty()) return {};
  return decodeFitted(PictureSource::bytes(bytes), box, cancel);
}

bool prepareFont(PreviewRequest& request, PreparedPreview& result) {
  auto font = std::make_unique<FontFile>();
  const bool opened = request.bytes ? font->openBytes(request.bytes) : font->openPath(request.path);
  // A file that opens but holds no face is refused as well, so a prepared font has at least one.
  if (!opened || font->faces().empty()) return false;
  result.shown = prepared::Font{std::move(font)};
  return true;
}

bool prepareShortcut(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel) {
  std::string bytes;
  if (!readPreviewBytes(request, bytes, cancel, kShortcutBytesLimit)) return false;
  ShellLink link = readShellLink(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (!link.valid) return false;

  prepared::Shortcut shortcut;
  const LinkTarget target = linkTarget(link);
  const bool isDirectory = linkTargetIsDirectory(link);
  const wxString extension = isDirectory ? wxString() : linkTargetExtension(link);
  if (!target.text.empty()) {
    // A target outside the file system still gets a file type name when it has an extension; only
    // one with neither is called a system folder. With no target text the type name stays empty.
    shortcut.targetTypeName = target.isFileSystemPath || !extension.empty()
                                  ? fileTypeName(extension, isDirectory)
                                  : wxString("System Folder");
  }
  shortcut.targetMissing = target.isMissing();
  // An icon that cannot be read is simply left out; the card says nothing about it. It is
  // shown no larger than an icon file's largest image.
  const std::string icon = shortcutIcon(link);
  if (!icon.empty() && !cancel.cancelled())
    shortcut.icon =
        decodeFitted(PictureSource::bytes(icon), wxSize(256, 256), cancel, wxBITMAP_TYPE_ICO);
  // The link is moved last, because the target, the extension and the icon above are all read from
  // it.
  shortcut.link = std::move(link);
  result.shown = std::move(shortcut);
  return true;
}

bool prepareMedia(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel) {
  const std::string name = toFileName(request.name);
  // The name only decides whether the video probe is tried. When that finds nothing, the same
  // content goes on to the audio probe below.
  if (isVideoExtension(request.extension)) {
    MediaInfo media;
    if (request.bytes) {
      MemoryBytes source(*request.bytes);
      media = probeMediaBytes(source, name);
    } else if (!request.path.empty()) {
      media = probeMedia(toFileName(request.path));
    }
    if (media.found) {
      // The decoder was already asked to fit the cover to the view; fitImage returns it unchanged
      // if it does and scales it down otherwise.
      wxImage cover = fitImage(imageFromBytes(media.coverBytes, request.viewSize, cancel),
                               request.viewSize, cancel);
      // The cover is decoded by now, so the result does not carry its encoded bytes along.
      media.coverBytes = std::string();
      media.coverMime = std::string();
      result.shown = prepared::Media{std::move(media), std::move(cover)};
      return true;
    }
  }
  // The result of a stopped preparation is never shown: there is no point probing on.
  if (cancel.cancelled()) return true;

  AudioInfo audio;
  if (request.bytes) {
    MemoryBytes source(*request.bytes);
    audio = probeAudioBytes(source);
  } else if (!request.path.empty()) {
    audio = probeAudio(toFileName(request.path));
  }
  if (!audio.valid) return false;
  wxImage cover = imageFromBytes(audio.coverBytes, request.viewSize, cancel);
  // The art next to the file is tried only when the embedded cover is absent or cannot be decoded.
  // Content held in memory has no folder of its own to search.
  if (!cover.IsOk() && !request.bytes) cover = folderArt(request.path, request.viewSize, cancel);
  // Valid audio is still refused when it has no tags, no stream description and no cover, since
  // its card would be empty. The cover must therefore be settled before this test.
  if (untagged(audio) && describeAudioStream(audio.stream).empty() && !cover.IsOk()) return false;
  cover = fitImage(cover, request.viewSize, cancel);
  audio.coverBytes = std::string();
  audio.coverMime = std::string();
  result.shown = prepared::Audio{std::move(audio), std::move(cover)};
  return true;
}

}  // namespace tsl
