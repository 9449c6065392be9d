// Streaming one archive member into a ContentBuffer while a viewer reads its other end.
#pragma once

#include "archive/archive_location.h"
#include "core/cancel_token.h"

#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <functional>

struct archive;

namespace tsl {

class ContentBuffer;

// The most bytes a caller takes of a member. A member whose header says it is larger is not
// copied at all; one whose size shows only while it is copied stops there. Either way
// exceeded is raised before the buffer is finished, so a reader that sees the buffer finished
// sees the flag too.
struct MemberSizeLimit {
  std::int64_t bytes = 0;  // 0: no limit
  std::atomic<bool> exceeded{false};
};

// Streams one member into buffer while a viewer reads the other end. True when the member was
// found; the buffer is finished in every case.
bool extractInto(const ArchiveLocation& location, const wxString& memberPath, ContentBuffer& buffer,
                 const CancelToken& cancel, MemberSizeLimit* limit = nullptr);

// Reads headers from a handle positioned before its first one until the member (the first
// entry for an empty path) and appends its data to buffer. True when the member was found,
// whether or not its copy ran to the end. Does not finish the buffer. archiveName is the leaf
// name of what the handle reads, which names the member of a file compressed on its own.
bool extractArchiveMember(archive* handle, const wxString& archiveName, const wxString& memberPath,
                          ContentBuffer& buffer, const CancelToken& cancel,
                          MemberSizeLimit* limit = nullptr);

}  // namespace tsl
