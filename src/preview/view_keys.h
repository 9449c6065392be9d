// The picture, font and page keys as commands of the shown view. The windows that host a file
// view (the main window for a panel's quick view, the viewer window) decide which keys reach
// them and in what order; each command only says whether the shown view took it, so the host
// can hand a key that nobody took to its next command. GUI thread only.
#pragma once

#include <wx/defs.h>

class wxKeyEvent;

namespace tsl {

class ViewHost;
class WebPagePresenter;

// What a host asks of the view it shows.
class ViewKeys {
 public:
  // "+", "=", "-", "_", "0" and their keypad keys, without Ctrl, Alt or Meta: the zoom of the
  // shown picture, font sheet or PDF page, and of a web page in a viewer window.
  virtual bool zoomByKey(const wxKeyEvent& event) = 0;
  // Shows or hides the information panel of a shown picture or the PDF page's properties box.
  virtual bool toggleInfo() = 0;
  // Fits a shown picture to the window, enlarging a small one.
  virtual bool fitToWindow() = 0;
  // "R" and "r" turn a shown picture by a quarter turn, "r" clockwise; the PDF page takes
  // "R", "r", "F" and "f" itself.
  virtual bool forwardViewKey(wxChar key) = 0;
  // "B", "C", "D" and "W" in either case choose the backdrop of pictures; true when the choice
  // changed, after which the host repaints (refreshImage, or every picture of the window).
  virtual bool setBackgroundByKey(wxChar key) = 0;
  // The first Escape's work: hides a shown picture's information panel; on the PDF page the
  // find row first, then the properties box.
  virtual bool closeOverlay() = 0;
  // "/" on the PDF page: opens its find row (or types into it).
  virtual bool sendPdfSlash() = 0;

 protected:
  ~ViewKeys() = default;
};

// The commands over what the view shows: a picture or a font sheet takes its own, the PDF page
// or a web page gets them as script. Owned by its file view, which outlives it.
class ShownViewKeys final : public ViewKeys {
 public:
  ShownViewKeys(ViewHost& view, WebPagePresenter& web) : view_(view), web_(web) {}
  ShownViewKeys(const ShownViewKeys&) = delete;
  ShownViewKeys& operator=(const ShownViewKeys&) = delete;

  bool zoomByKey(const wxKeyEvent& event) override;
  bool toggleInfo() override;
  bool fitToWindow() override;
  bool forwardViewKey(wxChar key) override;
  bool setBackgroundByKey(wxChar key) override;
  bool closeOverlay() override;
  bool sendPdfSlash() override;

  // A shown picture's tool bar, or the PDF page's, goes back to the preferences' place.
  void applyToolbarPlacement();
  // A shown picture is painted again.
  void refreshImage();

 private:
  ViewHost& view_;
  WebPagePresenter& web_;
};

}  // namespace tsl
