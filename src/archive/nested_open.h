// Opening any archive location, however deep: the innermost archive's bytes as an input, and
// that input opened either as a disc or system image or by the archive library. A location
// three levels deep is read through a chain of three inputs, each owning the one outside it.
#pragma once

#include "archive/archive_input.h"
#include "archive/archive_location.h"
#include "archive/container_reader.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct archive;

namespace tsl {

// An opened archive: exactly one of container and reader is set. Destruction frees the read
// handle first, because its callbacks use the input until then.
struct OpenedArchive {
  OpenedArchive() = default;
  ~OpenedArchive();
  OpenedArchive(const OpenedArchive&) = delete;
  OpenedArchive& operator=(const OpenedArchive&) = delete;

  std::unique_ptr<ArchiveInput> input;  // empty when a container reader took it
  std::unique_ptr<ContainerReader> container;
  archive* reader = nullptr;
};

// A member of an image, read in place through the image reader.
class ContainerMemberInput final : public ArchiveInput {
 public:
  ContainerMemberInput(std::unique_ptr<OpenedArchive> parent, wxString member, std::int64_t size)
      : parent_(std::move(parent)), member_(std::move(member)), size_(size) {}

  std::int64_t size() const override { return size_; }
  bool seekable() const override { return true; }
  std::int64_t position() const override { return position_; }
  bool seek(std::int64_t offset) override;
  std::int64_t read(void* buffer, size_t count) override;

 private:
  std::unique_ptr<OpenedArchive> parent_;
  wxString member_;
  std::int64_t size_;
  std::int64_t position_ = 0;
};

// A member of an archive, decompressed as it is read. The parent's read handle must stay at
// this member's data for as long as the input lives.
class StreamedMemberInput final : public ArchiveInput {
 public:
  StreamedMemberInput(std::unique_ptr<OpenedArchive> parent, std::int64_t size)
      : parent_(std::move(parent)), size_(size) {}

  std::int64_t size() const override { return size_; }  // -1 when the entry records none
  bool seekable() const override { return false; }
  std::int64_t position() const override { return position_; }
  bool seek(std::int64_t) override { return false; }
  std::int64_t read(void* buffer, size_t count) override;
  // The member's own check (a zip CRC, a cpio sum) comes at its end, the compressed stream's
  // around the archive it lies in at that stream's end.
  bool checkedLater() const override;
  // Reads the rest of the member, then the archive's stream to its end, and so on outwards.
  bool readCoveringChecks(std::string& reason, bool& damaged, const CancelToken& cancel) override;

 private:
  std::unique_ptr<OpenedArchive> parent_;
  std::int64_t size_;
  std::int64_t position_ = 0;
};

// Replays bytes read ahead from a stream (to recognise it), then goes on with the stream.
// With keep above the peeked length, what the stream gives is held too until keep bytes are
// held in all, and until then the input can be rewound: a file compressed on its own is
// recognised only on a second reading, after every archive format has looked at it.
class PeekedInput final : public ArchiveInput {
 public:
  PeekedInput(std::unique_ptr<ArchiveInput> inner, std::string peeked, size_t keep = 0)
      : inner_(std::move(inner)), peeked_(std::move(peeked)), keep_(keep) {}

  std::int64_t size() const override { return inner_->size(); }
  bool seekable() const override { return false; }
  std::int64_t position() const override { return position_; }
  bool seek(std::int64_t) override { return false; }
  std::int64_t read(void* buffer, size_t count) override;
  bool rewind() override;
  bool checkedLater() const override { return inner_->checkedLater(); }
  bool readCoveringChecks(std::string& reason, bool& damaged, const CancelToken& cancel) override {
    return inner_->readCoveringChecks(reason, damaged, cancel);
  }

 private:
  std::unique_ptr<ArchiveInput> inner_;
  std::string peeked_;
  size_t keep_;
  bool rewindable_ = true;
  std::int64_t position_ = 0;
};

inline constexpr size_t kPeekSize = 65536;
// What a stream that may be a file compressed on its own keeps for its second reading: every
// archive format looks at most this far into the decompressed bytes before refusing it.
inline constexpr size_t kSingleFileReplaySize = 1048576;
// An image inside an archive must be held in memory for random access: up to this size.
inline constexpr std::uint64_t kWholeReadLimit = 134217728;

// The bytes of the innermost archive of the location: the file itself, cached member bytes,
// or a member read out of its parent. Null when it cannot be had or a cancel
// stopped the search for the member.
std::unique_ptr<ArchiveInput> openArchiveInput(const ArchiveLocation& location,
                                               const CancelToken& cancel);

// The innermost archive of the location, opened as an image or by the archive library.
std::unique_ptr<OpenedArchive> openArchiveAt(const ArchiveLocation& location,
                                             const CancelToken& cancel);

}  // namespace tsl
