// The desktop's own part of a file context menu: the applications the desktop registers for the
// content type the entries have in common ("Open With"), each started through GIO with the
// entries as its files, never through a shell command line.
//
// The menu code asks for the object with build, shows applications() under the program's own
// items with the ids they carry (20000 to 29999, so they never clash with the program's ids),
// calls itemsAppended once they are in the menu, and hands a chosen id to invoke. The object
// lives while its menu is shown; GUI thread only.
#pragma once

#include <wx/string.h>

#include <memory>
#include <string>
#include <vector>

namespace tsl {

class ShellContextMenu {
 public:
  static constexpr int kFirstCommand = 20000;
  static constexpr int kLastCommand = 29999;

  struct Application {
    int id = 0;
    wxString name;      // as the desktop file names it, for the menu
    std::string appId;  // the desktop file's id ("org.gnome.TextEditor.desktop")
    bool isDefault = false;
  };

  // Null for an empty list, for paths that do not all stand in one directory, for a path
  // without a name, when the content type of an entry cannot be read, or when the desktop
  // registers no application for what the entries have in common.
  static std::unique_ptr<ShellContextMenu> build(const std::vector<wxString>& paths);

  ~ShellContextMenu();
  ShellContextMenu(const ShellContextMenu&) = delete;
  ShellContextMenu& operator=(const ShellContextMenu&) = delete;

  // The applications in menu order: the default one first, then the others the desktop
  // recommends, then those it merely registers.
  const std::vector<Application>& applications() const { return applications_; }
  // The content type the applications were chosen for; empty when they were chosen as the
  // applications every entry's own type lists.
  const std::string& contentType() const { return contentType_; }
  const std::vector<wxString>& paths() const { return paths_; }

  // The menu now holds count of the applications; until this is called no id is ours.
  void itemsAppended(unsigned count) { commandCount_ = count; }
  // An id of the applications this object put into the menu.
  bool ownsCommand(int id) const;
  // Starts the application with the id, giving it every path as a file; false when the id is
  // not ours or the application could not be started (*error then says why, when given).
  bool invoke(int id, wxString* error = nullptr) const;

 private:
  struct State;
  ShellContextMenu();

  std::vector<wxString> paths_;
  std::string contentType_;
  std::vector<Application> applications_;
  unsigned commandCount_ = 0;
  std::unique_ptr<State> state_;
};

// The content type that every one of types is (itself or a kind of it): the first of types
// that all the others are, else "text/plain" when all are text; empty when there is none.
std::string commonContentType(const std::vector<std::string>& types);

}  // namespace tsl
