#include "viewers/image_view.h"

#include "core/job_control.h"
#include "core/preferences.h"
#include "formats/common/image_resampler.h"
#include "ui/popup_keys.h"
#include "imageio/resample_image.h"
#include "imageio/image_format_description.h"
#include "viewers/image_facts.h"
#include "viewers/painted_part.h"

#include <wx/dcbuffer.h>
#include <wx/geometry.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tsl {
namespace {

constexpr double kZoomEpsilon = 0.000001;
constexpr double kScaleEpsilon = 1e-9;

// Every view alive, so that a backdrop or information change made in one shows in all at once.
std::vector<ImageView*>& liveViews() {
  static std::vector<ImageView*> views;
  return views;
}

void repaintAll() {
  for (ImageView* view : liveViews()) view->Refresh(false);
}

std::vector<FloatingToolbar::Button> toolbarEntries() {
  return {
      {ImageView::kZoomOut,
       "Zoom out",
       "<circle cx=\"7\" cy=\"7\" r=\"4.5\"/><path d=\"M10.4 10.4L14 14M5 7h4\"/>",
       {}},
      {ImageView::kZoomIn,
       "Zoom in",
       "<circle cx=\"7\" cy=\"7\" r=\"4.5\"/><path d=\"M10.4 10.4L14 14M5 7h4M7 5v4\"/>",
       {}},
      {ImageView::kFit,
       "Fit to window",
       "<path d=\"M2 5V2h3M11 2h3v3M14 11v3h-3M5 14H2v-3\"/>"
       "<rect x=\"5.5\" y=\"4.5\" width=\"5\" height=\"7\" rx=\".5\"/>",
       {}},
      {ImageView::kActualSize,
       "Actual size",
       "<path d=\"M3 5.5L5 4v8M11 5.5L13 4v8\"/>"
       "<path d=\"M8 6.5v.01M8 10v.01\" style=\"stroke-width:2\"/>",
       {}},
      {0, nullptr, nullptr, {}},
      {ImageView::kRotateLeft,
       "Rotate left",
       "<path d=\"M3 9A5 5 0 1 0 4.46 5.46\"/><path d=\"M4.46 2.46v3h3\"/>",
       {}},
      {ImageView::kRotateRight,
       "Rotate right",
       "<path d=\"M13 9A5 5 0 1 1 11.54 5.46\"/><path d=\"M11.54 2.46v3h-3\"/>",
       {}},
      {0, nullptr, nullptr, {}},
      {ImageView::kHandTool,
       "Hand tool",
       "<path d=\"M5.5 8.5V4a1 1 0 0 1 2 0v3.5M7.5 7V3a1 1 0 0 1 2 0v4M9.5 7V4a1 1 0 0 1 2 "
       "0v4.5M11.5 6.5a1 1 0 0 1 2 0V10a4 4 0 0 1-4 4H9a4 4 0 0 1-3.3-1.7L3.2 8.9a1 1 0 0 1 "
       "1.6-1.2l.7.8\"/>",
       {}},
      {0, nullptr, nullptr, {}},
      {ImageView::kBackground,
       "Background",
       "<circle cx=\"8\" cy=\"8\" r=\"5.5\"/>"
       "<path d=\"M8 2.5a5.5 5.5 0 0 1 0 11z\" style=\"fill:currentColor\"/>",
       {}},
      {ImageView::kImageInfo,
       "Image info",
       "<circle cx=\"8\" cy=\"8\" r=\"6\"/><path d=\"M8 7.5v4M8 5v.01\"/>",
       {}},
  };
}

int shownSide(int side, double zoom) { return std::max(1, static_cast<int>(side * zoom)); }

// Each new copy asked for is this much larger than the view needs now, so that zooming in step
// by step does not decode the picture again at every step.
constexpr double kSharperHeadroom = 2.0;

// A bitmap is made while painting when that reads at most this many pixels of the copy held:
// a copy of 2^20 pixels took 4 ms in a debug build with the address sanitiser, and as long again
// for the fresh memory it fills. An area-average reduction costs far more for each pixel it
// reads (a reduction of 1600x1600 took 130-180 ms in that build), so only smaller parts are
// reduced while painting. A larger bitmap is made on a thread of its own while the view shows
// a stand-in.
constexpr std::int64_t kPaintNowPixels = std::int64_t{1} << 20;
constexpr std::int64_t kQuickReductionPixels = std::int64_t{1} << 17;
// The stand-in is the bitmap shown before, of the same picture and turn, drawn where its part
// goes at the size now shown; or, when it covers too little of the window, a coarse one of at
// most this many pixels, picked one for each, and drawn scaled.
constexpr std::int64_t kCoarsePixels = std::int64_t{1} << 18;

// The part of the copy held (held pixels) that shows the rectangle `area` of the picture shown
// at `shown` (shown pixels from its corner), with one more pixel around it that a scaled
// drawing blends the edge with.
wxRect heldPart(const wxRect& area, const wxSize& held, const wxSize& shown) {
  const double sx = static_cast<double>(held.x) / shown.x;
  const double sy = static_cast<double>(held.y) / shown.y;
  const int x0 = std::max(0, static_cast<int>(std::floor(area.x * sx)) - 1);
  const int y0 = std::max(0, static_cast<int>(std::floor(area.y * sy)) - 1);
  const int x1 = std::min(held.x, static_cast<int>(std::ceil((area.x + area.width) * sx)) + 1);
  const int y1 = std::min(held.y, static_cast<int>(std::ceil((area.y + area.height) * sy)) + 1);
  return wxRect(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0));
}

}  // namespace

