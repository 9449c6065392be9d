// What the locator completes against in a panel that shows an archive: the members the open
// archive's directory index already holds. It never reads the archive file itself.
#pragma once

#include "ui/locator_source.h"

#include <wx/string.h>

#include <functional>

namespace tsl {

class ArchiveFileSystemModel;

class ArchiveLocatorSource : public LocatorSource {
 public:
  // The panel's archive model as it stands at each question (null once it shows no archive):
  // an opening that finishes while the popup is open replaces the model it began with.
  using ModelAccess = std::function<const ArchiveFileSystemModel*()>;

  // baseDirectory: the directory shown inside the archive, "/"-separated, empty for the top.
  ArchiveLocatorSource(ModelAccess model, wxString baseDirectory);

  // Typed text to a directory inside the archive: "/" at the start is the archive's top, other
  // text is taken below the base directory unless rooted; "." and empty components drop out and
  // ".." goes up, never above the top. Always resolves.
  wxString resolveDirectory(const wxString& directory, bool rooted, bool& ok) override;
  // The rows the index holds for directory, without the ".." row; ok is false for a directory
  // it does not hold (yet).
  LocatorEntries listDirectory(const wxString& directory, bool dirsOnly, bool& ok) override;
  bool isLocal() const override { return false; }

 private:
  ModelAccess model_;
  wxString baseDirectory_;
};

}  // namespace tsl
