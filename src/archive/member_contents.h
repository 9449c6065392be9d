// One pass over an archive for the jobs that need the contents of many members (copying out
// of an archive, searching members' contents, comparing archives): each member's header is
// shown to an action, which chooses the members whose bytes are handed on.
#pragma once

#include "archive/archive_location.h"
#include "archive/member_header.h"
#include "core/cancel_token.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct archive;

namespace tsl {

// The answer of a member walk's action for one member.
enum class MemberAction { Skip = 0, Read = 1, Stop = 2 };

using MemberByteSink = std::function<bool(const char*, size_t)>;
using MemberDoneCallback = std::function<bool()>;
using MemberActionCallback = std::function<MemberAction(const ArchiveMemberHeader&)>;
// Why a member's data broke off: it was cut short (or could not be read), the archive's own
// check of it failed (a CRC, a checksum, a recorded size), or it is encrypted. detail is the
// reader's own word for it, when it has one.
struct MemberBreak {
  enum class Kind { Cut, Damaged, Encrypted };
  Kind kind = Kind::Cut;
  std::string detail;
};
// Told that the member whose bytes were being handed on could not be read to its end; what
// it answers goes on or stops the walk as memberDone's answer does.
using MemberBrokenCallback = std::function<bool(const MemberBreak&)>;
// Why the member the handle was reading broke off, in the reader's words.
MemberBreak memberBreakOf(archive* handle, bool encrypted);

// For a walk whose consumer holds each member it is given until the checks that cover the
// member's bytes have been read (a copy that must not keep a damaged member under its name).
struct MemberChecks {
  // Called once, before the first member is decided, when the archive is read out of a
  // compressed stream whose checks are read only after the members they cover (a .tar.xz's
  // block check, a .tar.gz's trailer): from then on every member done is held, unsettled,
  // until the next call of settled. A walk that ends before that call (cancelled, stopped, or
  // unable to read on to the check) leaves the members it holds unverified.
  std::function<void()> holding;
  // The members held are covered by a check just read: passed, or failed for why (a break of
  // kind Damaged). False stops the walk.
  std::function<bool(bool passed, const MemberBreak& why)> settled;
  // How far the walk has read the archive file (taken of size bytes, size 0 when unknown),
  // every few MiB, so that a long stretch with nothing to hand on shows that it goes on.
  std::function<void(std::int64_t taken, std::int64_t size)> reading;
};

// Walks the archive once, handing the contents of the members the action chooses (every file
// when it is empty) to sink, each followed by memberDone, or by memberBroken when its data
// broke off (without memberBroken, memberDone follows such a member too). The bytes come
// from the extraction plan the member store keeps for the archive, when it holds every member
// the walk may need, from an image's container reader, or from the archive library. False
// when the archive cannot be opened, a header cannot be read, or bytes the member store kept
// cannot be read back, and when the compressed stream around the archive fails its check
// after the archive's last member (a .tar.gz whose trailer is reached only past the tar's end).
// With checks, an archive inside a compressed stream is read on to the stream's end, where its
// last check lies, and the walk is true also when a check failed once the archive file was
// read through, since settled has named what it covers; a plan the member store keeps is
// used only when its stream's checks were read while it was made.
bool forEachMemberContent(const ArchiveLocation& location, const MemberByteSink& sink,
                          const MemberDoneCallback& memberDone, const CancelToken& cancel,
                          const MemberActionCallback& action,
                          const MemberBrokenCallback& memberBroken = {},
                          const MemberChecks* checks = nullptr);

}  // namespace tsl