// A bitmap of part of the copy held, the part itself or reduced sharply to a size, made on a
// thread of its own and handed back ready to paint. The reference to the copy taken here, on the
// GUI thread, keeps the planes the worker reads alive and unchanged until the worker has
// stopped; the worker touches no toolkit object (an image's reference count is not
// thread-safe).
class PartMaking {
 public:
  using Done = std::function<void(std::shared_ptr<PaintedPart>)>;

  PartMaking(wxEvtHandler* owner, const wxImage& held, const wxRect& part, const wxSize& size,
             Done done)
      : owner_(owner),
        held_(held),
        planes_(planesOf(held)),
        part_(part),
        size_(size),
        done_(std::move(done)) {}

  // Its thread, once the owner has done with the turn that asked for it.
  void start() {
    thread_.start([this] { run(); });
  }

 private:
  void run() {
    const CancelToken cancel = thread_.token();
    if (size_ == part_.GetSize()) {
      auto painted = std::make_shared<PaintedPart>(PaintedPart::copyOf(planes_, part_, cancel));
      if (painted->ok()) postFinalDelivery(owner_, thread_.control(), done_, std::move(painted));
      return;
    }
    const std::size_t width = static_cast<std::size_t>(planes_.width);
    const unsigned char* rgb = planes_.rgb;
    const unsigned char* alpha = planes_.alpha;
    const bool masked = planes_.masked && !planes_.alpha;
    // A part of the picture is copied out first, as the reduction reads whole rows; a mask
    // becomes an alpha plane, as the reduction weighs colours by it.
    std::vector<unsigned char> partRgb;
    std::vector<unsigned char> partAlpha;
    if (part_ != wxRect(0, 0, planes_.width, planes_.height) || masked) {
      const std::size_t w = static_cast<std::size_t>(part_.width);
      partRgb.resize(w * part_.height * 3);
      if (alpha || masked) partAlpha.resize(w * part_.height);
      for (int y = 0; y < part_.height; ++y) {
        if (cancel.cancelled()) return;
        const std::size_t from = static_cast<std::size_t>(part_.y + y) * width + part_.x;
        unsigned char* toRgb = partRgb.data() + w * y * 3;
        std::memcpy(toRgb, rgb + from * 3, w * 3);
        if (alpha) {
          std::memcpy(partAlpha.data() + w * y, alpha + from, w);
        } else if (masked) {
          const unsigned char* mask = planes_.mask;
          for (std::size_t x = 0; x < w; ++x) {
            const unsigned char* p = toRgb + x * 3;
            partAlpha[w * y + x] = p[0] == mask[0] && p[1] == mask[1] && p[2] == mask[2] ? 0 : 255;
          }
        }
      }
      rgb = partRgb.data();
      alpha = partAlpha.empty() ? nullptr : partAlpha.data();
    }
    const std::size_t count = static_cast<std::size_t>(size_.x) * size_.y;
    std::vector<unsigned char> reducedRgb;
    std::vector<unsigned char> reducedAlpha;
    // Short of memory, the coarse picture stays.
    try {
      reducedRgb.resize(count * 3);
      if (alpha) reducedAlpha.resize(count);
    } catch (const std::bad_alloc&) {
      return;
    }
    if (!reducePixels(rgb, alpha, part_.width, part_.height, reducedRgb.data(),
                      alpha ? reducedAlpha.data() : nullptr, size_.x, size_.y, cancel))
      return;
    PicturePlanes reduced;
    reduced.rgb = reducedRgb.data();
    reduced.alpha = alpha ? reducedAlpha.data() : nullptr;
    reduced.width = size_.x;
    reduced.height = size_.y;
    auto painted =
        std::make_shared<PaintedPart>(PaintedPart::copyOf(reduced, wxRect(wxPoint(0, 0), size_)));
    if (!painted->ok() || cancel.cancelled()) return;
    postFinalDelivery(owner_, thread_.control(), done_, std::move(painted));
  }

  wxEvtHandler* const owner_;
  // GUI thread only: the worker reads the planes below.
  const wxImage held_;
  const PicturePlanes planes_;
  const wxRect part_;
  const wxSize size_;
  const Done done_;
  JobThread thread_;
};

wxMenu* backgroundMenu(ImageView* view) {
  auto* menu = new wxMenu;
  struct Item {
    const char* label;
    int value;
  };
  static const Item items[] = {
      {"&Chequerboard\tC", 1}, {"&Black\tB", 2}, {"&White\tW", 3}, {"&Dialog\tD", 0}};
  for (const Item& item : items) {
    wxMenuItem* entry = menu->AppendRadioItem(wxID_ANY, item.label);
    if (item.value == imageBackground) entry->Check();
    const int value = item.value;
    menu->Bind(
        wxEVT_MENU,
        [view, value](wxCommandEvent&) {
          if (ImageView::setBackground(value)) {
            view->Refresh(false);
            repaintAll();
          }
        },
        entry->GetId());
  }
  return menu;
}

