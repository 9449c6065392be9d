/*
 * Builds the HTML of the PDF viewer page as one string, ready to be served. The page builder draws
 * a nonce, writes the policy that names it, then appends the style rules, the empty panels, the
 * tool bar and two scripts bearing the same nonce. Styles and buttons are kept as small records of
 * literal text that helpers turn into markup. Nothing is shared between calls, so each page
 * depends only on its arguments and its nonce. The order of the pieces matters: policy before what
 * it governs, elements before scripts, constants before the code that reads them.
 */
#include "preview/prepare/pdf_viewer_page.h"

#include "preview/prepare/local_page.h"
// Generated at configure time from pdf_viewer_polyfills.js and pdf_viewer_page.js beside this
// file: kPdfViewerPolyfills runs before the modules (what the engine lacks for pdf.js, and the
// report of failures that happen before or outside the module's own handling); kPdfViewerScript
// is everything else, with the addresses and the tool bar's home put in front of it as constants.
#include "preview/prepare/pdf_viewer_scripts.h"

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
  // A new device is opened for each page, so no generator state is kept and no seed could repeat a
  // nonce.
  std::random_device random;
  std::string nonce;
  // Each draw gives 32 bits, padded to eight hex digits: 0x1a2b becomes "00001a2b". Four draws
  // therefore make exactly 32 characters, 128 bits, and hex digits need no escaping in the policy
  // or in an attribute.
  for (int i = 0; i < 4; ++i) nonce += fmt::format("{:08x}", static_cast<std::uint32_t>(random()));
  return nonce;
}

// Returns the policy as one line. It uses single quotes only, because the page puts it inside a
// double-quoted content attribute. Whatever has no directive of its own, such as media or frames,
// falls back to default-src and is refused; form-action and base-uri do not fall back, so they are
// closed by name. Inline styles have to be allowed for the page's own style element and for the
// style attribute in the "Actual size" icon.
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

// One CSS rule in two parts. The braces are added when the page is built, so neither part may
// contain them, and declarations end with a semicolon by convention.
struct StyleRule {
  const char* selector;
  const char* declarations;
};

// The rules go out in this order, and order decides between selectors of equal weight. The
// disabled button rule follows hover and active, so a disabled button does not light up under the
// pointer; "#tsln-pdf-outline>ul" follows "#tsln-pdf-outline ul" to take the indent off the top
// level alone. The side panel and the container's left edge share one width variable and must keep
// doing so: a 1000px window gives 260px, a 500px one 200px. Parts that are hidden at first are
// shown by a class on the body or on the element.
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

// Text for one button, pasted into markup as it stands. The extra field is further attribute text
// and needs its own leading space, as in " disabled"; icon is the inside of an SVG drawn in a 16
// by 16 box. The pointers are not owned, so their strings must outlive the call to button().
struct ToolButton {
  const char* action;
  const char* title;
  const char* extra;
  const char* icon;
};

constexpr const char* kMagnifier = "<circle cx=\"7\" cy=\"7\" r=\"4.5\"/>";

// Nothing is escaped here, so the fields must already be valid markup, with no double quote in
// action or title. An empty extra closes the tag right after the title. The data-act value is what
// tells one button from another, as buttons carry no id.
std::string button(const ToolButton& b) {
  return fmt::format(
      "<button data-act=\"{}\" title=\"{}\"{}><svg viewBox=\"0 0 16 16\">{}</svg></button>",
      b.action, b.title, b.extra, b.icon);
}

