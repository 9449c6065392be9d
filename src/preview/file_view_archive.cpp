#include "preview/file_view.h"

#include "archive/content_buffer.h"
#include "archive/member_store.h"
#include "core/format_size.h"
#include "core/text.h"
#include "preview/info_card.h"
#include "textview/large_text_view.h"
#include "textview/text_pager_view.h"

#include <fmt/format.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/filefn.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tsl {

namespace {

// A panel lists no more than this; the viewer window lists everything.
constexpr std::uint64_t kPanelListingLimit = 2000;
// A quick listing never flashes its "Reading archive…" state, nor quick totals a counting card.
constexpr int kPagerDelay = 1500;
constexpr int kDirCardDelay = 2500;
// Member bytes kept in memory; beyond this they go on in a temporary file.
constexpr std::int64_t kMemberMemory = 0x4000000;
constexpr const char* kSpillPrefix = "tsl-view";
// Cached bytes at least this large are streamed again rather than loaded whole as text.
constexpr std::int64_t kCachedTextLimit = 16777216;

// Members that are shown only once complete are extracted whole, to memory or a temporary
// file. None of their views takes more than these, so a larger member is never extracted: a
// picture reader stops at 1 GiB, and a font or a document larger than that is no preview.
constexpr std::int64_t kPictureLimit = 0x40000000;
constexpr std::int64_t kDocumentLimit = 0x40000000;
constexpr std::int64_t kFontLimit = 0x10000000;

PreviewRequest nameOnlyRequest(const wxString& name, bool plain) {
  PreviewRequest probe;
  probe.isMember = true;
  probe.name = name;
  probe.extension = lowerExtension(name);
  probe.plain = plain;
  probe.pdfAllowed = true;
  return probe;
}

// How large a member shown only once complete may be, and whether it is shown as text
// beyond that (a page, a table or a document tree too large to lay out is still text).
struct WholeMemberGate {
  std::int64_t limit = 0;
  bool textBeyond = false;
};

WholeMemberGate wholeMemberGate(const wxString& name, bool plain) {
  switch (nameOnlyRequest(name, plain).extensionKind()) {
    case ExtensionKind::Image:
      return {kPictureLimit, false};
    case ExtensionKind::Pdf:
      return {kDocumentLimit, false};
    case ExtensionKind::Font:
      return {kFontLimit, false};
    case ExtensionKind::Table:
      return {static_cast<std::int64_t>(kTableLimit), true};
    default:
      return {static_cast<std::int64_t>(kRenderLimit), true};
  }
}

// Where the jobs deliver: not the view, which may be gone before a job stuck on a hung
// mount ends, and not the application, which may be gone too when the program ends. Never
// destroyed; every delivery still checks that its job was not given up.
wxEvtHandler* jobDeliveries() {
  static wxEvtHandler* const relay = new wxEvtHandler;
  return relay;
}

wxString listingTitle(const ArchiveLocation& location, const wxString& member) {
  return member.empty() ? location.leafName() : member.AfterLast('/');
}

}  // namespace

void FileView::showArchiveMember(const ArchiveLocation& location, const wxString& member,
                                 const wxString& memberShownName) {
  discardStagedPager();
  path.clear();
  facts = {};
  memberBytes.clear();
  memberName.clear();
  memberDisplayPath.clear();
  // The worker only tells a member that is itself an archive from one to be read as content:
  // both open the archive, which may sit on a slow mount.
  prepare(requestForMemberCheck(location, member, memberShownName),
          fontScope != FontScope::Viewers);
}

void FileView::showMemberBytes(const std::string& bytes, const wxString& shownMemberName,
                               const wxString& displayPath) {
  discardStagedPager();
  path.clear();
  facts = {};
  memberBytes = bytes;
  memberName = shownMemberName;
  memberDisplayPath = displayPath;
  const bool inPanel = fontScope != FontScope::Viewers;
  prepare(makeRequest(inPanel), inPanel);
}

