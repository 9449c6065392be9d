#include "viewers/icon_sheet.h"

#include "imageio/image_handlers.h"
#include "viewers/image_facts.h"

#include <fmt/format.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace tsl {
namespace {

wxBitmap sheetBitmap(const wxImage& image, double scale) {
  wxBitmap bitmap(image);
  bitmap.SetScaleFactor(scale);
  return bitmap;
}

}  // namespace

std::vector<std::size_t> iconSheetOrder(const std::vector<IconDirectory::Entry>& entries) {
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const std::int32_t areaA = entries[a].width * entries[a].height;
    const std::int32_t areaB = entries[b].width * entries[b].height;
    if (areaA != areaB) return areaA < areaB;
    return entries[a].bitsPerPixel < entries[b].bitsPerPixel;
  });
  return order;
}

std::size_t chooseIconEntry(const std::vector<IconDirectory::Entry>& entries) {
  return preferredIconEntry(entries);
}

wxString iconSizeText(const IconDirectory::Entry& entry) {
  if (entry.imageWidth > 0 && entry.imageHeight > 0 && entry.imageWidth <= INT32_MAX &&
      entry.imageHeight <= INT32_MAX)
    return dimensionsText(static_cast<int>(entry.imageWidth), static_cast<int>(entry.imageHeight));
  return dimensionsText(entry.width, entry.height);
}

wxString iconDetailText(const IconDirectory::Entry& entry, bool cursor) {
  std::string detail;
  if (entry.bitsPerPixel > 0) {
    detail = fmt::format("{}-bit{}", entry.bitsPerPixel, entry.isPng ? " PNG" : "");
  } else if (entry.isPng) {
    detail = "PNG";
  }
  if (cursor && entry.hotspotX >= 0) {
    if (!detail.empty()) detail += "\n";
    detail += fmt::format("hotspot {},{}", entry.hotspotX, entry.hotspotY);
  }
  return wxString::FromUTF8(detail);
}

IconSheet* IconSheet::fromPictures(wxWindow* parent, const IconSheetPictures& decoded) {
  const std::vector<IconDirectory::Entry>& entries = decoded.directory.entries;
  if (decoded.pictures.empty() || entries.empty()) return nullptr;
  std::vector<const wxImage*> byEntry(entries.size(), nullptr);
  for (const IconSheetPictures::Picture& picture : decoded.pictures)
    if (picture.entry < entries.size() && picture.image.IsOk())
      byEntry[picture.entry] = &picture.image;
  const std::size_t chosen = chooseIconEntry(entries);
  std::size_t mainTile = 0;
  std::vector<Image> tiles;
  for (const std::size_t index : iconSheetOrder(entries)) {
    // A broken image is simply left out of the sheet.
    if (byEntry[index] == nullptr) continue;
    if (index == chosen) mainTile = tiles.size();
    tiles.push_back({*byEntry[index], iconSizeText(entries[index]),
                     iconDetailText(entries[index], decoded.directory.isCursor)});
  }
  if (tiles.empty()) return nullptr;
  return new IconSheet(parent, std::move(tiles), mainTile);
}

IconSheet::IconSheet(wxWindow* parent, std::vector<Image> sheetImages, std::size_t mainIndex)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL,
                       "panel"),
      gap(FromDIP(10)),
      mainIndex(mainIndex),
      images(std::move(sheetImages)),
      preferredSize(0, 0) {
  SetScrollRate(FromDIP(16), FromDIP(16));
  // One picture pixel per screen pixel, so small icons are shown as drawn.
  const double scale = GetContentScaleFactor();
  const std::vector<wxBitmap> bitmaps = sheetBitmaps(scale);
  for (std::size_t i = 0; i < images.size(); ++i) {
    Cell cell;
    cell.bitmap = new wxStaticBitmap(this, wxID_ANY, bitmaps[i], wxDefaultPosition, wxDefaultSize,
                                     0, "staticBitmap");
    auto makeLabel = [&](const wxString& text) {
      auto* label = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_CENTRE_HORIZONTAL, "staticText");
      label->SetLabelText(text);
      if (i == mainIndex) {
        label->SetFont(label->GetFont().Bold());
      } else {
        label->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
      }
      return label;
    };
    cell.sizeLabel = makeLabel(images[i].sizeText);
    if (!images[i].detailText.empty()) cell.detailLabel = makeLabel(images[i].detailText);
    measureCell(cell);
    cells.push_back(cell);
  }
  const int width = FromDIP(560);
  preferredSize = layOut(width, false);
  if (width > 0) {
    laidOutWidth = width;
    layOut(width, true);
  }
  Bind(wxEVT_SIZE, &IconSheet::onSize, this);
  Bind(wxEVT_DPI_CHANGED, &IconSheet::onDpiChanged, this);
}