wxSize shrinkToFit(const wxSize& image, const wxSize& box) {
  if (image.x <= 0 || image.y <= 0 || box.x <= 0 || box.y <= 0) return image;
  const double s =
      std::min(static_cast<double>(box.x) / image.x, static_cast<double>(box.y) / image.y);
  if (s <= 0 || s >= 1) return image;
  return wxSize(std::max(1, static_cast<int>(image.x * s)),
                std::max(1, static_cast<int>(image.y * s)));
}

wxSize pictureOwnSize(const wxImage& picture) {
  if (!picture.IsOk()) return wxSize(0, 0);
  const wxSize held = picture.GetSize();
  const auto option = [&picture](const wxString& name) {
    return picture.HasOption(name) ? picture.GetOptionInt(name) : 0;
  };
  const wxSize own(option(wxIMAGE_OPTION_ORIGINAL_WIDTH), option(wxIMAGE_OPTION_ORIGINAL_HEIGHT));
  // A size smaller than the pixels held is no size they were reduced from.
  if (own.x < held.x || own.y < held.y) return held;
  return own;
}

wxImage turnPicture(const wxImage& picture, int quarterTurns) {
  const int n = ((quarterTurns % 4) + 4) % 4;
  if (n == 0 || !picture.IsOk()) return picture;
  wxSize own = pictureOwnSize(picture);
  const bool reduced = own != picture.GetSize();
  wxImage turned = n == 2 ? picture.Rotate180() : picture.Rotate90(n == 1);
  if (n != 2) own = wxSize(own.y, own.x);
  if (reduced && turned.IsOk()) {
    turned.SetOption(wxIMAGE_OPTION_ORIGINAL_WIDTH, own.x);
    turned.SetOption(wxIMAGE_OPTION_ORIGINAL_HEIGHT, own.y);
  }
  return turned;
}

ImageView::ImageView(wxWindow* parent, const wxImage& picture, FontScope scope,
                     const wxImage& fittedCopy)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL,
                       "panel"),
      scope(scope) {
  SetScrollRate(FromDIP(16), FromDIP(16));
  setImage(picture, fittedCopy);
  SetVirtualSize(std::max(1, imageWidth), std::max(1, imageHeight));
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  SetBackgroundStyle(wxBG_STYLE_PAINT);

  Bind(wxEVT_PAINT, &ImageView::onPaint, this);
  Bind(wxEVT_LEFT_DOWN, &ImageView::onLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
    if (!HasCapture()) onLeftDown(event);
  });
  Bind(wxEVT_LEFT_UP, &ImageView::onLeftUp, this);
  Bind(wxEVT_MOTION, &ImageView::onMotion, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &ImageView::onCaptureLost, this);
  Bind(wxEVT_MOUSEWHEEL, &ImageView::onWheel, this);
  Bind(wxEVT_CONTEXT_MENU, &ImageView::onContextMenu, this);
  Bind(wxEVT_DPI_CHANGED, &ImageView::onDpiChanged, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    double fit = 0;
    if (!zoomChosen && fitZoom(fit)) setZoom(std::min(fit, 1.0));
    askForSharper();
    Refresh(false);
    event.Skip();
  });
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
    bar->onLeave();
    event.Skip();
  });
  // The picture keys are taken before the windows around the view see them: a viewer window
  // or the main window would otherwise spend the letters on commands of their own.
  Bind(wxEVT_CHAR_HOOK, &ImageView::onCharHook, this);
  // The view's cursor is its own (updateCursor): left to the toolkit, every pointer motion
  // asks each window above the view for one in turn, a round trip to the X server apiece.
  Bind(wxEVT_SET_CURSOR, [this](wxSetCursorEvent& event) { event.SetCursor(GetCursor()); });

  bar = std::make_unique<FloatingToolbar>(
      this, toolbarEntries(), [this](int id, const wxRect& rect) { onToolbarAction(id, rect); });
  liveViews().push_back(this);
}

ImageView::~ImageView() {
  // The worker stops before anything it was given goes.
  making.reset();
  std::erase(liveViews(), this);
  infoDragging = false;
  infoDragMoved = false;
  if (HasCapture()) ReleaseMouse();
  panning = false;
  if (HasCapture()) ReleaseMouse();
}

void ImageView::setImage(const wxImage& picture, const wxImage& fittedCopy) {
  image = picture;
  fitted = fittedCopy;
  // A picture decoded for a box comes reduced, saying the size it was reduced from.
  const wxSize own = pictureOwnSize(image);
  imageWidth = originalWidth = own.x;
  imageHeight = originalHeight = own.y;
  turns = 0;
  askedSide = 0;
  askedWhole = false;
  bitmapType = image.IsOk() ? static_cast<int>(image.GetType()) : 0;
  hasAlpha = image.IsOk() && image.HasAlpha();
  hasMask = image.IsOk() && image.HasMask();
  decodedColour = image.IsOk() ? decodedColourText(image) : wxString();
  tiffColour = image.IsOk() ? tiffColourText(image) : wxString();
  density = image.IsOk() ? densityText(image) : wxString();
  pngDescription = image.IsOk() && image.HasOption("PngDescription")
                       ? image.GetOption("PngDescription")
                       : wxString();
  exif = ExifInfo();
  sourcePath.clear();
  sourcePrefix.clear();
  fileSize = 0;
  sourceRead = false;
  invalidateInfo();
  dropBitmap();
}

