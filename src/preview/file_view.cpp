#include "preview/file_view.h"

#include "preview/file_view_host.h"

#include "archive/archive_recognition.h"
#include "core/format.h"
#include "core/text.h"
#include "preview/document_loader.h"
#include "preview/file_view_table.h"
#include "preview/info_card.h"
#include "preview/kind_views.h"
#include "preview/prepare/preview_facts_cache.h"
#include "preview/web_page_loader.h"
#include "textview/large_text_view.h"
#include "textview/text_pager_view.h"
#include "textview/text_search_job.h"
#include "viewers/font_view.h"

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include <variant>

namespace tsl {

namespace {

// Thaws the pane however the build ends, so a view that throws while it is made never leaves
// the pane frozen.
class FreezeScope {
 public:
  explicit FreezeScope(wxWindow* window) : window_(window) { window_->Freeze(); }
  ~FreezeScope() { window_->Thaw(); }
  FreezeScope(const FreezeScope&) = delete;
  FreezeScope& operator=(const FreezeScope&) = delete;

 private:
  wxWindow* window_;
};

// The handlers of a visit, one per type.
template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
// Older compilers (Debian's clang, which builds the fuzzers) deduce an aggregate's arguments
// only through a guide.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

FileView::FileView(wxWindow* parent, FontScope scope, TextMode mode)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "panel"),
      fontScope(scope),
      notice(*this, scope),
      textMode(mode),
      host_(std::make_unique<Host>(*this)),
      web(*host_),
      listing(*host_),
      memberContent(*host_),
      folderCard(*host_),
      worker(this),
      pictures(*host_, worker),
      search(*host_),
      text(*host_),
      keys_(*host_, web) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  SetSizer(new wxBoxSizer(wxVERTICAL));
  Bind(wxEVT_IDLE, &FileView::onIdle, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    notice.wrap();
  });
  setContent(makeMessageCard(this, "No file selected"));
}

FileView::~FileView() {
  // The page reports to this view; it goes first, and its window with the other children.
  web.destroyPage();
  if (content && content != web.window()) content->Destroy();
  content = nullptr;
  if (!tempFile.empty()) {
    wxRemoveFile(tempFile);
    tempFile.clear();
  }
}

int FileView::presentationCode() const {
  // The panel reads its presentation back from its view, so the plain view must say so.
  return fontScope != FontScope::Viewers && textMode == TextMode::Plain ? kPresentationPlainView
                                                                        : kPresentationView;
}

void FileView::focusView() {
  if (textControl && textControl->IsShownOnScreen()) {
    textControl->SetFocus();
  } else if (content) {
    content->SetFocus();
  } else {
    SetFocus();
  }
  if (content && content == web.window()) web.focusPage();
}

void FileView::applyFontScale() {
  if (TextPagerView* pager = listing.shownPager(); pager && content == pager) {
    pager->applyFontScale();
    return;
  }
  // The font view keeps its face, scroll position and opened file; it only draws anew.
  if (auto* fontView = dynamic_cast<FontView*>(content)) {
    fontView->applyFontScale();
    return;
  }
  // Everything else is built with its fonts, so the target is shown again.
  if (!memberName.empty()) {
    const std::string bytes = memberBytes;
    const wxString shownMember = memberName;
    const wxString displayPath = memberDisplayPath;
    showMemberBytes(bytes, shownMember, displayPath);
  } else if (!path.empty()) {
    const wxString shownPathCopy = path;
    const wxString shownNameCopy = name;
    const EntryFacts shownFacts = facts;
    previewEntry(shownPathCopy, shownNameCopy, shownFacts, fontScope != FontScope::Viewers);
  }
}