bool FileView::isTextMember(const wxString& shownMemberName) const {
  const bool plain = textMode == TextMode::Plain;
  const PreviewRequest probe = nameOnlyRequest(shownMemberName, plain);
  switch (probe.extensionKind()) {
    case ExtensionKind::Font:
    case ExtensionKind::Image:
    case ExtensionKind::Svg:
    case ExtensionKind::Pdf:
    case ExtensionKind::Html:
    case ExtensionKind::Markdown:
    case ExtensionKind::Table:
      return false;
    default:
      // A JSON document is laid out as a tree, which needs all of it.
      return plain || probe.extension != "json";
  }
}

// ---- archive listings ----

void FileView::startArchiveManifest(const ArchiveLocation& location, const wxString& member) {
  const bool inViewer = fontScope == FontScope::Viewers;
  const wxString title = listingTitle(location, member);

  auto* pager = new TextPagerView(this, fontScope);
  pager->setLines(wxString(), {wxString::FromUTF8("Reading archive\u2026")});
  if (inViewer) {
    setContent(pager);
    shownPager = pager;
  } else {
    pager->Hide();
    stagedPager = pager;
    pagerTimer.StartOnce(kPagerDelay);
  }
  listingInProgress = true;
  if (onStatus) onStatus(true, title, -1);

  // The pager on screen, else the one still waiting; null once the view has moved on.
  const auto listingPager = [this] { return shownPager ? shownPager : stagedPager; };
  const auto showStaged = [this] {
    pagerTimer.Stop();
    if (!stagedPager) return;
    TextPagerView* staged = stagedPager;
    stagedPager = nullptr;
    setContent(staged);
    shownPager = staged;
  };
  const auto reportSize = [this] {
    if (shownPager) {
      preferredSize = shownPager->preferredSize();
      exactTextWidth = true;
    }
    if (onSizeChanged) onSizeChanged();
  };

  ArchiveScanJob::Callbacks callbacks;
  callbacks.onProgress = [this, title](int percent) {
    if (onStatus) onStatus(true, title, percent);
  };
  callbacks.onPartial = [this, title, listingPager, showStaged, reportSize](
                            int percent, ArchiveScanJob::Manifest manifest) {
    if (onStatus) onStatus(true, title, percent);
    TextPagerView* target = listingPager();
    if (!target) return;
    const int count = static_cast<int>(manifest.lines.size());
    target->updateLines(manifest.header, std::move(manifest.lines));
    if (target == stagedPager && count >= target->linesPerPage(GetClientSize().GetHeight()))
      showStaged();
    reportSize();
  };
  callbacks.onDone = [this, title, location, member, inViewer, listingPager, showStaged,
                      reportSize](ArchiveScanJob::Manifest manifest, bool) {
    listingInProgress = false;
    pagerTimer.Stop();
    if (!listingPager()) return;
    if (manifest.ok) {
      if (onStatus) onStatus(true, title, -1);
      if (manifest.truncated && !inViewer) {
        manifest.lines.emplace_back();
        manifest.lines.push_back(fromUtf8(fmt::format(
            "\u2026 first {} entries (press F3 for the full listing)", manifest.count)));
      }
      listingPager()->updateLines(manifest.header, std::move(manifest.lines));
      showStaged();
      reportSize();
      return;
    }
    if (stagedPager) {
      wxWindow* staged = stagedPager;
      stagedPager = nullptr;
      staged->CallAfter([staged] { staged->Destroy(); });
    }
    shownPager = nullptr;
    if (!member.empty()) {
      // Named like an archive but not one: its content is shown instead.
      discardStagedPager();
      startContentRead(location, member, title);
      return;
    }
    if (onStatus) onStatus(false, wxString(), -1);
    setContent(makeMessageCard(this, "No preview available"));
    if (onSizeChanged) onSizeChanged();
  };

  ArchiveScanJob::Request request;
  request.location = location;
  request.memberPath = member;
  request.limit = inViewer ? 0 : kPanelListingLimit;
  request.sizes = sizeStyleInForce();
  archiveScans.start(jobDeliveries(), std::move(request), std::move(callbacks));
}

