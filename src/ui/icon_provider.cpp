/*
 * Supplies the bitmaps shown for files, folders and drives without making the caller wait for slow
 * pictures. A lookup answers from generic_ for icons by type, or from recent_ for a file's own
 * picture, with the generic icon standing in until that picture arrives. New picture requests go
 * through queue_ to drain(), which the event loop runs in batches; each result is put in recent_,
 * leaves pending_ and makes the registered windows repaint. These containers have no locks, so
 * lookups and result callbacks belong on the GUI thread.
 */
#include "ui/icon_provider.h"

#include "core/text.h"
#include "imageio/picture_decoder.h"
#include "imageio/resample_image.h"
#include "ui/thumbnailer.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/bmpbndl.h>
#include <wx/log.h>
#include <wx/window.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace tsl {
namespace {

// Entries are lower case without a dot, because the lookup compares exactly. The array size must
// match the list: a larger one would leave empty entries at the end, and a file without an
// extension would then match.
constexpr std::array<std::string_view, 42> kThumbnailExtensions = {
    "jpg",  "jpeg", "jpe", "png", "gif", "bmp",  "tif", "tiff", "webp", "heic", "heif",
    "avif", "jxl",  "dng", "cr2", "cr3", "nef",  "arw", "orf",  "rw2",  "raf",  "mp4",
    "m4v",  "mov",  "avi", "mkv", "wmv", "webm", "mpg", "mpeg", "3gp",  "mts",  "m2ts",
    "pdf",  "mp3",  "m4a", "m4b", "aac", "aiff", "aif", "flac", "wav"};

// Files that carry their own picture on a Linux desktop: a launcher names one, an icon or
// cursor file is one.
constexpr std::array<std::string_view, 3> kOwnIconExtensions = {"desktop", "ico", "cur"};

// The comparison is exact, so "jpg" is found while "JPG" and ".jpg" are not; callers pass the
// extension already in lower case.
bool inList(const auto& list, const wxString& extension) {
  const std::string ext = toUtf8(extension);
  return std::find(list.begin(), list.end(), ext) != list.end();
}

// Lets unique_ptr give back a GObject reference through g_object_unref instead of delete.
struct ObjectUnref {
  void operator()(void* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
// Takes over one reference, so it may hold only what a GLib or GTK call hands to the caller. A
// borrowed object, such as the default icon theme, must stay a plain pointer.
template <typename T>
using GRef = std::unique_ptr<T, ObjectUnref>;

// Copies the pixels into a wxImage that no longer depends on the pixbuf. Null, an unexpected pixel
// format or an empty size gives an invalid image, which callers test with IsOk().
wxImage imageFromPixbuf(GdkPixbuf* pixbuf) {
  if (pixbuf == nullptr || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
    return {};
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  // Rows may be padded, so the distance between them is the row stride and not width times
  // channels: five RGB pixels take 15 bytes, yet the next row may start at byte 16.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (width < 1 || height < 1 || channels < 3) return {};
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  // The buffer is left uncleared because the loop below writes each pixel.
  wxImage image(width, height, false);
  // Allocates the alpha plane, whose values the loop fills in. It has to come before GetAlpha(),
  // which returns null for an image without one.
  if (hasAlpha) image.SetAlpha();
  unsigned char* rgb = image.GetData();
  unsigned char* alpha = hasAlpha ? image.GetAlpha() : nullptr;
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + std::size_t(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar* p = row + std::size_t(x) * channels;
      // wxImage packs its rows without padding. In an image 16 wide, the pixel at x 2, y 1 has
      // index 18 and its colour starts at byte 54. Widening y first keeps the product out of int
      // range limits.
      unsigned char* o = rgb + (std::size_t(y) * width + x) * 3;
      o[0] = p[0];
      o[1] = p[1];
      o[2] = p[2];
      // wxImage keeps alpha in a plane of its own, one byte per pixel, so the index here is not
      // multiplied by three.
      if (alpha) alpha[std::size_t(y) * width + x] = p[3];
    }
  }
  return image;
}

// Looks the icon up in the default GTK theme and returns an invalid image when any step fails, so
// callers can pass an unchecked GIcon and then try a fallback. GTK must be used from the GUI
// thread, which ties the callers to it too.
wxImage themeIcon(GIcon* icon, int pixels) {
  if (icon == nullptr || pixels < 1) return {};
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (theme == nullptr) return {};
  // Forcing the size makes GTK scale the icon when the theme has no picture of exactly this size.
  GtkIconInfo* info =
      gtk_icon_theme_lookup_by_gicon(theme, icon, pixels, GTK_ICON_LOOKUP_FORCE_SIZE);
  if (info == nullptr) return {};
  GRef<GtkIconInfo> infoRef(info);
  // A failed load yields null, which imageFromPixbuf turns into an invalid image.
  GRef<GdkPixbuf> pixbuf(gtk_icon_info_load_icon(info, nullptr));
  return imageFromPixbuf(pixbuf.get());
}

// The themed icon is a new reference, held just until the lookup has finished.
wxImage namedThemeIcon(const char* name, int pixels) {
  GRef<GIcon> icon(g_themed_icon_new(name));
  return themeIcon(icon.get(), pixels);
}

// The last resort when the theme has no icon. The log is silenced for the length of the call, so a
// missing picture raises no message.
wxImage artImage(const wxArtID& id, int pixels) {
  wxLogNull quiet;
  const wxBitmap bitmap = wxArtProvider::GetBitmap(id, wxART_OTHER, wxSize(pixels, pixels));
  return bitmap.IsOk() ? bitmap.ConvertToImage() : wxImage();
}

// The drive pictures, drawn on a 32 × 32 grid in the program's sixteen-colour palette.
constexpr std::string_view kFixedDiskSvg = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<!-- A 3.5-inch hard disk seen from above: grey rounded lid, a lighter dome over the platters
     with the actuator housing pressed into it and a dark spindle, four dark corner screws, and
     a white label at the top right with a green band and two black text lines. -->
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<rect x="3.5" y="1.5" width="25" height="29" rx="2.5" fill="#AAAAAA" stroke="#000000" stroke-width="1"/>
<circle cx="14" cy="18" r="9" fill="#BBBBBB" stroke="#000000" stroke-width="1"/>
<path d="M22 27 L24 17 L20 13 L17 16 L21 19 Z" fill="#AAAAAA" stroke="#000000" stroke-width="0.75"/>
<circle cx="14" cy="18" r="2" fill="#555555" stroke="#000000" stroke-width="0.75"/>
<circle cx="6" cy="4" r="1" fill="#555555"/><circle cx="26" cy="4" r="1" fill="#555555"/>
<circle cx="6" cy="28" r="1" fill="#555555"/><circle cx="26" cy="28" r="1" fill="#555555"/>
<rect x="16.5" y="3.5" width="9" height="7" fill="#FFFFFF" stroke="#000000" stroke-width="0.75"/>
<rect x="16.5" y="3.5" width="9" height="2" fill="#00AA00"/>
<path d="M18 7.5 H24 M18 9 H22" stroke="#000000" stroke-width="0.75"/>
</svg>)svg";

constexpr std::string_view kExternalDiskSvg = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<!-- A portable disk: a dark grey rounded slab with a lighter top edge, the white USB trident
     on its face and a red activity light at the bottom right. -->
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<rect x="6.5" y="2.5" width="19" height="27" rx="3" fill="#555555" stroke="#000000" stroke-width="1"/>
<path d="M8 4.5 H24" stroke="#AAAAAA" stroke-width="2"/>
<path d="M16 9 V22 M16 12 L12 15 V17 M16 14 L20 16 V18 M14 10 L16 8 L18 10" fill="none" stroke="#FFFFFF" stroke-width="1.2"/>
<circle cx="12" cy="18" r="1.2" fill="#FFFFFF"/><rect x="19" y="18" width="2" height="2" fill="#FFFFFF"/>
<circle cx="16" cy="23" r="1.5" fill="#FFFFFF"/>
<circle cx="22" cy="26" r="1.2" fill="#FF5555" stroke="#000000" stroke-width="0.75"/>
</svg>)svg";

constexpr std::string_view kRemovableSvg = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<!-- A USB stick lying across: blue rounded body with a cyan highlight, the grey plug to the
     right with its two black contacts, and a yellow light. -->
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<rect x="22.5" y="11.5" width="8" height="9" fill="#AAAAAA" stroke="#000000" stroke-width="1"/>
<rect x="25" y="13.5" width="2" height="1.5" fill="#000000"/><rect x="25" y="17" width="2" height="1.5" fill="#000000"/>
<rect x="1.5" y="9.5" width="21" height="13" rx="3" fill="#0000AA" stroke="#000000" stroke-width="1"/>
<path d="M4 12 H19" stroke="#55FFFF" stroke-width="1.5"/>
<circle cx="6" cy="18" r="1.3" fill="#FFFF55" stroke="#000000" stroke-width="0.75"/>
</svg>)svg";

