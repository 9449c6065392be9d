/*
 * Keeps the rows of the drive list, or of one computer's shares, in two parallel vectors: rows_
 * holds what a row stands for and entries_ what a file view shows of it. Rows are added through
 * insertRow and removed by clearing both vectors, so one index serves both. The mode is fixed by
 * the constructor; addHost and load turn down host mode, and setShares ignores drive-list mode.
 * Scan results arrive later and update rows already present.
 */
#include "model/drive_list_model.h"

#include "core/format_size.h"
#include "core/path_key.h"
#include "core/text.h"

#include <fmt/format.h>

namespace tsl {

namespace {

// Where the server name begins in a remote name: after "scheme://", after a leading "//",
// or at the start for forms such as host:/export.
size_t serverStart(const wxString& remote) {
  const size_t scheme = remote.find("://");
  if (scheme != wxString::npos) return scheme + 3;
  if (remote.StartsWith("//")) return 2;
  return 0;
}

}  // namespace

wxString driveKindName(int code) {
  // The bound is the last index of driveKindNames and must change along with that table.
  if (code < 0 || code > 7) return "Drive";
  return driveKindNames[code];
}

wxString driveLabel(const wxString& root, int kind, const VolumeFacts* facts) {
  if (facts && !facts->remoteName.empty()) {
    const wxString& remote = facts->remoteName;
    const size_t slash = remote.rfind('/');
    // A separator inside the scheme or right at the server's start splits nothing: the
    // name has no share part.
    if (slash == wxString::npos || slash < serverStart(remote) + 1)
      return fromUtf8(fmt::format("{} ({})", remote, root));
    return wxString::FromUTF8(
        fmt::format("{} ({}) ({})", remote.Mid(slash + 1), remote.Left(slash), root));
  }
  if (facts && !facts->label.empty()) return fromUtf8(fmt::format("{} ({})", facts->label, root));
  return fromUtf8(fmt::format("{} ({})", driveKindName(kind), root));
}

DriveListModel::DriveListModel() { rebuildDrives(); }

DriveListModel::DriveListModel(const NetworkHost& host) : hostMode_(true), host_(host) {}

bool DriveListModel::load(const wxString& path) {
  // In drive-list mode a reload also drops the computer rows, so a caller that wants them back
  // must take hosts() first and add them again.
  if (hostMode_ || !path.empty()) return false;
  rebuildDrives();
  return true;
}

wxString DriveListModel::enterPath(size_t index) const {
  if (index >= rows_.size()) return {};
  const DriveRow& r = rows_[index];
  if (r.kind == DriveRow::kDrive) return r.root;
  // Computer rows, and shares whose path has another form, give an empty path.
  if (r.kind == DriveRow::kShare && r.sharePath.StartsWith("smb://")) return r.sharePath;
  return {};
}

wxString DriveListModel::title() const { return hostMode_ ? host_.serverPath : wxString("Drives"); }

const DriveRow& DriveListModel::row(size_t index) const {
  static const DriveRow empty;
  return index < rows_.size() ? rows_[index] : empty;
}

wxString DriveListModel::freeSpaceText(const DriveRow& row) {
  // Tested before the state, so a drive not yet scanned shows nothing whatever its default facts
  // hold.
  if (!row.factsKnown) return {};
  switch (row.facts.state) {
    case VolumeFacts::kRead:
      return fromUtf8(fmt::format("{} free of {}",
                                  formatByteSize(static_cast<std::int64_t>(row.facts.freeBytes)),
                                  formatByteSize(static_cast<std::int64_t>(row.facts.totalBytes))));
    case VolumeFacts::kUnreadable:
      return "Unavailable";
    default:
      return {};
  }
}

std::vector<wxString> DriveListModel::driveRoots() const {
  std::vector<wxString> roots;
  for (const DriveRow& r : rows_)
    if (r.kind == DriveRow::kDrive) roots.push_back(r.root);
  return roots;
}

int DriveListModel::findDrive(const wxString& path) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].kind == DriveRow::kDrive && samePath(rows_[i].root, path))
      return static_cast<int>(i);
  return -1;
}

