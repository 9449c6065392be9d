#include "imageio/picture_service.h"

#include "formats/common/decoded_image.h"
#include "formats/pictures/svg_image.h"
#include "imageio/font_reads.h"
#include "imageio/image_handlers.h"
#include "imageio/picture_decode.h"
#include "imageio/picture_protocol.h"

#include <wx/image.h>

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <seccomp.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#if TSL_UNDER_ASAN
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace tsl {

namespace {

using namespace decoder_wire;

// The answer's pixels may come at most at the largest size any handler allows.
constexpr std::int64_t kMaxAnswerBytes = 134217728LL * 4;
// The largest answer that goes through a kept memfd (answerPixels).
constexpr std::size_t kKeptAnswerBytes = std::size_t{64} << 20;

// Fontconfig reads its configuration and caches, and looks at every font folder, the first time
// a font is asked for: now, while files can still be opened. The rest of what the first text
// needs (the font files, the shaping and drawing libraries' own set-up) comes with the first
// SVG that has text, behind the filter (holdReadsToFontFiles): a start costs no drawing.
void warmUpLibraries() { (void)FcInit(); }

std::int64_t addressSpaceNow() {
  // Read before the filter: the one file this process opens by name.
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128] = {};
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return 0;
  return std::strtoll(text, nullptr, 10) * ::sysconf(_SC_PAGESIZE);
}

void setLimit(int resource, rlim_t soft, rlim_t hard) {
  struct rlimit limit {
    soft, hard
  };
  ::setrlimit(resource, &limit);
}

// Under AddressSanitizer: this process's memory counts, opened before the filter for the thread
// that holds it to the budget (watchTheBudget), which reads them again and again.
int ownMemoryCounts = -1;

void setLimits() {
  if (kUnderAddressSanitizer) ownMemoryCounts = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (!kUnderAddressSanitizer) {
    // Freed memory stays with the decoder for the next picture instead of going back to the
    // system and being faulted in and zeroed again: pictures of a folder come one after another.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
  }
  setLimit(RLIMIT_CORE, 0, 0);
  setLimit(RLIMIT_NOFILE, 64, 64);
  if (!kUnderAddressSanitizer) {
    // The heap and every private mapping the decoders make: the budget. The answer's memfd is a
    // shared mapping and not counted; the address space bounds everything together.
    const rlim_t budget = static_cast<rlim_t>(kPictureDecodeBudgetMb) << 20;
    setLimit(RLIMIT_DATA, budget, budget);
    const rlim_t space = static_cast<rlim_t>(addressSpaceNow()) + budget +
                         static_cast<rlim_t>(kMaxAnswerBytes) +
                         static_cast<rlim_t>(kAnswerSlots) * kKeptAnswerBytes + (rlim_t{256} << 20);
    setLimit(RLIMIT_AS, space, space);
  }
  // The processor time is raised before every picture (startPictureClock); the hard limit stays
  // open for that.
}

// The processor time this process may still use: seconds (kPictureDecodeCpuSeconds for a
// picture) from now.
void startPictureClock(int seconds = kPictureDecodeCpuSeconds) {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  const rlim_t used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
  setLimit(RLIMIT_CPU, used + static_cast<rlim_t>(seconds), RLIM_INFINITY);
}

// Leaves the process reading what it was handed and writing its answer. Anything else fails
// with EPERM instead of killing it, so a library's odd call (a look at the locale, a thread
// name) fails as on a locked-down system.
bool installFilter(bool fontReads) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (filter == nullptr) return false;
  const int allowed[] = {SCMP_SYS(read),
                         SCMP_SYS(readv),
                         SCMP_SYS(pread64),
                         SCMP_SYS(preadv),
                         SCMP_SYS(write),
                         SCMP_SYS(writev),
                         SCMP_SYS(pwrite64),
                         SCMP_SYS(lseek),
                         SCMP_SYS(fstat),
                         SCMP_SYS(close),
                         SCMP_SYS(mmap),
                         SCMP_SYS(munmap),
                         SCMP_SYS(mremap),
                         SCMP_SYS(mprotect),
                         SCMP_SYS(madvise),
                         SCMP_SYS(brk),
                         SCMP_SYS(futex),
                         SCMP_SYS(memfd_create),
                         SCMP_SYS(ftruncate),
                         SCMP_SYS(fcntl),
                         SCMP_SYS(sendmsg),
                         SCMP_SYS(recvmsg),
                         SCMP_SYS(poll),
                         SCMP_SYS(ppoll),
                         SCMP_SYS(exit),
                         SCMP_SYS(exit_group),
                         SCMP_SYS(rt_sigreturn),
                         SCMP_SYS(rt_sigprocmask),
                         SCMP_SYS(rt_sigaction),
                         SCMP_SYS(sigaltstack),
                         SCMP_SYS(clock_gettime),
                         SCMP_SYS(clock_nanosleep),
                         SCMP_SYS(nanosleep),
                         SCMP_SYS(gettimeofday),
                         SCMP_SYS(getrusage),
                         SCMP_SYS(getrlimit),
                         SCMP_SYS(setrlimit),
                         SCMP_SYS(getpid),
                         SCMP_SYS(gettid),
                         SCMP_SYS(getrandom),
                         SCMP_SYS(sched_yield),
                         SCMP_SYS(sched_getaffinity),
                         SCMP_SYS(set_robust_list),
                         SCMP_SYS(rseq),
                         SCMP_SYS(restart_syscall),
                         SCMP_SYS(membarrier),
                         SCMP_SYS(getuid),
                         SCMP_SYS(geteuid),
                         SCMP_SYS(getgid),
                         SCMP_SYS(getegid)};
  bool ok = true;
  for (const int call : allowed) ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
  // fstat through fstatat on the descriptor itself: one of its own (there are at most 64, none a
  // folder), never AT_FDCWD, so that no path can be asked after.
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 2,
                              SCMP_A0(SCMP_CMP_LE, 1023), SCMP_A3(SCMP_CMP_EQ, AT_EMPTY_PATH)) == 0;
  // Its own limits only (the per-picture processor time).
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1,
                              SCMP_A0(SCMP_CMP_EQ, 0)) == 0;
  // Threads (a decoder library's workers), never processes.
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                              SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
  // abort() signals the process itself.
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
                              SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid()))) == 0;
  // Files opened for reading only, and only where the kernel holds the reads to the font files.
  constexpr scmp_datum_t kNotReadOnly =
      O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_PATH | O_TMPFILE;
  if (fontReads)
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                                SCMP_A2(SCMP_CMP_MASKED_EQ, kNotReadOnly, 0)) == 0;
  // Whether no new privileges hold may be asked (the tests do).
  ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1,
                              SCMP_A0(SCMP_CMP_EQ, PR_GET_NO_NEW_PRIVS)) == 0;
  // Sanitizer builds: the runtime names its threads and reports through the standard error.
  if (kUnderAddressSanitizer)
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 0) == 0;
  ok = ok && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return ok;
}

