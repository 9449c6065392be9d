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
#include "core/job_slot.h"
#include "core/parked_jobs.h"
#include "core/text_mode.h"
#include "jobs/archive_scan_job.h"
#include "jobs/directory_totals_job.h"
#include "jobs/member_content_job.h"
#include "jobs/plan_walk.h"
#include "preview/prepare/preview_request.h"
#include "preview/prepare/preview_worker.h"
#include "preview/prepare/web_page.h"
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
class LargeTextView;
class PreviewFactsCache;
class TextPagerView;
class TextSearchJob;
struct TextSearchResult;

class FileView : public wxPanel, public ContentView, public TextSearchTarget {
 public:
  // How the view gives up a job: as any job, and a member read may be held back by its buffer,
  // where it would never see the flag.
  template <class Job>
  struct JobTraits {
    static void giveUp(Job& job) {
      ParkedJobTraits<Job>::giveUp(job);
      if constexpr (requires { job.cancelBuffer(); }) job.cancelBuffer();
    }
    static bool finished(const Job& job) { return ParkedJobTraits<Job>::finished(job); }
  };
  // The background jobs of one kind. The current job is given up when another starts or the
  // view resets; when the view goes, abandonAll hands whatever still runs to a holder that
  // outlives it, and the jobs deliver to the application, never to the view.
  template <class Job>
  using JobSlot = tsl::JobSlot<Job, JobTraits<Job>>;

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

  // --- TextSearchTarget ---
  void beginTextSearch(const wxString& pattern, bool regex, bool matchCase, bool forward) override;
  void setSearchCallback(std::function<void(bool found, bool lineTruncated)> callback) override;
  // F3 and Shift+F3: the last search of this view again, from its last match.
  void findAgain(bool forward);
  bool canFindAgain() const { return !searchText.empty(); }
  // Makes sure a text that can be searched is shown; false for a listing or a card.
  bool showSource();
  // Undoes showSource; false when it had nothing to undo.
  bool showRendered();
  // The shown archive listing takes typed text for its own find.
  bool pagerSearchActive() const;
  // Stops a search still running; false when none ran.
  bool cancelTextSearch();
  bool isTextSearchRunning() const { return searchJob != nullptr; }

  // --- commands the hosts call for the picture, font and page keys (file_view_commands.cpp) ---
  // Each answers whether the shown view took it, so that a host can try its next command.
  // "+", "=", "-", "_", "0" and their keypad keys, without Ctrl, Alt or Meta: the zoom of the
  // shown picture, font sheet or PDF page, and of a web page in a viewer window.
  bool zoomByKey(const wxKeyEvent& event);
  // Shows or hides the information panel of a shown picture or the PDF page's properties box.
  bool toggleInfo();
  // Fits a shown picture to the window, enlarging a small one.
  bool fitToWindow();
  // "R" and "r" turn a shown picture by a quarter turn, "r" clockwise; the PDF page takes
  // "R", "r", "F" and "f" itself.
  bool forwardViewKey(wxChar key);
  // "B", "C", "D" and "W" in either case choose the backdrop of pictures; true when the choice
  // changed, after which the host repaints (refreshImage, or every picture of the window).
  bool setBackgroundByKey(wxChar key);
  // The first Escape's work: hides a shown picture's information panel; on the PDF page the
  // find row first, then the properties box.
  bool closeOverlay();
  // "/" on the PDF page: opens its find row (or types into it).
  bool sendPdfSlash();
  // ContentView: a shown picture's tool bar, or the PDF page's, goes back to the preferences'
  // place.
  void applyToolbarPlacement() override;

  // --- what hosts set and read ---
  // The panel's cache of per-file facts; not owned, null in a viewer window.
  void setFactsCache(PreviewFactsCache* cache) { factsCache = cache; }
  void setOnSearching(std::function<void(bool)> callback) { onSearching = std::move(callback); }
  void setOnMessage(std::function<void(const wxString&)> callback) {
    onMessage = std::move(callback);
  }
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
  bool isListingInProgress() const { return listingInProgress; }
  // The shown source view's control or the shown large-text view; null when none is shown.
  wxStyledTextCtrl* sourceControl() const { return textControl; }
  LargeTextView* largeTextView() const { return largeText; }
  TextPagerView* listingPager() const { return shownPager; }
  // Stops a running archive listing; what was listed so far stays.
  void stopListing();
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
  // Installs the view's mouse handler on window and every window below it.
  static void hookMouse(FileView* pane, wxWindow* window);
  // Whether a member of this name is shown as text while it is read.
  bool isTextMember(const wxString& memberName) const;