void FileView::show(const ContentRef& target) {
  notice.clear();
  if (!target.valid) {
    discardStagedPager();
    path.clear();
    name.clear();
    facts = {};
    memberBytes.clear();
    memberName.clear();
    memberDisplayPath.clear();
    FreezeScope frozen(this);
    setContent(makeMessageCard(this, "No file selected"));
    return;
  }
  if (target.isArchiveMember()) {
    showArchiveMember(target.archive.location, target.archive.memberPath, target.name);
  } else if (target.facts.valid) {
    showEntry(target.localPath, target.facts);
  } else {
    showPath(target.localPath);
  }
}

void FileView::setOnStatus(std::function<void(bool, const wxString&, int)> callback) {
  onStatus = std::move(callback);
}

void FileView::setOnActivated(std::function<void()> callback) { onActivated = std::move(callback); }

void FileView::setOnOpenPath(std::function<bool(const wxString&, bool)> callback) {
  onOpenPath = std::move(callback);
}

void FileView::showEntry(const wxString& entryPath, const EntryFacts& entryFacts) {
  notice.clear();
  const wxString entryName = entryPath.empty() ? wxString() : wxFileName(entryPath).GetFullName();
  previewEntry(entryPath, entryName, entryFacts, fontScope != FontScope::Viewers);
}

void FileView::showPath(const wxString& entryPath) { showEntry(entryPath, EntryFacts{}); }

void FileView::stopPreparing() {
  if (!preparing) return;
  preparing = false;
  worker.cancel();
  ++generation;
  pending.reset();
  FreezeScope frozen(this);
  setContent(makeMessageCard(this, "Stopped"));
}

wxWindow* FileView::makeMessageCard(FileView* owner, const wxString& text) {
  logDebug("file view shows {}: the message \"{}\"", toUtf8(owner->name), toUtf8(text));
  // One card line per line of the text, the empty piece after a final line feed included.
  const wxColour colour = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  CardLines lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    lines.push_back({TextSpan(
        text.substr(start, end == wxString::npos ? wxString::npos : end - start), colour)});
    if (end == wxString::npos) break;
    start = end + 1;
  }
  return new CenteredCard(owner, std::move(lines), owner->fontScope, wxImage(), 256);
}

void FileView::onContentClick(wxMouseEvent& event) {
  event.Skip();
  if (isCardLinkPress(event)) return;
  if (onActivated) onActivated();
}

void FileView::setContent(wxWindow* view) {
  wxWindow* focus = wxWindow::FindFocus();
  const bool focusInside = focus && content && (focus == content || content->IsDescendant(focus));
  if (view == content) return;

  if (textControl && textControl != view && textControl->GetParent() != view) {
    textControl = nullptr;
  }
  if (largeText && static_cast<wxWindow*>(largeText) != view) largeText = nullptr;

  wxSizer* sizer = GetSizer();
  if (content && content != web.window()) {
    sizer->Detach(content);
    content->Hide();
    wxString moved;
    if (!tempFile.empty() && tempFile != path) {
      moved = tempFile;
      tempFile.clear();
    }
    // The event that led here may still be running on the old window: destroy it on a later
    // turn, and only then let go of the file it was showing.
    wxWindow* old = content;
    old->CallAfter([old, moved] {
      old->Destroy();
      if (!moved.empty()) wxRemoveFile(moved);
    });
  } else {
    if (content) {
      // The browser is expensive to make and keeps its page state: it is only put aside.
      sizer->Detach(content);
      content->Hide();
    }
    if (!tempFile.empty() && tempFile != path) {
      wxRemoveFile(tempFile);
      tempFile.clear();
    }
  }

  content = view;
  if (view) {
    sizer->Add(view, 1, wxEXPAND);
    view->Show();
    if (view != web.window() || web.takeFirstShow()) host_->hookClicks(view);
  }
  Layout();
  // A member shown as it arrives comes on screen here, long after its view was built.
  handKeptKeysOnceContentIsThere();

  if (focusInside) {
    // The old view had the keyboard, and hiding it left none of the window's widgets with it:
    // the keys typed meanwhile, queued ahead of any later turn, would be dropped. The new view
    // takes it at once, and again once the swap has settled, unless the user has put it
    // somewhere else meanwhile.
    focusView();
    CallAfter([this] {
      wxWindow* now = wxWindow::FindFocus();
      if (!now || now == this || IsDescendant(now) || now->IsDescendant(this)) focusView();
    });
  }
}

