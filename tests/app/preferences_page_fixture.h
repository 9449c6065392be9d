// The Preferences dialog's pages driven in the real main window: F9 opens the dialog, a page is
// picked, its controls are found by the words the user reads next to them and used with real
// clicks and keys, and the panels are read for what the user would see change.
#pragma once

#include "app/config_dialog.h"
#include "app/main_frame_fixture.h"
#include "core/font_zoom.h"
#include "core/format_size.h"
#include "core/preferences.h"
#include "panel/tab_strip.h"
#include "support/key_script.h"
#include "support/modal_dialog.h"
#include "support/ui_actions.h"
#include "ui/toggle_switch.h"
#include "views/file_list_view.h"

#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace tsl {

// Every preference the two pages change, as it stood before a case, put back afterwards so the
// next case of the program starts from the same process state.
struct PagePrefsSaved {
  bool rich = richTextDefault, html = htmlFullRender, fixedName = fixedWidthName;
  ToolbarEdge edge = toolbarEdge;
  ToolbarPlacement placement = toolbarPlacement;
  FunctionBarMode bar = functionBarMode;
  int primary = primaryFontSize, tab = tabFontSize, dialog = dialogFontSize;
  bool individual = individualFontSizes, summary = summaryLine;
  SizeDisplay sizes = sizeDisplay;
  bool separator = sizeGroupSeparator;
  SortMode sort = sortMode;
  IconSize icons = iconSize;
  bool iconThumbs = iconThumbnails, listThumbs = listThumbnails;
  bool caseText = caseInsensitiveText, caseRegex = caseInsensitiveRegex;
  SelectionMode selection = selectionMode;
  bool enterInternal = enterOpensInternally, live = liveUpdate, accept = autoAcceptCompletion,
       comparePerms = compareIncludePermissions, trash = deleteToTrash, optimize = optimizeWorkload,
       warn = warnElevated, network = showNetworkInDriveList, newestTop = historyNewestTop,
       collapse = autoCollapseGit;
  wxString terminal = terminalCommand;
  std::vector<wxString> collapseDirs = autoCollapseDirs();
  wchar_t thousands = thousandsSeparator(), decimal = decimalPoint();
  int zoom = fontOffset(FontScope::Panels);

  ~PagePrefsSaved() {
    setFontOffset(FontScope::Panels, zoom);
    richTextDefault = rich, htmlFullRender = html, fixedWidthName = fixedName;
    toolbarEdge = edge, toolbarPlacement = placement, functionBarMode = bar;
    primaryFontSize = primary, tabFontSize = tab, dialogFontSize = dialog;
    individualFontSizes = individual, summaryLine = summary, sizeDisplay = sizes;
    sizeGroupSeparator = separator, sortMode = sort, iconSize = icons;
    iconThumbnails = iconThumbs, listThumbnails = listThumbs;
    caseInsensitiveText = caseText, caseInsensitiveRegex = caseRegex, selectionMode = selection;
    enterOpensInternally = enterInternal, liveUpdate = live, autoAcceptCompletion = accept;
    compareIncludePermissions = comparePerms, deleteToTrash = trash, optimizeWorkload = optimize;
    warnElevated = warn, showNetworkInDriveList = network, historyNewestTop = newestTop;
    autoCollapseGit = collapse, terminalCommand = terminal;
    if (autoCollapseDirs() != collapseDirs) setAutoCollapseDirs(collapseDirs);
    setLocaleSeparators(thousands, decimal);
  }
};

// The dialog while it holds the keyboard focus, which keys and clicks need.
inline ConfigDialog* pageDialogUp() { return test::focusedModal<ConfigDialog>(); }

// The dialog while it is open, also under a dialog it opened.
inline ConfigDialog* pageDialogOpen() {
  for (wxWindow* window : wxTopLevelWindows) {
    if (auto* dialog = dynamic_cast<ConfigDialog*>(window); dialog && dialog->IsModal())
      return dialog;
  }
  return nullptr;
}

inline wxNotebook* pageNotebook(wxWindow* dialog) {
  for (wxWindow* child : dialog->GetChildren()) {
    if (auto* notebook = dynamic_cast<wxNotebook*>(child)) return notebook;
  }
  return nullptr;
}

// The control of type T whose own label reads label, anywhere below root.
template <class T>
T* pageControl(wxWindow* root, const wxString& label) {
  for (wxWindow* child : root->GetChildren()) {
    if (auto* control = dynamic_cast<T*>(child); control && child->GetLabel() == label) {
      return control;
    }
    if (T* found = pageControl<T>(child, label)) return found;
  }
  return nullptr;
}

