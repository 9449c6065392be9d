// What the fault guard costs a mapped read: guarded reads through the byte source next to
// plain copies from the same mapping, for the chunk sizes the hex and text views use.
#include "platform/mapped_file.h"
#include "platform/sigbus_guard.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 67,108,864 bytes. It must stay a multiple of the 1 MiB fill block and of each chunk size below,
// because neither the fill loop nor the read offsets handle a partial step at the end.
constexpr std::int64_t kFileSize = 64 << 20;

class MappedFixture {
 public:
  MappedFixture() {
    char name[] = "/tmp/tsl-mapped-bench-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    path_ = name;
    std::vector<char> block(1 << 20, 'x');
    for (std::int64_t done = 0; done < kFileSize; done += static_cast<std::int64_t>(block.size())) {
      // A short write aborts just as a failed one does, so the mapping is opened only on a file of
      // exactly kFileSize bytes.
      if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
        std::abort();
    }
    ::close(fd);
    source_ = tsl::MappedByteSource::openPath(path_);
    if (!source_) std::abort();
  }
  // Runs before source_ is destroyed; unlinking drops only the name, and pages already mapped stay
  // valid.
  ~MappedFixture() { std::remove(path_.c_str()); }
  tsl::MappedByteSource& source() { return *source_; }

 private:
  std::string path_;
  std::unique_ptr<tsl::MappedByteSource> source_;
};

// Built on the first call and shared by both benchmarks at each chunk size, so they read the same
// mapping.
MappedFixture& fixture() {
  static MappedFixture f;
  return f;
}

void BM_GuardedReadAt(benchmark::State& state) {
  auto& source = fixture().source();
  const std::int64_t chunk = state.range(0);
  std::vector<char> buffer(static_cast<std::size_t>(chunk));
  std::int64_t offset = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(source.readAt(offset, buffer.data(), chunk));
    // Wraps exactly to 0: with 64 KiB chunks, the 1024th read ends at kFileSize.
    offset = (offset + chunk) % kFileSize;
  }
  state.SetBytesProcessed(state.iterations() * chunk);
}
BENCHMARK(BM_GuardedReadAt)->Arg(16)->Arg(4096)->Arg(64 << 10);

void BM_PlainCopy(benchmark::State& state) {
  auto& source = fixture().source();
  const std::int64_t chunk = state.range(0);
  std::vector<char> buffer(static_cast<std::size_t>(chunk));
  std::int64_t offset = 0;
  for (auto _ : state) {
    // Nothing checks bounds here; the copy stays inside the mapping because chunk divides
    // kFileSize.
    std::memcpy(buffer.data(), source.data() + offset, static_cast<std::size_t>(chunk));
    benchmark::DoNotOptimize(buffer.data());
    offset = (offset + chunk) % kFileSize;
  }
  state.SetBytesProcessed(state.iterations() * chunk);
}
BENCHMARK(BM_PlainCopy)->Arg(16)->Arg(4096)->Arg(64 << 10);

}  // namespace

BENCHMARK_MAIN();