// Each coloured band is a quarter arc of radius 11 with a stroke of 3, so it covers radii 9.5 to
// 12.5, between the hub at 5 and the rim at 14.5.
constexpr std::string_view kOpticalSvg = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<!-- A disc: a silver circle, a cyan quarter band at the top right and a magenta one at the
     bottom left where the light catches it, and a white hub with the black hole. -->
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<circle cx="16" cy="16" r="14.5" fill="#BBBBBB" stroke="#000000" stroke-width="1"/>
<path d="M16 5 A11 11 0 0 1 27 16" fill="none" stroke="#55FFFF" stroke-width="3"/>
<path d="M16 27 A11 11 0 0 1 5 16" fill="none" stroke="#FF55FF" stroke-width="3"/>
<circle cx="16" cy="16" r="5" fill="#FFFFFF" stroke="#000000" stroke-width="0.75"/>
<circle cx="16" cy="16" r="2" fill="#000000"/>
</svg>)svg";

// The cable is stroked twice: black at width 3, then yellow at 1.5, which leaves a black outline
// of 0.75 on each side. The box is drawn later and hides the cable's upper end.
constexpr std::string_view kNetworkDriveSvg = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<!-- The hard disk, smaller and raised: a grey box with a white top strip, a dark slot and a
     green light, on a yellow cable down to a yellow network line with a cyan connector. -->
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<path d="M16 18 V26 M3 27 H29" stroke="#000000" stroke-width="3"/>
<path d="M16 18 V26 M3 27 H29" stroke="#FFFF55" stroke-width="1.5"/>
<rect x="13.5" y="24.5" width="5" height="4" fill="#55FFFF" stroke="#000000" stroke-width="0.75"/>
<rect x="4.5" y="3.5" width="23" height="15" rx="1.5" fill="#AAAAAA" stroke="#000000" stroke-width="1"/>
<rect x="5" y="4" width="22" height="3" fill="#FFFFFF"/>
<rect x="8" y="11" width="12" height="2" fill="#555555"/>
<circle cx="23.5" cy="12" r="1.2" fill="#55FF55" stroke="#000000" stroke-width="0.75"/>
</svg>)svg";

