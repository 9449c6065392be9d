#include "panel/panel_source.h"

#include "archive/archive_model.h"
#include "core/file_entry.h"
#include "core/path_key.h"
#include "core/text.h"
#include "model/drive_list_model.h"
#include "model/file_system_model.h"
#include "model/local_dir_reader.h"
#include "model/marked_set.h"
#include "model/path_relations.h"
#include "model/remote_file_system_model.h"
#include "panel/archive_place.h"
#include "panel/drive_list_place.h"
#include "panel/place.h"
#include "panel/place_host.h"
#include "panel/search_results_place.h"
#include "platform/file_status.h"
#include "platform/network_names.h"
#include "platform/volumes.h"
#include "ui/locator_source.h"

#include <wx/utils.h>

#include <vector>

namespace tsl {

void PanelSource::showFresh(PlaceHost&) const {}

bool PanelSource::opened(const Place& place) const { return &place.source() == this; }

std::unique_ptr<Place> PanelSource::openPlace(PlaceHost&) const {
  return std::make_unique<Place>(*this);
}

wxString PanelSource::freeSpacePath(const FileSystemModel&) const { return {}; }

std::optional<SourceLocation> PanelSource::parentLocation(const FileSystemModel&) const {
  return std::nullopt;
}

wxString PanelSource::enteredLocation(const FileSystemModel& model, std::size_t row) const {
  return model.enterPath(row);
}

std::optional<SourceLocation> PanelSource::rootLocation(const FileSystemModel&) const {
  return std::nullopt;
}

bool PanelSource::restore(PlaceHost&, const wxString&) const { return false; }

wxString PanelSource::currentDirectory(const FileSystemModel&) const { return {}; }

wxString PanelSource::savedPath(const FileSystemModel& model) const { return model.path(); }

namespace {

// The share whose GVfs mount folder path is ($XDG_RUNTIME_DIR/gvfs/smb-share:server=…,share=…):
// its computer and its network name. False for any other folder.
bool gvfsShareOf(const wxString& path, NetworkHost& host, wxString& sharePath) {
  const std::vector<wxString> parts = pathComponents(path);
  if (parts.size() < 2 || parts[parts.size() - 2] != "gvfs") return false;
  std::string server;
  std::string share;
  if (!parseGvfsSmbMountName(toUtf8(parts.back()), server, share)) return false;
  const std::string serverPath = smbServerPath(server);
  const std::string shareLocation = smbSharePath(server, share);
  if (serverPath.empty() || shareLocation.empty()) return false;
  host = NetworkHost{fromUtf8(server), fromUtf8(serverPath)};
  sharePath = fromUtf8(shareLocation);
  return true;
}

wxString shownPath(const PlaceHost& host) {
  const FileSystemModel* model = host.placeModel();
  return model ? model->path() : wxString();
}

// A directory of this machine's disks. Leaving "/" leads to the drive list, and leaving a
// share's folder to the shares of its computer.
class LocalPlace final : public Place {
 public:
  LocalPlace(const PanelSource& source, PlaceHost& host) : Place(source), host_(host) {}

  // Either way the place is gone once the drive list shows: nothing of it is touched after.
  bool leaveLevel() override {
    const wxString path = shownPath(host_);
    if (path == "/") {
      host_.showDriveList();
      return true;
    }
    NetworkHost computer;
    wxString sharePath;
    if (!gvfsShareOf(path, computer, sharePath)) return false;
    host_.driveListPlace().enterHost(computer, sharePath);
    return true;
  }

  std::unique_ptr<LocatorSource> makeLocatorSource() const override {
    return std::make_unique<LocalLocatorSource>(shownPath(host_));
  }

 private:
  PlaceHost& host_;
};

class LocalSource final : public PanelSource {
 public:
  SourceKind kind() const override { return SourceKind::Local; }
  void showFresh(PlaceHost& host) const override {
    host.openDirectory(wxGetHomeDir(), wxString(), {});
  }
  std::unique_ptr<Place> openPlace(PlaceHost& host) const override {
    return std::make_unique<LocalPlace>(*this, host);
  }