void FileView::handKeptKeysOnceContentIsThere() {
  if (!building && !preparing && !memberContent.contentToCome() && !listing.rowsToCome())
    web.keepPageKeysOnlyForAPageToCome();
}

void FileView::discardStagedPager() {
  listing.reset();
  memberContent.reset();
  heldMemberBytes.reset();
  worker.cancel();
  preparing = false;
  ++generation;
  pending.reset();
  folderCard.reset();
  if (onStatus) onStatus(false, wxString(), -1);
  search.reset();
  textControl = nullptr;
  largeText = nullptr;
  web.reset(continuingContent);
  showingSource = false;
  preferredSize = wxDefaultSize;
  exactTextWidth = false;
  imageLike = false;
}

void FileView::onIdle(wxIdleEvent& event) {
  event.Skip();
  if (!pending) return;
  std::shared_ptr<PreparedPreview> result = std::move(pending);
  pending.reset();
  if (pendingGeneration != generation) return;
  preparing = false;
  {
    FreezeScope frozen(this);
    building = true;
    buildView(*result);
    building = false;
  }
  handKeptKeysOnceContentIsThere();
  // The viewer window sizes and titles itself from what was built.
  if (fontScope == FontScope::Viewers && onContentChanged) onContentChanged();
}

// ---- entry, request and preparation ----

void FileView::previewEntry(const wxString& entryPath, const wxString& entryName,
                            const EntryFacts& entryFacts, bool inPanel) {
  discardStagedPager();
  path = entryPath;
  name = entryName;
  facts = entryFacts;
  memberBytes.clear();
  memberName.clear();
  memberDisplayPath.clear();
  if (!path.empty()) {
    if (facts.valid && facts.isDirectory) {
      folderCard.start(path, facts.linkTarget);
      return;
    }
    if (!facts.valid || !facts.notViewable) {
      prepare(makeRequest(inPanel), inPanel);
      return;
    }
  }
  FreezeScope frozen(this);
  setContent(makeMessageCard(this, "No preview available"));
}

PreviewRequest FileView::makeRequest(bool withViewSize) {
  const bool plain = textMode == TextMode::Plain;
  const bool pdfAllowed = lowerExtension(memberName.empty() ? name : memberName) == "pdf" &&
                          isDefaultBrowserAvailable();
  PreviewRequest request =
      memberName.empty()
          ? requestForEntry(path, name, facts, plain, pdfAllowed, factsCache)
          : requestForMemberBytes(memberBytes, memberName, memberDisplayPath, plain, pdfAllowed);
  if (withViewSize) {
    request.viewSize = GetClientSize();
  } else if (fontScope == FontScope::Viewers) {
    // The viewer window sizes itself from the picture and may be maximised afterwards: a copy
    // for the largest screen does for both, and a zoom past it asks for more.
    const int side = PicturePresenter::viewerSide(*this);
    request.viewSize = wxSize(side, side);
  }
  if (documentLoaderWanted(request)) {
    request.loader.reset();
    request.loader = text.documentLoader();
  }
  return request;
}

void FileView::prepare(PreviewRequest request, bool inBackground) {
  // A viewer window prepares on the worker too: a file on a hung mount must not freeze it. It
  // shows that it is reading meanwhile, and Esc stops the reading.
  preparing = true;
  preparingSince = std::chrono::steady_clock::now();
  // The keys that move through the content, typed while it is read, wait for it.
  if (fontScope == FontScope::Viewers) web.keepPageKeys(true);
  const std::int64_t token = generation;
  const bool pdfAllowed = request.pdfAllowed;
  worker.prepare(std::move(request), [this, token](std::shared_ptr<PreparedPreview> result) {
    acceptPrepared(token, std::move(result));
  });
  // Only a PDF starts the web module's load, which a start that shows no page must never map;
  // it opens on its own thread beside the preparation. Started only now: while the loader maps
  // and relocates the module it holds the lock every new thread's start takes, so the worker's
  // thread started after it waited on the GUI thread for the whole load, a second on a loaded
  // machine.
  if (pdfAllowed) startWebModuleLoad();
  if (!inBackground) {
    FreezeScope frozen(this);
    setContent(makeMessageCard(this, "Reading\u2026"));
  }
}

