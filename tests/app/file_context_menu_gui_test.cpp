// The context menu of a panel's entries in the real main window: right clicks with the real
// pointer, the menu as GTK shows it, and choices clicked in it.
#include "app/main_frame_fixture.h"
#include "core/operation_state.h"
#include "core/preferences.h"
#include "ops/rename_dialog.h"
#include "support/key_script.h"
#include "support/modal_dialog.h"
#include "support/temp_dir.h"
#include "support/test_env.h"
#include "support/ui_actions.h"
#include "views/file_list_view.h"
#include "views/tree_view.h"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tsl {
namespace {

// One row of a menu as GTK shows it.
struct ShownMenuItem {
  std::string label;  // without mnemonic marks; "-" for a separator
  std::string key;    // the accelerator column, empty for none
  bool enabled = false;
  bool submenu = false;
  GtkWidget* widget = nullptr;
};

std::string withoutMnemonics(const char* text) {
  std::string plain;
  for (const char* c = text; c && *c; ++c) {
    if (*c == '_') {
      if (c[1] != '_') continue;
      ++c;
    }
    plain += *c;
  }
  return plain;
}

std::vector<ShownMenuItem> shownItemsOf(GtkWidget* menu) {
  std::vector<ShownMenuItem> items;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* it = children; it; it = it->next) {
    GtkWidget* widget = GTK_WIDGET(it->data);
    if (!gtk_widget_get_visible(widget)) continue;
    ShownMenuItem item;
    item.widget = widget;
    item.enabled = gtk_widget_is_sensitive(widget);
    if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
      item.label = "-";
    } else if (GTK_IS_MENU_ITEM(widget)) {
      item.label = withoutMnemonics(gtk_menu_item_get_label(GTK_MENU_ITEM(widget)));
      item.submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)) != nullptr;
      // The accelerator column shows the key of the item's accelerator closure.
      GList* closures = gtk_widget_list_accel_closures(widget);
      for (GList* c = closures; c && item.key.empty(); c = c->next) {
        auto* closure = static_cast<GClosure*>(c->data);
        GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
        GtkAccelKey* key = group ? gtk_accel_group_find(
                                       group,
                                       [](GtkAccelKey*, GClosure* found, gpointer wanted) {
                                         return gboolean(found == wanted);
                                       },
                                       closure)
                                 : nullptr;
        if (key && key->accel_key != 0) {
          gchar* text = gtk_accelerator_get_label(key->accel_key, key->accel_mods);
          item.key = text;
          g_free(text);
        }
      }
      g_list_free(closures);
    }
    items.push_back(std::move(item));
  }
  g_list_free(children);
  return items;
}

// The menu GTK shows now that has an item with that label, or null.
GtkWidget* shownMenuWith(const std::string& label) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it && !found; it = it->next) {
    GtkWidget* window = GTK_WIDGET(it->data);
    if (!gtk_widget_get_mapped(window)) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    if (!child || !GTK_IS_MENU(child)) continue;
    for (const ShownMenuItem& item : shownItemsOf(child)) {
      if (item.label == label) found = child;
    }
  }
  g_list_free(windows);
  return found;
}

const ShownMenuItem* findShown(const std::vector<ShownMenuItem>& items, const std::string& label) {
  for (const ShownMenuItem& item : items) {
    if (item.label == label) return &item;
  }
  return nullptr;
}

// Closes every menu GTK shows, as Escape would.
void cancelShownMenus() {
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    GtkWidget* window = GTK_WIDGET(it->data);
    GtkWidget* child = gtk_widget_get_mapped(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
    if (child && GTK_IS_MENU(child)) gtk_menu_shell_cancel(GTK_MENU_SHELL(child));
  }
  g_list_free(windows);
}

// A menu that a failed step left open would hold the test in its loop for ever: after the
// time-out, every menu is closed.
class MenuWatchdog {
 public:
  explicit MenuWatchdog(std::chrono::milliseconds timeout) {
    timer_.Bind(wxEVT_TIMER, [](wxTimerEvent&) { cancelShownMenus(); });
    timer_.StartOnce(static_cast<int>(timeout.count()));
  }

 private:
  wxTimer timer_;
};

// The middle of a menu item on the screen.
wxPoint menuItemCentre(GtkWidget* item) {
  GtkAllocation area;
  gtk_widget_get_allocation(item, &area);
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(item), &x, &y);
  return {x + area.x + area.width / 2, y + area.y + area.height / 2};
}

// Points at a menu item and clicks it, without waiting: the click ends the menu's own loop.
void clickMenuItem(GtkWidget* item) {
  wxUIActionSimulator sim;
  sim.MouseMove(menuItemCentre(item));
  test::pumpEvents();
  sim.MouseClick();
}

