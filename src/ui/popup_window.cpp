#include "ui/popup_window.h"

#include "core/text.h"
#include "ui/open_help_page.h"
#include "ui/ui_fonts.h"
#include "ui/window_helpers.h"

#include <wx/display.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>

namespace tsl {

namespace {

// In device-independent pixels: the narrowest a window opens, and the largest a window opens
// for what it has not measured.
constexpr int kMinimumWidth = 600;
constexpr int kCapWidth = 1100;
constexpr int kCapHeight = 820;

// The width a window's first size is taken from: its parent's inside, or a main window's.
int referenceWidth(const wxWindow* window) {
  const wxWindow* parent = window->GetParent();
  return parent ? parent->GetClientSize().x : window->FromDIP(1200);
}

// After a theme change every descendant must paint again with its background erased.
void refreshTree(wxWindow* window) {
  if (!window) return;
  window->Refresh(true);
  for (wxWindow* child : window->GetChildren()) refreshTree(child);
}

}  // namespace

PopupWindow::PopupWindow(wxWindow* parent, const wxString& title, FontScope scope)
    // The toolkit's default size for any display of at least 1024 by 768, given: left to it, it
    // asks the X server for the display, and every window sizes itself before it shows anyway.
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxSize(400, 250), wxDEFAULT_FRAME_STYLE,
              "frame"),
      fontScope_(scope),
      busyTimer_() {
  setAppIcons(this);
  contentPanel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  contentPanel_->SetSizer(new wxBoxSizer(wxVERTICAL));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(contentPanel_, 1, wxEXPAND);
  SetSizer(sizer);

  Bind(wxEVT_CHAR_HOOK, &PopupWindow::onCharHook, this);
  Bind(wxEVT_SYS_COLOUR_CHANGED, &PopupWindow::onSysColourChanged, this);
  busyTimer_.Bind(wxEVT_TIMER, &PopupWindow::onBusyTimer, this);
}

PopupWindow::~PopupWindow() { busyTimer_.Stop(); }

void PopupWindow::onSystemColoursChanged() { refreshTree(this); }

void PopupWindow::onSysColourChanged(wxSysColourChangedEvent& event) {
  onSystemColoursChanged();
  event.Skip();
}

void PopupWindow::onCharHook(wxKeyEvent& event) {
  if (preHandleKey(event)) return;

  switch (handleZoomKey(fontScope_, event)) {
    case kZoomUnchanged:
      return;
    case kZoomChanged:
      applyFontScale();
      return;
    default:
      break;
  }

  if (handleKey(event)) return;

  const int code = event.GetKeyCode();
  const int modifiers = event.GetModifiers();
  const bool ctrl = event.ControlDown();
  const bool alt = event.AltDown();
  const bool shift = event.ShiftDown();
  const bool meta = event.MetaDown();
  if (canSearch()) {
    if (code == WXK_F7 && (modifiers == wxMOD_NONE || modifiers == wxMOD_SHIFT)) {
      openSearch();
      return;
    }
    if (code == 'F' && alt && !ctrl && !shift) {
      openSearch();
      return;
    }
    // "/" is the layout's own character: on layouts that need Shift for it, Shift is part of
    // typing it and does not make it another key.
    if (event.GetUnicodeKey() == '/' && !ctrl && !alt && !meta && slashStartsSearch()) {
      openSearch();
      return;
    }
    if (code == WXK_F3 && !ctrl && !alt && !meta) {
      searchAgain(!shift);
      return;
    }
  }
  if (code == WXK_F1 && modifiers == wxMOD_NONE) {
    showHelpPage(this);
    return;
  }
  if (code == WXK_F10 && modifiers == wxMOD_NONE) {
    Close(false);
    return;
  }
  if (code == WXK_ESCAPE) {
    if (!handleEscape()) Close(false);
    return;
  }
  if (!handleOtherKey(event)) event.Skip();
}

