/*
 * Resolves the directory part of typed text to a local path and lists it. Callers resolve first
 * and pass the result to listDirectory, where an empty path counts as a failure. The
 * environment-expanding variant only rewrites the text and then runs the same resolution.
 */
#include "ui/locator_source.h"

#include "core/paths.h"
#include "core/text.h"

#include <string>

namespace tsl {

namespace {

class EnvExpandingSource : public LocalLocatorSource {
 public:
  using LocalLocatorSource::LocalLocatorSource;

  wxString resolveDirectory(const wxString& directory, bool rooted, bool& ok) override {
    return LocalLocatorSource::resolveDirectory(expandEnvironment(directory), rooted, ok);
  }
};

}  // namespace

bool backslashSeparates(const LocatorSource*) { return false; }

LocalLocatorSource::LocalLocatorSource(wxString baseDirectory)
    : baseDirectory_(std::move(baseDirectory)) {}

wxString LocalLocatorSource::resolveDirectory(const wxString& directory, bool rooted, bool& ok) {
  ok = true;
  std::string path;
  // Empty rooted text means the root itself; without this case it would fall through to the base
  // directory.
  if (rooted && directory.empty()) {
    path = "/";
  } else {
    path = toFileName(expandTilde(directory));
    if (path.empty() || path[0] != '/') {
      // A relative text means nothing without a base: the process's working directory is
      // not where the user is looking.
      const std::string base = toFileName(baseDirectory_);
      if (base.empty() || base[0] != '/') {
        ok = false;
        return {};
      }
      // Base "/srv" with "a/b" gives "/srv/a/b"; empty text gives the base itself.
      path = path.empty() ? base : base + "/" + path;
    }
  }
  return fromFileName(resolveLongPath(path, {}));
}

LocatorEntries LocalLocatorSource::listDirectory(const wxString& directory, bool dirsOnly,
                                                 bool& ok) {
  ok = false;
  if (directory.empty()) return std::make_shared<const std::vector<LocatorEntry>>();
  bool opened = false;
  Listing listing;
  if (ListingCache* cache = ListingCache::instance())
    listing = cache->get(directory, &opened);
  else
    listing = listDirectoryNames(directory, &opened);
  if (!opened || !listing) return std::make_shared<const std::vector<LocatorEntry>>();
  ok = true;
  // An unchanged listing with the same dirsOnly returns the very same pointer, which
  // PathCompletion::refreshCandidates compares to avoid rebuilding its name index.
  if (memoEntries_ && memoListing_ == listing && memoDirsOnly_ == dirsOnly) return memoEntries_;

  auto entries = std::make_shared<std::vector<LocatorEntry>>();
  entries->reserve(listing->size());
  // Two passes put directories first and keep the listing's order within each group.
  for (const ListedEntry& e : *listing)
    if (e.isDirectory) entries->push_back({e.name, true});
  if (!dirsOnly)
    for (const ListedEntry& e : *listing)
      if (!e.isDirectory) entries->push_back({e.name, false});
  memoListing_ = listing;
  memoDirsOnly_ = dirsOnly;
  memoEntries_ = std::move(entries);
  return memoEntries_;
}

std::unique_ptr<LocalLocatorSource> makeEnvExpandingSource(const wxString& baseDirectory) {
  return std::make_unique<EnvExpandingSource>(baseDirectory);
}

}  // namespace tsl