std::vector<std::string> menuRecordItems(const std::string& file) {
  std::vector<std::string> items;
  const std::string bytes = test::readFile(file);
  for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos;
       start = end + 1)
    items.push_back(bytes.substr(start, end - start));
  return items;
}

class FileContextMenuTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    const fs::path base(toFileName(home()));
    for (const std::string& name : markedNames()) std::ofstream(base / name) << "text\n";
    std::ofstream(base / "R&D notes.txt") << "text\n";
  }
  void TearDown() override {
    // A failed case must not leave its menu holding the pointer for the next one.
    cancelShownMenus();
    MainFrameTest::TearDown();
  }

  // Names a shell would split or expand, and a byte that is no UTF-8.
  static std::vector<std::string> markedNames() {
    return {"with space.txt", "caf\xC3\xA9 $HOME;.txt", "raw \xFF byte.txt"};
  }

  FileListView* list() {
    Panel* panel = panels().activePanel();
    return panel ? dynamic_cast<FileListView*>(panel->listingView()) : nullptr;
  }

  int rowNamed(const wxString& name) {
    FileListView* view = list();
    for (int row = 0; view && row < view->count(); ++row) {
      if (view->name(row) == name) return row;
    }
    return -1;
  }

  // Right-clicks the row of that name with the real pointer; the menu's steps run meanwhile.
  void rightClickRow(const wxString& name) {
    FileListView* view = list();
    ASSERT_NE(view, nullptr);
    const int row = rowNamed(name);
    ASSERT_GE(row, 0) << name;
    const wxPoint at = view->ClientToScreen(wxPoint(
        40,
        view->headerHeight() + (row - view->topRow()) * view->rowHeight() + view->rowHeight() / 2));
    wxUIActionSimulator sim;
    sim.MouseMove(at);
    ASSERT_TRUE(test::waitFor([&] { return wxGetMousePosition() == at; }));
    gdk_display_sync(gdk_display_get_default());
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
  }

  // Right-clicks the screen point, reads the menu that opens and closes it without a choice.
  std::vector<ShownMenuItem> menuAt(wxPoint at) {
    std::vector<ShownMenuItem> shown;
    test::KeyScript script({{[] { return shownMenuWith("Open") != nullptr; },
                             [&] {
                               shown = shownItemsOf(shownMenuWith("Open"));
                               cancelShownMenus();
                             }}},
                           std::chrono::seconds(30));
    MenuWatchdog watchdog(std::chrono::seconds(30));
    wxUIActionSimulator sim;
    sim.MouseMove(at);
    EXPECT_TRUE(test::waitFor([&] { return wxGetMousePosition() == at; }));
    gdk_display_sync(gdk_display_get_default());
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(test::waitFor([&] { return script.done(); }, std::chrono::seconds(30)));
    return shown;
  }

  // The point in the middle of the list row of that name.
  wxPoint rowPoint(const wxString& name) {
    FileListView* view = list();
    const int row = rowNamed(name);
    if (!view || row < 0) {
      ADD_FAILURE() << "no row " << name;
      return {};
    }
    // Two clicks on one spot in quick succession are a double-click: each lands elsewhere.
    return view->ClientToScreen(wxPoint(
        40 + 30 * (clicks_++ % 3),
        view->headerHeight() + (row - view->topRow()) * view->rowHeight() + view->rowHeight() / 2));
  }

  int clicks_ = 0;
  test::PointerBack pointerBack_;
};

// Puts a preference back when a case ends, also a failed one.
class RestoreFlag {
 public:
  explicit RestoreFlag(bool& flag) : flag_(flag), saved_(flag) {}
  ~RestoreFlag() { flag_ = saved_; }
  RestoreFlag(const RestoreFlag&) = delete;
  RestoreFlag& operator=(const RestoreFlag&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

std::string labelsOf(const std::vector<ShownMenuItem>& items) {
  std::string labels;
  for (const ShownMenuItem& item : items) {
    labels += (labels.empty() ? "" : "|") + item.label + (item.enabled ? "" : " (off)");
  }
  return labels;
}

TEST_F(FileContextMenuTest, AnArchiveMemberOpensOnlyInsideAndTheTreeHasNoEdit) {
  const fs::path base(toFileName(home()));
  const std::string zip = "cd '" + base.string() + "' && zip -q data.zip note.txt >/dev/null 2>&1";
  ASSERT_EQ(std::system(zip.c_str()), 0);
  open();
  Panel* panel = panels().activePanel();
  panel->listingView()->setCursorIndex(panel->rowOfName("data.zip"));
  press(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] {
    return !panel->isLoading() && !panel->archives().isOpening() && panel->archives().model() &&
           rowNamed("note.txt") >= 0;
  }));

