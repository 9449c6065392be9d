// Streaming one archive member into a ContentBuffer while a viewer reads its other end.
// ArchiveReading::extractInto (archive_model.h) is the entry point; the copy from an
// archive-library handle is shared here.
#pragma once

#include <wx/string.h>

#include <functional>

struct archive;

namespace tsl {

class ContentBuffer;

// Reads headers from a handle positioned before its first one until the member (the first
// entry for an empty path) and appends its data to buffer. True when the member was found,
// whether or not its copy ran to the end. Does not finish the buffer.
bool extractArchiveMember(archive* handle, const wxString& memberPath, ContentBuffer& buffer,
                          const std::function<bool()>& keepGoing);

}  // namespace tsl
