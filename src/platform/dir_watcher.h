// Tells an owner when something changes in the directories it shows. Each directory of the
// set is watched by itself (not its subtree) through inotify, and every change arrives as a
// Change on the GUI thread.
//
// Panels use entry-level reports (which entry changed); the tree and the listing cache use
// directory-level reports (which directory changed). A change count lets a cache tell whether
// a listing made earlier may have missed changes.
//
// GUI thread only. The inotify instance is never closed while one of its own reads is being
// handled: rebuilds asked for meanwhile (also from inside onChange) are deferred, and any
// number of them coalesce into one rebuild with the latest set.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tsl {

class DirWatcher {
 public:
  struct Change {
    // The watched directory concerned, spelled as the owner gave it.
    wxString directory;
    // The entry that changed inside it; empty when the report is about the directory
    // as a whole.
    wxString name;
    // Changes may have been lost (the event queue overflowed): read the whole
    // directory again.
    bool rescan = false;
  };

  explicit DirWatcher(bool entryLevel);
  ~DirWatcher();
  DirWatcher(const DirWatcher&) = delete;
  DirWatcher& operator=(const DirWatcher&) = delete;

  // The directories to watch from now on. Empty texts are ignored; texts naming the same
  // directory collapse into the first. Watching the same set again changes nothing, unless
  // a watched directory that was deleted exists again, which is then watched anew.
  void watch(const std::vector<wxString>& dirs);
  // Watch nothing.
  void clear();
  // The directory is in the set and the system accepted its watch at the last rebuild,
  // no rebuild is pending, and it has not been deleted since.
  bool isWatched(const wxString& dir) const;
  // Grows at every rebuild or stop of the system watches; never goes back.
  int changeCount() const;

  // Reports stop until resume() while the system goes on collecting them unread, for an owner
  // about to read its directories afresh anyway: a burst of thousands of changes then costs it
  // nothing per change. Also from inside onChange, where the rest of that read goes unreported.
  void hold();
  bool holding() const;
  // Reports flow again for what changes from now on; what arrived while held is dropped unread
  // (counted as a rebuild). Nothing when not held.
  void resume();

  // In every live watcher, stops watching the directories that lie strictly inside any of
  // paths. File operations call it before they move, rename or delete directories.
  static void releaseUnder(const std::vector<wxString>& paths);

  std::function<void(const Change&)> onChange;

 private:
  struct Impl;
  friend struct Impl;

  static void requestRebuild(std::uint32_t id);
  void report(const wxString& directory, const wxString& name, bool rescan);
  void reportKey(const std::string& key, wxString name, bool rescan);

  std::unique_ptr<Impl> impl_;
  std::uint32_t id_;
  // Keys in the order the owner gave them; watchedSet_ maps each to the owner's text.
  std::vector<std::string> watchedKeys_;
  std::unordered_map<std::string, wxString> watchedSet_;
  std::vector<wxString> watchedList_;
};

}  // namespace tsl
