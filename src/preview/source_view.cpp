#include "preview/source_view.h"

#include "core/format.h"
#include "textview/styled_text.h"
#include "views/scroll_steps.h"

#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsl {

namespace {

// The minimap's zone in the source view.
const wxColour kSourceMapAccent(60, 166, 196);

}  // namespace

wxSize sourceViewSize(const SourceMetrics& metrics, std::int32_t longestLine,
                      const std::vector<PreparedPreview::LineLengthCount>& lineLengths) {
  const std::int64_t charWidth = std::max(metrics.charWidth, 1);
  const std::int64_t columns = std::clamp(longestLine, kSourceMinColumns, kSourceMaxColumns);
  const std::int64_t textWidth =
      std::min<std::int64_t>(metrics.available, metrics.marginWidth + columns * charWidth);
  std::int64_t width = textWidth;
  if (textWidth >= metrics.minimapFrom)
    width = std::min<std::int64_t>(metrics.available, textWidth + metrics.minimapWidth);
  const bool withMap = width >= metrics.minimapFrom;
  const std::int64_t wrapColumns = std::max<std::int64_t>(
      1, (width - metrics.marginWidth - (withMap ? metrics.minimapWidth : 0)) / charWidth);

  // Every sum is capped where the height is capped anyway: a histogram held in memory may
  // describe more rows than any count could hold.
  std::int64_t rows = 0;
  for (const auto& entry : lineLengths) {
    if (entry.count <= 0) continue;
    const std::int64_t length = std::max<std::int32_t>(entry.length, 0);
    const std::int64_t perLine =
        std::max<std::int64_t>(1, (length + wrapColumns - 1) / wrapColumns);
    if (perLine > (INT_MAX - rows) / entry.count) {
      rows = INT_MAX;
      break;
    }
    rows += perLine * entry.count;
  }
  rows = std::max(rows, kSourceMinRows);
  const std::int64_t height =
      std::min<std::int64_t>(rows * std::max(metrics.lineHeight, 1), INT_MAX);
  // A window narrower than its margin would still ask for a size, never for "none".
  return {static_cast<int>(std::max<std::int64_t>(width, 1)), static_cast<int>(height)};
}

bool sourceWraps(std::int64_t bytes, std::int64_t lines) {
  return bytes <= kSourceWrapBytes && lines <= kSourceWrapLines;
}

int availableSourceWidth(const wxWindow* view) {
  const wxWindow* top = wxGetTopLevelParent(const_cast<wxWindow*>(view));
  if (top && top->GetParent())
    return top->GetParent()->GetSize().GetWidth() * 3 / 4 - view->FromDIP(64);
  int display = wxDisplay::GetFromWindow(view);
  if (display == wxNOT_FOUND) display = 0;
  return wxDisplay(static_cast<unsigned>(display)).GetClientArea().GetWidth() - view->FromDIP(64) -
         2 * view->FromDIP(48);
}

