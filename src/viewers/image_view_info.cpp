// The picture view's information panel: the rows it lists and how it is laid out and painted.
#include "core/format_size.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/text.h"
#include "ui/ui_fonts.h"
#include "imageio/image_format_description.h"
#include "viewers/image_facts.h"
#include "viewers/image_view.h"

#include <wx/dc.h>
#include <wx/ffile.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tsl {
namespace {

// A longer file is described from its first 512 KiB alone, so what the format description needs
// from further in is not seen.
constexpr std::size_t kPrefixLimit = 524288;

// Built at the first call rather than at program start. With an alpha of 209 out of 255, about
// 82%, the picture still shows faintly through the panel.
const wxColour& panelFill() {
  static const wxColour colour(0, 0, 0, 209);
  return colour;
}
const wxColour& panelOutline() {
  static const wxColour colour(255, 255, 255, 51);
  return colour;
}
const wxColour& labelColour() {
  static const wxColour colour(187, 187, 187, 255);
  return colour;
}
const wxColour& valueColour() {
  static const wxColour colour(255, 255, 255, 255);
  return colour;
}

}  // namespace

// The flag is raised before the file is opened, so a file that cannot be read is tried once and
// not again at each repaint. A failed or empty read leaves the prefix and the size as they were.
void ImageView::readSourcePrefix() {
  if (sourceRead || sourcePath.empty()) return;
  sourceRead = true;
  wxFFile file(longPathString(sourcePath), "rb");
  if (!file.IsOpened()) return;
  const wxFileOffset length = file.Length();
  if (length <= 0) return;
  fileSize = static_cast<std::uint64_t>(length);
  sourcePrefix.resize(std::min<std::uint64_t>(fileSize, kPrefixLimit));
  // A read may return less than was asked for; cutting the buffer to that count keeps filler zeros
  // from being taken for file content.
  sourcePrefix.resize(file.Read(sourcePrefix.data(), sourcePrefix.size()));
}

const std::vector<std::pair<wxString, wxString>>& ImageView::informationRows() {
  buildInfoRows();
  return infoRows;
}

// Rows are kept until infoRowsValid is cleared, so painting does not gather them again. They
// appear in the order they are added here.
void ImageView::buildInfoRows() {
  if (infoRowsValid) return;
  infoRowsValid = true;
  infoRows.clear();
  readSourcePrefix();
  const ImageFormatDescription d = describeImageFormat(
      reinterpret_cast<const std::uint8_t*>(sourcePrefix.data()), sourcePrefix.size());
  // An empty value drops its row, so the facts below can be added without a check of their own.
  auto add = [this](const char* label, const wxString& value) {
    if (!value.empty()) infoRows.emplace_back(label, value);
  };
  add("Format", d.format.empty() ? bitmapTypeName(bitmapType) : d.format);
  add("Encoding", d.encoding);
  if (fileSize > 0) {
    wxString size = formatByteSize(static_cast<std::int64_t>(fileSize));
    if (fileSize >= 10240) {
      size += " (" + formatCount(static_cast<std::int64_t>(fileSize)) + " bytes)";
    }
    add("File size", size);
  }
  add("Pixels", dimensionsText(originalWidth, originalHeight));
  add("Aspect", aspectRatioText(originalWidth, originalHeight));
  // The zoom is in the file's own pixels, also where the picture held is a reduced copy.
  add("Displayed", fromUtf8(fmt::format(
                       "{} ({}%)",
                       toUtf8(dimensionsText(std::max(1, static_cast<int>(imageWidth * zoom)),
                                             std::max(1, static_cast<int>(imageHeight * zoom)))),
                       static_cast<int>(zoom * 100 + 0.5))));
  // The file's own description comes first, then tiffColour for a TIFF, then the decoded form,
  // marked as such because it may differ from what the file stores.
  wxString colour = d.colour;
  if (colour.empty() && bitmapType == wxBITMAP_TYPE_TIFF) colour = tiffColour;
  if (colour.empty()) colour = decodedColour + " (as decoded)";
  add("Colour", colour);
  add("Transparency", hasAlpha ? "alpha channel" : hasMask ? "colour key" : "none");
  add("Density", density);
  add("Description", shortenText(pngDescription));
  add("Camera", exif.camera);
  add("Lens", shortenText(exif.lens));
  add("Taken", exif.taken);
  add("Exposure", exif.exposure);
  add("Focal length", exif.focalLength);
  add("Flash", exif.flash);
  add("Rotation", describeExifOrientation(exif.orientation));
  add("Location", exif.location);
  add("Copyright", shortenText(exif.copyright));
}

void ImageView::paintInfo(wxDC& dc) {
  buildInfoRows();
  if (infoRows.empty()) return;
  // The font has to be set before anything is measured, since the panel's size follows from the
  // text extents.
  dc.SetFont(makeMonoFont(scaledPointSize(scope, basePointSize())));
  const int lineHeight = dc.GetCharHeight();
  int labelWidth = 0;
  int valueWidth = 0;
  for (const auto& [label, value] : infoRows) {
    labelWidth = std::max(labelWidth, dc.GetTextExtent(label).x);
    valueWidth = std::max(valueWidth, dc.GetTextExtent(value).x);
  }
  const int gap = dc.GetTextExtent("MM").x;
  const int p = FromDIP(12);
  const int m = FromDIP(14);
  const wxSize client = GetClientSize();
  // The panel is as large as its text but stays inside the margins, and is at least one pixel in a
  // tiny window. With m at 14, a client 300 wide allows 272, so rows needing 384 are cut there.
  const int width = std::min(std::max(1, client.x - 2 * m), valueWidth + labelWidth + gap + 2 * p);
  const int height = std::min(std::max(1, client.y - 2 * m),
                              2 * p + static_cast<int>(infoRows.size()) * lineHeight);
  wxPoint at(m, m);
  // The stored place is in device-independent pixels. With a client 800 wide, a panel of 300 and m
  // at 14, a stored x of 600 becomes 486; where the panel barely fits, the top left margin wins.
  if (imageInfoPlaced()) {
    const wxPoint stored = FromDIP(wxPoint(imageInfoX, imageInfoY));
    at.x = std::max(m, std::min(std::max(m, client.x - width - m), stored.x));
    at.y = std::max(m, std::min(std::max(m, client.y - height - m), stored.y));
  }
  infoRect = wxRect(at, wxSize(width, height));

  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
  if (gc) {
    // The small addition keeps a scale a hair under a whole number from being floored to the one
    // below.
    const int line = std::max(
        1, static_cast<int>(std::floor(GetDPIScaleFactor() + 0.000001) / GetContentScaleFactor()));
    gc->SetBrush(wxBrush(panelFill()));
    gc->SetPen(wxPen(panelOutline(), line));
    gc->DrawRoundedRectangle(infoRect.x, infoRect.y, infoRect.width, infoRect.height, FromDIP(6));
    // Releasing the context finishes its drawing before the text goes through dc, so the panel
    // lies beneath the text.
    gc.reset();
  } else {
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(wxPen(wxColour(96, 96, 96), 1));
    dc.DrawRectangle(infoRect);
  }

  // Values wider than the panel, and rows below it, are cut at its edge.
  dc.SetClippingRegion(infoRect);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  int y = infoRect.y + p;
  for (const auto& [label, value] : infoRows) {
    dc.SetTextForeground(labelColour());
    dc.DrawText(label, infoRect.x + p, y);
    dc.SetTextForeground(valueColour());
    dc.DrawText(value, infoRect.x + p + labelWidth + gap, y);
    y += lineHeight;
  }
  dc.DestroyClippingRegion();
}

}  // namespace tsl
