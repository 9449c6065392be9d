#include "panel/panel.h"

#include "panel/panel_manager.h"

#include "core/format_size.h"
#include "core/text.h"
#include "model/file_system_model.h"
#include "model/filter_compiler.h"
#include "model/filter_store.h"
#include "ui/confirm_dialog.h"
#include "views/listing_view.h"

#include <fmt/format.h>

#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace tsl {

namespace {

enum TabMenuId : int {
  kTabMenuAddHere = 6001,
  kTabMenuAddAll = 6002,
  kTabMenuLocalFilters = 6003,
  kTabMenuGlobalFilters = 6004,
  kTabMenuEdit = 6005,
  kTabMenuRename = 6006,
  kTabMenuRemove = 6007,
  kTabMenuDeleteFilter = 6008,
  kTabMenuMoveLeft = 6009,
  kTabMenuMoveRight = 6010,
};

// Takes up rules when they differ from those last compiled; a rule set that does not compile
// leaves no filter at all, so a half-made filter never hides anything.
bool panelFilterTakeRules(std::vector<FilterRule> rules, ListingFilter& current,
                          std::shared_ptr<const CompiledFilter>& compiled) {
  if (rules == current.rules) return false;
  current.rules = std::move(rules);
  compiled.reset();
  bool anyEnabled = false;
  for (const FilterRule& rule : current.rules) anyEnabled = anyEnabled || rule.enabled;
  if (anyEnabled) {
    bool ok = false;
    wxString message;
    std::shared_ptr<const CompiledFilter> result = compileFilter(current, ok, message);
    if (ok) compiled = std::move(result);
  }
  return true;
}

Panel::TabMenuRunner& panelTabMenuRunner() {
  static Panel::TabMenuRunner runner;
  return runner;
}

}  // namespace

void Panel::setTabMenuRunner(TabMenuRunner runner) { panelTabMenuRunner() = std::move(runner); }

void Panel::popUpTabMenu(int index) {
  wxMenu menu;
  buildTabMenu(&menu, index);
  const TabMenuRunner& runner = panelTabMenuRunner();
  onTabMenu(index, runner ? runner(this, menu) : GetPopupMenuSelectionFromUser(menu));
}

bool Panel::applyTabFilter() {
  const int index = activeTabIndex();
  tabFilterId_ = index >= 0 ? tabs_[static_cast<std::size_t>(index)].filterId : std::uint64_t{0};
  std::vector<FilterRule> rules;
  if (tabFilterId_ != 0) {
    const SavedFilter* saved =
        SavedFilterStore::instance().find(static_cast<std::int64_t>(tabFilterId_));
    if (saved) rules = saved->filter.rules;
  }
  const bool changed = panelFilterTakeRules(std::move(rules), localRules_, localFilter_);
  if (model_) model_->setLocalFilter(localFilter_);
  return changed;
}

void Panel::applyGlobalFilter() {
  panelFilterTakeRules(GlobalFilter::instance().filter.rules, globalRules_, globalFilter_);
  if (model_) model_->setGlobalFilters(globalFilter_);
}

void Panel::refreshGlobalFilter() {
  applyGlobalFilter();
  if (listing_) listing_->redraw();
}

wxString Panel::filterStatusText() const {
  return filterLabel_ ? filterLabel_->GetLabel() : wxString();
}

void Panel::updateFilterStatus() {
  if (!header_ || !filterLabel_) return;
  wxString text;
  if (localFilter_ && localFilter_->hasRules) {
    // The tree lists folders only and marks nothing: the tab filter does not act there.
    const bool filteredListing =
        listing_ && listing_->appliesFilters() && model_ && model_->appliesFilters();
    if (!filteredListing) {
      text = "filter not applied here";
    } else if (model_->rowCount() != model_->totalEntries()) {
      text = fromUtf8(fmt::format(
          "{} of {}", toUtf8(formatCount(static_cast<std::int64_t>(model_->rowCount()))),
          toUtf8(formatCount(static_cast<std::int64_t>(model_->totalEntries())))));
    }
  }
  if (text == filterLabel_->GetLabel()) return;
  filterLabel_->SetLabel(text);
  filterLabel_->Show(!text.empty());
  header_->Layout();
  header_->Refresh();
}

