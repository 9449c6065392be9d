#include "preview/prepare/pdf_viewer_page.h"

#include "preview/prepare/local_page.h"

#include <fmt/format.h>

#include <array>
#include <random>
#include <string>

namespace tsl {
namespace {

// The policy's own sources: the scheme and its one origin.
std::string pageSources() { return "tslweb: " + std::string(localWebOrigin); }

// A fresh nonce for every page: the page's two scripts carry it, so nothing a document's
// content might manage to put into the page as markup can run as a script of its own.
std::string makeNonce() {
  std::random_device random;
  std::string nonce;
  for (int i = 0; i < 4; ++i) nonce += fmt::format("{:08x}", static_cast<std::uint32_t>(random()));
  return nonce;
}

std::string pagePolicy(const std::string& nonce) {
  const std::string s = pageSources();
  // No 'unsafe-eval' and no 'unsafe-inline' for scripts: pdf.js renders without compiling
  // code, and the page's own inline scripts are named by the nonce. The image decoders compile
  // their WebAssembly in pdf.js's worker, which this policy does not govern. Fonts come from the
  // bundle's standard fonts, which stand in for those a document does not embed.
  return "default-src 'none'; script-src " + s + " 'nonce-" + nonce + "' blob:; style-src " + s +
         " 'unsafe-inline'; img-src " + s + " data: blob:; font-src " + s + "; connect-src " + s +
         "; worker-src " + s + " blob:; form-action 'none'; base-uri 'none';";
}

struct StyleRule {
  const char* selector;
  const char* declarations;
};

constexpr std::array kStyleRules = {
    StyleRule{":root", "--tsln-pdf-side-width:min(260px,40vw);"},
    StyleRule{"html,body", "margin:0;padding:0;height:100%;overflow:hidden;background:#3a3a3a;"},
    StyleRule{"#tsln-pdf-container", "position:absolute;inset:0;overflow:auto;outline:none;"},
    StyleRule{"body.tsln-pdf-side #tsln-pdf-container", "left:var(--tsln-pdf-side-width);"},
    StyleRule{"#tsln-pdf-side",
              "display:none;position:absolute;top:0;bottom:0;left:0;box-sizing:border-box;"
              "width:var(--tsln-pdf-side-width);overflow:auto;background:#262626;"
              "border-right:1px solid #111;color:#ddd;font:13px system-ui,sans-serif;"
              "-webkit-user-select:none;user-select:none;"},
    StyleRule{"body.tsln-pdf-side #tsln-pdf-side", "display:block;"},
    StyleRule{"#tsln-pdf-outline,#tsln-pdf-thumbs", "display:none;"},
    StyleRule{"body.tsln-pdf-side-outline #tsln-pdf-outline",
              "display:block;padding:8px 4px 96px;"},
    StyleRule{
        "body.tsln-pdf-side-thumbs #tsln-pdf-thumbs",
        "display:flex;flex-direction:column;align-items:center;gap:12px;padding:14px 0 96px;"},
    StyleRule{".tsln-pdf-thumb",
              "display:flex;flex-direction:column;align-items:center;gap:4px;cursor:pointer;"},
    StyleRule{".tsln-pdf-thumb canvas",
              "display:block;background:#fff;box-shadow:0 1px 4px rgba(0,0,0,.6);"
              "outline:2px solid transparent;outline-offset:2px;"},
    StyleRule{".tsln-pdf-thumb.tsln-pdf-current canvas", "outline-color:#8ab4f8;"},
    StyleRule{".tsln-pdf-thumb span", "font-size:11px;color:#aaa;"},
    StyleRule{"#tsln-pdf-outline ul", "list-style:none;margin:0;padding:0 0 0 14px;"},
    StyleRule{"#tsln-pdf-outline>ul", "padding-left:0;"},
    StyleRule{".tsln-pdf-ol-row", "display:flex;align-items:baseline;"},
    StyleRule{".tsln-pdf-ol-twist",
              "flex:0 0 14px;text-align:center;color:#999;transition:transform .1s;"},
    StyleRule{"li.tsln-pdf-ol-shut>.tsln-pdf-ol-row>.tsln-pdf-ol-twist",
              "transform:rotate(-90deg);"},
    StyleRule{"li.tsln-pdf-ol-shut>ul", "display:none;"},
    StyleRule{".tsln-pdf-ol-row a",
              "flex:1;min-width:0;color:inherit;text-decoration:none;padding:2px 4px;"
              "border-radius:3px;overflow:hidden;text-overflow:ellipsis;white-space:nowrap;"},
    StyleRule{".tsln-pdf-ol-row a:hover", "background:rgba(255,255,255,.12);"},
    StyleRule{"#tsln-pdf-msg",
              "position:absolute;top:0;left:0;right:0;z-index:5;color:#ddd;"
              "font:13px system-ui,sans-serif;padding:16px;white-space:pre-wrap;"
              "pointer-events:none;"},
    StyleRule{"body.tsln-pdf-hand #tsln-pdf-container", "cursor:grab;"},
    StyleRule{"body.tsln-pdf-hand.tsln-pdf-panning #tsln-pdf-container", "cursor:grabbing;"},
    StyleRule{"body.tsln-pdf-hand .textLayer,body.tsln-pdf-hand .textLayer *",
              "-webkit-user-select:none!important;user-select:none!important;"
              "cursor:inherit!important;"},
    StyleRule{"#tsln-pdf-locked",
              "display:none;position:absolute;inset:0;z-index:6;flex-direction:column;"
              "align-items:center;justify-content:center;gap:14px;color:#ddd;"
              "font:14px system-ui,sans-serif;"},
    StyleRule{"body.tsln-pdf-locked #tsln-pdf-locked", "display:flex;"},
    StyleRule{"#tsln-pdf-locked button", "font:13px system-ui,sans-serif;padding:4px 14px;"},
    StyleRule{"#tsln-pdf-info",
              "display:none;position:absolute;z-index:8;grid-template-columns:auto auto;"
              "column-gap:2ch;box-sizing:border-box;border:1px solid rgba(255,255,255,.2);"
              "border-radius:6px;color:#fff;white-space:nowrap;overflow:hidden;cursor:default;"
              "-webkit-user-select:none;user-select:none;line-height:normal;"},
    StyleRule{"#tsln-pdf-info.tsln-pdf-shown", "display:grid;"},
    StyleRule{"#tsln-pdf-info .tsln-pdf-key", "color:#bbb;"},
    StyleRule{"#tsln-pdf-info span", "overflow:hidden;text-overflow:ellipsis;"},
    StyleRule{"#tsln-pdf-tools",
              "position:fixed;left:12px;bottom:12px;z-index:10;display:flex;"
              "flex-direction:column;gap:3px;padding:3px;background:rgba(30,30,30,.9);"
              "border:1px solid rgba(255,255,255,.16);border-radius:6px;"
              "box-shadow:0 2px 10px rgba(0,0,0,.5);-webkit-user-select:none;user-select:none;"
              "touch-action:none;"},
    StyleRule{".tsln-pdf-row", "display:flex;align-items:center;gap:2px;"},
    StyleRule{"#tsln-pdf-findrow", "display:none;"},
    StyleRule{"#tsln-pdf-tools.tsln-pdf-finding #tsln-pdf-findrow", "display:flex;"},
    StyleRule{"#tsln-pdf-tools button.tsln-pdf-on", "background:rgba(138,180,248,.3);"},
    StyleRule{"#tsln-pdf-find",
              "flex:1;min-width:11em;height:22px;box-sizing:border-box;margin:0 3px 0 2px;"
              "padding:0 5px;border:1px solid #555;border-radius:3px;background:#111;color:#eee;"
              "font:12px system-ui,sans-serif;outline:none;"},
    StyleRule{"#tsln-pdf-find:focus", "border-color:#8ab4f8;"},
    StyleRule{"#tsln-pdf-find.tsln-pdf-none", "color:#ff8a80;border-color:#a04040;"},
    StyleRule{".tsln-pdf-check",
              "display:flex;align-items:center;gap:3px;margin:0 4px;color:#ccc;"
              "font:12px system-ui,sans-serif;white-space:nowrap;"},
    StyleRule{"#tsln-pdf-found",
              "min-width:6.5em;margin:0 4px;color:#bbb;font:12px system-ui,sans-serif;"
              "white-space:nowrap;"},
    StyleRule{"#tsln-pdf-tools button",
              "-webkit-appearance:none;appearance:none;border:0;margin:0;padding:0;width:26px;"
              "height:26px;display:flex;align-items:center;justify-content:center;"
              "background:transparent;color:#e8e8e8;border-radius:4px;outline:none;"},
    StyleRule{"#tsln-pdf-tools button:hover", "background:rgba(255,255,255,.14);"},
    StyleRule{"#tsln-pdf-tools button:active", "background:rgba(255,255,255,.26);"},
    StyleRule{"#tsln-pdf-tools button:disabled", "color:#666;background:transparent;"},
    StyleRule{"#tsln-pdf-page",
              "width:3.2em;height:20px;box-sizing:border-box;margin:0 3px 0 4px;padding:0 4px;"
              "border:1px solid #555;border-radius:3px;background:#111;color:#eee;"
              "font:12px system-ui,sans-serif;text-align:right;outline:none;"},
    StyleRule{"#tsln-pdf-page:focus", "border-color:#8ab4f8;"},
    StyleRule{"#tsln-pdf-count",
              "margin-right:5px;color:#bbb;font:12px system-ui,sans-serif;white-space:nowrap;"},
    StyleRule{"#tsln-pdf-tools svg",
              "width:16px;height:16px;fill:none;stroke:currentColor;stroke-width:1.5;"
              "stroke-linecap:round;stroke-linejoin:round;pointer-events:none;"},
    StyleRule{".tsln-pdf-grip",
              "width:8px;height:16px;margin:0 3px 0 2px;cursor:move;"
              "background-image:radial-gradient(circle,#a0a0a0 1px,transparent 1.4px);"
              "background-size:4px 4px;"},
    StyleRule{".tsln-pdf-sep",
              "width:1px;height:18px;margin:0 3px;background:rgba(255,255,255,.2);"},
};

struct ToolButton {
  const char* action;
  const char* title;
  const char* extra;
  const char* icon;
};

constexpr const char* kMagnifier = "<circle cx=\"7\" cy=\"7\" r=\"4.5\"/>";

std::string button(const ToolButton& b) {
  return fmt::format(
      "<button data-act=\"{}\" title=\"{}\"{}><svg viewBox=\"0 0 16 16\">{}</svg></button>",
      b.action, b.title, b.extra, b.icon);
}

std::string toolbar() {
  const std::string magnifier = kMagnifier;
  const std::string zoomOut = magnifier + "<path d=\"M10.4 10.4L14 14M5 7h4\"/>";
  const std::string zoomIn = magnifier + "<path d=\"M10.4 10.4L14 14M5 7h4M7 5v4\"/>";
  const std::string find = magnifier + "<path d=\"M10.4 10.4L14 14\"/>";
  const std::string sep = "<div class=\"tsln-pdf-sep\"></div>";
  std::string out = "<div id=\"tsln-pdf-tools\" role=\"toolbar\"><div class=\"tsln-pdf-row\">";
  out += "<div class=\"tsln-pdf-grip\" title=\"Move\"></div>";
  out += button({"out", "Zoom out", "", zoomOut.c_str()});
  out += button({"in", "Zoom in", "", zoomIn.c_str()});
  out += button({"fit", "Fit page", "",
                 "<path d=\"M2 5V2h3M11 2h3v3M14 11v3h-3M5 14H2v-3\"/>"
                 "<rect x=\"5.5\" y=\"4.5\" width=\"5\" height=\"7\" rx=\".5\"/>"});
  out += button({"actual", "Actual size", "",
                 "<path d=\"M3 5.5L5 4v8M11 5.5L13 4v8\"/>"
                 "<path d=\"M8 6.5v.01M8 10v.01\" style=\"stroke-width:2\"/>"});
  out += sep;
  out += button({"left", "Rotate left", "",
                 "<path d=\"M3 9A5 5 0 1 0 4.46 5.46\"/><path d=\"M4.46 2.46v3h3\"/>"});
  out += button({"right", "Rotate right", "",
                 "<path d=\"M13 9A5 5 0 1 1 11.54 5.46\"/><path d=\"M11.54 2.46v3h-3\"/>"});
  out += sep;
  out += button({"hand", "Hand tool", "",
                 "<path d=\"M5.5 8.5V4a1 1 0 0 1 2 0v3.5M7.5 7V3a1 1 0 0 1 2 0v4M9.5 7V4a1 1 0 0 "
                 "1 2 0v4.5M11.5 6.5a1 1 0 0 1 2 0V10a4 4 0 0 1-4 4H9a4 4 0 0 1-3.3-1.7L3.2 "
                 "8.9a1 1 0 0 1 1.6-1.2l.7.8\"/>"});
  out += sep;
  out += button({"outline", "No outline in this document", " disabled",
                 "<path d=\"M5.5 4h8M5.5 8h8M5.5 12h8M2.5 4h.01M2.5 8h.01M2.5 12h.01\"/>"});
  out += button({"thumbs", "Thumbnails", "",
                 "<rect x=\"2.5\" y=\"2.5\" width=\"4.5\" height=\"4.5\" rx=\".5\"/>"
                 "<rect x=\"9\" y=\"2.5\" width=\"4.5\" height=\"4.5\" rx=\".5\"/>"
                 "<rect x=\"2.5\" y=\"9\" width=\"4.5\" height=\"4.5\" rx=\".5\"/>"
                 "<rect x=\"9\" y=\"9\" width=\"4.5\" height=\"4.5\" rx=\".5\"/>"});
  out += sep;
  out += button({"find", "Find", "", find.c_str()});
  out += button({"info", "Document properties", "",
                 "<circle cx=\"8\" cy=\"8\" r=\"6\"/><path d=\"M8 7.5v4M8 5v.01\"/>"});
  out += sep;
  out +=
      "<input id=\"tsln-pdf-page\" type=\"text\" inputmode=\"numeric\" autocomplete=\"off\" "
      "spellcheck=\"false\" title=\"Go to page\" value=\"1\">";
  out += "<span id=\"tsln-pdf-count\"></span></div>";
  out += "<div class=\"tsln-pdf-row\" id=\"tsln-pdf-findrow\">";
  out +=
      "<input id=\"tsln-pdf-find\" type=\"text\" autocomplete=\"off\" spellcheck=\"false\" "
      "placeholder=\"Find in document\">";
  out += button({"prev", "Previous match", "", "<path d=\"M4 10l4-4 4 4\"/>"});
  out += button({"next", "Next match", "", "<path d=\"M4 6l4 4 4-4\"/>"});
  out +=
      "<label class=\"tsln-pdf-check\"><input type=\"checkbox\" id=\"tsln-pdf-case\">Match "
      "case</label>";
  out +=
      "<label class=\"tsln-pdf-check\"><input type=\"checkbox\" id=\"tsln-pdf-word\">Whole "
      "words</label>";
  out += "<span id=\"tsln-pdf-found\"></span></div></div>";
  return out;
}

// Runs before the modules: what the engine lacks for pdf.js, and the report of failures that
// happen before (or outside) the module's own handling.
constexpr const char* kClassicScript = R"js(
(function () {
  'use strict';
  // The engine's streams cannot be iterated with for await, which pdf.js does for text.
  if (typeof ReadableStream === 'function' && !ReadableStream.prototype[Symbol.asyncIterator]) {
    ReadableStream.prototype.values = function (options) {
      const reader = this.getReader();
      const preventCancel = !!(options && options.preventCancel);
      return {
        next() { return reader.read(); },
        async return(value) {
          if (!preventCancel) {
            try { await reader.cancel(value); } catch (e) { /* already closed */ }
          }
          reader.releaseLock();
          return { done: true, value };
        },
        [Symbol.asyncIterator]() { return this; }
      };
    };
    ReadableStream.prototype[Symbol.asyncIterator] = ReadableStream.prototype.values;
  }
  function report(text) {
    const line = document.getElementById('tsln-pdf-msg');
    if (line) line.textContent = text;
  }
  window.addEventListener('error', function (e) {
    const target = e.target;
    const address = target instanceof Element ? (target.src || target.href) : '';
    if (address) {
      report('Could not load ' + address + ' \u2014 the engine refused it.');
    } else {
      const message = (e.error && e.error.message) || e.message;
      report('PDF viewer script error: ' + (message || e));
    }
  }, true);
  window.addEventListener('unhandledrejection', function (e) {
    const reason = e.reason;
    report('PDF viewer failed: ' + (reason && reason.message ? reason.message : reason));
  });
})();
)js";

// Everything else. The addresses and the tool bar's home are put in front of it as constants.
constexpr const char* kModuleScript = R"js(
const OPEN_SCALE = 1.05;
const MIN_SCALE = 0.1, MAX_SCALE = 10;
const ZOOM_STEP = 1.1;
const CSS_PX_PER_INCH = 96;
const TOOLS_MARGIN = 12;
const THUMB_WIDTH = 120, THUMB_HEIGHT = 155;
const THUMB_LOOK_AHEAD = '300px 0px';
const ELIDE_AT = 60;
const PAPER_SLACK_MM = 1.5;
// Short side, long side in millimetres; the last three are told in inches.
const PAPER_SIZES = [
  ['A3', 297, 420, false], ['A4', 210, 297, false], ['A5', 148, 210, false],
  ['B5', 176, 250, false], ['Letter', 215.9, 279.4, true], ['Legal', 215.9, 355.6, true],
  ['Tabloid', 279.4, 431.8, true]
];
const NOT_FOUND = 1;  // pdf.js's find state for a query without matches

const $ = id => document.getElementById(id);
const body = document.body;
const container = $('tsln-pdf-container');
const viewerBox = $('tsln-pdf-viewer');
const messageLine = $('tsln-pdf-msg');
const tools = $('tsln-pdf-tools');
const pageBox = $('tsln-pdf-page');
const countBox = $('tsln-pdf-count');
const side = $('tsln-pdf-side');
const outlineBox = $('tsln-pdf-outline');
const thumbsBox = $('tsln-pdf-thumbs');
const findField = $('tsln-pdf-find');
const foundLine = $('tsln-pdf-found');
const caseBox = $('tsln-pdf-case');
const wordBox = $('tsln-pdf-word');
const infoBox = $('tsln-pdf-info');
const button = action => tools.querySelector('button[data-act="' + action + '"]');
const outlineTitle = button('outline').title;

let pdfjsLib = null, eventBus = null, linkService = null, findController = null, viewer = null;
let pdfWorker = null;
let doc = null;
let hand = false;
let toolsEdge = 'bottom', toolsAlong = 'left', toolsOff = { x: 0, y: 0 };
let locked = false;
let unlockWith = null;
let pageBoxEntered = false;
let sideShows = null, thumbsBuilt = false, thumbObserver = null;
let findOpen = false;
let infoState = null;
// The document being opened: a later tslPdfOpen makes the answers of an earlier one stale.
let loadingTask = null, opening = 0, startUrl = DOCUMENT_URL;

function post(message) {
  try { window.tslKey.postMessage(message); } catch (e) { /* no host to tell */ }
}
function focusIn(element) {
  if (typeof window.tslFocus === 'function') window.tslFocus(element, { preventScroll: true });
  else element.focus({ preventScroll: true });
}
function showMessage(text) { messageLine.textContent = text; }
const reasonOf = e => (e && e.message) ? e.message : String(e);
// A pointer the engine no longer tracks cannot be captured; the drag then simply goes on
// without the capture.
function capture(element, pointerId) {
  try { element.setPointerCapture(pointerId); } catch (e) { /* pointer already gone */ }
}
const clamp = (value, low, high) => Math.max(low, Math.min(value, high));
const isTyping = t => t instanceof HTMLInputElement || t instanceof HTMLTextAreaElement ||
  (t instanceof HTMLElement && t.isContentEditable);

window.tslPageOwnsZoom = true;

// Zoom, fit, actual size and rotation.

function setScale(value) {
  if (!doc || !viewer) return;
  viewer.currentScale = clamp(value, MIN_SCALE, MAX_SCALE);
}
const currentScale = () => (viewer && doc) ? viewer.currentScale : OPEN_SCALE;

window.tslPdfZoom = k => {
  if (k === '+' || k === '=') setScale(currentScale() * ZOOM_STEP);
  else if (k === '-' || k === '_') setScale(currentScale() / ZOOM_STEP);
  else if (k === '0') setScale(OPEN_SCALE);
  else return false;
  return true;
};

window.tslPdfActualSize = pxPerInch => {
  if (pxPerInch > 0) setScale(pxPerInch / CSS_PX_PER_INCH);
};

function fitPage() {
  if (!doc || !viewer) return;
  const pageNumber = viewer.currentPageNumber;
  viewer.currentScaleValue = 'page-fit';
  viewer.scrollPageIntoView({ pageNumber });
}

function rotate(quarter) {
  if (!doc || !viewer) return;
  viewer.pagesRotation = (viewer.pagesRotation + quarter + 360) % 360;
}

window.tslPdfKey = k => {
  if (k === 'r') rotate(90);
  else if (k === 'R') rotate(-90);
  else if (k === 'f' || k === 'F') fitPage();
  else return false;
  return true;
};

document.addEventListener('keydown', e => {
  if (e.ctrlKey || e.metaKey || e.altKey || isTyping(e.target)) return;
  if (window.tslPdfZoom(e.key)) {
    e.preventDefault();
    e.stopPropagation();
  }
}, true);

document.addEventListener('keydown', e => {
  if (e.ctrlKey || e.metaKey || e.altKey || e.target instanceof HTMLInputElement) return;
  if (e.key === '?' || e.key === 'i' || e.key === 'I') {
    e.preventDefault();
    post('pdf:info');
  } else if (window.tslPdfKey(e.key)) {
    e.preventDefault();
  }
});

// The page box.

const showPageNumber = () => { pageBox.value = String(viewer && doc ? viewer.currentPageNumber : 1); };

pageBox.addEventListener('focus', () => {
  pageBox.select();
  pageBoxEntered = true;
});
pageBox.addEventListener('mouseup', e => {
  // The click that focused the box would otherwise put the caret over the selection.
  if (pageBoxEntered) e.preventDefault();
  pageBoxEntered = false;
});
pageBox.addEventListener('blur', showPageNumber);
pageBox.addEventListener('keydown', e => {
  pageBoxEntered = false;
  if (e.key !== 'Enter' || !doc) return;
  e.preventDefault();
  const text = pageBox.value.trim();
  const n = /^[+-]?\d+$/.test(text) ? parseInt(text, 10) : NaN;
  if (n > 0) viewer.currentPageNumber = Math.min(n, doc.numPages);
  showPageNumber();
  focusIn(container);
});

// Links to the outside go to the host; links inside the document stay with pdf.js.
container.addEventListener('click', e => {
  const link = e.target instanceof Element ? e.target.closest('a[href]') : null;
  if (!link || !/^(https?|mailto):/i.test(link.getAttribute('href'))) return;
  e.preventDefault();
  e.stopPropagation();
  post('pdf:open:' + link.href);
}, true);

// The hand tool.

let pan = null;
function toggleHand() {
  hand = !hand;
  body.classList.toggle('tsln-pdf-hand', hand);
  button('hand').classList.toggle('tsln-pdf-on', hand);
}
container.addEventListener('pointerdown', e => {
  if (!hand || e.button !== 0) return;
  if (e.target instanceof Element && e.target.closest('a[href]')) return;
  e.preventDefault();
  focusIn(container);
  capture(container, e.pointerId);
  pan = { id: e.pointerId, x: e.clientX, y: e.clientY,
          left: container.scrollLeft, top: container.scrollTop };
  body.classList.add('tsln-pdf-panning');
});
container.addEventListener('pointermove', e => {
  if (!pan || e.pointerId !== pan.id) return;
  container.scrollLeft = pan.left - (e.clientX - pan.x);
  container.scrollTop = pan.top - (e.clientY - pan.y);
});
function endPan(e) {
  if (!pan || e.pointerId !== pan.id) return;
  pan = null;
  body.classList.remove('tsln-pdf-panning');
}
container.addEventListener('pointerup', endPan);
container.addEventListener('pointercancel', endPan);

// The tool bar.

tools.addEventListener('click', e => {
  const b = e.target instanceof Element ? e.target.closest('button[data-act]') : null;
  if (!b || b.disabled) return;
  switch (b.dataset.act) {
    case 'in': setScale(currentScale() * ZOOM_STEP); break;
    case 'out': setScale(currentScale() / ZOOM_STEP); break;
    case 'fit': fitPage(); break;
    case 'actual': post('pdf:actual'); break;
    case 'left': rotate(-90); break;
    case 'right': rotate(90); break;
    case 'hand': toggleHand(); break;
    case 'outline': showSide('outline'); break;
    case 'thumbs': showSide('thumbs'); break;
    case 'find': if (findOpen) closeFind(); else openFind(); break;
    case 'info': post('pdf:info'); break;
    case 'prev': find('again', true); break;
    case 'next': find('again', false); break;
  }
});
// Pressing a button keeps the keyboard where it was; only the fields take it.
tools.addEventListener('mousedown', e => {
  if (!(e.target instanceof Element && e.target.closest('input,label'))) e.preventDefault();
});

const windowSize = () => ({ w: document.documentElement.clientWidth,
                            h: document.documentElement.clientHeight });

function toolsHome() {
  const { w: W, h: H } = windowSize();
  const w = tools.offsetWidth, h = tools.offsetHeight;
  const barWidth = container.offsetWidth - container.clientWidth;
  const barHeight = container.offsetHeight - container.clientHeight;
  const x = toolsAlong === 'right' ? W - w - TOOLS_MARGIN - barWidth
          : toolsAlong === 'middle' ? (W - w) / 2 : TOOLS_MARGIN;
  const y = toolsEdge === 'top' ? TOOLS_MARGIN : H - h - TOOLS_MARGIN - barHeight;
  return { x, y };
}

function placeTools() {
  const { w: W, h: H } = windowSize();
  const home = toolsHome();
  // The lower bound wins when the bar is larger than the window.
  const x = Math.max(0, Math.min(home.x + toolsOff.x, W - tools.offsetWidth));
  const y = Math.max(0, Math.min(home.y + toolsOff.y, H - tools.offsetHeight));
  tools.style.left = Math.round(x) + 'px';
  tools.style.top = Math.round(y) + 'px';
  tools.style.bottom = 'auto';
}

window.tslPdfToolbarAt = (edge, along) => {
  toolsEdge = edge === 'top' ? 'top' : 'bottom';
  toolsAlong = along === 'middle' || along === 'right' ? along : 'left';
  toolsOff = { x: 0, y: 0 };
  placeTools();
};

let toolsDrag = null;
tools.addEventListener('pointerdown', e => {
  if (e.button !== 0) return;
  if (e.target instanceof Element && e.target.closest('input,label,button')) return;
  e.preventDefault();
  capture(tools, e.pointerId);
  toolsDrag = { id: e.pointerId, x: e.clientX, y: e.clientY, off: { ...toolsOff } };
});
tools.addEventListener('pointermove', e => {
  if (!toolsDrag || e.pointerId !== toolsDrag.id) return;
  toolsOff = { x: toolsDrag.off.x + e.clientX - toolsDrag.x,
               y: toolsDrag.off.y + e.clientY - toolsDrag.y };
  placeTools();
  // Take the offset back from where the bar went, so that it never points out of the window.
  const home = toolsHome();
  toolsOff = { x: tools.offsetLeft - home.x, y: tools.offsetTop - home.y };
});
function endToolsDrag(e) {
  if (toolsDrag && e.pointerId === toolsDrag.id) toolsDrag = null;
}
tools.addEventListener('pointerup', endToolsDrag);
tools.addEventListener('pointercancel', endToolsDrag);

window.addEventListener('resize', () => {
  placeTools();
  placeInfo();
});

// The password.

window.tslPdfPassword = password => {
  if (password === null || password === undefined || !unlockWith) {
    // Only a document still waiting to open has a password screen to show.
    if (!doc) body.classList.add('tsln-pdf-locked');
    return;
  }
  const answer = unlockWith;
  unlockWith = null;
  body.classList.remove('tsln-pdf-locked');
  answer(String(password));
};
$('tsln-pdf-unlock').addEventListener('click', () => post('pdf:password:1:1'));

// The outline.

function outlineList(items) {
  const list = document.createElement('ul');
  for (const item of items) {
    const entry = document.createElement('li');
    const row = document.createElement('div');
    row.className = 'tsln-pdf-ol-row';
    const twist = document.createElement('span');
    twist.className = 'tsln-pdf-ol-twist';
    const label = document.createElement('a');
    label.href = '#';
    label.textContent = item.title;
    label.title = item.title;
    if (item.bold) label.style.fontWeight = 'bold';
    if (item.italic) label.style.fontStyle = 'italic';
    label.addEventListener('click', e => {
      e.preventDefault();
      if (item.dest) linkService.goToDestination(item.dest);
      else if (item.url) post('pdf:open:' + item.url);
    });
    row.append(twist, label);
    entry.append(row);
    if (item.items && item.items.length) {
      twist.textContent = '\u25BE';
      if (item.count < 0) entry.classList.add('tsln-pdf-ol-shut');
      twist.addEventListener('click', () => entry.classList.toggle('tsln-pdf-ol-shut'));
      entry.append(outlineList(item.items));
    }
    list.append(entry);
  }
  return list;
}

function showOutline(outline) {
  if (!outline || !outline.length) return;
  outlineBox.replaceChildren(outlineList(outline));
  const b = button('outline');
  b.disabled = false;
  b.title = 'Outline';
}

// The side panel.

function showSide(what) {
  sideShows = sideShows === what ? null : what;
  body.classList.toggle('tsln-pdf-side', sideShows !== null);
  body.classList.toggle('tsln-pdf-side-outline', sideShows === 'outline');
  body.classList.toggle('tsln-pdf-side-thumbs', sideShows === 'thumbs');
  button('outline').classList.toggle('tsln-pdf-on', sideShows === 'outline');
  button('thumbs').classList.toggle('tsln-pdf-on', sideShows === 'thumbs');
  if (sideShows === 'thumbs') {
    buildThumbs();
    markThumb();
  }
  if (doc && viewer) viewer.update();
}
side.addEventListener('mousedown', e => e.preventDefault());

// Thumbnails: one placeholder per page, each drawn only once it comes near the panel's view,
// so a document of thousands of pages opens its panel at once.

function buildThumbs() {
  if (thumbsBuilt || !doc) return;
  thumbsBuilt = true;
  thumbObserver = new IntersectionObserver(entries => {
    for (const entry of entries) {
      entry.target.tslVisible = entry.isIntersecting;
      if (entry.isIntersecting && !entry.target.tslDrawn) drawThumb(entry.target);
    }
  }, { root: side, rootMargin: THUMB_LOOK_AHEAD });
  const pages = document.createDocumentFragment();
  for (let n = 1; n <= doc.numPages; ++n) {
    const thumb = document.createElement('div');
    thumb.className = 'tsln-pdf-thumb';
    thumb.dataset.n = n;
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 0;
    canvas.style.width = THUMB_WIDTH + 'px';
    canvas.style.height = THUMB_HEIGHT + 'px';
    const number = document.createElement('span');
    number.textContent = n;
    thumb.append(canvas, number);
    thumb.addEventListener('click', () => {
      if (doc && viewer) viewer.currentPageNumber = n;
    });
    pages.append(thumb);
  }
  thumbsBox.append(pages);
  for (const thumb of thumbsBox.children) thumbObserver.observe(thumb);
}

async function drawThumb(thumb) {
  const current = doc;
  if (!current || !viewer) return;
  thumb.tslDrawn = true;
  // A newer drawing (after a rotation) replaces one still under way.
  const drawing = thumb.tslDrawing = {};
  if (thumb.tslTask) thumb.tslTask.cancel();
  try {
    const page = await current.getPage(Number(thumb.dataset.n));
    if (thumb.tslDrawing !== drawing) return;
    const turn = (page.rotate + viewer.pagesRotation) % 360;
    const scale = THUMB_WIDTH / page.getViewport({ scale: 1, rotation: turn }).width;
    const ratio = window.devicePixelRatio || 1;
    const viewport = page.getViewport({ scale: scale * ratio, rotation: turn });
    const canvas = thumb.querySelector('canvas');
    canvas.width = Math.floor(viewport.width);
    canvas.height = Math.floor(viewport.height);
    canvas.style.height = Math.round(viewport.height / ratio) + 'px';
    const task = thumb.tslTask = page.render({ canvasContext: canvas.getContext('2d'), viewport });
    await task.promise;
    if (thumb.tslTask === task) thumb.tslTask = null;
  } catch (e) {
    if (thumb.tslDrawing === drawing) thumb.tslDrawn = false;
  }
}

function markThumb() {
  if (sideShows !== 'thumbs' || !thumbsBuilt || !doc || !viewer) return;
  for (const thumb of thumbsBox.querySelectorAll('.tsln-pdf-current'))
    thumb.classList.remove('tsln-pdf-current');
  const thumb = thumbsBox.children[viewer.currentPageNumber - 1];
  if (!thumb) return;
  thumb.classList.add('tsln-pdf-current');
  thumb.scrollIntoView({ block: 'nearest' });
}

function redrawThumbs() {
  for (const thumb of thumbsBox.children) {
    thumb.tslDrawn = false;
    if (thumb.tslVisible) drawThumb(thumb);
  }
}

// Find.

function find(type, previous) {
  if (!doc || !eventBus) return;
  eventBus.dispatch('find', {
    source: window, type, query: findField.value, caseSensitive: caseBox.checked,
    entireWord: wordBox.checked, highlightAll: true, findPrevious: !!previous,
    matchDiacritics: false
  });
}

function postFind() {
  post('pdf:find:' + (findOpen ? 1 : 0) + ':' + (findOpen && findField.value !== '' ? 1 : 0));
}

function openFind() {
  findOpen = true;
  tools.classList.add('tsln-pdf-finding');
  button('find').classList.add('tsln-pdf-on');
  placeTools();
  focusIn(findField);
  findField.select();
  if (findField.value !== '') find('', false);
  postFind();
}

function closeFind() {
  if (!findOpen) return;
  findOpen = false;
  tools.classList.remove('tsln-pdf-finding');
  button('find').classList.remove('tsln-pdf-on');
  if (eventBus) eventBus.dispatch('findbarclose', { source: window });
  placeTools();
  focusIn(container);
  postFind();
}

function showFound(state, count) {
  const empty = findField.value === '';
  const none = !empty && state === NOT_FOUND;
  findField.classList.toggle('tsln-pdf-none', none);
  if (empty) foundLine.textContent = '';
  else if (none) foundLine.textContent = 'No matches';
  else if (count && count.total > 0) foundLine.textContent = count.current + ' of ' + count.total;
}

findField.addEventListener('input', () => {
  find('', false);
  if (findField.value === '') showFound(undefined, null);
  postFind();
});
findField.addEventListener('keydown', e => {
  if (e.key !== 'Enter') return;
  e.preventDefault();
  find('again', e.shiftKey);
});
caseBox.addEventListener('change', () => find('casesensitivitychange', false));
wordBox.addEventListener('change', () => find('entirewordchange', false));

window.tslPdfCloseFind = closeFind;
window.tslPdfFindAgain = previous => {
  if (!findOpen) openFind();
  if (findField.value !== '') find('again', !!previous);
};
window.tslPdfSlash = () => {
  if (!findOpen || document.activeElement !== findField) {
    openFind();
    return;
  }
  const start = findField.selectionStart ?? findField.value.length;
  const end = findField.selectionEnd ?? start;
  findField.setRangeText('/', start, end, 'end');
  findField.dispatchEvent(new Event('input', { bubbles: true }));
};

// The document-properties box.

function elide(text) {
  const chars = Array.from(text);
  return chars.length > ELIDE_AT ? chars.slice(0, ELIDE_AT - 1).join('') + '\u2026' : text;
}

function dateText(raw) {
  const m = /^(?:D:)?(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(\d{2})?/.exec(raw);
  if (!m) return raw;
  return m[1] + '-' + (m[2] || '01') + '-' + (m[3] || '01') + ' ' + (m[4] || '00') + ':' +
         (m[5] || '00') + ':' + (m[6] || '00');
}

function pageSizeText(widthPt, heightPt) {
  const mm = points => points / 72 * 25.4;
  const inches = points => String(Math.round(points / 72 * 100) / 100);
  const w = mm(widthPt), h = mm(heightPt);
  const short = Math.min(w, h), long = Math.max(w, h);
  const millimetres = Math.round(w) + ' \u00D7 ' + Math.round(h) + ' mm';
  for (const [name, s, l, inInches] of PAPER_SIZES) {
    if (Math.abs(short - s) > PAPER_SLACK_MM || Math.abs(long - l) > PAPER_SLACK_MM) continue;
    const size = inInches ? inches(widthPt) + ' \u00D7 ' + inches(heightPt) + ' in' : millimetres;
    return size + ' (' + name + (w > h ? ' landscape' : '') + ')';
  }
  return millimetres;
}

async function infoRows(current) {
  const rows = [];
  const add = (key, value) => {
    if (value === undefined || value === null) return;
    const text = String(value).trim();
    if (text) rows.push([key, text]);
  };
  const trimmed = value => (value === undefined || value === null) ? '' : String(value).trim();
  let meta = null;
  try { meta = await current.getMetadata(); } catch (e) { /* rows from it are left out */ }
  const info = (meta && meta.info) || {};
  if (meta) add('Format', info.PDFFormatVersion ? 'PDF ' + info.PDFFormatVersion : 'PDF');
  add('File size', infoState && infoState.fileSize);
  add('Pages', current.numPages);
  try {
    const page = await current.getPage(viewer.currentPageNumber);
    const [x0, y0, x1, y1] = page.view;
    const turned = page.rotate % 180 !== 0;
    const w = Math.abs(x1 - x0), h = Math.abs(y1 - y0);
    add('Page size', turned ? pageSizeText(h, w) : pageSizeText(w, h));
  } catch (e) { /* no page size */ }
  if (meta) {
    let title = trimmed(info.Title);
    if (!title && meta.metadata) title = trimmed(meta.metadata.get('dc:title'));
    add('Title', title && elide(title));
    for (const [key, name] of [['Author', 'Author'], ['Subject', 'Subject'], ['Keywords', 'Keywords']])
      add(key, trimmed(info[name]) && elide(trimmed(info[name])));
    const created = trimmed(info.CreationDate), modified = trimmed(info.ModDate);
    add('Created', created && dateText(created));
    add('Modified', modified && dateText(modified));
    add('Creator', trimmed(info.Creator) && elide(trimmed(info.Creator)));
  }
  if (locked) add('Security', 'password protected');
  return rows;
}

let infoDrawing = 0;
async function drawInfo() {
  const shown = !!(infoState && infoState.shown && doc);
  button('info').classList.toggle('tsln-pdf-on', shown);
  const drawing = ++infoDrawing;
  if (!shown) {
    infoBox.classList.remove('tsln-pdf-shown');
    return;
  }
  const current = doc;
  const rows = await infoRows(current);
  // A hide, another drawing or another document that came meanwhile wins.
  if (drawing !== infoDrawing || doc !== current || !(infoState && infoState.shown)) return;
  const cells = [];
  for (const [key, value] of rows) {
    const k = document.createElement('span');
    k.className = 'tsln-pdf-key';
    k.textContent = key;
    const v = document.createElement('span');
    v.textContent = value;
    cells.push(k, v);
  }
  infoBox.replaceChildren(...cells);
  const font = infoState.font ? String(infoState.font) : '';
  infoBox.style.fontFamily = font ? JSON.stringify(font) + ',monospace' : 'monospace';
  infoBox.style.fontSize = Number(infoState.size) + 'px';
  infoBox.style.padding = Number(infoState.pad) + 'px';
  infoBox.style.background = 'rgba(0,0,0,' + Number(infoState.opacity) + ')';
  infoBox.classList.add('tsln-pdf-shown');
  placeInfo();
}

function placeInfo() {
  if (!infoState || !infoBox.classList.contains('tsln-pdf-shown')) return;
  const { w: W, h: H } = windowSize();
  const inset = Number(infoState.inset) || 0;
  infoBox.style.maxWidth = Math.max(1, W - 2 * inset) + 'px';
  infoBox.style.maxHeight = Math.max(1, H - 2 * inset) + 'px';
  const x = infoState.x < 0 ? inset : Number(infoState.x);
  const y = infoState.y < 0 ? inset : Number(infoState.y);
  infoBox.style.left = Math.round(clamp(x, inset, Math.max(inset, W - infoBox.offsetWidth - inset))) + 'px';
  infoBox.style.top = Math.round(clamp(y, inset, Math.max(inset, H - infoBox.offsetHeight - inset))) + 'px';
}

window.tslPdfInfo = state => {
  infoState = state || null;
  drawInfo();
};

let infoDrag = null;
infoBox.addEventListener('mousedown', e => e.preventDefault());
infoBox.addEventListener('pointerdown', e => {
  if (e.button !== 0 || !infoState) return;
  e.preventDefault();
  capture(infoBox, e.pointerId);
  infoDrag = { id: e.pointerId, x: e.clientX, y: e.clientY,
               left: infoBox.offsetLeft, top: infoBox.offsetTop, moved: false };
});
infoBox.addEventListener('pointermove', e => {
  if (!infoDrag || e.pointerId !== infoDrag.id || !infoState) return;
  const dx = e.clientX - infoDrag.x, dy = e.clientY - infoDrag.y;
  const slop = Number(infoState.slop) || 0;
  if (!infoDrag.moved && Math.abs(dx) <= slop && Math.abs(dy) <= slop) return;
  infoDrag.moved = true;
  infoState.x = Math.round(infoDrag.left + dx);
  infoState.y = Math.round(infoDrag.top + dy);
  placeInfo();
});
function endInfoDrag(e) {
  if (!infoDrag || e.pointerId !== infoDrag.id) return;
  const moved = infoDrag.moved;
  infoDrag = null;
  if (!moved) {
    post('pdf:info');
    return;
  }
  const x = Math.round(infoBox.offsetLeft), y = Math.round(infoBox.offsetTop);
  if (infoState) {
    infoState.x = x;
    infoState.y = y;
  }
  post('pdf:infopos:' + x + ':' + y);
}
infoBox.addEventListener('pointerup', endInfoDrag);
infoBox.addEventListener('pointercancel', endInfoDrag);

// Loading.

async function openDocument(url) {
  const generation = ++opening;
  const stale = () => generation !== opening;
  try {
    const task = pdfjsLib.getDocument({
      url, worker: pdfWorker,
      // Font programs are drawn without compiling code, and the document's own scripts never run.
      isEvalSupported: false, enableScripting: false,
      standardFontDataUrl: './standard_fonts/', cMapUrl: './cmaps/', cMapPacked: true,
      wasmUrl: './wasm/'
    });
    loadingTask = task;
    task.onPassword = (update, reason) => {
      if (stale()) return;
      unlockWith = update;
      locked = true;
      body.classList.add('tsln-pdf-locked');
      post('pdf:password:' + reason + ':0');
    };
    const pdf = await task.promise;
    if (stale()) return;
    body.classList.remove('tsln-pdf-locked');
    doc = pdf;
    viewer.setDocument(pdf);
    linkService.setDocument(pdf, null);
    const outline = await pdf.getOutline();
    if (stale()) return;
    showOutline(outline);
    const download = await pdf.getDownloadInfo();
    if (stale()) return;
    post('pdf:ready:' + ((download && download.length) || 0));
  } catch (e) {
    if (!stale()) showMessage('Could not render this PDF: ' + reasonOf(e));
  }
}

// Everything a document leaves in the page, so that the next one starts as on a fresh page.
function forgetDocument() {
  ++opening;
  const task = loadingTask;
  loadingTask = null;
  if (doc && viewer) {
    viewer.setDocument(null);
    linkService.setDocument(null, null);
  }
  doc = null;
  if (task) task.destroy().catch(() => {});
  locked = false;
  unlockWith = null;
  body.classList.remove('tsln-pdf-locked');
  if (thumbObserver) thumbObserver.disconnect();
  thumbObserver = null;
  thumbsBuilt = false;
  thumbsBox.replaceChildren();
  outlineBox.replaceChildren();
  const outlineButton = button('outline');
  outlineButton.disabled = true;
  outlineButton.title = outlineTitle;
  if (sideShows) showSide(sideShows);
  findOpen = false;
  tools.classList.remove('tsln-pdf-finding');
  button('find').classList.remove('tsln-pdf-on');
  findField.value = '';
  showFound(undefined, null);
  pageBox.value = '1';
  countBox.textContent = '';
  showMessage('');
  drawInfo();
  placeTools();
}

window.tslPdfOpen = url => {
  if (!viewer) {
    startUrl = url;
    return;
  }
  forgetDocument();
  openDocument(url);
};

async function start() {
  const absolute = address => new URL(address, document.baseURI).href;
  const load = async address => {
    try {
      return await import(address);
    } catch (e) {
      showMessage(e instanceof TypeError
        ? 'Could not load ' + absolute(address) + ' \u2014 the engine refused it.'
        : 'PDF viewer script error: ' + reasonOf(e));
      return null;
    }
  };
  pdfjsLib = await load(LIBRARY_URL);
  if (!pdfjsLib) return;
  pdfjsLib.GlobalWorkerOptions.workerSrc = WORKER_URL;
  window.pdfjsLib = pdfjsLib;
  const components = await load(VIEWER_URL);
  if (!components) return;
  const { EventBus, PDFFindController, PDFLinkService, PDFViewer } = components;

  // One worker for the page's life: the next document opens without loading it again.
  pdfWorker = new pdfjsLib.PDFWorker();
  eventBus = new EventBus();
  linkService = new PDFLinkService({ eventBus });
  findController = new PDFFindController({ eventBus, linkService,
                                           updateMatchesCountOnProgress: true });
  viewer = new PDFViewer({
    container, viewer: viewerBox, eventBus, linkService, findController,
    textLayerMode: 1,
    annotationMode: pdfjsLib.AnnotationMode.ENABLE,
    annotationEditorMode: pdfjsLib.AnnotationEditorType.DISABLE,
    imageResourcesPath: './images/'
  });
  linkService.setViewer(viewer);

  eventBus.on('pagesinit', () => {
    if (!doc) return;
    setScale(OPEN_SCALE);
    container.scrollTop = 0;
    countBox.textContent = 'of ' + doc.numPages;
    showPageNumber();
    placeTools();
  });
  eventBus.on('pagechanging', () => {
    if (document.activeElement !== pageBox) showPageNumber();
    markThumb();
    if (infoState && infoState.shown) drawInfo();
  });
  eventBus.on('rotationchanging', redrawThumbs);
  eventBus.on('updatefindcontrolstate', e => showFound(e.state, e.matchesCount));
  eventBus.on('updatefindmatchescount', e => showFound(undefined, e.matchesCount));

  openDocument(startUrl);
}
)js";

}  // namespace

