// The preferences in session.json: every preference global of core/preferences.h is one
// top-level key of the settings document, read at start-up and written by every save.
//
// Each key is read on its own: a value of the wrong JSON type leaves that preference at its
// current value, logs "session preferences ignored: {}" at debug level and is noted in the
// store, so the next saves leave the key as the file has it until the user changes that
// preference. Every other key is still read.
#pragma once

#include "core/rgb.h"

#include <nlohmann/json.hpp>
#include <wx/string.h>

#include <optional>

namespace tsl {

class SessionStore;

// Reads "theme" from the start-up document ("light", "dark", any other text follows the
// system, absent or not a string is dark) into `theme` and applies it to the application's
// appearance. Called once by the application's initialisation, before any window exists.
void loadThemePreference();
void loadThemePreference(SessionStore& store);

// Reads every other preference key of the document into the preference globals, in the order
// the file's section lists them. fullDiskAccessAdvised is the main window's own flag, kept
// and written back. When the document has no "terminalCommand" (or is not an object), the
// terminal command becomes the detected terminal (defaultTerminal).
void readPreferenceSection(SessionStore& store, const nlohmann::json& document,
                           bool& fullDiskAccessAdvised);

// Adds the preference keys to the document being built for a save: the values in force
// (the derived tab and dialog sizes while individual sizes are off), "imageInfoX" and
// "imageInfoY" only when the information panel was placed.
void writePreferenceSection(nlohmann::json& document, bool fullDiskAccessAdvised);

// A stored panel colour through the toolkit's colour parser (the "#RRGGBB" the writer uses,
// among other forms); none when it cannot parse.
std::optional<Rgb> parsePanelColour(const wxString& text);

}  // namespace tsl
