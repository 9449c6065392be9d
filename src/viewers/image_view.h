// The picture view of the file view: one decoded picture, fitted to the window or zoomed in
// steps of 1.25 between 0.02 and 20, scrolled and panned, turned by quarter turns, over a
// chosen backdrop, with two overlays painted in window coordinates over it: the information
// panel and the floating tool bar. The file view makes it from a prepared picture and reuses
// it for the next one.
//
// The zoom has two modes: automatic (at most actual size, fitted again on every resize) until
// the user chooses a zoom, chosen afterwards; a new picture returns to automatic.
//
// The picture held may be a copy reduced for the size it is shown at: the zoom, the fit and the
// scroll position are in the file's own pixels all the same (zoom 1 shows one file pixel per
// screen pixel). When the view needs more pixels than the copy has, it shows the copy enlarged
// and says so through onSharperWanted; the host brings a sharper copy back with
// takeSharperCopy, which keeps the zoom, the scroll position and the turns made meanwhile.
//
// What is painted is a bitmap of the part of the picture in sight and a margin around it, made
// again when scrolling leaves it, so a picture of any size costs a window's worth of bitmap. A
// bitmap too costly to make between two paints (a large part, a sharp reduction) is made on a
// thread of its own, which hands it over if the view still shows what it was made for; the
// bitmap shown before stands in meanwhile, drawn at the size now shown (a copy with fewer
// pixels, enlarged, until a sharper copy's bitmap comes), or a coarse one when there is none.
//
// GUI thread only.
#pragma once

#include "core/font_zoom.h"
#include "formats/pictures/exif.h"
#include "viewers/floating_toolbar.h"
#include "viewers/painted_part.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/scrolwin.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class wxDC;
class wxMenu;

namespace tsl {

class PartMaking;

// The backdrop of every picture view: 0 dialog colour, 1 chequerboard, 2 black, 3 white. Not
// stored in the settings: a session starts on the chequerboard.
inline std::int32_t imageBackground = 1;
// Whether the information panel is shown; one flag for every picture view and the PDF page.
inline bool imageInfoShown = false;

// The size a picture is shrunk to for a box; never larger than the picture.
wxSize shrinkToFit(const wxSize& image, const wxSize& box);

// The file's own size of a decoded picture: what a reduced copy says it was reduced from, or
// its own size.
wxSize pictureOwnSize(const wxImage& picture);
// The picture turned by quarter turns clockwise (negative: anticlockwise), the own size a
// reduced copy carries turned with it. Any thread.
wxImage turnPicture(const wxImage& picture, int quarterTurns);

class ImageView : public wxScrolledWindow {
 public:
  static constexpr double kZoomStep = 1.25;
  static constexpr double kMinZoom = 0.02;
  static constexpr double kMaxZoom = 20.0;

  // The tool bar's buttons.
  enum ToolbarId : int {
    kZoomOut = 1,
    kZoomIn = 2,
    kFit = 3,
    kActualSize = 4,
    kRotateLeft = 5,
    kRotateRight = 6,
    kHandTool = 7,
    kBackground = 8,
    kImageInfo = 9,
  };

  ImageView(wxWindow* parent, const wxImage& image, FontScope scope,
            const wxImage& fitted = wxImage());
  ~ImageView() override;

  void replaceImage(const wxImage& image, const ExifInfo& exif, const wxString& path,
                    const std::string& bytes, const wxImage& fitted);
  void setExif(const ExifInfo& info) {
    exif = info;
    invalidateInfo();
  }
  void setSourcePath(const wxString& path);
  void setSourceBytes(const std::string& bytes);
  void setSourcePrefix(const std::string& bytes, std::uint64_t size);

  // Called when the view needs more pixels than the copy it holds: side is the longer side
  // wanted, with room for a few zoom steps, or 0 for the whole picture. Asked once for each
  // size, and not again for the same picture once the whole was asked for.
  void setOnSharperWanted(std::function<void(int side)> callback) {
    onSharperWanted = std::move(callback);
  }
  // A sharper copy of the picture shown, turned by copyTurns quarter turns clockwise: it
  // replaces the copy held when it is of the same picture and has more pixels; false when it
  // was not taken.
  bool takeSharperCopy(const wxImage& copy, int copyTurns);
  // The quarter turns clockwise the user has applied to the picture shown, 0 to 3.
  int quarterTurns() const { return turns; }