// The first control of type T that follows the label reading text in the label's row: what
// the user reads as that control's name.
template <class T>
T* pageControlBeside(wxWindow* root, const wxString& text) {
  auto* label = pageControl<wxStaticText>(root, text);
  if (!label || !label->GetContainingSizer()) return nullptr;
  bool after = false;
  for (wxSizerItem* item : label->GetContainingSizer()->GetChildren()) {
    wxWindow* window = item->GetWindow();
    if (window == label) {
      after = true;
    } else if (auto* control = dynamic_cast<T*>(window); control && after) {
      return control;
    }
  }
  return nullptr;
}

// Clicks the half of a switch that shows the alternative wanted.
inline void clickSwitchSide(ToggleSwitch* toggle, bool on) {
  const wxRect rect = toggle->GetScreenRect();
  wxUIActionSimulator sim;
  sim.MouseMove(rect.GetPosition() + wxPoint(rect.width * (on ? 3 : 1) / 4, rect.height / 2));
  test::pumpEvents();
  sim.MouseClick();
}

// Gives field the keyboard focus, empties it with real keys and types text.
inline void typeIntoField(wxWindow* field, const char* text) {
  field->SetFocus();
  ASSERT_TRUE(test::waitFor([&] {
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent()) {
      if (w == field) return true;
    }
    return false;
  }));
  test::typeKey('A', wxMOD_CONTROL);
  test::typeKey(WXK_DELETE);
  wxUIActionSimulator sim;
  sim.Text(text);
  test::pumpEvents();
}

// The panel's header line, status row and list view, found by what each window holds.
inline wxStaticText* pageHeaderLabel(Panel* panel) {
  for (wxWindow* child : panel->chrome().headerWindow()->GetChildren()) {
    if (auto* label = dynamic_cast<wxStaticText*>(child)) return label;
  }
  return nullptr;
}

inline wxWindow* pageStatusRow(Panel* panel) {
  for (wxWindow* child : panel->GetChildren()) {
    if (child == panel->chrome().headerWindow()) continue;
    for (wxWindow* inner : child->GetChildren()) {
      if (dynamic_cast<wxStaticText*>(inner)) return child;
    }
  }
  return nullptr;
}

inline FileListView* pageList(Panel* panel) {
  return dynamic_cast<FileListView*>(panel->listingView());
}

inline wxString pageSizeCell(Panel* panel, const wxString& name) {
  FileListView* list = pageList(panel);
  const auto& columns = list->columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].kind == ListColumn::kSize) {
      return list->cellText(panel->rowOfName(name), static_cast<int>(i));
    }
  }
  return {};
}

// A case of a page: what the user does with the dialog open, and what must then show.
struct PageCase {
  const char* name;
  std::function<void(ConfigDialog&)> act;
  std::function<bool()> shows;
};

class PreferencesPageTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    saved_.emplace();
    pointer_.emplace();
    // The sizes the panels show are the preferences' own, not zoomed by an earlier case.
    setFontOffset(FontScope::Panels, 0);
  }
  void TearDown() override {
    MainFrameTest::TearDown();
    pointer_.reset();
    saved_.reset();
  }

  // Opens the dialog with F9 in the main window, goes to page, runs each case in turn (its
  // effect must show within the wait) and closes the dialog with Esc; the settings file is
  // written when this returns.
  void onPage(int page, const std::vector<PageCase>& cases,
              const std::function<void(ConfigDialog&)>& before = {}) {
    std::vector<test::KeyScript::Step> steps;
    steps.push_back({[] { return pageDialogUp() != nullptr; },
                     [page] { pageNotebook(pageDialogUp())->SetSelection(page); }});
    steps.push_back({[page] {
                       ConfigDialog* dialog = pageDialogUp();
                       return dialog && pageNotebook(dialog)->GetPage(page)->IsShownOnScreen();
                     },
                     [&] {
                       if (before) before(*pageDialogUp());
                     }});
    // A case's effect may take a toolkit dialog opening and closing (the file chooser lists
    // folders as it opens): on a loaded machine that alone has taken over 5 seconds.
    for (const PageCase& c : cases) {
      steps.push_back({[] { return pageDialogUp() != nullptr; },
                       [&c] {
                         c.act(*pageDialogUp());
                         EXPECT_TRUE(test::waitFor(c.shows, std::chrono::seconds(60))) << c.name;
                       }});
    }
    steps.push_back({[] { return pageDialogUp() != nullptr; }, [] { test::pressKey(WXK_ESCAPE); }});
    test::KeyScript script(std::move(steps), std::chrono::seconds(120));
    press(WXK_F9);
    EXPECT_TRUE(
        test::waitFor([&] { return script.done() && !pageDialogUp(); }, std::chrono::seconds(120)));
  }

 private:
  std::optional<PagePrefsSaved> saved_;
  std::optional<test::PointerBack> pointer_;
};

}  // namespace tsl