// The contacts skip from x 13 to x 20 to leave room for the notch between 15 and 18.
constexpr std::string_view kRamDiskSvg = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<!-- A memory module: a green board with a notch in the bottom edge, four black chips and
     yellow contacts along the bottom edge. -->
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<path d="M1.5 9.5 H30.5 V23.5 H18 V21.5 H15 V23.5 H1.5 Z" fill="#00AA00" stroke="#000000" stroke-width="1"/>
<rect x="3" y="12" width="5" height="6" fill="#000000"/><rect x="9.5" y="12" width="5" height="6" fill="#000000"/>
<rect x="17" y="12" width="5" height="6" fill="#000000"/><rect x="23.5" y="12" width="5" height="6" fill="#000000"/>
<path d="M3 22 V23 M5 22 V23 M7 22 V23 M9 22 V23 M11 22 V23 M13 22 V23 M20 22 V23 M22 22 V23 M24 22 V23 M26 22 V23 M28 22 V23" stroke="#FFFF55" stroke-width="1.2"/>
</svg>)svg";

constexpr std::string_view kComputerSvg = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<!-- A grey CRT monitor on a dark stand; the screen is dark blue with a cyan line, a yellow
     prompt and a white cursor. -->
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<path d="M11.5 25.5 H20.5 L22.5 29.5 H9.5 Z" fill="#555555" stroke="#000000" stroke-width="1"/>
<rect x="2.5" y="2.5" width="27" height="22" rx="2" fill="#AAAAAA" stroke="#000000" stroke-width="1"/>
<rect x="5.5" y="5.5" width="21" height="15" fill="#0000AA" stroke="#000000" stroke-width="0.75"/>
<path d="M8 9 H22" stroke="#55FFFF" stroke-width="1.2"/>
<path d="M8 13 L10 15 L8 17" fill="none" stroke="#FFFF55" stroke-width="1.2"/>
<rect x="12" y="16" width="3" height="1.5" fill="#FFFFFF"/>
</svg>)svg";

