#include "preview/member_content_presenter.h"

#include "archive/content_buffer.h"
#include "archive/member_store.h"
#include "core/format_size.h"
#include "core/text.h"
#include "preview/prepare/image_preparation.h"
#include "preview/prepare/preview_kinds.h"
#include "preview/text_search_presenter.h"
#include "textview/large_text_view.h"

#include <wx/app.h>
#include <wx/filefn.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tsl {

namespace {

// Member bytes kept in memory; beyond this they go on in a temporary file.
constexpr std::int64_t kMemberMemory = 0x4000000;
constexpr const char* kSpillPrefix = "tsl-view";
// Cached bytes at least this large are streamed again rather than loaded whole as text.
constexpr std::int64_t kCachedTextLimit = 16777216;

std::function<void(ContentBuffer&)>& streamedLookHook() {
  static std::function<void(ContentBuffer&)> hook;
  return hook;
}

void afterStreamedLook(ContentBuffer& buffer) {
  if (streamedLookHook()) streamedLookHook()(buffer);
}

wxString withDetail(const MemberBreak& why) {
  return why.detail.empty() ? wxString() : " (" + fromUtf8(why.detail) + ")";
}

// What stands in place of a member of which nothing could be read.
wxString nothingShownText(const MemberBreak& why, const wxString& name) {
  switch (why.kind) {
    case MemberBreak::Kind::Encrypted:
      return name + " is encrypted, so it cannot be shown";
    case MemberBreak::Kind::Damaged:
      return name + " is damaged: its data fails the archive's own check" + withDetail(why) +
             ", so nothing of it is shown";
    case MemberBreak::Kind::Cut:
      break;
  }
  return name + " could not be read" + withDetail(why) + ", so nothing of it is shown";
}

// Said above what was read of a member that broke off: what it is, and what is shown.
wxString partShownText(const MemberBreak& why, const wxString& name, std::int64_t shown) {
  const wxString bytes = formatCount(shown) + (shown == 1 ? " byte" : " bytes");
  if (why.kind == MemberBreak::Kind::Damaged)
    return name + " is damaged: its data fails the archive's own check" + withDetail(why) +
           ". Shown are the " + bytes + " read of it, which are wrong or not all of it.";
  return name + " could not be read through to the end" + withDetail(why) +
         ". Shown are its first " + bytes + ", all that could be read.";
}

}  // namespace

void setStreamedLookHookForTests(std::function<void(ContentBuffer&)> hook) {
  streamedLookHook() = std::move(hook);
}

MemberContentPresenter::MemberContentPresenter(MemberViewHost& view) : view_(view) {}

MemberContentPresenter::~MemberContentPresenter() { reads_.abandonAll(); }

