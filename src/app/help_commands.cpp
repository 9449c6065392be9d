// The "&Help" menu: the maker's help page and the About box.
#include "app/about_dialog.h"
#include "app/command_table.h"
#include "app/main_frame.h"

#include <wx/defs.h>

namespace tsl {

namespace {

bool help(const CommandCall& call) {
  call.frame.openHelpPage();
  return true;
}

bool about(const CommandCall& call) {
  AboutDialog dialog(&call.frame);
  dialog.ShowModal();
  return true;
}

}  // namespace

std::vector<CommandRow> helpCommandRows() {
  // clang-format off
  return {
      {.command = FrameCommand::Help, .stage = KeyStage::Function, .code = WXK_F1,
       .modifiers = bare(0), .menu = MenuPlace::Help, .menuId = wxID_HELP,
       .label = "Tessaline Help", .handler = help},
      {.command = FrameCommand::About, .stage = KeyStage::Function, .code = WXK_F1,
       .modifiers = exactly(kModifierShift), .menu = MenuPlace::Help, .menuId = wxID_ABOUT,
       .label = "About Tessaline", .keyText = "", .separatorBefore = true, .handler = about},
  };
  // clang-format on
}

}  // namespace tsl
