// The panel's column with the notice strip and the status rows under the view: the summary
// with the free space, the tree's path field, and the rules between them.
#include "panel/panel_chrome.h"

#include "panel/panel.h"

#include "panel/elide.h"
#include "panel/panel_chrome_rows.h"

#include "core/font_zoom.h"
#include "core/preferences.h"
#include "core/text.h"
#include "ui/colours.h"
#include "ui/ui_fonts.h"
#include "views/tree_view.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace tsl {

namespace {

// The thin rules scale with whole multiples of the resolution, never thinner than a pixel.
int ruleUnit(const wxWindow* window) {
  // A display at 144 DPI gives a scale of 1.5, which floors to 1; 192 DPI gives 2, or 1 when the
  // content scale factor is 2 and a window unit already covers two pixels. The tiny addition keeps
  // a scale a hair under a whole number from losing a whole step.
  const double scale = window->GetDPI().y / 96.0;
  const int q = static_cast<int>(std::floor(scale + 0.000001) / window->GetContentScaleFactor());
  return std::max(1, q);
}

wxColour noticeColour() {
  return blendColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                     wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT), 0.08);
}

}  // namespace

// Builds the top of the column: the header, then the notice strip. buildStatusRows appends its
// rows to the same column_, so this has to run first.
wxBoxSizer* PanelChrome::buildColumn() {
  column_ = new wxBoxSizer(wxVERTICAL);
  buildHeader();

  notice_ = makeChromePanel(&panel_);
  // wxAutoBufferedPaintDC, used in onNoticePaint, needs this background style. Nothing is erased
  // beforehand, so the paint handler has to fill the whole strip itself.
  notice_->SetBackgroundStyle(wxBG_STYLE_PAINT);
  notice_->SetBackgroundColour(noticeColour());
  sizeNoticeStrip();
  notice_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { onNoticePaint(); });
  column_->Add(notice_, 0, wxEXPAND | wxLEFT | wxRIGHT, panel_.FromDIP(4));
  // Window and sizer item both start hidden, matching the empty notice text; showNotice compares
  // against the window's state and switches the two together.
  notice_->Hide();
  column_->Hide(notice_);
  return column_;
}

// Appends the rows from top to bottom: separator, summary, tree path, tab rule. Summary and tree
// path both exist from here on, and showRowsForPresentation picks the one that is seen.
void PanelChrome::buildStatusRows(wxWindow* viewWindow) {
  const wxColour listText = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  const auto addRow = [this](wxWindow* window, int flags) {
    return addChromeRow(panel_, *column_, spacers_, window, flags);
  };

  separator_ = makeChromePanel(&panel_);
  // The separator is two rule units thick, the tab rule below one; dpiChanged repeats both sizes
  // and has to stay in step with them.
  separator_->SetMinSize(wxSize(-1, 2 * ruleUnit(&panel_)));
  separator_->SetBackgroundColour(wxColour(128, 128, 128));
  separatorRow_ = addRow(separator_, wxLEFT | wxRIGHT);

  statusPanel_ = makeChromePanel(&panel_);
  auto* statusSizer = new wxBoxSizer(wxHORIZONTAL);
  // Rewritten at every cursor move: as the path in the header, it keeps the width its row gives
  // it rather than measuring each new text.
  statusLabel_ = makeChromeLabel(statusPanel_, wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE);
  // The small minimum lets the text give way in a narrow panel, while its proportion of 1 hands it
  // the width that the free space label leaves over.
  statusLabel_->SetMinSize(wxSize(panel_.FromDIP(16), -1));
  freeLabel_ = makeChromeLabel(statusPanel_, 0);
  statusLabel_->SetForegroundColour(listText);
  freeLabel_->SetForegroundColour(listText);
  statusSizer->Add(statusLabel_, 1, wxALIGN_CENTER_VERTICAL | wxALL, panel_.FromDIP(4));
  statusSizer->Add(freeLabel_, 0, wxALIGN_CENTER_VERTICAL | wxALL, panel_.FromDIP(4));
  statusPanel_->SetSizer(statusSizer);
  statusRow_ = addRow(statusPanel_, wxLEFT | wxRIGHT | wxBOTTOM);

  treeStatusPanel_ = makeChromePanel(&panel_);
  auto* treeSizer = new wxBoxSizer(wxHORIZONTAL);
  treeStatusField_ =
      new wxTextCtrl(treeStatusPanel_, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                     wxTE_READONLY | wxBORDER_NONE, wxDefaultValidator, "text");
  treeStatusField_->SetForegroundColour(listText);
  // A click puts the keyboard into this field, so the tree's copy keys have to work from here too:
  // Ctrl+E, Ctrl+F and Ctrl+U pass forms 0, 1 and 2 to the tree, with Alt as a separate flag.
  // Escape gives the keyboard back to the view.
  treeStatusField_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
      panel_.focusView();
      return;
    }
    const int form = event.GetKeyCode() == 'E'   ? 0
                     : event.GetKeyCode() == 'F' ? 1
                     : event.GetKeyCode() == 'U' ? 2
                                                 : -1;
    if (form >= 0 && event.ControlDown() && !event.ShiftDown()) {
      if (TreeView* tree = panel_.treeView()) {
        tree->copyMarkedText(form, event.AltDown());
        return;
      }
    }
    // Reached by the remaining keys, and by the copy keys when there is no tree: the text control
    // handles them itself, such as Ctrl+C on a selection.
    event.Skip();
  });
  treeStatusField_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
    panel_.activateThis();
    // Kept for the release, which tells a click from a drag by the distance between the two
    // points.
    treeFieldPress_ = event.GetPosition();
    event.Skip();
  });
  treeStatusField_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    const wxPoint moved = event.GetPosition() - treeFieldPress_;
    // A click without a drag selects the whole path, ready to copy.
    if (std::abs(moved.x) <= panel_.FromDIP(3) && std::abs(moved.y) <= panel_.FromDIP(3)) {
      // Deferred until the control has finished its own handling of the release, which could
      // otherwise undo the selection.
      panel_.CallAfter([this] { treeStatusField_->SelectAll(); });
    }
    event.Skip();
  });
  treeSizer->Add(treeStatusField_, 1, wxALIGN_CENTER_VERTICAL | wxALL, panel_.FromDIP(4));
  treeStatusPanel_->SetSizer(treeSizer);
  treeStatusRow_ = addRow(treeStatusPanel_, wxLEFT | wxRIGHT | wxBOTTOM);

  tabRule_ = new wxWindow(&panel_, wxID_ANY);
  tabRule_->SetMinSize(wxSize(-1, ruleUnit(&panel_)));
  tabRule_->SetBackgroundColour(wxColour(128, 128, 128));
  addRow(tabRule_, wxLEFT | wxRIGHT | wxBOTTOM);
  colourStatusRows(viewWindow);
}

