// The separate windows the main window opens (viewer, hex viewer, editor, diff, operation log):
// at most one of each kind, made on first use and reused after, and the sizes each kind
// remembers between uses and between sessions.
//
// A kind of window is its class and one registration (see window_kinds.cpp): the launcher,
// the remembered sizes and the session's reading and writing of them all follow from it.
//
// GUI thread only.
#pragma once

#include "archive/content_ref.h"
#include "session/session_store.h"

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsl {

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

// A window whose kind remembers its size: it takes the size remembered for the view it is
// about to show, and tells the size worth remembering from it. Sizes are client sizes in
// device-independent pixels.
template <class W>
concept RemembersSize = requires(W& window, const W& shown, const wxSize& size) {
  // Taken by the next view while the window is hidden; force: at once though it is shown
  // (the kind of view changed).
  window.setRememberedClientSize(size, true);
  // Nothing while the window has no size worth keeping.
  { shown.sizeToKeep() } -> std::same_as<std::optional<wxSize>>;
};

// What names the kind whose windows are of class W: one address per class.
template <class W>
const void* windowKindTag() {
  static const char tag = 0;
  return &tag;
}

// One kind of separate window, as its registration describes it.
struct WindowKind {
  const void* type = nullptr;  // windowKindTag<W>() of its class
  // The session keys its remembered sizes are kept under, one per kind of view it keeps a
  // size for (the viewer: text, and archive listings); none for a kind that keeps no size.
  std::vector<std::string> sizeKeys;
  // The index in sizeKeys of the size a view of content takes.
  std::function<std::size_t(const ContentRef&)> sizeKeyFor;
  // A new window, built hidden. kept lives as long as the launcher, beyond any one window of
  // the kind (the diff window's running comparisons wind down there).
  std::function<wxTopLevelWindow*(wxWindow* parent, std::shared_ptr<void>& kept)> make;
  std::function<std::optional<wxSize>(const wxTopLevelWindow&)> sizeToKeep;
  std::function<void(wxTopLevelWindow&, const wxSize&, bool force)> takeSize;
  // Asked before the window closes or takes other content; false keeps what it shows (unsaved
  // changes the user chose to keep). None: always.
  std::function<bool(wxTopLevelWindow&)> mayLetGo;
};

// The registration of a kind W that remembers its size under sizeKeys. make(parent, kept)
// returns a new W. A class without the size members fails to build here.
template <RemembersSize W, class Make>
WindowKind sizedWindowKind(std::vector<std::string> sizeKeys, Make make) {
  WindowKind kind;
  kind.type = windowKindTag<W>();
  kind.sizeKeys = std::move(sizeKeys);
  kind.make = [make](wxWindow* parent, std::shared_ptr<void>& kept) -> wxTopLevelWindow* {
    return make(parent, kept);
  };
  kind.sizeToKeep = [](const wxTopLevelWindow& window) {
    return static_cast<const W&>(window).sizeToKeep();
  };
  kind.takeSize = [](wxTopLevelWindow& window, const wxSize& size, bool force) {
    static_cast<W&>(window).setRememberedClientSize(size, force);
  };
  return kind;
}

// The registration of a kind W that keeps no size.
template <class W, class Make>
WindowKind unsizedWindowKind(Make make) {
  WindowKind kind;
  kind.type = windowKindTag<W>();
  kind.make = [make](wxWindow* parent, std::shared_ptr<void>& kept) -> wxTopLevelWindow* {
    return make(parent, kept);
  };
  return kind;
}

// The registered kinds.
class WindowKinds {
 public:
  WindowKinds() = default;
  explicit WindowKinds(std::vector<WindowKind> kinds) : kinds_(std::move(kinds)) {}

  const std::vector<WindowKind>& all() const { return kinds_; }
  // Null for a type that is not registered.
  const WindowKind* find(const void* type) const;
  // Every kind's size keys, in registration order.
  std::vector<std::string> sizeKeys() const;

 private:
  std::vector<WindowKind> kinds_;
};

// The program's kinds of separate windows, each registered once.
const WindowKinds& programWindowKinds();

// The remembered sizes of the separate windows, in device-independent pixels, by session key:
// wxDefaultSize until one is remembered. Each is replaced when its window closes or takes
// another view, and read when the window opens.
class LaunchedWindowSizes {
 public:
  // Sizes of open windows at saving time, by key; they go into the document only.
  using Live = std::map<std::string, wxSize, std::less<>>;

  // keys: the keys the session keeps.
  explicit LaunchedWindowSizes(std::vector<std::string> keys) : keys_(std::move(keys)) {}

  wxSize size(std::string_view key) const;
  void remember(std::string_view key, const wxSize& size);

  // What a window takes for its next view.
  struct Start {
    wxSize size = wxDefaultSize;
    bool keyChanged = false;
  };
  // A window that showed a view kept under shownKey (empty: none yet) is about to show one
  // kept under key: the size of the open window, when there is one, is remembered for the key
  // it shows now, before the new key's size is handed over.
  Start start(std::string_view shownKey, std::string_view key,
              std::optional<wxSize> openWindowSize);

  const std::vector<std::string>& keys() const { return keys_; }
  // Reads the size under one key (see readWindowSize); throws as it does, leaving the other
  // keys alone.
  void read(const nlohmann::json& document, std::string_view key);
  // Writes every key, an open window's size (live) in place of its remembered one.
  void write(nlohmann::json& document, const Live& live = {}) const;

 private:
  std::vector<std::string> keys_;
  std::map<std::string, wxSize, std::less<>> sizes_;
};

// The open separate windows of one main window, one per registered kind, and their
// remembered sizes. Owned by the main window; the windows are its children.
class LaunchedWindows {
 public:
  LaunchedWindows(wxWindow* parent, const WindowKinds& kinds);
  ~LaunchedWindows();
  LaunchedWindows(const LaunchedWindows&) = delete;
  LaunchedWindows& operator=(const LaunchedWindows&) = delete;

  // The open window of W's kind; null when none is open.
  template <class W>
  W* find() const {
    return dynamic_cast<W*>(findWindow(windowKindTag<W>()));
  }
  // The window of W's kind ready to show content: the open one, once it let go of what it
  // shows, or a new one; either holds the size remembered for content's kind of view. Null
  // when the open window keeps its content (it is raised) or W is not registered.
  template <class W>
  W* open(const ContentRef& content = {}, bool* created = nullptr) {
    return dynamic_cast<W*>(openWindow(windowKindTag<W>(), content, created));
  }

  // Asks every open window that may refuse (unsaved changes) whether it lets go of what it
  // shows; false as soon as one keeps it.
  bool mayAllLetGo();

  LaunchedWindowSizes& sizes() { return sizes_; }
  // Reads every kind's sizes from the document, each key a section of its own.
  void readSizes(SessionRestore& restore);
  // Writes every kind's sizes, an open window's own size in place of its remembered one.
  void writeSizes(nlohmann::json& document) const;

 private:
  struct Slot;
  wxTopLevelWindow* findWindow(const void* type) const;
  wxTopLevelWindow* openWindow(const void* type, const ContentRef& content, bool* created);

  wxWindow* parent_;
  const WindowKinds& kinds_;
  LaunchedWindowSizes sizes_;
  std::map<const void*, std::unique_ptr<Slot>> slots_;
};

}  // namespace tsl