// The yellow front is painted over the brown back, so of the back just the tab and the strip above
// y 8.5 remain visible.
constexpr std::string_view kShareSvg = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<!-- A yellow folder with a brown back on a yellow cable down to a yellow network line with a
     cyan connector, as under the network drive. -->
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<path d="M16 18 V26 M3 27 H29" stroke="#000000" stroke-width="3"/>
<path d="M16 18 V26 M3 27 H29" stroke="#FFFF55" stroke-width="1.5"/>
<rect x="13.5" y="24.5" width="5" height="4" fill="#55FFFF" stroke="#000000" stroke-width="0.75"/>
<path d="M4.5 4.5 H12 L14 6.5 H27.5 V18.5 H4.5 Z" fill="#AA5500" stroke="#000000" stroke-width="1"/>
<path d="M4.5 8.5 H27.5 V18.5 H4.5 Z" fill="#FFFF55" stroke="#000000" stroke-width="1"/>
</svg>)svg";

}  // namespace

// Converts a logical size to device pixels, rounding to the nearest: 16 at scale 1.25 gives 20,
// and 15 at 1.5 gives 22.5, hence 23. The lower bound of 1 keeps later image sizes valid.
int iconPixelSize(int size, double scale) {
  return std::max(1, static_cast<int>(std::lround(size * scale)));
}

// The tag keeps the kinds of icon apart within one map. The scale is stored in hundredths, so tag
// "f", text "txt", size 16 and scale 1.25 give "f|txt|16|125", and scales that round to the same
// hundredth share an entry.
std::string iconCacheKey(std::string_view tag, std::string_view text, int size, double scale) {
  std::string key;
  key.reserve(tag.size() + text.size() + 16);
  key.append(tag).append("|").append(text).append("|").append(std::to_string(size));
  key.append("|").append(std::to_string(std::lround(scale * 100)));
  return key;
}

bool isThumbnailExtension(const wxString& extension) {
  return inList(kThumbnailExtensions, extension);
}

bool isOwnIconExtension(const wxString& extension) { return inList(kOwnIconExtensions, extension); }

// An image that already has the wanted size is returned as it is, and an invalid one passes
// through, so callers need to test only the result.
wxImage fitIconImage(const wxImage& image, int pixels) {
  if (image.IsOk() && (image.GetWidth() != pixels || image.GetHeight() != pixels))
    return resampleImage(image, pixels, pixels);
  return image;
}

// Goes from extension to content type to theme icon, then falls back to a plain folder or text
// icon. The file itself is not opened, which is why one result can serve all files with the same
// extension. The result may still be invalid if the theme lacks the fallback too.
wxImage typeIconImage(const wxString& extension, bool isDirectory, int pixels) {
  std::string type;
  if (isDirectory) {
    type = "inode/directory";
  } else if (extension.empty()) {
    type = "application/octet-stream";
  } else {
    // GLib guesses from a file name, so a made-up one carries the extension: "txt" becomes
    // "x.txt". No file data is passed.
    const std::string name = "x." + toUtf8(extension);
    char* guessed = g_content_type_guess(name.c_str(), nullptr, 0, nullptr);
    if (guessed != nullptr) type = guessed;
    // The guess is a string owned by the caller; g_free accepts null as well.
    g_free(guessed);
  }
  wxImage image;
  if (!type.empty()) {
    GRef<GIcon> icon(g_content_type_get_icon(type.c_str()));
    image = themeIcon(icon.get(), pixels);
  }
  if (!image.IsOk()) image = namedThemeIcon(isDirectory ? "folder" : "text-x-generic", pixels);
  return image;
}