// Without a view, or with one whose colour is not valid, the list's system colour stands in. The
// text field is coloured along with its panel because it paints its own background.
void PanelChrome::colourStatusRows(wxWindow* viewWindow) {
  wxColour back = viewWindow ? viewWindow->GetBackgroundColour() : wxColour();
  if (!back.IsOk()) back = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  for (wxWindow* w :
       std::initializer_list<wxWindow*>{statusPanel_, treeStatusPanel_, treeStatusField_}) {
    if (w) w->SetBackgroundColour(back);
  }
}

// In the tree presentation the path row and separator show whatever summaryLine says; elsewhere
// the separator and the summary both depend on it. Apart from the header nothing is laid out here,
// so the column follows at its next layout.
void PanelChrome::showRowsForPresentation() {
  const bool tree = panel_.presentation() == Presentation::Tree;
  if (expandButton_) expandButton_->Show(tree);
  if (collapseButton_) collapseButton_->Show(tree);
  if (header_) header_->Layout();
  if (separatorRow_) column_->Show(separatorRow_, tree || summaryLine, true);
  if (statusRow_) column_->Show(statusRow_, !tree && summaryLine, true);
  if (treeStatusRow_) column_->Show(treeStatusRow_, tree, true);
}

void PanelChrome::sizeNoticeStrip() {
  if (!notice_) return;
  const int charHeight = notice_->GetCharHeight();
  // Room for three lines with their gaps, and a margin above and below. At 96 DPI with a character
  // height of 16 that is 48 + 6 + 12 = 66.
  notice_->SetMinSize(wxSize(-1, 3 * charHeight + 3 * panel_.FromDIP(2) + 2 * panel_.FromDIP(6)));
}