  RestoreFlag restore(enterOpensInternally);
  for (const bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "Enter opens inside" : "Enter opens with the registered program");
    enterOpensInternally = inside;
    const std::vector<ShownMenuItem> shown = menuAt(rowPoint("note.txt"));
    const ShownMenuItem* open = findShown(shown, "Open");
    ASSERT_NE(open, nullptr) << labelsOf(shown);
    EXPECT_EQ(open->enabled, inside);
    // A member has no file of its own for another program.
    EXPECT_EQ(findShown(shown, "Open With"), nullptr) << labelsOf(shown);
  }

  panel->archives().leave();
  ASSERT_TRUE(test::waitFor([&] { return !panel->isLoading() && !panel->archives().model(); }));
  ASSERT_TRUE(panel->setPresentation(Presentation::Tree));
  ASSERT_TRUE(test::settled(*panel));
  TreeView* treeView = nullptr;
  ASSERT_TRUE(test::waitFor([&] {
    treeView = dynamic_cast<TreeView*>(panel->listingView());
    return treeView && treeView->rowCount() > treeView->headerOffset() &&
           !treeView->cursorPath().empty();
  }));
  // The first row under the parent row, where the cursor starts.
  const std::vector<ShownMenuItem> shown = menuAt(treeView->ClientToScreen(
      wxPoint(40, treeView->rowHeight() * (treeView->headerOffset() - treeView->firstRow()) +
                      treeView->rowHeight() / 2)));
  EXPECT_NE(findShown(shown, "View"), nullptr) << labelsOf(shown);
  EXPECT_EQ(findShown(shown, "Edit"), nullptr) << labelsOf(shown);
}

// The menu ends with the desktop's programs for the entry's type, and a minimal system has none
// for plain text: a stand-in is registered in the test's own data folder.
class FileContextMenuWithProgramTest : public FileContextMenuTest {
 protected:
  void SetUp() override {
    FileContextMenuTest::SetUp();
    applications_ = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
    fs::create_directories(applications_);
    std::ofstream(applications_ + "/tsl-menu-stand-in.desktop")
        << "[Desktop Entry]\nType=Application\nName=Stand-in\nExec=/bin/true %F\n"
           "MimeType=text/plain;\n";
    std::ofstream(applications_ + "/mimeinfo.cache")
        << "[MIME Cache]\ntext/plain=tsl-menu-stand-in.desktop;\n";
    ASSERT_TRUE(test::waitFor(
        [] {
          GList* apps = g_app_info_get_all_for_type("text/plain");
          bool listed = false;
          for (GList* it = apps; it; it = it->next) {
            const char* id = g_app_info_get_id(G_APP_INFO(it->data));
            listed = listed || (id && std::string(id) == "tsl-menu-stand-in.desktop");
          }
          g_list_free_full(apps, g_object_unref);
          return listed;
        },
        std::chrono::seconds(40)));
  }
  void TearDown() override {
    FileContextMenuTest::TearDown();
    fs::remove(applications_ + "/tsl-menu-stand-in.desktop");
    fs::remove(applications_ + "/mimeinfo.cache");
  }

  std::string applications_;
};