  void fitToWindow();
  bool handleZoomKey(const wxKeyEvent& event);
  bool toggleInfo();
  bool closeInfo();
  static bool setBackground(int choice);
  static int backgroundForKey(wxChar key, bool& recognised);
  void rotate(bool clockwise);
  void applyToolbarPlacement();
  // Runs a tool bar button's action as a click on it does.
  void onToolbarAction(int id, const wxRect& rect);

  double zoomFactor() const { return zoom; }
  bool isZoomChosen() const { return zoomChosen; }
  bool isHandTool() const { return handTool; }
  // The copy held, which may be reduced.
  const wxImage& shownImage() const { return image; }
  // The picture's size in the file's own pixels, turned as shown.
  wxSize imageSize() const { return wxSize(imageWidth, imageHeight); }
  // The picture's rectangle in client coordinates, as the last layout places it.
  wxRect pictureRect() const;
  FloatingToolbar& toolbar() { return *bar; }
  // The information panel's rows, built now when they are out of date.
  const std::vector<std::pair<wxString, wxString>>& informationRows();
  wxRect informationRect() const { return infoRect; }

  void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;

 private:
  void setImage(const wxImage& picture, const wxImage& fittedCopy);
  void ensureBitmap();
  void dropBitmap();
  void takePart(std::uint64_t id, PaintedPart& made);
  void setZoom(double value);
  void chooseZoom(double value);
  bool fitZoom(double& fit) const;
  void setVirtualSizeForZoom();
  void askForSharper();
  void paintBackground(wxDC& dc, const wxRect& picture);
  void updateCursor(const wxPoint& point);
  void invalidateInfo();
  void readSourcePrefix();
  void buildInfoRows();
  void paintInfo(wxDC& dc);
  wxPoint scrollOrigin() const;
  wxSize scrollUnit() const;

  void onPaint(wxPaintEvent& event);
  void onLeftDown(wxMouseEvent& event);
  void onLeftUp(wxMouseEvent& event);
  void onMotion(wxMouseEvent& event);
  void onCaptureLost(wxMouseCaptureLostEvent& event);
  void onWheel(wxMouseEvent& event);
  void onContextMenu(wxContextMenuEvent& event);
  void onDpiChanged(wxDPIChangedEvent& event);
  void onCharHook(wxKeyEvent& event);

  friend wxMenu* backgroundMenu(ImageView* view);

  std::unique_ptr<FloatingToolbar> bar;
  bool handTool = false;
  bool panning = false;
  wxPoint panStart;
  wxPoint panScrollStart;
  std::int32_t cursorKind = 0;
  wxImage image;
  wxImage fitted;
  PaintedPart bitmap;
  // What the bitmap shows: the part of the copy held it was made from, in the copy's pixels, for
  // the picture shown at this size from a copy of this size; a stand-in (coarse, or made for
  // another size or copy) while the bitmap wanted is being made.
  wxRect bitmapSource;
  wxSize bitmapShown;
  wxSize bitmapHeld;
  bool bitmapInterim = false;
  // The bitmap being made on a thread of its own, what it is made for, and the number of the
  // last one asked for.
  std::unique_ptr<PartMaking> making;
  wxRect makingSource;
  wxSize makingShown;
  wxSize makingHeld;
  std::uint64_t makingCount = 0;
  double zoom = 1.0;
  bool zoomChosen = false;
  // The picture's size in the file's own pixels, turned as shown; the geometry's unit.
  std::int32_t imageWidth = 0;
  std::int32_t imageHeight = 0;
  std::int32_t turns = 0;
  std::function<void(int)> onSharperWanted;
  // The longest side asked for, and whether the whole picture was.
  std::int32_t askedSide = 0;
  bool askedWhole = false;
  // The file's own size, which the picture held may be a reduced copy of.
  std::int32_t originalWidth = 0;
  std::int32_t originalHeight = 0;
  FontScope scope;
  std::int32_t bitmapType = 0;
  bool hasAlpha = false;
  bool hasMask = false;
  wxString decodedColour;
  wxString tiffColour;
  wxString density;
  wxString pngDescription;
  wxBitmap checkerTile;
  bool checkerTileDark = false;
  ExifInfo exif;
  wxString sourcePath;
  std::string sourcePrefix;
  std::uint64_t fileSize = 0;
  bool sourceRead = false;
  bool infoRowsValid = false;
  wxRect infoRect;
  std::vector<std::pair<wxString, wxString>> infoRows;
  bool infoDragging = false;
  bool infoDragMoved = false;
  wxPoint infoDragStart;
  wxPoint infoDragOrigin;
};

}  // namespace tsl
