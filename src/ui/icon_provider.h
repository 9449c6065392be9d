// The process-wide source of the small pictures drawn beside entries: the generic icon of a
// file type or of folders (from the content type and the desktop's icon theme), the icon a
// file carries itself, thumbnails, the tree's folder pictures and the drive pictures.
//
// Views ask while painting and get an answer at once, from a cache or as the generic icon of
// the type; better pictures are fetched later (a launcher's icon in small steps on the GUI
// thread, an icon file's picture on a worker of its own, thumbnails on the thumbnail worker)
// and every registered listener is repainted when they arrive. GUI thread only: no locks.
#pragma once

#include "core/cancel_token.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class wxWindow;

namespace tsl {

enum class IconSource { ownIcon = 1, thumbnail = 2 };

struct IconRequest {
  std::string key;  // the "p" key
  wxString path;
  int pixels = 0;
  int size = 0;
  double scale = 1.0;
  IconSource source = IconSource::thumbnail;
};

// size × scale rounded, at least 1.
int iconPixelSize(int size, double scale);
// tag|text|size|round(scale × 100)
std::string iconCacheKey(std::string_view tag, std::string_view text, int size, double scale);
// Lower-cased extensions without the dot.
bool isThumbnailExtension(const wxString& extension);
bool isOwnIconExtension(const wxString& extension);
// Resamples a valid image whose sides differ from pixels to pixels × pixels.
wxImage fitIconImage(const wxImage& image, int pixels);
// The icon theme's picture for a type (the content type guessed from the extension), or for
// folders; invalid when the theme has none.
wxImage typeIconImage(const wxString& extension, bool isDirectory, int pixels);
// The icon a launcher's Icon key names, from the icon theme (GUI thread); invalid otherwise.
wxImage ownIconImage(const wxString& path, int pixels);
// The picture of an icon or cursor file (.ico, .cur) through the picture decoder, fitted to
// pixels × pixels; invalid for any other file. Never on the GUI thread.
wxImage iconFileImage(const wxString& path, int pixels, const CancelToken& cancel = {});
// The built-in SVG picture of a drive kind (0 fixed disk … 5 RAM disk, 6 computer, 7 share;
// anything else draws the fixed disk).
std::string_view driveIconSvg(int kind);

class IconProvider {
 public:
  static IconProvider& instance();

  IconProvider(const IconProvider&) = delete;
  IconProvider& operator=(const IconProvider&) = delete;

  // The returned bitmaps belong to the caches: draw them at once, never keep the pointer.
  // A returned bitmap may be invalid when the system has no picture.
  // modified: milliseconds since 1970, 0 when missing.
  const wxBitmap* iconFor(const wxString& path, const wxString& extension, bool isDirectory,
                          std::int64_t modified, std::uint64_t fileSize, int size, double scale,
                          bool thumbnails);
  const wxBitmap* genericIcon(const wxString& extension, bool isDirectory, int size, double scale);
  // The directory tree's folder pictures.
  const wxBitmap* shellIcon(bool open, int size, double scale);
  const wxBitmap* driveIcon(int kind, int size, double scale);

  void addListener(wxWindow* window);
  void removeListener(wxWindow* window);

  void scheduleDrain();
  void drain();
  // Stops the thumbnail worker at exit; the caches stay.
  void shutdown();

  // Stores a fetched picture (an invalid one too, so the file is not asked again until its
  // key changes) at the front of the bounded recent cache.
  void storeRecent(const std::string& key, const wxBitmap& bitmap);
  bool hasRecent(const std::string& key) const { return recentIndex_.count(key) != 0; }
  bool isPending(const std::string& key) const { return pending_.count(key) != 0; }
  size_t queuedRequests() const { return queue_.size(); }
  size_t recentCount() const { return recent_.size(); }
  static std::string pictureKey(const wxString& path, std::int64_t modified, std::uint64_t fileSize,
                                int size, double scale);

  static constexpr size_t kRecentLimit = 4096;
  static constexpr int kRequestsPerDrain = 12;

 private:
  IconProvider() = default;
  const wxBitmap* storeGeneric(const std::string& key, const wxImage& image, int pixels);
  void refreshListeners();

  std::unordered_map<std::string, wxBitmap> generic_;
  std::list<std::pair<std::string, wxBitmap>> recent_;
  std::unordered_map<std::string, std::list<std::pair<std::string, wxBitmap>>::iterator>
      recentIndex_;
  std::vector<wxWindow*> listeners_;
  std::deque<IconRequest> queue_;
  std::unordered_set<std::string> pending_;
  bool drainScheduled_ = false;
};

}  // namespace tsl
