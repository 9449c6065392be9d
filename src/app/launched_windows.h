// The separate windows the main window opens (viewer, hex viewer, editor, diff, operation log):
// at most one of each kind, made on first use and reused after, and the sizes each kind
// remembers between uses and between sessions.
#pragma once

#include "session/session_store.h"

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/weakref.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>

namespace tsl {

// How a text file opens in the viewer: styled, or as its plain characters.
enum class TextMode : std::uint8_t { Rich = 0, Plain = 1 };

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

// The sizes of the separate windows, in device-independent pixels: wxDefaultSize until one is
// remembered. Each is replaced when its window closes and read when the window opens.
struct LaunchedWindowSizes {
  wxSize viewerText = wxDefaultSize;
  wxSize viewerArchive = wxDefaultSize;
  wxSize hexViewer = wxDefaultSize;
  wxSize editor = wxDefaultSize;
  wxSize diff = wxDefaultSize;
  // The kind of the last view the viewer opened.
  ViewerKind lastViewerKind = ViewerKind::Text;

  wxSize& viewerSize(ViewerKind kind) {
    return kind == ViewerKind::ArchiveListing ? viewerArchive : viewerText;
  }

  // What the viewer takes for its next view.
  struct ViewerStart {
    wxSize size = wxDefaultSize;
    bool kindChanged = false;
  };
  // The viewer is about to show a view of kind: the size of the open viewer, when there is
  // one, is remembered for the kind it shows now, before the new kind's size is handed over.
  ViewerStart startViewer(ViewerKind kind, std::optional<wxSize> openViewerSize);

  // The sizes that open windows report at saving time; they go into the document only.
  struct Live {
    std::optional<wxSize> viewer;  // for lastViewerKind
    std::optional<wxSize> hexViewer;
    std::optional<wxSize> editor;  // only while the editor is shown
    std::optional<wxSize> diff;    // only when the diff window has a size of its own
  };
  void write(nlohmann::json& document, const Live& live) const;
};

}  // namespace tsl