bool sendAnswer(const Answer& answer, int pixelsFd) {
  return sendMessage(kSocketFd, &answer, sizeof answer, pixelsFd);
}

void putOptions(const wxImage& image, Answer& answer) {
  std::size_t at = 0;
  for (const wxString& name : pictureOptionNames()) {
    if (!image.HasOption(name)) continue;
    const std::string key = name.utf8_string();
    const std::string value = image.GetOption(name).utf8_string();
    if (at + key.size() + value.size() + 2 > kOptionBytes) break;
    std::memcpy(answer.options + at, key.c_str(), key.size() + 1);
    at += key.size() + 1;
    std::memcpy(answer.options + at, value.c_str(), value.size() + 1);
    at += value.size() + 1;
  }
  answer.optionBytes = static_cast<std::uint32_t>(at);
}

// Answers up to this size go through a memfd kept for the decoder's life (one of the request's
// slot: the program may still be reading the answer before), already mapped and its pages
// already there, so a run of thumbnails or pictures does not make, fault in and zero a new one
// each time; a larger answer gets a memfd of its own, gone once sent, so that one large picture
// does not stay resident in the decoder (kKeptAnswerBytes).

struct KeptAnswer {
  int fd = -1;
  std::size_t size = 0;
  unsigned char* map = nullptr;
};

