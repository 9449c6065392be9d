// Thumbnails of files, made on one worker thread so that the GUI thread never waits for a
// picture. A picture comes from the shared freedesktop thumbnail cache when an entry there is
// current, else from the program's own image decoding, else from a thumbnailer the system
// registers (started with an argument vector, never through a shell). Every answer is a
// square of exactly the asked size with a transparent margin, or an invalid image.
#pragma once

#include "core/cancel_token.h"

#include <wx/image.h>
#include <wx/string.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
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

namespace detail {

class ShellThumbnailer {
 public:
  using Maker = std::function<wxImage(const wxString& path, int pixels, const CancelToken& cancel)>;
  explicit ShellThumbnailer(Maker maker = makeThumbnail);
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
