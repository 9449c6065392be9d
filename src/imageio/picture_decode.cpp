#include "imageio/picture_decode.h"

#include "imageio/beyond_bounds.h"
#include "imageio/image_handlers.h"
#include "imageio/positioned_input_stream.h"
#include "imageio/resample_image.h"

#include <wx/imagbmp.h>
#include <wx/imagtiff.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/stream.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tsl {

namespace {

// The handlers read through this buffer: few calls into the file, and a stop request seen
// within one buffer's worth of decoding.
constexpr std::size_t kDecodeReadBuffer = 65536;

// The descriptor's bytes (pread), failing every read once the stop word is set.
class DescriptorInputStream final : public PositionedInputStream {
 public:
  DescriptorInputStream(int fd, std::int64_t length, const std::atomic<std::uint32_t>* stop)
      : PositionedInputStream(length), fd_(fd), stop_(stop) {}

  bool stopped() const { return stopped_; }
  bool failed() const { return failed_; }

 protected:
  std::int64_t readAt(std::int64_t offset, void* buffer, std::size_t size) override {
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed) != 0) {
      stopped_ = true;
      return -1;
    }
    const std::int64_t length = GetLength();
    if (offset >= length) return 0;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(length - offset, size));
    ssize_t got;
    do {
      got = ::pread(fd_, buffer, want, offset);
    } while (got < 0 && errno == EINTR);
    if (got < 0) failed_ = true;
    return got;
  }

 private:
  int fd_;
  const std::atomic<std::uint32_t>* stop_;
  bool stopped_ = false;
  bool failed_ = false;
};

wxSize fittedSize(const wxSize& picture, const wxSize& box) {
  if (picture.x < 1 || picture.y < 1 || box.x < 1 || box.y < 1) return picture;
  const double scale =
      std::min(static_cast<double>(box.x) / picture.x, static_cast<double>(box.y) / picture.y);
  if (scale >= 1) return picture;
  return {std::max(1, static_cast<int>(picture.x * scale)),
          std::max(1, static_cast<int>(picture.y * scale))};
}

constexpr char kTypeCarrierMime[] = "application/x-tessaline-picture-type";

// The picture whose type the carrier's load gives (one call at a time per thread).
thread_local const wxImage* carriedPicture = nullptr;

// A handler of WebP's type that reads nothing: a load through it makes the image the carried
// picture, and the toolkit's load then gives it the handler's type without asserting.
class PictureTypeCarrier : public wxImageHandler {
 public:
  PictureTypeCarrier() {
    SetName("Tessaline picture type");
    SetExtension("tessaline-picture-type");
    SetType(static_cast<wxBitmapType>(wxBITMAP_TYPE_MAX));
    SetMimeType(kTypeCarrierMime);
  }
  bool LoadFile(wxImage* image, wxInputStream&, bool, int) override {
    if (carriedPicture == nullptr) return false;
    *image = *carriedPicture;
    return true;
  }

 protected:
  bool DoCanRead(wxInputStream&) override { return false; }
};

// No bytes and no seeking, so that the toolkit does not ask the carrier whether it can read.
class NothingStream : public wxInputStream {
 public:
  bool IsSeekable() const override { return false; }

 protected:
  size_t OnSysRead(void*, size_t) override {
    m_lasterror = wxSTREAM_EOF;
    return 0;
  }
};

thread_local bool beyondBounds = false;

}  // namespace

void markBeyondBounds() { beyondBounds = true; }

bool takeBeyondBounds() { return std::exchange(beyondBounds, false); }

void registerPictureTypeCarrier() {
  if (wxImage::FindHandlerMime(kTypeCarrierMime) != nullptr) return;
  // AddHandler refuses a second handler of a type; the carrier is never found by its type
  // (WebP's own handler comes first) nor by content.
  wxImage::GetHandlers().Append(new PictureTypeCarrier);
}

void setPictureType(wxImage& image, wxBitmapType type) {
  if (!image.IsOk()) return;
  if (type != wxBITMAP_TYPE_MAX) {
    image.SetType(type);
    return;
  }
  if (wxImage::FindHandlerMime(kTypeCarrierMime) == nullptr) return;
  const wxImage source = image;
  carriedPicture = &source;
  wxImage typed;
  NothingStream nothing;
  wxLogNull quiet;
  const bool carried = typed.LoadFile(nothing, wxString(kTypeCarrierMime), -1);
  carriedPicture = nullptr;
  if (carried && typed.IsOk()) image = typed;
}

