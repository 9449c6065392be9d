// The file view: what a panel shows in its quick view and plain view presentations, and what
// the viewer window shows for a file. It is given a target (a local entry with the facts its
// listing knows, a bare path, or an archive member), forgets what it showed before, decides a
// kind from the name, has the preview prepared on its worker (or at once in a viewer window) and
// shows exactly one view window at a time: a source or large-text view, an archive listing, a
// folder card, an information or message card, and later pictures, fonts, tables and pages.
//
// GUI thread only. The preparation worker and the background jobs (archive listings, member
// reads, folder totals) reach the view only through queued calls that are dropped once the
// view has moved on: every reset raises the generation, which makes earlier prepared results
// stale, and retires every running job with its drop-deliveries flag set. Nothing here waits
// for a retired job on the GUI thread; a job ends by itself and is reaped later, or joined when
// the view is destroyed after it was cancelled.
#pragma once

#include "archive/archive_location.h"
#include "archive/content_ref.h"
#include "core/font_zoom.h"
#include "core/job_control.h"
#include "core/parked_jobs.h"
#include "core/text_mode.h"
#include "jobs/plan_walk.h"
#include "preview/prepare/preview_request.h"
#include "preview/prepare/preview_worker.h"
#include "preview/archive_listing_presenter.h"
#include "preview/folder_card_presenter.h"
#include "preview/member_content_presenter.h"
#include "preview/notice_line.h"
#include "preview/picture_presenter.h"
#include "preview/source_text_presenter.h"
#include "preview/text_search_presenter.h"
#include "preview/web_page_presenter.h"
#include "preview/view_jobs.h"
#include "preview/view_keys.h"
#include "ui/text_search_dialog.h"
#include "views/content_view.h"

#include <chrono>
#include <wx/panel.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxMouseEvent;
class wxStyledTextCtrl;

namespace tsl {

class ContentBuffer;
class ImageView;
class LargeTextView;
class PreviewFactsCache;
class TextPagerView;

class FileView : public wxPanel, public ContentView {
 public:
  // A panel passes FontScope::Panels and Plain for its plain view, Rich otherwise; the viewer
  // window passes FontScope::Viewers and the text mode it was asked for.
  FileView(wxWindow* parent, FontScope fontScope, TextMode textMode);
  ~FileView() override;

  // --- ContentView ---
  wxWindow* window() override { return this; }
  int presentationCode() const override;
  void focusView() override;
  // Re-applies the font size to the shown view, or shows the target again.
  void applyFontScale() override;
  // A local entry goes to showEntry, an archive member to showArchiveMember; an invalid
  // reference shows "No file selected".
  void show(const ContentRef& content) override;
  void setOnStatus(std::function<void(bool, const wxString&, int)> callback) override;
  void setOnActivated(std::function<void()> callback) override;
  void setOnOpenPath(std::function<bool(const wxString&, bool)> callback) override;

  void showEntry(const wxString& path, const EntryFacts& facts);
  void showPath(const wxString& path);
  void showArchiveMember(const ArchiveLocation& location, const wxString& member,
                         const wxString& name);
  // Shows bytes held in memory as a member of the given name and display path.
  void showMemberBytes(const std::string& bytes, const wxString& memberName,
                       const wxString& displayPath);

  // --- searching the shown text ---
  // The search of the shown text: what the search dialog drives, whether it runs, and what
  // the window hosting the view is told while it does.
  TextSearchPresenter& textSearch() { return search; }
  // F3 and Shift+F3: the last search of this view again, from its last match (a PDF page
  // searches itself).
  void findAgain(bool forward);
  // Makes sure a text that can be searched is shown; false for a listing or a card.
  bool showSource();
  // Undoes showSource; false when it had nothing to undo.
  bool showRendered();

  // The picture, font and page keys, asked of the shown view (view_keys.h).
  ViewKeys& keys() { return keys_; }
  // ContentView: a shown picture's tool bar, or the PDF page's, goes back to the preferences'
  // place.
  void applyToolbarPlacement() override { keys_.applyToolbarPlacement(); }

  // --- what hosts set and read ---
  // The panel's cache of per-file facts; not owned, null in a viewer window.
  void setFactsCache(PreviewFactsCache* cache) { factsCache = cache; }
  void setOnSizeChanged(std::function<void()> callback) { onSizeChanged = std::move(callback); }
  void setOnContentChanged(std::function<void()> callback) {
    onContentChanged = std::move(callback);
  }

