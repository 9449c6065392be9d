// What the PDF viewer page posts and what the file view tells it. The page is the program's
// own, but it shows documents from anywhere: an address it asks to open goes out only to a web
// browser or a mail program, and a password is handed only to the page that asked for it.
#include "core/font_zoom.h"
#include "core/format.h"
#include "core/format_size.h"
#include "core/preferences.h"
#include "core/text.h"
#include "platform/launch.h"
#include "preview/file_view_web.h"
#include "preview/web_page_presenter.h"
#include "textview/whole_text_copy.h"
#include "ui/clipboard.h"
#include "ui/confirm_dialog.h"
#include "ui/ui_fonts.h"
#include "viewers/image_view.h"

#include <wx/display.h>
#include <wx/filename.h>
#include <wx/textdlg.h>
#include <wx/toplevel.h>
#include <wx/uri.h>
#include <wx/utils.h>

#include <fmt/format.h>

#include <charconv>
#include <memory>
#include <string>

namespace tsl {

namespace {

// The whole text as a decimal integer; nothing else may follow or precede it.
template <class Number>
bool readWhole(const wxString& text, Number& value) {
  const std::string digits = toUtf8(text);
  const char* end = digits.data() + digits.size();
  const auto [at, error] = std::from_chars(digits.data(), end, value);
  return error == std::errc() && at == end && !digits.empty();
}

// An address as a message names it: at most kShownAddressLength characters, the middle given
// up for "…" when it is longer, so that the scheme, the host and the end stay readable.
constexpr std::size_t kShownAddressLength = 120;

wxString shortenedAddress(const wxString& address) {
  if (address.length() <= kShownAddressLength) return address;
  const std::size_t tail = (kShownAddressLength - 1) / 3;
  const std::size_t head = kShownAddressLength - 1 - tail;
  return address.Left(head) + wxUniChar(0x2026) + address.Right(tail);
}

}  // namespace

void WebPagePresenter::sendToPdfPage(const std::string& script) {
  if (webPage && pdfShown) webPage->runPageScript(script);
}

bool WebPagePresenter::onPdfMessage(const wxString& text) {
  if (!text.StartsWith("pdf:")) return false;
  if (!webPage || !pdfShown) return true;
  const wxString rest = text.Mid(4);
  const wxString command = rest.BeforeFirst(':');
  const wxString args = rest.Contains(":") ? rest.AfterFirst(':') : wxString();
  const wxString first = args.BeforeFirst(':');
  const wxString second = args.Contains(":") ? args.AfterFirst(':') : wxString();

  if (command.StartsWith("copy")) {
    onPdfCopyMessage(command, args);
  } else if (command == "actual") {
    wxSize ppi;
    const int display = wxDisplay::GetFromWindow(webView);
    if (display != wxNOT_FOUND) ppi = wxDisplay(static_cast<unsigned>(display)).GetPPI();
    const double perInch =
        actualPixelsPerInch(ppi, webView->GetContentScaleFactor(), webView->GetDPIScaleFactor());
    sendToPdfPage(fmt::format("window.tslPdfActualSize({:.4f})", perInch));
  } else if (command == "ready") {
    std::int64_t count = 0;
    pdfByteCount = readWhole(args, count) && count > 0 ? count : 0;
    sendPdfInfo();
  } else if (command == "drawn" || command == "failed") {
    if (command == "drawn") logDebug("PDF page {} drawn", toUtf8(first));
    // Its process has delivered the page: drawing it on screen waits for nothing now.
    pdfDrawn = true;
    webPage->holdDrawing(false);
  } else if (command == "page") {
    logDebug("PDF page {} shown", toUtf8(first));
  } else if (command == "info") {
    imageInfoShown = !imageInfoShown;
    sendPdfInfo();
  } else if (command == "infopos") {
    int x = 0;
    int y = 0;
    if (readWhole(first, x) && readWhole(second, y)) {
      imageInfoX = x;
      imageInfoY = y;
    }
  } else if (command == "find") {
    pdfFindOpen = first == "1";
    pdfFindHasText = second == "1";
  } else if (command == "open") {
    const wxString scheme = wxURI(args).GetScheme().Lower();
    if (scheme == "http" || scheme == "https" || scheme == "mailto") {
      // A document's link is handed over as it is, to the program registered for its scheme:
      // the program itself never contacts the host a document names. The desktop's lookup and
      // the launch take a worker's time, not the window's.
      const std::weak_ptr<bool> viewAlive = view_.viewAlive();
      openAddressWithSchemeProgramInBackground(
          toUtf8(args), [this, viewAlive, scheme, address = args](AddressOpening opened) {
            if (opened == AddressOpening::Started || viewAlive.expired()) return;
            // An address of any length is named, cut in its middle, in a box that fits a screen.
            const std::string shown = toUtf8(shortenedAddress(address));
            const std::string message =
                opened == AddressOpening::NoProgram
                    ? fmt::format(
                          "No program is registered to open {} addresses, so this link "
                          "was not opened:\n\n{}",
                          toUtf8(scheme), shown)
                    : fmt::format(
                          "The program registered for {} addresses could not be started, "
                          "so this link was not opened:\n\n{}",
                          toUtf8(scheme), shown);
            tellLinkNotOpened(fromUtf8(message));
          });
    } else {
      wxBell();
    }
  } else if (command == "password") {
    unsigned long leading = 0;
    const std::string reasonText = toUtf8(first);
    const auto [at, error] =
        std::from_chars(reasonText.data(), reasonText.data() + reasonText.size(), leading);
    const int reason = error == std::errc() && at != reasonText.data() && leading <= 1000
                           ? static_cast<int>(leading)
                           : 1;
    const bool asked = second == "1";
    // The page's own password screen is what it shows now.
    webPage->holdDrawing(false);
    // In a panel the page keeps its own password screen until its button is pressed: moving
    // the cursor over a locked document must not stop the user with a dialog.
    if (asked || reason == 2 || view_.viewFontScope() == FontScope::Viewers)
      view_.viewWindow().CallAfter([this, reason] { askPdfPassword(reason); });
  }
  return true;
}

void WebPagePresenter::onPdfCopyMessage(const wxString& command, const wxString& args) {
  const auto ended = [this](const wxString& notice) {
    pdfCopyText.reset();
    pdfCopyAsked = false;
    view_.copyNotice(notice);
  };
  // Nothing copied: a middle click must not paste the part of the document the engine selected
  // either, as a text's refused copy leaves the primary selection empty.
  const auto refused = [&](const wxString& notice) {
    withdrawPrimary();
    ended(notice);
  };
  logDebug("PDF copy: {}", toUtf8(command));
  if (command == "copy") {
    pdfCopyAsked = true;
    view_.copyNotice("Copying the whole text");
    sendToPdfPage(fmt::format("window.tslPdfCopyText({})", kWholeCopyLimit));
  } else if (command == "copying") {
    int percent = 0;
    if (pdfCopyAsked && readWhole(args, percent) && percent >= 0 && percent <= 100)
      view_.copyNotice(wxString::Format("Copying the whole text: %d%%", percent));
  } else if (command == "copybegin") {
    pdfCopyText = std::make_unique<std::string>();
    std::int64_t bytes = 0;
    if (readWhole(args, bytes) && bytes > 0 && bytes <= kWholeCopyLimit)
      pdfCopyText->reserve(static_cast<std::size_t>(bytes));
  } else if (command == "copyend") {
    if (!pdfCopyText) return;
    // Shared, not copied: the clipboard and the primary selection hand out these bytes.
    auto text = std::make_shared<const std::string>(std::move(*pdfCopyText));
    if (static_cast<std::int64_t>(text->size()) > kWholeCopyLimit) {
      refused(wxString::Format("Nothing was copied: the text is larger than %d MiB",
                               static_cast<int>(kWholeCopyLimit >> 20)));
    } else if (text->empty()) {
      refused("Nothing was copied: the document has no text");
    } else {
      offerUtf8TextAsPrimary({text, *text});
      ended(copyUtf8TextToClipboard(SharedUtf8Text{text, *text})
                ? wxString()
                : wxString("Nothing was copied: the clipboard cannot be opened"));
    }
  } else if (command == "copytoolarge") {
    refused(wxString::Format("Nothing was copied: the text is larger than %d MiB",
                             static_cast<int>(kWholeCopyLimit >> 20)));
  } else if (command == "copyfailed") {
    refused("Nothing was copied: the document's text could not be read");
  }
}

void WebPagePresenter::sendPdfInfo() {
  if (!webPage || !pdfShown) return;
  const wxFont font = makeMonoFont(scaledPointSize(view_.viewFontScope(), basePointSize()));
  // Points to CSS pixels; the page's pixels already carry the screen's scale.
  const double size = font.GetFractionalPointSize() * 4.0 / 3.0;
  std::string state = fmt::format(
      R"({{"shown":{},"x":{},"y":{},"inset":14,"pad":12,"slop":3,"opacity":0.82,)"
      R"("font":{},"size":{})",
      imageInfoShown ? "true" : "false", imageInfoPlaced() ? imageInfoX : -1,
      imageInfoPlaced() ? imageInfoY : -1, jsonString(toUtf8(font.GetFaceName())), size);
  if (pdfByteCount > 0) {
    wxString fileSize = formatByteSize(pdfByteCount);
    if (pdfByteCount >= 10240) fileSize += " (" + formatCount(pdfByteCount) + " bytes)";
    state += R"(,"fileSize":)" + jsonString(toUtf8(fileSize));
  }
  state += '}';
  sendToPdfPage("window.tslPdfInfo && window.tslPdfInfo(" + state + ")");
}

void WebPagePresenter::tellLinkNotOpened(const wxString& message) {
  const std::weak_ptr<bool> viewAlive = view_.viewAlive();
  ConfirmDialog::ask(wxGetTopLevelParent(&view_.viewWindow()), message, {"OK"}, 0, 0);
  if (!viewAlive.expired() && pdfPageActive()) view_.focusView();
}

void WebPagePresenter::askPdfPassword(int reason) {
  if (!webPage || !pdfShown) return;
  const wxString shown = !view_.shownMemberName().empty() ? view_.shownMemberName()
                         : !view_.shownName().empty()     ? view_.shownName()
                                                      : wxFileName(view_.shownPath()).GetFullName();
  const std::string shownName = toUtf8(shown);
  const wxString message =
      fromUtf8(reason == 2 ? fmt::format("That password did not open {}.", shownName)
                           : fmt::format("{} is protected by a password.", shownName));
  // The dialog's loop may show another file, or close the window, before it returns.
  const std::weak_ptr<bool> viewAlive = view_.viewAlive();
  const std::int64_t askedFor = view_.viewGeneration();
  wxPasswordEntryDialog dialog(wxGetTopLevelParent(&view_.viewWindow()), message, "Password",
                               wxString(), wxOK | wxCANCEL | wxCENTRE, wxDefaultPosition);
  const int answer = dialog.ShowModal();
  if (viewAlive.expired() || !webPage || !pdfShown || view_.viewGeneration() != askedFor) return;
  sendToPdfPage(answer == wxID_OK
                    ? "window.tslPdfPassword(" + jsonString(toUtf8(dialog.GetValue())) + ")"
                    : std::string("window.tslPdfPassword(null)"));
  view_.focusView();
}

}  // namespace tsl
