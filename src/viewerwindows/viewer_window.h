// The separate "View" window that F3 opens on the cursor entry: one file view, made afresh for
// every entry by the content views' factory, in the viewers' font area. It titles itself after the entry, sizes itself to
// what the file view shows (or to the size the main window remembered for that kind of view),
// hands the viewer keys on, and lets Esc stop a reading or an archive listing before it closes
// the window. The main window keeps one and reuses it for the next F3.
//
// GUI thread only. The file view does its reading on its own worker and reaches this window
// only through its callbacks; nothing here reads a file, so an entry on a hung mount never
// freezes the window.
#pragma once

#include "archive/content_ref.h"
#include "core/text_mode.h"
#include "ui/popup_window.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <functional>
#include <memory>
#include <optional>

namespace tsl {

class ContentView;
class ContentViewFactory;
class FileView;

class ViewerWindow : public PopupWindow {
 public:
  // Built hidden; the first show shows it. Its views come from views, as the panels' content
  // presentations do.
  ViewerWindow(wxWindow* parent, std::shared_ptr<const ContentViewFactory> views);
  ~ViewerWindow() override;

  // Shows the entry: a folder as its card, an archive as the listing of its members, anything
  // else as the file view presents it in mode.
  void show(const ContentRef& content, TextMode mode);

  // Set by the main window before each show.
  // The user chose a folder or link in the view; true when it was opened.
  std::function<bool(const wxString& path, bool intoDirectory)> openPathCallback;

  // The size remembered for the kind of view about to be shown, in device-independent pixels
  // (a side not above 0 means none): taken by the next show while the window is hidden, or at
  // once with force (the kind of view changed).
  void setRememberedClientSize(const wxSize& size, bool force = false) {
    rememberedClientSize_ = size;
    forceRememberedSize_ = force;
  }
  // The size to remember for the kind of view shown now: none while the window has the size
  // it gave itself (fitted to the content, or the one remembered before).
  std::optional<wxSize> sizeToKeep() const;

  // The view shown; null before the first show or when none could be made.
  ContentView* contentView() const { return view_; }
  // The shown view when it is a file view; null otherwise.
  FileView* fileView() const { return fileView_; }
  // The entry is listed as an archive (its size is remembered as such).
  bool showsArchiveListing() const { return archiveListing_; }

  // Whether show lists the entry as an archive. Told by its name alone: reading its first
  // bytes on the GUI thread could hang the window on a stalled mount. The file view's own
  // preparation reads them on its worker, and the window follows what it finds.
  static bool listsAsArchive(const ContentRef& content);
  // The title of a file shown in mode.
  static wxString titleFor(const wxString& name, TextMode mode);
  // The title while an archive is listed; percent below 0 shows none.
  static wxString readingArchiveTitle(int percent);

 protected:
  void focusContent() override;
  bool canSearch() const override { return true; }
  bool slashStartsSearch() const override { return true; }
  void openSearch() override;
  void searchAgain(bool forward) override;
  void applyFontScale() override;
  bool preHandleKey(wxKeyEvent& event) override;
  bool handleKey(wxKeyEvent& event) override;
  bool handleEscape() override;
  bool handleOtherKey(wxKeyEvent& event) override;

 private:
  // Replaces the view by a new one in mode.
  void makeContentView(TextMode mode);
  // The file view built what it prepared: a listing turns the window into an archive listing,
  // anything else titles and sizes it.
  void onContentChanged();
  // The listing has more lines, or it ended.
  void onListingProgress();
  void beginArchiveListing();
  bool showingListing() const;
  // Sizes the window to what it shows, on a later turn, and shows it.
  void sizeToContent();
  void sizeNow(bool isDirectory);
  // The least client size that leaves the vertical scroll bars of the content's views the room
  // the toolkit lays them out in.
  wxSize scrollBarRoom();
  int lineHeight();
  void fitToContent(const wxSize& size, bool capped, bool exact);
  void growToContent(const wxSize& size);
  bool applyRememberedSize();
  // Sets a client size of the window's own choosing and centres the window.
  void setOwnClientSize(const wxSize& size);
  void showAndFocus();

  wxSize rememberedClientSize_ = wxDefaultSize;
  // The client size the window last gave itself, in pixels; another one is the user's.
  wxSize ownClientSize_ = wxDefaultSize;
  bool forceRememberedSize_ = false;
  std::shared_ptr<const ContentViewFactory> views_;
  wxWindow* contentWindow_ = nullptr;
  ContentView* view_ = nullptr;
  FileView* fileView_ = nullptr;
  wxString shownName_;
  TextMode textMode_ = TextMode::Rich;
  bool shownIsDirectory_ = false;
  bool archiveListing_ = false;
  bool cancelRequested_ = false;
  bool closeRequested_ = false;
  bool realizing_ = false;
  bool sizing_ = false;
  int lastPercent_ = -2;
};

}  // namespace tsl