bool ImageView::takeSharperCopy(const wxImage& copy, int copyTurns) {
  if (!copy.IsOk() || !image.IsOk()) return false;
  // Turned meanwhile: the copy follows, which is rare enough to be done here.
  const wxImage turned = turnPicture(copy, turns - copyTurns);
  if (pictureOwnSize(turned) != wxSize(imageWidth, imageHeight)) return false;
  if (turned.GetWidth() <= image.GetWidth() && turned.GetHeight() <= image.GetHeight())
    return false;
  // The geometry is in the file's pixels, so the zoom and the scroll position stay as they are,
  // and the bitmap made of the copy before stands in until one is made of this copy.
  making.reset();
  image = turned;
  fitted = wxImage();
  invalidateInfo();
  Refresh(false);
  askForSharper();
  return true;
}

void ImageView::askForSharper() {
  if (!onSharperWanted || !image.IsOk() || askedWhole) return;
  const int ownSide = std::max(imageWidth, imageHeight);
  const int heldSide = std::max(image.GetWidth(), image.GetHeight());
  if (heldSide >= ownSide) return;
  const int needed = shownSide(ownSide, zoom);
  if (needed <= heldSide || needed <= askedSide) return;
  const double wanted = needed * kSharperHeadroom;
  if (wanted >= ownSide) {
    askedWhole = true;
    onSharperWanted(0);
    return;
  }
  askedSide = static_cast<int>(wanted);
  onSharperWanted(askedSide);
}

void ImageView::replaceImage(const wxImage& picture, const ExifInfo& info, const wxString& path,
                             const std::string& bytes, const wxImage& fittedCopy) {
  setImage(picture, fittedCopy);
  exif = info;
  if (!path.empty()) {
    sourcePath = path;
  } else {
    setSourcePrefix(bytes, bytes.size());
  }
  double fit = 0;
  const bool fits = fitZoom(fit);
  zoom = fits ? std::min(fit, 1.0) : 1.0;
  zoomChosen = false;
  setVirtualSizeForZoom();
  Scroll(0, 0);
  if (fits) ensureBitmap();
  Refresh(false);
}

void ImageView::setSourcePath(const wxString& path) {
  sourcePath = path;
  invalidateInfo();
}

void ImageView::setSourceBytes(const std::string& bytes) { setSourcePrefix(bytes, bytes.size()); }

void ImageView::setSourcePrefix(const std::string& bytes, std::uint64_t size) {
  sourcePrefix = bytes.substr(0, std::min<std::size_t>(bytes.size(), 524288));
  fileSize = size;
  sourceRead = true;
  invalidateInfo();
}

void ImageView::invalidateInfo() {
  infoRowsValid = false;
  infoRows.clear();
}

wxPoint ImageView::scrollOrigin() const { return CalcUnscrolledPosition(wxPoint(0, 0)); }

wxSize ImageView::scrollUnit() const {
  int x = 0;
  int y = 0;
  GetScrollPixelsPerUnit(&x, &y);
  return wxSize(std::max(1, x), std::max(1, y));
}

bool ImageView::fitZoom(double& fit) const {
  const wxSize client = GetClientSize();
  if (client.x <= 0 || client.y <= 0 || imageWidth <= 0 || imageHeight <= 0) return false;
  fit = std::min(static_cast<double>(client.x) / imageWidth,
                 static_cast<double>(client.y) / imageHeight);
  return true;
}

void ImageView::setVirtualSizeForZoom() {
  SetVirtualSize(shownSide(imageWidth, zoom), shownSide(imageHeight, zoom));
}

void ImageView::setZoom(double value) {
  value = std::clamp(value, kMinZoom, kMaxZoom);
  if (std::abs(value - zoom) < kZoomEpsilon) return;
  const wxSize client = GetClientSize();
  const double c = GetContentScaleFactor();
  const wxPoint centre = CalcUnscrolledPosition(wxPoint(client.x / 2, client.y / 2));
  const int offsetX = std::max(0, (client.x - shownSide(imageWidth, zoom)) / 2);
  const int offsetY = std::max(0, (client.y - shownSide(imageHeight, zoom)) / 2);
  const double pictureX = zoom > 0 ? (centre.x - offsetX) * c / zoom : 0;
  const double pictureY = zoom > 0 ? (centre.y - offsetY) * c / zoom : 0;

  zoom = value;
  setVirtualSizeForZoom();
  invalidateInfo();
  askForSharper();

  const wxSize unit = scrollUnit();
  const int x = std::max(0, static_cast<int>(pictureX * zoom / c) - client.x / 2);
  const int y = std::max(0, static_cast<int>(pictureY * zoom / c) - client.y / 2);
  Scroll(x / unit.x, y / unit.y);
  Refresh(false);
}

