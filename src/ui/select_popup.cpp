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
#include <mutex>
#include <utility>

namespace tsl {

namespace {

const wxColour& unusableColour() {
  static const wxColour red(208, 43, 43, wxALPHA_OPAQUE);
  return red;
}

}  // namespace

// The counting threads post through this; the popup cuts it as it goes, so that a count that
// ends later queues nothing on a window that no longer exists.
struct SelectPopup::Link {
  std::mutex mutex;
  SelectPopup* popup = nullptr;
};

SelectPopup::SelectPopup(wxWindow* parent, Mode mode, const wxColour& colour, HistoryList& history,
                         NamesCallback names, CountCallback count, DoneCallback done)
    : DrivenPopup(parent),
      mode_(mode),
      colour_(colour),
      history_(history),
      names_(std::move(names)),
      count_(std::move(count)),
      done_(std::move(done)),
      link_(std::make_shared<Link>()) {
  link_->popup = this;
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

SelectPopup::~SelectPopup() {
  // The counting thread is let go, never waited for: one name can keep it for a while.
  counter_.reset();
  std::lock_guard lock(link_->mutex);
  link_->popup = nullptr;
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
  if (state_ == CountState::Counting) {
    acceptWhenCounted_ = true;
    return;
  }
  if (matches() < 1) {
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
  counter_.reset();
  hidePopup();
  NameMatcher matched;
  if (accepted && matched_) {
    matched = [names = matched_](const wxString& name) { return names->count(name) != 0; };
  }
  // A copy: the owner may schedule this popup's destruction from inside the callback.
  DoneCallback done = done_;
  if (done) done(accepted, accepted ? mask_ : wxString(), matched);
}

void SelectPopup::recount() {
  // The newest mask wins: an older count still running is dropped unseen.
  counter_.reset();
  acceptWhenCounted_ = false;
  matches_ = -1;
  matched_.reset();
  state_ = CountState::None;
  if (mask_.empty() || !names_) return;
  bool ok = false;
  NameJudge judge = makeMaskJudge(mask_, ok);
  if (!ok) {
    state_ = CountState::Unusable;
    return;
  }
  state_ = CountState::Counting;
  counter_ = std::make_unique<JobThread>();
  // The worker owns all it touches and reaches the popup only through the link: it is never
  // waited for, and may end after the popup.
  counter_->startDetached(
      [judge = std::move(judge), names = names_(), link = link_, control = counter_->control()] {
        MaskMatches result = matchNames(judge, names, CancelToken(control));
        if (control->cancel.load()) return;
        std::lock_guard lock(link->mutex);
        if (SelectPopup* popup = link->popup) {
          std::function<void(MaskMatches)> deliver = [popup](MaskMatches delivered) {
            popup->counted(std::move(delivered));
          };
          postDelivery(popup, control, std::move(deliver), std::move(result));
        }
      });
}

void SelectPopup::counted(MaskMatches result) {
  if (finished_) return;
  counter_.reset();
  if (result.tooCostly || !result.complete) {
    state_ = CountState::TooCostly;
  } else {
    state_ = CountState::Counted;
    matched_ = std::make_shared<const std::unordered_set<wxString>>(std::move(result.matched));
    const NameMatcher matcher = [names = matched_](const wxString& name) {
      return names->count(name) != 0;
    };
    // The owner counts its entries as it counts them everywhere (a tree counts a folder once,
    // not again for what it holds); with the names already judged that takes no time.
    matches_ = count_ ? count_(matcher) : result.count;
  }
  updateSize();
  updatePosition();
  Refresh();
  if (acceptWhenCounted_) {
    acceptWhenCounted_ = false;
    accept();
  }
}

wxString SelectPopup::statusText() const {
  switch (state_) {
    case CountState::Counting:
      return wxString::FromUTF8("\u2026");
    case CountState::Counted:
      return wxString::FromUTF8(fmt::format("{}", matches_));
    case CountState::TooCostly:
      return "too complex";
    case CountState::None:
    case CountState::Unusable:
      break;
  }
  return {};
}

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
  // Room for the mask and, after it, for a status longer than a count.
  const int extra = std::max(0, int(statusText().length()) - 6);
  const int columns =
      columnsFor(int(mask_.length()) + extra, maxColumns(anchorWidth, charWidth_, FromDIP(500)));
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

  const bool refused = state_ == CountState::Unusable || state_ == CountState::TooCostly ||
                       (state_ == CountState::Counted && matches_ < 1);
  const wxColour textColour = refused ? unusableColour() : fg;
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

  if (const wxString status = statusText(); !status.empty()) {
    dc.SetTextForeground(state_ == CountState::TooCostly ? unusableColour()
                                                         : blendColour(fg, bg, 0.35));
    dc.DrawText(status, client.x - (dc.GetTextExtent(status).x + padX_), y);
  }
  drawFrame(dc, wxRect(client), blendColour(fg, bg, 0.55), line);
}

}  // namespace tsl
