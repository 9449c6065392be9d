// The main window's part of the settings document: read section by section at start-up (the
// window's place and size first, so the window may show before its panels are made), written
// on close, after Preferences and after the start-up warnings; and the notices about the
// document and the process that the window shows once it is up.
//
// Lifetime and threading: owned by the main window and used on the GUI thread only.
#pragma once

#include <wx/gdicmn.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class wxString;
class wxTopLevelWindow;

namespace tsl {

// The part of the window manager's frame around a top-level window that the toolkit does not
// count in the window's outer size yet: all of it until a window of this process has been
// framed (taken then as a usual title bar and border), none after that. A size meant to fit
// the work area with the frame around it is taken down by this before it is set.
wxSize uncountedFrame(wxTopLevelWindow* window);

class MainFrame;
class SessionRestore;

class FrameSession {
 public:
  explicit FrameSession(MainFrame& frame) : frame_(frame) {}
  FrameSession(const FrameSession&) = delete;
  FrameSession& operator=(const FrameSession&) = delete;

  // The preferences of the document read at start-up, before anything reads them.
  void readPreferences();
  // The directory the active panel will show first, read from the document.
  static wxString firstDirectory();
  // Applies the document read at start-up, section by section in a fixed order; true when it
  // named at least one panel. A damaged section costs that section only. buildPanels makes
  // the panels once the window's place and size are in force, before the sections that fill
  // them.
  bool restore(const std::function<void()>& buildPanels);
  // Ends the start-up reading: the text read is the base of the next save.
  void finishRead();
  // Whether the document gave the window its size, which then stays as it was saved.
  bool windowSizeRestored() const { return windowSizeRestored_; }

  // Writes the session when it changed since it was last read or written.
  void save();
  // The same, on the error path: never shows anything.
  void flush();
  // The document this window would write now.
  nlohmann::json capture();

  // The notices, each shown once at start-up when it applies.
  void showUncleanExitNotice();
  // Tells the user, once, that the settings file could not be read and where its copy is;
  // nothing when it read well.
  void showUnreadableNotice();
  void warnIfElevated();

 private:
  void restoreWindowGeometry(const nlohmann::json& window);
  bool restoreSections(SessionRestore& restore, const std::function<void()>& buildPanels);
  void restoreHistorySections(SessionRestore& restore);
  // Follows the window's place and size while it is neither maximized nor full screen.
  void trackNormalGeometry();

  MainFrame& frame_;
  bool fullDiskAccessAdvised_ = false;
  bool windowSizeRestored_ = false;
  // The place and size (without the frame, independent pixels) the window had when it was last
  // neither maximized nor full screen: a maximized window saves these, so un-maximizing after
  // the next start gives them back.
  std::optional<wxRect> normalGeometry_;
};

}  // namespace tsl
