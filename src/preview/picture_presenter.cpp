/*
 * Sends a picture's request to the worker again with another size and hands the decoded copy to
 * the picture view. The view's generation and the picture's address are captured when asking and
 * decide later whether the result still has a taker. The quarter turns captured with them go to
 * the worker's turning step and to takeSharperCopy().
 */
#include "preview/picture_presenter.h"

#include "core/format.h"
#include "core/text.h"
#include "preview/prepare/preview_worker.h"
#include "preview/view_host.h"
#include "viewers/image_view.h"

#include <wx/display.h>

#include <algorithm>
#include <cmath>
#include <variant>

namespace tsl {

int PicturePresenter::viewerSide(const wxWindow& window) {
  int side = 0;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
    const wxRect area = wxDisplay(i).GetGeometry();
    side = std::max({side, area.width, area.height});
  }
  // A 2560x1440 display at factor 1.5 gives 3840. At least 1, as askSharper() reads 0 as the whole
  // picture.
  return std::max(1, static_cast<int>(std::ceil(side * window.GetContentScaleFactor())));
}

void PicturePresenter::askSharper(ImageView& picture, PreviewRequest request, int side) {
  request.viewSize = side > 0 ? wxSize(side, side) : wxSize(0, 0);
  const std::int64_t token = view_.viewGeneration();
  const int turns = picture.quarterTurns();
  ImageView* asked = &picture;
  worker_.prepare(
      std::move(request),
      [this, token, asked, turns](std::shared_ptr<PreparedPreview> result) {
        // asked is compared as a bare address before it is used.
        if (!result || token != view_.viewGeneration() || view_.shownContent() != asked) return;
        const auto* shown = std::get_if<prepared::Picture>(&result->shown);
        // A failure (a whole picture over the decoder's budget) leaves the copy held.
        if (shown && asked->takeSharperCopy(shown->image, turns))
          logDebug("file view shows {}: a sharper picture of {}x{}", toUtf8(view_.shownName()),
                   shown->image.GetWidth(), shown->image.GetHeight());
      },
      // Turned as the view was when it asked, off the GUI thread.
      [turns](PreparedPreview& result, const CancelToken&) {
        if (auto* shown = std::get_if<prepared::Picture>(&result.shown))
          shown->image = turnPicture(shown->image, turns);
      });
}

}  // namespace tsl