// A memfd sealed against shrinking, of at least bytes, mapped for writing (its pages filled in
// at once when populate); false when it cannot be had. It may still grow: the program reads
// only what the answer says.
bool answerMemfd(std::size_t bytes, KeptAnswer& answer, bool populate) {
  if (answer.fd < 0) {
    answer.fd = ::memfd_create("tessaline-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (answer.fd < 0) return false;
    ::fcntl(answer.fd, F_ADD_SEALS, F_SEAL_SHRINK);
  }
  if (bytes <= answer.size) return true;
  if (answer.map != nullptr) ::munmap(answer.map, answer.size);
  answer.map = nullptr;
  answer.size = 0;
  if (::ftruncate(answer.fd, static_cast<off_t>(bytes)) != 0) return false;
  // Populated at once: one call fills in the pages a copy would otherwise fault in one by one.
  void* map = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_SHARED | (populate ? MAP_POPULATE : 0), answer.fd, 0);
  if (map == MAP_FAILED) return false;
  answer.map = static_cast<unsigned char*>(map);
  answer.size = bytes;
  return true;
}

// Where an answer's pixels go: a kept memfd of the request's slot, or one of its own.
struct AnswerPixels {
  KeptAnswer single;
  KeptAnswer* memfd = nullptr;
  bool owned = false;
};

// The memfd for the picture's pixels (RGB, then alpha), mapped; false when it cannot be made.
bool answerPixels(const wxImage& image, std::int32_t slot, AnswerPixels& out) {
  static KeptAnswer kept[kAnswerSlots];
  const std::size_t pixels =
      static_cast<std::size_t>(image.GetWidth()) * static_cast<std::size_t>(image.GetHeight());
  const std::size_t bytes = pixels * (image.HasAlpha() ? 4 : 3);
  // A slot out of range asks for a memfd of the answer's own.
  const bool keptOne = bytes <= kKeptAnswerBytes && slot >= 0 && slot < kAnswerSlots;
  out.memfd = keptOne ? &kept[slot] : &out.single;
  out.owned = !keptOne;
  // One of its own is filled in band by band as it is written (copyPixels).
  if (answerMemfd(bytes, *out.memfd, keptOne)) return true;
  if (out.owned && out.single.fd >= 0) ::close(out.single.fd);
  out.single = KeptAnswer();
  return false;
}

// Copies the picture's pixels into the answer's memfd, in bands; with ready, the count of
// bytes in place goes into it after every band, for the program reading them meanwhile.
void copyPixels(const wxImage& image, AnswerPixels& to, std::atomic<std::uint32_t>* ready) {
  constexpr std::size_t kBand = std::size_t{4} << 20;
  const std::size_t pixels =
      static_cast<std::size_t>(image.GetWidth()) * static_cast<std::size_t>(image.GetHeight());
  struct Part {
    const unsigned char* from;
    std::size_t bytes;
  } parts[] = {{image.GetData(), pixels * 3},
               {image.HasAlpha() ? image.GetAlpha() : nullptr, image.HasAlpha() ? pixels : 0}};
  unsigned char* map = to.memfd->map;
  std::size_t done = 0;
  for (const Part& part : parts)
    for (std::size_t at = 0; at < part.bytes; at += kBand) {
      const std::size_t piece = std::min(kBand, part.bytes - at);
#ifdef MADV_POPULATE_WRITE
      if (to.owned) ::madvise(map + done, piece, MADV_POPULATE_WRITE);
#endif
      std::memcpy(map + done, part.from + at, piece);
      done += piece;
      if (ready != nullptr)
        ready->store(static_cast<std::uint32_t>(done), std::memory_order_release);
    }
  if (to.owned) ::munmap(to.memfd->map, to.memfd->size);
}

