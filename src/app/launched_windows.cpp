/*
 * Opens or reuses one window per registered kind and carries its size from view to view and
 * session to session. openWindow finds the kind, gets the window from its slot, asks an open one
 * to let go of its content, then stores the old view's size before handing over the new one's. A
 * slot stays after its window closes, so the kept data and the last shown key are there for the
 * next window. Saving combines the remembered sizes with those of windows on screen, without
 * changing the remembered ones.
 */
#include "app/launched_windows.h"

#include "app/key_hand_over.h"

namespace tsl {

void writeWindowSize(nlohmann::json& document, const char* key, const wxSize& size) {
  // A size never remembered is wxDefaultSize, -1 by -1, so it is left out here, and whatever the
  // document already holds under the key stays.
  if (size.GetWidth() > 0 && size.GetHeight() > 0) {
    document[key] = {{"w", size.GetWidth()}, {"h", size.GetHeight()}};
  }
}

void readWindowSize(const nlohmann::json& document, const char* key, wxSize& size) {
  if (!document.is_object()) return;
  const auto found = document.find(key);
  if (found == document.end() || !found->is_object()) return;
  auto side = [&](const char* name) {
    const auto value = found->find(name);
    // A missing side counts as 0, which fails the test below: {"w": 800} alone leaves the caller's
    // size as it was.
    return value == found->end() ? 0 : sessionInt(*value);
  };
  const int width = side("w");
  const int height = side("h");
  if (width > 0 && height > 0) size = wxSize(width, height);
}

const WindowKind* WindowKinds::find(const void* type) const {
  for (const WindowKind& kind : kinds_) {
    if (kind.type == type) return &kind;
  }
  return nullptr;
}

std::vector<std::string> WindowKinds::sizeKeys() const {
  std::vector<std::string> keys;
  for (const WindowKind& kind : kinds_)
    keys.insert(keys.end(), kind.sizeKeys.begin(), kind.sizeKeys.end());
  return keys;
}

wxSize LaunchedWindowSizes::size(std::string_view key) const {
  const auto found = sizes_.find(key);
  return found == sizes_.end() ? wxDefaultSize : found->second;
}

void LaunchedWindowSizes::remember(std::string_view key, const wxSize& size) {
  sizes_.insert_or_assign(std::string(key), size);
}

LaunchedWindowSizes::Start LaunchedWindowSizes::start(std::string_view shownKey,
                                                      std::string_view key,
                                                      std::optional<wxSize> openWindowSize) {
  // Remembering comes before the lookup, so a window staying on the same key gets back the size it
  // has now. Going from key A at 900 by 700 to key B stores 900 by 700 under A and returns B's
  // size with keyChanged true.
  if (openWindowSize && !shownKey.empty()) remember(shownKey, *openWindowSize);
  return {size(key), !shownKey.empty() && shownKey != key};
}

void LaunchedWindowSizes::read(const nlohmann::json& document, std::string_view key) {
  const std::string name(key);
  // Starts from the size already remembered, so a document without the key changes nothing. A
  // result still equal to wxDefaultSize is not stored.
  wxSize read = size(key);
  readWindowSize(document, name.c_str(), read);
  if (read != wxDefaultSize) remember(key, read);
}

void LaunchedWindowSizes::write(nlohmann::json& document, const Live& live) const {
  // Goes by the session's keys, not by the sizes held: a size remembered under any other key is
  // not written.
  for (const std::string& key : keys_) {
    const auto open = live.find(key);
    writeWindowSize(document, key.c_str(), open != live.end() ? open->second : size(key));
  }
}

// One kind's window, what outlives it, and the key of the view it shows.
struct LaunchedWindows::Slot {
  LaunchedWindow<wxTopLevelWindow> window;
  std::shared_ptr<void> kept;
  std::string shownKey;
};

// The kinds are held by reference, and close handlers keep pointers into them, so they must
// outlive this object.
LaunchedWindows::LaunchedWindows(wxWindow* parent, const WindowKinds& kinds)
    : parent_(parent), kinds_(kinds), sizes_(kinds.sizeKeys()) {}

// Defined here because Slot is incomplete in the header and unique_ptr needs the full type to
// delete it.
LaunchedWindows::~LaunchedWindows() = default;

wxTopLevelWindow* LaunchedWindows::findWindow(const void* type) const {
  const auto found = slots_.find(type);
  return found == slots_.end() ? nullptr : found->second->window.get();
}

wxTopLevelWindow* LaunchedWindows::openWindow(const void* type, const ContentRef& content,
                                              bool* created) {
  const WindowKind* kind = kinds_.find(type);
  if (!kind) return nullptr;
  // The slot is held by pointer so that its address stays fixed: the close handlers below and in
  // LaunchedWindow capture it.
  std::unique_ptr<Slot>& slot = slots_[type];
  if (!slot) slot = std::make_unique<Slot>();
  bool made = false;
  wxTopLevelWindow* window =
      slot->window.obtain([&] { return kind->make(parent_, slot->kept); }, &made);
  if (created) *created = made;
  if (!window) return nullptr;
  Slot* const own = slot.get();
  std::optional<wxSize> openSize;
  if (made) {
    if (kind->mayLetGo) own->window.mayClose = kind->mayLetGo;
    if (kind->sizeToKeep) {
      // Saves the size under the key shown at closing time, not the one at opening. Before the
      // first view there is no key and nothing is saved.
      own->window.closing = [this, kind, own](wxTopLevelWindow& closed) {
        if (own->shownKey.empty()) return;
        if (const std::optional<wxSize> size = kind->sizeToKeep(closed))
          sizes_.remember(own->shownKey, *size);
      };
    }
  } else {
    // An open window must agree before its content is replaced. If it refuses, it is raised and
    // the caller gets null, with created already false.
    if (kind->mayLetGo && !kind->mayLetGo(*window)) {
      window->Raise();
      return nullptr;
    }
    if (kind->sizeToKeep) openSize = kind->sizeToKeep(*window);
  }
  // The keys typed from the key that opened it on are the window's.
  if (KeyHandOver* keys = KeyHandOver::current()) keys->expect(window, KeyHandOver::IfGone::Drop);
  // A kind without size keys has no takeSize function, and calling an empty std::function throws.
  if (kind->sizeKeys.empty()) return window;
  const std::size_t index = kind->sizeKeyFor ? kind->sizeKeyFor(content) : 0;
  // An index past the end falls back to the first key: with two keys, index 2 takes key 0. The
  // list is known not to be empty at this point.
  const std::string& key = kind->sizeKeys.at(index < kind->sizeKeys.size() ? index : 0);
  // Needs the old shownKey, so the key is replaced only afterwards; the other way round, the old
  // view's size would be stored under the new key.
  const LaunchedWindowSizes::Start start = sizes_.start(own->shownKey, key, openSize);
  own->shownKey = key;
  kind->takeSize(*window, start.size, start.keyChanged);
  return window;
}

bool LaunchedWindows::mayAllLetGo() {
  for (const auto& [type, slot] : slots_) {
    wxTopLevelWindow* window = slot->window.get();
    const WindowKind* kind = kinds_.find(type);
    // Windows are asked in slot order and the first refusal ends the round, so later ones are not
    // asked.
    if (window && kind && kind->mayLetGo && !kind->mayLetGo(*window)) return false;
  }
  return true;
}

void LaunchedWindows::readSizes(SessionRestore& restore) {
  const nlohmann::json& document = restore.document();
  for (const std::string& key : sizes_.keys()) {
    restore.section({key}, [this, &document, &key] { sizes_.read(document, key); });
  }
}

void LaunchedWindows::writeSizes(nlohmann::json& document) const {
  LaunchedWindowSizes::Live live;
  for (const auto& [type, slot] : slots_) {
    const wxTopLevelWindow* window = slot->window.get();
    const WindowKind* kind = kinds_.find(type);
    // A hidden window is passed over, and its key then falls back to the remembered size.
    if (!window || !kind || !kind->sizeToKeep || slot->shownKey.empty() || !window->IsShown())
      continue;
    if (const std::optional<wxSize> size = kind->sizeToKeep(*window))
      live.emplace(slot->shownKey, *size);
  }
  sizes_.write(document, live);
}

}  // namespace tsl
