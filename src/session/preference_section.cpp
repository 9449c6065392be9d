/*
 * Moves the preferences between their global variables and the top-level keys of the settings
 * document. preferenceKeys builds a table with a read and a write function for each key;
 * readPreferenceSection passes the rows in turn to readSessionKey, and writePreferenceSection
 * calls the write functions of the same table. The order of the rows matters, because the tab and
 * dialog sizes are derived from the primary size during the walk. The theme and the image
 * information point are handled outside the table.
 */
#include "session/preference_section.h"

#include "core/font_zoom.h"
#include "core/preferences.h"
#include "core/text.h"
#include "platform/launch.h"
#include "session/appearance.h"
#include "session/session_store.h"

#include <wx/app.h>
#include <wx/colour.h>

#include <functional>
#include <string_view>
#include <vector>

namespace tsl {

namespace {

using nlohmann::json;

constexpr std::string_view kLogContext = "session preferences";

// One preference key: how its value is read from the file and how the value in force is
// written. Reading and writing from one table keeps the two from drifting apart.
struct PreferenceKey {
  const char* key;
  // Must throw on a wrong type before it changes anything, since readSessionKey counts on the
  // preference still having its earlier value.
  std::function<void(const json&)> read;
  // Serves failed reads as well as saves: readSessionKey calls it to note the value in force
  // beside the unreadable key.
  std::function<json()> write;
};

// Both functions hold a reference to the variable, so it has to outlive the table.
PreferenceKey boolKey(const char* key, bool& variable) {
  return {key, [&variable](const json& v) { variable = sessionBool(v); },
          [&variable] { return json(variable); }};
}

PreferenceKey fontOffsetKey(const char* key, FontScope scope) {
  return {key, [scope](const json& v) { setFontOffset(scope, sessionInt(v)); },
          [scope] { return json(fontOffset(scope)); }};
}

// An enumerated preference stored as text: any other text falls back, another JSON type is
// an error.
template <typename Enum>
PreferenceKey textKey(const char* key, Enum& variable, Enum (*fromText)(std::string_view)) {
  // Enum is deduced from the variable and from the parser, so pairing a variable with another
  // enum's parser does not compile.
  return {key, [&variable, fromText](const json& v) { variable = fromText(sessionString(v)); },
          [&variable] { return json(preferenceText(variable)); }};
}

// Starts as an array so that an empty list is written as one; a null would be passed over on
// reading and would not clear the patterns.
json autoCollapseDirsJson() {
  json list = json::array();
  for (const wxString& pattern : autoCollapseDirs()) list.push_back(toUtf8(pattern));
  return list;
}

json panelColoursJson() {
  json list = json::array();
  for (const Rgb colour : panelColours()) list.push_back(panelColourText(colour));
  return list;
}

// The preference keys in the order the file's section lists them. The tab and dialog sizes
// come after the primary size and the individual-sizes switch, whose values they derive from.
std::vector<PreferenceKey> preferenceKeys(bool& fullDiskAccessAdvised) {
  std::vector<PreferenceKey> keys;
  keys.push_back(fontOffsetKey("fontDelta", FontScope::Panels));
  keys.push_back(fontOffsetKey("viewerFontDelta", FontScope::Viewers));
  keys.push_back(fontOffsetKey("hexFontDelta", FontScope::Hex));
  keys.push_back({"primaryFontSize",
                  [](const json& v) { primaryFontSize = clampFontSize(sessionInt(v)); },
                  [] { return json(primaryFontSize); }});
  keys.push_back(boolKey("individualFontSizes", individualFontSizes));
  // Reading fills tabFontSize, but writing gives the size in force, so a save made with individual
  // sizes off stores the derived size. The dialog size below works the same way.
  keys.push_back({"tabFontSize", [](const json& v) { tabFontSize = clampFontSize(sessionInt(v)); },
                  [] { return json(tabFontSizeInForce()); }});
  keys.push_back({"dialogFontSize",
                  [](const json& v) { dialogFontSize = clampFontSize(sessionInt(v)); },
                  [] { return json(dialogFontSizeInForce()); }});
  // The one row bound to the caller's variable instead of a global.
  keys.push_back(boolKey("fullDiskAccessAdvised", fullDiskAccessAdvised));
  keys.push_back(boolKey("compactListings", compactListings));
  keys.push_back(boolKey("fixedWidthName", fixedWidthName));
  keys.push_back(boolKey("summaryLine", summaryLine));
  keys.push_back(textKey("functionBarMode", functionBarMode, functionBarModeFromText));
  keys.push_back(textKey("sizeDisplay", sizeDisplay, sizeDisplayFromText));
  keys.push_back(boolKey("sizeGroupSeparator", sizeGroupSeparator));
  keys.push_back(boolKey("liveUpdate", liveUpdate));
  keys.push_back(boolKey("richTextDefault", richTextDefault));
  keys.push_back(boolKey("htmlFullRender", htmlFullRender));
  keys.push_back(textKey("toolbarEdge", toolbarEdge, toolbarEdgeFromText));
  keys.push_back(textKey("toolbarPlacement", toolbarPlacement, toolbarPlacementFromText));
  keys.push_back(boolKey("historyNewestTop", historyNewestTop));
  keys.push_back(boolKey("autoCollapseGit", autoCollapseGit));
  keys.push_back(boolKey("autoAcceptCompletion", autoAcceptCompletion));
  keys.push_back(boolKey("compareIncludePermissions", compareIncludePermissions));
  keys.push_back(boolKey("deleteToTrash", deleteToTrash));
  keys.push_back(boolKey("warnElevated", warnElevated));
  keys.push_back(boolKey("showNetworkInDriveList", showNetworkInDriveList));
  keys.push_back(boolKey("appFolderEnterLaunches", appFolderEnterLaunches));
  keys.push_back(boolKey("enterOpensInternally", enterOpensInternally));
  keys.push_back(boolKey("optimizeWorkload", optimizeWorkload));
  keys.push_back(textKey("iconSize", iconSize, iconSizeFromText));
  keys.push_back(boolKey("iconThumbnails", iconThumbnails));
  keys.push_back(boolKey("listThumbnails", listThumbnails));
  // The list and the terminal pass over a value of another type instead of failing.
  keys.push_back({"autoCollapseDirs",
                  [](const json& v) {
                    // Returning without a throw counts as a successful read, so the key is not
                    // noted as unreadable and later saves do not hold it back.
                    if (!v.is_array()) return;
                    std::vector<wxString> patterns;
                    for (const json& element : v)
                      if (element.is_string()) patterns.push_back(sessionWxString(element));
                    setAutoCollapseDirs(std::move(patterns));
                  },
                  autoCollapseDirsJson});
  keys.push_back({"terminalCommand",
                  [](const json& v) {
                    if (v.is_string()) terminalCommand = sessionWxString(v);
                  },
                  [] { return json(toUtf8(terminalCommand)); }});
  keys.push_back(boolKey("caseInsensitiveText", caseInsensitiveText));
  keys.push_back(boolKey("caseInsensitiveRegex", caseInsensitiveRegex));
  keys.push_back({"panelColors",
                  [](const json& v) {
                    if (!v.is_array()) return;
                    // The position in the list is the colour's index. A list of three can change
                    // colours 0 to 2 and leaves the rest, and entries beyond the palette are
                    // ignored.
                    for (std::size_t i = 0; i < v.size() && i < panelColours().size(); ++i) {
                      // A bad entry leaves its own colour as it is and does not shift the ones
                      // after it.
                      if (!v[i].is_string()) continue;
                      if (const auto colour = parsePanelColour(sessionWxString(v[i])))
                        setPanelColour(i, *colour);
                    }
                  },
                  panelColoursJson});
  keys.push_back(textKey("selectionMode", selectionMode, selectionModeFromText));
  keys.push_back(textKey("sortMode", sortMode, sortModeFromText));
  return keys;
}

// The point is read only when both coordinates are there, and only as a whole.
void readImageInfoPoint(SessionStore& store, const json& document) {
  if (!document.contains("imageInfoX") || !document.contains("imageInfoY")) return;
  const bool ok = readSessionKey(
      store, document, "imageInfoX",
      [&document](const json& x) {
        // Both values are converted before either is stored: with X 40 and a text for Y, the
        // second conversion throws and the old point stays whole.
        const int readX = sessionInt(x);
        const int readY = sessionInt(document.at("imageInfoY"));
        imageInfoX = readX;
        imageInfoY = readY;
      },
      kLogContext, [] { return json(imageInfoX); });
  // readSessionKey noted just the key it was given, so Y is noted here; otherwise a save could
  // replace Y in the file while leaving X alone.
  if (!ok) store.noteUnreadable("imageInfoY", json(imageInfoY));
}

}  // namespace

void loadThemePreference() { loadThemePreference(sessionStore()); }

void loadThemePreference(SessionStore& store) {
  const json& document = store.document();
  std::string_view text = "dark";
  if (document.is_object()) {
    const auto found = document.find("theme");
    // The view points into the store's document and is used up below, before anything can release
    // that document.
    if (found != document.end() && found->is_string()) text = found->get_ref<const std::string&>();
  }
  theme = themeFromText(text);
  // Without an application object the variable is set but the appearance is left alone.
  if (wxTheApp) startAppearance(theme);
}

void readPreferenceSection(SessionStore& store, const json& document, bool& fullDiskAccessAdvised) {
  // Has to be done apart from the table, because readSessionKey does not call the read function
  // for an absent key. A key that is present but not text leaves the command as it was.
  if (!document.is_object() || !document.contains("terminalCommand"))
    terminalCommand = defaultTerminal();
  if (!document.is_object()) return;

  // Absent size keys follow the primary size as the file gives it.
  bool sizesDerived = false;
  for (const PreferenceKey& key : preferenceKeys(fullDiskAccessAdvised)) {
    const std::string_view name = key.key;
    // Done just before the first of the two sizes: the primary size has been read by then, and a
    // size given in the file still overwrites the derived one. The flag keeps it to one time,
    // since deriving again at "dialogFontSize" would discard the tab size just read.
    if (!sizesDerived && (name == "tabFontSize" || name == "dialogFontSize")) {
      tabFontSize = derivedTabFontSize(primaryFontSize);
      dialogFontSize = derivedDialogFontSize(primaryFontSize);
      sizesDerived = true;
    }
    readSessionKey(store, document, name, key.read, kLogContext, key.write);
    if (name == "optimizeWorkload") readImageInfoPoint(store, document);
  }
}

void writePreferenceSection(json& document, bool fullDiskAccessAdvised) {
  // preferenceKeys binds a changeable reference, which the parameter cannot give; the copy lives
  // until the loop is done.
  bool advised = fullDiskAccessAdvised;
  for (const PreferenceKey& key : preferenceKeys(advised)) document[key.key] = key.write();
  // The keys are left out for a panel that was not placed, and readImageInfoPoint then leaves the
  // coordinates alone.
  if (imageInfoPlaced()) {
    document["imageInfoX"] = imageInfoX;
    document["imageInfoY"] = imageInfoY;
  }
  // Written here because the theme has no row in the table: loadThemePreference reads it
  // separately.
  document["theme"] = preferenceText(theme);
}

// For example, "#FF8000" gives red 255, green 128, blue 0 and the opaque alpha 255.
std::optional<Rgb> parsePanelColour(const wxString& text) {
  wxColour colour;
  if (text.empty() || !colour.Set(text)) return std::nullopt;
  return Rgb{colour.Red(), colour.Green(), colour.Blue(), colour.Alpha()};
}

}  // namespace tsl