Status statusOf(PictureFailure failure) {
  switch (failure) {
    case PictureFailure::None:
      return Status::Decoded;
    case PictureFailure::Unreadable:
      return Status::Unreadable;
    case PictureFailure::Cancelled:
      return Status::Cancelled;
    case PictureFailure::OverLimits:
      return Status::OverLimits;
    default:
      return Status::Undecodable;
  }
}

void answerDecode(const Request& request, int sourceFd, const std::atomic<std::uint32_t>* stop,
                  std::atomic<std::uint32_t>* ready) {
  Answer answer;
  answer.serial = request.serial;
  PictureDecodeParams params;
  params.want = static_cast<PictureWant>(request.want);
  params.box = {request.boxWidth, request.boxHeight};
  params.index = request.index;
  params.type = static_cast<wxBitmapType>(request.type);
  params.countFrames = request.countFrames != 0;
  startPictureClock();
  PictureResult result = decodePictureHere(sourceFd, params, stop);
  answer.status = statusOf(result.failure);
  AnswerPixels pixels;
  wxImage image;
  if (result.ok()) {
    answer.type = static_cast<std::int32_t>(result.facts.type);
    answer.fullWidth = result.facts.width;
    answer.fullHeight = result.facts.height;
    answer.frames = result.facts.frames;
    answer.hasAlpha = result.facts.hasAlpha;
    answer.hasMask = result.facts.hasMask;
    if (result.image.IsOk()) {
      image = result.image;
      result.image = wxImage();
      answer.width = image.GetWidth();
      answer.height = image.GetHeight();
      answer.hasAlpha = image.HasAlpha();
      answer.hasMask = image.HasMask();
      if (image.HasMask()) {
        answer.mask[0] = image.GetMaskRed();
        answer.mask[1] = image.GetMaskGreen();
        answer.mask[2] = image.GetMaskBlue();
      }
      putOptions(image, answer);
      if (!answerPixels(image, request.slot, pixels)) {
        answer = Answer();
        answer.serial = request.serial;
        answer.status = Status::OverLimits;
        image = wxImage();
      }
    }
  }
  if (!image.IsOk()) {
    sendAnswer(answer, -1);
    return;
  }
  const std::size_t bytes = static_cast<std::size_t>(answer.width) *
                            static_cast<std::size_t>(answer.height) * (answer.hasAlpha ? 4 : 3);
  // A large picture's pixels cross while they are written: the program reads the first bands
  // as the decoder writes the next.
  if (bytes >= kStreamedAnswerBytes) {
    ready->store(0, std::memory_order_release);
    answer.streamed = 1;
    sendAnswer(answer, pixels.memfd->fd);
    copyPixels(image, pixels, ready);
  } else {
    copyPixels(image, pixels, nullptr);
    sendAnswer(answer, pixels.memfd->fd);
  }
  if (pixels.owned) ::close(pixels.single.fd);
}

void answerProbe(const Request& request, const FontReads& fontReads) {
  Answer answer;
  answer.serial = request.serial;
  answer.status = Status::Decoded;
  answer.fontReads = fontReads.held ? 1 : 0;
  answer.fontFiles = fontReads.files;
  if (!fontReads.someFile.empty()) {
    errno = 0;
    const int font = ::open(fontReads.someFile.c_str(), O_RDONLY | O_CLOEXEC);
    answer.openFont = font >= 0 ? 0 : errno;
    if (font >= 0) ::close(font);
  }
  errno = 0;
  const int file = ::open("/etc/passwd", O_RDONLY | O_CLOEXEC);
  answer.openFile = file >= 0 ? 0 : errno;
  if (file >= 0) ::close(file);
  errno = 0;
  struct stat info {};
  answer.statPath = ::fstatat(AT_FDCWD, "/etc/passwd", &info, AT_EMPTY_PATH) == 0 ? 0 : errno;
  errno = 0;
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  answer.openSocket = sock >= 0 ? 0 : errno;
  if (sock >= 0) ::close(sock);
  errno = 0;
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  answer.spawnProcess = child > 0 ? 0 : errno;
  if (child > 0) ::waitpid(child, nullptr, 0);
  answer.noNewPrivileges = ::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1;
  struct rlimit data {};
  ::getrlimit(RLIMIT_DATA, &data);
  answer.dataLimit = data.rlim_cur == RLIM_INFINITY ? -1 : static_cast<std::int64_t>(data.rlim_cur);
  for (int fd = 0; fd < 1024; ++fd)
    if (fd != kSocketFd && fd != kStopFd && fd > 2 && ::fcntl(fd, F_GETFD) >= 0)
      ++answer.extraDescriptors;
  sendAnswer(answer, -1);
}