  bool takesListedAhead() const override { return true; }
  bool recordsLoads() const override { return true; }
  bool followsChanges() const override { return true; }
  wxString freeSpacePath(const FileSystemModel& model) const override { return model.path(); }

  std::optional<SourceLocation> parentLocation(const FileSystemModel& model) const override {
    const wxString& path = model.path();
    // The drive list is where "/" leads up to; a mount point anywhere else is just a
    // directory of the one tree, so going up from it goes to its parent.
    if (path == "/") return std::nullopt;
    // The folder of a share mounted by GVfs leads up to its computer's shares.
    NetworkHost host;
    wxString sharePath;
    if (gvfsShareOf(path, host, sharePath)) return std::nullopt;
    const std::vector<wxString> parts = pathComponents(path);
    return SourceLocation{model.parentPath(), parts.empty() ? wxString() : parts.back()};
  }

  wxString enteredLocation(const FileSystemModel& model, std::size_t row) const override {
    const wxString path = model.enterPath(row);
    if (!model.entry(row).isLink) return path;
    const wxString target = finalPath(path);
    return target.empty() ? path : target;
  }

  bool reportsOpenFailures() const override { return true; }

  std::optional<SourceLocation> rootLocation(const FileSystemModel& model) const override {
    const wxString& path = model.path();
    const wxString root = volumeRoot(path);
    if (root.empty() || samePath(root, path)) return std::nullopt;
    const std::vector<wxString> rootParts = pathComponents(root);
    const std::vector<wxString> parts = pathComponents(path);
    return SourceLocation{root,
                          parts.size() > rootParts.size() ? parts[rootParts.size()] : wxString()};
  }

  bool opensFiles() const override { return true; }
  bool filesOnDisk() const override { return true; }
  bool listsDirectory() const override { return true; }

  bool locates() const override { return true; }
  bool locatesInShownListing() const override { return true; }

  bool searchesFiles() const override { return true; }
  bool pairsAcrossPanels() const override { return true; }
  wxString currentDirectory(const FileSystemModel& model) const override { return model.path(); }
};

// An archive or disc image shown like a directory. Its whole index is read when it opens, so
// moving inside it reads nothing; locations are "/"-separated paths inside the archive, the
// empty text its top.
class ArchiveSource final : public PanelSource {
 public:
  SourceKind kind() const override { return SourceKind::Archive; }
  std::unique_ptr<Place> openPlace(PlaceHost& host) const override {
    return std::make_unique<ArchivePlace>(host);
  }
  bool loadsInPlace() const override { return true; }

  std::optional<SourceLocation> parentLocation(const FileSystemModel& model) const override {
    const ArchiveFileSystemModel* archive = model.archiveModel();
    // At its top the parent row leaves the archive.
    if (!archive || archive->currentDir().empty()) return std::nullopt;
    const wxString& dir = archive->currentDir();
    const size_t slash = dir.rfind('/');
    return SourceLocation{archive->parentPath(),
                          slash == wxString::npos ? dir : dir.substr(slash + 1)};
  }
  std::optional<SourceLocation> rootLocation(const FileSystemModel&) const override {
    return SourceLocation{};
  }

  bool opensFiles() const override { return true; }
  bool locates() const override { return true; }

  bool pairsAcrossPanels() const override { return true; }
  bool pairsWithItsOwnKind() const override { return false; }
  // A nested archive is left back to the one around it, where it was left.
  bool staysBelowArchives() const override { return true; }
  int markedSetKind() const override { return MarkedSet::kArchive; }
  // The session brings the panel back in the folder the archive lies in.
  SourceKind savedKind() const override { return SourceKind::Local; }
  wxString savedPath(const FileSystemModel& model) const override {
    const ArchiveFileSystemModel* archive = model.archiveModel();
    if (!archive) return model.path();
    return parentDirectory(archive->location().archivePath);
  }
};

// The stand-in for an FTP or network location before any connection exists. Until there is a
// connection its place keeps nothing, so the plain place serves it.
class RemoteSource final : public PanelSource {
 public:
  explicit RemoteSource(SourceKind kind) : kind_(kind) {}
  SourceKind kind() const override { return kind_; }