void PopupWindow::setSearching(bool on) {
  if (on == searching_) return;
  searching_ = on;
  if (on) {
    composeTitle(wxString());
    titleBeforeSearch_ = GetTitle();
    busyTimer_.StartOnce(kBusyTitleDelayMs);
  } else {
    busyTimer_.Stop();
    if (busySuffixShown_) {
      SetTitle(titleBeforeSearch_);
      busySuffixShown_ = false;
    }
  }
}

void PopupWindow::onBusyTimer(wxTimerEvent&) {
  if (!searching_) return;
  SetTitle(titleBeforeSearch_ + wxString::FromUTF8(kSearchingSuffix));
  busySuffixShown_ = true;
}

void PopupWindow::SetTitle(const wxString& title) { wxFrame::SetTitle(displayFileName(title)); }

void PopupWindow::composeTitle(const wxString& detail) {
  if (!composedTitle_.empty() && GetTitle() == composedTitle_) SetTitle(baseTitle_);
  composedTitle_.clear();
  if (detail.empty()) return;
  baseTitle_ = GetTitle();
  composedTitle_ = displayFileName(baseTitle_ + wxString::FromUTF8(" \u2014 ") + detail);
  SetTitle(composedTitle_);
}

void PopupWindow::deferFocus() {
  CallAfter([this] { focusContent(); });
}

void PopupWindow::applyInitialSize(int lineHeight, const wxSize& savedClientSize) {
  const int n = lineHeight < 1 ? 1 : lineHeight;
  const int minimumWidth = FromDIP(kMinimumWidth);
  SetMinClientSize(wxSize(minimumWidth, 12 * n));
  if (savedClientSize.x > 0 && savedClientSize.y > 0) {
    SetClientSize(FromDIP(savedClientSize));
  } else {
    SetClientSize(wxSize(std::max(referenceWidth(this) * 3 / 4, minimumWidth), 15 * n));
  }
  centreOverParent();
}

void PopupWindow::applyReadingSize(int lineHeight, const wxSize& savedClientSize) {
  applyInitialSize(lineHeight, savedClientSize);
  if (savedClientSize.x > 0 && savedClientSize.y > 0) return;
  SetClientSize(readingClientSize());
  centreOverParent();
}

wxSize PopupWindow::readingClientSize() {
  const wxRect limits = displayLimits(true);
  return wxSize(
      std::min(std::max(referenceWidth(this) * 3 / 4, FromDIP(kMinimumWidth)), limits.width),
      limits.height);
}

wxRect PopupWindow::workArea() {
  if (workArea_) return *workArea_;
  // Found by a point, which the toolkit knows without asking the X server, where finding the
  // display by a window asks it twice.
  const wxRect over = (GetParent() ? GetParent() : static_cast<wxWindow*>(this))->GetScreenRect();
  const int index =
      wxDisplay::GetFromPoint(wxPoint(over.x + over.width / 2, over.y + over.height / 2));
  workArea_ = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
  CallAfter([this] { workArea_.reset(); });
  return *workArea_;
}

void PopupWindow::centreOverParent() {
  const wxRect area = workArea();
  wxRect over = GetParent() ? GetParent()->GetScreenRect() : area;
  // A parent off the display (hidden, or moved away) gives way to the display.
  if (!over.Intersects(area)) over = area;
  wxRect rect = GetRect().CentreIn(over, wxBOTH);
  rect.x = std::clamp(rect.x, area.x, std::max(area.x, area.GetRight()));
  rect.y = std::clamp(rect.y, area.y, std::max(area.y, area.GetBottom()));
  Move(rect.GetTopLeft(), wxSIZE_ALLOW_MINUS_ONE);
}

wxRect PopupWindow::displayLimits(bool capped) {
  const wxRect area = workArea();
  int maxWidth = area.width * 9 / 10;
  int maxHeight = area.height * 9 / 10;
  if (capped) {
    maxWidth = std::min(maxWidth, FromDIP(kCapWidth));
    maxHeight = std::min(maxHeight, FromDIP(kCapHeight));
  }
  return wxRect(0, 0, maxWidth, maxHeight);
}

}  // namespace tsl