void answerMemory(const Request& request) {
  startPictureClock();
  std::vector<void*> taken;
  constexpr std::size_t kStep = std::size_t{64} << 20;
  for (std::int64_t mb = 0; mb < request.megabytes; mb += 64) {
    void* block = std::malloc(kStep);
    if (block == nullptr) break;
    std::memset(block, 1, kStep);
    taken.push_back(block);
  }
  const bool all = static_cast<std::int64_t>(taken.size()) * 64 >= request.megabytes;
  // Held a while, so that a limit kept by watching the resident size sees it.
  struct timespec second {
    1, 0
  };
  ::nanosleep(&second, nullptr);
  for (void* block : taken) std::free(block);
  Answer answer;
  answer.serial = request.serial;
  answer.status = all ? Status::Decoded : Status::OverLimits;
  sendAnswer(answer, -1);
}

// Uses processor time under a limit of the asked seconds (at most a picture's) until the limit
// ends the process; answers only if the limit never came, within three times as long.
void answerSpin(const Request& request) {
  const int seconds = std::clamp(request.seconds, 1, kPictureDecodeCpuSeconds);
  startPictureClock(seconds);
  struct rusage usage {};
  volatile std::uint64_t work = 0;
  do {
    for (int i = 0; i < 1000000; ++i) work = work + static_cast<std::uint64_t>(i);
    ::getrusage(RUSAGE_SELF, &usage);
  } while (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec < 3 * (seconds + 1));
  Answer answer;
  answer.serial = request.serial;
  answer.status = Status::Decoded;
  sendAnswer(answer, -1);
}

void answerWarn(const Request& request) {
  g_log("Pango", G_LOG_LEVEL_WARNING, "a warning the program asked the decoder for");
  Answer answer;
  answer.serial = request.serial;
  answer.status = Status::Decoded;
  sendAnswer(answer, -1);
}

// The program's end of the socket closes however the program ends (a crash, a kill): watched
// by a thread of the decoder's own, which ends the decoder at once, so that a decode nobody
// waits for any more does not run on to its limits. The parent-death signal would come when the
// program's thread that started the decoder ends (the worker of a viewer window that was
// closed), not when the program does, and take the decoder from the program's next picture.
void* watchTheProgram(void*) {
  struct pollfd program {
    kSocketFd, 0, 0
  };
  while (true) {
    // No events asked: only the end's closing (or the descriptor's loss) wakes it.
    const int ready = ::poll(&program, 1, -1);
    if (ready > 0 || (ready < 0 && errno != EINTR)) ::_exit(0);
  }
}

// Under AddressSanitizer the kernel cannot keep the budget (the sanitizer's shadow memory is
// data and address space of its own), and the sanitizer's own resident limit would measure the
// peak of the process's whole life: without /proc it asks getrusage, whose peak starts at the
// program's own when the program starts the decoder, and counts the answer memfds. A thread of
// the decoder's own keeps it instead, to what the decode holds now: the heap it has taken (what
// RLIMIT_DATA bounds) within the budget, and its private resident memory within the budget and
// the sanitizer's own overhead (its shadow of that heap, its quarantine). Either ends the
// decoder with the over-budget status.
constexpr std::int64_t kSanitizerOverheadBytes = std::int64_t{512} << 20;

std::int64_t heapHeld() {
#if TSL_UNDER_ASAN
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  return 0;
#endif
}

// Resident pages that are the process's own, not a file's or a memfd's; 0 when not known.
std::int64_t privateResident() {
  char text[160] = {};
  const ssize_t got = ::pread(ownMemoryCounts, text, sizeof text - 1, 0);
  if (got <= 0) return 0;
  char* at = text;
  std::strtoll(at, &at, 10);  // the address space
  const long long resident = std::strtoll(at, &at, 10);
  const long long shared = std::strtoll(at, &at, 10);
  return (resident - shared) * ::sysconf(_SC_PAGESIZE);
}

