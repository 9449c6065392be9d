#include "viewers/icon_sheet.h"

#include "viewers/image_facts.h"

#include <fmt/format.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstring>

namespace tsl {
namespace {

std::uint32_t iconWord(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t iconLong(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The bit depth the image data itself declares: a PNG's IHDR or the bitmap header's count.
std::int32_t dataBitDepth(const std::uint8_t* bytes, std::size_t count, std::uint32_t offset,
                          std::uint32_t size, bool& png) {
  static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  png = false;
  if (offset >= count) return 0;
  const std::size_t available = std::min<std::size_t>(count - offset, size);
  const std::uint8_t* data = bytes + offset;
  if (available >= 8 && std::memcmp(data, signature, 8) == 0) {
    png = true;
    if (available < 26) return 0;
    const std::int32_t depth = data[24];
    switch (data[25]) {
      case 2:
        return depth * 3;
      case 4:
        return depth * 2;
      case 6:
        return depth * 4;
      default:
        return depth;
    }
  }
  if (available < 16) return 0;
  return static_cast<std::int32_t>(iconWord(data + 14));
}

void ensureHandlers() {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) wxImage::AddHandler(new wxICOHandler);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_CUR)) wxImage::AddHandler(new wxCURHandler);
}

wxBitmap sheetBitmap(const wxImage& image, double scale) {
  wxBitmap bitmap(image);
  bitmap.SetScaleFactor(scale);
  return bitmap;
}

}  // namespace

bool readIconDirectory(const std::uint8_t* bytes, std::size_t count, IconDirectory& directory) {
  directory = IconDirectory();
  if (!bytes || count < 6) return false;
  const std::uint32_t type = iconWord(bytes + 2);
  if (iconWord(bytes) != 0 || (type != 1 && type != 2)) return false;
  directory.cursor = type == 2;
  const std::uint32_t entries = iconWord(bytes + 4);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t at = 6 + 16 * static_cast<std::size_t>(i);
    if (at + 16 > count) break;
    const std::uint8_t* entry = bytes + at;
    IconDirectory::Entry item;
    item.width = entry[0] == 0 ? 256 : entry[0];
    item.height = entry[1] == 0 ? 256 : entry[1];
    item.colourCount = entry[2];
    if (directory.cursor) {
      item.hotspotX = static_cast<std::int32_t>(iconWord(entry + 4));
      item.hotspotY = static_cast<std::int32_t>(iconWord(entry + 6));
    }
    item.bitDepth = dataBitDepth(bytes, count, iconLong(entry + 12), iconLong(entry + 8), item.png);
    directory.entries.push_back(item);
  }
  return !directory.entries.empty();
}

std::vector<std::size_t> iconSheetOrder(const std::vector<IconDirectory::Entry>& entries) {
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const std::int32_t areaA = entries[a].width * entries[a].height;
    const std::int32_t areaB = entries[b].width * entries[b].height;
    if (areaA != areaB) return areaA < areaB;
    return entries[a].bitDepth < entries[b].bitDepth;
  });
  return order;
}

std::size_t chooseIconEntry(const std::vector<IconDirectory::Entry>& entries) {
  std::size_t chosen = 0;
  int bestWidth = 0;
  int bestColours = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int colours = entries[i].colourCount == 0 ? 255 : entries[i].colourCount;
    if (entries[i].width >= bestWidth && colours >= bestColours) {
      chosen = i;
      bestWidth = entries[i].width;
      bestColours = colours;
    }
  }
  return chosen;
}

wxString iconDetailText(const IconDirectory::Entry& entry, bool cursor) {
  std::string detail;
  if (entry.bitDepth > 0) {
    detail = fmt::format("{}-bit{}", entry.bitDepth, entry.png ? " PNG" : "");
  } else if (entry.png) {
    detail = "PNG";
  }
  if (cursor && entry.hotspotX >= 0) {
    if (!detail.empty()) detail += "\n";
    detail += fmt::format("hotspot {},{}", entry.hotspotX, entry.hotspotY);
  }
  return wxString::FromUTF8(detail);
}

IconSheet* IconSheet::fromBytes(wxWindow* parent, const std::string& bytes) {
  IconDirectory directory;
  if (!readIconDirectory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                         directory)) {
    return nullptr;
  }
  ensureHandlers();
  const std::size_t chosen = chooseIconEntry(directory.entries);
  std::size_t mainTile = 0;
  std::vector<Image> tiles;
  for (const std::size_t index : iconSheetOrder(directory.entries)) {
    const IconDirectory::Entry& entry = directory.entries[index];
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    {
      // A broken image is simply left out of the sheet, not reported in a log window.
      wxLogNull quiet;
      image.LoadFile(stream, directory.cursor ? wxBITMAP_TYPE_CUR : wxBITMAP_TYPE_ICO,
                     static_cast<int>(index));
    }
    if (!image.IsOk()) continue;
    if (index == chosen) mainTile = tiles.size();
    tiles.push_back({image, dimensionsText(entry.width, entry.height),
                     iconDetailText(entry, directory.cursor)});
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
  for (std::size_t i = 0; i < images.size(); ++i) {
    Cell cell;
    cell.bitmap = new wxStaticBitmap(this, wxID_ANY, sheetBitmap(images[i].image, scale),
                                     wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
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
  const double scale = GetContentScaleFactor();
  for (std::size_t i = 0; i < cells.size() && i < images.size(); ++i) {
    cells[i].bitmap->SetBitmap(sheetBitmap(images[i].image, scale));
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