void PanelChrome::onNoticePaint() {
  wxAutoBufferedPaintDC dc(notice_);
  dc.SetBackground(wxBrush(notice_->GetBackgroundColour()));
  dc.Clear();
  // The return comes after the clearing, as an empty strip still has to be filled.
  if (noticeText_.empty()) return;
  const int points = notice_->GetFont().GetPointSize();
  // Font and line height are kept between paints and made anew when the size or face changes, or
  // after dpiChanged has dropped the font. The height is measured once the new font is in the DC.
  if (points != noticePoints_ || monoFaceName() != noticeFace_ || !noticeFont_.IsOk()) {
    noticePoints_ = points;
    noticeFace_ = monoFaceName();
    noticeFont_ = makeMonoFont(points);
    dc.SetFont(noticeFont_);
    noticeLineHeight_ = dc.GetCharHeight();
  } else {
    dc.SetFont(noticeFont_);
  }
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
  const wxArrayString lines = wxSplit(noticeText_, '\n');
  const wxSize client = notice_->GetClientSize();
  const int lineHeight = noticeLineHeight_ + panel_.FromDIP(2);
  const int room = client.x - panel_.FromDIP(16);
  // Centres the block of lines: in a strip 66 high with lines of 18, two lines start at 15 and
  // three at 6.
  int y = (client.y - static_cast<int>(lines.size()) * lineHeight) / 2;
  // The last text measured is the one shown: laying it out again would double the cost of a
  // strip that is repainted with every step of a search.
  wxString measured;
  int measuredWidth = 0;
  const auto measure = [&](const wxString& text) {
    measured = text;
    measuredWidth = dc.GetTextExtent(text).x;
    return measuredWidth;
  };
  for (const wxString& whole : lines) {
    const wxString line = elideFromStart(whole, room, measure);
    // If the line returned is not the text measured last, its width is taken here, so the centring
    // does not depend on how the eliding went.
    const int width = line == measured ? measuredWidth : dc.GetTextExtent(line).x;
    dc.DrawText(line, (client.x - width) / 2, y);
    y += lineHeight;
  }
}

// An empty text hides the strip. The panel is laid out just when the visibility changes; a new
// text in a visible strip costs one repaint, since the height does not depend on it.
void PanelChrome::showNotice(const wxString& text) {
  if (!notice_ || !column_ || !column_->GetItem(notice_)) return;
  noticeText_ = text;
  const bool show = !text.empty();
  if (notice_->IsShown() != show) {
    notice_->Show(show);
    column_->Show(notice_, show);
    panel_.Layout();
  }
  if (show) notice_->Refresh();
}

void PanelChrome::showStatus(const wxString& text) {
  statusText_ = text;
  updateStatusLine();
}

// The filter status is updated even when the text is the same, because a change of tab or filter
// can leave the text as it was.
void PanelChrome::updateStatusLine() {
  if (!statusLabel_) return;
  const wxString text = statusText_;
  // As text, not as a label: a name's "&" is no keyboard mnemonic.
  if (statusLabel_->GetLabelText() != text) statusLabel_->SetLabelText(text);
  updateFilterStatus();
}

void PanelChrome::syncTreePath() {
  if (!treeStatusField_) return;
  const TreeView* tree = panel_.treeView();
  const wxString text = tree ? displayFileName(tree->statusText()) : wxString();
  // An unchanged path is not written again, which keeps the user's selection in the field.
  // ChangeValue sends no text event, unlike SetValue.
  if (treeStatusField_->GetValue() != text) treeStatusField_->ChangeValue(text);
}

wxString PanelChrome::freeSpaceText() const {
  return freeLabel_ ? freeLabel_->GetLabel() : wxString();
}

void PanelChrome::applyFontScale() {
  applyHeaderColours();
  const int points = scaledPointSize(FontScope::Panels, basePointSize());
  for (wxWindow* w : std::initializer_list<wxWindow*>{statusLabel_, freeLabel_, treeStatusField_}) {
    if (!w) continue;
    // Starting from the control's own font changes the size and keeps its face and weight.
    wxFont font = w->GetFont();
    font.SetPointSize(points);
    w->SetFont(font);
  }
}

void PanelChrome::applySystemColours() {
  applyHeaderColours();
  const wxColour back = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  if (statusLabel_ && statusLabel_->GetParent())
    statusLabel_->GetParent()->SetBackgroundColour(back);
  for (wxWindow* w : std::initializer_list<wxWindow*>{statusLabel_, freeLabel_}) {
    if (w) w->SetForegroundColour(text);
  }
  if (treeStatusField_) {
    if (treeStatusField_->GetParent()) treeStatusField_->GetParent()->SetBackgroundColour(back);
    treeStatusField_->SetBackgroundColour(back);
    treeStatusField_->SetForegroundColour(text);
  }
  // The notice strip was tinted from the colours at construction; a theme switch would leave
  // it standing out in the old ones.
  if (notice_) notice_->SetBackgroundColour(noticeColour());
}

void PanelChrome::dpiChanged() {
  // A new resolution can leave point size and face as they were, so the cached font and its line
  // height would pass for current; an invalid font makes the next paint rebuild both.
  noticeFont_ = wxFont();
  sizeNoticeStrip();
  applyHeaderColours();
  // Both rules are used without a check, so buildStatusRows has to have run before.
  separator_->SetMinSize(wxSize(-1, 2 * ruleUnit(&panel_)));
  tabRule_->SetMinSize(wxSize(-1, ruleUnit(&panel_)));
  lastMargin_ = -1;
  panel_.CallAfter([this] { alignHeaderToScrollBar(); });
}

}  // namespace tsl
