// The two filter dialogs of the Commands menu, and the same two for the panels' tab menus,
// which cannot reach this library themselves. The list of saved filters stores every change at
// once; the global filter's editor works on a copy that only OK hands to the global filter.
#include "app/main_frame.h"

#include "filters/filter_dialog.h"
#include "filters/filter_list_dialog.h"
#include "model/filter_store.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"

namespace tsl {

namespace {

void filterCommandsShowList(wxWindow* parent, const wxColour& colour, PanelManager* manager,
                            const std::vector<wxString>& types) {
  FilterListDialog dialog(parent, colour, manager, types);
  dialog.ShowModal();
}

void filterCommandsEditGlobal(wxWindow* parent, const std::vector<wxString>& types) {
  GlobalFilter& global = GlobalFilter::instance();
  FilterDialog editor(parent, wxColour(), "Global filters (colour only)",
                      FilterDialog::Kind::Global, wxString(), global.filter, types);
  if (editor.ShowModal() == wxID_OK) global.assign(editor.rules);
}

}  // namespace

void MainFrame::onFilterCommand(FrameCommand command) {
  const std::vector<wxString> types =
      panelManager_ ? panelManager_->typesPresent() : std::vector<wxString>();
  if (command == FrameCommand::GlobalFilters) {
    filterCommandsEditGlobal(this, types);
    return;
  }
  const Panel* panel = activePanel();
  filterCommandsShowList(this, panel ? panel->identityColour() : wxColour(), panelManager_, types);
}

void MainFrame::setPanelFilterHooks() {
  PanelFilters::FilterDialogHooks hooks;
  hooks.filterList = &filterCommandsShowList;
  hooks.globalFilters = &filterCommandsEditGlobal;
  PanelFilters::setFilterDialogHooks(std::move(hooks));
}

}  // namespace tsl
