#include "imageio/picture_decoder.h"

#include "imageio/picture_decode.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace tsl {

namespace {

// An owned descriptor, closed when it goes.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~OwnedFd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Writes all of count bytes; false on an error.
bool writeAll(int fd, const void* data, std::size_t count) {
  const auto* at = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t wrote = ::write(fd, at, count);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    at += wrote;
    count -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// The bytes as a sealed memfd the decoder can read, or -1.
OwnedFd memfdOfBytes(const void* data, std::size_t size) {
  OwnedFd fd(::memfd_create("tessaline-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (fd.get() < 0 || !writeAll(fd.get(), data, size)) return {};
  ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

// The source as a descriptor the decoder reads (owned here when it was opened for the decode);
// -1 when it cannot be read.
int sourceDescriptor(const PictureSource& source, OwnedFd& owned) {
  switch (source.kind()) {
    case PictureSource::Kind::None:
      return -1;
    case PictureSource::Kind::Descriptor:
      return source.fd();
    case PictureSource::Kind::Bytes:
      owned = memfdOfBytes(source.data(), source.size());
      return owned.get();
    case PictureSource::Kind::Path: {
      const wxScopedCharBuffer name = source.path().utf8_str();
      owned = OwnedFd(::open(name.data(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
      struct stat info{};
      if (owned.get() < 0 || ::fstat(owned.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        owned.reset();
        return -1;
      }
      return owned.get();
    }
  }
  return -1;
}

}  // namespace

PictureSource PictureSource::file(const wxString& path) {
  PictureSource source;
  source.kind_ = Kind::Path;
  source.path_ = path;
  return source;
}

PictureSource PictureSource::descriptor(int fd) {
  PictureSource source;
  source.kind_ = Kind::Descriptor;
  source.fd_ = fd;
  return source;
}

PictureSource PictureSource::bytes(const void* data, std::size_t size) {
  PictureSource source;
  source.kind_ = Kind::Bytes;
  source.data_ = data;
  source.size_ = size;
  return source;
}

const char* pictureFailureName(PictureFailure failure) {
  switch (failure) {
    case PictureFailure::None:
      return "decoded";
    case PictureFailure::Unreadable:
      return "unreadable";
    case PictureFailure::Undecodable:
      return "not decodable";
    case PictureFailure::OverLimits:
      return "over the decoder's limits";
    case PictureFailure::DecoderLost:
      return "decoder lost";
    case PictureFailure::Cancelled:
      return "cancelled";
    case PictureFailure::Unavailable:
      return "no decoder";
  }
  return "?";
}

struct PictureDecoder::State {
  std::mutex mutex;
};

PictureDecoder::PictureDecoder() : state_(std::make_unique<State>()) {}

PictureDecoder& PictureDecoder::instance() {
  static PictureDecoder* decoder = new PictureDecoder();
  return *decoder;
}

int PictureDecoder::processId() const { return 0; }

DecoderConfinement PictureDecoder::probeConfinement() { return {}; }

PictureResult PictureDecoder::decode(const PictureRequest& request, const CancelToken& cancel) {
  PictureResult result;
  OwnedFd owned;
  const int fd = sourceDescriptor(request.source, owned);
  if (fd < 0) {
    result.failure = PictureFailure::Unreadable;
    return result;
  }
  std::lock_guard lock(state_->mutex);
  if (cancel.cancelled()) {
    result.failure = PictureFailure::Cancelled;
    return result;
  }
  PictureDecodeParams params;
  params.want = request.want;
  params.box = request.box;
  params.index = request.index;
  params.type = request.type;
  params.countFrames = request.countFrames;
  std::atomic<std::uint32_t> stop{0};
  return decodePictureHere(fd, params, &stop);
}

}  // namespace tsl
