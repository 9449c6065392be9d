// Stand-ins for what the file view hands its preparation: a document that keeps what it is
// given, and file inputs that fail or hold a read until the test lets it go.
#pragma once

#include "archive/archive_input.h"
#include "preview/prepare/preview_request.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>

namespace tsl::test {

class CollectingLoader : public TextDocumentLoader {
 public:
  explicit CollectingLoader(std::shared_ptr<std::string> text, int refuseAt = -1)
      : text_(std::move(text)), refuseAt_(refuseAt) {}
  int addData(const char* data, std::size_t length) override {
    if (refuseAt_ >= 0 && pieces_++ == refuseAt_) return 1;
    text_->append(data, length);
    return 0;
  }

 private:
  std::shared_ptr<std::string> text_;
  int refuseAt_;
  int pieces_ = 0;
};

// Bytes in memory read as a file would be; the read at failAt offset or later fails, and each
// read first waits for the gate when one is given.
class ScriptedInput : public ArchiveInput {
 public:
  ScriptedInput(std::string bytes, std::int64_t failAt = -1, std::shared_future<void> gate = {})
      : bytes_(std::move(bytes)), failAt_(failAt), gate_(std::move(gate)) {}

  std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  bool seekable() const override { return true; }
  std::int64_t position() const override { return position_; }
  bool seek(std::int64_t offset) override {
    if (offset < 0 || offset > size()) return false;
    position_ = offset;
    return true;
  }
  std::int64_t read(void* buffer, size_t count) override {
    ++reads;
    if (gate_.valid()) gate_.wait();
    if (failAt_ >= 0 && position_ >= failAt_) return -1;
    const std::int64_t n =
        std::min<std::int64_t>(static_cast<std::int64_t>(count), size() - position_);
    if (n <= 0) return 0;
    std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
  }

  std::atomic<int> reads{0};

 private:
  std::string bytes_;
  std::int64_t failAt_;
  std::shared_future<void> gate_;
  std::int64_t position_ = 0;
};

// A request for a file that reads through input, with nothing left to probe.
inline PreviewRequest scriptedRequest(std::shared_ptr<ArchiveInput> input, const wxString& name,
                                      std::shared_ptr<std::string> text) {
  PreviewRequest request;
  request.path = "/nowhere/" + name;
  request.name = name;
  request.extension = lowerExtension(name);
  request.knownArchive = false;
  request.input = std::move(input);
  request.inputOpened = true;
  request.loader = std::make_unique<CollectingLoader>(std::move(text));
  return request;
}

}  // namespace tsl::test
