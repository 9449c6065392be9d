// The separate "Hex View" window: the bytes of one file or archive member in a hex view, with
// the byte search ("/", F7, Alt+F; F3 and Shift+F3 again), go-to (":" or F4) and Esc that stops
// a running search before it closes the window. Its width is the view's natural width, so the
// user changes only its height. The main window keeps one and hands it each entry.
#pragma once

#include "archive/archive_location.h"
#include "core/byte_source.h"
#include "ui/popup_window.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <memory>

namespace tsl {

class HexView;
class OwnerLink;

class HexViewerWindow : public PopupWindow {
 public:
  // Built hidden; the first view shows it.
  explicit HexViewerWindow(wxWindow* parent);
  ~HexViewerWindow() override;

  // Opens the window at once and maps the file in the background, showing it once mapped; a
  // file that cannot be mapped still opens the window, whose view then says so. Meanwhile the
  // title ends in " — Reading…".
  void viewFile(const wxString& path, const wxString& name);
  // Opens the member in the background (a large one is decoded as it is read) and shows it
  // as soon as its first bytes are there; meanwhile the title ends in " — Reading…".
  void viewMember(const ArchiveLocation& location, const wxString& memberPath,
                  const wxString& name);
  // Shows a source (null: the view says it cannot open it); the view takes it.
  void viewSource(std::unique_ptr<ByteSource> source, const wxString& name);

  // The size the main window remembered from the last hex viewer, in device-independent
  // pixels; only its height is used, and only while the window is hidden.
  void setRememberedClientSize(const wxSize& size) { rememberedClientSize_ = size; }
  HexView* hexView() const { return hexView_; }
  // A member is still being opened.
  bool readingMember() const { return readingMember_; }

 protected:
  void focusContent() override;
  bool canSearch() const override { return true; }
  bool slashStartsSearch() const override { return true; }
  void openSearch() override;
  void searchAgain(bool forward) override;
  void applyFontScale() override;
  void onSystemColoursChanged() override;
  bool handleKey(wxKeyEvent& event) override;
  bool handleEscape() override;
  bool handleOtherKey(wxKeyEvent& event) override;

 private:
  void fitToHexView();
  // raise: show, raise and focus the window as for a new entry the user asked for.
  void showSource(std::unique_ptr<ByteSource> source, const wxString& name, bool raise);
  void showWindow();
  // Gives up the member being opened or shown: nothing its threads report arrives afterwards.
  void dropMemberOpening();
  // After a modal dialog: the keyboard back on the view before the next key.
  void refocusAfterDialog();

  HexView* hexView_ = nullptr;
  wxSize rememberedClientSize_ = wxDefaultSize;
  wxString shownName_;
  // The way back from the threads of the member opened last: the one that opens it and, for a
  // member decoded as a stream, its decoder, which reports growth until the view drops it.
  std::shared_ptr<OwnerLink> memberLink_;
  bool readingMember_ = false;
};

}  // namespace tsl