  wxWindow* contentWindow() const { return content; }
  TextMode mode() const { return textMode; }
  // The size the shown view asks for; wxDefaultSize when it asks for none.
  wxSize preferredViewSize() const { return preferredSize; }
  bool hasExactTextWidth() const { return exactTextWidth; }
  bool isImageLike() const { return imageLike; }
  // The shown source view's control or the shown large-text view; null when none is shown.
  wxStyledTextCtrl* sourceControl() const { return textControl; }
  LargeTextView* largeTextView() const { return largeText; }
  // The archive listing: whether it runs, its pager on screen, and stopping it.
  ArchiveListingPresenter& archiveListing() { return listing; }
  // A preparation has been handed to the worker and its view is not built yet.
  bool isPreparing() const { return preparing; }
  // How long the preparation under way has been running; zero when none is.
  std::chrono::steady_clock::duration preparingFor() const {
    return preparing ? std::chrono::steady_clock::now() - preparingSince
                     : std::chrono::steady_clock::duration::zero();
  }
  // Gives up the preparation under way (a file on a hung mount) and says so on a card.
  void stopPreparing();
  // Raised at the start of every build; tests count preparations that reached the screen.
  std::int64_t builtCount() const { return buildCount; }
  std::int64_t currentGeneration() const { return generation; }
  const wxString& shownPath() const { return path; }
  const wxString& shownName() const { return name; }
  const wxString& shownMemberName() const { return memberName; }
  const wxString& shownMemberDisplayPath() const { return memberDisplayPath; }

  // A card with one line per line feed of text, in the system list colours.
  static wxWindow* makeMessageCard(FileView* owner, const wxString& text);

 private:
  // The view as its kinds' presenters see it (file_view_host.h).
  class Host;

  // ---- the pane (file_view.cpp) ----
  void setContent(wxWindow* view);
  void discardStagedPager();
  // The keys kept while the content was read (web.keepPageKeys) go to it once it is on screen:
  // not while a view is being built, nor while a page or a member is still to come.
  void handKeptKeysOnceContentIsThere();
  void onIdle(wxIdleEvent& event);
  void onContentClick(wxMouseEvent& event);

  // ---- entry, request, preparation and building (file_view_entry.cpp) ----
  void previewEntry(const wxString& path, const wxString& name, const EntryFacts& facts,
                    bool inPanel);
  PreviewRequest makeRequest(bool withViewSize);
  void prepare(PreviewRequest request, bool inBackground);
  void acceptPrepared(std::int64_t token, std::shared_ptr<PreparedPreview> result);
  void buildView(PreparedPreview& result);
  // Held only by the view: a call queued from another thread acts only while it can be locked.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  // ---- pictures and icon sheets (file_view_image.cpp) ----
  void showImage(const prepared::Picture& picture, const PreparedPreview& result);
  bool showIconSheet(const PreparedPreview& result);
  // ContentView: a shown picture is painted again after the backdrop or the information flag
  // changed elsewhere.
  void refreshImage() override { keys_.refreshImage(); }

  // ---- the view's members, in the order they are torn down in reverse ----
  wxWindow* content = nullptr;
  FontScope fontScope;
  NoticeLine notice;
  TextMode textMode;
  wxString path;
  wxString name;
  PreviewFactsCache* factsCache = nullptr;
  std::string memberBytes;
  wxString memberName;
  wxString memberDisplayPath;
  wxString tempFile;
  std::shared_ptr<const std::string> heldMemberBytes;
  EntryFacts facts;
  std::int64_t generation = 0;
  std::shared_ptr<PreparedPreview> pending;
  std::int64_t pendingGeneration = 0;
  std::int64_t buildCount = 0;
  wxSize preferredSize = wxDefaultSize;
  bool exactTextWidth = false;
  bool imageLike = false;
  std::function<void(bool, const wxString&, int)> onStatus;
  std::function<void()> onActivated;
  std::function<bool(const wxString&, bool)> onOpenPath;
  std::function<void()> onSizeChanged;
  std::function<void()> onContentChanged;
  wxStyledTextCtrl* textControl = nullptr;
  LargeTextView* largeText = nullptr;
  std::unique_ptr<Host> host_;
  // The web page, whose window is only put aside when other content is shown.
  WebPagePresenter web;
  bool showingSource = false;
  ArchiveListingPresenter listing;
  MemberContentPresenter memberContent;
  FolderCardPresenter folderCard;
  PreviewWorker worker;
  PicturePresenter pictures;
  TextSearchPresenter search;
  SourceTextPresenter text;
  ShownViewKeys keys_;

  // ---- file_view.cpp
  bool preparing = false;
  bool building = false;
  // What is shown next goes on showing the same content: the keys kept for it stay kept.
  bool continuingContent = false;
  std::chrono::steady_clock::time_point preparingSince;
};

// The file view's search command: the search dialog over view (which may be null), then the
// keyboard back to the view. Closing the dialog without a match stops a search still running.
void openFileViewSearch(wxWindow* parent, FileView* view);

}  // namespace tsl
