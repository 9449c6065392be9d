/*
 * Paints small rounded buttons and arranges them in a row that scrolls sideways. Tab positions run
 * from -1 for the "All" button, so a button sits in the vector one place past its tab index.
 * Setting the tabs destroys and rebuilds the whole row, then pushes the stored colours, the
 * selection and the layout onto the new buttons. A click travels from the button's mouse-up
 * handler through its callback into a call queued on the strip, which reports the index fixed when
 * the button was made.
 */
#include "panel/tab_strip.h"

#include "ui/colours.h"
#include "views/scroll_steps.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tsl {

namespace {

// Lines scale with whole multiples of the resolution, never thinner than a pixel.
int tabStripPenWidth(const wxWindow* window) {
  // The small addition keeps a factor stored as 1.9999999 from being floored to 1. A DPI scale of
  // 1.5 gives 1; a scale of 2 gives 2, or 1 where the content scale factor is also 2.
  const double scale = window->GetDPIScaleFactor() + 1e-6;
  const int width = static_cast<int>(std::floor(scale) / window->GetContentScaleFactor());
  return std::max(1, width);
}

// Mark size for a text height: two thirds, kept even so the marks sit centred.
int tabStripMarkSize(int textHeight) {
  // A text height of 17 gives 34 / 3 = 11, made even as 10.
  const int s = (2 * textHeight) / 3;
  return s - (s % 2);
}

// With no tabs, index 0 becomes count - 1 = -1, which is the "All" position, so the result always
// names a button that a built strip has.
int tabStripClamp(int index, int count) {
  if (index < 0) return -1;
  if (index >= count) return count - 1;
  return index;
}

}  // namespace

wxColour mixColour(const wxColour& from, const wxColour& to, double t) {
  const auto channel = [t](unsigned char a, unsigned char b) {
    return static_cast<unsigned char>(std::lround(a * (1.0 - t) + b * t));
  };
  return wxColour(channel(from.Red(), to.Red()), channel(from.Green(), to.Green()),
                  channel(from.Blue(), to.Blue()), 255);
}

MiniButton::MiniButton(wxWindow* parent, const wxString& label)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      label_(label),
      background_(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)),
      foreground_(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)) {
  // wxAutoBufferedPaintDC needs this style; in return onPaint has to fill the whole area itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &MiniButton::onPaint, this);
  Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& event) {
    const bool hovered = IsEnabled();
    if (hovered != hovered_) {
      hovered_ = hovered;
      Refresh();
    }
    event.Skip();
  });
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
    // The mouse is not captured, so leaving also cancels the press: a release elsewhere, or after
    // coming back, is no click.
    hovered_ = false;
    pressed_ = false;
    Refresh();
    event.Skip();
  });
  Bind(wxEVT_LEFT_DOWN, &MiniButton::onMouseDown, this);
  // GTK turns the press of a quick second click into a double-click event alone; without this
  // the second of two quick clicks would be lost.
  Bind(wxEVT_LEFT_DCLICK, &MiniButton::onMouseDown, this);
  // Both mouse buttons share the handlers; which callback runs is decided at the release.
  Bind(wxEVT_RIGHT_DOWN, &MiniButton::onMouseDown, this);
  Bind(wxEVT_LEFT_UP, &MiniButton::onMouseUp, this);
  Bind(wxEVT_RIGHT_UP, &MiniButton::onMouseUp, this);
  // A right-click is the button's own; the parents must not open a context menu for it too.
  Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
  SetInitialSize(GetBestSize());
}

void MiniButton::setColours(const wxColour& background, const wxColour& foreground, int pointSize) {
  background_ = background;
  foreground_ = foreground;
  // A size of 0 or less keeps the present font.
  if (pointSize > 0) {
    wxFont font = GetFont();
    font.SetPointSize(pointSize);
    SetFont(font);
  }
  // The best size is cached, so it must be dropped before it is asked for again; a new font
  // changes the text's extent.
  InvalidateBestSize();
  SetMinSize(GetBestSize());
  Refresh();
}

void MiniButton::setStyle(int style) {
  if (style == style_) return;
  style_ = style;
  Refresh();
}

void MiniButton::setAccent(const wxColour& accent) {
  accent_ = accent;
  // The accent is painted only while the button is selected, so otherwise there is nothing to
  // redraw.
  if (selected_) Refresh();
}

void MiniButton::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  Refresh();
}

