// Decides whether a listing entry is shown and how its row is coloured.
#pragma once

#include "model/filter_compiled.h"

namespace tsl {

struct FileEntry;

// Visibility comes from the local filter alone; the colour from a matching recolour rule of
// the local filter, else from the first matching rule of the global filter. Directories and
// the ".." row are never hidden or coloured. Either filter may be null.
FilterVerdict evaluateEntry(const CompiledFilter* local, const CompiledFilter* global,
                            const FileEntry& entry);

}  // namespace tsl
