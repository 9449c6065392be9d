// Where typed paths lead: a locator source turns the directory part of a typed path into a
// directory of its own kind (a local directory, a directory inside an open archive) and lists
// it. The locator popup and the path fields hold one each, through a unique pointer.
//
// A typed path is only ever resolved as text and then listed or queried for status: it never
// runs anything and is never handed to a shell.
#pragma once

#include "model/listing_cache.h"
#include "ui/typed_path.h"

#include <wx/string.h>

#include <memory>
#include <vector>

namespace tsl {

struct LocatorEntry {
  wxString name;
  bool isDirectory = false;  // also for a link to a directory
};

// Shared and never changed once handed out; never null.
using LocatorEntries = std::shared_ptr<const std::vector<LocatorEntry>>;

class LocatorSource {
 public:
  virtual ~LocatorSource() = default;

  // The source's directory for the directory part of a typed path (the directory of
  // splitTypedPath) and whether the typed text began with a separator. ok tells whether the
  // text could be resolved; the result is empty when it could not.
  virtual wxString resolveDirectory(const wxString& directory, bool rooted, bool& ok) = 0;

  // The entries of a directory as resolveDirectory gave it, directories only when asked. ok
  // tells whether the directory could be listed; the list is empty (never null) when not.
  virtual LocatorEntries listDirectory(const wxString& directory, bool dirsOnly, bool& ok) = 0;

  // True for sources over the local file system.
  virtual bool isLocal() const = 0;
};

// Whether "\" separates the components of paths typed for a source (pass it to
// splitTypedPath). Local names on this system may hold "\" and archive paths keep it as a
// name character, so no source separates at it; a null source neither.
bool backslashSeparates(const LocatorSource* source);

// The local file system, relative texts taken against a base directory (a panel's current
// directory, a dialog's starting directory). "~" and "~user" name home directories; "." and
// ".." are resolved in the text without consulting the file system.
class LocalLocatorSource : public LocatorSource {
 public:
  explicit LocalLocatorSource(wxString baseDirectory);

  const wxString& baseDirectory() const { return baseDirectory_; }

  wxString resolveDirectory(const wxString& directory, bool rooted, bool& ok) override;
  // Through the process-wide listing cache when there is one, so an unchanged directory is
  // not read again and the same list comes back without copying an entry.
  LocatorEntries listDirectory(const wxString& directory, bool dirsOnly, bool& ok) override;
  bool isLocal() const override { return true; }

 private:
  wxString baseDirectory_;
  Listing memoListing_;  // the listing last converted, held to recognise it again
  bool memoDirsOnly_ = false;
  LocatorEntries memoEntries_;
};

// The local source of the path fields: %NAME% environment references are expanded before the
// local resolution (unknown names and a lone "%" stay as written).
std::unique_ptr<LocalLocatorSource> makeEnvExpandingSource(const wxString& baseDirectory);

}  // namespace tsl