void FileView::acceptPrepared(std::int64_t token, std::shared_ptr<PreparedPreview> result) {
  if (!result) return;
  // The probe answers go to the panel's facts cache.
  if (factsCache && result->factsKey.identity != 0) {
    if (result->isArchiveFact)
      factsCache->record(result->factsKey, PreviewFact::archive, *result->isArchiveFact);
    if (result->isImageFact)
      factsCache->record(result->factsKey, PreviewFact::imageContent, *result->isImageFact);
  }
  pending = std::move(result);
  pendingGeneration = token;
  wxWakeUpIdle();
}

void FileView::buildView(PreparedPreview& result) {
  ++buildCount;
  ArchiveLocation location(result.inArchive ? result.archivePath : result.path);
  if (result.inArchive) location.members = result.nesting;
  // One handler per prepared type and no catch-all: a type without a view does not build.
  std::visit(
      Overloaded{
          [&](prepared::ArchiveListing&) {
            listing.start(location, result.memberPath);
            if (result.inArchive && onContentChanged) onContentChanged();
          },
          [&](prepared::MemberContent& member) {
            if (member.compressedStream) {
              const wxString inner = stripCompressionSuffix(result.name);
              path.clear();
              name = inner;
              memberContent.start(location, wxString(), inner);
            } else {
              memberContent.start(location, result.memberPath, result.name);
            }
          },
          [&](prepared::Directory& folder) { folderCard.start(result.path, folder.linkTarget); },
          [&](prepared::Text& shown) { text.show(shown); },
          [&](prepared::LargeText&) { text.showLarge(result.path); },
          [&](prepared::Audio& audio) {
            setContent(makeAudioCard(this, audio.audio, audio.cover, result.name, fontScope));
          },
          [&](prepared::Media& media) {
            setContent(makeMediaCard(this, media.media, media.cover, result.name, fontScope));
          },
          [&](prepared::Shortcut& shortcut) {
            setContent(makeShortcutCard(
                this, shortcut.link, shortcut.targetTypeName, shortcut.targetMissing, shortcut.icon,
                result.name, fontScope, [this](const wxString& target, bool targetIsFolder) {
                  return onOpenPath && onOpenPath(target, targetIsFolder);
                }));
          },
          [&](prepared::Font& font) {
            setContent(makeFontSheet(this, font, fontScope, preferredSize));
          },
          [&](prepared::DirectoryCard& card) {
            setContent(makeDirectoryCard(this, result.path, card.linkTarget, card.totals, false,
                                         fontScope));
          },
          [&](prepared::Message& message) { setContent(makeMessageCard(this, message.text)); },
          [&](prepared::HtmlText& page) {
            if (web.wantsWebHtml(result)) {
              web.showWebDocument(false);
            } else if (!web.showWholePage(page, result)) {
              setContent(makeHtmlPane(this, page.html, result.inArchive ? wxString() : result.path,
                                      page.ownPage, fontScope, preferredSize));
            }
          },
          [&](prepared::PdfDocument&) { web.showWebDocument(true); },
          [&](prepared::Table& table) {
            setContent(makeCsvView(this, std::move(table.table), fontScope, preferredSize));
          },
          [&](prepared::Picture& picture) { showImage(picture, result); },
          [&](prepared::IconSheet&) {
            if (!showIconSheet(result)) setContent(makeMessageCard(this, "Cannot load image"));
          },
      },
      result.shown);
  if (!result.notice.empty()) notice.set(result.notice, name);
}

}  // namespace tsl