// Reads the icon named by a launcher. Other extensions give an invalid image; drain() sends icon
// and cursor files to their worker before it gets here.
wxImage ownIconImage(const wxString& path, int pixels) {
  // The dot is looked for in the last path component alone, so "/opt/app.d/run" has no extension
  // instead of "d/run".
  const wxString ext = path.AfterLast('/').Contains('.') ? path.AfterLast('.').Lower() : wxString();
  const std::string bytes = toFileName(path);
  wxLogNull quiet;
  if (ext == "desktop") {
    GKeyFile* file = g_key_file_new();
    wxImage image;
    if (g_key_file_load_from_file(file, bytes.c_str(), G_KEY_FILE_NONE, nullptr)) {
      char* icon = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP,
                                         G_KEY_FILE_DESKTOP_KEY_ICON, nullptr);
      // The value may be a theme name or a file path; g_icon_new_for_string accepts both. A null
      // icon after a parse error is handled by themeIcon.
      if (icon != nullptr && icon[0] != '\0') {
        GRef<GIcon> gicon(g_icon_new_for_string(icon, nullptr));
        image = themeIcon(gicon.get(), pixels);
      }
      g_free(icon);
    }
    g_key_file_free(file);
    return image;
  }
  return {};
}

// Decodes an icon or cursor file to fit a square box. It touches no IconProvider state, which lets
// the icon-file worker call it away from the GUI thread, and it hands the cancel token on to the
// decoder.
wxImage iconFileImage(const wxString& path, int pixels, const CancelToken& cancel) {
  const wxString ext = path.AfterLast('/').Contains('.') ? path.AfterLast('.').Lower() : wxString();
  if (ext != "ico" && ext != "cur") return {};
  PictureRequest request;
  request.source = PictureSource::file(path);
  // The format is taken from the extension, which the check above has limited to these two.
  request.type = ext == "ico" ? wxBITMAP_TYPE_ICO : wxBITMAP_TYPE_CUR;
  request.lane = PictureLane::Background;
  request.want = PictureWant::Fitted;
  request.box = wxSize(std::max(pixels, 1), std::max(pixels, 1));
  PictureResult result = PictureDecoder::instance().decode(request, cancel);
  return result.ok() ? result.image : wxImage();
}

// Kind 0 and unknown numbers get the fixed disk. The views point at constants that live as long as
// the program.
std::string_view driveIconSvg(int kind) {
  switch (kind) {
    case 1:
      return kExternalDiskSvg;
    case 2:
      return kRemovableSvg;
    case 3:
      return kOpticalSvg;
    case 4:
      return kNetworkDriveSvg;
    case 5:
      return kRamDiskSvg;
    case 6:
      return kComputerSvg;
    case 7:
      return kShareSvg;
    default:
      return kFixedDiskSvg;
  }
}

// The provider is created on first use and not destroyed with the other statics, so its bitmaps do
// not outlive the toolkit only to be freed at exit.
IconProvider& IconProvider::instance() {
  static IconProvider* provider = [] {
    // Cached thumbnails and those the system thumbnailers write are PNG files.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    return new IconProvider();
  }();
  return *provider;
}

// Modification time and file size are part of the key, so a changed file misses the cache and is
// fetched again, while its old entry ages out of recent_.
std::string IconProvider::pictureKey(const wxString& path, std::int64_t modified,
                                     std::uint64_t fileSize, int size, double scale) {
  const std::string text =
      toUtf8(path) + "|" + std::to_string(modified) + "|" + std::to_string(fileSize);
  return iconCacheKey("p", text, size, scale);
}