void MiniButton::setMarks(bool filterMark, bool folderMark) {
  if (filterMark == showFilterMark_ && folderMark == showFolderMark_) return;
  showFilterMark_ = filterMark;
  showFolderMark_ = folderMark;
  // Marks widen the button, so unlike a change of style this needs a new measurement as well as a
  // repaint.
  InvalidateBestSize();
  SetInitialSize(GetBestSize());
  Refresh();
}

void MiniButton::onMouseDown(wxMouseEvent& event) {
  if (IsEnabled()) {
    pressed_ = true;
    Refresh();
  }
  event.Skip();
}

void MiniButton::onMouseUp(wxMouseEvent& event) {
  event.Skip();
  // Only a release that follows a press on this button counts.
  if (!pressed_) return;
  pressed_ = false;
  Refresh();
  // A right release without a right-click handler falls through to onClick and acts as an ordinary
  // click.
  if (event.GetEventType() == wxEVT_RIGHT_UP && onRightClick) {
    onRightClick();
  } else if (onClick) {
    onClick(event.GetModifiers());
  }
}

// Must reserve the same widths that onPaint lays out. At 100% scale, text of 30 by 15 with both
// marks needs 30 + 14 + 13 + 13 = 70. An empty label is measured as "X" so that the height does
// not collapse.
wxSize MiniButton::DoGetBestSize() const {
  wxClientDC dc(const_cast<MiniButton*>(this));
  dc.SetFont(GetFont());
  const wxSize text = dc.GetTextExtent(label_.empty() ? wxString("X") : label_);
  const int s = tabStripMarkSize(text.GetHeight());
  int width = text.GetWidth() + 2 * FromDIP(7);
  if (showFolderMark_) width += s + FromDIP(3);
  if (showFilterMark_) width += s + FromDIP(3);
  return {width, text.GetHeight()};
}

void MiniButton::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(background_));
  dc.Clear();
  const wxSize client = GetClientSize();
  const int p = tabStripPenWidth(this);

  const bool lit = hovered_ && IsEnabled();
  const double fillFactor = style_ == 1 ? (lit ? 0.13 : 0.07) : (lit ? 0.34 : 0.2);
  const double borderFactor = style_ == 1 ? 0.25 : 0.45;
  // A press takes precedence over hovering: the fill then darkens towards black instead of moving
  // towards the text colour.
  wxColour fill = pressed_ ? mixColour(background_, *wxBLACK, 0.12)
                           : mixColour(background_, foreground_, fillFactor);
  wxColour border = mixColour(background_, foreground_, borderFactor);
  wxColour text = foreground_;
  if (selected_ && accent_.IsOk()) {
    fill = pressed_ ? mixColour(accent_, *wxBLACK, 0.12) : accent_;
    border = accent_;
    text = contrastingTextColour(accent_);
  }
  if (!IsEnabled()) {
    // The fill fades first because the text is then mixed towards the faded fill, not the original
    // one.
    fill = mixColour(fill, background_, 0.6);
    border = mixColour(border, background_, 0.6);
    text = mixColour(text, fill, 0.6);
  }

  // The context lives only inside this block, so its drawing is finished before the dc draws the
  // label. The half-pen inset keeps the border, which is centred on its path, within the window.
  if (std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc)); gc) {
    gc->SetBrush(wxBrush(fill));
    gc->SetPen(wxPen(border, p));
    gc->DrawRoundedRectangle(p / 2.0, p / 2.0, client.GetWidth() - p, client.GetHeight() - p,
                             FromDIP(3));
  }

  dc.SetFont(GetFont());
  dc.SetTextForeground(text);
  const wxSize extent = dc.GetTextExtent(label_);
  const int tw = extent.GetWidth();
  const int th = extent.GetHeight();
  const int s = tabStripMarkSize(th);
  const int m = FromDIP(3);
  const int folderWidth = showFolderMark_ ? s + m : 0;
  const int filterWidth = showFilterMark_ ? s + m : 0;
  // Marks and label are centred as one group: in a client width of 70 with the sizes above, (70 -
  // 13 - 30 - 13) / 2 = 7, the padding on each side.
  int x = (client.GetWidth() - filterWidth - tw - folderWidth) / 2;
  const int y = (client.GetHeight() - s) / 2;
  if (showFolderMark_ || showFilterMark_) {
    dc.SetPen(wxPen(text, p));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
  }
  if (showFolderMark_) {
    // The outline has a raised tab on the right. For th 15, s 10 and p 1, q is 2 and the slanted
    // edge runs from (x + 4, y + 3) to (x + 6, y).
    const int q = s / 4;
    const int x1 = x + th / 3 - p;
    dc.DrawLine(x, y + q + p, x, y + s);
    dc.DrawLine(x, y + s, x + s, y + s);
    dc.DrawLine(x + s, y + s, x + s, y + q);
    dc.DrawLine(x, y + q + p, x1, y + q + p);
    dc.DrawLine(x1, y + q + p, x1 + q, y);
    dc.DrawLine(x1 + q, y, x + s, y);
    dc.DrawLine(x + s, y, x + s, y + q);
    x += folderWidth;
  }
  dc.DrawText(label_, x, (client.GetHeight() - th) / 2);
  if (showFilterMark_) {
    const int x2 = x + tw + m;
    // A third of the text height is about half the mark, so the funnel's tip lies under the middle
    // of its top edge: 5 of 10 for a text height of 15.
    const int k = th / 3;
    const wxPoint funnel[] = {{x2, y}, {x2 + s, y}, {x2 + k, y + k}, {x2, y}};
    dc.DrawLines(4, funnel);
    dc.DrawLine(x2 + k, y + k, x2 + k, y + s);
  }
}