SourcePane::SourcePane(wxWindow* parent, std::function<void(std::int64_t caret)> onClick)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "panel"),
      control_(
          new wxStyledTextCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "stcwindow")) {
  // Scrolled by its own bar, once the map is hidden: an overlay bar fading in and out after a
  // jump to the end repainted every line on screen some sixty times. The end stays in view
  // when a wide last line brings the horizontal bar.
  keepScrollBarsBesideText(control_);
  // The bar beside the text stays on screen, so it reaches as far as the widest line drawn so
  // far and no further: an unwrapped text of short lines shows none.
  control_->SetScrollWidthTracking(true);
  // A preview is read, not edited: no caret to suggest otherwise.
  control_->SetCaretWidth(0);
  // Nor a blink: each one paints the caret's line again, and a line of thousands of combining
  // marks costs tens of milliseconds to draw, twice a second for as long as the view has the
  // keyboard.
  control_->SetCaretPeriod(0);
  control_->SetCaretLineVisible(false);
  control_->SetMarginType(0, wxSTC_MARGIN_NUMBER);
  control_->SetMarginWidth(1, 0);
  control_->SetMarginWidth(2, 0);
  control_->SetWrapMode(wxSTC_WRAP_WORD);
  control_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    if (handleReadOnlyKey(control_, event)) return;
    if (extendSelectionQuietly(control_, event)) {
      offerUtf8TextAsPrimary(selectedText());
      return;
    }
    if (event.GetModifiers() == wxMOD_CONTROL) {
      const int code = event.GetKeyCode();
      if (code == 'A') {
        selectWholeText();
        return;
      }
      if ((code == 'C' || code == WXK_INSERT || code == WXK_NUMPAD_INSERT) && copySelection())
        return;
    }
    event.Skip();
  });
  // A selection made with the mouse is offered from the text's own bytes once made.
  selectWithMouseQuietly(control_, [this] { offerUtf8TextAsPrimary(selectedText()); });
  // The next search starts where the user clicked.
  control_->Bind(wxEVT_LEFT_UP, [this, onClick = std::move(onClick)](wxMouseEvent& event) {
    event.Skip();
    if (onClick) onClick(cuts_.toText(control_->GetCurrentPos()));
  });
  // The control's menu copies and selects as the keys do.
  control_->Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
    if (event.GetId() == kMenuSelectAllCommand) {
      selectWholeText();
      return;
    }
    if (event.GetId() != kMenuCopyCommand || !copySelection()) event.Skip();
  });
  // A copy left to the control passes here: the line feeds put in at the cuts are no part of the
  // text, and the control's own copy would turn every line end into the system's.
  control_->Bind(wxEVT_STC_CLIPBOARD_COPY, [this](wxStyledTextEvent& event) {
    event.Skip();
    const SharedUtf8Text text = selectedText();
    if (!text.text.empty()) event.SetString(wxString::FromUTF8(text.text.data(), text.text.size()));
  });
  // A selection made with the mouse the control offers as the primary selection itself, as it
  // shows it: where it spans a cut, the text's own bytes are offered instead.
  control_->Bind(wxEVT_STC_UPDATEUI, [this](wxStyledTextEvent& event) {
    event.Skip();
    if ((event.GetUpdated() & wxSTC_UPDATE_SELECTION) && !cuts_.empty()) offerSelectionAsPrimary();
  });
  // For tests of the program, which can read its debug log but not its controls.
  control_->Bind(wxEVT_STC_UPDATEUI, [this](wxStyledTextEvent& event) {
    event.Skip();
    if (!debugLoggingEnabled()) return;
    const int first = control_->DocLineFromVisible(control_->GetFirstVisibleLine());
    const int last = control_->DocLineFromVisible(control_->GetFirstVisibleLine() +
                                                  std::max(control_->LinesOnScreen() - 1, 0));
    const int count = control_->GetLineCount();
    if (first == loggedFirst_ && last == loggedLast_ && count == loggedCount_) return;
    loggedFirst_ = first;
    loggedLast_ = last;
    loggedCount_ = count;
    logDebug("source pane shows lines {}..{} of {}", first + 1, last + 1, count);
  });
  SetSizer(miniMap_.create(this, control_, kSourceMapAccent));
  // The pane fills the file view, so its width is the view's.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    miniMap_.fitWidth(GetClientSize().GetWidth());
  });
}

