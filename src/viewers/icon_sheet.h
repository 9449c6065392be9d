// The preview of an icon (.ico) or cursor (.cur) file: every image of the file (decoded by
// decodeIconSheet on a worker), smallest first, each over a label of its pixel size and one of
// its bit depth, PNG compression and cursor hotspot; the chosen main image comes last, alone,
// centred, with bold labels. The images flow into centred rows that wrap again when the sheet's
// width changes. The sheet draws its images and labels itself: a control for each of them cost
// the GUI thread over a millisecond an image in a debug build, a sheet of 32 images a
// hundred milliseconds on a loaded machine.
//
// GUI thread only.
#pragma once

#include "imageio/icon_directory.h"

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tsl {

// Entry indices in display order: smaller area first, then fewer bits, else directory order.
std::vector<std::size_t> iconSheetOrder(const std::vector<IconDirectory::Entry>& entries);
// The entry shown as the main one: the widest with the most colours, later ones winning ties.
std::size_t chooseIconEntry(const std::vector<IconDirectory::Entry>& entries);
// The size of the image the entry holds ("16 × 16"), which its own header says; the
// directory's size only when the header could not be read.
wxString iconSizeText(const IconDirectory::Entry& entry);
// "32-bit PNG", "8-bit", "hotspot 5,7" on its own line for cursors.
wxString iconDetailText(const IconDirectory::Entry& entry, bool cursor);

class IconSheet : public wxScrolledWindow {
 public:
  struct Image {
    wxImage image;
    wxString sizeText;
    wxString detailText;
  };
  // Where an image and its labels are drawn, in the sheet's scrolled coordinates; size is the
  // box of the image and its labels with the gap around them.
  struct Cell {
    wxRect bitmap;
    wxRect sizeLabel;
    wxRect detailLabel;
    wxSize size;
  };

  IconSheet(wxWindow* parent, std::vector<Image> images, std::size_t mainIndex);
  ~IconSheet() override;

  // The sheet of an icon or cursor file's decoded pictures; null when there is none.
  static IconSheet* fromPictures(wxWindow* parent, const IconSheetPictures& decoded);

  wxSize preferred() const { return preferredSize; }
  std::size_t mainImage() const { return mainIndex; }
  const std::vector<Image>& sheetImages() const { return images; }
  const std::vector<Cell>& sheetCells() const { return cells; }
  int laidOut() const { return laidOutWidth; }
  // The font the labels of image index are drawn in.
  const wxFont& labelFont(std::size_t index) const {
    return index == mainIndex ? boldFont : plainFont;
  }

 private:
  void makeBitmaps();
  void measureCells();
  wxSize layOut(int width, bool apply);
  void onPaint(wxPaintEvent& event);
  void onSize(wxSizeEvent& event);
  void onDpiChanged(wxDPIChangedEvent& event);

  int gap = 0;
  std::size_t mainIndex = 0;
  std::vector<Image> images;
  std::vector<Cell> cells;
  // One bitmap for each image; images sharing one picture share its bitmap.
  std::vector<wxBitmap> bitmaps;
  wxFont plainFont;
  wxFont boldFont;
  wxSize preferredSize;
  int laidOutWidth = -1;
};

}  // namespace tsl