// ---- member content ----

void FileView::startContentRead(const ArchiveLocation& location, const wxString& member,
                                const wxString& title) {
  memberTitle = title;
  memberReadPath = member.empty() ? location.joinedPath() : location.joinedPath() + "/" + member;
  memberLocation = location;
  memberInArchive = member;

  const bool streaming = isTextMember(title);
  std::shared_ptr<const std::string> cached = ArchiveMemberStore::instance().find(location, member);
  if (cached && !(streaming && static_cast<std::int64_t>(cached->size()) >= kCachedTextLimit)) {
    const wxString displayPath = memberReadPath;
    showMemberBytes(*cached, title, displayPath);
    heldMemberBytes = std::move(cached);
    if (onContentChanged) onContentChanged();
    return;
  }
  startMemberExtraction(streaming);
}

void FileView::startMemberExtraction(bool streaming) {
  auto buffer = std::make_shared<ContentBuffer>(kMemberMemory, kSpillPrefix);
  contentBuffer = buffer;
  memberIsText = streaming;
  const WholeMemberGate gate = wholeMemberGate(memberTitle, textMode == TextMode::Plain);
  memberTextBeyondLimit = !streaming && gate.textBeyond;

  if (streaming) {
    auto* view = new LargeTextView(this, fontScope, textMode == TextMode::Plain);
    view->onCaretOffset = [this](std::int64_t offset) {
      matchOffset = offset;
      matchLength = 0;
    };
    view->Hide();
    largeText = view;
    stagedMemberView = view;
  } else {
    // Nothing reads a member shown only once complete while it arrives, so the producer must
    // not wait for a reader.
    buffer->requestUpTo(gate.limit);
  }

  // The producer calls this for every piece; one poll queued at a time is enough, since the
  // poll looks at the buffer as it is by then.
  const std::weak_ptr<ContentBuffer> weak = buffer;
  const std::weak_ptr<bool> view = alive;
  auto queued = std::make_shared<std::atomic<bool>>(false);
  buffer->setListener([this, weak, view, queued] {
    if (queued->exchange(true)) return;
    jobDeliveries()->CallAfter([this, weak, view, queued] {
      queued->store(false);
      if (view.expired()) return;
      const std::shared_ptr<ContentBuffer> polled = weak.lock();
      if (!polled || polled != contentBuffer) return;
      pollContentRead();
    });
  });

  if (onStatus) onStatus(true, memberTitle, -1);
  ContentExtractJob::Request request{memberLocation, memberInArchive, buffer,
                                     streaming ? 0 : gate.limit};
  contentReads.start(jobDeliveries(), std::move(request));
  pollContentRead();
}

void FileView::pollContentRead() {
  if (!contentBuffer) return;
  const std::shared_ptr<ContentBuffer> buffer = contentBuffer;
  if (!memberIsText) {
    if (buffer->finished()) finishMemberRead();
    return;
  }
  if (stagedMemberView) {
    auto* view = static_cast<LargeTextView*>(stagedMemberView);
    if (view->openBuffer(buffer, memberTitle)) {
      stagedMemberView = nullptr;
      setContent(view);
      largeText = view;
      if (onStatus) onStatus(true, memberTitle, -1);
      if (onContentChanged) onContentChanged();
      if (buffer->finished()) {
        contentBuffer.reset();
        if (onStatus) onStatus(false, wxString(), -1);
      }
      return;
    }
    // The first bytes decide: a NUL among them makes the member binary, and nothing more of
    // it is extracted (a video in a zip would otherwise fill the temporary folder).
    if (buffer->finished() || buffer->count() >= static_cast<std::int64_t>(kTextProbeBytes))
      abandonMemberRead();
    return;
  }
  if (largeText) largeText->followBuffer();
  if (buffer->finished()) {
    contentBuffer.reset();
    if (onStatus) onStatus(false, wxString(), -1);
  }
}