void ImageView::chooseZoom(double value) {
  zoomChosen = true;
  setZoom(value);
}

bool ImageView::handleZoomKey(const wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case '+':
    case '=':
    case WXK_NUMPAD_ADD:
      chooseZoom(zoom * kZoomStep);
      return true;
    case '-':
    case '_':
    case WXK_NUMPAD_SUBTRACT:
      chooseZoom(zoom / kZoomStep);
      return true;
    case '0':
    case WXK_NUMPAD0:
      chooseZoom(1.0);
      return true;
    default:
      return false;
  }
}

void ImageView::fitToWindow() {
  zoomChosen = true;
  double fit = 0;
  if (!fitZoom(fit)) return;
  setZoom(fit);
  // The scroll bars may have come or gone with the new size, which changes the room left.
  if (fitZoom(fit)) setZoom(fit);
}

bool ImageView::toggleInfo() {
  imageInfoShown = !imageInfoShown;
  Refresh(false);
  repaintAll();
  return imageInfoShown;
}

bool ImageView::closeInfo() {
  if (!imageInfoShown) return false;
  imageInfoShown = false;
  Refresh(false);
  repaintAll();
  return true;
}

bool ImageView::setBackground(int choice) {
  if (choice == imageBackground) return false;
  imageBackground = choice;
  return true;
}

int ImageView::backgroundForKey(wxChar key, bool& recognised) {
  recognised = true;
  switch (key) {
    case 'D':
    case 'd':
      return 0;
    case 'C':
    case 'c':
      return 1;
    case 'B':
    case 'b':
      return 2;
    case 'W':
    case 'w':
      return 3;
    default:
      recognised = false;
      return 0;
  }
}

void ImageView::rotate(bool clockwise) {
  double fit = 0;
  const bool hadFit = fitZoom(fit);
  const bool keepFit = !zoomChosen || (hadFit && std::abs(zoom - fit) < kZoomEpsilon);

  image = image.Rotate90(clockwise);
  fitted = wxImage();
  std::swap(imageWidth, imageHeight);
  turns = (turns + (clockwise ? 1 : 3)) % 4;
  dropBitmap();
  invalidateInfo();

  if (zoomChosen) {
    setVirtualSizeForZoom();
    if (keepFit) fitToWindow();
  } else {
    if (fitZoom(fit)) zoom = std::min(fit, 1.0);
    setVirtualSizeForZoom();
  }
  askForSharper();
  Refresh(false);
}

void ImageView::applyToolbarPlacement() {
  bar->resetDragOffset();
  Refresh(false);
}

void ImageView::dropBitmap() {
  making.reset();
  bitmap = PaintedPart();
  bitmapInterim = false;
}

