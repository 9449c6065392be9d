#include "ui/select_popup.h"

#include "ui/colours.h"
#include "ui/ui_fonts.h"
#include "ui/window_helpers.h"

#include <fmt/format.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>

namespace tsl {

namespace {

const wxColour& unusableColour() {
  static const wxColour red(208, 43, 43, wxALPHA_OPAQUE);
  return red;
}

}  // namespace

SelectPopup::SelectPopup(wxWindow* parent, Mode mode, const wxColour& colour, HistoryList& history,
                         CountCallback count, DoneCallback done)
    : DrivenPopup(parent),
      mode_(mode),
      colour_(colour),
      history_(history),
      count_(std::move(count)),
      done_(std::move(done)) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &SelectPopup::onPaint, this);
  // A click on the popup is used up: it neither dismisses nor changes anything.
  Bind(wxEVT_LEFT_DOWN, [](wxMouseEvent&) {});
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent&) {
    updateSize();
    updatePosition();
    Refresh();
  });
}

void SelectPopup::popupAt(wxWindow* anchor) {
  if (anchor) anchor_ = wxRect(anchor->GetScreenPosition(), anchor->GetSize());
  recount();
  updateSize();
  updatePosition();
  Refresh();
  showPopup();
  Refresh();
}

void SelectPopup::changed() {
  recount();
  updateSize();
  updatePosition();
  Refresh();
}

void SelectPopup::typeCharacter(wxUniChar character) {
  mask_ += character;
  changed();
}

void SelectPopup::backspace() {
  if (!mask_.empty()) {
    mask_.RemoveLast();
    if (!mask_.empty()) {
      changed();
      return;
    }
  }
  finish(false);
}

void SelectPopup::olderMask() {
  if (history_.entries().empty()) {
    wxBell();
    return;
  }
  wxString recalled;
  if (!browsing_) {
    browsing_ = true;
    history_.setCursor(static_cast<std::int32_t>(history_.entries().size()) - 1);
    recalled = history_.current();
  } else {
    recalled = history_.previous();
    if (recalled.empty()) {
      wxBell();
      return;
    }
  }
  mask_ = recalled;
  changed();
}

void SelectPopup::newerMask() {
  if (!browsing_) {
    wxBell();
    return;
  }
  const wxString recalled = history_.next();
  if (recalled.empty()) {
    wxBell();
    return;
  }
  mask_ = recalled;
  changed();
}

void SelectPopup::accept() {
  if (matches_ < 1) {
    wxBell();
    return;
  }
  history_.record(mask_);
  finish(true);
}

void SelectPopup::dismiss() { finish(false); }

void SelectPopup::finish(bool accepted) {
  if (finished_) return;
  finished_ = true;
  hidePopup();
  // A copy: the owner may schedule this popup's destruction from inside the callback.
  DoneCallback done = done_;
  if (done) done(accepted, accepted ? mask_ : wxString());
}

void SelectPopup::recount() { matches_ = (!mask_.empty() && count_) ? count_(mask_) : -1; }

int SelectPopup::maxColumns(int anchorWidth, int charWidth, int maxWidth) {
  const int columns = std::min(maxWidth, anchorWidth * 2 / 3) / std::max(1, charWidth);
  return columns < 13 ? 12 : columns;
}

int SelectPopup::columnsFor(int maskLength, int maxColumns) {
  return std::min(maxColumns, std::max(12, maskLength + 10));
}

void SelectPopup::updateSize() {
  font_ = makeMonoFont(scaledPointSize(FontScope::Panels, basePointSize()));
  {
    wxClientDC dc(this);
    dc.SetFont(font_);
    charWidth_ = std::max(1, dc.GetCharWidth());
    rowHeight_ = dc.GetCharHeight() + FromDIP(6);
  }
  padX_ = FromDIP(6);
  padY_ = FromDIP(4);
  const int anchorWidth = anchor_.width < 1 ? FromDIP(600) : anchor_.width;
  const int columns =
      columnsFor(int(mask_.length()), maxColumns(anchorWidth, charWidth_, FromDIP(500)));
  SetSize(wxSize(columns * charWidth_ + 2 * padX_, rowHeight_ + 2 * padY_));
}

void SelectPopup::updatePosition() {
  if (anchor_.width < 1) return;
  const wxRect area = workAreaAt(anchor_.GetBottomRight());
  Move(cornerInsideAnchor(anchor_, GetSize(), FromDIP(16), area));
}

void SelectPopup::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize client = GetClientSize();
  const wxColour fg = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  const wxColour bg = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  dc.SetBackground(wxBrush(bg));
  dc.Clear();
  dc.SetFont(font_);
  const int charHeight = dc.GetCharHeight();
  const int y = padY_ + (rowHeight_ - charHeight) / 2;

  dc.SetTextForeground(colour_);
  dc.DrawText(mode_ == Mode::Select ? wxString("+") : wxString(wxUniChar(0x2212)), padX_, y);

  const wxColour textColour = matches_ < 1 ? unusableColour() : fg;
  const int maskX = padX_ + 2 * charWidth_;
  if (!mask_.empty()) {
    dc.SetTextForeground(textColour);
    dc.DrawText(mask_, maskX, y);
  } else {
    dc.SetTextForeground(blendColour(fg, bg, 0.55));
    dc.DrawText("mask", maskX, y);
  }

  const int line = frameLineWidth(this);
  const int caretX = maskX + (mask_.empty() ? 0 : dc.GetTextExtent(mask_).x);
  dc.SetPen(wxPen(textColour, line));
  dc.DrawLine(caretX, y + FromDIP(1), caretX, y + charHeight - FromDIP(1));

  if (matches_ >= 0) {
    const wxString digits = wxString::FromUTF8(fmt::format("{}", matches_));
    dc.SetTextForeground(blendColour(fg, bg, 0.35));
    dc.DrawText(digits, client.x - (dc.GetTextExtent(digits).x + padX_), y);
  }
  drawFrame(dc, wxRect(client), blendColour(fg, bg, 0.55), line);
}

}  // namespace tsl
