// The file view as the presenters of its kinds see it: each presenter is handed the host of
// its needs, never the view itself, so what a kind may do to the view is written here. The view
// implements every host and outlives its presenters. GUI thread only.
#pragma once

#include "core/font_zoom.h"
#include "core/text_mode.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class wxKeyEvent;
class wxStyledTextCtrl;
class wxWindow;

namespace tsl {

struct ArchiveLocation;
class LargeTextView;
class TextSearchPresenter;
struct EntryFacts;
struct PreparedPreview;

// What every kind asks of the view: the window its views are children of, the font area and
// text mode they are made in, the content they replace and what the view's hosts are told.
class ViewHost {
 public:
  // The view's window: the parent of every view a kind makes.
  virtual wxWindow& viewWindow() = 0;
  virtual FontScope viewFontScope() const = 0;
  virtual TextMode viewTextMode() const = 0;
  // The window on screen now; null when none is.
  virtual wxWindow* shownContent() const = 0;
  // Puts view on screen in place of the content, which goes (a web page is only put aside).
  virtual void setContent(wxWindow* view) = 0;
  // A card with one line per line feed of text in place of the content.
  virtual void showMessage(const wxString& text) = 0;
  // A line above the content that says what is wrong with what it shows; empty takes it
  // away. It stays while the content is shown again (a new font size) and goes with the target.
  virtual void showNotice(const wxString& text) = 0;
  // Raised whenever the view moves on: a result asked for under another is stale.
  virtual std::int64_t viewGeneration() const = 0;
  // The local file shown (a member's spilled file too; empty for bytes held in memory), and
  // the name it is shown under.
  virtual const wxString& shownPath() const = 0;
  virtual const wxString& shownName() const = 0;
  // The size the shown view asks for; wxDefaultSize when it asks for none.
  virtual void setPreferredSize(const wxSize& size) = 0;
  // The preferred width is the text's own, to be kept exactly.
  virtual void setExactTextWidth() = 0;

  // What the window hosting the view is told: the busy state with a text and a percentage
  // (-1 for none), a size the shown view asks for anew, and content built after a wait.
  virtual void reportStatus(bool busy, const wxString& text, int percent) = 0;
  virtual void reportSizeChanged() = 0;
  virtual void reportContentChanged() = 0;

 protected:
  ~ViewHost() = default;
};

// What the text views ask: the searchable control or large-text view they put on screen, the
// search that follows their caret, and the file a spilled member left behind.
class TextViewHost : public virtual ViewHost {
 public:
  virtual wxStyledTextCtrl* textControl() const = 0;
  virtual void setTextControl(wxStyledTextCtrl* control) = 0;
  virtual LargeTextView* largeText() const = 0;
  virtual void setLargeText(LargeTextView* view) = 0;
  virtual TextSearchPresenter& textSearch() = 0;
  // A view that stays on screen for the next file lets go of the temporary file the previous
  // one showed, which setContent would otherwise have deleted.
  virtual void releaseTempFile() = 0;

 protected:
  ~TextViewHost() = default;
};

// What a member's read asks when it is done: its bytes or its spilled file are shown as the
// view shows any other.
class MemberViewHost : public virtual TextViewHost {
 public:
  // Shows bytes held in memory, kept alive by the view, as a member of the given name.
  virtual void showHeldMemberBytes(std::shared_ptr<const std::string> bytes,
                                   const wxString& memberName, const wxString& displayPath) = 0;
  // Shows the temporary file a member spilled into under name; the view deletes it once other
  // content replaces it.
  virtual void showSpilledFile(const wxString& spill, const wxString& name) = 0;

 protected:
  ~MemberViewHost() = default;
};

// What an archive listing asks: a member named like an archive that is none is read as
// content instead.
class ListingViewHost : public virtual ViewHost {
 public:
  virtual void showMemberContent(const ArchiveLocation& location, const wxString& member,
                                 const wxString& title) = 0;
  // The listing on screen has its first rows.
  virtual void listingRowsShown() = 0;

 protected:
  ~ListingViewHost() = default;
};

// What a folder's count asks: its card is built as a prepared result, unless the view has
// moved on since the count started.
class FolderViewHost : public virtual ViewHost {
 public:
  virtual void showPrepared(std::int64_t generation, std::shared_ptr<PreparedPreview> result) = 0;

 protected:
  ~FolderViewHost() = default;
};

// What the web page asks: the document the view shows, and the view's own reactions to keys
// and clicks inside the page.
class WebViewHost : public virtual ViewHost {
 public:
  virtual const wxString& shownMemberName() const = 0;
  virtual const wxString& shownMemberDisplayPath() const = 0;
  virtual const EntryFacts& shownFacts() const = 0;
  // The bytes of the member shown, shared rather than copied when the view holds them.
  virtual std::shared_ptr<const std::string> shownMemberBytes() const = 0;
  // Locked only while the view exists: a call queued from elsewhere acts only then.
  virtual std::weak_ptr<bool> viewAlive() const = 0;
  virtual void focusView() = 0;
  // A zoom key typed inside the page, as the view's hosts would have seen it.
  virtual void zoomKey(const wxKeyEvent& event) = 0;
  // A click inside the page.
  virtual void activated() = 0;
  // What a copy of the page's text has to say (for the window's title, as a text's copy
  // says it); empty once there is nothing to say.
  virtual void copyNotice(const wxString& text) = 0;

 protected:
  ~WebViewHost() = default;
};

}  // namespace tsl