TEST_F(FileContextMenuWithProgramTest,
       OneEntryShowsTheProgramsCommandsWithTheirKeysAndRenameOpensItsDialog) {
  open();
  std::vector<ShownMenuItem> shown;
  bool renameAsked = false;
  wxString renamedFrom;
  test::KeyScript script({{[] { return shownMenuWith("Open") != nullptr; },
                           [&] {
                             shown = shownItemsOf(shownMenuWith("Open"));
                             const ShownMenuItem* rename = findShown(shown, "Rename\u2026");
                             ASSERT_NE(rename, nullptr);
                             clickMenuItem(rename->widget);
                           }},
                          {[] { return test::focusedModal<RenameDialog>() != nullptr; },
                           [&] {
                             renameAsked = true;
                             test::pressKey(WXK_ESCAPE);
                           }}},
                         std::chrono::seconds(30));
  MenuWatchdog watchdog(std::chrono::seconds(30));
  rightClickRow("R&D notes.txt");
  ASSERT_TRUE(test::waitFor([&] { return script.done(); }, std::chrono::seconds(30)));
  ASSERT_TRUE(test::waitFor([] { return !test::focusedModal<RenameDialog>(); }));
  EXPECT_TRUE(renameAsked);
  EXPECT_TRUE(fs::exists(fs::path(toFileName(home())) / "R&D notes.txt"));

  Panel* panel = panels().activePanel();
  struct Expected {
    const char* label;
    const char* key;
    bool enabled;
  };
  std::vector<Expected> expected = {
      {"R&D notes.txt", "", false},  // the ampersand shown, not taken as a mnemonic
      {"-", "", true},
      {"Open", "Return", true},
  };
  if (panel->hasAlternateOpen()) {
    expected.push_back({"Open with Internal Viewer", "Shift+Return", true});
  }
  const std::vector<Expected> rest = {
      {"-", "", true},
      {"View", "F3", panel->queries().canViewCursorEntry()},
      {"Edit", "F4", panel->queries().canEditCursorEntry()},
      {"-", "", true},
      {"Copy\u2026", "F5", true},
      {"Move\u2026", "F6", true},
      {"Rename\u2026", "Shift+F6", true},
      {"Link\u2026", "Shift+F5", true},
      {"Make Directory\u2026", "F7", true},
      {"New File\u2026", "Shift+F2", true},
      {"-", "", true},
      {"Delete\u2026", "F8", true},
      {"-", "", true},
      {"Copy Name", "Ctrl+E", true},
      {"Copy Full Path", "Ctrl+F", true},
      {"Open Terminal Here", "Ctrl+O", true},
      {"-", "", true},
      {"Attributes\u2026", "F11", true},
  };
  expected.insert(expected.end(), rest.begin(), rest.end());
  ASSERT_GE(shown.size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    SCOPED_TRACE(expected[index].label);
    EXPECT_EQ(shown[index].label, expected[index].label);
    EXPECT_EQ(shown[index].key, expected[index].key);
    EXPECT_EQ(shown[index].enabled, expected[index].enabled);
  }
  // Then the desktop's applications for plain text, in a sub-menu of their own.
  ASSERT_EQ(shown.size(), expected.size() + 2);
  EXPECT_EQ(shown[expected.size()].label, "-");
  EXPECT_EQ(shown.back().label, "Open With");
  EXPECT_TRUE(shown.back().submenu);
}

// A program registered for plain text that writes its arguments to a file.
class OpenWithMenuTest : public FileContextMenuTest {
 protected:
  void SetUp() override {
    FileContextMenuTest::SetUp();
    record_ = programs_.path() + "/record";
    const std::string script = programs_.writeFile(
        "recorder", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record_ + ".part'\n/bin/mv '" +
                        record_ + ".part' '" + record_ + "'\n");
    ::chmod(script.c_str(), 0755);
    const std::string data = std::getenv("XDG_DATA_HOME");
    fs::create_directories(data + "/applications");
    std::ofstream(data + "/applications/tsl-menu-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Menu Recorder\nExec=" << script
        << " %F\nMimeType=text/plain;\n";
    // The same in a terminal, which cannot start where no terminal program can be found.
    std::ofstream(data + "/applications/tsl-menu-terminal.desktop")
        << "[Desktop Entry]\nType=Application\nName=Terminal Recorder\nTerminal=true\nExec="
        << script << " %F\nMimeType=text/plain;\n";
    // What update-desktop-database would write: GIO finds a folder's applications by type here.
    std::ofstream(data + "/applications/mimeinfo.cache")
        << "[MIME Cache]\ntext/plain=tsl-menu-recorder.desktop;tsl-menu-terminal.desktop;\n";
    // The desktop's list of applications follows new files on its own; wait until it has this.
    ASSERT_TRUE(test::waitFor(
        [] {
          GList* apps = g_app_info_get_all_for_type("text/plain");
          int listed = 0;
          for (GList* it = apps; it; it = it->next) {
            const char* id = g_app_info_get_id(G_APP_INFO(it->data));
            const std::string name = id ? id : "";
            listed += name == "tsl-menu-recorder.desktop" || name == "tsl-menu-terminal.desktop";
          }
          g_list_free_full(apps, g_object_unref);
          return listed == 2;
        },
        std::chrono::seconds(40)));
  }
  void TearDown() override {
    FileContextMenuTest::TearDown();
    const std::string applications = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
    fs::remove(applications + "/tsl-menu-recorder.desktop");
    fs::remove(applications + "/tsl-menu-terminal.desktop");
    fs::remove(applications + "/mimeinfo.cache");
  }

  // The steps that read the menu into shown, open "Open With", read it into applications
  // and choose the application of that name there.
  std::vector<test::KeyScript::Step> chooseApplication(std::vector<ShownMenuItem>& shown,
                                                       std::vector<ShownMenuItem>& applications,
                                                       const std::string& name) {
    return {{[] { return shownMenuWith("Open") != nullptr; },
             [&shown] {
               shown = shownItemsOf(shownMenuWith("Open"));
               const ShownMenuItem* openWith = findShown(shown, "Open With");
               ASSERT_NE(openWith, nullptr);
               wxUIActionSimulator sim;
               sim.MouseMove(menuItemCentre(openWith->widget));
             }},
            {[] {
               // The pointer has selected the item: the key opens its sub-menu at once.
               GtkWidget* menu = shownMenuWith("Open With");
               if (!menu) return false;
               const std::vector<ShownMenuItem> items = shownItemsOf(menu);
               const ShownMenuItem* openWith = findShown(items, "Open With");
               return openWith &&
                      gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu)) == openWith->widget;
             },
             [] { test::pressKey(WXK_RIGHT); }},
            {[name] { return shownMenuWith(name) != nullptr; },
             [&applications, name] {
               applications = shownItemsOf(shownMenuWith(name));
               clickMenuItem(findShown(applications, name)->widget);
             }}};
  }

  test::TempDir programs_;
  std::string record_;
};

