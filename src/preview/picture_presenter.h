// A picture shown by the file view, asked anew when the picture view needs more pixels than the
// copy it holds (a zoom past it): the worker decodes a sharper copy, turned as the view was
// when it asked, and the view takes it if it still shows the same file then. GUI thread only;
// owned by its file view, which outlives it.
#pragma once

#include "preview/prepare/preview_request.h"

class wxWindow;

namespace tsl {

class ImageView;
class PreviewWorker;
class ViewHost;

class PicturePresenter {
 public:
  PicturePresenter(ViewHost& view, PreviewWorker& worker) : view_(view), worker_(worker) {}
  PicturePresenter(const PicturePresenter&) = delete;
  PicturePresenter& operator=(const PicturePresenter&) = delete;

  // request: the shown file's, made as for its first showing; side: the longer side wanted, 0
  // for the whole picture.
  void askSharper(ImageView& picture, PreviewRequest request, int side);

  // The longer side of a square that holds a picture at the largest size a viewer window can
  // show it without zooming in: the largest display's, in the pixels of window.
  static int viewerSide(const wxWindow& window);

 private:
  ViewHost& view_;
  PreviewWorker& worker_;
};

}  // namespace tsl