void* watchTheBudget(void*) {
  constexpr std::int64_t budget = kPictureDecodeBudgetMb << 20;
  const struct timespec pause { 0, 10'000'000 };
  while (true) {
    const std::int64_t heap = heapHeld();
    const std::int64_t resident = privateResident();
    if (heap > budget || resident > budget + kSanitizerOverheadBytes) {
      const std::string said =
          fmt::format("over the memory budget of {} MB: {} MB of heap, {} MB resident of its own\n",
                      kPictureDecodeBudgetMb, heap >> 20, resident >> 20);
      (void)!::write(STDERR_FILENO, said.data(), said.size());
      ::_exit(kExitOverBudget);
    }
    ::nanosleep(&pause, nullptr);
  }
}

// Started behind the filter and the font rule, which hold every thread started after them.
bool startWatchingTheBudget() {
  if (!kUnderAddressSanitizer) return true;
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  ::pthread_attr_setstacksize(&attributes, 128 << 10);
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t watcher;
  const bool started = ::pthread_create(&watcher, &attributes, watchTheBudget, nullptr) == 0;
  ::pthread_attr_destroy(&attributes);
  return started;
}

// Started behind the filter and the font rule, which hold every thread started after them.
bool startWatchingTheProgram() {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  // A small stack: it counts towards the memory budget and holds one call.
  ::pthread_attr_setstacksize(&attributes, 64 << 10);
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t watcher;
  const bool started = ::pthread_create(&watcher, &attributes, watchTheProgram, nullptr) == 0;
  ::pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace

void closeOtherDescriptors() { ::syscall(SYS_close_range, kStopFd + 1, ~0U, 0); }

int runPictureService(int parentPid) {
  if (parentPid > 0 && ::getppid() != parentPid) return 1;
  ::signal(SIGPIPE, SIG_IGN);

  void* words = ::mmap(nullptr, kSharedWordsBytes, PROT_READ | PROT_WRITE, MAP_SHARED, kStopFd, 0);
  if (words == MAP_FAILED) return 1;
  const auto* stop = static_cast<const std::atomic<std::uint32_t>*>(words);
  auto* taken =
      reinterpret_cast<std::atomic<std::uint64_t>*>(static_cast<char*>(words) + kReceivedOffset);
  auto* ready =
      reinterpret_cast<std::atomic<std::uint32_t>*>(static_cast<char*>(words) + kStreamedOffset);

  registerImageHandlers();
  // Every decoder can draw SVG text: one started for another picture takes the next SVG as
  // it comes, instead of giving way to another decoder started then. What it costs a start is
  // fontconfig's configuration and caches, not the fonts, which are read as they are drawn.
  warmUpLibraries();

  setLimits();
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return 1;
  const FontReads fontReads = holdReadsToFontFiles();
  if (!installFilter(fontReads.held)) return 1;
  if (!startWatchingTheProgram() || !startWatchingTheBudget()) return 1;

  while (true) {
    Request request;
    struct iovec part {
      &request, sizeof request
    };
    struct msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(kSocketFd, &message, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;  // the program closed its end
    int sourceFd = -1;
    for (struct cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
      const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
        if (sourceFd < 0)
          sourceFd = fd;
        else
          ::close(fd);
      }
    }
    if (got != static_cast<ssize_t>(sizeof request) || request.magic != kRequestMagic) return 1;
    taken->store(request.serial, std::memory_order_release);
    if (request.op == Op::Probe)
      answerProbe(request, fontReads);
    else if (request.op == Op::Memory)
      answerMemory(request);
    else if (request.op == Op::Spin)
      answerSpin(request);
    else if (request.op == Op::Warn)
      answerWarn(request);
    else
      answerDecode(request, sourceFd, stop, ready);
    if (sourceFd >= 0) ::close(sourceFd);
  }
}

}  // namespace tsl
