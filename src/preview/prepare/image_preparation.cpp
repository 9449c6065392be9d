#include "preview/prepare/image_preparation.h"

#include "formats/pictures/exif.h"
#include "imageio/image_format_description.h"
#include "imageio/image_handlers.h"
#include "imageio/picture_decode.h"
#include "imageio/positioned_input_stream.h"
#include "preview/prepare/preview_preparation.h"
#include "imageio/exif_orientation.h"
#include "imageio/resample_image.h"
#include "archive/archive_input.h"

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/stream.h>

#include <algorithm>
#include <string>

namespace tsl {

namespace {

// The toolkit's handlers read through this buffer: large enough that a decode makes few
// calls into the file, small enough that a stop request is seen within a few milliseconds.
constexpr std::size_t kImageReadBuffer = 65536;

// The request's input as a toolkit stream with a read position of its own, so that the
// handlers' seeks and the other readers of the same input do not disturb each other.
class OpenFileStream final : public PositionedInputStream {
 public:
  explicit OpenFileStream(ArchiveInput& input)
      : PositionedInputStream(input.size()), input_(input) {}

 protected:
  std::int64_t readAt(std::int64_t offset, void* buffer, std::size_t size) override {
    if (input_.position() != offset && !input_.seek(offset)) return -1;
    return input_.read(buffer, size);
  }

 private:
  ArchiveInput& input_;
};

// Passes reads through until the job is asked to stop; from then on every read fails, which
// makes the toolkit's decoder give up at its next read.
class CancellableInputStream : public wxFilterInputStream {
 public:
  CancellableInputStream(wxInputStream& stream, const CancelToken& cancel)
      : wxFilterInputStream(stream), cancel_(cancel) {}

  wxFileOffset GetLength() const override { return m_parent_i_stream->GetLength(); }
  bool IsSeekable() const override { return m_parent_i_stream->IsSeekable(); }

 protected:
  size_t OnSysRead(void* buffer, size_t size) override {
    if (cancel_.cancelled()) {
      m_lasterror = wxSTREAM_READ_ERROR;
      return 0;
    }
    const size_t got = m_parent_i_stream->Read(buffer, size).LastRead();
    m_lasterror = m_parent_i_stream->GetLastError();
    return got;
  }
  wxFileOffset OnSysSeek(wxFileOffset offset, wxSeekMode mode) override {
    return m_parent_i_stream->SeekI(offset, mode);
  }
  wxFileOffset OnSysTell() const override { return m_parent_i_stream->TellI(); }

 private:
  const CancelToken& cancel_;
};

// The decoders' stream stack over the request's content.
struct PreviewImageStreams {
  std::unique_ptr<wxInputStream> content;
  std::unique_ptr<CancellableInputStream> cancellable;
  std::unique_ptr<wxBufferedInputStream> buffered;
};

bool openImageStreams(PreviewRequest& request, const CancelToken& cancel,
                      PreviewImageStreams& streams) {
  streams.content = openPreviewImageStream(request);
  if (!streams.content || !streams.content->IsOk()) return false;
  streams.cancellable = std::make_unique<CancellableInputStream>(*streams.content, cancel);
  streams.buffered =
      std::make_unique<wxBufferedInputStream>(*streams.cancellable, kImageReadBuffer);
  return true;
}

bool isIconFile(PreviewRequest& request) {
  std::unique_ptr<wxInputStream> stream = openPreviewImageStream(request);
  IconDirectory directory;
  return stream && readIconDirectory(*stream, directory) && !directory.entries.empty();
}

// Turning makes a new picture, which would lose what the decoder told about the file (its
// type, density, full size): the view reads those, so they go across, turned with it.
void turnUpright(wxImage& image, std::uint32_t orientation) {
  if (orientation < 2 || orientation > 8) return;
  const bool across = orientation >= 5;
  const wxBitmapType type = image.GetType();
  struct Pair {
    wxString x;
    wxString y;
  };
  const Pair pairs[] = {{wxIMAGE_OPTION_RESOLUTIONX, wxIMAGE_OPTION_RESOLUTIONY},
                        {wxIMAGE_OPTION_ORIGINAL_WIDTH, wxIMAGE_OPTION_ORIGINAL_HEIGHT}};
  wxString values[2][2];
  bool present[2][2] = {};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      const wxString& name = j == 0 ? pairs[i].x : pairs[i].y;
      present[i][j] = image.HasOption(name);
      if (present[i][j]) values[i][j] = image.GetOption(name);
    }
  }
  const bool unit = image.HasOption(wxIMAGE_OPTION_RESOLUTIONUNIT);
  const wxString unitValue = unit ? image.GetOption(wxIMAGE_OPTION_RESOLUTIONUNIT) : wxString();