// An application that needs a terminal where there is none: the user learns that nothing
// started.
TEST_F(OpenWithMenuTest, AnApplicationThatCannotStartIsReported) {
  open();
  test::SavedEnv saved({"PATH"});
  ::setenv("PATH", programs_.path().c_str(), 1);
  std::vector<ShownMenuItem> shown;
  std::vector<ShownMenuItem> applications;
  test::KeyScript script(chooseApplication(shown, applications, "Terminal Recorder"),
                         std::chrono::seconds(30));
  MessageCatcher messages;
  MenuWatchdog watchdog(std::chrono::seconds(30));
  rightClickRow("note.txt");
  ASSERT_TRUE(test::waitFor([&] { return script.done() && messages.count == 1; },
                            std::chrono::seconds(30)));
  EXPECT_TRUE(messages.text.StartsWith("Terminal Recorder could not be started.")) << messages.text;
  EXPECT_NE(::access(record_.c_str(), F_OK), 0);
  EXPECT_EQ(shown.front().label, "note.txt");
}

TEST_F(OpenWithMenuTest, MarkedEntriesWhileAnOperationRunsOpenWithTheChosenApplication) {
  open();
  FileListView* view = list();
  ASSERT_NE(view, nullptr);
  std::unordered_set<wxString> names;
  for (const std::string& name : markedNames()) names.insert(fromFileName(name));
  view->markNames(names);
  ASSERT_EQ(panels().activePanel()->queries().selectedPaths().size(), 3u);

  // A copy counted in: the commands that start another operation are off.
  beginOperation("copying files");
  std::vector<ShownMenuItem> shown;
  std::vector<ShownMenuItem> applications;
  test::KeyScript script(chooseApplication(shown, applications, "Menu Recorder"),
                         std::chrono::seconds(30));
  MenuWatchdog watchdog(std::chrono::seconds(30));
  rightClickRow(fromFileName(markedNames()[1]));
  const bool chosen = test::waitFor([&] { return script.done(); }, std::chrono::seconds(30));
  endOperation();
  ASSERT_TRUE(chosen);

  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().label, "3 items");
  for (const char* label : {"Copy\u2026", "Move\u2026", "Delete\u2026", "Attributes\u2026"}) {
    const ShownMenuItem* item = findShown(shown, label);
    ASSERT_NE(item, nullptr) << label;
    EXPECT_FALSE(item->enabled) << label;
  }
  // One name or path is copied, never a list of them.
  for (const char* label : {"Copy Name", "Copy Full Path"}) {
    const ShownMenuItem* item = findShown(shown, label);
    ASSERT_NE(item, nullptr) << label;
    EXPECT_FALSE(item->enabled) << label;
  }
  for (const char* label : {"Rename\u2026", "Make Directory\u2026", "Open Terminal Here"}) {
    const ShownMenuItem* item = findShown(shown, label);
    ASSERT_NE(item, nullptr) << label;
    EXPECT_TRUE(item->enabled) << label;
  }
  for (const ShownMenuItem& app : applications) EXPECT_TRUE(app.enabled) << app.label;

  ASSERT_TRUE(test::waitFor([&] { return ::access(record_.c_str(), F_OK) == 0; }));
  std::vector<std::string> arguments = menuRecordItems(record_);
  std::vector<std::string> wanted;
  for (const std::string& name : markedNames()) wanted.push_back(toFileName(home()) + "/" + name);
  std::sort(arguments.begin(), arguments.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(arguments, wanted);
}

}  // namespace
}  // namespace tsl
