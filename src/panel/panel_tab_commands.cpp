#include "panel/panel.h"

#include "panel/panel_manager.h"
#include "panel/tab_strip.h"

#include "core/path_key.h"
#include "core/preferences.h"
#include "core/text.h"
#include "model/file_system_model.h"
#include "platform/file_status.h"
#include "ui/dialog_metrics.h"
#include "views/listing_view.h"

#include <fmt/format.h>
#include "ui/window_helpers.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

namespace tsl {

namespace {

Panel::TabDialogRunner& tabDialogRunner() {
  static Panel::TabDialogRunner runner;
  return runner;
}

// A name typed into the toolkit's entry dialog, sized to the dialog font; empty on Cancel.
bool tabAskName(wxWindow* parent, const wxString& caption, wxString& name) {
  wxTextEntryDialog dialog(parent, "Name for this tab:", caption, name, wxOK | wxCANCEL | wxCENTRE);
  setPointSizeRecursive(dialogPointSize(), &dialog);
  if (wxSizer* sizer = dialog.GetSizer()) sizer->Fit(&dialog);
  if (dialog.ShowModal() != wxID_OK) return false;
  name = dialog.GetValue();
  name.Trim(true).Trim(false);
  return true;
}

}  // namespace

void Panel::setTabDialogRunner(TabDialogRunner runner) { tabDialogRunner() = std::move(runner); }

void Panel::buildTabStrip(wxBoxSizer* column) {
  tabStrip_ = new TabStrip(this);
  // The modifiers of the click choose nothing different. The keyboard stays with the list, as
  // after the tab keys.
  tabStrip_->onSelect = [this](int index, int) {
    selectTab(index);
    focusView();
  };
  tabStrip_->onAdd = [this] { addTab(); };
  tabStrip_->onContextMenu = [this](int index) { popUpTabMenu(index); };
  column->Add(tabStrip_, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(4));
  tabs_.onChanged = [this] { refreshTabs(); };
  refreshTabs();
}

void Panel::colourTabStrip() {
  if (!tabStrip_) return;
  tabStrip_->setColours(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                        wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT), identityColour_,
                        tabPointSize());
}

int Panel::activeTabIndex() const { return static_cast<int>(tabs_.indexOf(activeTabId_)); }

std::uint64_t Panel::viewSignature() const { return model_ ? model_->viewSignature() : 0; }

void Panel::refreshForFilter(std::uint64_t signatureBefore) {
  if (!listing_) return;
  if (viewSignature() != signatureBefore) {
    listing_->reload();
  } else {
    listing_->redraw();
  }
}

void Panel::selectTab(int index) {
  if (isContentPresentation(presentation_)) return;
  activateThis();
  const bool chosen = index >= 0 && index < static_cast<int>(tabs_.size());
  activeTabId_ = chosen ? tabs_[static_cast<std::size_t>(index)].id : 0;
  const std::uint64_t signature = viewSignature();
  bool filterChanged = applyTabFilter();
  if (chosen) {
    const wxString directory = tabs_[static_cast<std::size_t>(index)].directory;
    if (!directory.empty()) {
      if (isDirectory(directory, 1)) {
        if (!source().listsDirectory() || !samePath(directory, modelPath())) {
          navigateTo(directory);
          syncActiveTab();
          return;
        }
      } else {
        wxBell();
        activeTabId_ = 0;
        filterChanged = applyTabFilter() || filterChanged;
        showNotice(fromUtf8(fmt::format("{} is not there any more", toUtf8(directory))));
      }
    }
  }
  if (filterChanged) refreshForFilter(signature);
  syncActiveTab();
}

void Panel::cycleTab(int step) {
  if (isContentPresentation(presentation_)) {
    wxBell();
    return;
  }
  if (tabs_.empty()) return;
  selectTab(cycledTabIndex(activeTabIndex(), static_cast<int>(tabs_.size()), step));
}

int Panel::tabIndexForDirectory(const wxString& path) const {
  const wxString key = pathKey(path);
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    const PanelTab& tab = tabs_[i];
    if (tab.isDirectoryOnly() && pathKey(tab.directory) == key) return static_cast<int>(i);
  }
  return -1;
}

wxString Panel::tabStartDirectory() const {
  const bool listing = presentation_ == Presentation::List || presentation_ == Presentation::Icons;
  return listing && source().listsDirectory() ? modelPath() : wxString();
}