// Does not wait for a picture: it queues the request and returns the generic icon. Use the
// returned pointer at once, since a later storeRecent() may evict the entry it points into.
const wxBitmap* IconProvider::iconFor(const wxString& path, const wxString& extension,
                                      bool isDirectory, std::int64_t modified,
                                      std::uint64_t fileSize, int size, double scale,
                                      bool thumbnails) {
  if (isDirectory || path.empty()) return genericIcon(extension, isDirectory, size, scale);
  IconSource source;
  if (isOwnIconExtension(extension)) {
    source = IconSource::ownIcon;
  } else if (thumbnails && isThumbnailExtension(extension)) {
    source = IconSource::thumbnail;
  } else {
    return genericIcon(extension, false, size, scale);
  }
  std::string key = pictureKey(path, modified, fileSize, size, scale);
  if (auto found = recentIndex_.find(key); found != recentIndex_.end()) {
    // Moves the entry to the front as the most recently used. splice keeps list iterators valid,
    // so recentIndex_ needs no update.
    recent_.splice(recent_.begin(), recent_, found->second);
    const wxBitmap& bitmap = found->second->second;
    // An invalid bitmap records a failed attempt. The generic icon is shown and the file is not
    // tried again while the entry stays cached.
    return bitmap.IsOk() ? &bitmap : genericIcon(extension, false, size, scale);
  }
  // Repaints ask for the same key repeatedly; pending_ lets just the first one queue a request.
  if (pending_.count(key) == 0) {
    // The key is copied here before the request below moves it away.
    pending_.insert(key);
    queue_.push_back(
        IconRequest{std::move(key), path, iconPixelSize(size, scale), size, scale, source});
    scheduleDrain();
  }
  return genericIcon(extension, false, size, scale);
}

// Caches a failed image too, as an invalid bitmap, so the lookup is not repeated on each paint.
// Callers may therefore get a non-null pointer to a bitmap that is not IsOk().
const wxBitmap* IconProvider::storeGeneric(const std::string& key, const wxImage& image,
                                           int pixels) {
  const wxImage fitted = fitIconImage(image, pixels);
  return &generic_.emplace(key, fitted.IsOk() ? wxBitmap(fitted) : wxBitmap()).first->second;
}

const wxBitmap* IconProvider::genericIcon(const wxString& extension, bool isDirectory, int size,
                                          double scale) {
  // Folders share one entry per size and scale, whatever extension was passed; for files the
  // extension is part of the key.
  const std::string key = isDirectory ? iconCacheKey("d", "", size, scale)
                                      : iconCacheKey("f", toUtf8(extension), size, scale);
  if (auto found = generic_.find(key); found != generic_.end()) return &found->second;
  const int pixels = iconPixelSize(size, scale);
  return storeGeneric(key, typeIconImage(isDirectory ? wxString() : extension, isDirectory, pixels),
                      pixels);
}

// Open and closed folders have separate keys. Both try the icon theme first and wxWidgets' own art
// after that.
const wxBitmap* IconProvider::shellIcon(bool open, int size, double scale) {
  const std::string key = iconCacheKey(open ? "to" : "tc", "", size, scale);
  if (auto found = generic_.find(key); found != generic_.end()) return &found->second;
  const int pixels = iconPixelSize(size, scale);
  wxImage image = open ? namedThemeIcon("folder-open", pixels) : typeIconImage({}, true, pixels);
  if (!image.IsOk()) image = artImage(open ? wxART_FOLDER_OPEN : wxART_FOLDER, pixels);
  return storeGeneric(key, image, pixels);
}

const wxBitmap* IconProvider::driveIcon(int kind, int size, double scale) {
  const std::string key = iconCacheKey("drive", std::to_string(kind), size, scale);
  if (auto found = generic_.find(key); found != generic_.end()) return &found->second;
  const int pixels = iconPixelSize(size, scale);
  // Copied into a string because FromSVG needs a terminating zero, which a string_view does not
  // promise.
  const std::string svg(driveIconSvg(kind));
  const wxBitmapBundle bundle = wxBitmapBundle::FromSVG(svg.c_str(), wxSize(32, 32));
  wxImage image;
  if (bundle.IsOk()) {
    // The bundle renders the vector picture at the requested pixel size, so it stays sharp beyond
    // its nominal 32 × 32.
    const wxBitmap bitmap = bundle.GetBitmap(wxSize(pixels, pixels));
    if (bitmap.IsOk()) image = bitmap.ConvertToImage();
  }
  return storeGeneric(key, image, pixels);
}

// Windows are kept as plain pointers and used on each refresh, so one must be removed before it is
// destroyed. Adding it twice has no effect.
void IconProvider::addListener(wxWindow* window) {
  if (window == nullptr) return;
  if (std::find(listeners_.begin(), listeners_.end(), window) == listeners_.end())
    listeners_.push_back(window);
}

void IconProvider::removeListener(wxWindow* window) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), window), listeners_.end());
}