  void showFresh(PlaceHost& host) const override {
    host.showPlaceModel(kind_, std::make_unique<RemoteFileSystemModel>(static_cast<int>(kind_)));
    host.placeHeaderChanged();
    // Stops watching whatever the panel showed before.
    host.placeWatchChanged();
  }

  // Its location text names no place that could be opened again.
  wxString savedPath(const FileSystemModel&) const override { return {}; }
  const char* savedName() const override { return kind_ == SourceKind::Ftp ? "ftp" : "network"; }

 private:
  SourceKind kind_;
};

// The hits of a Find Files search. The results themselves are the model, which the panel keeps
// below an archive opened from a hit; the search runs in their place.
class SearchResultsSource final : public PanelSource {
 public:
  SourceKind kind() const override { return SourceKind::SearchResults; }
  std::unique_ptr<Place> openPlace(PlaceHost& host) const override {
    return std::make_unique<SearchResultsPlace>(host);
  }
  // Every hit is a file or directory of this machine's disks, wherever it lies.
  bool filesOnDisk() const override { return true; }
  bool listsHits() const override { return true; }
  // The hits stand in no one folder that could take new files.
  bool acceptsDrops() const override { return false; }
  bool staysBelowArchives() const override { return true; }
  int markedSetKind() const override { return MarkedSet::kSearchResults; }
  // A results listing stands at the directory the search started from, wherever its hits lie.
  wxString currentDirectory(const FileSystemModel& model) const override { return model.path(); }
  SourceKind savedKind() const override { return SourceKind::Local; }
};

// The mounted drives, the computers of the network, or the shares of one computer.
class DriveListSource final : public PanelSource {
 public:
  SourceKind kind() const override { return SourceKind::DriveList; }
  void showFresh(PlaceHost& host) const override { host.driveListPlace().showList({}); }
  std::unique_ptr<Place> openPlace(PlaceHost& host) const override {
    return std::make_unique<DriveListPlace>(host);
  }
  bool hasOwnListingView() const override { return true; }
  bool placeWithoutPath() const override { return true; }
  bool recordsShownLocation() const override { return true; }
  bool marksRows() const override { return false; }
  wxString savedPath(const FileSystemModel&) const override { return {}; }
  // The folder it was opened from, where the list view goes back to.
  bool savesLeftDirectory() const override { return true; }
  const char* savedName() const override { return "drives"; }
  bool restore(PlaceHost& host, const wxString& path) const override {
    if (!path.empty()) host.keepLocalDirectory(path);
    host.showFreshPlace(SourceKind::DriveList);
    // A drive list that cannot be shown leaves the panel on the folder it was opened from.
    if (const FileSystemModel* shown = host.placeModel(); !shown || !shown->driveList()) {
      if (path.empty()) {
        host.showFreshPlace(SourceKind::Local);
      } else {
        host.restoreDirectory(path);
      }
    }
    return true;
  }
};

}  // namespace

const PanelSource& panelSource(SourceKind kind) {
  static const LocalSource local;
  static const ArchiveSource archive;
  static const RemoteSource ftp(SourceKind::Ftp);
  static const RemoteSource network(SourceKind::Network);
  static const SearchResultsSource searchResults;
  static const DriveListSource driveList;
  switch (kind) {
    case SourceKind::Archive:
      return archive;
    case SourceKind::Ftp:
      return ftp;
    case SourceKind::Network:
      return network;
    case SourceKind::SearchResults:
      return searchResults;
    case SourceKind::DriveList:
      return driveList;
    case SourceKind::Local:
      break;
  }
  return local;
}

SourceKind savedSourceKind(const std::string& text) {
  for (const SourceKind kind :
       {SourceKind::Local, SourceKind::Ftp, SourceKind::Network, SourceKind::DriveList}) {
    if (text == panelSource(kind).savedName()) return kind;
  }
  return SourceKind::Local;
}

}  // namespace tsl