  applyExifOrientation(image, orientation);

  setPictureType(image, type);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      const int from = across ? 1 - j : j;
      if (present[i][from]) image.SetOption(j == 0 ? pairs[i].x : pairs[i].y, values[i][from]);
    }
  if (unit) image.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, unitValue);
}

}  // namespace

wxSize previewFitSize(const wxSize& picture, const wxSize& box) {
  if (picture.x < 1 || picture.y < 1 || box.x < 1 || box.y < 1) return picture;
  const double scale =
      std::min(static_cast<double>(box.x) / picture.x, static_cast<double>(box.y) / picture.y);
  if (scale <= 0 || scale >= 1) return picture;
  return {std::max(1, static_cast<int>(picture.x * scale)),
          std::max(1, static_cast<int>(picture.y * scale))};
}

std::unique_ptr<wxInputStream> openPreviewImageStream(PreviewRequest& request) {
  if (request.bytes)
    return std::make_unique<wxMemoryInputStream>(request.bytes->data(), request.bytes->size());
  ArchiveInput* input = openPreviewInput(request);
  if (input == nullptr) return nullptr;
  return std::make_unique<OpenFileStream>(*input);
}

namespace {

// The request's content as the decoder's source: held bytes, the file by its path, or (for an
// input of another kind, e.g. a scripted or spilled one) its bytes read here with the stop
// request seen between reads. False when there is no content or the stop request came.
bool pictureSourceFor(PreviewRequest& request, const CancelToken& cancel, std::string& copy,
                      PictureSource& source) {
  if (request.bytes) {
    source = PictureSource::bytes(*request.bytes);
    return true;
  }
  ArchiveInput* input = openPreviewInput(request);
  if (input == nullptr) return false;
  if (dynamic_cast<FileInput*>(input) != nullptr && !request.path.empty()) {
    source = PictureSource::file(request.path);
    return true;
  }
  const std::int64_t size = input->size();
  if (size < 0 || !input->seek(0)) return false;
  copy.clear();
  char buffer[65536];
  while (true) {
    if (cancel.cancelled()) return false;
    const std::int64_t got = input->read(buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) break;
    copy.append(buffer, static_cast<std::size_t>(got));
  }
  source = PictureSource::bytes(copy);
  return true;
}

}  // namespace

PictureFailure decodePreviewImage(PreviewRequest& request, wxImage& out, const CancelToken& cancel,
                                  wxBitmapType type) {
  std::string copy;
  PictureRequest picture;
  if (!pictureSourceFor(request, cancel, copy, picture.source))
    return cancel.cancelled() ? PictureFailure::Cancelled : PictureFailure::Unreadable;
  picture.type = type;
  // The box either way round: the picture may yet be turned upright by its EXIF orientation.
  const int box = std::max(request.viewSize.x, request.viewSize.y);
  if (box > 0) {
    picture.want = PictureWant::Fitted;
    picture.box = {box, box};
  } else {
    picture.want = PictureWant::Full;
  }
  PictureResult result = PictureDecoder::instance().decode(picture, cancel);
  if (cancel.cancelled()) return PictureFailure::Cancelled;
  if (!result.ok()) return result.failure;
  out = result.image;
  return PictureFailure::None;
}

bool loadPreviewImage(PreviewRequest& request, wxImage& out, const CancelToken& cancel,
                      wxBitmapType type) {
  return decodePreviewImage(request, out, cancel, type) == PictureFailure::None;
}

const char* pictureFailureMessage(PictureFailure failure) {
  switch (failure) {
    case PictureFailure::OverLimits:
      return "The picture could not be shown within the limits";
    case PictureFailure::DecoderLost:
      return "The picture could not be shown: it may be damaged";
    default:
      return "Cannot load image";
  }
}

void prepareImage(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel) {
  if (isIconFile(request)) {
    prepareIconSheet(request, result, cancel);
    return;
  }
  wxImage image;
  const PictureFailure failure = decodePreviewImage(request, image, cancel, wxBITMAP_TYPE_ANY);
  if (failure != PictureFailure::None) {
    result.showMessage(pictureFailureMessage(failure));
    return;
  }
  // A file that ended before its picture did is shown as far as it goes, and said to be cut.
  const bool cutShort = image.GetOptionInt(kImageOptionCutShort) != 0;
  if (!finishImage(image, request, result, cancel)) {
    result.showMessage("Cannot load image");
    return;
  }
  if (cutShort)
    result.notice = request.name +
                    " is cut short. Shown is the part of the picture it holds; the rest is grey.";
}

