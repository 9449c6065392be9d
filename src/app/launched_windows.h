// The separate windows the main window opens (viewer, hex viewer, editor, diff, operation log):
// at most one of each kind, made on first use and reused after, and the sizes each kind
// remembers between uses and between sessions.
#pragma once

#include "core/text_mode.h"
#include "session/session_store.h"

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/weakref.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tsl {

// The viewer remembers one size for archive listings and one for everything else.
enum class ViewerKind : std::uint8_t { Text = 0, ArchiveListing = 1 };

// The window of one kind. A close that goes through clears it; the window then destroys
// itself as usual.
template <class W>
class LaunchedWindow {
 public:
  LaunchedWindow() = default;
  LaunchedWindow(const LaunchedWindow&) = delete;
  LaunchedWindow& operator=(const LaunchedWindow&) = delete;

  W* get() const { return window_.get(); }

  // The open window, or a new one from make(), whose close is then watched. created tells
  // which.
  template <class Make>
  W* obtain(Make&& make, bool* created = nullptr) {
    if (created) *created = !window_;
    if (window_) return window_.get();
    W* window = make();
    window_ = window;
    if (window) {
      window->Bind(wxEVT_CLOSE_WINDOW, [this, window](wxCloseEvent& event) {
        if (window_.get() == window) onClose(*window, event);
        event.Skip(!event.GetVeto());
      });
    }
    return window;
  }

  // Asked before a close that can be refused; false keeps the window (unsaved changes the
  // user chose to keep).
  std::function<bool(W&)> mayClose;
  // Runs when the window closes, while it still has its size.
  std::function<void(W&)> closing;

 private:
  void onClose(W& window, wxCloseEvent& event) {
    if (event.CanVeto() && mayClose && !mayClose(window)) {
      event.Veto();
      return;
    }
    if (closing) closing(window);
    window_ = nullptr;
  }

  wxWeakRef<W> window_;
};

// Writes {"w", "h"} under key when both sides are positive; nothing otherwise.
void writeWindowSize(nlohmann::json& document, const char* key, const wxSize& size);
// Reads key when it holds an object with positive "w" and "h" (0 when absent); otherwise the
// size stays as it was. A side of another JSON type throws.
void readWindowSize(const nlohmann::json& document, const char* key, wxSize& size);

// A kind of separate window is named by the key its remembered size is stored under in the
// session. A new kind adds its key here and to kRememberedWindowKinds, nothing else.
namespace window_kind {
inline constexpr std::string_view viewerText = "viewerText";
inline constexpr std::string_view viewerArchive = "viewerArchive";
inline constexpr std::string_view hexViewer = "viewerHex";
inline constexpr std::string_view editor = "editor";
inline constexpr std::string_view diff = "diff";
}  // namespace window_kind

// The kinds whose sizes the session keeps, each read as a key of its own.
inline constexpr std::string_view kRememberedWindowKinds[] = {
    window_kind::viewerText, window_kind::viewerArchive, window_kind::hexViewer,
    window_kind::diff,       window_kind::editor,
};

// The key the viewer's size is remembered under for a kind of view.
constexpr std::string_view viewerWindowKind(ViewerKind kind) {
  return kind == ViewerKind::ArchiveListing ? window_kind::viewerArchive : window_kind::viewerText;
}

// The sizes of the separate windows, in device-independent pixels, by window kind: wxDefaultSize
// until one is remembered. Each is replaced when its window closes and read when the window
// opens.
class LaunchedWindowSizes {
 public:
  // Sizes of open windows at saving time, by kind; they go into the document only.
  using Live = std::map<std::string, wxSize, std::less<>>;

  wxSize size(std::string_view kind) const;
  void remember(std::string_view kind, const wxSize& size);

  // The kind of the last view the viewer opened.
  ViewerKind lastViewerKind = ViewerKind::Text;

  // What the viewer takes for its next view.
  struct ViewerStart {
    wxSize size = wxDefaultSize;
    bool kindChanged = false;
  };
  // The viewer is about to show a view of kind: the size of the open viewer, when there is
  // one, is remembered for the kind it shows now, before the new kind's size is handed over.
  ViewerStart startViewer(ViewerKind kind, std::optional<wxSize> openViewerSize);

  // Reads the size of one remembered kind (see readWindowSize); throws as it does, leaving
  // the other kinds alone.
  void read(const nlohmann::json& document, std::string_view kind);
  // Writes every remembered kind, an open window's size (live) in place of its remembered one.
  void write(nlohmann::json& document, const Live& live = {}) const;

 private:
  std::map<std::string, wxSize, std::less<>> sizes_;
};

}  // namespace tsl
