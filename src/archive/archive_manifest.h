// The plain-text member tables the preview shows for an archive or an image: one line per
// member under a line of column titles, columns padded to the widest text they hold.
#pragma once

#include "archive/archive_location.h"
#include "core/cancel_token.h"
#include "core/format_size.h"

#include <wx/longlong.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

struct archive;

namespace tsl {

struct Manifest {
  // A listing was produced, complete or stopped early; false when nothing could be listed.
  bool ok = false;
  // The listing stopped before the end of the archive (limit, keep-going answer, cancel).
  bool truncated = false;
  std::uint64_t count = 0;
  wxString header;
  std::vector<wxString> lines;
};

// percent is 0..100 or -1 when unknown; partial is null when only the percentage moved, else
// the working manifest, valid only during the call.
using ManifestProgress = std::function<void(int percent, const Manifest* partial)>;

// Lists the archive or image at location, at most limit entries (0: all), sizes written in
// the style given.
Manifest readManifest(const ArchiveLocation& location, const CancelToken& cancel,
                      std::uint64_t limit, const ManifestProgress& progress, SizeStyle sizes = {});
// Lists the archive stored as memberPath in location, keeping that member's bytes (or its
// head) in the member store on the way.
Manifest readNestedManifest(const ArchiveLocation& location, const wxString& memberPath,
                            const CancelToken& cancel, std::uint64_t limit,
                            const ManifestProgress& progress, SizeStyle sizes = {});
// Lists what reader yields and always frees it. archiveName names the single member of a file
// that is only compressed (its name without the suffix). total is the size of what the reader
// reads, or 4,294,967,295 when unknown. archiveFile is the file on disk the reader reads, when
// it reads one: what a file compressed on its own records of its member is read from there.
Manifest buildManifest(archive* reader, const wxString& archiveName, const wxULongLong& total,
                       const CancelToken& cancel, std::uint64_t limit,
                       const ManifestProgress& progress, SizeStyle sizes = {},
                       const wxString& archiveFile = wxString());

// One listed member of an archive, as texts.
struct ManifestRow {
  wxString mode;
  wxString links;
  wxString owner;
  wxString group;
  wxString size;
  wxString modified;
  wxString name;
};

// The columns of an archive manifest and their widths, kept while one listing grows so that
// rows arriving under an unchanged layout are only appended.
struct ManifestLayout {
  struct Col {
    wxString title;
    bool rightAligned = false;
    wxString ManifestRow::*text = nullptr;
  };

  std::vector<Col> columns;
  std::vector<std::uint64_t> widths;  // in characters of wxString, one per column
  size_t linesBuilt = 0;
};

// One line of the table: columns two spaces apart, each padded to its width (right-aligned
// ones on the left), the last never padded. cell gives the text shown for a column.
wxString formatManifestLine(const ManifestLayout& layout,
                            const std::function<const wxString&(const ManifestLayout::Col&)>& cell);

// Fills manifest with the (size text, name) rows of an image listing: a right-aligned "Size"
// column and the name.
void formatContainerManifest(const std::vector<std::pair<wxString, wxString>>& rows,
                             Manifest& manifest);

}  // namespace tsl