void FileView::abandonMemberRead() {
  contentReads.park();
  contentBuffer.reset();
  if (stagedMemberView) {
    if (largeText && static_cast<wxWindow*>(largeText) == stagedMemberView) largeText = nullptr;
    wxWindow* staged = stagedMemberView;
    stagedMemberView = nullptr;
    staged->Destroy();
  }
  if (onStatus) onStatus(false, wxString(), -1);
  setContent(makeMessageCard(this, "No preview available"));
}

void FileView::finishMemberRead() {
  const std::shared_ptr<ContentBuffer> buffer = contentBuffer;
  const ContentExtractJob* job = contentReads.current();
  const bool tooLarge = job && job->overLimit();
  if (onStatus) onStatus(false, wxString(), -1);

  if (tooLarge && memberTextBeyondLimit) {
    contentReads.park();
    startMemberExtraction(true);
    return;
  }
  if (tooLarge || buffer->count() == 0) {
    abandonMemberRead();
    return;
  }

  const bool inPanel = fontScope != FontScope::Viewers;
  if (buffer->spilled()) {
    const wxString spill = buffer->takeSpillFile();
    contentReads.park();
    contentBuffer.reset();
    if (spill.empty()) {
      abandonMemberRead();
      return;
    }
    // Read on the worker like any local file of the member's name, and deleted once other
    // content replaces it.
    previewEntry(spill, memberTitle, EntryFacts{}, inPanel);
    if (!tempFile.empty() && tempFile != spill) wxRemoveFile(tempFile);
    tempFile = spill;
    if (onContentChanged) onContentChanged();
    return;
  }

  std::string bytes(buffer->memory(), static_cast<size_t>(buffer->count()));
  const ArchiveLocation location = memberLocation;
  const wxString member = memberInArchive;
  const wxString title = memberTitle;
  const wxString displayPath = memberReadPath;
  contentReads.park();
  contentBuffer.reset();
  std::shared_ptr<const std::string> stored = ArchiveMemberStore::instance().put(
      location, member, std::move(bytes), ArchiveMemberStore::kOrdinary);
  showMemberBytes(*stored, title, displayPath);
  heldMemberBytes = std::move(stored);
  if (onContentChanged) onContentChanged();
}

// ---- folder totals ----

void FileView::startDirInfo(const wxString& folder) {
  dirPath = folder;
  dirTotals = {};
  dirCardShown = false;
  dirTimer.StartOnce(kDirCardDelay);

  DirInfoJob::Callbacks callbacks;
  callbacks.onProgress = [this](DirTotals totals) {
    dirTotals = totals;
    if (dirCardShown)
      setContent(makeDirectoryCard(this, dirPath, dirLinkTarget, dirTotals, true, fontScope));
  };
  callbacks.onDone = [this](DirTotals totals, bool cancelled) {
    if (cancelled) return;
    dirTimer.Stop();
    dirCardShown = false;
    auto result = std::make_shared<PreparedPreview>();
    result->kind = PreparedPreview::DirectoryCard;
    result->path = dirPath;
    result->linkTarget = dirLinkTarget;
    result->totals = totals;
    pending = std::move(result);
    pendingGeneration = generation;
    wxWakeUpIdle();
  };
  dirInfos.start(jobDeliveries(), DirInfoJob::Request{folder}, std::move(callbacks));
}

void FileView::onDirTimer(wxTimerEvent&) {
  dirCardShown = true;
  setContent(makeDirectoryCard(this, dirPath, dirLinkTarget, dirTotals, true, fontScope));
}

}  // namespace tsl