const std::vector<wxString>& pictureOptionNames() {
  static const std::vector<wxString> names = {
      wxIMAGE_OPTION_RESOLUTIONX,     wxIMAGE_OPTION_RESOLUTIONY,
      wxIMAGE_OPTION_RESOLUTIONUNIT,  wxIMAGE_OPTION_ORIGINAL_WIDTH,
      wxIMAGE_OPTION_ORIGINAL_HEIGHT, wxIMAGE_OPTION_BITSPERSAMPLE,
      wxIMAGE_OPTION_SAMPLESPERPIXEL, wxIMAGE_OPTION_TIFF_PHOTOMETRIC,
      wxIMAGE_OPTION_COMPRESSION,     wxIMAGE_OPTION_CUR_HOTSPOT_X,
      wxIMAGE_OPTION_CUR_HOTSPOT_Y,   wxString("PngDescription"),
      wxString(kImageOptionCutShort)};
  return names;
}

PictureResult decodePictureHere(int fd, const PictureDecodeParams& params,
                                const std::atomic<std::uint32_t>* stop) {
  PictureResult result;
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size < 0) {
    result.failure = PictureFailure::Unreadable;
    return result;
  }
  DescriptorInputStream raw(fd, info.st_size, stop);
  wxBufferedInputStream stream(raw, kDecodeReadBuffer);
  wxLogNull quiet;
  wxImage image;
  const bool fitting = params.want != PictureWant::Full && params.box.x > 0 && params.box.y > 0;
  if (fitting) {
    image.SetOption(wxString("TslFitWidth"), params.box.x);
    image.SetOption(wxString("TslFitHeight"), params.box.y);
  }
  // The toolkit's GIF reader takes an index beyond the file's frames for one of them and reads
  // past its frame list: a later image is asked for only once the file is known to hold it.
  if (params.index < -1 ||
      (params.index > 0 &&
       (wxImage::GetImageCount(stream, params.type) <= params.index || stream.SeekI(0) != 0))) {
    result.failure = raw.stopped() ? PictureFailure::Cancelled : PictureFailure::Undecodable;
    return result;
  }
  takeBeyondBounds();
  const bool loaded = image.LoadFile(stream, params.type, params.index) && image.IsOk();
  // A handler that turned the picture down for its size may have been one of several asked.
  const bool beyond = takeBeyondBounds();
  if (!loaded) {
    result.failure = raw.stopped()  ? PictureFailure::Cancelled
                     : raw.failed() ? PictureFailure::Unreadable
                     : beyond       ? PictureFailure::OverLimits
                                    : PictureFailure::Undecodable;
    return result;
  }
  PictureFacts& facts = result.facts;
  facts.type = image.GetType();
  facts.width = image.HasOption(wxIMAGE_OPTION_ORIGINAL_WIDTH)
                    ? image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_WIDTH)
                    : image.GetWidth();
  facts.height = image.HasOption(wxIMAGE_OPTION_ORIGINAL_HEIGHT)
                     ? image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_HEIGHT)
                     : image.GetHeight();
  if (facts.width < image.GetWidth() || facts.height < image.GetHeight()) {
    facts.width = image.GetWidth();
    facts.height = image.GetHeight();
  }
  facts.hasAlpha = image.HasAlpha();
  facts.hasMask = image.HasMask();
  if (params.countFrames && stream.SeekI(0) == 0)
    facts.frames = std::max(1, wxImage::GetImageCount(stream, facts.type));
  if (params.want == PictureWant::FactsOnly) return result;

  const wxSize size = image.GetSize();
  const wxSize shown = fitting ? fittedSize(size, params.box) : size;
  if (shown != size) {
    wxImage reduced = resampleImage(image, shown.x, shown.y);
    if (!reduced.IsOk()) {
      result.failure = PictureFailure::Undecodable;
      return result;
    }
    setPictureType(reduced, image.GetType());
    for (const wxString& name : pictureOptionNames())
      if (image.HasOption(name)) reduced.SetOption(name, image.GetOption(name));
    image = reduced;
  }
  image.SetOption(wxIMAGE_OPTION_ORIGINAL_WIDTH, facts.width);
  image.SetOption(wxIMAGE_OPTION_ORIGINAL_HEIGHT, facts.height);
  result.image = image;
  return result;
}

}  // namespace tsl
