#include "preview/member_content_presenter.h"

#include "archive/content_buffer.h"
#include "archive/member_store.h"
#include "preview/file_view.h"
#include "preview/prepare/preview_kinds.h"
#include "textview/large_text_view.h"

#include <wx/app.h>
#include <wx/filefn.h>

#include <atomic>
#include <string>
#include <utility>

namespace tsl {

namespace {

// Member bytes kept in memory; beyond this they go on in a temporary file.
constexpr std::int64_t kMemberMemory = 0x4000000;
constexpr const char* kSpillPrefix = "tsl-view";
// Cached bytes at least this large are streamed again rather than loaded whole as text.
constexpr std::int64_t kCachedTextLimit = 16777216;

}  // namespace

MemberContentPresenter::MemberContentPresenter(FileView& view) : view_(view) {}

MemberContentPresenter::~MemberContentPresenter() { reads_.abandonAll(); }

void MemberContentPresenter::start(const ArchiveLocation& location, const wxString& member,
                                   const wxString& title) {
  title_ = title;
  displayPath_ = member.empty() ? location.joinedPath() : location.joinedPath() + "/" + member;
  location_ = location;
  member_ = member;

  const bool streaming = view_.isTextMember(title);
  std::shared_ptr<const std::string> cached = ArchiveMemberStore::instance().find(location, member);
  if (cached && !(streaming && static_cast<std::int64_t>(cached->size()) >= kCachedTextLimit)) {
    const wxString displayPath = displayPath_;
    view_.showMemberBytes(*cached, title, displayPath);
    view_.heldMemberBytes = std::move(cached);
    if (view_.onContentChanged) view_.onContentChanged();
    return;
  }
  extract(streaming);
}

void MemberContentPresenter::reset() {
  reads_.reap();
  reads_.park();
  buffer_.reset();
  destroyStagedView();
}

void MemberContentPresenter::destroyStagedView() {
  if (!stagedView_) return;
  if (view_.largeText && static_cast<wxWindow*>(view_.largeText) == stagedView_)
    view_.largeText = nullptr;
  wxWindow* staged = stagedView_;
  stagedView_ = nullptr;
  staged->Destroy();
}

void MemberContentPresenter::extract(bool streaming) {
  auto buffer = std::make_shared<ContentBuffer>(kMemberMemory, kSpillPrefix);
  buffer_ = buffer;
  streaming_ = streaming;
  const MemberRead gate = memberReadFor(title_, view_.textMode == TextMode::Plain);
  textBeyondLimit_ = !streaming && gate.textBeyond;

  if (streaming) {
    auto* text = new LargeTextView(&view_, view_.fontScope, view_.textMode == TextMode::Plain);
    view_.search.followCaret(*text);
    text->Hide();
    view_.largeText = text;
    stagedView_ = text;
  } else {
    // Nothing reads a member shown only once complete while it arrives, so the producer must
    // not wait for a reader.
    buffer->requestUpTo(gate.limit);
  }

  // The producer calls this for every piece; one poll queued at a time is enough, since the
  // poll looks at the buffer as it is by then.
  const std::weak_ptr<ContentBuffer> weak = buffer;
  const std::weak_ptr<bool> alive = alive_;
  auto queued = std::make_shared<std::atomic<bool>>(false);
  buffer->setListener([this, weak, alive, queued] {
    if (queued->exchange(true)) return;
    viewJobDeliveries()->CallAfter([this, weak, alive, queued] {
      queued->store(false);
      if (alive.expired()) return;
      const std::shared_ptr<ContentBuffer> polled = weak.lock();
      if (!polled || polled != buffer_) return;
      poll();
    });
  });

  if (view_.onStatus) view_.onStatus(true, title_, -1);
  ContentExtractJob::Request request{location_, member_, buffer, streaming ? 0 : gate.limit};
  reads_.start(viewJobDeliveries(), std::move(request));
  poll();
}

void MemberContentPresenter::poll() {
  if (!buffer_) return;
  const std::shared_ptr<ContentBuffer> buffer = buffer_;
  if (!streaming_) {
    if (buffer->finished()) finish();
    return;
  }
  if (stagedView_) {
    auto* text = static_cast<LargeTextView*>(stagedView_);
    if (text->openBuffer(buffer, title_)) {
      stagedView_ = nullptr;
      view_.setContent(text);
      view_.largeText = text;
      if (view_.onStatus) view_.onStatus(true, title_, -1);
      if (view_.onContentChanged) view_.onContentChanged();
      if (buffer->finished()) {
        buffer_.reset();
        if (view_.onStatus) view_.onStatus(false, wxString(), -1);
      }
      return;
    }
    // The first bytes decide: a NUL among them makes the member binary, and nothing more of
    // it is extracted (a video in a zip would otherwise fill the temporary folder).
    if (buffer->finished() || buffer->count() >= static_cast<std::int64_t>(kTextProbeBytes))
      abandon();
    return;
  }
  if (view_.largeText) view_.largeText->followBuffer();
  if (buffer->finished()) {
    buffer_.reset();
    if (view_.onStatus) view_.onStatus(false, wxString(), -1);
  }
}

void MemberContentPresenter::abandon() {
  reads_.park();
  buffer_.reset();
  destroyStagedView();
  if (view_.onStatus) view_.onStatus(false, wxString(), -1);
  view_.setContent(FileView::makeMessageCard(&view_, "No preview available"));
}

void MemberContentPresenter::finish() {
  const std::shared_ptr<ContentBuffer> buffer = buffer_;
  const ContentExtractJob* job = reads_.current();
  const bool tooLarge = job && job->overLimit();
  if (view_.onStatus) view_.onStatus(false, wxString(), -1);

  if (tooLarge && textBeyondLimit_) {
    reads_.park();
    extract(true);
    return;
  }
  if (tooLarge || buffer->count() == 0) {
    abandon();
    return;
  }

  const bool inPanel = view_.fontScope != FontScope::Viewers;
  if (buffer->spilled()) {
    const wxString spill = buffer->takeSpillFile();
    reads_.park();
    buffer_.reset();
    if (spill.empty()) {
      abandon();
      return;
    }
    // Read on the worker like any local file of the member's name, and deleted once other
    // content replaces it.
    view_.previewEntry(spill, title_, EntryFacts{}, inPanel);
    if (!view_.tempFile.empty() && view_.tempFile != spill) wxRemoveFile(view_.tempFile);
    view_.tempFile = spill;
    if (view_.onContentChanged) view_.onContentChanged();
    return;
  }

  std::string bytes(buffer->memory(), static_cast<size_t>(buffer->count()));
  const ArchiveLocation location = location_;
  const wxString member = member_;
  const wxString title = title_;
  const wxString displayPath = displayPath_;
  reads_.park();
  buffer_.reset();
  std::shared_ptr<const std::string> stored = ArchiveMemberStore::instance().put(
      location, member, std::move(bytes), ArchiveMemberStore::kOrdinary);
  view_.showMemberBytes(*stored, title, displayPath);
  view_.heldMemberBytes = std::move(stored);
  if (view_.onContentChanged) view_.onContentChanged();
}

}  // namespace tsl