 private:
  // ---- the pane (file_view.cpp) ----
  void setContent(wxWindow* view);
  void discardStagedPager();
  void onIdle(wxIdleEvent& event);
  void onDirTimer(wxTimerEvent& event);
  void onPagerTimer(wxTimerEvent& event);
  void onContentClick(wxMouseEvent& event);

  // ---- entry, request, preparation and building (file_view_entry.cpp) ----
  void previewEntry(const wxString& path, const wxString& name, const EntryFacts& facts,
                    bool inPanel);
  PreviewRequest makeRequest(bool withViewSize);
  std::unique_ptr<TextDocumentLoader> createDocumentLoader();
  void prepare(PreviewRequest request, bool inBackground);
  void acceptPrepared(std::int64_t token, std::shared_ptr<PreparedPreview> result);
  // Keeps the probe answers of a result in the panel's facts cache.
  void storeFacts(const PreparedPreview& result);
  void buildView(PreparedPreview& result);
  // The source view of a Text result; the large-text view of a LargeText result.
  void showSourceView(PreparedPreview& result);
  void showLargeText(const wxString& filePath);

  // ---- the source view (file_view_source.cpp) ----
  // The shown source pane given the result's document, or a new one; sets the size the text
  // asks for and textControl. The caller installs it.
  wxWindow* makeSourceViewFrom(PreparedPreview& result);
  // The text of a file, or of bytes held in memory, read at once for the search's switch from a
  // rendered page to its text: a source view, the large-text view for a file too large to be
  // read whole, or null when it is no text. The caller installs it.
  wxWindow* sourceViewOfFile(const wxString& filePath, const wxString& fileName);
  wxWindow* sourceViewOfBytes(std::string bytes, const wxString& bytesName);
  wxWindow* sourceViewOfRequest(PreviewRequest& request);

  // ---- text search (file_view_search.cpp) ----
  void onTextSearchResult(const TextSearchResult& result);
  void onSearchKey(wxKeyEvent& event);

  // ---- large text (file_view_large_text.cpp) ----
  void onFollowTimer(wxTimerEvent& event);
  // ---- fonts (file_view_font.cpp) ----
  // Hands the prepared font to a new font view and installs it.
  void showFont(PreparedPreview& result);

  // ---- the HTML pane (file_view_html.cpp) ----
  // The toolkit's HTML window showing html, resolving the page's files against the folder of
  // basePath (none when it is empty); sets the size the page asks for. The caller installs it.
  // followTheme: the page is the program's own (rendered Markdown), which has no colours of its
  // own and takes the list colours of the theme; a document's page keeps the toolkit's.
  wxWindow* makeHtmlView(const wxString& html, const wxString& basePath, bool followTheme = false);

  // ---- archives, members and folders (file_view_archive.cpp) ----
  void startArchiveManifest(const ArchiveLocation& location, const wxString& member);
  void startContentRead(const ArchiveLocation& location, const wxString& member,
                        const wxString& title);
  void startDirInfo(const wxString& path);
  void pollContentRead();
  // Starts extracting the member named by memberLocation and memberInArchive into a new
  // buffer, shown as text while it arrives or only once it is complete.
  void startMemberExtraction(bool streaming);
  // The member's bytes are all in and it was not shown while they came.
  void finishMemberRead();
  // Gives the read up and says that there is nothing to show.
  void abandonMemberRead();
  // The member being read, inside memberLocation; empty for a compressed file's own stream.
  wxString memberInArchive;
  // A member shown only once complete that proves too large for its view is shown as text.
  bool memberTextBeyondLimit = false;
  // Held only by the view: a call queued from a job's thread acts only while it can be locked.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  // ---- pictures and icon sheets (file_view_image.cpp) ----
  void showImage(PreparedPreview& result);
  bool showIconSheet(PreparedPreview& result);
  // ContentView: a shown picture is painted again after the backdrop or the information flag
  // changed elsewhere.
  void refreshImage() override;

