// The help page F1 opens names every key and menu item the main window has: read against the
// same tables the key handling and the menus are made from, so a new command without its line
// on the page fails here. The other windows, whose F1 opens the same page, each have a section
// naming their keys.
#include "app/command_table.h"
#include "panel/layout.h"
#include "support/build_tree.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tsl {
namespace {

std::string helpPageText() {
  std::string source = (tsl::test::sourceDir() / "resources/help/help.html").string();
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
    if (row.menu != MenuPlace::None) {
      EXPECT_NE(page.find(row.label), std::string::npos) << row.label;
    }
  }
  for (const PanelOperationRow& row : panelOperationTable())
    EXPECT_NE(page.find(row.label), std::string::npos) << row.label;
  for (int kind = 0; kind < kLayoutCount; ++kind)
    EXPECT_NE(page.find(std::string(layoutName(kind))), std::string::npos) << layoutName(kind);
}

// The part of the page from the heading with the given id to the next heading.
std::string pageSection(const std::string& page, const std::string& id) {
  const std::size_t start = page.find("<h2 id=\"" + id + "\">");
  if (start == std::string::npos) return {};
  const std::size_t end = page.find("<h2 ", start + 1);
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(HelpPageTest, NamesTheKeysOfEveryOtherWindowInItsSection) {
  const std::string page = helpPageText();
  struct Window {
    const char* section;
    std::vector<const char*> keys;
  };
  // Every window's F1 opens this page; F10 and Esc close it, and the search keys are shared.
  const Window windows[] = {
      {"viewer",
       {"/",       "F7", "Shift+F7", "Alt+F", "F3", "Shift+F3", "+", "-",   "0",   "F", "R",
        "Shift+R", "I",  "?",        "D",     "C",  "B",        "W", "Esc", "F10", "F1"}},
      {"bytes",
       {"/", "F7", "Shift+F7", "Alt+F", "F3", "Shift+F3", ":", "F4", "Ctrl+C", "Alt+C", "Esc",
        "F10", "F1"}},
      {"editor", {"Ctrl+S",    "F2",        "F7",       "Shift+F7", "Alt+F", "F3", "Shift+F3",
                  "F4",        "Alt+R",     "F5",       "Shift+F5", "F6",    "F8", "Tab",
                  "Shift+Tab", "Ctrl+Home", "Ctrl+End", "Esc",      "F10",   "F1"}},
      {"diff",
       {"F2", "Ctrl+S", "/", "F7", "Shift+F7", "Alt+F", "F3", "Shift+F3", "Tab", "Shift+Tab",
        "Enter", "Alt+C", "Alt+A", "Esc", "F10", "F1"}},
      {"find-files",
       {"Enter", "Esc", "Up", "Down", "Ctrl+P", "Ctrl+N", "Alt+Up", "Alt+Down", "Ctrl+Shift+P",
        "Ctrl+Shift+N"}},
  };
  for (const Window& window : windows) {
    SCOPED_TRACE(window.section);
    const std::string text = pageSection(page, window.section);
    ASSERT_FALSE(text.empty());
    for (const char* key : window.keys) {
      const std::string named = std::string("<kbd>") + key + "</kbd>";
      EXPECT_NE(text.find(named), std::string::npos) << named;
    }
  }
  // The names the function-key bar and the menus use, and the one a user looks for.
  for (const char* name : {"Glance", "quick view", "Hex View", "Find Files", "Diff"})
    EXPECT_NE(page.find(name), std::string::npos) << name;
  EXPECT_EQ(page.find("Plain View"), std::string::npos);
}

// Shift+F12 reads the two cursors and never the marks: a page that sends the user to mark two
// files gets a folder comparison, or "No differences found." for two files that differ.
TEST(HelpPageTest, SaysWhatShiftF12Compares) {
  const std::string text = pageSection(helpPageText(), "diff");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find("the marked files"), std::string::npos);
  for (const char* said : {"same name", "\"Diff: \"", "\"Compare: \"", "Compare Directories",
                           "panels' folders", "marks play no"})
    EXPECT_NE(text.find(said), std::string::npos) << said;
}

// What a mask, the locator and a Shift run do, said for each selection mode as the list does it
// (the list's own tests hold it to each of these statements).
TEST(HelpPageTest, SaysWhatMasksTheLocatorAndShiftRunsDoInBothModes) {
  // Read as the browser shows it: every run of white space one space.
  std::string text;
  for (const char c : pageSection(helpPageText(), "marking")) {
    const bool space = c == ' ' || c == '\n' || c == '\t';
    if (!space || (!text.empty() && text.back() != ' ')) text += space ? ' ' : c;
  }
  ASSERT_FALSE(text.empty());
  const std::size_t classic = text.find("<b>Classic</b>");
  ASSERT_NE(classic, std::string::npos);
  const std::string system = text.substr(0, classic);
  const std::string classicText = text.substr(classic);
  for (const char* said :
       {"the locator's <kbd>Enter</kbd> move the cursor and replace every mark",
        "last plain move, click or locator jump", "any folder whose name matches too",
        "also when the one marked entry is another"})
    EXPECT_NE(system.find(said), std::string::npos) << said;
  for (const char* said : {"the locator's <kbd>Enter</kbd> only move it",
                           "after marking an entry with <kbd>Space</kbd> the run starts at the "
                           "entry below it",
                           "folders whose names match included"})
    EXPECT_NE(classicText.find(said), std::string::npos) << said;
  // What the page once said and the program never did.
  for (const char* unsaid : {"marks the .txt files only", "from where you last moved or marked"})
    EXPECT_EQ(text.find(unsaid), std::string::npos) << unsaid;
}

}  // namespace
}  // namespace tsl
