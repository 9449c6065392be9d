#include "imageio/picture_decoder.h"

#include "imageio/decoder_messages.h"
#include "imageio/image_handlers.h"
#include "imageio/picture_decode.h"
#include "imageio/picture_protocol.h"

#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tsl {

// An owned descriptor, closed when it goes.
class DecoderFd {
 public:
  DecoderFd() = default;
  explicit DecoderFd(int fd) : fd_(fd) {}
  DecoderFd(DecoderFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  DecoderFd& operator=(DecoderFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~DecoderFd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

namespace {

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
DecoderFd memfdOfBytes(const void* data, std::size_t size) {
  DecoderFd fd(::memfd_create("tessaline-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (fd.get() < 0 || !writeAll(fd.get(), data, size)) return {};
  ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

// The source as a descriptor the decoder reads (owned here when it was opened for the decode);
// -1 when it cannot be read.
int sourceDescriptor(const PictureSource& source, DecoderFd& owned) {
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
      owned = DecoderFd(::open(name.data(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
      struct stat info {};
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

namespace {

using namespace decoder_wire;
using Clock = std::chrono::steady_clock;

constexpr bool kSanitizedDecoder = kUnderAddressSanitizer;

// How long a caller's stop request may take to end the decode before the decoder is killed, and
// how long a decode may take in all, whatever its processor time (a decoder stuck in a wait
// uses none): the processor limit is the one a busy decode meets first.
constexpr auto kStopGrace = std::chrono::milliseconds(500);
constexpr auto kWallLimit = std::chrono::seconds(kSanitizedDecoder ? 240 : 90);
constexpr int kPollMs = 20;
// How often a decode of the shown lane looks at its caller's stop request: the picture after
// the one the user moved away from waits for this look (the stop is a flag, not a wake-up),
// and a look costs a few microseconds.
constexpr auto kGiveWayPoll = std::chrono::microseconds(250);
// How long a decode of the shown lane is at work before its spare is started. A decode that
// started the lane's decoder itself (a session's first picture) waits longer, and a decode
// that long starts the spare once it ends instead: the spare's start would take the processor
// from the picture the user waits for, and its load of the libraries their memory bandwidth.
constexpr auto kWarmSpareAfter = std::chrono::milliseconds(50);
constexpr auto kWarmSpareAfterAStart = std::chrono::milliseconds(250);

std::string executableFolder() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  std::string path(buffer, static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string findDecoder() {
  const std::string beside = executableFolder() + "/tessaline-decoder";
  if (::access(beside.c_str(), X_OK) == 0) return beside;
#ifdef TSL_DECODER_BUILD_PATH
  if (::access(TSL_DECODER_BUILD_PATH, X_OK) == 0) return TSL_DECODER_BUILD_PATH;
#endif
  return {};
}

// The decoder's environment: the program's, and under AddressSanitizer (whose shadow memory
// makes RLIMIT_DATA and RLIMIT_AS unusable there) the options that help keep its memory within
// the budget: no allocation above the budget, and the over-budget status for an allocation
// refused. The decoder's own thread holds the rest of the budget (picture_service.cpp), not
// the sanitizer's resident limit: that one measures a peak the program hands on.
std::vector<std::string> decoderEnvironment() {
  std::vector<std::string> env;
  for (char** at = environ; at != nullptr && *at != nullptr; ++at)
    if (!kSanitizedDecoder || std::strncmp(*at, "ASAN_OPTIONS=", 13) != 0) env.emplace_back(*at);
  if (kSanitizedDecoder) {
    const char* own = std::getenv("ASAN_OPTIONS");
    std::string options = "ASAN_OPTIONS=";
    if (own != nullptr && *own != '\0') options += std::string(own) + ":";
    options += "detect_leaks=0:allocator_may_return_null=0";
    options += ":quarantine_size_mb=16:exitcode=" + std::to_string(kExitOverBudget);
    options += ":max_allocation_size_mb=" + std::to_string(kPictureDecodeBudgetMb);
    env.push_back(options);
  }
  return env;
}

bool sendRequest(int socket, const Request& request, int fd) {
  return sendMessage(socket, &request, sizeof request, fd);
}

// What a spare decoder decodes as soon as it is started: a small picture as PNG and as JPEG,
// the two formats most pictures come in. Its first picture then finds the decoder libraries'
// code paged in and their tables made, and the answer's memfd there, instead of paying for them
// while the user waits.
const std::vector<std::string>& warmUpPictures() {
  static const std::vector<std::string> pictures = [] {
    std::vector<std::string> made;
    wxImage image(8, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) image.SetRGB(x, y, x * 32, y * 32, 128);
    wxPNGHandler png;
    wxJPEGHandler jpeg;
    for (wxImageHandler* handler : std::initializer_list<wxImageHandler*>{&png, &jpeg}) {
      wxMemoryOutputStream out;
      if (!handler->SaveFile(&image, out, false)) continue;
      std::string bytes(out.GetLength(), '\0');
      out.CopyTo(bytes.data(), bytes.size());
      made.push_back(std::move(bytes));
    }
    return made;
  }();
  return pictures;
}

// Reads one answer; 1 when it came (pixels holds its memfd, if any), 0 when the decoder's end
// closed, 2 when nothing is there yet, -1 for anything that is no answer.
int receiveAnswer(int socket, Answer& answer, DecoderFd& pixels) {
  struct iovec part {
    &answer, sizeof answer
  };
  struct msghdr message {};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 2;
  int received = 0;
  for (struct cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      if (++received == 1)
        pixels.reset(fd);
      else
        ::close(fd);
    }
  }
  if (got == 0) return 0;
  if (got != static_cast<ssize_t>(sizeof answer) || (message.msg_flags & MSG_CTRUNC) != 0 ||
      answer.magic != kAnswerMagic || received > 1)
    return -1;
  return 1;
}

// The buffer with its pages filled in at once (a large picture's copy would otherwise fault
// them in one at a time); the buffer itself.
unsigned char* populated(unsigned char* buffer, std::size_t size) {
  constexpr std::size_t kWorthIt = std::size_t{4} << 20;
  if (size < kWorthIt) return buffer;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto start = (reinterpret_cast<std::uintptr_t>(buffer) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(buffer) + size) & ~(page - 1);
#ifdef MADV_POPULATE_WRITE
  // In pieces: the call holds the process's memory map, and the GUI thread's next mapping
  // (a paint's buffer) would wait for the whole of a large picture's pages.
  constexpr std::uintptr_t kPiece = std::uintptr_t{8} << 20;
  for (std::uintptr_t at = start; at < end; at += kPiece)
    ::madvise(reinterpret_cast<void*>(at), std::min(kPiece, end - at), MADV_POPULATE_WRITE);
#endif
  return buffer;
}

bool allowedOption(const std::string& name) {
  for (const wxString& allowed : pictureOptionNames())
    if (allowed.utf8_string() == name) return true;
  return false;
}

// The answer's picture, checked: the decoder has read hostile bytes, so nothing it says is
// trusted beyond what can be checked here.
// inPlace waits until the pixel bytes up to its count are in the memfd (a streamed answer's
// are written after it was sent); false when they never will be.
bool pictureFromAnswer(const Answer& answer, int pixelsFd, const PictureRequest& request,
                       const std::function<bool(std::size_t)>& inPlace, wxImage& image) {
  const std::int64_t width = answer.width, height = answer.height;
  if (!imageSizeAllowed(width, height)) return false;
  if (request.want == PictureWant::Fitted && request.box.x > 0 && request.box.y > 0 &&
      (width > request.box.x || height > request.box.y))
    return false;
  const std::size_t pixels = static_cast<std::size_t>(width * height);
  const std::size_t bytes = pixels * (answer.hasAlpha ? 4 : 3);
  struct stat info {};
  if (pixelsFd < 0 || ::fstat(pixelsFd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) < bytes)
    return false;
  // Sealed against shrinking, so what the answer says is there stays there while it is read.
  const int seals = ::fcntl(pixelsFd, F_GET_SEALS);
  if (seals < 0 || (seals & F_SEAL_SHRINK) == 0) return false;
  // Read, not mapped: the kernel copies from the memfd's pages straight into the picture.
  wxImage made(static_cast<int>(width), static_cast<int>(height), false);
  if (!made.IsOk()) return false;
  // In bands: each band's pages are filled in and it is read as soon as the decoder has
  // written it, while it writes the next.
  static constexpr std::size_t kBand = std::size_t{8} << 20;
  auto readAt = [pixelsFd, &inPlace](unsigned char* out, std::size_t count, std::size_t offset) {
    while (count > 0) {
      const std::size_t band = std::min(count, kBand);
      if (!inPlace(offset + band)) return false;
      populated(out, band);
      for (std::size_t left = band; left > 0;) {
        const ssize_t got = ::pread(pixelsFd, out, left, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += static_cast<std::size_t>(got);
        left -= static_cast<std::size_t>(got);
      }
      count -= band;
    }
    return true;
  };
  if (!readAt(made.GetData(), pixels * 3, 0)) return false;
  if (answer.hasAlpha) {
    made.SetAlpha();
    if (!readAt(made.GetAlpha(), pixels, pixels * 3)) return false;
  }
  if (answer.hasMask) made.SetMaskColour(answer.mask[0], answer.mask[1], answer.mask[2]);
  setPictureType(made, static_cast<wxBitmapType>(answer.type));
  const std::size_t length = std::min<std::size_t>(answer.optionBytes, kOptionBytes);
  std::size_t at = 0;
  while (at < length) {
    const char* name = answer.options + at;
    const std::size_t nameLength = strnlen(name, length - at);
    if (at + nameLength + 1 >= length) break;
    const char* value = name + nameLength + 1;
    const std::size_t valueLength = strnlen(value, length - at - nameLength - 1);
    if (at + nameLength + valueLength + 2 > length) break;
    const std::string key(name, nameLength);
    if (allowedOption(key))
      made.SetOption(wxString::FromUTF8(key), wxString::FromUTF8(value, valueLength));
    at += nameLength + valueLength + 2;
  }
  made.SetOption(wxIMAGE_OPTION_ORIGINAL_WIDTH, answer.fullWidth);
  made.SetOption(wxIMAGE_OPTION_ORIGINAL_HEIGHT, answer.fullHeight);
  image = made;
  return true;
}

}  // namespace

namespace {

// What the program's decoder processes share: where the decoder is found.
struct DecoderStart {
  std::mutex mutex;
  bool searched = false;
  std::string program;

  std::string find() {
    std::lock_guard lock(mutex);
    if (!searched) {
      searched = true;
      program = findDecoder();
    }
    return program;
  }
};

struct DecoderLane;
struct DecoderProcess;

}  // namespace

// A decode submitted: its request, where it went, and its answer once it came.
struct PendingPicture::State {
  PictureRequest request;
  DecoderFd owned;
  int fd = -1;
  Request wire;
  DecoderLane* lane = nullptr;
  // The decoder it went to (null: not sent yet, it waits for the caller's decode before it).
  DecoderProcess* process = nullptr;
  // It counts among the holders of its decoder's turn.
  bool holdsTurn = false;
  // Sent and not answered: one of its decoder's flights.
  bool inFlight = false;
  // How often it went to a decoder that was gone before it took it.
  int lostSends = 0;
  // Its caller asked the decoder to stop it.
  bool stopping = false;
  // It counts among its lane's pictures wanted (DecoderLane::wanted) until it is released.
  bool wanted = false;
  // Sending it started its decoder.
  bool startedDecoder = false;
  bool answered = false;
  Answer answer;
  DecoderFd pixels;
  // The kept answer memfd its answer is in, while it is unread (-1: none, or one of its own).
  std::int32_t answerSlot = -1;
  // The decoder that answered.
  int answerPid = 0;
  // It ended without an answer, for this reason.
  bool ended = false;
  PictureFailure failure = PictureFailure::None;

  void finish(PictureFailure why) {
    ended = true;
    failure = why;
  }
};

namespace {

using PendingState = PendingPicture::State;

// One decoder process and the words it shares with the program; used by one caller at a time,
// whom its lane gave it to. That caller may have more than one request in the decoder at once
// (its flights), which the decoder takes one after the other.
struct DecoderProcess {
  DecoderStart* start = nullptr;
  DecoderLane* lane = nullptr;
  std::atomic<int> pid{0};
  DecoderFd socket;
  DecoderFd stopFd;
  // Set to stop the running decode; set only while no request in the decoder is wanted any
  // more, and cleared before the next one goes, so that it stops none that is.
  std::atomic<std::uint32_t>* stop = nullptr;
  // The serial of the request the decoder took last (see kReceivedOffset).
  std::atomic<std::uint64_t>* taken = nullptr;
  // The pixel bytes of a streamed answer in place (see kStreamedOffset).
  const std::atomic<std::uint32_t>* streamed = nullptr;
  std::uint64_t serial = 0;
  // The decoder's standard error, relayed into the program's log as it comes.
  DecoderMessages messages;
  // Killed and not yet reaped: a large picture's memory takes the kernel a while to give back,
  // which no caller waits for.
  std::vector<int> killed;
  // The decodes that hold this decoder's turn: those of the caller it was given to (guarded by
  // the lane's mutex).
  int holders = 0;
  // The thread of the caller it was given to.
  std::thread::id holder;
  // When the running decoder was started: the one started longest ago is the likeliest to be
  // through its own start.
  Clock::time_point startedAt{};
  // Requests up to this serial were a warm-up's, whose answers nobody waits for.
  std::uint64_t warmUpSerial = 0;

  // A request sent and not answered, in the order sent; one its caller dropped has no owner,
  // and its answer is passed over.
  struct Flight {
    std::uint64_t serial = 0;
    PendingState* owner = nullptr;
    std::int32_t slot = -1;
  };
  std::deque<Flight> flights;
  // How many requests in flight or answers unread use each kept answer memfd; none for an
  // answer the program may read means the decoder may write it.
  int slotUsers[kAnswerSlots] = {};

  void reapKilled() {
    std::erase_if(killed, [](int child) {
      int status = 0;
      const pid_t reaped = ::waitpid(child, &status, WNOHANG);
      return reaped == child || (reaped < 0 && errno == ECHILD);
    });
  }

  // Starts the decoder when none runs; false when it cannot be started.
  bool ensureRunning() {
    reapKilled();
    if (pid.load() > 0) return true;
    std::string program = start->find();
    if (program.empty()) return false;
    if (stop == nullptr) {
      DecoderFd word(::memfd_create("tessaline-decoder-stop", MFD_CLOEXEC));
      if (word.get() < 0 || ::ftruncate(word.get(), kSharedWordsBytes) != 0) return false;
      void* map =
          ::mmap(nullptr, kSharedWordsBytes, PROT_READ | PROT_WRITE, MAP_SHARED, word.get(), 0);
      if (map == MAP_FAILED) return false;
      stop = static_cast<std::atomic<std::uint32_t>*>(map);
      taken =
          reinterpret_cast<std::atomic<std::uint64_t>*>(static_cast<char*>(map) + kReceivedOffset);
      streamed = reinterpret_cast<const std::atomic<std::uint32_t>*>(static_cast<char*>(map) +
                                                                     kStreamedOffset);
      // Kept above the protocol's numbers, so the spawn's moves never collide with it.
      stopFd = DecoderFd(::fcntl(word.get(), F_DUPFD_CLOEXEC, 10));
      if (stopFd.get() < 0) return false;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
    DecoderFd mine(pair[0]);
    DecoderFd theirs(::fcntl(pair[1], F_DUPFD_CLOEXEC, 10));
    ::close(pair[1]);
    if (theirs.get() < 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), kSocketFd);
    posix_spawn_file_actions_adddup2(&actions, stopFd.get(), kStopFd);
    const DecoderFd errors(messages.renew());
    if (errors.get() >= 0) posix_spawn_file_actions_adddup2(&actions, errors.get(), 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, kStopFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string parent = std::to_string(::getpid());
    std::vector<std::string> env = decoderEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string serve = "--serve";
    char* argv[] = {program.data(), serve.data(), const_cast<char*>(parent.c_str()), nullptr};
    pid_t child = 0;
    const int failed =
        ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return false;
    socket = std::move(mine);
    startedAt = Clock::now();
    stop->store(0);
    taken->store(0);
    pid.store(child);
    return true;
  }

  // Ends the decoder (killing it first when asked) and reaps it; its wait status, or -1. One
  // that closed its socket is given a moment to end by itself, so its own status is read, and
  // is killed after it: a decoder that closed its socket and went on must not hold the caller.
  // One killed at once is reaped later, so its status is not known.
  int end(bool kill) {
    const int child = pid.exchange(0);
    socket.reset();
    if (child <= 0) return -1;
    // What it wrote before it ended belongs to the picture it worked on.
    struct Relay {
      DecoderMessages& messages;
      ~Relay() { messages.relay(); }
    } relay{messages};
    int status = 0;
    if (kill) {
      ::kill(child, SIGKILL);
      killed.push_back(child);
      reapKilled();
      return -1;
    }
    const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < until) {
      const pid_t reaped = ::waitpid(child, &status, WNOHANG);
      if (reaped == child) return status;
      if (reaped < 0 && errno != EINTR) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    return status;
  }

  // Sends the decoder the warm-up pictures, each reduced, as a view asks, without waiting for
  // its answers: the decoder works on them while it would otherwise wait for its first picture,
  // and a picture sent meanwhile waits for no more than their decode.
  void warmUp() {
    if (pid.load() <= 0) return;
    stop->store(0);
    for (const std::string& picture : warmUpPictures()) {
      const DecoderFd fd = memfdOfBytes(picture.data(), picture.size());
      Request request;
      request.serial = ++serial;
      request.want = static_cast<std::int32_t>(PictureWant::Fitted);
      request.boxWidth = request.boxHeight = 4;
      request.type = static_cast<std::int32_t>(wxBITMAP_TYPE_ANY);
      if (fd.get() < 0 || !sendRequest(socket.get(), request, fd.get())) return;
      warmUpSerial = request.serial;
    }
  }

  static PictureFailure failureOfDeath(int status) {
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == kExitOverBudget)
      return PictureFailure::OverLimits;
    if (status >= 0 && WIFSIGNALED(status) &&
        (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGXFSZ))
      return PictureFailure::OverLimits;
    return PictureFailure::DecoderLost;
  }

  std::int32_t freeSlot() const {
    for (std::int32_t slot = 0; slot < kAnswerSlots; ++slot)
      if (slotUsers[slot] == 0) return slot;
    return -1;  // the answer comes in a memfd of its own
  }

  void releaseSlot(std::int32_t slot) {
    if (slot >= 0 && slot < kAnswerSlots && slotUsers[slot] > 0) --slotUsers[slot];
  }

  bool wantedFlightBut(const PendingState* pending) const {
    return std::any_of(flights.begin(), flights.end(), [pending](const Flight& flight) {
      return flight.owner != nullptr && flight.owner != pending;
    });
  }

  void send(PendingState& pending);
  bool inPlace(const PendingState& pending, std::size_t bytes);
  void receive();
  void lost(bool kill);
  void settle();
  void drop(PendingState& pending);
  void await(PendingState& pending, const CancelToken& cancel);
};

// The decoder processes that serve one kind of caller. A lane runs one decode at a time, in the
// order callers reach it; a caller waiting its turn still sees its stop request within 20 ms.
// The shown lane keeps a second process, started once a decode has been at work a while and
// warmed up at once: a picture the user moved away from is stopped at once (its decoder
// killed), and the picture after it goes to that second process without waiting for a start
// or for the first use of its libraries.
struct DecoderLane {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::unique_ptr<DecoderProcess>> processes;
  // The process that took the lane's last request (for processId()).
  std::atomic<DecoderProcess*> last{nullptr};
  // Callers waiting for a turn.
  int waiting = 0;
  // Decodes submitted and not yet collected or dropped.
  std::atomic<int> wanted{0};
  // The lane whose pictures go first: while it has one wanted, this lane sends nothing new, so
  // a page of thumbnails never holds the picture the user looks at (none for the shown lane).
  DecoderLane* yieldsTo = nullptr;
  // The lane that yields to this one, told when a wanted picture is done.
  DecoderLane* yielding = nullptr;

  bool holdsBack() const { return yieldsTo != nullptr && yieldsTo->wanted.load() > 0; }

  void want(PendingPicture::State& pending);
  void unwant(PendingPicture::State& pending);

  DecoderLane(DecoderStart& start, int count) {
    for (int i = 0; i < count; ++i) {
      processes.push_back(std::make_unique<DecoderProcess>());
      processes.back()->start = &start;
      processes.back()->lane = this;
    }
  }

  bool hasSpare() const { return processes.size() > 1; }

  // A process for the caller's decode, the running one started longest ago first (a decoder
  // started again after a stop may still be starting); none when the caller's stop request
  // came first. No decode starts while another caller holds a process of the lane, and the
  // caller's own decodes all go to the process it holds, so a lane holds at most one decode's
  // budget.
  // A caller whose own decode holds a process already (one it needs before it collects the
  // ones it sent ahead) joins that turn: it never waits for itself.
  DecoderProcess* take(const CancelToken& cancel) {
    std::unique_lock lock(mutex);
    for (const auto& p : processes)
      if (p->holders > 0 && p->holder == std::this_thread::get_id()) {
        ++p->holders;
        return p.get();
      }
    ++waiting;
    while (true) {
      if (cancel.cancelled()) {
        --waiting;
        return nullptr;
      }
      const bool working = std::any_of(processes.begin(), processes.end(),
                                       [](const auto& p) { return p->holders > 0; });
      if (!working && !holdsBack()) {
        DecoderProcess* pick = nullptr;
        for (const auto& p : processes)
          if (p->pid.load() > 0 && (pick == nullptr || p->startedAt < pick->startedAt))
            pick = p.get();
        if (pick == nullptr) pick = processes.front().get();
        pick->holders = 1;
        pick->holder = std::this_thread::get_id();
        last.store(pick);
        --waiting;
        return pick;
      }
      changed.wait_for(lock, std::chrono::milliseconds(kPollMs));
    }
  }

  // Another decode of the caller that holds process joins its turn: false when another caller
  // waits for the lane (it goes first), and in a lane that gives way, whose stop kills the
  // decoder and with it every request in it.
  bool join(DecoderProcess* process) {
    std::lock_guard lock(mutex);
    if (waiting > 0 || hasSpare() || process->holders < 1 || holdsBack()) return false;
    ++process->holders;
    return true;
  }

  void leave(DecoderProcess* process) {
    {
      std::lock_guard lock(mutex);
      if (process->holders > 0) --process->holders;
    }
    changed.notify_all();
  }

  // Starts an idle process beside the one at work, when the lane keeps one.
  void warmSpare() {
    DecoderProcess* idle = nullptr;
    {
      std::lock_guard lock(mutex);
      for (const auto& p : processes)
        if (p->holders == 0) {
          idle = p.get();
          idle->holders = 1;
          idle->holder = std::this_thread::get_id();
          break;
        }
    }
    if (idle == nullptr) return;
    const bool running = idle->pid.load() > 0;
    if (idle->ensureRunning() && !running) idle->warmUp();
    leave(idle);
  }
};

// Sends the pending's request, starting the decoder first; a decoder found gone takes the
// requests sent before with it (lost()), and the request goes once more, to a new one. Ends the
// pending when it cannot be sent.
void DecoderProcess::send(PendingState& pending) {
  while (true) {
    pending.startedDecoder = pid.load() <= 0;
    if (!ensureRunning()) {
      if (++pending.lostSends >= 2) {
        pending.finish(PictureFailure::Unavailable);
        return;
      }
      continue;
    }
    if (stop->load() != 0) {
      settle();
      continue;
    }
    pending.wire.serial = ++serial;
    pending.wire.slot = freeSlot();
    if (sendRequest(socket.get(), pending.wire, pending.fd)) {
      flights.push_back({pending.wire.serial, &pending, pending.wire.slot});
      if (pending.wire.slot >= 0) ++slotUsers[pending.wire.slot];
      pending.process = this;
      pending.inFlight = true;
      return;
    }
    lost(true);
    if (++pending.lostSends >= 2) {
      pending.finish(PictureFailure::DecoderLost);
      return;
    }
  }
}

// Waits until the pending's answer has its pixel bytes up to the count in its memfd: at once for
// an answer written whole before it was sent; for a streamed one, once the decoder says they
// are or has taken a later request. False when the decoder that wrote it ended first, or
// writes nothing for a while (it has read hostile bytes).
bool DecoderProcess::inPlace(const PendingState& pending, std::size_t bytes) {
  if (pending.answer.streamed == 0) return true;
  constexpr auto kStall = std::chrono::seconds(2);
  std::uint32_t seen = 0;
  Clock::time_point movedAt = Clock::now();
  while (true) {
    if (pid.load() != pending.answerPid) return false;
    const std::uint64_t before = taken->load(std::memory_order_acquire);
    const std::uint32_t ready = streamed->load(std::memory_order_acquire);
    const std::uint64_t after = taken->load(std::memory_order_acquire);
    if (before > pending.wire.serial) return true;
    // The count is this answer's while the decoder is still at its request.
    if (before == pending.wire.serial && after == before && ready >= bytes) return true;
    const Clock::time_point now = Clock::now();
    if (ready != seen) {
      seen = ready;
      movedAt = now;
    } else if (now - movedAt > kStall) {
      return false;
    }
    // Only its end wakes this early.
    struct pollfd end {
      socket.get(), 0, 0
    };
    struct timespec pause {
      0, 200000
    };
    if (::ppoll(&end, 1, &pause, nullptr) > 0 && (end.revents & (POLLHUP | POLLERR)) != 0)
      return false;
  }
}

// Takes the answer that came, or the decoder's end.
void DecoderProcess::receive() {
  Answer answer;
  DecoderFd pixels;
  const int got = receiveAnswer(socket.get(), answer, pixels);
  // Its messages were written before the answer: they belong to this picture.
  messages.relay();
  if (got == 2) return;
  if (got == 0) {
    lost(false);
    return;
  }
  const bool warmUpAnswer = got == 1 && answer.serial != 0 && answer.serial <= warmUpSerial &&
                            (flights.empty() || answer.serial < flights.front().serial);
  if (warmUpAnswer) return;
  if (got != 1 || flights.empty() || answer.serial != flights.front().serial) {
    lost(true);
    return;
  }
  const Flight flight = flights.front();
  flights.pop_front();
  if (flight.owner == nullptr) {
    releaseSlot(flight.slot);
    return;
  }
  PendingState& owner = *flight.owner;
  owner.inFlight = false;
  owner.answered = true;
  owner.answer = answer;
  owner.pixels = std::move(pixels);
  owner.answerSlot = flight.slot;
  owner.answerPid = pid.load();
}

// The decoder is gone, or is ended now. A request it had taken (it writes the serial into the
// shared words before it works on one) ends with the death's failure, or as stopped when its
// caller asked for that; one it never took was sent to a decoder already dead or dying
// (killed or crashed while idle, or at work on the request before) and goes once more, to a
// new one, in the order sent; a second loss ends it.
void DecoderProcess::lost(bool kill) {
  std::deque<Flight> dead;
  dead.swap(flights);
  const int status = end(kill);
  const std::uint64_t took = taken->load(std::memory_order_acquire);
  std::vector<PendingState*> again;
  for (const Flight& flight : dead) {
    releaseSlot(flight.slot);
    if (flight.owner == nullptr) continue;
    PendingState& owner = *flight.owner;
    owner.inFlight = false;
    if (owner.stopping)
      owner.finish(PictureFailure::Cancelled);
    else if (flight.serial <= took)
      owner.finish(failureOfDeath(status));
    else if (++owner.lostSends >= 2)
      owner.finish(PictureFailure::DecoderLost);
    else
      again.push_back(&owner);
  }
  for (PendingState* owner : again) send(*owner);
}

// Waits for the answers of the requests nobody wants any more, which the stop word ends within
// milliseconds on their next read, and clears the word for the next request; a decoder that
// takes longer (a library's loop that reads nothing), or any in a lane that gives way, is ended.
void DecoderProcess::settle() {
  const Clock::time_point until = Clock::now() + kStopGrace;
  while (!flights.empty() && !lane->hasSpare() && pid.load() > 0 && Clock::now() < until) {
    struct pollfd wait[2] = {{socket.get(), POLLIN, 0}, {messages.fd(), POLLIN, 0}};
    const int ready = ::poll(wait, 2, kPollMs);
    if (ready > 0 && wait[1].revents != 0) messages.relay();
    if (ready > 0 && wait[0].revents != 0) receive();
  }
  if (!flights.empty())
    lost(true);
  else if (pid.load() > 0)
    stop->store(0);
}

// The pending goes uncollected: its answer is passed over when it comes. Once no request in
// the decoder is wanted, the decoder is asked to stop (or, in a lane that gives way, ended).
void DecoderProcess::drop(PendingState& pending) {
  for (Flight& flight : flights)
    if (flight.owner == &pending) flight.owner = nullptr;
  pending.inFlight = false;
  if (flights.empty() || wantedFlightBut(nullptr)) return;
  if (lane->hasSpare())
    lost(true);
  else
    stop->store(1);
}

// Waits for the pending's answer. A decode that stops on its next read ends within
// milliseconds of the stop word; one in a decoder library's loop does not. Where the lane has
// a spare the stop is not waited for at all: the decoder is killed, and the spare takes the
// next picture. It is not started again here: its start would compete with that picture; the
// next decode at work starts it. Where a request the caller still wants is in the decoder
// beside it, the stopped one is only dropped: the stop word would end that one too.
void DecoderProcess::await(PendingState& pending, const CancelToken& cancel) {
  const bool givesWay = lane->hasSpare();
  const std::chrono::nanoseconds poll =
      givesWay ? std::chrono::nanoseconds(kGiveWayPoll) : std::chrono::milliseconds(kPollMs);
  struct timespec pollFor {};
  pollFor.tv_nsec = static_cast<long>(poll.count());
  const Clock::time_point started = Clock::now();
  Clock::time_point stopAsked{}, takenAt{};
  bool warmed = !givesWay;
  while (pending.inFlight) {
    struct pollfd wait[2] = {{socket.get(), POLLIN, 0}, {messages.fd(), POLLIN, 0}};
    const int ready = ::ppoll(wait, 2, &pollFor, nullptr);
    if (ready > 0 && wait[1].revents != 0) messages.relay();
    if (ready > 0 && wait[0].revents != 0) receive();
    if (!pending.inFlight) break;
    const Clock::time_point now = Clock::now();
    if (!warmed) {
      // Timed from when the decoder took the request, so a decoder's own start warms nothing.
      if (takenAt == Clock::time_point{} &&
          taken->load(std::memory_order_acquire) >= pending.wire.serial)
        takenAt = now;
      const auto spareAfter = pending.startedDecoder ? kWarmSpareAfterAStart
                                                     : std::chrono::milliseconds(kWarmSpareAfter);
      if (takenAt != Clock::time_point{} && now - takenAt >= spareAfter) {
        warmed = true;
        lane->warmSpare();
      }
    }
    if (!pending.stopping && cancel.cancelled()) {
      if (givesWay) {
        pending.stopping = true;
        lost(true);
        break;
      }
      if (wantedFlightBut(&pending)) {
        drop(pending);
        pending.finish(PictureFailure::Cancelled);
        break;
      }
      pending.stopping = true;
      stopAsked = now;
      stop->store(1);
    }
    if (pending.stopping && now - stopAsked > kStopGrace) {
      lost(true);
      break;
    }
    if (now - started > kWallLimit) {
      lost(true);
      if (pending.inFlight) drop(pending);
      pending.finish(PictureFailure::OverLimits);
      break;
    }
  }
  if (!warmed && pending.answered && takenAt != Clock::time_point{} &&
      Clock::now() - takenAt >= kWarmSpareAfter)
    lane->warmSpare();
}

void DecoderLane::want(PendingState& pending) {
  pending.wanted = true;
  wanted.fetch_add(1);
}

void DecoderLane::unwant(PendingState& pending) {
  if (!pending.wanted) return;
  pending.wanted = false;
  if (wanted.fetch_sub(1) == 1 && yielding != nullptr) {
    // Under its mutex, so that a caller of the yielding lane that just found this one busy is
    // already waiting and gets the news.
    { std::lock_guard lock(yielding->mutex); }
    yielding->changed.notify_all();
  }
}

// Ends what the pending holds: its unread answer's memfd and its share of its decoder's turn;
// a request still in flight is dropped.
void releasePending(PendingState& pending) {
  DecoderProcess* process = pending.process;
  if (process != nullptr && pending.inFlight) process->drop(pending);
  if (process != nullptr && pending.answerSlot >= 0) process->releaseSlot(pending.answerSlot);
  pending.answerSlot = -1;
  if (process != nullptr && pending.holdsTurn) process->lane->leave(process);
  pending.holdsTurn = false;
  if (pending.lane != nullptr) pending.lane->unwant(pending);
}

}  // namespace

PendingPicture::PendingPicture() = default;
PendingPicture::PendingPicture(PendingPicture&& other) noexcept = default;
PendingPicture& PendingPicture::operator=(PendingPicture&& other) noexcept {
  if (this != &other) {
    if (state_ != nullptr) releasePending(*state_);
    state_ = std::move(other.state_);
  }
  return *this;
}
PendingPicture::~PendingPicture() {
  if (state_ != nullptr) releasePending(*state_);
}

struct PictureDecoder::State {
  DecoderStart start;
  // The pictures the user looks at keep a spare process; the rest share one.
  DecoderLane shown{start, 2};
  DecoderLane background{start, 1};

  State() {
    background.yieldsTo = &shown;
    shown.yielding = &background;
  }

  DecoderLane& lane(PictureLane which) {
    return which == PictureLane::Background ? background : shown;
  }

  // Sends the pending's request: behind the caller's decode before it, in the process that one
  // holds, when the lane lets it join; once that one is collected, when it does not; else in a
  // turn of its own.
  void send(PendingState& pending, const CancelToken& cancel, const PendingState* before) {
    const bool beforeHolds =
        before != nullptr && before->lane == pending.lane &&
        (before->holdsTurn || (!before->ended && !before->answered && before->process == nullptr));
    if (beforeHolds) {
      if (before->holdsTurn && pending.lane->join(before->process)) {
        pending.process = before->process;
        pending.holdsTurn = true;
        pending.process->send(pending);
      }
      return;
    }
    sendInOwnTurn(pending, cancel);
  }

  void sendInOwnTurn(PendingState& pending, const CancelToken& cancel) {
    DecoderProcess* process = pending.lane->take(cancel);
    if (process == nullptr) {
      pending.finish(PictureFailure::Cancelled);
      return;
    }
    pending.process = process;
    pending.holdsTurn = true;
    if (cancel.cancelled()) {
      pending.finish(PictureFailure::Cancelled);
      return;
    }
    process->send(pending);
  }

  // Waits for the pending's answer, sending its request first when it waited for the decode
  // before it.
  void await(PendingState& pending, const CancelToken& cancel) {
    if (!pending.ended && !pending.answered && pending.process == nullptr)
      sendInOwnTurn(pending, cancel);
    if (pending.inFlight) pending.process->await(pending, cancel);
  }

  // A test probe: the request and its answer, in the shown lane; no source, no pixels.
  PictureFailure probe(Request& request, Answer& answer) {
    PendingState state;
    state.wire = request;
    state.lane = &shown;
    send(state, {}, nullptr);
    await(state, {});
    const PictureFailure failure = state.answered ? PictureFailure::None
                                   : state.ended  ? state.failure
                                                  : PictureFailure::DecoderLost;
    if (state.answered) answer = state.answer;
    releasePending(state);
    return failure;
  }
};

PictureDecoder::PictureDecoder() : state_(std::make_unique<State>()) {}

PictureDecoder& PictureDecoder::instance() {
  static PictureDecoder* decoder = new PictureDecoder();
  return *decoder;
}

int PictureDecoder::processId(PictureLane lane) const {
  const DecoderProcess* last = state_->lane(lane).last.load();
  return last == nullptr ? 0 : last->pid.load();
}

DecoderConfinement PictureDecoder::probeConfinement() {
  DecoderConfinement seen;
  Request request;
  request.op = Op::Probe;
  Answer answer;
  if (state_->probe(request, answer) != PictureFailure::None) return seen;
  seen.answered = true;
  seen.openFile = answer.openFile;
  seen.statPath = answer.statPath;
  seen.openSocket = answer.openSocket;
  seen.spawnProcess = answer.spawnProcess;
  seen.noNewPrivileges = answer.noNewPrivileges != 0;
  seen.dataLimitBytes = answer.dataLimit;
  seen.extraDescriptors = answer.extraDescriptors;
  seen.fontReads = answer.fontReads != 0;
  seen.fontFiles = answer.fontFiles;
  seen.openFont = answer.openFont;
  return seen;
}

PictureFailure PictureDecoder::probeMemory(std::int64_t megabytes) {
  Request request;
  request.op = Op::Memory;
  request.megabytes = megabytes;
  Answer answer;
  const PictureFailure failure = state_->probe(request, answer);
  if (failure != PictureFailure::None) return failure;
  return answer.status == Status::Decoded ? PictureFailure::None : PictureFailure::OverLimits;
}

PictureFailure PictureDecoder::probeProcessorTime(int seconds) {
  Request request;
  request.op = Op::Spin;
  request.seconds = seconds;
  Answer answer;
  return state_->probe(request, answer);
}

PictureFailure PictureDecoder::probeToolkitWarning() {
  Request request;
  request.op = Op::Warn;
  Answer answer;
  return state_->probe(request, answer);
}

PictureResult PictureDecoder::decode(const PictureRequest& request, const CancelToken& cancel) {
  return collect(submit(request, cancel), cancel);
}

PendingPicture PictureDecoder::submit(const PictureRequest& request, const CancelToken& cancel,
                                      const PendingPicture* behind) {
  PendingPicture pending;
  pending.state_ = std::make_unique<PendingState>();
  PendingState& state = *pending.state_;
  state.request = request;
  state.fd = sourceDescriptor(request.source, state.owned);
  if (state.fd < 0) {
    state.finish(PictureFailure::Unreadable);
    return pending;
  }
  state.wire.want = static_cast<std::int32_t>(request.want);
  state.wire.boxWidth = request.box.x;
  state.wire.boxHeight = request.box.y;
  state.wire.index = request.index;
  state.wire.type = static_cast<std::int32_t>(request.type);
  state.wire.countFrames = request.countFrames ? 1 : 0;
  state.lane = &state_->lane(request.lane);
  state.lane->want(state);
  state_->send(state, cancel, behind != nullptr ? behind->state_.get() : nullptr);
  return pending;
}

PictureResult PictureDecoder::collect(PendingPicture&& pending, const CancelToken& cancel) {
  const PendingPicture taken = std::move(pending);
  PictureResult result;
  if (taken.state_ == nullptr) {
    result.failure = PictureFailure::Cancelled;
    return result;
  }
  PendingState& state = *taken.state_;
  state_->await(state, cancel);
  if (!state.answered) {
    result.failure = state.ended ? state.failure : PictureFailure::DecoderLost;
    return result;
  }
  const PictureRequest& request = state.request;
  const Answer& answer = state.answer;
  const DecoderFd& pixels = state.pixels;
  switch (answer.status) {
    case Status::Decoded:
      break;
    case Status::Unreadable:
      result.failure = PictureFailure::Unreadable;
      return result;
    case Status::OverLimits:
      result.failure = PictureFailure::OverLimits;
      return result;
    case Status::Cancelled:
      result.failure = PictureFailure::Cancelled;
      return result;
    default:
      result.failure = PictureFailure::Undecodable;
      return result;
  }
  // The pixels that crossed are held to the bounds (pictureFromAnswer), not the picture's own
  // size: a JPEG beyond them decodes reduced within the budget and is shown so. The whole
  // picture asked for is the picture at its own size, or nothing.
  if (answer.fullWidth < 1 || answer.fullHeight < 1) {
    result.failure = PictureFailure::Undecodable;
    return result;
  }
  if (request.want == PictureWant::Full &&
      (answer.width != answer.fullWidth || answer.height != answer.fullHeight)) {
    result.failure = PictureFailure::OverLimits;
    return result;
  }
  result.facts.type = static_cast<wxBitmapType>(answer.type);
  result.facts.width = answer.fullWidth;
  result.facts.height = answer.fullHeight;
  result.facts.hasAlpha = answer.hasAlpha != 0;
  result.facts.hasMask = answer.hasMask != 0;
  result.facts.frames = std::max(0, answer.frames);
  if (request.want == PictureWant::FactsOnly) return result;
  DecoderProcess* process = state.process;
  const auto inPlace = [process, &state](std::size_t bytes) {
    return process->inPlace(state, bytes);
  };
  if (!pictureFromAnswer(answer, pixels.get(), request, inPlace, result.image)) {
    result = PictureResult();
    result.failure = PictureFailure::DecoderLost;
    // A decoder that stopped writing a streamed answer is not asked again.
    if (answer.streamed != 0 && process->pid.load() == state.answerPid) process->lost(true);
  }
  return result;
}

}  // namespace tsl
