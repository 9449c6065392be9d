/*
 * Serves read requests from one detached thread that shares its state with the object on the GUI
 * side. The public calls put requests into Shared under the mutex and wake the thread; readBlocks
 * takes one at a time, releases the lock, does the slow read and posts the result through the
 * link. A copy goes before blocks, and blocks before a shrink check. Because the lock is not held
 * during a read, the GUI thread does not wait for the file system.
 */
#include "textview/hex_row_reader.h"

#include "jobs/owner_link.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace tsl {

// The mutex guards the requests, reading and stopped. source, link and arrived are set before the
// thread starts and not reassigned, so the thread uses them without it.
struct HexRowReader::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::int64_t> wanted;
  // The block being read, or -1 for none. It is set under the same lock that takes the block off
  // the queue, so want() finds a block in one place or the other.
  std::int64_t reading = -1;
  bool checkWanted = false;
  struct Copy {
    std::int64_t first = 0;
    std::int64_t last = -1;
    std::function<void(std::shared_ptr<const std::string>, bool)> done;
  };
  std::optional<Copy> copy;
  bool stopped = false;
  std::shared_ptr<ByteSource> source;
  std::shared_ptr<OwnerLink> link;
  std::function<void(Block)> arrived;
};

namespace {

// Reads in pieces this large, so a copy holds no second buffer of its whole size.
constexpr std::int64_t kCopyPiece = 64 * 1024;

// Writes two digits a byte with a space between, so 0x41 0x42 becomes "41 42"; three characters a
// byte are room enough. A short read ends the copy, and what was read until then is still
// delivered.
void copyHexValues(ByteSource& source, HexRowReader::Shared::Copy& copy,
                   const std::shared_ptr<OwnerLink>& link) {
  static constexpr char kDigits[] = "0123456789abcdef";
  auto text = std::make_shared<std::string>();
  text->reserve(static_cast<std::size_t>(3 * (copy.last - copy.first + 1)));
  std::vector<std::uint8_t> piece(kCopyPiece);
  bool lost = false;
  for (std::int64_t offset = copy.first; offset <= copy.last;) {
    const std::int64_t want = std::min(kCopyPiece, copy.last - offset + 1);
    const std::int64_t got = std::max<std::int64_t>(source.readAt(offset, piece.data(), want), 0);
    for (std::int64_t i = 0; i < got; ++i) {
      if (!text->empty()) *text += ' ';
      *text += kDigits[piece[static_cast<std::size_t>(i)] >> 4];
      *text += kDigits[piece[static_cast<std::size_t>(i)] & 0xF];
    }
    // Stopping here also keeps a read that returns nothing from repeating for ever at the same
    // offset.
    if (got < want) {
      lost = source.backingFileShrank();
      break;
    }
    offset += got;
  }
  link->post(copy.done, std::shared_ptr<const std::string>(std::move(text)), lost);
}

void readBlocks(const std::shared_ptr<HexRowReader::Shared>& shared) {
  using Block = HexRowReader::Block;
  for (;;) {
    std::int64_t index = -1;
    std::optional<HexRowReader::Shared::Copy> copy;
    {
      std::unique_lock lock(shared->mutex);
      shared->reading = -1;
      // The condition is tested before sleeping, so a request made during a read is seen even
      // though its notification found nobody waiting.
      shared->changed.wait(lock, [&] {
        return shared->stopped || shared->copy || !shared->wanted.empty() || shared->checkWanted;
      });
      if (shared->stopped) return;
      if (shared->copy) {
        copy = std::move(shared->copy);
        // A moved-from optional still counts as filled; without the reset the same copy would be
        // taken again.
        shared->copy.reset();
      } else if (!shared->wanted.empty()) {
        index = shared->wanted.front();
        shared->wanted.pop_front();
        shared->reading = index;
      } else {
        // Leaves index at -1, which leads to the shrink check below. Clearing the flag before that
        // check lets a request made meanwhile start another one.
        shared->checkWanted = false;
      }
    }
    ByteSource& source = *shared->source;
    if (copy) {
      copyHexValues(source, *copy, shared->link);
      continue;
    }
    if (index < 0) {
      if (source.backingFileShrank()) {
        Block block;
        block.index = -1;
        block.lost = true;
        shared->link->post(shared->arrived, std::move(block));
      }
      continue;
    }
    // With a source of 200000 bytes, block 3 starts at 196608 and expects 3392 bytes; block 4
    // starts past the end, expects none and is posted empty without a read.
    const std::int64_t start = index * HexRowReader::kBlockBytes;
    const std::int64_t expected =
        std::clamp<std::int64_t>(source.size() - start, 0, HexRowReader::kBlockBytes);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(expected));
    const std::int64_t got =
        expected > 0 ? std::max<std::int64_t>(source.readAt(start, bytes->data(), expected), 0) : 0;
    // Cuts off the zeros beyond a short read, which would otherwise pass for data.
    bytes->resize(static_cast<std::size_t>(got));
    Block block;
    block.index = index;
    // A mapped read that faulted comes back short; so does a member still arriving.
    block.lost = got < expected && source.backingFileShrank();
    block.bytes = std::move(bytes);
    shared->link->post(shared->arrived, std::move(block));
  }
}

}  // namespace

HexRowReader::HexRowReader(wxEvtHandler* owner, std::shared_ptr<ByteSource> source, Arrived arrived)
    : shared_(std::make_shared<Shared>()) {
  shared_->source = std::move(source);
  shared_->link = std::make_shared<OwnerLink>(owner, std::make_shared<JobControl>());
  shared_->arrived = [arrived = std::move(arrived)](Block block) { arrived(block); };
  // Comes last, since the thread may use the fields set above at once. Its own share of the state
  // keeps that alive after the reader is gone.
  std::thread([shared = shared_] { readBlocks(shared); }).detach();
}

HexRowReader::~HexRowReader() {
  shared_->link->cut();
  std::lock_guard lock(shared_->mutex);
  shared_->stopped = true;
  shared_->wanted.clear();
  shared_->changed.notify_all();
}

// Negative indexes are dropped, as -1 stands for no block. While block 5 is being read, a call
// with 5, 6 and 7 queues 6 and 7; an empty list just empties the queue.
void HexRowReader::want(const std::vector<std::int64_t>& blocks) {
  std::lock_guard lock(shared_->mutex);
  shared_->wanted.clear();
  for (const std::int64_t index : blocks)
    if (index >= 0 && index != shared_->reading) shared_->wanted.push_back(index);
  if (!shared_->wanted.empty()) shared_->changed.notify_all();
}

void HexRowReader::copyHexValues(std::int64_t first, std::int64_t last, Copied done) {
  std::lock_guard lock(shared_->mutex);
  shared_->copy = Shared::Copy{first, last, std::move(done)};
  shared_->changed.notify_all();
}

void HexRowReader::checkShrink() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->checkWanted) return;
  shared_->checkWanted = true;
  shared_->changed.notify_all();
}

}  // namespace tsl
