// The strip of tab buttons under a panel's listing: "All", one button per tab, then "+". It
// scrolls sideways without scroll bars and reports clicks through callbacks that always run
// later, because the receiver may rebuild the strip and so destroy the clicked button.
#pragma once

#include "panel/panel_tabs.h"

#include <wx/colour.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/window.h>

#include <functional>
#include <vector>

class wxBoxSizer;

namespace tsl {

// Each channel of from mixed towards to by t, rounded half away from zero; opaque.
wxColour mixColour(const wxColour& from, const wxColour& to, double t);

// A small owner-drawn text button with an optional folder mark before its label and a funnel
// after it.
class MiniButton : public wxWindow {
 public:
  MiniButton(wxWindow* parent, const wxString& label);

  // A click on a button must not take the keyboard from the list it acts on.
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }

  void setColours(const wxColour& background, const wxColour& foreground, int pointSize);
  // 0 header look, 1 tab-strip look (lighter fill and border).
  void setStyle(int style);
  void setAccent(const wxColour& accent);
  void setSelected(bool selected);
  void setMarks(bool filterMark, bool folderMark);

  const wxString& label() const { return label_; }
  bool isSelected() const { return selected_; }
  bool isPressed() const { return pressed_; }
  const wxColour& accent() const { return accent_; }

  // modifiers: the mouse event's mask (Alt 1, Ctrl 2, Shift 4, Meta 8).
  std::function<void(int modifiers)> onClick;
  std::function<void()> onRightClick;

 protected:
  wxSize DoGetBestSize() const override;

 private:
  void onPaint(wxPaintEvent& event);
  void onMouseDown(wxMouseEvent& event);
  void onMouseUp(wxMouseEvent& event);

  wxString label_;
  wxColour background_;
  wxColour foreground_;
  wxColour accent_;
  int style_ = 0;
  bool selected_ = false;
  bool showFilterMark_ = false;
  bool showFolderMark_ = false;
  bool hovered_ = false;
  bool pressed_ = false;
};

class TabStrip : public wxScrolled<wxPanel> {
 public:
  explicit TabStrip(wxWindow* parent);

  void setTabs(const std::vector<PanelTab>& tabs, int active);
  void setColours(const wxColour& background, const wxColour& foreground, const wxColour& accent,
                  int pointSize);
  void setActive(int index);
  void scrollToButton(int index);
  void enableTabs(bool enable);

  int activeIndex() const { return activeIndex_; }
  int tabCount() const { return tabCount_; }
  // The button of a position: -1 "All", i tab i; null outside.
  MiniButton* buttonAt(int index) const;
  MiniButton* addButton() const { return addButton_; }

  std::function<void(int index, int modifiers)> onSelect;
  std::function<void()> onAdd;
  std::function<void(int index)> onContextMenu;

 private:
  MiniButton* makeButton(const wxString& label, int index);
  void layoutButtons();
  void fixHeight();
  void markSelected();
  void onMouseWheel(wxMouseEvent& event);

  wxBoxSizer* buttonSizer_ = nullptr;
  std::vector<MiniButton*> buttons_;
  MiniButton* addButton_ = nullptr;
  int activeIndex_ = -1;
  int tabCount_ = 0;
  wxColour background_;
  wxColour foreground_;
  wxColour accent_;
  int pointSize_ = 0;
};

}  // namespace tsl
