// Thumbnails of files, made on one worker thread so that the GUI thread never waits for a
// picture. A picture comes from the shared freedesktop thumbnail cache when an entry there is
// current, else from the program's own image decoding, else from a thumbnailer the system
// registers (started with an argument vector, never through a shell). Every answer is a
// square of exactly the asked size with a transparent margin, or an invalid image.
#pragma once

#include "core/cancel_token.h"
#include "imageio/picture_decoder.h"

#include <wx/image.h>
#include <wx/string.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tsl {

struct ThumbnailJob {
  wxString path;
  int pixels = 0;
  std::function<void(wxImage)> done;  // called on the GUI thread
};

// Scales a picture to fit a pixels × pixels square, centred on a transparent background.
wxImage fitThumbnail(const wxImage& picture, int pixels);

// The file's URI as the thumbnail cache names it, and the cache's file name for that URI (the
// MD5 of the URI in hex, ".png").
std::string thumbnailUri(const wxString& path);
std::string thumbnailCacheName(const std::string& uri);
// The text chunks of a PNG file's bytes (tEXt and uncompressed iTXt), key and value.
std::vector<std::pair<std::string, std::string>> pngTextChunks(const std::string& bytes);
// A cached thumbnail counts only when it names the file and its modification time (seconds).
bool cachedThumbnailIsCurrent(const std::string& pngBytes, const std::string& uri,
                              std::int64_t modifiedSeconds);

// One thumbnailer entry the system registers.
struct SystemThumbnailer {
  std::string tryExec;
  std::string exec;
  std::vector<std::string> mimeTypes;
};
std::vector<SystemThumbnailer> readSystemThumbnailers(const std::vector<std::string>& dirs);
// The entry's command as an argument vector: the command line is split into words and %u
// (URI), %i (input path), %o (output path), %s (size) and %% are replaced inside each word,
// so a value never becomes more than the one argument it stands in. Empty when the line
// cannot be split.
std::vector<std::string> thumbnailerArguments(const std::string& exec, const std::string& uri,
                                              const std::string& input, const std::string& output,
                                              int size);

// The whole chain for one file; blocking, for the worker. A cancel ends a running
// thumbnailer early.
wxImage makeThumbnail(const wxString& path, int pixels, const CancelToken& cancel = {});

// A thumbnail begun: the first picture its chain decodes is sent to the picture decoder.
class BegunThumbnail {
 public:
  virtual ~BegunThumbnail() = default;
  // The thumbnail, made as makeThumbnail makes it; blocking, called once.
  virtual wxImage finish(const CancelToken& cancel) = 0;
  // The decode under way, for the thumbnail begun after it to follow (none: nothing sent).
  virtual const PendingPicture* decoding() const { return nullptr; }
};

// makeThumbnail in two halves, for a worker that makes thumbnail after thumbnail: it begins the
// next file's before it finishes the one before (before), so that file's picture is already
// in the decoder when the decoder is done with the one before, and decodes while the worker
// fits that one. Finish them in the order begun. What begins is what a thumbnail's chain asks
// first: a current cached thumbnail's picture, else the file through the handler its name
// says; the rest of the chain runs as it needs to in finish().
std::unique_ptr<BegunThumbnail> beginThumbnail(const wxString& path, int pixels,
                                               const CancelToken& cancel = {},
                                               const BegunThumbnail* before = nullptr);

namespace detail {

class ShellThumbnailer {
 public:
  using Maker = std::function<wxImage(const wxString& path, int pixels, const CancelToken& cancel)>;
  using Beginner = std::function<std::unique_ptr<BegunThumbnail>(
      const wxString& path, int pixels, const CancelToken& cancel, const BegunThumbnail* before)>;
  // Makes the thumbnails one after another, each whole before the next is taken.
  explicit ShellThumbnailer(Maker maker);
  // Begins the next thumbnail (the newest job then) before it finishes the one before; a begun
  // one that is dropped by stop() is never finished nor answered.
  explicit ShellThumbnailer(Beginner beginner = beginThumbnail);
  ~ShellThumbnailer();
  ShellThumbnailer(const ShellThumbnailer&) = delete;
  ShellThumbnailer& operator=(const ShellThumbnailer&) = delete;

  static ShellThumbnailer& instance();

  void request(const wxString& path, int pixels, std::function<void(wxImage)> done);
  void stop();
  bool workerStarted() const;

 private:
  void run();

  Maker maker_;
  Beginner beginner_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<ThumbnailJob> queue_;
  // Raised once, under mutex_, by stop(); the running maker sees it through its token.
  CancelSource stopping_;
  std::thread worker_;
};

// Hands a job to the process's thumbnailer; a size below 1 or an empty path is answered at
// once, on the calling thread, with an invalid image.
void requestShellThumbnail(const wxString& path, int pixels, std::function<void(wxImage)> done);

}  // namespace detail
}  // namespace tsl