void Panel::buildTabMenu(wxMenu* menu, int index) {
  const int count = static_cast<int>(tabs_.size());
  if (index < 0 || index >= count) {
    menu->Append(kTabMenuGlobalFilters, "Global Filters\u2026", wxString());
    return;
  }
  menu->Append(kTabMenuAddHere, "Add to this Panel\u2026", wxString());
  menu->Append(kTabMenuAddAll, "Add to all Panels\u2026", wxString());
  menu->AppendSeparator();
  menu->Append(kTabMenuLocalFilters, "Local Filters\u2026", wxString());
  menu->Append(kTabMenuGlobalFilters, "Global Filters\u2026", wxString());
  menu->AppendSeparator();
  menu->Append(kTabMenuEdit, "Edit\u2026", wxString());
  menu->Append(kTabMenuRename, "Rename\u2026", wxString());
  menu->Append(kTabMenuRemove, "Remove from Panel", wxString());
  menu->Append(kTabMenuDeleteFilter, "Delete Filter\u2026", wxString());
  menu->Enable(kTabMenuDeleteFilter, tabs_[static_cast<std::size_t>(index)].filterId != 0);
  menu->AppendSeparator();
  menu->Append(kTabMenuMoveLeft, "Move Left", wxString());
  menu->Enable(kTabMenuMoveLeft, index > 0);
  menu->Append(kTabMenuMoveRight, "Move Right", wxString());
  menu->Enable(kTabMenuMoveRight, index < count - 1);
}

void Panel::onTabMenu(int index, int id) {
  wxWindow* top = wxGetTopLevelParent(this);
  const auto types = [this] { return manager_ ? manager_->typesPresent() : typesPresent(); };
  switch (id) {
    case kTabMenuAddHere:
      addTab();
      return;
    case kTabMenuAddAll:
      addTabToAllPanels(index);
      return;
    case kTabMenuLocalFilters:
      // The list changes the saved filters itself; their listener brings every panel along.
      if (const auto& list = filterDialogHooks().filterList) {
        list(top, identityColour_, manager_, types());
      } else {
        wxBell();
      }
      return;
    case kTabMenuGlobalFilters:
      if (const auto& global = filterDialogHooks().globalFilters) {
        global(top, types());
      } else {
        wxBell();
      }
      return;
    case kTabMenuEdit:
      editTab(index);
      return;
    case kTabMenuRename:
      renameTab(index);
      return;
    case kTabMenuRemove:
      removeTab(index);
      return;
    case kTabMenuDeleteFilter:
      break;
    case kTabMenuMoveLeft:
      moveTab(index, -1);
      return;
    case kTabMenuMoveRight:
      moveTab(index, +1);
      return;
    default:
      return;
  }

  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  const std::uint64_t filterId = tabs_[static_cast<std::size_t>(index)].filterId;
  SavedFilterStore& store = SavedFilterStore::instance();
  const SavedFilter* saved = store.find(static_cast<std::int64_t>(filterId));
  if (filterId == 0 || !saved) return;
  const std::size_t panels = manager_ ? manager_->slotsUsingFilter(filterId).size() : 1;
  const bool one = panels == 1;
  const wxString message = fromUtf8(
      fmt::format("Delete the filter \"{}\"? It is on {} panel{}, and will be taken off {}.",
                  toUtf8(saved->name), panels, one ? "" : "s", one ? "it" : "them"));
  if (ConfirmDialog::ask(top, message, {"Delete", "Cancel"}, 1, 1) != 0) return;
  // The question ran an event loop: the filter may have gone meanwhile.
  const std::int64_t at = store.indexOf(static_cast<std::int64_t>(filterId));
  if (at < 0) return;
  if (manager_) manager_->dropFilterFromTabs(filterId);
  store.removeAt(static_cast<std::size_t>(at));
}

}  // namespace tsl
