// What crosses between the program and its decoder process: one request message from the
// program (with the source's descriptor), one answer message back (with a sealed memfd of the
// pixels when there are any), over a SOCK_SEQPACKET socket pair. The decoder takes one request
// at a time and answers in order; the program may send the next before the answer of the one
// before has come, so that it waits in the socket. The decoder's descriptors are fixed: its
// socket is 3 and the shared words' memfd is 4: a 32-bit stop word the program sets to ask the
// running decode (and those it takes while the word is set) to stop, the 64-bit serial of the
// request the decoder took last, which it sets before it works on one, and the progress of a
// streamed answer. Both sides are this
// project's, built together; the program still checks every answer, since the decoder has read
// hostile bytes.
#pragma once

#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Whether this build runs under AddressSanitizer, whose shadow memory rules out the kernel's
// memory limits: the decoder is then held to its budget through the sanitizer's options and a
// thread of its own.
#if defined(__SANITIZE_ADDRESS__)
#define TSL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TSL_UNDER_ASAN 1
#endif
#endif
#ifndef TSL_UNDER_ASAN
#define TSL_UNDER_ASAN 0
#endif

namespace tsl::decoder_wire {

inline constexpr bool kUnderAddressSanitizer = TSL_UNDER_ASAN != 0;

inline constexpr int kSocketFd = 3;
inline constexpr int kStopFd = 4;
// Where the received serial lies in the shared words. Written there rather than sent, so that a
// picture costs one message each way: a decoder that dies without an answer and without that
// serial was already dead or dying when the request was sent, and the request goes to a new one.
inline constexpr std::size_t kReceivedOffset = 8;
// Where the count of a streamed answer's pixel bytes already in its memfd lies (32 bits): a
// large answer is sent before its pixels are all written, so that the program reads them while
// the decoder writes the rest. The count belongs to the answer of the request last taken;
// once the decoder has taken a later one, the answer before is whole.
inline constexpr std::size_t kStreamedOffset = 16;
// Answers of at least this many pixel bytes are streamed.
inline constexpr std::size_t kStreamedAnswerBytes = std::size_t{8} << 20;
inline constexpr std::size_t kSharedWordsBytes = 4096;
inline constexpr std::uint32_t kRequestMagic = 0x54534451;  // "TSDQ"
inline constexpr std::uint32_t kAnswerMagic = 0x54534441;   // "TSDA"
// The decoder's arguments: "--serve" and the program's process id.
// The decoder's exit status when a decode went over the memory budget.
inline constexpr int kExitOverBudget = 86;
inline constexpr std::size_t kOptionBytes = 2048;
// The answer memfds the decoder keeps for its life, one per request the program may have in
// flight at once: a request names the one its answer goes to, which the program reads nothing
// else from until it has read that answer.
inline constexpr std::int32_t kAnswerSlots = 2;

// Warn: the decoder logs a toolkit warning, as a library of its would (for the tests of the
// relay of its messages).
enum class Op : std::uint32_t { Decode = 1, Probe = 2, Memory = 3, Spin = 4, Warn = 5 };

enum class Status : std::int32_t {
  Decoded = 0,
  Unreadable = 1,
  Undecodable = 2,
  OverLimits = 3,
  Cancelled = 4,
};

struct Request {
  std::uint32_t magic = kRequestMagic;
  Op op = Op::Decode;
  std::uint64_t serial = 0;
  std::int32_t want = 0;  // PictureWant
  std::int32_t boxWidth = 0;
  std::int32_t boxHeight = 0;
  std::int32_t index = -1;
  std::int32_t type = 0;  // wxBitmapType
  std::int32_t countFrames = 0;
  std::int64_t megabytes = 0;  // Memory only
  std::int32_t seconds = 0;    // Spin only
  std::int32_t slot = 0;       // the kept answer memfd its pixels go to; -1: a memfd of their own
};

struct Answer {
  std::uint32_t magic = kAnswerMagic;
  Status status = Status::Undecodable;
  std::uint64_t serial = 0;
  // The facts.
  std::int32_t type = 0;
  std::int32_t fullWidth = 0;
  std::int32_t fullHeight = 0;
  std::int32_t frames = 0;
  std::uint8_t hasAlpha = 0;
  std::uint8_t hasMask = 0;
  std::uint8_t mask[3] = {};
  // The pixels are still being written into the memfd (see kStreamedOffset).
  std::uint8_t streamed = 0;
  // The pixels in the memfd: width × height RGB, then width × height alpha when hasAlpha.
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Probe only: the errno of each attempt (0: it worked), and what the limits are.
  std::int32_t openFile = 0;
  std::int32_t statPath = 0;
  std::int32_t openSocket = 0;
  std::int32_t spawnProcess = 0;
  std::int32_t noNewPrivileges = 0;
  std::int64_t dataLimit = -1;
  std::int32_t extraDescriptors = 0;
  // Whether the kernel holds the decoder's reads to the font files, how many there are, and the
  // errno of opening one of them.
  std::int32_t fontReads = 0;
  std::int32_t fontFiles = 0;
  std::int32_t openFont = -1;
  // The image options: name NUL value NUL …, optionBytes long.
  std::uint32_t optionBytes = 0;
  char options[kOptionBytes] = {};
};

// Sends one message of size bytes, with fd passed along when it is not -1; true when the whole
// message went. Both ends send so: the program its requests, the decoder its answers.
inline bool sendMessage(int socket, const void* data, std::size_t size, int fd) {
  struct iovec part {
    const_cast<void*>(data), size
  };
  struct msghdr message {};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    struct cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
  }
  ssize_t sent;
  do {
    sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(size);
}

}  // namespace tsl::decoder_wire