void ImageView::ensureBitmap() {
  if (!image.IsOk()) {
    dropBitmap();
    return;
  }
  const wxSize held = image.GetSize();
  const wxSize shown(shownSide(imageWidth, zoom), shownSide(imageHeight, zoom));
  const wxSize client = GetClientSize();
  const wxPoint corner(std::max(0, (client.x - shown.x) / 2),
                       std::max(0, (client.y - shown.y) / 2));
  const wxRect picture(wxPoint(0, 0), shown);
  wxRect sight(scrollOrigin() - corner, wxSize(std::max(1, client.x), std::max(1, client.y)));
  sight.Intersect(picture);
  if (sight.IsEmpty()) sight = wxRect(0, 0, 1, 1);
  const wxRect needed = heldPart(sight, held, shown);
  if (bitmap.ok() && !bitmapInterim && bitmapShown == shown && bitmapHeld == held &&
      bitmapSource.Contains(needed))
    return;
  if (making && makingShown == shown && makingHeld == held && makingSource.Contains(needed)) return;

  // A margin of a quarter of the window each way lets small scrolls reuse the bitmap.
  wxRect area = sight;
  area.Inflate(std::max(1, client.x / 4), std::max(1, client.y / 4));
  area.Intersect(picture);
  const wxRect part = heldPart(area, held, shown);
  const bool whole = part == wxRect(wxPoint(0, 0), held);
  making.reset();
  // The copy held is drawn as it is once the picture is shown at its size or larger, and
  // reduced to the size shown otherwise.
  const bool reduced = shown.x < held.x && shown.y < held.y;
  wxSize size = part.GetSize();
  if (reduced) {
    const auto side = [](int partSide, int shownSide, int heldSide) {
      const auto scaled = std::llround(static_cast<double>(partSide) * shownSide / heldSide);
      return static_cast<int>(std::clamp<long long>(scaled, 1, partSide));
    };
    size = whole ? shown
                 : wxSize(side(part.width, shown.x, held.x), side(part.height, shown.y, held.y));
  }
  // The copy reduced for the window when the picture came, which a first fitted showing uses.
  const bool fromFitted = reduced && whole && fitted.IsOk() && fitted.GetSize() == size;
  const std::int64_t read =
      fromFitted ? std::int64_t{size.x} * size.y : std::int64_t{part.width} * part.height;
  const auto shows = [&](PaintedPart made) {
    bitmap = std::move(made);
    bitmapSource = part;
    bitmapShown = shown;
    bitmapHeld = held;
    bitmapInterim = false;
  };
  if (fromFitted && read <= kPaintNowPixels) {
    shows(PaintedPart::copyOf(planesOf(fitted), wxRect(wxPoint(0, 0), size)));
    fitted = wxImage();
    return;
  }
  if (!reduced && read <= kPaintNowPixels) {
    shows(PaintedPart::copyOf(planesOf(image), part));
    return;
  }
  if (reduced && !fromFitted && read <= kQuickReductionPixels) {
    const wxImage small = resampleImage(whole ? image : image.GetSubImage(part), size.x, size.y);
    shows(PaintedPart::copyOf(planesOf(small), wxRect(wxPoint(0, 0), size)));
    return;
  }

  const std::uint64_t id = ++makingCount;
  makingSource = part;
  makingShown = shown;
  makingHeld = held;
  making = std::make_unique<PartMaking>(
      this, fromFitted ? fitted : image, fromFitted ? wxRect(wxPoint(0, 0), size) : part, size,
      [this, id](std::shared_ptr<PaintedPart> made) { takePart(id, *made); });
  // Started on a later turn: on a busy processor its thread would take turns with the rest of
  // this one, which still makes and paints the stand-in below.
  CallAfter([this, id] {
    if (making && id == makingCount) making->start();
  });
  if (fromFitted) fitted = wxImage();
  // The bitmap shown so far stands in when it covers most of the window where it goes now.
  if (bitmap.ok() && bitmapShown.x > 0 && bitmapShown.y > 0) {
    const double sx = static_cast<double>(shown.x) / bitmapHeld.x;
    const double sy = static_cast<double>(shown.y) / bitmapHeld.y;
    const wxRect2DDouble placed(bitmapSource.x * sx, bitmapSource.y * sy, bitmapSource.width * sx,
                                bitmapSource.height * sy);
    wxRect2DDouble inSight;
    wxRect2DDouble::Intersect(placed, wxRect2DDouble(sight.x, sight.y, sight.width, sight.height),
                              &inSight);
    if (inSight.m_width * inSight.m_height >= 0.9 * sight.width * sight.height) {
      bitmapInterim = true;
      return;
    }
  }
  wxSize coarse = size;
  const double pixels = static_cast<double>(size.x) * size.y;
  if (pixels > kCoarsePixels) {
    const double s = std::sqrt(kCoarsePixels / pixels);
    coarse = wxSize(std::max(1, static_cast<int>(size.x * s)),
                    std::max(1, static_cast<int>(size.y * s)));
  }
  PaintedPart sampled = PaintedPart::sampleOf(planesOf(image), part, coarse);
  shows(std::move(sampled));
  bitmapInterim = bitmap.ok();
}

void ImageView::takePart(std::uint64_t id, PaintedPart& made) {
  // Made for a bitmap since given up.
  if (!making || id != makingCount) return;
  making.reset();
  bitmap = std::move(made);
  bitmapSource = makingSource;
  bitmapShown = makingShown;
  bitmapHeld = makingHeld;
  bitmapInterim = false;
  Refresh(false);
}

wxRect ImageView::pictureRect() const {
  const wxSize client = GetClientSize();
  const int dw = shownSide(imageWidth, zoom);
  const int dh = shownSide(imageHeight, zoom);
  const wxPoint at(std::max(0, (client.x - dw) / 2), std::max(0, (client.y - dh) / 2));
  return wxRect(CalcScrolledPosition(at), wxSize(dw, dh));
}

void ImageView::onPaint(wxPaintEvent&) {
  if (GetBackgroundStyle() != wxBG_STYLE_PAINT) SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)));
  dc.Clear();
  DoPrepareDC(dc);
  ensureBitmap();

  const wxSize client = GetClientSize();
  const int dw = shownSide(imageWidth, zoom);
  const int dh = shownSide(imageHeight, zoom);
  const wxRect picture(std::max(0, (client.x - dw) / 2), std::max(0, (client.y - dh) / 2), dw, dh);
  paintBackground(dc, picture);
  if (bitmap.ok()) {
    // Where the part of the picture the bitmap holds goes, drawn at the size shown now.
    const double sx = static_cast<double>(dw) / bitmapHeld.x;
    const double sy = static_cast<double>(dh) / bitmapHeld.y;
    bitmap.draw(dc, picture.x + bitmapSource.x * sx, picture.y + bitmapSource.y * sy,
                bitmapSource.width * sx, bitmapSource.height * sy);
  }
  dc.SetDeviceOrigin(0, 0);
  if (imageInfoShown) paintInfo(dc);
  bar->setChecked(kImageInfo, imageInfoShown);
  bar->setChecked(kHandTool, handTool);
  bar->paint(dc);
}