void MemberContentPresenter::start(const ArchiveLocation& location, const wxString& member,
                                   const wxString& title) {
  title_ = title;
  displayPath_ = member.empty() ? location.joinedPath() : location.joinedPath() + "/" + member;
  location_ = location;
  member_ = member;

  const bool streaming =
      memberReadFor(title, view_.viewTextMode() == TextMode::Plain).mode == MemberRead::Streamed;
  std::shared_ptr<const std::string> cached = ArchiveMemberStore::instance().find(location, member);
  if (cached && !(streaming && static_cast<std::int64_t>(cached->size()) >= kCachedTextLimit)) {
    const wxString displayPath = displayPath_;
    view_.showHeldMemberBytes(std::move(cached), title, displayPath);
    view_.reportContentChanged();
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
  if (view_.largeText() && static_cast<wxWindow*>(view_.largeText()) == stagedView_)
    view_.setLargeText(nullptr);
  wxWindow* staged = stagedView_;
  stagedView_ = nullptr;
  staged->Destroy();
}

void MemberContentPresenter::extract(bool streaming) {
  auto buffer = std::make_shared<ContentBuffer>(kMemberMemory, kSpillPrefix);
  buffer_ = buffer;
  streaming_ = streaming;
  headGate_ = MemberRead();
  const MemberRead gate = memberReadFor(title_, view_.viewTextMode() == TextMode::Plain);
  textBeyondLimit_ = !streaming && gate.textBeyond;

  if (streaming) {
    auto* text = new LargeTextView(&view_.viewWindow(), view_.viewFontScope(),
                                   view_.viewTextMode() == TextMode::Plain);
    view_.textSearch().followCaret(*text);
    text->Hide();
    view_.setLargeText(text);
    stagedView_ = text;
  } else {
    // Nothing reads a member shown only once complete while it arrives, so the producer must
    // not wait for a reader; one whose head may refuse it waits until the head is judged.
    if (gate.pictureRefusedByHead != nullptr) headGate_ = gate;
    buffer->requestUpTo(headGate_.pictureRefusedByHead != nullptr
                            ? static_cast<std::int64_t>(headGate_.headBytes)
                            : gate.limit);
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

  view_.reportStatus(true, title_, -1);
  ContentExtractJob::Request request{location_, member_, buffer, streaming ? 0 : gate.limit};
  reads_.start(viewJobDeliveries(), std::move(request));
  poll();
}

void MemberContentPresenter::poll() {
  if (!buffer_) return;
  const std::shared_ptr<ContentBuffer> buffer = buffer_;
  // The producer may append and finish at any moment, so what this poll does is decided by one
  // look taken first: the end, and then the count, which no longer moves once the end is seen.
  // An end or a count seen only after the view took the bytes in would stand for bytes that
  // came meanwhile (a text taken for one with nothing to show, or for a binary one; the tail
  // of a longer one never shown); an end that comes after this look queues another poll.
  const bool finished = buffer->finished();
  const std::int64_t count = buffer->count();
  if (!streaming_) {
    if (headGate_.pictureRefusedByHead != nullptr &&
        (finished || count >= static_cast<std::int64_t>(headGate_.headBytes))) {
      const MemberRead gate = headGate_;
      headGate_ = MemberRead();
      const std::size_t head = std::min(static_cast<std::size_t>(count), gate.headBytes);
      if (!buffer->spilled() &&
          gate.pictureRefusedByHead(reinterpret_cast<const std::uint8_t*>(buffer->memory()),
                                    head)) {
        reads_.park();
        buffer_.reset();
        view_.reportStatus(false, wxString(), -1);
        view_.showMessage(pictureFailureMessage(PictureFailure::OverLimits));
        return;
      }
      buffer->requestUpTo(gate.limit);
    }
    if (finished) finish();
    return;
  }
  if (stagedView_) {
    auto* text = static_cast<LargeTextView*>(stagedView_);
    const bool opened = text->openBuffer(buffer, title_);
    afterStreamedLook(*buffer);
    if (opened) {
      stagedView_ = nullptr;
      view_.setContent(text);
      view_.setLargeText(text);
      view_.reportStatus(true, title_, -1);
      view_.reportContentChanged();
      if (finished) {
        tellBreak(*buffer);
        buffer_.reset();
        view_.reportStatus(false, wxString(), -1);
      }
      return;
    }
    // The first bytes decide: a NUL among them makes the member binary, and nothing more of
    // it is extracted (a video in a zip would otherwise fill the temporary folder). The view
    // judged at least the bytes of this look.
    if (finished || count >= static_cast<std::int64_t>(kTextProbeBytes)) abandon();
    return;
  }
  if (view_.largeText()) view_.largeText()->followBuffer();
  afterStreamedLook(*buffer);
  if (finished) {
    tellBreak(*buffer);
    buffer_.reset();
    view_.reportStatus(false, wxString(), -1);
  }
}

void MemberContentPresenter::abandon() {
  const std::optional<MemberBreak> why =
      buffer_ ? buffer_->breakReason() : std::optional<MemberBreak>();
  reads_.park();
  buffer_.reset();
  destroyStagedView();
  view_.reportStatus(false, wxString(), -1);
  view_.showMessage(why ? nothingShownText(*why, title_) : wxString("No preview available"));
}

void MemberContentPresenter::tellBreak(const ContentBuffer& buffer) {
  if (const std::optional<MemberBreak> why = buffer.breakReason())
    view_.showNotice(partShownText(*why, title_, buffer.count()));
}

void MemberContentPresenter::finish() {
  const std::shared_ptr<ContentBuffer> buffer = buffer_;
  const ContentExtractJob* job = reads_.current();
  const bool tooLarge = job && job->overLimit();
  view_.reportStatus(false, wxString(), -1);

  if (tooLarge && textBeyondLimit_) {
    reads_.park();
    extract(true);
    return;
  }
  if (tooLarge || buffer->count() == 0) {
    abandon();
    return;
  }

  const std::optional<MemberBreak> broken = buffer->breakReason();
  const wxString notice = broken ? partShownText(*broken, title_, buffer->count()) : wxString();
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
    view_.showSpilledFile(spill, title_);
    if (broken) view_.showNotice(notice);
    view_.reportContentChanged();
    return;
  }

  std::string bytes(buffer->memory(), static_cast<size_t>(buffer->count()));
  const ArchiveLocation location = location_;
  const wxString member = member_;
  const wxString title = title_;
  const wxString displayPath = displayPath_;
  reads_.park();
  buffer_.reset();
  // Bytes that are not the member as stored are never kept as if they were.
  std::shared_ptr<const std::string> held =
      broken ? std::make_shared<const std::string>(std::move(bytes))
             : ArchiveMemberStore::instance().put(location, member, std::move(bytes),
                                                  ArchiveMemberStore::kOrdinary);
  view_.showHeldMemberBytes(std::move(held), title, displayPath);
  if (broken) view_.showNotice(notice);
  view_.reportContentChanged();
}

}  // namespace tsl
