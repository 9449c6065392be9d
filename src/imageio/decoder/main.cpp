// tessaline-decoder: the program's picture decoder process (imageio/picture_decoder.h). Started
// by the program only, with its socket and stop word on the descriptors the protocol fixes.
#include "imageio/decoder_messages.h"
#include "imageio/font_reads.h"
#include "imageio/picture_protocol.h"
#include "imageio/picture_service.h"

#include <wx/debug.h>
#include <wx/init.h>

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#if !TSL_UNDER_ASAN
// The memory budget is kept by the kernel (RLIMIT_DATA, RLIMIT_AS): an allocation beyond it
// fails. A library that is refused memory may go on in ways nobody tested, so a refusal ends
// the decoder at once with the status that tells the program the picture was over budget.
// (Sanitizer builds keep the sanitizer's allocator, limited through its options and the
// decoder's own budget thread instead.)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

namespace {
[[noreturn]] void refused() { ::_exit(tsl::decoder_wire::kExitOverBudget); }
}  // namespace

void* malloc(std::size_t size) {
  void* p = __libc_malloc(size);
  if (p == nullptr) refused();
  return p;
}
void* calloc(std::size_t count, std::size_t size) {
  void* p = __libc_calloc(count, size);
  if (p == nullptr && count != 0 && size != 0) refused();
  return p;
}
void* realloc(void* pointer, std::size_t size) {
  void* p = __libc_realloc(pointer, size);
  if (p == nullptr && size != 0) refused();
  return p;
}
void* memalign(std::size_t alignment, std::size_t size) {
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) refused();
  return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
  *out = memalign(alignment, size);
  return 0;
}
void* valloc(std::size_t size) { return memalign(static_cast<std::size_t>(getpagesize()), size); }
}
#endif

// The font libraries ask whether a font's file is readable before they open it (cairo does,
// and takes a no for a font that is not there): answered without the kernel once the decoder
// is confined, since the filter lets no path be asked after.
extern "C" int access(const char* path, int mode) { return tsl::decoderAccess(path, mode); }

int main(int argc, char** argv) {
  tsl::logDecoderMessagesToProgram();
  tsl::closeOtherDescriptors();
  if (argc < 3 || std::strcmp(argv[1], "--serve") != 0) return 2;
  wxInitializer toolkit;
  if (!toolkit.IsOk()) return 1;
  // As in the program: a toolkit assertion is no reason to stop answering.
  wxSetAssertHandler(nullptr);
  return tsl::runPictureService(std::atoi(argv[2]));
}
