// Reads a hex view's bytes in blocks on a thread of its own, so that painting never waits for a
// file system: a page of a file on a network mount that hangs, or one cut short under its
// mapping, holds or faults only this thread. The one thread also reads what the user copies, so
// a source that cannot take two readers at once (an archive's reader) never gets them here.
//
// Made, asked and destroyed on the GUI thread. The thread is never waited for: destroying the
// reader cuts its link and tells the thread to go once its read returns, which may be never;
// the thread shares the source, so the source outlives any read still running. Results reach
// the owner through the link as ordinary events, so a late one after destruction is dropped.
#pragma once

#include "core/byte_source.h"

#include <wx/event.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tsl {

class HexRowReader {
 public:
  static constexpr std::int64_t kBlockBytes = 64 * 1024;

  // One block read: index, the bytes (may be fewer than a block when the source ends or has
  // not yet delivered them), and lost when the read found the file cut short underneath.
  struct Block {
    std::int64_t index = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    bool lost = false;
  };
  using Arrived = std::function<void(const Block&)>;

  HexRowReader(wxEvtHandler* owner, std::shared_ptr<ByteSource> source, Arrived arrived);
  ~HexRowReader();
  HexRowReader(const HexRowReader&) = delete;
  HexRowReader& operator=(const HexRowReader&) = delete;

  // Replaces the blocks waiting to be read, first wanted first; a block being read is not
  // read again.
  void want(const std::vector<std::int64_t>& blocks);
  // Asks whether the file behind the source shrank (one fstat, which may wait like a read); a
  // shrink arrives as a lost block. Repeated asks before the thread gets to it count once.
  void checkShrink();
  // Reads bytes first..last (at most a few MiB) ahead of any block and hands them to done as
  // "41 42 …", or lost when the file was cut short underneath; replaces a copy not yet begun.
  using Copied = std::function<void(std::shared_ptr<const std::string> text, bool lost)>;
  void copyHexValues(std::int64_t first, std::int64_t last, Copied done);

  // What the reader and its thread share.
  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace tsl