void ImageView::paintBackground(wxDC& dc, const wxRect& picture) {
  if (imageBackground == 0 || (imageBackground == 1 && !hasAlpha && !hasMask)) return;
  wxRect area(scrollOrigin(), GetClientSize());
  wxCoord cx = 0, cy = 0, cw = 0, ch = 0;
  dc.GetClippingBox(&cx, &cy, &cw, &ch);
  const bool clipped = cw > 0 && ch > 0;
  if (clipped) area.Intersect(wxRect(cx, cy, cw, ch));
  if (area.IsEmpty()) return;
  if (imageBackground == 2 || imageBackground == 3) {
    const int level = imageBackground == 2 ? 0 : 255;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(level, level, level)));
    dc.DrawRectangle(area);
    return;
  }
  const wxColour back = GetBackgroundColour();
  const bool dark = 0.299 * back.Red() + 0.587 * back.Green() + 0.114 * back.Blue() < 128;
  const double scale = GetDPIScaleFactor();
  if (!checkerTile.IsOk() || checkerTileDark != dark ||
      std::abs(checkerTile.GetScaleFactor() - scale) > kScaleEpsilon) {
    const int n = std::max(1, static_cast<int>(std::lround(FromDIP(8) * scale)));
    const wxColour a = dark ? wxColour(60, 60, 60) : wxColour(255, 255, 255);
    const wxColour b = dark ? wxColour(42, 42, 42) : wxColour(204, 204, 204);
    wxImage tile(16 * n, 16 * n, false);
    unsigned char* data = tile.GetData();
    for (int y = 0; y < 16 * n; ++y) {
      for (int x = 0; x < 16 * n; ++x) {
        const wxColour& colour = ((x / n + y / n) % 2 == 0) ? a : b;
        *data++ = colour.Red();
        *data++ = colour.Green();
        *data++ = colour.Blue();
      }
    }
    checkerTile = wxBitmap(tile);
    checkerTile.SetScaleFactor(scale);
    checkerTileDark = dark;
  }
  const int tw = std::max(1, checkerTile.GetLogicalWidth() > 0
                                 ? static_cast<int>(checkerTile.GetLogicalWidth())
                                 : checkerTile.GetWidth());
  const int th = std::max(1, checkerTile.GetLogicalHeight() > 0
                                 ? static_cast<int>(checkerTile.GetLogicalHeight())
                                 : checkerTile.GetHeight());
  const int startX =
      picture.x + tw * static_cast<int>(std::floor(static_cast<double>(area.x - picture.x) / tw));
  const int startY =
      picture.y + th * static_cast<int>(std::floor(static_cast<double>(area.y - picture.y) / th));
  dc.DestroyClippingRegion();
  dc.SetClippingRegion(area);
  for (int y = startY; y < area.GetBottom() + 1; y += th) {
    for (int x = startX; x < area.GetRight() + 1; x += tw) dc.DrawBitmap(checkerTile, x, y, false);
  }
  dc.DestroyClippingRegion();
  if (clipped) dc.SetClippingRegion(cx, cy, cw, ch);
}

void ImageView::updateCursor(const wxPoint& point) {
  int kind = 1;
  if (bar->contains(point)) {
    kind = 1;
  } else if (imageInfoShown && infoRect.Contains(point)) {
    kind = 2;
  } else if (handTool) {
    kind = panning ? 4 : 3;
  }
  if (kind == cursorKind) return;
  cursorKind = kind;
  if (kind == 2) {
    SetCursor(wxCursor(wxCURSOR_SIZING));
  } else if (kind >= 3) {
    SetCursor(wxCursor(wxCURSOR_HAND));
  } else {
    SetCursor(wxNullCursor);
  }
}

void ImageView::onLeftDown(wxMouseEvent& event) {
  const wxPoint point = event.GetPosition();
  if (bar->onMouseDown(point)) {
    if (!HasCapture()) CaptureMouse();
    return;
  }
  if (imageInfoShown && infoRect.Contains(point)) {
    infoDragging = true;
    infoDragMoved = false;
    infoDragStart = point;
    infoDragOrigin = infoRect.GetTopLeft();
    if (!HasCapture()) CaptureMouse();
    return;
  }
  if (handTool) {
    panning = true;
    panStart = point;
    panScrollStart = scrollOrigin();
    if (!HasCapture()) CaptureMouse();
    updateCursor(point);
  }
  event.Skip();
}

void ImageView::onMotion(wxMouseEvent& event) {
  const wxPoint point = event.GetPosition();
  if (bar->busy()) {
    if (bar->onMotion(point)) Refresh(false);
    return;
  }
  if (panning) {
    const wxSize unit = scrollUnit();
    Scroll(std::max(0, panStart.x + panScrollStart.x - point.x) / unit.x,
           std::max(0, panStart.y + panScrollStart.y - point.y) / unit.y);
    return;
  }
  if (infoDragging) {
    const wxPoint distance = point - infoDragStart;
    const int threshold = FromDIP(3);
    if (!infoDragMoved && std::abs(distance.x) <= threshold && std::abs(distance.y) <= threshold) {
      return;
    }
    infoDragMoved = true;
    const int m = FromDIP(14);
    const wxSize client = GetClientSize();
    const int x = std::max(
        m, std::min(std::max(m, client.x - infoRect.width - m), infoDragOrigin.x + distance.x));
    const int y = std::max(
        m, std::min(std::max(m, client.y - infoRect.height - m), infoDragOrigin.y + distance.y));
    const wxPoint stored = ToDIP(wxPoint(x, y));
    imageInfoX = stored.x;
    imageInfoY = stored.y;
    Refresh(false);
    return;
  }
  if (bar->onMotion(point)) Refresh(false);
  updateCursor(point);
  event.Skip();
}