  // ---- web pages: the PDF viewer page and full HTML (file_view_web.cpp) ----
  // The view's one web page, made at the first call and kept (hidden while other content is
  // shown); null when no page can be made.
  WebPage* ensureWebView();
  // Kind 7 shows the PDF viewer page of the shown file or held member, kind 8 the HTML file.
  void showWebDocument(int kind);
  // An HTML file is shown by the web page rather than the light HTML pane.
  bool wantsWebHtml(const PreparedPreview& result) const;
  // Asks the page for the document at documentPath; the page replaces the content once it
  // has loaded, unless the view has moved on by then. While the web module is still opening
  // the page is asked for once it is in. False when no page can be made.
  bool loadInWebView(const wxString& documentPath);
  bool onNavigating(const std::string& url);
  void onPageLoaded(const std::string& url);
  void onPageError(const std::string& url, const std::string& description);
  void onPageMessage(const std::string& text, bool fromPage);
  // A message of the program's key script, posted from inside a page.
  void onScriptMessage(const wxString& text);
  // Puts the loaded page on screen in place of the content.
  void installWebView();
  // In a panel a page is zoomed as far as the panel's font is.
  void followPanelFontSize();
  // The keyboard to the shown page's own scroll area, once the focus has settled.
  void focusPage();
  // The PDF viewer page is the shown content.
  bool pdfPageActive() const;

  // ---- the PDF page's messages (file_view_pdf.cpp) ----
  // True for every text beginning with "pdf:", acted on only while a PDF page is shown.
  bool onPdfMessage(const wxString& text);
  void sendPdfInfo();
  void askPdfPassword(int reason);
  // Runs script in the PDF page, only while one is shown or loading.
  void sendToPdfPage(const std::string& script);

  // ---- the view's members, in the order they are torn down in reverse ----
  wxWindow* content = nullptr;
  TextPagerView* shownPager = nullptr;
  TextPagerView* stagedPager = nullptr;
  wxTimer pagerTimer;
  FontScope fontScope;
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
  wxStyledTextCtrl* loaderHost = nullptr;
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
  bool listingInProgress = false;
  std::function<void()> onSizeChanged;
  std::function<void()> onContentChanged;
  wxStyledTextCtrl* textControl = nullptr;
  LargeTextView* largeText = nullptr;
  // The web page and its window; the window is a child of the view, which destroys it.
  std::unique_ptr<WebPage> webPage;
  wxWindow* webView = nullptr;
  bool webViewCreated = false;
  // The document the page may read from: the folder its navigations must stay in.
  WebPageDocument webDocument;
  // The address last asked for, and the generation it was asked under.
  std::string pageUrl;
  std::int64_t webGeneration = 0;
  bool pageLoaded = false;
  // The loaded page is the PDF viewer page, which opens the next document itself.
  bool pdfPageCurrent = false;
  double pageZoom = 1.0;
  bool webMouseHooked = false;
  bool pdfShown = false;
  bool pdfFindOpen = false;
  bool pdfFindHasText = false;
  std::int64_t pdfByteCount = 0;
  std::int64_t matchOffset = -1;
  std::int64_t matchLength = 0;
  wxString searchText;
  bool searchRegex = false;
  bool searchMatchCase = false;
  bool showingSource = false;
  std::function<void(bool, bool)> onSearchDone;
  std::function<void(bool)> onSearching;
  std::function<void(const wxString&)> onMessage;
  wxTimer dirTimer;
  wxString dirPath;
  wxString dirLinkTarget;
  DirTotals dirTotals;
  bool dirCardShown = false;
  JobSlot<ArchiveScanJob> archiveScans;
  JobSlot<ContentExtractJob> contentReads;
  std::shared_ptr<ContentBuffer> contentBuffer;
  wxWindow* stagedMemberView = nullptr;
  bool memberIsText = false;
  wxString memberTitle;
  wxString memberReadPath;
  ArchiveLocation memberLocation;
  JobSlot<DirInfoJob> dirInfos;
  PreviewWorker worker;
  std::unique_ptr<TextSearchJob> searchJob;

  // ---- file_view.cpp
  bool preparing = false;
  std::chrono::steady_clock::time_point preparingSince;

  // ---- file_view_large_text.cpp
  wxTimer followTimer;
  bool followTimerBound = false;

  // ---- file_view_search.cpp
  bool searchKeysBound = false;
  // Searches given up while still reading: nobody waits for them on the GUI thread.
  ParkedJobs<TextSearchJob> stoppedSearches;
};

// The file view's search command: the search dialog over view (which may be null), then the
// keyboard back to the view. Closing the dialog without a match stops a search still running.
void openFileViewSearch(wxWindow* parent, FileView* view);

}  // namespace tsl