bool Panel::runTabDialog(const wxString& title, PanelTab& tab, const wxString& baseDirectory) {
  wxWindow* parent = wxGetTopLevelParent(this);
  // The strip's buttons are made anew once the answer is taken, the one that was clicked
  // included: the keyboard would be left with nothing to type into, so the list gets it back.
  CallAfter([this] { focusView(); });
  if (const TabDialogRunner& runner = tabDialogRunner()) {
    // The manager knows the types of every shown panel; a panel on its own only its own.
    const std::vector<wxString> types = manager_ ? manager_->typesPresent() : typesPresent();
    return runner(parent, identityColour_, title, tab, baseDirectory, types);
  }
  return tabAskName(parent, title, tab.name);
}

void Panel::addTab(const PanelTab* preset) {
  const bool toAll = addToAllPending_;
  addToAllPending_ = false;
  activateThis();
  const wxString directory = tabStartDirectory();
  PanelTab tab;
  tab.directory = directory;
  tab.name = tabNameForDirectory(directory);
  if (preset) {
    tab.name = preset->name;
    tab.directory = preset->directory;
    tab.filterId = preset->filterId;
  }
  if (!runTabDialog("Add Tab", tab, directory)) return;
  tab.id = 0;
  if (toAll && manager_) {
    manager_->addTabToAllSlots(tab);
    const std::int64_t found = tabs_.find(tab);
    if (found >= 0) selectTab(static_cast<int>(found));
    return;
  }
  const std::size_t before = tabs_.size();
  tabs_.add(tab);
  if (tabs_.size() > before) selectTab(static_cast<int>(tabs_.size()) - 1);
}

void Panel::addTabToAllPanels(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  const PanelTab preset = tabs_[static_cast<std::size_t>(index)];
  addToAllPending_ = true;
  addTab(&preset);
}

void Panel::editTab(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  PanelTab tab = tabs_[static_cast<std::size_t>(index)];
  if (!runTabDialog("Edit Tab", tab, modelPath())) return;
  tabs_.replaceAt(static_cast<std::size_t>(index), std::move(tab));
}

void Panel::renameTab(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  PanelTab tab = tabs_[static_cast<std::size_t>(index)];
  wxString name = tab.name;
  CallAfter([this] { focusView(); });
  if (!tabAskName(wxGetTopLevelParent(this), "Rename Tab", name)) return;
  if (name.empty() || name == tab.name) return;
  tab.name = name;
  tabs_.replaceAt(static_cast<std::size_t>(index), std::move(tab));
}

void Panel::removeTab(int index) {
  if (index < 0) return;
  tabs_.removeAt(static_cast<std::size_t>(index));
}

void Panel::moveTab(int index, int step) {
  if (index < 0) return;
  // A step left of the first tab wraps to a huge index, which the list takes as the last.
  tabs_.move(static_cast<std::size_t>(index),
             static_cast<std::size_t>(static_cast<std::int64_t>(index) + step));
}

void Panel::refreshTabs() {
  if (!tabStrip_) return;
  if (tabs_.indexOf(activeTabId_) < 0) activeTabId_ = 0;
  const std::uint64_t signature = viewSignature();
  if (applyTabFilter()) refreshForFilter(signature);
  const int active = activeTabIndex();
  if (active >= 0) {
    const wxString& directory = tabs_[static_cast<std::size_t>(active)].directory;
    if (!directory.empty() && !samePath(directory, modelPath()) && !isLoading() &&
        isDirectory(directory, 1)) {
      loadLocation(directory);
    }
  }
  tabStrip_->setTabs(tabs_.tabs, active);
  colourTabStrip();
  syncActiveTab();
  Layout();
}

void Panel::syncActiveTab() {
  int index = activeTabIndex();
  // While a folder is being read the panel still shows the one it leaves: the rules wait for
  // the listing, which runs them again.
  const bool settledHere = !isLoading() && !restoringTabs_;
  const wxString path = modelPath();
  if (index >= 0 && settledHere) {
    const PanelTab& tab = tabs_[static_cast<std::size_t>(index)];
    if (tab.hasDirectory() && !samePath(tab.directory, path)) {
      activeTabId_ = 0;
      if (applyTabFilter() && listing_) listing_->reload();
      index = -1;
    }
  }
  if (settledHere) {
    const bool moved = path != tabSyncPath_ && !samePath(path, tabSyncPath_);
    tabSyncPath_ = path;
    if (moved && index < 0 && source().listsDirectory()) {
      index = tabIndexForDirectory(path);
      if (index >= 0) activeTabId_ = tabs_[static_cast<std::size_t>(index)].id;
    }
  }
  if (tabStrip_) {
    tabStrip_->enableTabs(!isContentPresentation(presentation_));
    tabStrip_->setActive(index);
    tabStrip_->scrollToButton(index);
  }
  updateStatusLine();
}

}  // namespace tsl