void SourcePane::showDocument(void* document, const SourceLanguage& language, FontScope scope,
                              DisplayCuts cuts, std::shared_ptr<const std::string> text) {
  cuts_ = std::move(cuts);
  text_ = std::move(text);
  // Each text says what it shows from its first screen on, even where the last one said the same.
  loggedFirst_ = loggedLast_ = loggedCount_ = -1;
  // The control takes its own reference; the one the loader handed over is let go at once.
  control_->SetDocPointer(document);
  if (document) control_->ReleaseDocument(document);
  // Set before the first idle time, in which the control would start wrapping.
  control_->SetWrapMode(sourceWraps(control_->GetLength(), control_->GetLineCount())
                            ? wxSTC_WRAP_WORD
                            : wxSTC_WRAP_NONE);
  control_->ScrollToLine(0);
  control_->SetScrollWidth(1);
  control_->SetCodePage(wxSTC_CP_UTF8);
  // A text of cut lines is shown plain: colouring a line of megabytes styles all of it at a
  // jump to the end, and its dense runs of colours cost every paint more than the rows do.
  const SourceLanguage shownAs = cuts_.empty() ? language : SourceLanguage{};
  control_->SetLexer(shownAs.lexer);
  if (shownAs.keywords) control_->SetKeyWords(0, wxString::FromUTF8(shownAs.keywords));
  applySyntaxStyles(control_, shownAs.lexer, scope);
  control_->SetReadOnly(true);
  const wxString widest = "_" + wxString::Format("%d", control_->GetLineCount());
  control_->SetMarginWidth(0,
                           cuts_.empty() ? control_->TextWidth(wxSTC_STYLE_LINENUMBER, widest) : 0);
  miniMap_.shareDocument();
  miniMap_.syncStyles();
  // A pane kept for the next text may show it without a new first screen to tell of.
  logDebug("source pane given a text of {} bytes", text_ ? text_->size() : 0);
}

SharedUtf8Text SourcePane::textBetween(int from, int to) const {
  if (to <= from) return {};
  if (text_) {
    const std::int64_t start = cuts_.toText(from);
    const std::int64_t end = cuts_.toText(to);
    const auto size = static_cast<std::int64_t>(text_->size());
    if (start >= 0 && start <= end && end <= size) {
      return {text_, std::string_view(*text_).substr(static_cast<std::size_t>(start),
                                                     static_cast<std::size_t>(end - start))};
    }
  }
  // Read back out of the control: a text shown without the one kept for copies is small.
  const wxCharBuffer shown = control_->GetTextRangeRaw(from, to);
  auto copy = std::make_shared<const std::string>(
      cuts_.textOf(std::string_view(shown.data(), shown.length()), from));
  const std::string_view view = *copy;
  return {std::move(copy), view};
}

SharedUtf8Text SourcePane::selectedText() const {
  if (!control_->SelectionIsRectangle() && control_->GetSelections() <= 1)
    return textBetween(control_->GetSelectionStart(), control_->GetSelectionEnd());
  // A rectangle: its part of each row, top to bottom, each followed by a line feed, as the
  // control's own copy gives them.
  std::vector<std::pair<int, int>> rows;
  for (int n = 0; n < control_->GetSelections(); ++n)
    rows.emplace_back(control_->GetSelectionNStart(n), control_->GetSelectionNEnd(n));
  std::sort(rows.begin(), rows.end());
  auto joined = std::make_shared<std::string>();
  for (const auto& [from, to] : rows) {
    joined->append(textBetween(from, to).text);
    joined->push_back('\n');
  }
  const std::string_view view = *joined;
  return {std::move(joined), view};
}

void SourcePane::offerSelectionAsPrimary() {
  const int from = control_->GetSelectionStart();
  const int to = control_->GetSelectionEnd();
  // Only a selection that spans a cut differs from what the control offered.
  if (to <= from || cuts_.toText(to) - cuts_.toText(from) == to - from) return;
  offerUtf8TextAsPrimary(selectedText());
}

void SourcePane::selectWholeText() {
  selectAllQuietly(control_);
  offerUtf8TextAsPrimary(selectedText());
}

bool SourcePane::copySelection() {
  SharedUtf8Text text = selectedText();
  if (text.text.empty()) return false;
  copyUtf8TextToClipboard(std::move(text));
  return true;
}

SourceMetrics SourcePane::metrics(int available) const {
  SourceMetrics m;
  m.charWidth = std::max(control_->TextWidth(wxSTC_STYLE_DEFAULT, "0"), 1);
  m.lineHeight = control_->TextHeight(0);
  m.marginWidth = control_->GetMarginWidth(0);
  m.available = available;
  m.minimapFrom = FromDIP(MiniMapPane::kShownFromWidth);
  m.minimapWidth = FromDIP(MiniMapPane::kMapWidth);
  return m;
}

}  // namespace tsl
