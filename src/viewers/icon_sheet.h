// The preview of an icon (.ico) or cursor (.cur) file: every image of the file (decoded by
// decodeIconSheet on a worker), smallest first, each over a label of its pixel size and one of
// its bit depth, PNG compression and cursor hotspot; the chosen main image comes last, alone, centred, with bold labels. The images flow
// into centred rows that wrap again when the sheet's width changes.
//
// GUI thread only.
#pragma once

#include "imageio/icon_directory.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class wxStaticBitmap;
class wxStaticText;
class wxSizer;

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
  struct Cell {
    wxStaticBitmap* bitmap = nullptr;
    wxStaticText* sizeLabel = nullptr;
    wxStaticText* detailLabel = nullptr;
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

 private:
  std::vector<wxBitmap> sheetBitmaps(double scale) const;
  void measureCell(Cell& cell);
  wxSizer* makeCellSizer(const Cell& cell);
  wxSize layOut(int width, bool apply);
  void onSize(wxSizeEvent& event);
  void onDpiChanged(wxDPIChangedEvent& event);

  int gap = 0;
  std::size_t mainIndex = 0;
  std::vector<Image> images;
  std::vector<Cell> cells;
  wxSize preferredSize;
  int laidOutWidth = -1;
};

}  // namespace tsl