void ImageView::onLeftUp(wxMouseEvent& event) {
  const wxPoint point = event.GetPosition();
  if (bar->busy()) {
    if (HasCapture()) ReleaseMouse();
    bar->onMouseUp(point);
    return;
  }
  if (panning) {
    panning = false;
    if (HasCapture()) ReleaseMouse();
    updateCursor(point);
  }
  if (infoDragging) {
    const bool moved = infoDragMoved;
    infoDragging = false;
    infoDragMoved = false;
    if (HasCapture()) ReleaseMouse();
    // A click on the panel that never became a drag closes it.
    if (!moved && imageInfoShown) {
      imageInfoShown = false;
      Refresh(false);
      repaintAll();
    }
    return;
  }
  event.Skip();
}

void ImageView::onCaptureLost(wxMouseCaptureLostEvent&) {
  infoDragging = false;
  infoDragMoved = false;
  if (HasCapture()) ReleaseMouse();
  panning = false;
  if (bar->busy()) bar->onMouseUp(wxPoint(-1, -1));
}

void ImageView::onWheel(wxMouseEvent& event) {
  if (event.AltDown() && !event.ControlDown() && event.GetWheelRotation() != 0) {
    chooseZoom(event.GetWheelRotation() > 0 ? zoom * kZoomStep : zoom / kZoomStep);
    return;
  }
  event.Skip();
}

void ImageView::onContextMenu(wxContextMenuEvent&) {
  wxMenu menu;
  wxMenuItem* actual = menu.Append(wxID_ANY, "Actual Size");
  actual->Enable(std::abs(zoom - 1.0) > kZoomEpsilon);
  menu.Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { chooseZoom(1.0); }, actual->GetId());
  wxMenuItem* fit = menu.Append(wxID_ANY, "Fit to Window");
  menu.Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { fitToWindow(); }, fit->GetId());
  menu.AppendSeparator();
  wxMenuItem* info = menu.AppendCheckItem(wxID_ANY, "Image Info");
  info->Check(imageInfoShown);
  menu.Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { toggleInfo(); }, info->GetId());
  menu.AppendSeparator();
  menu.AppendSubMenu(backgroundMenu(this), "Background");
  PopupMenu(&menu);
}

void ImageView::onDpiChanged(wxDPIChangedEvent& event) {
  dropBitmap();
  bar->dropIcons();
  bar->layout();
  if (zoomChosen) {
    setVirtualSizeForZoom();
  } else {
    double fit = 0;
    if (fitZoom(fit)) setZoom(std::min(fit, 1.0));
  }
  invalidateInfo();
  Refresh(false);
  event.Skip();
}

void ImageView::onToolbarAction(int id, const wxRect& rect) {
  switch (id) {
    case kZoomOut:
      chooseZoom(zoom / kZoomStep);
      break;
    case kZoomIn:
      chooseZoom(zoom * kZoomStep);
      break;
    case kFit:
      fitToWindow();
      break;
    case kActualSize:
      chooseZoom(1.0);
      break;
    case kRotateLeft:
      rotate(false);
      break;
    case kRotateRight:
      rotate(true);
      break;
    case kHandTool:
      handTool = !handTool;
      Refresh(false);
      break;
    case kBackground: {
      std::unique_ptr<wxMenu> menu(backgroundMenu(this));
      PopupMenu(menu.get(), rect.GetLeft(), rect.GetBottom());
      break;
    }
    case kImageInfo:
      toggleInfo();
      break;
    default:
      break;
  }
}

void ImageView::ScrollWindow(int dx, int dy, const wxRect* rect) {
  wxScrolledWindow::ScrollWindow(dx, dy, rect);
  // The overlays stay put in window coordinates: they must be drawn again, not moved along.
  Refresh(false);
}

void ImageView::onCharHook(wxKeyEvent& event) {
  if (event.ControlDown() || event.AltDown() || event.MetaDown()) {
    event.Skip();
    return;
  }
  // Escape closes the information panel first; with none shown it is the host's.
  if (event.GetKeyCode() == WXK_ESCAPE) {
    if (!closeInfo()) event.Skip();
    return;
  }
  if (handleZoomKey(event)) return;
  const wxString typed = typedText(event);
  const wxChar key = typed.length() == 1 ? static_cast<wxChar>(typed[0]) : 0;
  if (key == '?' || key == 'I' || key == 'i') {
    toggleInfo();
    return;
  }
  if (key == 'R' || key == 'r') {
    rotate(key == 'r');
    return;
  }
  if (key == 'F' || key == 'f') {
    fitToWindow();
    return;
  }
  bool recognised = false;
  const int choice = backgroundForKey(key, recognised);
  if (recognised) {
    if (setBackground(choice)) repaintAll();
    return;
  }
  event.Skip();
}

}  // namespace tsl
