// The separate "Hex View" window: the bytes of one file or archive member in a hex view, with
// the byte search ("/", F7, Alt+F; F3 and Shift+F3 again), go-to (":" or F4) and Esc that stops
// a running search before it closes the window. Its width is the view's natural width, so the
// user changes only its height. The main window keeps one and hands it each entry.
#pragma once

#include "archive/archive_location.h"
#include "archive/content_ref.h"
#include "core/byte_source.h"
#include "ui/popup_window.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <memory>
#include <optional>

namespace tsl {

class HexView;
class OwnerLink;

class HexViewerWindow : public PopupWindow {
 public:
  // Built hidden; the first view shows it.
  explicit HexViewerWindow(wxWindow* parent);
  ~HexViewerWindow() override;

  // Shows the bytes of a file or an archive member, titled with its name; meanwhile the
  // title ends in " — Reading…". A file opens the window at once and is mapped in the
  // background, showing once mapped; one that cannot be mapped still opens the window, whose
  // view then says so. A member is opened in the background (a large one is decoded as it is
  // read) and shows as soon as its first bytes are there. An invalid reference shows nothing.
  void view(const ContentRef& content);
  // Shows a source (null: the view says it cannot open it); the view takes it.
  void viewSource(std::unique_ptr<ByteSource> source, const wxString& name);

  // The size the main window remembered from the last hex viewer, in device-independent
  // pixels; only its height is used, and only while the window is hidden. force is for
  // windows with several kinds of view, which this is not.
  void setRememberedClientSize(const wxSize& size, bool /*force*/ = false) {
    rememberedClientSize_ = size;
  }
  // The size to remember.
  std::optional<wxSize> sizeToKeep() const { return ToDIP(GetClientSize()); }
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
  void viewFile(const wxString& path, const wxString& name);
  void viewMember(const ArchiveLocation& location, const wxString& memberPath,
                  const wxString& name);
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