std::string buildPdfViewerPage(std::string_view documentAddress, std::string_view libraryAddress,
                               std::string_view workerAddress, std::string_view viewerAddress,
                               std::string_view toolbarArguments) {
  const std::string nonce = makeNonce();
  std::string page = "<!doctype html><html><head><meta charset=\"utf-8\">";
  page += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + pagePolicy(nonce) + "\">";
  page += "<link rel=\"stylesheet\" href=\"./pdf_viewer.css\"><style>";
  for (const StyleRule& rule : kStyleRules) {
    page += rule.selector;
    page += '{';
    page += rule.declarations;
    page += '}';
  }
  page += "</style></head><body>";
  page +=
      "<div id=\"tsln-pdf-side\"><nav id=\"tsln-pdf-outline\"></nav>"
      "<div id=\"tsln-pdf-thumbs\"></div></div>";
  page +=
      "<div id=\"tsln-pdf-container\" tabindex=\"-1\" data-tsln-keyboard>"
      "<div id=\"tsln-pdf-viewer\" class=\"pdfViewer\"></div></div>";
  page += "<div id=\"tsln-pdf-msg\"></div>";
  page +=
      "<div id=\"tsln-pdf-locked\"><div>This PDF is protected by a password.</div>"
      "<button id=\"tsln-pdf-unlock\">Enter Password&hellip;</button></div>";
  page += "<div id=\"tsln-pdf-info\"></div>";
  page += toolbar();
  page += "<script nonce=\"" + nonce + "\">";
  page += kClassicScript;
  page += "</script><script type=\"module\" nonce=\"" + nonce + "\">";
  page += fmt::format(
      "\nconst DOCUMENT_URL = '{}';\nconst LIBRARY_URL = '{}';\n"
      "const WORKER_URL = '{}';\nconst VIEWER_URL = '{}';\n",
      documentAddress, libraryAddress, workerAddress, viewerAddress);
  page += kModuleScript;
  page += "\nwindow.tslPdfToolbarAt(";
  page += toolbarArguments;
  page += ");\nstart();\n</script></body></html>";
  return page;
}

}  // namespace tsl