TabStrip::TabStrip(wxWindow* parent)
    : wxScrolled<wxPanel>(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {
  // scrollToButton converts scroll units to pixels with the same 12, so the two must change
  // together.
  SetScrollRate(FromDIP(12), 0);
  ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
  // The toolkit's overlay bars would be set up at the first layout, which the splitters do before
  // the strip is realised: their fade works on windows that do not exist yet. This strip never
  // shows its bars anyway.
  keepScrollBarsBesideContents(this);
  buttonSizer_ = new wxBoxSizer(wxHORIZONTAL);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(buttonSizer_, 1, wxEXPAND | wxTOP | wxBOTTOM, FromDIP(3));
  SetSizer(column);
  Bind(wxEVT_MOUSEWHEEL, &TabStrip::onMouseWheel, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    // Put off until the size event has been handled, because the layout itself changes size limits
    // and the scrolled area.
    CallAfter([this] { layoutButtons(); });
  });
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    // The scroll rate is in pixels and has to be worked out again for the new resolution;
    // setColours then remeasures the buttons and lays out the row.
    SetScrollRate(FromDIP(12), 0);
    setColours(background_, foreground_, accent_, pointSize_);
    event.Skip();
  });
}

// Position -1 maps to element 0. Before the first setTabs the vector is empty and every index
// gives null.
MiniButton* TabStrip::buttonAt(int index) const {
  const int at = index + 1;
  if (at < 0 || at >= static_cast<int>(buttons_.size())) return nullptr;
  return buttons_[static_cast<std::size_t>(at)];
}

MiniButton* TabStrip::makeButton(const wxString& label, int index) {
  auto* button = new MiniButton(this, label);
  button->setStyle(1);
  // The queued call holds the strip and the index, not the button, so it still works after the
  // button is destroyed. The callback is tested again there because it may have been cleared in
  // the meantime.
  button->onClick = [this, index](int modifiers) {
    if (onSelect)
      CallAfter([this, index, modifiers] {
        if (onSelect) onSelect(index, modifiers);
      });
  };
  button->onRightClick = [this, index] {
    if (onContextMenu)
      CallAfter([this, index] {
        if (onContextMenu) onContextMenu(index);
      });
  };
  buttonSizer_->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(3));
  return button;
}

void TabStrip::setTabs(const std::vector<PanelTab>& tabs, int active) {
  std::vector<MiniButton*> old = buttons_;
  if (addButton_) old.push_back(addButton_);
  for (MiniButton* button : old) {
    // Destroy deletes a child window at once, so the sizer must let go of it first, and setTabs
    // must not run directly inside a button's own mouse handler.
    buttonSizer_->Detach(button);
    button->Hide();
    button->Destroy();
  }
  buttonSizer_->Clear(false);
  buttons_.clear();
  addButton_ = nullptr;

  tabCount_ = static_cast<int>(tabs.size());
  activeIndex_ = tabStripClamp(active, tabCount_);
  buttons_.push_back(makeButton("All", -1));
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    MiniButton* button = makeButton(tabs[i].name, static_cast<int>(i));
    button->setMarks(tabs[i].hasFilter(), tabs[i].hasDirectory());
    buttons_.push_back(button);
  }
  // Kept out of the vector, so buttonAt and markSelected never treat it as a tab.
  addButton_ = new MiniButton(this, "+");
  addButton_->setStyle(1);
  // No right-click of its own: a right-click on "+" adds a tab too.
  addButton_->onClick = [this](int) {
    if (onAdd)
      CallAfter([this] {
        if (onAdd) onAdd();
      });
  };
  buttonSizer_->Add(addButton_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(3));

  // New buttons start with the system colours and unselected, so the stored look and the selection
  // are applied again.
  setColours(background_, foreground_, accent_, pointSize_);
  activeIndex_ = tabStripClamp(activeIndex_, tabCount_);
  markSelected();
  layoutButtons();
}

