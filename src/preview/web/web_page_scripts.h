// The scripts and rules every page of a web view gets from the program: the key script, which
// keeps the program's keys working while a page has the keyboard, the page's way to post to the
// program, and the content rules that keep every page off the network.
#pragma once

#include <string>
#include <string_view>

namespace tsl {

// The isolated script world the program's own scripts run in: pages share its document but
// not its globals, so a page cannot reach the program's message handler.
inline constexpr const char* programScriptWorld = "tessaline";
// The handler the key script posts to (in the program's world only) and the one the PDF viewer
// page posts to (in the page's world).
inline constexpr const char* keyMessageHandler = "tslKey";
inline constexpr const char* pageMessageHandler = "tslPage";

// The key script, run at document start in the program's world. pageOwnsZoom: the page handles
// the plain zoom keys itself (the program's PDF viewer page), so they stay with it.
std::string keyScript(bool pageOwnsZoom);

// Run at document start in the page's world: window.tslKey.postMessage as the PDF viewer page
// calls it, a window.open that opens nothing, and a focus() that does nothing until the
// program has given the page the keyboard (window.tslFocusAllowed); window.tslFocus(element,
// options) focuses all the same, for the viewer page's own moves.
std::string_view pageWorldScript();

// WebKit content rules that block every address but the local scheme's and the in-page ones
// (data:, blob:, about:).
std::string_view localOnlyContentRules();

}  // namespace tsl
