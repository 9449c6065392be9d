/*
 * Makes square thumbnails of files and answers requests for them from one worker thread. For each
 * file a chain tries the desktop's thumbnail cache, then the program's own decoders, then the
 * thumbnailer programs installed on the system, and fits the first picture it gets into a
 * transparent square. The chain is split into a begin, which already sends the first decode, and a
 * finish, which collects it and falls back; the worker uses this to begin one file before it
 * finishes the one before. Pictures return to the GUI thread through CallAfter, and one stop token
 * ends waiting, decoding and child programs.
 */
#include "ui/thumbnailer.h"

#include "core/byte_order.h"
#include "core/text.h"
#include "imageio/picture_decoder.h"
#include "imageio/resample_image.h"

#include <gio/gio.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

extern char** environ;

namespace tsl {
namespace {

// A thumbnailer that has not answered by then is stopped; it only delays the pictures of the
// files queued behind it.
constexpr auto kThumbnailerTimeout = std::chrono::seconds(10);
// 32 × 1,048,576 = 33,554,432 bytes. The limit also holds for the file an external thumbnailer
// writes.
constexpr std::size_t kMaxCachedThumbnailBytes = 32u << 20;

// The free function is a template argument, so the deleter has no state and the unique_ptr stays
// as small as a plain pointer.
template <typename T, void (*Free)(T*)>
struct GFree {
  void operator()(T* p) const { Free(p); }
};
void freeChars(char* p) { g_free(p); }
using GChars = std::unique_ptr<char, GFree<char, freeChars>>;
void unrefObject(GObject* p) { g_object_unref(p); }

// Returns false for anything but a regular file of at most limit bytes. After a failed read out
// may hold part of the file, so callers must look at the result first.
bool readWholeFile(const std::string& path, std::size_t limit, std::string& out) {
  // With O_NONBLOCK the open of a FIFO returns instead of waiting for a writer, and the fstat
  // below then rejects it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::uint64_t>(st.st_size) <= limit;
  if (ok) {
    out.clear();
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      if (n == 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
      // The size is tested again while reading because the file may grow after fstat.
      if (out.size() > limit) {
        ok = false;
        break;
      }
    }
  }
  ::close(fd);
  return ok;
}

// The picture decoder's picture of source, fitted to pixels × pixels; invalid for none. Cached
// and system thumbnails are written by other programs, so they are no more trusted than the
// files themselves.
// A row's picture of source, fitted to pixels × pixels, in the lane that never holds the
// picture the user looks at.
PictureRequest fittedRequest(const PictureSource& source, wxBitmapType type, int pixels) {
  PictureRequest request;
  request.source = source;
  request.lane = PictureLane::Background;
  request.type = type;
  request.want = PictureWant::Fitted;
  request.box = wxSize(pixels, pixels);
  return request;
}

wxImage decodeFitted(const PictureSource& source, wxBitmapType type, int pixels,
                     const CancelToken& cancel, PictureFailure* failure = nullptr) {
  PictureResult result =
      PictureDecoder::instance().decode(fittedRequest(source, type, pixels), cancel);
  if (failure != nullptr) *failure = result.failure;
  return result.ok() ? result.image : wxImage();
}

// Asks for twice the thumbnail's size, for example 128 for a thumbnail of 64, so that fitThumbnail
// still has detail to reduce from.
wxImage decodePng(const std::string& bytes, int pixels, const CancelToken& cancel) {
  if (bytes.empty()) return {};
  return decodeFitted(PictureSource::bytes(bytes), wxBITMAP_TYPE_PNG, pixels * 2, cancel);
}

// stat follows symbolic links, so a link to a regular file passes. On success st also gives the
// caller the modification time.
bool isRegularFile(const std::string& path, struct stat& st) {
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The cache's flavours; one at least as large as the picture is wanted.
struct Flavour {
  const char* dir;
  int size;
};
// Ordered from small to large, so a search from the front meets the smallest sufficient flavour
// first.
constexpr Flavour kFlavours[] = {
    {"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

constexpr std::size_t kFlavourCount = sizeof kFlavours / sizeof kFlavours[0];

// The first current cached thumbnail of the file from the flavour first on (its index, or
// kFlavourCount for none), and its bytes.
std::size_t currentCachedThumbnail(const std::string& uri, std::int64_t modifiedSeconds, int pixels,
                                   std::size_t first, std::string& bytes) {
  const std::string name = thumbnailCacheName(uri);
  const std::string root = std::string(g_get_user_cache_dir()) + "/thumbnails/";
  for (std::size_t at = first; at < kFlavourCount; ++at) {
    const Flavour& flavour = kFlavours[at];
    // For 200 pixels "normal" is passed over and "large" is the first one read. The largest
    // flavour is tried whatever the wish, so 2000 pixels still finds a picture in "xx-large".
    if (flavour.size < pixels && flavour.size != 1024) continue;
    if (!readWholeFile(root + flavour.dir + "/" + name, kMaxCachedThumbnailBytes, bytes)) continue;
    if (cachedThumbnailIsCurrent(bytes, uri, modifiedSeconds)) return at;
  }
  // On this path bytes holds whatever was read last, so it is meaningful only when the index is
  // below kFlavourCount.
  return kFlavourCount;
}

// A cached file can carry the right labels and still fail to decode; the search then goes on with
// the flavour after it. A caller that has already tried one passes the next index as first.
wxImage fromThumbnailCache(const std::string& uri, std::int64_t modifiedSeconds, int pixels,
                           const CancelToken& cancel, std::size_t first = 0) {
  std::string bytes;
  for (std::size_t at = currentCachedThumbnail(uri, modifiedSeconds, pixels, first, bytes);
       at < kFlavourCount;
       at = currentCachedThumbnail(uri, modifiedSeconds, pixels, at + 1, bytes)) {
    wxImage image = decodePng(bytes, pixels, cancel);
    if (image.IsOk()) return image;
  }
  return {};
}

// The handler the file's name says, or none.
wxImageHandler* handlerOfName(const wxString& path) {
  // The dot is looked for in the last path component only: for "/a.b/readme" there is no
  // extension, where AfterLast('.') alone would give "b/readme".
  const wxString ext = path.AfterLast('/').Contains('.') ? path.AfterLast('.').Lower() : wxString();
  if (ext.empty()) return nullptr;
  return wxImage::FindHandler(ext, wxBITMAP_TYPE_ANY);
}

// Every registered handler is the program's: the toolkit's decoders behind their size guards
// and the program's own formats. The decoder hands the picture back at twice the thumbnail's
// size, decoding it reduced where it can.
PictureRequest ownDecodersRequest(const wxString& path, wxBitmapType type, int pixels) {
  return fittedRequest(PictureSource::file(path), type, pixels * 2);
}

// The named handler's answer: a name that lies about the format is decoded by whichever handler
// recognises the content instead. Only bytes the named handler did not take are worth that
// second look.
wxImage afterNamedHandler(const wxString& path, int pixels, const CancelToken& cancel,
                          const PictureResult& named) {
  if (named.ok()) return named.image;
  // Other failures, such as a cancelled decode, would not be cured by another handler.
  if (named.failure != PictureFailure::Undecodable) return {};
  PictureResult any = PictureDecoder::instance().decode(
      ownDecodersRequest(path, wxBITMAP_TYPE_ANY, pixels), cancel);
  return any.ok() ? any.image : wxImage();
}

// A name without a known extension ends here with no picture; the content is examined only after a
// named handler has failed on it.
wxImage fromOwnDecoders(const wxString& path, int pixels, const CancelToken& cancel) {
  wxImageHandler* handler = handlerOfName(path);
  if (handler == nullptr) return {};
  const PictureResult named = PictureDecoder::instance().decode(
      ownDecodersRequest(path, handler->GetType(), pixels), cancel);
  return afterNamedHandler(path, pixels, cancel, named);
}

// Gives an empty string when the file cannot be queried, which fromSystemThumbnailers takes as
// nothing to do.
std::string contentTypeOf(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  std::string type;
  if (info != nullptr) {
    if (const char* t = g_file_info_get_content_type(info)) type = t;
    unrefObject(G_OBJECT(info));
  }
  unrefObject(G_OBJECT(file));
  return type;
}

// Matches a listed type itself and also types derived from it, so an entry for text/plain serves
// the kinds of source code that count as plain text.
bool thumbnailerServes(const SystemThumbnailer& t, const std::string& contentType) {
  for (const std::string& mime : t.mimeTypes) {
    if (mime.empty()) continue;
    if (g_content_type_is_mime_type(contentType.c_str(), mime.c_str())) return true;
    GChars type(g_content_type_from_mime_type(mime.c_str()));
    if (type && g_content_type_is_a(contentType.c_str(), type.get())) return true;
  }
  return false;
}

// Accepts an absolute path as well as a bare name that is looked up in PATH.
bool programExists(const std::string& program) {
  if (program.empty()) return false;
  GChars found(g_find_program_in_path(program.c_str()));
  return found != nullptr;
}

// Runs the argument vector with no inherited standard streams and waits for it, at most the
// time-out and never past a stop.
bool runToCompletion(const std::vector<std::string>& args, const CancelToken& cancel) {
  // The pointers refer into args, which must stay unchanged until the spawn returns. args must not
  // be empty, since argv[0] names the program; the caller tests this.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group, so a stop also ends whatever it started.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose number is the child's own pid, which is why the kill below can
  // address it as -pid.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return false;

  // waitpid has no time-out, so the child is polled every 10 ms; a stop or the deadline is noticed
  // within about one such step.
  const auto deadline = std::chrono::steady_clock::now() + kThumbnailerTimeout;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return false;
    if (cancel.cancelled() || std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      // The killed child still has to be collected, or it would remain as a zombie. Interrupted
      // waits are repeated.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    ::usleep(10000);
  }
  // Death by a signal and a non-zero exit code both count as failure, so the output is not read
  // then.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Read once at first use and kept for the life of the process, so entries installed later do not
// show up until a restart. The user's directory comes first and therefore overrides the system's.
const std::vector<SystemThumbnailer>& systemThumbnailers() {
  static const std::vector<SystemThumbnailer> list = [] {
    std::vector<std::string> dirs;
    dirs.push_back(std::string(g_get_user_data_dir()) + "/thumbnailers");
    for (const char* const* d = g_get_system_data_dirs(); *d != nullptr; ++d)
      dirs.push_back(std::string(*d) + "/thumbnailers");
    return readSystemThumbnailers(dirs);
  }();
  return list;
}

// Tries each serving program in list order until one yields a picture that decodes. Failure to
// make a temporary directory ends the search, since the next program would need one too.
wxImage fromSystemThumbnailers(const std::string& path, const std::string& uri, int pixels,
                               const CancelToken& cancel) {
  const std::string type = contentTypeOf(path);
  if (type.empty()) return {};
  for (const SystemThumbnailer& t : systemThumbnailers()) {
    if (cancel.cancelled()) return {};
    if (!thumbnailerServes(t, type)) continue;
    // Each run has a new directory of its own, so outputs cannot be mixed up. The output file is
    // unlinked before rmdir because rmdir removes only empty directories.
    GChars dir(g_dir_make_tmp("tessaline-thumb-XXXXXX", nullptr));
    if (!dir) return {};
    const std::string output = std::string(dir.get()) + "/thumbnail.png";
    const std::vector<std::string> args = thumbnailerArguments(t.exec, uri, path, output, pixels);
    wxImage image;
    // args is empty when the command line could not be parsed. TryExec, where given, decides
    // whether the program is installed; otherwise the first word of the command does.
    if (!args.empty() && programExists(t.tryExec.empty() ? args.front() : t.tryExec) &&
        runToCompletion(args, cancel)) {
      std::string bytes;
      if (readWholeFile(output, kMaxCachedThumbnailBytes, bytes))
        image = decodePng(bytes, pixels, cancel);
    }
    ::unlink(output.c_str());
    ::rmdir(dir.get());
    if (image.IsOk()) return image;
  }
  return {};
}

}  // namespace

// Returns a pixels × pixels image with the picture centred on a transparent ground, or an invalid
// image for unusable input. Small pictures are scaled up too: 10 × 10 into 100 uses a factor of
// 10.
wxImage fitThumbnail(const wxImage& picture, int pixels) {
  if (!picture.IsOk() || pixels < 1 || picture.GetWidth() < 1 || picture.GetHeight() < 1) return {};
  wxImage source = picture;
  if (source.HasAlpha()) {
    // A picture whose alpha is zero everywhere carries no transparency at all: show it opaque.
    const unsigned char* a = source.GetAlpha();
    const std::size_t n = std::size_t(source.GetWidth()) * source.GetHeight();
    if (std::all_of(a, a + n, [](unsigned char v) { return v == 0; })) {
      // Copied before the alpha is cleared because wxImage assignment shares its data with the
      // caller's picture.
      source = picture.Copy();
      source.ClearAlpha();
    }
  }
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  // The smaller ratio makes both sides fit. 400 × 200 into 100 gives min(0.5, 0.25) = 0.25, so 100
  // × 50, placed 25 rows down.
  const double s = std::min(double(pixels) / height, double(pixels) / width);
  // A very flat picture would round to nothing: 2000 × 3 into 100 gives a height of 0.15, which is
  // raised to 1.
  const int w = std::max(1, int(std::lround(width * s)));
  const int h = std::max(1, int(std::lround(height * s)));
  wxImage resized = resampleImage(source, w, h);
  if (!resized.IsOk()) return {};
  if (!resized.HasAlpha()) resized.InitAlpha();

  wxImage out(pixels, pixels, true);
  out.SetAlpha();
  // SetAlpha without data only allocates the plane, so it is zeroed here; what the copy below does
  // not reach stays transparent.
  std::memset(out.GetAlpha(), 0, std::size_t(pixels) * pixels);
  const int x0 = (pixels - w) / 2;
  const int y0 = (pixels - h) / 2;
  const unsigned char* rgb = resized.GetData();
  const unsigned char* alpha = resized.GetAlpha();
  unsigned char* outRgb = out.GetData();
  unsigned char* outAlpha = out.GetAlpha();
  for (int y = 0; y < h; ++y) {
    const int ty = y0 + y;
    if (ty < 0 || ty >= pixels) continue;
    for (int x = 0; x < w; ++x) {
      const int tx = x0 + x;
      if (tx < 0 || tx >= pixels) continue;
      const std::size_t from = std::size_t(y) * w + x;
      const std::size_t to = std::size_t(ty) * pixels + tx;
      // wxImage keeps colour and alpha in separate planes, three bytes and one byte to a pixel, so
      // each is copied with its own offset.
      std::memcpy(outRgb + to * 3, rgb + from * 3, 3);
      outAlpha[to] = alpha[from];
    }
  }
  return out;
}

// GLib converts only absolute paths; for others, or on an error, the result is empty and the chain
// treats the file as unusable.
std::string thumbnailUri(const wxString& path) {
  GChars uri(g_filename_to_uri(toFileName(path).c_str(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : std::string();
}

// The shared cache names a file by the MD5 of its URI in hexadecimal. The URI must therefore be
// escaped just as other programs do it, or their thumbnails would not be found.
std::string thumbnailCacheName(const std::string& uri) {
  GChars sum(g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.c_str(), -1));
  return std::string(sum.get()) + ".png";
}

// Walks the PNG chunks without decoding the image and returns the keyword and text pairs in file
// order. Checksums are not verified, and a damaged file yields the pairs found before the damage.
std::vector<std::pair<std::string, std::string>> pngTextChunks(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> texts;
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 8 || bytes.compare(0, 8, kSignature, 8) != 0) return texts;
  std::size_t at = 8;
  // A chunk has 12 bytes around its data: length, type and checksum. The first one starts at 8, so
  // an IHDR with 13 bytes of data puts the next at 8 + 12 + 13 = 33.
  while (at + 12 <= bytes.size()) {
    const std::uint32_t length = readBe32(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
    const std::string type = bytes.substr(at + 4, 4);
    // The loop condition ensures at + 12 fits, so this subtraction cannot wrap; adding length to
    // at first would need an overflow check of its own on a 32-bit size.
    if (length > bytes.size() - at - 12) break;
    const std::string data = bytes.substr(at + 8, length);
    at += 12 + std::size_t(length);
    if (type == "IEND") break;
    const std::size_t nul = data.find('\0');
    if (nul == std::string::npos) continue;
    const std::string key = data.substr(0, nul);
    if (type == "tEXt") {
      texts.emplace_back(key, data.substr(nul + 1));
    } else if (type == "iTXt") {
      // compression flag, method, language tag, translated keyword, then the text
      if (nul + 2 >= data.size() || data[nul + 1] != 0) continue;
      // With the key "Thumb::URI" the zero byte is at 10, the flag at 11, the method at 12, and
      // the language tag starts at 13, which is nul + 3.
      const std::size_t lang = data.find('\0', nul + 3);
      if (lang == std::string::npos) continue;
      const std::size_t translated = data.find('\0', lang + 1);
      if (translated == std::string::npos) continue;
      texts.emplace_back(key, data.substr(translated + 1));
    }
  }
  return texts;
}

// Both labels must be present and match, so a PNG without them is never current. If a label occurs
// twice, the last one decides.
bool cachedThumbnailIsCurrent(const std::string& pngBytes, const std::string& uri,
                              std::int64_t modifiedSeconds) {
  bool uriMatches = false;
  bool timeMatches = false;
  for (const auto& [key, value] : pngTextChunks(pngBytes)) {
    if (key == "Thumb::URI") {
      uriMatches = value == uri;
    } else if (key == "Thumb::MTime") {
      char* end = nullptr;
      errno = 0;
      const long long t = std::strtoll(value.c_str(), &end, 10);
      // The whole value must be one number in range: an empty text, a trailing character as in
      // "1700000000.5" and an overflow are all refused.
      timeMatches = errno == 0 && end != value.c_str() && *end == '\0' && t == modifiedSeconds;
    }
  }
  return uriMatches && timeMatches;
}

std::vector<SystemThumbnailer> readSystemThumbnailers(const std::vector<std::string>& dirs) {
  std::vector<SystemThumbnailer> list;
  std::set<std::string> seen;  // an entry of an earlier directory overrides a later one
  for (const std::string& dirPath : dirs) {
    GDir* dir = g_dir_open(dirPath.c_str(), 0, nullptr);
    if (dir == nullptr) continue;
    std::vector<std::string> names;
    while (const char* name = g_dir_read_name(dir)) {
      if (g_str_has_suffix(name, ".thumbnailer")) names.emplace_back(name);
    }
    g_dir_close(dir);
    // Directory order is arbitrary; sorting makes the order in which thumbnailers are tried the
    // same on each run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      // The name is marked as seen before the file is loaded, so an unreadable or incomplete entry
      // still hides its namesake in a later directory.
      if (!seen.insert(name).second) continue;
      GKeyFile* file = g_key_file_new();
      const std::string path = dirPath + "/" + name;
      if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        SystemThumbnailer t;
        GChars exec(g_key_file_get_string(file, "Thumbnailer Entry", "Exec", nullptr));
        GChars tryExec(g_key_file_get_string(file, "Thumbnailer Entry", "TryExec", nullptr));
        gsize count = 0;
        char** mimes =
            g_key_file_get_string_list(file, "Thumbnailer Entry", "MimeType", &count, nullptr);
        if (exec) t.exec = exec.get();
        if (tryExec) t.tryExec = tryExec.get();
        for (gsize i = 0; mimes != nullptr && i < count; ++i)
          if (mimes[i][0] != '\0') t.mimeTypes.emplace_back(mimes[i]);
        g_strfreev(mimes);
        // An entry without a command or without types could never be run, so it is left out of the
        // list.
        if (!t.exec.empty() && !t.mimeTypes.empty()) list.push_back(std::move(t));
      }
      g_key_file_free(file);
    }
  }
  return list;
}

// Splits the command into words first and fills in the codes afterwards, so a path with spaces
// stays a single argument. "tool -s %s %i %o" with size 128 becomes tool, -s, 128, the input path
// and the output path. A command that cannot be parsed gives an empty list.
std::vector<std::string> thumbnailerArguments(const std::string& exec, const std::string& uri,
                                              const std::string& input, const std::string& output,
                                              int size) {
  gint argc = 0;
  gchar** words = nullptr;
  if (!g_shell_parse_argv(exec.c_str(), &argc, &words, nullptr)) return {};
  std::vector<std::string> args;
  for (gint i = 0; i < argc; ++i) {
    const std::string word = words[i];
    std::string arg;
    for (std::size_t k = 0; k < word.size(); ++k) {
      // A percent sign at the end of a word has no code after it and is kept as it stands.
      if (word[k] != '%' || k + 1 == word.size()) {
        arg += word[k];
        continue;
      }
      switch (word[++k]) {
        case 'u':
          arg += uri;
          break;
        case 'i':
          arg += input;
          break;
        case 'o':
          arg += output;
          break;
        case 's':
          arg += std::to_string(size);
          break;
        case '%':
          arg += '%';
          break;
        default:
          break;  // unknown codes stand for nothing
      }
    }
    args.push_back(std::move(arg));
  }
  g_strfreev(words);
  return args;
}

namespace {

// The chain of one file, its first decode sent at its start.
class ThumbnailChain final : public BegunThumbnail {
 public:
  // Each early return leaves usable_ false, and finish then returns an invalid image without
  // further work. The first decode is either the cached thumbnail or the file itself with the
  // handler its name suggests.
  ThumbnailChain(const wxString& path, int pixels, const CancelToken& cancel,
                 const BegunThumbnail* before)
      : path_(path), pixels_(pixels) {
    if (path.empty() || pixels < 1) return;
    file_ = toFileName(path);
    struct stat st {};
    // Only regular files: a FIFO or a device would block the reader.
    if (!isRegularFile(file_, st)) return;
    uri_ = thumbnailUri(path);
    if (uri_.empty()) return;
    modified_ = st.st_mtime;
    // The decode of the chain begun before, if it is still outstanding, is handed to the decoder
    // along with the new one; it is null once that chain has been collected.
    const PendingPicture* behind = before != nullptr ? before->decoding() : nullptr;
    std::string cached;
    flavour_ = currentCachedThumbnail(uri_, modified_, pixels, 0, cached);
    if (flavour_ < kFlavourCount) {
      // The bytes are copied for the decoder as it is sent.
      decode_ = PictureDecoder::instance().submit(
          fittedRequest(PictureSource::bytes(cached), wxBITMAP_TYPE_PNG, pixels * 2), cancel,
          behind);
      decoding_ = true;
    } else if (wxImageHandler* handler = handlerOfName(path)) {
      decode_ = PictureDecoder::instance().submit(
          ownDecodersRequest(path, handler->GetType(), pixels), cancel, behind);
      decoding_ = true;
      // Tells finish that the result comes from the file's own handler, so the cache and that
      // handler need not be tried again.
      named_ = true;
    }
    // Set even when no decode was sent: finish then goes straight to the system thumbnailers.
    usable_ = true;
  }

  // Collects the first decode and goes down the remaining steps until one gives a picture. A
  // cached thumbnail that failed leads to the next flavours, then to the program's decoders; a
  // named decode that failed leads only to a look at the content.
  wxImage finish(const CancelToken& cancel) override {
    if (!usable_) return {};
    wxImage picture;
    if (decoding_) {
      // Cleared before decode_ is moved away, so decoding() no longer hands out the emptied object
      // and a second finish would not collect it again.
      decoding_ = false;
      const PictureResult first = PictureDecoder::instance().collect(std::move(decode_), cancel);
      if (named_) {
        picture = afterNamedHandler(path_, pixels_, cancel, first);
      } else {
        if (first.ok()) picture = first.image;
        if (!picture.IsOk())
          picture = fromThumbnailCache(uri_, modified_, pixels_, cancel, flavour_ + 1);
        if (!picture.IsOk()) picture = fromOwnDecoders(path_, pixels_, cancel);
      }
    }
    if (!picture.IsOk()) picture = fromSystemThumbnailers(file_, uri_, pixels_, cancel);
    if (!picture.IsOk()) return {};
    return fitThumbnail(picture, pixels_);
  }

  // The pointer refers into this chain, so it holds only while the chain lives and has not been
  // finished.
  const PendingPicture* decoding() const override { return decoding_ ? &decode_ : nullptr; }

 private:
  wxString path_;
  int pixels_ = 0;
  std::string file_;
  std::string uri_;
  std::int64_t modified_ = 0;
  bool usable_ = false;
  std::size_t flavour_ = kFlavourCount;
  bool named_ = false;
  bool decoding_ = false;
  PendingPicture decode_;
};

}  // namespace

std::unique_ptr<BegunThumbnail> beginThumbnail(const wxString& path, int pixels,
                                               const CancelToken& cancel,
                                               const BegunThumbnail* before) {
  return std::make_unique<ThumbnailChain>(path, pixels, cancel, before);
}

// Does both halves at once, so the caller waits for the whole chain.
wxImage makeThumbnail(const wxString& path, int pixels, const CancelToken& cancel) {
  return beginThumbnail(path, pixels, cancel)->finish(cancel);
}

namespace detail {

// The constructor decides how run works: with a maker each job is done in one call, with a
// beginner the jobs overlap.
ShellThumbnailer::ShellThumbnailer(Maker maker) : maker_(std::move(maker)) {}

ShellThumbnailer::ShellThumbnailer(Beginner beginner) : beginner_(std::move(beginner)) {}

ShellThumbnailer::~ShellThumbnailer() { stop(); }

ShellThumbnailer& ShellThumbnailer::instance() {
  static ShellThumbnailer thumbnailer;
  return thumbnailer;
}

void ShellThumbnailer::request(const wxString& path, int pixels,
                               std::function<void(wxImage)> done) {
  std::unique_lock lock(mutex_);
  if (stopping_.cancelled()) {
    lock.unlock();
    return;  // dropped: done goes away unanswered
  }
  queue_.push_back(ThumbnailJob{path, pixels, std::move(done)});
  // The thread starts with the first request. Testing and starting it under the mutex keeps two
  // callers from starting two.
  if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
  // Unlocked before the notification so that the woken worker does not run into a mutex still held
  // here.
  lock.unlock();
  wake_.notify_one();
}

// Discards waiting jobs unanswered and waits for the worker. The join is outside the lock because
// run needs the mutex to notice the stop, and the dropped callbacks are likewise destroyed after
// it is released. A second call, as from the destructor, finds nothing to join.
void ShellThumbnailer::stop() {
  std::deque<ThumbnailJob> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_.cancel();
    dropped.swap(queue_);
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

bool ShellThumbnailer::workerStarted() const {
  std::lock_guard lock(mutex_);
  return worker_.joinable();
}

// With a beginner, two jobs overlap. If A is alone in the queue, the first round begins it and
// answers nothing; if B has arrived by the next round, B is begun, then A is finished and
// answered; with the queue empty after that, the following round finishes B.
void ShellThumbnailer::run() {
  // The job begun and not yet finished (a beginner's only).
  std::unique_ptr<BegunThumbnail> begun;
  ThumbnailJob begunJob;
  for (;;) {
    ThumbnailJob job;
    bool taken = false;
    {
      std::unique_lock lock(mutex_);
      // Waits only when nothing is begun; otherwise the begun job would stay unanswered until
      // another request came in.
      if (begun == nullptr)
        wake_.wait(lock, [this] { return stopping_.cancelled() || !queue_.empty(); });
      if (stopping_.cancelled()) return;
      if (!queue_.empty()) {
        job = std::move(queue_.back());  // newest first: what the user scrolled to last
        queue_.pop_back();
        taken = true;
      }
    }
    wxImage made;
    ThumbnailJob answered;
    bool madeOne = false;
    if (maker_) {
      if (!taken) continue;
      made = maker_(job.path, job.pixels, stopping_.token());
      answered = std::move(job);
      madeOne = true;
    } else {
      // The job taken is begun before the one begun earlier is finished.
      std::unique_ptr<BegunThumbnail> next;
      // The earlier job is passed along and must still exist here, which is why begun is replaced
      // only after its finish below.
      if (taken) next = beginner_(job.path, job.pixels, stopping_.token(), begun.get());
      if (begun != nullptr) {
        made = begun->finish(stopping_.token());
        answered = std::move(begunJob);
        madeOne = true;
      }
      begun = std::move(next);
      begunJob = std::move(job);
      // The first job after an idle time is merely begun, so there is no answer to post yet.
      if (!madeOne) continue;
    }
    // Only this shared holder refers to the picture once the worker lets go of it, so the
    // toolkit's unsynchronised reference count is never touched by two threads.
    auto picture = std::make_shared<wxImage>(std::move(made));
    // stop() cancels under the same mutex, so no answer can be posted after it has done so.
    std::unique_lock lock(mutex_);
    if (stopping_.cancelled() || wxTheApp == nullptr) return;
    wxTheApp->CallAfter([done = std::move(answered.done), picture]() { done(*picture); });
  }
}

// Requests that cannot give a picture are answered at once on the caller's own thread, before this
// returns; others are answered later from the event loop, so callers must cope with both.
void requestShellThumbnail(const wxString& path, int pixels, std::function<void(wxImage)> done) {
  if (pixels < 1 || path.empty()) {
    if (done) done(wxImage());
    return;
  }
  ShellThumbnailer::instance().request(path, pixels, std::move(done));
}

}  // namespace detail
}  // namespace tsl