void TabStrip::setColours(const wxColour& background, const wxColour& foreground,
                          const wxColour& accent, int pointSize) {
  background_ = background;
  foreground_ = foreground;
  accent_ = accent;
  pointSize_ = pointSize;
  // The values are stored before this test, so a strip without valid colours yet still keeps them
  // for later calls.
  if (!background_.IsOk()) return;
  SetBackgroundColour(background_);
  for (MiniButton* button : buttons_) {
    button->setColours(background_, foreground_, pointSize_);
    button->setAccent(accent_);
  }
  if (addButton_) addButton_->setColours(background_, foreground_, pointSize_);
  layoutButtons();
  Refresh();
}

void TabStrip::layoutButtons() {
  // The order matters: the height is fixed first, FitInside then computes the virtual size, and
  // the sizer is laid out over that. The origin is negative when scrolled, for example -36 after
  // three units of 12, so a new layout keeps the scroll position.
  fixHeight();
  FitInside();
  // The row is laid out over the whole scrolled width: laid out to the visible width, the
  // buttons past the edge would be squeezed to nothing instead of being scrolled to.
  if (wxSizer* sizer = GetSizer()) {
    sizer->SetDimension(CalcScrolledPosition(wxPoint(0, 0)), GetVirtualSize());
  }
}

void TabStrip::fixHeight() {
  wxSizer* sizer = GetSizer();
  if (!sizer) return;
  const int height = sizer->GetMinSize().GetHeight();
  if (height <= 0) return;
  // Equal minimum and maximum heights stop a parent sizer from stretching the strip; -1 leaves the
  // width free.
  SetMinSize(wxSize(-1, height));
  SetMaxSize(wxSize(-1, height));
}

void TabStrip::markSelected() {
  for (int j = -1; j < tabCount_; ++j) {
    if (MiniButton* button = buttonAt(j)) button->setSelected(j == activeIndex_);
  }
}

// Changes only the highlight: it neither scrolls nor calls onSelect.
void TabStrip::setActive(int index) {
  activeIndex_ = tabStripClamp(index, tabCount_);
  markSelected();
}

void TabStrip::scrollToButton(int index) {
  MiniButton* button = buttonAt(index);
  const int width = GetClientSize().GetWidth();
  if (!button || width < 1) return;
  const int unit = FromDIP(12);
  const int left = GetViewStart().x * unit;
  // Button positions are relative to the visible area, so the scroll offset is added to get a
  // position in the whole row.
  const int x = left + button->GetPosition().x;
  const int bw = button->GetSize().GetWidth();
  const int m = FromDIP(3);
  int target = 0;
  if (x >= left) {
    if (x + bw + m <= left + width) return;
    // With left 24, width 200 and a button of width 60 at x 214, the target is 214 + 60 + 3 - 200
    // = 77, rounded up to 7 units or 84 pixels. To the left the division rounds down, so the left
    // edge is shown too.
    target = x + bw + m - width;
  } else {
    target = x;
  }
  if (target == left) return;
  // Rounded up, so that the button's right edge is really shown.
  const int units =
      x >= left ? (std::max(0, target) + unit - 1) / unit : std::max(0, target) / unit;
  Scroll(units, GetViewStart().y);
}

void TabStrip::onMouseWheel(wxMouseEvent& event) {
  // Guards the division below against a delta of zero. A rotation of 120 with delta 120 moves one
  // unit to the left; a part of a notch truncates to 0 and moves nothing.
  const int delta = event.GetWheelDelta() < 2 ? 1 : event.GetWheelDelta();
  const int steps = event.GetWheelRotation() / delta;
  if (steps == 0) return;
  Scroll(std::max(0, GetViewStart().x - steps), GetViewStart().y);
}

void TabStrip::enableTabs(bool enable) {
  // Enable returns false when the state is unchanged. Otherwise the buttons need a repaint, since
  // their IsEnabled follows the parent and selects the faded colours.
  if (!Enable(enable)) return;
  for (MiniButton* button : buttons_) button->Refresh();
  if (addButton_) addButton_->Refresh();
}

}  // namespace tsl
