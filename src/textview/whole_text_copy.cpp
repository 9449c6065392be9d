#include "textview/whole_text_copy.h"

#include "archive/content_buffer.h"
#include "platform/sigbus_guard.h"

#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace tsl {

namespace {

constexpr std::int64_t kPiece = 1048576;
constexpr auto kMemberPoll = std::chrono::milliseconds(10);

bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Where a piece that would end at `end` ends so that no character is cut: before a UTF-8
// sequence that goes on past it, or before a UTF-16 high surrogate whose pair lies beyond.
std::int64_t pieceEnd(const char* piece, std::int64_t length, std::int64_t end,
                      TextEncoding encoding) {
  if (end >= length) return length;
  if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
    end &= ~std::int64_t{1};
    if (end <= 2) return end;
    const bool big = encoding == TextEncoding::Utf16BE;
    const auto high = static_cast<unsigned char>(piece[end - 2 + (big ? 0 : 1)]);
    return high >= 0xD8 && high < 0xDC ? end - 2 : end;
  }
  // A character's bytes are at most four: three continuation bytes after its lead.
  std::int64_t at = end;
  for (int step = 0; step < 3 && at > 0 && isContinuation(piece[at]); ++step) --at;
  return at > 0 ? at : end;
}

}  // namespace

bool decodeWholeText(const char* data, std::int64_t size, TextEncoding encoding,
                     const std::function<bool(std::int64_t)>& keepGoing, std::string& out,
                     bool& faulted) {
  faulted = false;
  // A little more than a piece, so a piece's end can move back over a cut character.
  std::vector<char> piece;
  std::string decoded;
  std::vector<std::uint32_t> offsets;
  std::int64_t at = 0;
  while (at < size) {
    if (keepGoing && !keepGoing(at)) return false;
    const std::int64_t wanted = std::min(size - at, kPiece + 4);
    piece.resize(static_cast<std::size_t>(wanted));
    if (!guardedCopy(piece.data(), data + at, piece.size())) {
      faulted = true;
      return false;
    }
    const std::int64_t end = pieceEnd(piece.data(), wanted, std::min(wanted, kPiece), encoding);
    decodeTextPiece(std::string_view(piece.data(), static_cast<std::size_t>(end)), encoding,
                    at == 0, decoded, offsets);
    out += decoded;
    at += end;
  }
  return true;
}

std::unique_ptr<WholeTextCopyJob> WholeTextCopyJob::start(wxWindow* owner, Request request,
                                                          Progress progress, Deliver deliver) {
  return std::unique_ptr<WholeTextCopyJob>(
      new WholeTextCopyJob(owner, std::move(request), std::move(progress), std::move(deliver)));
}

WholeTextCopyJob::WholeTextCopyJob(wxWindow* owner, Request request, Progress progress,
                                   Deliver deliver)
    : owner_(owner),
      request_(std::move(request)),
      progress_(std::move(progress)),
      deliver_(std::move(deliver)) {
  thread_.start([this] { run(); });
}

WholeTextCopyJob::~WholeTextCopyJob() { thread_.abandon(); }

bool WholeTextCopyJob::awaitBuffer(Result& result) {
  const std::shared_ptr<JobControl> control = thread_.control();
  ContentBuffer& buffer = *request_.buffer;
  // The producer runs only as far ahead as its reader asks: past the limit is far enough.
  buffer.requestUpTo(kWholeCopyLimit + 1);
  for (;;) {
    if (control->cancel.load()) return false;
    // Past the memory it holds (as large as the limit), a buffer moves into a file: the text is
    // longer than the limit then.
    if (buffer.spilled() || buffer.count() > kWholeCopyLimit) {
      result.status = Result::Status::tooLarge;
      return false;
    }
    if (buffer.finished()) break;
    std::this_thread::sleep_for(kMemberPoll);
  }
  // Finished and in memory: the bytes no longer change or move.
  request_.data = buffer.memory();
  request_.size = buffer.count();
  return request_.data != nullptr || request_.size == 0;
}

void WholeTextCopyJob::run() {
  const std::shared_ptr<JobControl> control = thread_.control();
  auto result = std::make_shared<Result>();
  const auto finish = [&] {
    request_.source.reset();
    request_.buffer.reset();
    if (control->cancel.load()) return;
    postFinalDelivery(owner_, control, deliver_, std::move(result));
  };

  if (request_.buffer) {
    if (!request_.buffer->finished()) postDelivery(owner_, control, progress_, -1);
    if (!awaitBuffer(*result)) return finish();
  }
  if (request_.size > kWholeCopyLimit) {
    result->status = Result::Status::tooLarge;
    return finish();
  }

  int shown = -2;
  const auto keepGoing = [&](std::int64_t done) {
    const int percent = request_.size > 0 ? static_cast<int>(done * 100 / request_.size) : 0;
    if (percent != shown) {
      shown = percent;
      postDelivery(owner_, control, progress_, percent);
    }
    return !control->cancel.load();
  };
  bool faulted = false;
  result->text.reserve(static_cast<std::size_t>(request_.size));
  if (!decodeWholeText(request_.data, request_.size, request_.encoding, keepGoing, result->text,
                       faulted)) {
    if (!faulted) return finish();
    result->status = Result::Status::unreadable;
    result->text.clear();
  }
  finish();
}

}  // namespace tsl
