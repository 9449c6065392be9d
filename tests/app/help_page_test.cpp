// The help page F1 opens names every key and menu item the main window has: read against the
// same tables the key handling and the menus are made from, so a new command without its line
// on the page fails here.
#include "app/command_table.h"
#include "panel/layout.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tsl {
namespace {

std::string helpPageText() {
  std::string source = __FILE__;
  source = source.substr(0, source.rfind("/tests/")) + "/resources/help/help.html";
  std::ifstream file(source, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Keys that only pass on, and the keypad's twins of keys the page names.
bool documentedKey(const CommandRow& row) {
  if (row.code == 0 && row.typed == 0) return false;
  if (row.command == FrameCommand::Swallow || row.command == FrameCommand::Slash) return false;
  return !(row.typed == 0 && row.code >= WXK_NUMPAD0 && row.code <= WXK_NUMPAD_DIVIDE);
}

TEST(HelpPageTest, NamesEveryKeyAndMenuItemOfTheMainWindow) {
  const std::string page = helpPageText();
  ASSERT_FALSE(page.empty());
  for (const CommandRow& row : commandTable()) {
    if (documentedKey(row)) {
      const std::string key = "<kbd>" + keyName(row).utf8_string() + "</kbd>";
      EXPECT_NE(page.find(key), std::string::npos) << key;
    }
    if (row.menu != MenuPlace::None)
      EXPECT_NE(page.find(row.label), std::string::npos) << row.label;
  }
  for (const PanelOperationRow& row : panelOperationTable())
    EXPECT_NE(page.find(row.label), std::string::npos) << row.label;
  for (int kind = 0; kind < kLayoutCount; ++kind)
    EXPECT_NE(page.find(std::string(layoutName(kind))), std::string::npos) << layoutName(kind);
}

}  // namespace
}  // namespace tsl
