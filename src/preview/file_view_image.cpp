// Pictures and icon files in the file view. Moving from picture to picture keeps the one
// picture view, so the window is not rebuilt for every cursor step in a panel.
#include "preview/file_view.h"

#include "core/format.h"
#include "core/text.h"
#include "preview/prepare/image_preparation.h"
#include "viewers/icon_sheet.h"
#include "viewers/image_view.h"

#include <wx/filefn.h>

#include <variant>

namespace tsl {

namespace {

void logShownPicture(const wxString& name, const prepared::Picture& picture) {
  logDebug("file view shows {}: a picture of {}x{}", toUtf8(name), picture.image.GetWidth(),
           picture.image.GetHeight());
}

}  // namespace

void FileView::showImage(const prepared::Picture& picture, const PreparedPreview& result) {
  // The window is sized from the file's own size, which a reduced copy still carries.
  preferredSize = picture.image.IsOk() ? pictureOwnSize(picture.image) : wxDefaultSize;
  imageLike = true;
  static const std::string noBytes;
  if (auto* view = dynamic_cast<ImageView*>(content)) {
    // The view stays, so the removal setContent does for an outgoing window must happen here.
    if (!tempFile.empty() && tempFile != path) {
      wxRemoveFile(tempFile);
      tempFile.clear();
    }
    view->replaceImage(picture.image, picture.exif, result.path,
                       result.bytes ? *result.bytes : noBytes, picture.scaledImage);
    if (picture.headBytes) view->setSourcePrefix(*picture.headBytes, picture.sourceSize);
    logShownPicture(name, picture);
    return;
  }
  auto* view = new ImageView(this, picture.image, fontScope, picture.scaledImage);
  view->setOnSharperWanted([this, view](int side) {
    // A view left on screen while the next file is read must not take the worker from it.
    if (!preparing && content == view) pictures.askSharper(*view, makeRequest(false), side);
  });
  view->setExif(picture.exif);
  if (result.bytes) {
    view->setSourceBytes(*result.bytes);
  } else {
    view->setSourcePath(result.path);
    if (picture.headBytes) view->setSourcePrefix(*picture.headBytes, picture.sourceSize);
  }
  setContent(view);
  logShownPicture(name, picture);
}

bool FileView::showIconSheet(const PreparedPreview& result) {
  // The preparation decoded the file's images; none at all says why.
  const auto* prepared = std::get_if<prepared::IconSheet>(&result.shown);
  if (prepared == nullptr) return false;
  IconSheet* sheet = IconSheet::fromPictures(this, prepared->pictures);
  if (!sheet) {
    setContent(makeMessageCard(this, pictureFailureMessage(prepared->pictures.failure)));
    return true;
  }
  preferredSize = sheet->preferred();
  imageLike = true;
  setContent(sheet);
  logDebug("file view shows {}: an icon sheet of {} images", toUtf8(name),
           sheet->sheetImages().size());
  return true;
}

}  // namespace tsl
