#include "archive/archive_location.h"
#include "archive/cpio_sum.h"
#include "archive/member_contents.h"
#include "archive/member_store.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <algorithm>

namespace tsl {

int fuzzCpioSum(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the pieces the rest arrives in, and where the stream starts again.
  const size_t step = 1 + data[0] % 128 * 37;
  const auto* bytes = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  CpioSumCheck check;
  CpioBinaryHeaders headers;
  for (size_t at = 0; at < length; at += step) {
    const size_t piece = std::min(step, length - at);
    check.feed(bytes + at, piece);
    // Every third piece passed over unread, as the library skips a member's data.
    if (at / step % 3 == 2)
      headers.skip(static_cast<std::int64_t>(piece));
    else
      headers.feed(bytes + at, piece);
    if (at == step * 2 && data[0] & 0x80) {
      check.restartAt(0);
      headers.restartAt(0);
    }
    for (std::int64_t offset : {std::int64_t{0}, static_cast<std::int64_t>(at)}) {
      (void)check.failureAt(offset);
      (void)headers.damagedAt(offset);
    }
  }
  (void)check.membersJudged();

  // The same bytes as an archive walked for its members' contents, which asks after each
  // member whether it failed its sum.
  const wxString path = writeFuzzFile("archive.cpio", data + 1, length);
  if (path.empty()) return 0;
  (void)forEachMemberContent(
      ArchiveLocation(path), [](const char*, size_t) { return true; }, [] { return true; },
      CancelToken(), {}, [](const MemberBreak&) { return true; });
  ArchiveMemberStore::instance().clear();
  return 0;
}

}  // namespace tsl
