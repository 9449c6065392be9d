// Turning untrusted picture bytes into pixels, away from the program: every picture a view shows
// (the quick view, the picture viewer, thumbnails, icon sheets, cover and card tiles) is decoded
// by one decoder process of the program's own (tessaline-decoder, installed beside the program),
// which runs under limits the kernel keeps: a fixed memory budget, a CPU time per picture, no
// new privileges, only its own descriptors and a system-call filter that leaves it reading what
// it was handed and writing its answer. A picture that needs more than the budget, loops, or
// crashes a decoder library costs that process, never the program: the caller gets a failure
// kind, and the next picture starts a new decoder.
//
// Threading and lifetime: PictureDecoder is process-wide (instance()), created at its first use and
// never destroyed, so a worker that is still decoding at exit never finds it gone. decode() may be
// called from any thread except the GUI thread: it blocks until the answer is in (or the caller's
// stop request ended it); submit() and collect() are its two halves, for a caller that sends its
// next picture before it collects the one before (see submit()). Decodes run in two lanes, each
// with decoder processes of its own (PictureLane): the pictures the user looks at, and the icons
// and thumbnails of rows, so a row's icon never holds the picture under the cursor, and the
// background lane sends nothing new while a picture of the shown lane is wanted (submitted and not
// yet collected), so a page of thumbnails never holds the picture the user looks at either. In a
// lane decodes run one at a time, in the order callers reach it; a caller waiting its turn still
// sees its stop request within 20 ms. A stopped decode of the shown lane gives way at once (within
// half a millisecond): its decoder is killed, and the picture after it goes to a second decoder
// that the lane starts once a decode has been at work 50 ms (the decode that started the lane's
// decoder starts it when it ends, or 250 ms in), and that decodes two small pictures of its own as
// soon as it is started, so that the first picture it is given waits neither for its start nor for
// its libraries' first use. A lane's decoder is started by its first decode, not before, reused by
// the ones after, and started again by the decode after one in which it died or was ended. The
// processes end by themselves when the program does (their sockets close, and the kernel ends them
// with their parent).
//
// Where the decoder is found: beside the running executable; the test and benchmark programs,
// which live elsewhere in the build tree, find the one the build made.
#pragma once

