#include "archive/archive_model.h"

#include "archive/member_store.h"
#include "archive/spill_extract.h"
#include "archive_fixtures.h"

#include <archive.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>

namespace {

// Member bytes the program takes out of the archive library. This program's own definition
// stands in for the library's (the dynamic linker finds it first) and passes every call on.
std::atomic<std::int64_t> memberBytesRead{0};

}  // namespace

extern "C" la_ssize_t archive_read_data(struct archive* handle, void* buffer, size_t size) {
  using Read = la_ssize_t (*)(struct archive*, void*, size_t);
  static const Read library = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "archive_read_data"));
  const la_ssize_t got = library(handle, buffer, size);
  if (got > 0) memberBytesRead += got;
  return got;
}

namespace tsl {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

// Listing never reads a large member through: a ZIP's 200 MiB of zeros (a few hundred KiB
// deflated, written as a stream, so only the central directory knows its sizes) is neither
// inflated nor read, nor is a plain tar's 40 MiB member. The members stay readable.
TEST(ArchiveListing, LargeMembersArePassedWithoutReadingThem) {
  test::TempDir dir;
  test::runPython(dir.path(), R"(
import io, tarfile, zipfile
class Stream(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
with open('bomb.zip', 'wb') as out:
    with zipfile.ZipFile(Stream(out), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('first.txt', b'hello')
        with z.open('zeros.bin', 'w') as f:
            for i in range(200): f.write(bytes(1 << 20))
        z.writestr('last.txt', b'world')
with tarfile.open('big.tar', 'w') as t:
    for name, data in (('first.txt', b'hello'), ('zeros.bin', bytes(40 << 20)),
                       ('last.txt', b'world')):
        i = tarfile.TarInfo(name); i.size = len(data)
        t.addfile(i, io.BytesIO(data))
)");
  struct Case {
    const char* archive;
    std::int64_t largeSize;
  };
  for (const Case& c : {Case{"bomb.zip", 200 * kMiB}, Case{"big.tar", 40 * kMiB}}) {
    SCOPED_TRACE(c.archive);
    ArchiveMemberStore::instance().clear();
    const ArchiveLocation location(wxString(dir / c.archive));
    ArchiveFileSystemModel model;
    memberBytesRead = 0;
    ASSERT_TRUE(model.open(location, {}, {}, {}, ArchiveFileSystemModel::OpenScope::Browse));
    EXPECT_LT(memberBytesRead.load(), kMiB);

    std::map<wxString, std::uint64_t> sizes;
    for (size_t i = 1; i < model.rowCount(); ++i) sizes[model.entry(i).name] = model.entry(i).size;
    EXPECT_EQ(sizes, (std::map<wxString, std::uint64_t>{
                         {"first.txt", 5},
                         {"zeros.bin", static_cast<std::uint64_t>(c.largeSize)},
                         {"last.txt", 5}}));
    const Extraction last = extractMember(location, "last.txt", {}, {}, {}, {});
    EXPECT_TRUE(last.ok);
    EXPECT_EQ(last.bytes, "world");
  }
}

}  // namespace
}  // namespace tsl
