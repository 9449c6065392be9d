/*
 * Turns the decoded pictures of an icon or cursor into a scrolled sheet that paints them itself.
 * fromPictures sorts the entries, drops those without a usable picture and passes the rest to the
 * constructor, which makes the bitmaps, measures the cells and places them, in that order, as
 * measuring needs the bitmaps and placing needs the measures. images, bitmaps and cells share one
 * index, and mainIndex points into them. A new width repeats only the placing, a new DPI all three
 * steps.
 */
#include "viewers/icon_sheet.h"

#include "imageio/image_handlers.h"
#include "viewers/image_facts.h"

#include <fmt/format.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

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
  // The sort is stable, so entries equal in area and depth keep their order. A 16x16 image of 4
  // bits comes before one of 32 bits, and both before a 32x32 one (256 against 1024 pixels).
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
  // Both sides must be positive and fit an int before the casts; if one fails, both come from the
  // directory, so the two sources are never mixed.
  if (entry.imageWidth > 0 && entry.imageHeight > 0 && entry.imageWidth <= INT32_MAX &&
      entry.imageHeight <= INT32_MAX)
    return dimensionsText(static_cast<int>(entry.imageWidth), static_cast<int>(entry.imageHeight));
  return dimensionsText(entry.width, entry.height);
}

wxString iconDetailText(const IconDirectory::Entry& entry, bool cursor) {
  std::string detail;
  // With no known depth and no PNG the text stays empty; measureCells then gives the label no room
  // and onPaint skips it.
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
  // One slot for each directory entry, null where no good picture came. The pointers borrow from
  // decoded, and a later picture of the same entry replaces an earlier one.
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
    // This counts the tiles kept, not the entries: a chosen entry that is fourth in order, with
    // one before it left out, gets index 2. If the chosen picture itself is missing, mainTile
    // stays 0 and the first tile becomes the main one.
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
  plainFont = GetFont();
  boldFont = plainFont.Bold();
  makeBitmaps();
  measureCells();
  const int width = FromDIP(560);
  // This pass only works out the content size for a provisional width; the one below stores the
  // positions. Later layouts leave preferredSize alone.
  preferredSize = layOut(width, false);
  if (width > 0) {
    laidOutWidth = width;
    layOut(width, true);
  }
  Bind(wxEVT_PAINT, &IconSheet::onPaint, this);
  Bind(wxEVT_SIZE, &IconSheet::onSize, this);
  Bind(wxEVT_DPI_CHANGED, &IconSheet::onDpiChanged, this);
}

void IconSheet::makeBitmaps() {
  // One picture pixel per screen pixel, so small icons are shown as drawn.
  const double scale = GetContentScaleFactor();
  bitmaps.clear();
  std::map<const wxObjectRefData*, wxBitmap> made;
  for (const Image& image : images) {
    // Copies of a wxImage share their reference data, so its address tells whether two tiles hold
    // the same picture, which is then converted once. The addresses stay valid as keys because
    // images holds the pictures throughout.
    const wxObjectRefData* data = image.image.GetRefData();
    auto found = made.find(data);
    if (found == made.end()) found = made.emplace(data, sheetBitmap(image.image, scale)).first;
    bitmaps.push_back(found->second);
  }
}

IconSheet::~IconSheet() {
  cells.clear();
  bitmaps.clear();
  images.clear();
}

void IconSheet::measureCells() {
  cells.assign(images.size(), Cell());
  wxClientDC dc(this);
  for (std::size_t i = 0; i < images.size(); ++i) {
    Cell& cell = cells[i];
    // Measured in the font onPaint uses, as the main image's bold labels need more room.
    dc.SetFont(labelFont(i));
    const wxSize bitmap = bitmaps[i].GetSize();
    const wxSize size = dc.GetMultiLineTextExtent(images[i].sizeText);
    const wxSize detail = images[i].detailText.empty()
                              ? wxSize(0, 0)
                              : dc.GetMultiLineTextExtent(images[i].detailText);
    cell.bitmap.SetSize(bitmap);
    cell.sizeLabel.SetSize(size);
    cell.detailLabel.SetSize(detail);
    // The extra half gap separates the bitmap from the size label. With a gap of 10, a 32x32
    // bitmap and labels of 40x15 and 50x15 give a box of 70x87.
    cell.size = wxSize(std::max({bitmap.x, size.x, detail.x}) + 2 * gap,
                       bitmap.y + size.y + detail.y + 2 * gap + gap / 2);
  }
}