bool DriveListModel::applyVolumeFacts(const wxString& root, const VolumeFacts& facts) {
  const int index = findDrive(root);
  if (index < 0) return false;
  // The index from findDrive is valid in both vectors. The root, and with it the row's key, stays
  // the same while the label and size change.
  DriveRow& r = rows_[index];
  r.factsKnown = true;
  r.facts = facts;
  FileEntry& e = entries_[index];
  e.name = driveLabel(r.root, r.driveType, &r.facts);
  e.size = r.facts.totalBytes;
  return true;
}

bool DriveListModel::addHost(const NetworkHost& host) {
  if (hostMode_) return false;
  const wxString key = hostKey(host.serverPath);
  // Defaults to the end, which is right when no listed computer sorts after the new one. With
  // "alpha" and "delta" listed, "Beta" takes the place of "delta" and moves it down.
  size_t place = rows_.size();
  bool placed = false;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const DriveRow& r = rows_[i];
    if (r.kind != DriveRow::kComputer) continue;
    // The loop runs on after a place is found, because the same computer may be listed further
    // down under another name.
    if (hostKey(r.computerPath) == key) return false;
    if (!placed && r.computerName.CmpNoCase(host.name) > 0) {
      place = i;
      placed = true;
    }
  }
  DriveRow r;
  r.kind = DriveRow::kComputer;
  r.computerName = host.name;
  r.computerPath = host.serverPath;
  // The label comes from host, not from r, which is moved from in this same call.
  insertRow(place, std::move(r), host.name);
  return true;
}

size_t DriveListModel::computerCount() const {
  size_t n = 0;
  for (const DriveRow& r : rows_) n += r.kind == DriveRow::kComputer;
  return n;
}

std::vector<NetworkHost> DriveListModel::hosts() const {
  std::vector<NetworkHost> result;
  for (const DriveRow& r : rows_)
    if (r.kind == DriveRow::kComputer) result.push_back({r.computerName, r.computerPath});
  return result;
}

void DriveListModel::setShares(const std::vector<NetworkShare>& shares) {
  if (!hostMode_) return;
  // Both vectors are emptied together; an empty share list therefore leaves no rows but still
  // counts as listed.
  rows_.clear();
  entries_.clear();
  for (const NetworkShare& share : shares) {
    DriveRow r;
    r.kind = DriveRow::kShare;
    r.shareName = share.name;
    r.sharePath = share.path;
    insertRow(rows_.size(), std::move(r), share.name);
  }
  shareState_ = kSharesListed;
  shareMessage_.clear();
}

void DriveListModel::setShareError(const wxString& message) {
  // Rows already listed stay; a later setShares in host mode clears the message again.
  shareState_ = kSharesFailed;
  shareMessage_ = message;
}

size_t DriveListModel::shareCount() const {
  size_t n = 0;
  for (const DriveRow& r : rows_) n += r.kind == DriveRow::kShare;
  return n;
}

wxString DriveListModel::rowKey(size_t index) const {
  if (index >= rows_.size()) return {};
  const DriveRow& r = rows_[index];
  switch (r.kind) {
    case DriveRow::kDrive:
      return r.root;
    case DriveRow::kComputer:
      return r.computerPath;
    case DriveRow::kShare:
      return r.sharePath;
    default:
      return {};
  }
}

int DriveListModel::findRow(const wxString& key) const {
  // Refused early, so an empty key cannot match a row whose own key is empty.
  if (key.empty()) return -1;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rowKey(i).IsSameAs(key, false)) return static_cast<int>(i);
  return -1;
}

void DriveListModel::rebuildDrives() {
  rows_.clear();
  entries_.clear();
  for (const LogicalDrive& drive : listDrives()) {
    DriveRow r;
    r.kind = DriveRow::kDrive;
    r.root = drive.root;
    r.driveType = static_cast<std::int32_t>(drive.kind);
    // r is copied here, not moved: driveLabel reads it in the same call, and the order in which
    // arguments are evaluated is not fixed.
    insertRow(rows_.size(), r, driveLabel(r.root, r.driveType, nullptr));
  }
}

// Inserts at the same index in both vectors; index may equal the size, which appends.
void DriveListModel::insertRow(size_t index, DriveRow row, const wxString& label) {
  FileEntry e;
  e.name = label;
  e.isDirectory = true;
  e.modified = kUnknownTime;
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), std::move(row));
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), std::move(e));
}

}  // namespace tsl
