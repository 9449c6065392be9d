#include "preview/web/web_page_scripts.h"

#include <fmt/format.h>

namespace tsl {

std::string keyScript(bool pageOwnsZoom) {
  // The rules run in order and the first that applies ends the handling. The script lives in
  // an isolated world, so it cannot read the page's own globals: whether the page owns the
  // plain zoom keys is given to it by the program instead.
  static constexpr std::string_view body = R"js(((pageOwnsZoom) => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const post = (text) => {
    try {
      handlers.tslKey.postMessage(text);
    } catch (e) {
    }
  };
  const zoomKeys = ['+', '=', '-', '_', '0'];
  const typingTags = ['INPUT', 'TEXTAREA', 'SELECT'];
  const clipKeys = ['c', 'x', 'v', 'C', 'X', 'V'];
  const fieldKeys = ['a', 'c', 'v', 'x', 'z'];
  const passedKeys = ['Escape', '/', 'F3', 'Tab'];
  document.addEventListener('keydown', (event) => {
    const k = event.key;
    const target = event.target;
    const alt = event.altKey, ctrl = event.ctrlKey, meta = event.metaKey, shift = event.shiftKey;
    const take = (text) => {
      if (text !== null) post(text);
      event.preventDefault();
      event.stopPropagation();
    };
    const cmd = alt && !meta && !ctrl;
    const zk = zoomKeys.includes(k);
    if (zk && (cmd || (ctrl && !meta && !alt))) return take('zoom:' + k);
    const typing = !!target &&
        (target.isContentEditable === true || typingTags.includes(target.tagName));
    if (zk && !ctrl && !meta && !alt && !typing && !pageOwnsZoom) return take('pagezoom:' + k);
    if (alt && !meta && !ctrl && !shift && clipKeys.includes(k)) {
      const lk = k.toLowerCase();
      const field = !!target && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA');
      let sel = false;
      try {
        sel = field ? target.selectionStart !== target.selectionEnd
                    : String(window.getSelection()) !== '';
      } catch (e) {
      }
      if (lk === 'v' && typing) return take('clip:paste');
      if ((lk === 'c' && sel) || (lk === 'x' && sel && typing)) {
        document.execCommand(lk === 'c' ? 'copy' : 'cut');
        return take(null);
      }
    }
    if (cmd && !shift && /^[1-9a-zA-Z]$/.test(k) &&
        !(typing && fieldKeys.includes(k.toLowerCase())))
      return take('cmd:' + k);
    // WebKit scrolls a page to its ends on Home and End alone; Ctrl with them goes there too,
    // as in the light pane. The PDF viewer page has its own meaning for them.
    if ((k === 'Home' || k === 'End') && ctrl && !alt && !meta && !shift && !typing &&
        !pageOwnsZoom) {
      const area = document.scrollingElement || document.documentElement;
      if (area) area.scrollTop = k === 'End' ? area.scrollHeight : 0;
      return take(null);
    }
    if (passedKeys.includes(k)) return take(shift ? k + ':shift' : k);
  }, true);
}))js";
  return fmt::format("{}({});\n", body, pageOwnsZoom ? "true" : "false");
}

std::string_view pageWorldScript() {
  // A preview never opens a window, and the WebKit this runs on (2.50) ends the whole program
  // when a page's script asks for one, whatever the program answers: the page's window.open
  // is replaced before any of its scripts runs, and cannot be put back.
  return R"js((() => {
  window.tslKey = {postMessage: m => window.webkit.messageHandlers.tslPage.postMessage(String(m))};
  Object.defineProperty(window, 'open',
                        {value: () => null, writable: false, configurable: false});
  // A page's scripts do not move the keyboard about while it loads: where it goes is the
  // program's choice, until the program has given the page the keyboard (tslFocusAllowed).
  // The program's own focus runs in its world, whose focus() this leaves alone.
  if (window.HTMLElement && HTMLElement.prototype && HTMLElement.prototype.focus) {
    const focus = HTMLElement.prototype.focus;
    window.tslFocus = (element, options) => focus.call(element, options);
    HTMLElement.prototype.focus = function(...args) {
      if (window.tslFocusAllowed) return focus.apply(this, args);
    };
  }
})();)js";
}

std::string_view localOnlyContentRules() {
  // Later rules win: block everything, then let the page's own kinds of address through.
  return R"([
  {"trigger": {"url-filter": ".*"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^tslweb:"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^data:"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^blob:"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^about:"}, "action": {"type": "ignore-previous-rules"}}
])";
}

}  // namespace tsl