// Refresh only marks the windows as needing a repaint; the painting follows from the event loop.
void IconProvider::refreshListeners() {
  for (wxWindow* window : listeners_) window->Refresh(true, nullptr);
}

// However many requests a single paint queues, the flag lets one call be posted for them. Without
// an application object nothing is posted and the requests stay in queue_.
void IconProvider::scheduleDrain() {
  if (drainScheduled_ || wxTheApp == nullptr) return;
  drainScheduled_ = true;
  wxTheApp->CallAfter([this] { drain(); });
}

// Keeps recent_ in order of use, newest first, with recentIndex_ pointing at its nodes; the two
// must change together. A known key gets its bitmap replaced and moves to the front.
void IconProvider::storeRecent(const std::string& key, const wxBitmap& bitmap) {
  if (auto found = recentIndex_.find(key); found != recentIndex_.end()) {
    found->second->second = bitmap;
    recent_.splice(recent_.begin(), recent_, found->second);
    return;
  }
  recent_.emplace_front(key, bitmap);
  recentIndex_[key] = recent_.begin();
  while (recent_.size() > kRecentLimit) {
    // The index entry goes first because its key is read from the node that pop_back destroys.
    recentIndex_.erase(recent_.back().first);
    recent_.pop_back();
  }
}

namespace {

// Icon files are pictures of untrusted bytes: they are decoded on a worker of their own, never
// on the GUI thread, and answered there like thumbnails.
detail::ShellThumbnailer& iconFileWorker() {
  static detail::ShellThumbnailer worker(
      [](const wxString& path, int pixels, const CancelToken& cancel) {
        // Resizing happens on the worker as well, which leaves only the conversion to a bitmap for
        // the callback.
        return fitIconImage(iconFileImage(path, pixels, cancel), pixels);
      });
  return worker;
}

// Launchers and icon files share IconSource::ownIcon, so drain() uses the path to tell them apart.
bool isIconFilePath(const wxString& path) {
  const wxString ext = path.AfterLast('/').Contains('.') ? path.AfterLast('.').Lower() : wxString();
  return ext == "ico" || ext == "cur";
}

}  // namespace

// Handles a limited batch per turn of the event loop, so a folder with many files does not block
// input and painting.
void IconProvider::drain() {
  // Cleared first, so that scheduleDrain() can post the next call, including the one at the end of
  // this method.
  drainScheduled_ = false;
  bool arrived = false;
  for (int n = 0; n < kRequestsPerDrain && !queue_.empty(); ++n) {
    IconRequest request = std::move(queue_.front());
    queue_.pop_front();
    if (request.source == IconSource::thumbnail) {
      // The callback holds its own copy of the key because the request is gone by the time the
      // image arrives. Even an empty image is stored, and before pending_ is cleared, so the next
      // paint finds an entry and does not queue the file again.
      detail::requestShellThumbnail(request.path, request.pixels,
                                    [this, key = request.key](wxImage image) {
                                      storeRecent(key, image.IsOk() ? wxBitmap(image) : wxBitmap());
                                      pending_.erase(key);
                                      refreshListeners();
                                    });
    } else if (isIconFilePath(request.path)) {
      iconFileWorker().request(request.path, request.pixels,
                               [this, key = request.key](wxImage image) {
                                 storeRecent(key, image.IsOk() ? wxBitmap(image) : wxBitmap());
                                 pending_.erase(key);
                                 refreshListeners();
                               });
    } else {
      // Launchers are resolved right here, since the icon theme has to be used on the GUI thread.
      const wxImage image =
          fitIconImage(ownIconImage(request.path, request.pixels), request.pixels);
      storeRecent(request.key, image.IsOk() ? wxBitmap(image) : wxBitmap());
      pending_.erase(request.key);
      // Launcher results are gathered into one refresh after the loop, whereas the callbacks above
      // refresh as each picture arrives.
      arrived = true;
    }
  }
  if (arrived) refreshListeners();
  if (!queue_.empty()) scheduleDrain();
}

// Thumbnails and icon files have separate workers, so each is stopped on its own. The queue and
// the caches are left as they are.
void IconProvider::shutdown() {
  detail::ShellThumbnailer::instance().stop();
  iconFileWorker().stop();
}

}  // namespace tsl
