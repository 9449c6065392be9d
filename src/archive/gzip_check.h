// The archive library's gzip reader unpacks the deflate data and skips each member's trailer
// unread, so a gzip whose CRC-32 or length says it is damaged reads as whole. A gzip stream
// is therefore unpacked and checked here, member by member, and handed on to the library as
// the same gzip stream with its data in stored blocks, which the library only copies: every
// filter, name, time and format the library finds is what it finds in the original.
//
// A member's data is handed on as it is unpacked, and its trailer once checked. One whose
// trailer disagrees with its data is handed on all the same, so that the archive inside can
// still be listed; from then on the stream is damaged (failedCheck), and the readers of member
// data ask for that before they take a member as whole. Data that breaks off or does not
// inflate is handed on as far as it goes, and then the read fails.
//
// A stream that does not start as a gzip is handed on as it is.
//
// One thread at a time, like the ArchiveInput it reads.
#pragma once

#include "archive/archive_input.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tsl {

// The CRC-32 gzip keeps (zlib's crc32), continued from crc (0 to start) over the bytes.
std::uint32_t gzipCrc32(std::uint32_t crc, const void* data, size_t length);

class CheckedGzipInput final : public ArchiveInput {
 public:
  // Whether bytes (the first of a stream) start a gzip member.
  static bool startsGzip(std::string_view bytes);

  // Reads source, which must outlive this input.
  explicit CheckedGzipInput(ArchiveInput& source);
  ~CheckedGzipInput() override;
  CheckedGzipInput(const CheckedGzipInput&) = delete;
  CheckedGzipInput& operator=(const CheckedGzipInput&) = delete;

  std::int64_t size() const override { return -1; }
  bool seekable() const override { return false; }
  std::int64_t position() const override { return handed_; }
  bool seek(std::int64_t) override { return false; }
  std::int64_t read(void* buffer, size_t count) override;
  // Like read, but hands out the bytes where they lie, valid until the next read of either
  // kind: the number of bytes at *data, 0 at the end, negative on a failure.
  std::int64_t readView(const char** data);
  // Rewinds the source and starts again from its first byte.
  bool rewind() override;

  // Unpacks and checks what the reader has not taken (a tar ends before the stream does),
  // without handing it on. True when every member checked out and the stream is whole, or
  // the stream is no gzip.
  // A cancel stops it, as a failure of the reading.
  bool finish(const CancelToken& cancel = {});
  // Why the stream failed; empty while it has not.
  const std::string& failure() const { return failure_; }
  // Whether a member's trailer disagreed with its data (the reading goes on).
  bool failedCheck() const { return failedCheck_; }
  // Whether the stream has been seen to start as a gzip.
  bool sawGzip() const { return sawGzip_; }
  // Members whose trailers were checked and matched.
  int membersChecked() const { return checked_; }
  // The source's bytes used so far.
  std::int64_t sourceTaken() const {
    return sourceRead_ - static_cast<std::int64_t>(input_.size() - inputAt_);
  }
  // Unpacked bytes of all members so far.
  std::uint64_t unpackedBytes() const { return unpacked_; }

 private:
  enum class State { Header, Data, Trailer, Next, PassThrough, End, Failed };

  // One step of the state machine; false when nothing more can come (end or failure).
  bool advance();
  // Reads from the source until at least want bytes wait in input_; false when it ends
  // first (or fails, which sets the failure).
  bool fillInput(size_t want);
  void dropInput(size_t count);
  bool readHeader();
  bool inflateSome();
  bool checkTrailer();
  void fail(std::string reason, bool check);

  ArchiveInput& source_;
  struct Inflater;
  std::unique_ptr<Inflater> inflater_;
  State state_ = State::Header;
  std::string input_;  // source bytes read and not yet used
  size_t inputAt_ = 0;
  bool sourceEnded_ = false;
  std::int64_t sourceRead_ = 0;
  // Bytes to hand on, unpacked data written straight into its stored blocks.
  class Queue {
   public:
    size_t size() const { return end_ - begin_; }
    const char* data() const { return bytes_.get() + begin_; }
    void consume(size_t count);
    // Room for count more bytes at the end; commit says how many were written there.
    char* room(size_t count);
    void commit(size_t count) { end_ += count; }
    void append(const char* data, size_t count);
    void clear() { begin_ = end_ = 0; }

   private:
    std::unique_ptr<char[]> bytes_;
    size_t capacity_ = 0;
    size_t begin_ = 0;
    size_t end_ = 0;
  };
  Queue ready_;
  size_t viewed_ = 0;  // bytes at the front of ready_ that the last view handed out
  std::uint32_t crc_ = 0;
  std::uint64_t memberSize_ = 0;
  std::uint64_t unpacked_ = 0;
  std::int64_t handed_ = 0;
  int checked_ = 0;
  bool sawGzip_ = false;
  std::string failure_;
  bool failedCheck_ = false;
};

}  // namespace tsl
