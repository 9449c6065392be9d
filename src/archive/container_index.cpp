// Indexing a disc or system image read through a container reader: the whole tree at once,
// or only the root of an image that lists by directory, the rest as it is shown.
#include "archive/archive_model.h"

#include <wx/stopwatch.h>

namespace tsl {

bool ArchiveFileSystemModel::openContainerIndex(std::unique_ptr<ContainerReader> reader,
                                                const ArchiveLocation& location,
                                                const CancelToken& cancel,
                                                const ProgressCallback& progress,
                                                const DeltaCallback& onDelta, OpenScope scope) {
  resetIndex(location);
  listedDirectories_.clear();
  container_ = std::move(reader);
  wholeTreeIndexed_ =
      !container_ || scope == OpenScope::WholeTree || !container_->listsByDirectory();

  if (container_ && wholeTreeIndexed_) {
    DeltaRows pending;
    if (onDelta) setPendingBatch(&pending);
    wxStopWatch watch;
    DeltaBatch batch{onDelta, pending, watch};
    container_->walkAll(
        [&](const ContainerReader::Item& item) {
          addMember(item.path, item.isDirectory, item.size, item.mtime, wxString(), wxString(),
                    wxString(), false, wxString(), false);
          if (onDelta && batch.due()) batch.flush();
        },
        cancel);
    batch.flush();
    finishIndex();
  } else if (container_) {
    ensureDirIndexed(wxString());
  }
  if (progress) progress(100);
  showRoot();
  return true;
}

}  // namespace tsl