std::vector<wxBitmap> IconSheet::sheetBitmaps(double scale) const {
  // Entries sharing one image share its bitmap too.
  std::vector<wxBitmap> bitmaps;
  std::map<const wxObjectRefData*, wxBitmap> made;
  for (const Image& image : images) {
    const wxObjectRefData* data = image.image.GetRefData();
    auto found = made.find(data);
    if (found == made.end()) found = made.emplace(data, sheetBitmap(image.image, scale)).first;
    bitmaps.push_back(found->second);
  }
  return bitmaps;
}

IconSheet::~IconSheet() {
  cells.clear();
  images.clear();
}

void IconSheet::measureCell(Cell& cell) {
  const wxSize bitmap = cell.bitmap->GetBitmap().GetSize();
  const wxSize size = cell.sizeLabel->GetBestSize();
  const wxSize detail = cell.detailLabel ? cell.detailLabel->GetBestSize() : wxSize(0, 0);
  cell.size = wxSize(std::max({bitmap.x, size.x, detail.x}) + 2 * gap,
                     bitmap.y + size.y + detail.y + 2 * gap + gap / 2);
}

wxSizer* IconSheet::makeCellSizer(const Cell& cell) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(cell.bitmap, 0, wxALIGN_CENTER_HORIZONTAL);
  sizer->Add(cell.sizeLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, gap / 2);
  if (cell.detailLabel) sizer->Add(cell.detailLabel, 0, wxALIGN_CENTER_HORIZONTAL);
  return sizer;
}

wxSize IconSheet::layOut(int width, bool apply) {
  // The cells move to new sizers: the old ones must let go of them first.
  if (apply) SetSizer(nullptr, true);
  wxBoxSizer* sheet = apply ? new wxBoxSizer(wxVERTICAL) : nullptr;
  wxBoxSizer* row = nullptr;
  int rowWidth = 0;
  int rowHeight = 0;
  int contentWidth = 0;
  int contentHeight = 0;
  auto closeRow = [&] {
    if (rowWidth == 0) return;
    if (sheet) sheet->Add(row, 0, wxALIGN_CENTER_HORIZONTAL);
    contentHeight += rowHeight;
    contentWidth = std::max(contentWidth, rowWidth);
    rowWidth = 0;
    rowHeight = 0;
    row = nullptr;
  };
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i == mainIndex) continue;
    const Cell& cell = cells[i];
    if (rowWidth > 0 && rowWidth + cell.size.x > width) closeRow();
    if (sheet) {
      if (!row) row = new wxBoxSizer(wxHORIZONTAL);
      row->Add(makeCellSizer(cell), 0, wxALL, gap);
    }
    rowWidth += cell.size.x;
    rowHeight = std::max(rowHeight, cell.size.y);
  }
  closeRow();
  if (mainIndex < cells.size()) {
    const Cell& cell = cells[mainIndex];
    if (sheet) sheet->Add(makeCellSizer(cell), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, gap);
    contentHeight += cell.size.y;
    contentWidth = std::max(contentWidth, cell.size.x);
  }
  if (sheet) {
    SetSizer(sheet, false);
    FitInside();
    Layout();
  }
  return wxSize(std::max(1, contentWidth), std::max(1, contentHeight));
}

void IconSheet::onSize(wxSizeEvent& event) {
  event.Skip();
  const int width = GetClientSize().x;
  if (width < 1 || width == laidOutWidth) return;
  laidOutWidth = width;
  layOut(width, true);
}

void IconSheet::onDpiChanged(wxDPIChangedEvent& event) {
  event.Skip();
  gap = FromDIP(10);
  const std::vector<wxBitmap> bitmaps = sheetBitmaps(GetContentScaleFactor());
  for (std::size_t i = 0; i < cells.size() && i < images.size(); ++i) {
    cells[i].bitmap->SetBitmap(bitmaps[i]);
    measureCell(cells[i]);
  }
  laidOutWidth = -1;
  const int width = GetClientSize().x;
  if (width > 0) {
    laidOutWidth = width;
    layOut(width, true);
  }
}

}  // namespace tsl