wxSize IconSheet::layOut(int width, bool apply) {
  // The rows of the other images, each centred, and the main image alone below them.
  struct Row {
    std::vector<std::size_t> members;
    int width = 0;
    int height = 0;
  };
  std::vector<Row> rows;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i == mainIndex) continue;
    const Cell& cell = cells[i];
    // A new row takes its first cell however wide it is. At a width of 200, two cells of 70 share
    // a row (140); a third would make 210, so it starts the next row.
    if (rows.empty() || (rows.back().width > 0 && rows.back().width + cell.size.x > width))
      rows.emplace_back();
    rows.back().members.push_back(i);
    rows.back().width += cell.size.x;
    rows.back().height = std::max(rows.back().height, cell.size.y);
  }
  if (mainIndex < cells.size()) {
    rows.emplace_back();
    rows.back().members.push_back(mainIndex);
    rows.back().width = cells[mainIndex].size.x;
    rows.back().height = cells[mainIndex].size.y;
  }
  int contentWidth = 0;
  int contentHeight = 0;
  for (const Row& row : rows) {
    contentWidth = std::max(contentWidth, row.width);
    contentHeight += row.height;
  }
  const wxSize content(std::max(1, contentWidth), std::max(1, contentHeight));
  if (!apply) return content;

  // Centring in the wider of content and window keeps x from going negative when a row is wider
  // than the window, which then scrolls.
  const int area = std::max(content.x, GetClientSize().x);
  int y = 0;
  for (const Row& row : rows) {
    int x = (area - row.width) / 2;
    for (const std::size_t i : row.members) {
      Cell& cell = cells[i];
      // The image and its labels each centred in the box within the gap.
      const int inner = cell.size.x - 2 * gap;
      const auto centred = [&](wxRect& rect, int top) {
        rect.SetPosition(wxPoint(x + gap + (inner - rect.width) / 2, top));
      };
      centred(cell.bitmap, y + gap);
      // GetBottom is the last line inside a rectangle, so adding 1 gives the first line below it.
      centred(cell.sizeLabel, cell.bitmap.GetBottom() + 1 + gap / 2);
      centred(cell.detailLabel, cell.sizeLabel.GetBottom() + 1);
      x += cell.size.x;
    }
    y += row.height;
  }
  SetVirtualSize(content);
  Refresh();
  return content;
}

void IconSheet::onPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  // Shifts the origin by the scroll position, so the stored rectangles can be used as they are.
  DoPrepareDC(dc);
  const wxColour grey = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
  const wxColour text = GetForegroundColour();
  for (std::size_t i = 0; i < cells.size() && i < bitmaps.size(); ++i) {
    const Cell& cell = cells[i];
    if (bitmaps[i].IsOk()) dc.DrawBitmap(bitmaps[i], cell.bitmap.GetPosition(), true);
    dc.SetFont(labelFont(i));
    dc.SetTextForeground(i == mainIndex ? text : grey);
    dc.DrawLabel(images[i].sizeText, cell.sizeLabel, wxALIGN_CENTRE_HORIZONTAL | wxALIGN_TOP);
    if (!images[i].detailText.empty())
      dc.DrawLabel(images[i].detailText, cell.detailLabel, wxALIGN_CENTRE_HORIZONTAL | wxALIGN_TOP);
  }
}

void IconSheet::onSize(wxSizeEvent& event) {
  event.Skip();
  const int width = GetClientSize().x;
  if (width < 1 || width == laidOutWidth) return;
  // Set before layOut, whose SetVirtualSize can show or hide a scroll bar and so bring another
  // size event; one with the same width then stops at the test above.
  laidOutWidth = width;
  layOut(width, true);
}

void IconSheet::onDpiChanged(wxDPIChangedEvent& event) {
  event.Skip();
  // The gap comes first, as measureCells builds it into the box sizes.
  gap = FromDIP(10);
  makeBitmaps();
  measureCells();
  // measureCells has cleared the positions, so the old width must not count as laid out: if the
  // window has no width now, the next size event that brings one places the cells.
  laidOutWidth = -1;
  const int width = GetClientSize().x;
  if (width > 0) {
    laidOutWidth = width;
    layOut(width, true);
  }
}

}  // namespace tsl