// Assembles the bar as an outer element holding two rows. The second row, for searching, stays
// hidden until the bar has the class tsln-pdf-finding. The tags are opened and closed across
// separate appends, so moving one of these lines can unbalance the markup.
std::string toolbar() {
  const std::string magnifier = kMagnifier;
  // The three composed icons are named locals because the buttons keep only c_str() pointers into
  // them.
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
  // The colon is two strokes only .01 long: the round line caps of the style sheet turn each into
  // a dot, and the wider stroke makes it visible at this size.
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
  // Starts disabled, with a title that holds for a document without an outline, so the button is
  // correct before anything is known of the document.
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
  // Shows page 1 from the start, while the count beside it begins empty.
  out +=
      "<input id=\"tsln-pdf-page\" type=\"text\" inputmode=\"numeric\" autocomplete=\"off\" "
      "spellcheck=\"false\" title=\"Go to page\" value=\"1\">";
  // Closes the first row; the outer element stays open for the search row.
  out += "<span id=\"tsln-pdf-count\"></span></div>";
  out += "<div class=\"tsln-pdf-row\" id=\"tsln-pdf-findrow\">";
  out +=
      "<input id=\"tsln-pdf-find\" type=\"text\" autocomplete=\"off\" spellcheck=\"false\" "
      "placeholder=\"Find in document\">";
  out += button({"prev", "Previous match", "", "<path d=\"M4 10l4-4 4 4\"/>"});
  out += button({"next", "Next match", "", "<path d=\"M4 6l4 4 4-4\"/>"});
  // The label encloses its checkbox, so a click on the words toggles it without a "for" attribute.
  out +=
      "<label class=\"tsln-pdf-check\"><input type=\"checkbox\" id=\"tsln-pdf-case\">Match "
      "case</label>";
  out +=
      "<label class=\"tsln-pdf-check\"><input type=\"checkbox\" id=\"tsln-pdf-word\">Whole "
      "words</label>";
  // Closes the search row and then the bar itself.
  out += "<span id=\"tsln-pdf-found\"></span></div></div>";
  return out;
}

}  // namespace

// The addresses and the tool bar arguments are pasted into script text unchanged. Each address
// must therefore fit between single quotes, without a quote, backslash or line break, and
// toolbarArguments must be a JavaScript argument list; an empty one gives a call without
// arguments.
std::string buildPdfViewerPage(std::string_view documentAddress, std::string_view libraryAddress,
                               std::string_view workerAddress, std::string_view viewerAddress,
                               std::string_view toolbarArguments) {
  // Drawn once and used three times: a script whose nonce differs from the policy's would not run.
  const std::string nonce = makeNonce();
  std::string page = "<!doctype html><html><head><meta charset=\"utf-8\">";
  // A policy in a meta element governs only what comes after it, so it precedes the style sheet
  // and both scripts.
  page += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + pagePolicy(nonce) + "\">";
  // The style element follows the linked sheet, so its rules win over pdf.js's rules of equal
  // weight. The relative address resolves beside the page, and the bundle finds this sheet by name
  // alone, whatever the folder.
  page += "<link rel=\"stylesheet\" href=\"./pdf_viewer.css\"><style>";
  // Each record becomes selector{declarations}, for example "body.tsln-pdf-side
  // #tsln-pdf-side{display:block;}".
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
  // The tabindex of -1 lets a script focus the scrolling container while keeping it out of the Tab
  // order.
  page +=
      "<div id=\"tsln-pdf-container\" tabindex=\"-1\" data-tsln-keyboard>"
      "<div id=\"tsln-pdf-viewer\" class=\"pdfViewer\"></div></div>";
  // Lies over the pages but ignores the pointer, so a message blocks neither clicks nor scrolling.
  page += "<div id=\"tsln-pdf-msg\"></div>";
  // Present in every page but hidden until the body has the class tsln-pdf-locked. It then covers
  // the view, with the tool bar still above it by z-index.
  page +=
      "<div id=\"tsln-pdf-locked\"><div>This PDF is protected by a password.</div>"
      "<button id=\"tsln-pdf-unlock\">Enter Password&hellip;</button></div>";
  page += "<div id=\"tsln-pdf-info\"></div>";
  page += toolbar();
  // A classic inline script runs as soon as it is parsed, while a module waits for the end of
  // parsing. That puts the polyfills ahead of the module and whatever it imports.
  page += "<script nonce=\"" + nonce + "\">";
  page += kPdfViewerPolyfills;
  page += "</script><script type=\"module\" nonce=\"" + nonce + "\">";
  // Only this short piece goes through fmt. The scripts themselves are appended directly, since
  // fmt would take their braces for replacement fields.
  page += fmt::format(
      "\nconst DOCUMENT_URL = '{}';\nconst LIBRARY_URL = '{}';\n"
      "const WORKER_URL = '{}';\nconst VIEWER_URL = '{}';\n",
      documentAddress, libraryAddress, workerAddress, viewerAddress);
  page += kPdfViewerScript;
  // Sits in the same module after the viewer script, which has to have set window.tslPdfToolbarAt
  // and declared start() by then. The bar is placed before start() runs. The leading line break
  // keeps the call out of a line comment that might end the script.
  page += "\nwindow.tslPdfToolbarAt(";
  page += toolbarArguments;
  page += ");\nstart();\n</script></body></html>";
  return page;
}

}  // namespace tsl