void prepareIconSheet(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel) {
  prepared::IconSheet sheet;
  std::shared_ptr<const std::string> bytes = request.bytes;  // the result carries them already
  if (!bytes) {
    std::string read;
    if (readPreviewBytes(request, read, cancel, kIconBytesLimit))
      bytes = result.bytes = std::make_shared<const std::string>(std::move(read));
  }
  // Every image is decoded here, reduced to the size the sheet shows it at.
  if (bytes && !decodeIconSheet(*bytes, cancel, sheet.pictures))
    sheet.pictures.failure = PictureFailure::Undecodable;
  result.shown = std::move(sheet);
}

namespace {

// What the view says above an SVG's source when its drawing failed.
const char* svgFailureNotice(PictureFailure failure) {
  switch (failure) {
    case PictureFailure::OverLimits:
      return "The drawing could not be shown within the limits: its source is shown";
    case PictureFailure::DecoderLost:
      return "The drawing could not be shown, it may be damaged: its source is shown";
    default:
      return "The drawing could not be drawn: its source is shown";
  }
}

}  // namespace

bool prepareSvg(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel) {
  wxImage image;
  const PictureFailure failure =
      decodePreviewImage(request, image, cancel, static_cast<wxBitmapType>(kBitmapTypeSvg));
  if (failure != PictureFailure::None) {
    if (failure != PictureFailure::Cancelled && !cancel.cancelled())
      result.notice = svgFailureNotice(failure);
    return false;
  }
  return finishImage(image, request, result, cancel);
}

bool finishImage(wxImage image, PreviewRequest& request, PreparedPreview& result,
                 const CancelToken& cancel) {
  prepared::Picture picture;
  ExifInfo exif;
  const std::string* head = nullptr;
  if (request.bytes) {
    const std::size_t count = std::min(request.bytes->size(), kExifBytesLimit);
    exif = readExif(reinterpret_cast<const std::uint8_t*>(request.bytes->data()), count);
    picture.sourceSize = static_cast<std::int64_t>(request.bytes->size());
    head = request.bytes.get();
  } else if (ArchiveInput* input = openPreviewInput(request)) {
    const std::int64_t size = std::max<std::int64_t>(input->size(), 0);
    auto bytes = std::make_shared<std::string>(
        std::min(static_cast<std::size_t>(size), kHeadBytesLimit), '\0');
    bytes->resize(static_cast<std::size_t>(input->readAtOffset(0, bytes->data(), bytes->size())));
    exif = readExif(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                    std::min(bytes->size(), kExifBytesLimit));
    picture.sourceSize = input->size();
    picture.headBytes = std::move(bytes);
    head = picture.headBytes.get();
  }
  long densityX = 0, densityY = 0;
  if (head && image.GetType() == wxBITMAP_TYPE_PNG &&
      pngDensity(reinterpret_cast<const std::uint8_t*>(head->data()), head->size(), densityX,
                 densityY)) {
    image.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, wxIMAGE_RESOLUTION_INCHES);
    image.SetOption(wxIMAGE_OPTION_RESOLUTIONX, static_cast<int>(densityX));
    image.SetOption(wxIMAGE_OPTION_RESOLUTIONY, static_cast<int>(densityY));
  }

  // A TIFF's orientation is its own directory's, which the decoder has turned it by.
  if (image.GetType() == wxBITMAP_TYPE_TIFF)
    exif.orientation = 0;
  else
    turnUpright(image, exif.orientation);
  if (cancel.cancelled()) return false;

  const wxSize size = image.GetSize();
  const wxSize shown = previewFitSize(size, request.viewSize);
  if (shown != size) {
    picture.scaledImage = resampleImage(image, shown.x, shown.y, cancel);
    if (cancel.cancelled() || !picture.scaledImage.IsOk()) return false;
  }
  picture.image = image;
  picture.exif = exif;
  result.shown = std::move(picture);
  return true;
}

bool prepareSniffedImage(PreviewRequest& request, PreparedPreview& result,
                         const CancelToken& cancel) {
  if (request.knownImage.has_value() && !*request.knownImage) return false;
  const bool icon = isIconFile(request);
  bool recognised = icon;
  if (!icon) {
    PreviewImageStreams streams;
    if (openImageStreams(request, cancel, streams)) {
      wxLogNull quiet;
      recognised = wxImage::CanRead(*streams.buffered);
    }
  }
  if (cancel.cancelled()) return false;
  result.isImageFact = recognised;
  if (!recognised) return false;
  if (icon) {
    prepareIconSheet(request, result, cancel);
    return true;
  }
  wxImage image;
  return loadPreviewImage(request, image, cancel, wxBITMAP_TYPE_ANY) &&
         finishImage(image, request, result, cancel);
}

}  // namespace tsl