#include "core/cancel_token.h"

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tsl {

// The memory a single decode may use (the decoder's heap and private mappings, the decoded
// picture included); a picture needing more is not shown, and the README says so.
inline constexpr std::int64_t kPictureDecodeBudgetMb = 1536;
// The processor time a single decode may use.
inline constexpr int kPictureDecodeCpuSeconds = 20;

// Where the bytes come from. The decoder is handed an open descriptor and reads it from offset
// 0 to its end with position-free reads, so a descriptor shared with the caller keeps its own
// offset; it never opens a path itself.
class PictureSource {
 public:
  PictureSource() = default;
  // The file at path (links followed), opened read-only by the caller's side for this decode.
  static PictureSource file(const wxString& path);
  // A descriptor the caller keeps open until decode() returns (a file, a member's spill file,
  // a memfd); not closed by the decoder.
  static PictureSource descriptor(int fd);
  // Bytes in memory (a member's content): copied once into a sealed memfd for the decode. The
  // caller keeps them alive until decode() returns.
  static PictureSource bytes(const void* data, std::size_t size);
  static PictureSource bytes(const std::string& data) { return bytes(data.data(), data.size()); }

  enum class Kind { None, Path, Descriptor, Bytes };
  Kind kind() const { return kind_; }
  const wxString& path() const { return path_; }
  int fd() const { return fd_; }
  const void* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  Kind kind_ = Kind::None;
  wxString path_;
  int fd_ = -1;
  const void* data_ = nullptr;
  std::size_t size_ = 0;
};

// What the caller wants of the picture.
enum class PictureWant {
  // The picture reduced (same shape, area averaged) to fit within PictureRequest::box; one
  // that fits already comes at its own size, never enlarged. The decoders that can decode
  // reduced do (JPEG at 1/2..1/8, SVG, QOI, TIFF, WebP), so a large picture shown small costs
  // little; the facts still give the full size.
  Fitted,
  // The whole picture at its own size, when it decodes within the budget.
  Full,
  // Only the facts: no pixels cross (the decode itself still happens).
  FactsOnly,
};

// Whom a picture is for, which decides the decoders it waits for.
enum class PictureLane {
  // The picture the user looks at: the quick view, the viewer window, an icon sheet, a cover.
  Shown,
  // A row's icon or thumbnail, decoded while the user may be looking at another picture.
  Background,
};

struct PictureRequest {
  PictureSource source;
  PictureLane lane = PictureLane::Shown;
  PictureWant want = PictureWant::Fitted;
  // Fitted only: the box in pixels; a box with a side below 1 means no reduction (as Full).
  wxSize box{0, 0};
  // Which image of a file that holds several: an animation's frame (GIF, animated cursor), an
  // icon or cursor file's directory entry, a TIFF's page, counted from 0. -1 is the handler's
  // own choice: the first frame or page, and for an icon file the entry the toolkit prefers
  // (the largest, then the deepest).
  int index = -1;
  // The handler to decode with; wxBITMAP_TYPE_ANY asks every registered handler by content
  // (the camera raw handler first).
  wxBitmapType type = wxBITMAP_TYPE_ANY;
  // Also count the images in the file (PictureFacts::frames); costs a second pass over it.
  bool countFrames = false;
};

// Why there is no picture.
enum class PictureFailure {
  None,
  // The source could not be opened or read (gone, no permission, no regular file).
  Unreadable,
  // No handler recognises the bytes, or the decoder found them damaged or cut short.
  Undecodable,
  // The decode needed more memory than the budget or more processor time than allowed: the
  // view says the picture could not be shown within the limits.
  OverLimits,
  // The decoder process died while decoding (a crash in a decoder library, or it was killed
  // from outside); the picture may be damaged. The next decode starts a new process.
  DecoderLost,
  // The caller's stop request ended the decode.
  Cancelled,
  // No decoder could be started (its program is missing or cannot run).
  Unavailable,
};

// A short English text for the failure, for logs and test messages.
const char* pictureFailureName(PictureFailure failure);

// What the decode found out; set whenever failure is None.
struct PictureFacts {
  // The handler that decoded it (wxBITMAP_TYPE_PNG, kBitmapTypeWebp …).
  wxBitmapType type = wxBITMAP_TYPE_INVALID;
  // The picture's (or the chosen frame's) full size, whatever size the pixels came at.
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
  bool hasMask = false;
  // The images in the file, when countFrames asked for it; 0 otherwise.
  int frames = 0;
};

struct PictureResult {
  PictureFailure failure = PictureFailure::None;
  PictureFacts facts;
  // Fitted and Full: the pixels, of type facts.type, with the options the handler set that the
  // views read: wxIMAGE_OPTION_RESOLUTIONX/Y and RESOLUTIONUNIT, wxIMAGE_OPTION_BITSPERSAMPLE,
  // SAMPLESPERPIXEL, TIFF_PHOTOMETRIC and COMPRESSION, the cursor hot spot
  // (wxIMAGE_OPTION_CUR_HOTSPOT_X/Y), "PngDescription", kImageOptionCutShort (a file that ends
  // before its picture); and always wxIMAGE_OPTION_ORIGINAL_WIDTH
  // and ORIGINAL_HEIGHT, the full size (= facts.width/height). A mask colour and alpha as the
  // handler left them. Invalid for FactsOnly and on failure.
  wxImage image;

  bool ok() const { return failure == PictureFailure::None; }
};

// What the decoder's confinement leaves it, as seen from inside (for the tests): each field is
// the errno its attempt ended with, 0 when it succeeded.
struct DecoderConfinement {
  bool answered = false;  // false: no decoder could be asked
  int openFile = 0;       // opening a file read-only
  int statPath = 0;       // asking after a file by its path (fstatat with AT_EMPTY_PATH)
  int openSocket = 0;     // making an Internet socket
  int spawnProcess = 0;   // starting a process (fork)
  bool noNewPrivileges = false;
  std::int64_t dataLimitBytes = -1;  // RLIMIT_DATA as set (-1: unlimited, e.g. under ASan)
  int extraDescriptors = 0;          // open descriptors beyond its socket and the standard three
  bool fontReads = false;  // reads held by the kernel to the font files, which it may open
  int fontFiles = 0;       // how many font files it may read
  int openFont = -1;       // opening one of them read-only (-1: there is none)
};

// A decode sent and not yet collected (PictureDecoder::submit). Used by one thread at a time;
// one that goes uncollected is dropped: its answer is not waited for, and the decoder is asked
// to stop on it once no decode sent after it is wanted.
class PendingPicture {
 public:
  PendingPicture();
  PendingPicture(PendingPicture&& other) noexcept;
  PendingPicture& operator=(PendingPicture&& other) noexcept;
  ~PendingPicture();

  struct State;

 private:
  friend class PictureDecoder;
  std::unique_ptr<State> state_;
};

class PictureDecoder {
 public:
  static PictureDecoder& instance();

  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;

  // Decodes as the request says. A stop request reaches a running decode within a few
  // milliseconds (the decoder's reads fail from then on); a decoder that does not answer within
  // a grace period after it is ended (SIGKILL) and restarted by the next decode.
  PictureResult decode(const PictureRequest& request, const CancelToken& cancel = {});

  // decode() in two halves, for a caller that decodes picture after picture: it submits the
  // next request before it collects the one before, so the decoder finds the next picture
  // waiting as it finishes one, and the caller's work on an answer runs while the next picture
  // decodes. submit() waits for the lane's turn as decode() does (cancel ends that wait), sends
  // the request and returns. behind is the caller's own uncollected decode of the same lane: in
  // the background lane, when no other caller waits for it, the request goes to the same
  // decoder right behind it (a lane still decodes one picture at a time); otherwise it is sent
  // once that one is collected. Collect in the order submitted. A descriptor source stays open
  // until collect() returns (a decoder that dies before it took a request gets it again).
  PendingPicture submit(const PictureRequest& request, const CancelToken& cancel = {},
                        const PendingPicture* behind = nullptr);
  // Waits for the submitted decode's answer; a stop request reaches it as it reaches decode().
  PictureResult collect(PendingPicture&& pending, const CancelToken& cancel = {});

  // The id of the decoder process that took the lane's last request while it runs; 0 before
  // the first decode and after it died.
  int processId(PictureLane lane = PictureLane::Shown) const;
  // Asks the decoder to try what its confinement should forbid (starting it when none runs).
  DecoderConfinement probeConfinement();
  // Asks the decoder to take and touch megabytes of memory and hold it for a second, as a decode
  // would (for the tests of the budget): None when it could, OverLimits when the budget ended it.
  PictureFailure probeMemory(std::int64_t megabytes);
  // Asks the decoder to use processor time under a limit of seconds (at most a picture's), as a
  // decode that never ends would (for the tests of the limit): OverLimits when the limit ended
  // it, None when it did not.
  PictureFailure probeProcessorTime(int seconds);
  // Asks the decoder to log a toolkit warning, as one of its libraries would (for the tests of
  // the relay of its messages into the program's log).
  PictureFailure probeToolkitWarning();

  struct State;

 private:
  PictureDecoder();
  ~PictureDecoder() = delete;

  std::unique_ptr<State> state_;
};

}  // namespace tsl
