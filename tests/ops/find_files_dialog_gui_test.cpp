// The Find Files dialog driven with real keys and clicks: what each mode shows, the checks while
// typing, which groups the type boxes show, what OK compiles, and what the next dialog (and the
// settings file) starts from.
#include "ops/find_files_dialog.h"

#include "core/history_list.h"
#include "core/preferences.h"
#include "session/find_files_section.h"
#include "support/gui_test.h"
#include "support/modal_dialog.h"
#include "support/screen_pixels.h"
#include "support/ui_actions.h"
#include "ui/dialog_metrics.h"
#include "ui/history_field.h"
#include "ui/window_helpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <string>

namespace tsl {
namespace {

using test::waitFor;
using Mode = FindFilesDialog::Mode;

const wxColour kFindAmber(255, 212, 0);

// Shows the dialog modally and, once its name field holds the keyboard focus, runs drive.
int showFindFilesDriven(FindFilesDialog& dialog, const std::function<void()>& drive) {
  return test::runModalDriven(
      dialog, [&] { return test::fieldHasFocus(dialog, dialog.nameField()); }, drive,
      [&] { return dialog.ShowModal(); });
}

// Puts the keyboard into field and types text over whatever it held.
void typeInto(wxTextCtrl* field, const std::string& text) {
  field->SetFocus();
  ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == field; }));
  field->SelectAll();
  wxUIActionSimulator sim;
  if (text.empty())
    sim.Char(WXK_BACK);
  else
    sim.Text(text.c_str());
  ASSERT_TRUE(waitFor([&] { return field->GetValue() == wxString::FromUTF8(text); }))
      << text << " became " << field->GetValue();
}

bool findOkEnabled(FindFilesDialog& dialog) {
  wxWindow* ok = dialog.FindWindow(wxID_OK);
  return ok && ok->IsEnabled();
}

// The error red for a field on a light ground, as the tests' theme gives.
wxColour findErrorRed(wxWindow* field) {
  const wxColour ground = field->GetBackgroundColour();
  const bool dark = 0.299 * ground.Red() + 0.587 * ground.Green() + 0.114 * ground.Blue() < 128;
  return dark ? wxColour(255, 107, 107) : wxColour(192, 0, 0);
}

// Clicks a check box and waits for it to flip.
void clickBox(wxCheckBox* box) {
  const bool before = box->GetValue();
  test::clickOn(box);
  ASSERT_TRUE(waitFor([&] { return box->GetValue() != before; })) << box->GetLabel();
}

class FindFilesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    caseInsensitiveText = true;
    caseInsensitiveRegex = false;
  }
  void TearDown() override { reset(); }
  static void reset() {
    FindFilesDialog::rememberedFields() = FindFilesDialog::Fields{};
    HistoryList::get(HistoryKind::FindName).assign({});
  }

  test::PointerBack pointer;
};

// A names-only search typed and accepted with Enter compiles the typed mask and asks for every
// kind of entry; the mask joins the name history.
TEST_F(FindFilesDialogTest, TypedMaskAndEnterGiveCriteriaForThatMask) {
  FindFilesDialog dialog(nullptr, "/tmp", Mode::FindFiles);
  const int result = showFindFilesDriven(dialog, [&] {
    typeInto(dialog.nameField(), "*.txt");
    test::typeKey(WXK_RETURN);
  });
  ASSERT_EQ(result, wxID_OK);
  ASSERT_TRUE(dialog.criteria.nameMatch);
  EXPECT_TRUE(dialog.criteria.nameMatch("notes.txt"));
  EXPECT_FALSE(dialog.criteria.nameMatch("notes.md"));
  EXPECT_FALSE(dialog.criteria.nameExclude);
  EXPECT_TRUE(dialog.criteria.typeFile && dialog.criteria.typeDir && dialog.criteria.typeArchive);
  EXPECT_EQ(HistoryList::get(HistoryKind::FindName).entries().back(), "*.txt");
}

// The names-only dialog shows two rows and nothing of the rest; the full one shows the content
// rows and the kinds, and the advanced part only while "Advanced filter" is checked.
TEST_F(FindFilesDialogTest, EachModeShowsItsOwnRows) {
  FindFilesDialog names(nullptr, "/srv/data", Mode::FindFiles);
  EXPECT_EQ(names.GetTitle(), "Find files in /srv/data");
  const wxString namesText = test::labelText(&names);
  EXPECT_NE(namesText.Find("but not:"), wxNOT_FOUND);
  EXPECT_EQ(namesText.Find("but not named:"), wxNOT_FOUND);
  EXPECT_TRUE(names.nameField()->IsShown());
  EXPECT_TRUE(names.nameExcludeField()->IsShown());
  for (wxWindow* hidden :
       {static_cast<wxWindow*>(names.textIncludeField()),
        static_cast<wxWindow*>(names.textExcludeField()),
        static_cast<wxWindow*>(names.typeFileBox()), static_cast<wxWindow*>(names.advancedBox()),
        static_cast<wxWindow*>(names.advancedPanel())})
    EXPECT_FALSE(hidden->IsShown()) << hidden->GetName();

  FindFilesDialog full(nullptr, "/srv/data", Mode::SearchInFiles);
  EXPECT_EQ(full.GetTitle(), "File search in /srv/data");
  const wxString fullText = test::labelText(&full);
  for (const char* label : {"but not named:", "Containing text:", "Missing text:", "Must be a:"})
    EXPECT_NE(fullText.Find(label), wxNOT_FOUND) << label;
  for (wxWindow* shown :
       {static_cast<wxWindow*>(full.textIncludeField()),
        static_cast<wxWindow*>(full.textExcludeField()), static_cast<wxWindow*>(full.typeFileBox()),
        static_cast<wxWindow*>(full.advancedBox())})
    EXPECT_TRUE(shown->IsShown()) << shown->GetName();
  EXPECT_FALSE(full.advancedPanel()->IsShown());
  EXPECT_GT(full.GetSize().y, names.GetSize().y);
}

// Both buttons show whole, with their labels, in either mode: as tall and wide as they need and
// inside the dialog. The calls queued while the dialog is built run before it is on screen
// here, as they do when a window manager makes the toolkit wait before it maps a window; the
// dialog grew from the first, short measure of its controls only in such a call, so it stayed
// short, with the buttons squashed to an unlabelled sliver.
TEST_F(FindFilesDialogTest, BothButtonsShowWholeWithTheirLabels) {
  for (const Mode mode : {Mode::FindFiles, Mode::SearchInFiles}) {
    SCOPED_TRACE(mode == Mode::FindFiles ? "names" : "full");
    FindFilesDialog dialog(nullptr, "/tmp", mode);
    test::pumpEvents();
    wxString okLabel, cancelLabel, sizes;
    bool whole = false;
    const int result = showFindFilesDriven(dialog, [&] {
      wxWindow* ok = dialog.FindWindow(wxID_OK);
      wxWindow* cancel = dialog.FindWindow(wxID_CANCEL);
      ASSERT_NE(ok, nullptr);
      ASSERT_NE(cancel, nullptr);
      const auto shownWhole = [&](wxWindow* button) {
        button->InvalidateBestSize();
        const wxSize need = button->GetBestSize();
        const wxRect rect = button->GetRect();
        return rect.height >= need.y && rect.width >= need.x &&
               wxRect(dialog.GetClientSize()).Contains(rect);
      };
      whole = waitFor([&] { return shownWhole(ok) && shownWhole(cancel); });
      okLabel = ok->GetLabel();
      cancelLabel = cancel->GetLabel();
      sizes = wxString::Format("OK %dx%d (needs %dx%d), Cancel %dx%d, dialog %dx%d",
                               ok->GetSize().x, ok->GetSize().y, ok->GetBestSize().x,
                               ok->GetBestSize().y, cancel->GetSize().x, cancel->GetSize().y,
                               dialog.GetClientSize().x, dialog.GetClientSize().y);
      test::typeKey(WXK_ESCAPE);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_TRUE(whole) << sizes;
    EXPECT_EQ(wxStripMenuCodes(okLabel), "OK");
    EXPECT_EQ(wxStripMenuCodes(cancelLabel), "Cancel");
  }
}

// The title writes the home folder and what lies below it from "~", and only those.
TEST_F(FindFilesDialogTest, TitleShortensTheHomeFolder) {
  const struct {
    const char* root;
    const char* home;
    const char* shown;
  } cases[] = {
      {"/home/ann", "/home/ann", "~"},
      {"/home/ann/src", "/home/ann", "~/src"},
      {"/home/ann/src", "/home/ann//", "~/src"},
      {"/home/anna", "/home/ann", "/home/anna"},
      {"/home/Ann/x", "/home/ann", "/home/Ann/x"},
      {"/usr", "/", "/usr"},
      {"/usr", "", "/usr"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindFilesDialog::displayRoot(c.root, c.home), c.shown) << c.root << " " << c.home;
  FindFilesDialog dialog(nullptr, wxGetHomeDir() + "/docs", Mode::FindFiles);
  EXPECT_EQ(dialog.GetTitle(), "Find files in ~/docs");
}

// With "Advanced filter" checked the kinds decide the groups: sizes only when something but
// directories is wanted, archive member paths when archives are wanted or no kind is chosen.
TEST_F(FindFilesDialogTest, KindBoxesShowAndHideTheAdvancedGroups) {
  FindFilesDialog dialog(nullptr, "/tmp", Mode::SearchInFiles);
  struct Seen {
    bool advanced, archive, size;
  };
  std::vector<Seen> seen;
  int heightBefore = 0;
  int heightAdvanced = 0;
  const auto look = [&] {
    seen.push_back({dialog.advancedPanel()->IsShown(), dialog.archivePanel()->IsShown(),
                    dialog.sizePanel()->IsShown()});
  };
  showFindFilesDriven(dialog, [&] {
    heightBefore = dialog.GetSize().y;
    clickBox(dialog.advancedBox());
    heightAdvanced = dialog.GetSize().y;
    look();  // all three kinds
    clickBox(dialog.typeFileBox());
    clickBox(dialog.typeArchiveBox());
    look();  // directories only
    clickBox(dialog.typeArchiveBox());
    look();  // directories and archives
    clickBox(dialog.typeDirBox());
    clickBox(dialog.typeArchiveBox());
    look();  // no kind
    clickBox(dialog.advancedBox());
    look();
    test::typeKey(WXK_ESCAPE);
  });
  ASSERT_EQ(seen.size(), 5u);
  const Seen expected[] = {{true, true, true},
                           {true, false, false},
                           {true, true, true},
                           {true, true, true},
                           {false, true, true}};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].advanced, expected[i].advanced) << i;
    EXPECT_EQ(seen[i].archive, expected[i].archive) << i;
    EXPECT_EQ(seen[i].size, expected[i].size) << i;
  }
  EXPECT_GT(heightAdvanced, heightBefore);
}

// An expression that does not compile turns the name field red and holds OK back; Enter then
// says what the compiler says and keeps the dialog open, and deleting the bad part restores it.
TEST_F(FindFilesDialogTest, UnusableExpressionIsRedAndRefused) {
  FindFilesDialog dialog(nullptr, "/tmp", Mode::FindFiles);
  wxColour broken;
  wxColour brokenWanted;
  wxString indicator;
  bool okWhileBroken = true;
  bool redOnScreen = false;
  wxString message;
  std::int64_t refusals = 0;
  bool openAfterEnter = false;
  wxString messageAfterEdit = "unset";
  wxColour mended;
  bool okMended = false;
  const int result = showFindFilesDriven(dialog, [&] {
    typeInto(dialog.nameField(), "/(");
    broken = dialog.nameField()->GetForegroundColour();
    brokenWanted = findErrorRed(dialog.nameField());
    indicator = dialog.nameCaseLabel()->GetLabel();
    okWhileBroken = findOkEnabled(dialog);
    const wxColour red = findErrorRed(dialog.nameField());
    redOnScreen = waitFor(
        [&] { return test::pixelsNear(test::screenPixels(*dialog.nameField()), red, 40) > 0; });
    const std::int64_t before = refusedActionCount();
    test::typeKey(WXK_RETURN);
    waitFor([&] { return !dialog.messageLabel()->GetLabel().empty(); });
    message = dialog.messageLabel()->GetLabel();
    refusals = refusedActionCount() - before;
    openAfterEnter = dialog.IsModal();
    typeInto(dialog.nameField(), "/a(b)");
    messageAfterEdit = dialog.messageLabel()->GetLabel();
    mended = dialog.nameField()->GetForegroundColour();
    okMended = findOkEnabled(dialog);
    test::typeKey(WXK_ESCAPE);
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_EQ(broken, brokenWanted);
  EXPECT_EQ(indicator, "match case");
  EXPECT_FALSE(okWhileBroken);
  EXPECT_TRUE(redOnScreen);
  EXPECT_EQ(message, "Invalid \"That match\" pattern.");
  EXPECT_EQ(refusals, 1);
  EXPECT_TRUE(openAfterEnter);
  EXPECT_TRUE(messageAfterEdit.empty());
  EXPECT_EQ(mended, kFindAmber);
  EXPECT_TRUE(okMended);
  // A refused or cancelled search leaves what the next dialog starts from alone.
  EXPECT_EQ(FindFilesDialog::rememberedFields(), FindFilesDialog::Fields{});
  EXPECT_TRUE(HistoryList::get(HistoryKind::FindName).entries().empty());
}

// The content fields show how they will be read: amber for a usable expression, the case the
// search will use, red and OK held back for one that does not compile.
TEST_F(FindFilesDialogTest, ContentFieldsShowHowTheyAreRead) {
  const wxColour normal = [] {
    FindFilesDialog probe(nullptr, "/tmp", Mode::SearchInFiles);
    return probe.textIncludeField()->GetForegroundColour();
  }();
  enum Look { Plain, Amber, Red };
  const struct {
    const char* typed;
    Look look;
    const char* indicator;
  } cases[] = {
      {"needle", Plain, "ignore case"},
      {"needle/c", Plain, "match case"},
      {"/ne+dle", Amber, "match case"},
      {"/ne+dle/i", Amber, "ignore case"},
      {"/ne+dle/c", Amber, "match case"},
      {"/ne(dle/i", Red, "ignore case"},
      {"   ", Plain, ""},
  };
  FindFilesDialog dialog(nullptr, "/tmp", Mode::SearchInFiles);
  showFindFilesDriven(dialog, [&] {
    for (const auto& c : cases) {
      typeInto(dialog.textIncludeField(), c.typed);
      const wxColour shown = dialog.textIncludeField()->GetForegroundColour();
      const wxColour wanted = c.look == Plain   ? normal
                              : c.look == Amber ? kFindAmber
                                                : findErrorRed(dialog.textIncludeField());
      EXPECT_EQ(shown, wanted) << c.typed;
      EXPECT_EQ(dialog.textIncludeCaseLabel()->GetLabel(), c.indicator) << c.typed;
      EXPECT_EQ(findOkEnabled(dialog), c.look != Red) << c.typed;
    }
    test::typeKey(WXK_ESCAPE);
  });
}

// Dates and sizes that do not parse are refused while the advanced part asks for them, and a
// size is not asked for when only directories are wanted; the ones that parse reach the search.
TEST_F(FindFilesDialogTest, AdvancedDatesAndSizesAreCheckedWhileTheyCount) {
  FindFilesDialog::rememberedFields().advanced = true;
  FindFilesDialog dialog(nullptr, "/tmp", Mode::SearchInFiles);
  struct Step {
    wxTextCtrl* field;
    const char* typed;
    bool usable;
  };
  const Step steps[] = {
      {dialog.dateFromField(), "yesterday", false},
      {dialog.dateFromField(), "2024-02-03", true},
      {dialog.dateToField(), "2024-13-01", false},
      {dialog.dateToField(), "2024-03-04 10:00", true},
      {dialog.sizeMinField(), "10Q", false},
      {dialog.sizeMinField(), "10K", true},
      {dialog.sizeMaxField(), "-5", false},
      {dialog.sizeMaxField(), " 5.5M ", true},
  };
  bool okWithoutAdvanced = false;
  const int result = showFindFilesDriven(dialog, [&] {
    for (const Step& s : steps) {
      typeInto(s.field, s.typed);
      EXPECT_EQ(findOkEnabled(dialog), s.usable) << s.typed;
      EXPECT_EQ(s.field->GetForegroundColour() == findErrorRed(s.field), !s.usable) << s.typed;
      if (s.usable) continue;
      // Unchecking "Advanced filter" takes the refused field out of the search.
      clickBox(dialog.advancedBox());
      okWithoutAdvanced = findOkEnabled(dialog);
      EXPECT_TRUE(okWithoutAdvanced) << s.typed;
      clickBox(dialog.advancedBox());
      EXPECT_FALSE(findOkEnabled(dialog)) << s.typed;
    }
    typeInto(dialog.nameField(), "*");
    test::typeKey(WXK_RETURN);
  });
  ASSERT_EQ(result, wxID_OK);
  const SearchCriteria& c = dialog.criteria;
  EXPECT_TRUE(c.hasDateFrom && c.hasDateTo);
  EXPECT_LT(c.dateFrom, c.dateTo);
  EXPECT_TRUE(c.hasSizeMin);
  EXPECT_EQ(c.sizeMin, 10240u);
  EXPECT_TRUE(c.hasSizeMax);
  EXPECT_EQ(c.sizeMax, 5767168u);

  // Directories only: the sizes leave the search, usable or not, and so do the archive paths.
  FindFilesDialog::Fields dirs = FindFilesDialog::rememberedFields();
  dirs.typeFile = dirs.typeArchive = false;
  dirs.sizeMin = "not a size";
  dirs.archInclude = "/(";
  FindFilesDialog::rememberedFields() = dirs;
  FindFilesDialog onlyDirs(nullptr, "/tmp", Mode::SearchInFiles);
  ASSERT_EQ(showFindFilesDriven(onlyDirs, [] { test::typeKey(WXK_RETURN); }), wxID_OK);
  EXPECT_FALSE(onlyDirs.criteria.hasSizeMin);
  EXPECT_TRUE(onlyDirs.criteria.hasSizeMax == false && !onlyDirs.criteria.archInclude);
  EXPECT_TRUE(onlyDirs.criteria.typeDir && !onlyDirs.criteria.typeFile);
}

// A search that asks for nothing at all gets the compiler's one sentence and stays open.
TEST_F(FindFilesDialogTest, SearchForNothingIsRefusedWithTheCompilersMessage) {
  FindFilesDialog::Fields none;
  none.typeFile = none.typeDir = none.typeArchive = false;
  FindFilesDialog::rememberedFields() = none;
  FindFilesDialog dialog(nullptr, "/tmp", Mode::SearchInFiles);
  wxString message;
  bool stayed = false;
  const int result = showFindFilesDriven(dialog, [&] {
    test::typeKey(WXK_RETURN);
    waitFor([&] { return !dialog.messageLabel()->GetLabel().empty(); });
    message = dialog.messageLabel()->GetLabel();
    stayed = dialog.IsModal();
    test::typeKey(WXK_ESCAPE);
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_EQ(message, "Enter at least one search criterion.");
  EXPECT_TRUE(stayed);
  EXPECT_EQ(FindFilesDialog::rememberedFields(), none);
}

// The fields of a successful search, in either mode, are what the next dialog starts from and
// what the settings file keeps; a cancelled one changes nothing; following links lasts only
// for the run; the names-only dialog keeps the contents it does not show and leaves them out.
TEST_F(FindFilesDialogTest, SuccessfulFieldsAreRememberedForTheNextDialogAndTheSettings) {
  FindFilesDialog::rememberedFields().advanced = true;
  FindFilesDialog full(nullptr, "/tmp", Mode::SearchInFiles);
  ASSERT_EQ(showFindFilesDriven(full,
                                [&] {
                                  typeInto(full.nameField(), "*.cpp");
                                  typeInto(full.nameExcludeField(), "test_*");
                                  typeInto(full.textIncludeField(), "/TODO/c");
                                  typeInto(full.sizeMinField(), "1K");
                                  clickBox(full.followLinksBox());
                                  clickBox(full.typeDirBox());
                                  full.nameField()->SetFocus();
                                  test::typeKey(WXK_RETURN);
                                }),
            wxID_OK);
  EXPECT_TRUE(full.criteria.followLinks);
  const FindFilesDialog::Fields after = FindFilesDialog::rememberedFields();
  EXPECT_EQ(after.nameMatch, "*.cpp");
  EXPECT_EQ(after.nameExclude, "test_*");
  EXPECT_EQ(after.textInclude, "/TODO/c");
  EXPECT_EQ(after.sizeMin, "1K");
  EXPECT_TRUE(after.followLinks && after.advanced && !after.typeDir);
  // One history entry restores both name fields.
  EXPECT_EQ(HistoryList::get(HistoryKind::FindName).entries().back(), "*.cpp\ntest_*");

  nlohmann::json document = nlohmann::json::object();
  writeFindFiles(document);
  const nlohmann::json& saved = document["findFiles"];
  EXPECT_EQ(saved["nameMatch"], "*.cpp");
  EXPECT_EQ(saved["textInclude"], "/TODO/c");
  EXPECT_EQ(saved["sizeMin"], "1K");
  EXPECT_EQ(saved["typeDir"], false);
  EXPECT_EQ(saved["advanced"], true);
  EXPECT_FALSE(saved.contains("followLinks"));

  // Names only: it starts from those fields, and an edit that is cancelled is forgotten.
  FindFilesDialog cancelled(nullptr, "/tmp", Mode::FindFiles);
  wxString startedWith;
  wxString selected;
  EXPECT_EQ(showFindFilesDriven(cancelled,
                                [&] {
                                  startedWith = cancelled.nameField()->GetValue();
                                  selected = cancelled.nameField()->GetStringSelection();
                                  typeInto(cancelled.nameField(), "other");
                                  test::typeKey(WXK_ESCAPE);
                                }),
            wxID_CANCEL);
  EXPECT_EQ(startedWith, "*.cpp");
  EXPECT_EQ(selected, "*.cpp");
  EXPECT_EQ(FindFilesDialog::rememberedFields(), after);

  // Names only, accepted: the contents stay out of the search and stay remembered.
  FindFilesDialog names(nullptr, "/tmp", Mode::FindFiles);
  ASSERT_EQ(showFindFilesDriven(names, [] { test::typeKey(WXK_RETURN); }), wxID_OK);
  EXPECT_FALSE(names.criteria.textInclude.given);
  EXPECT_FALSE(names.criteria.hasSizeMin || names.criteria.followLinks);
  EXPECT_TRUE(names.criteria.typeDir);
  EXPECT_EQ(FindFilesDialog::rememberedFields(), after);
}

// An expression the names-only dialog does not show cannot hold its OK back.
TEST_F(FindFilesDialogTest, HiddenContentsDoNotHoldBackANamesOnlySearch) {
  FindFilesDialog::rememberedFields().textInclude = "/(";
  FindFilesDialog names(nullptr, "/tmp", Mode::FindFiles);
  EXPECT_TRUE(findOkEnabled(names));
  FindFilesDialog full(nullptr, "/tmp", Mode::SearchInFiles);
  EXPECT_FALSE(findOkEnabled(full));
}

// Enter while the name history is open picks the entry, with the linked "but not" text, and
// leaves the dialog open; the next Enter searches for it.
TEST_F(FindFilesDialogTest, EnterInTheOpenHistoryPicksAnEntry) {
  HistoryList::get(HistoryKind::FindName).assign({"*.png\nthumb*"});
  FindFilesDialog dialog(nullptr, "/tmp", Mode::FindFiles);
  bool popupOpened = false;
  bool openAfterPick = false;
  wxString picked;
  wxString pickedExclude;
  const int result = showFindFilesDriven(dialog, [&] {
    // A bare X server may activate the first dialog of a process a second time, which takes
    // a popup opened in between away again.
    for (int attempt = 0; attempt < 3 && !popupOpened; ++attempt) {
      test::typeKey(WXK_DOWN, wxMOD_ALT);
      popupOpened =
          waitFor([&] { return dialog.nameField()->isPopupOpen(); }, std::chrono::seconds(3));
    }
    test::typeKey(WXK_RETURN);
    waitFor([&] { return dialog.nameField()->GetValue() == "*.png"; });
    picked = dialog.nameField()->GetValue();
    pickedExclude = dialog.nameExcludeField()->GetValue();
    openAfterPick = dialog.IsModal() && !dialog.nameField()->isPopupOpen();
    waitFor([&] { return test::fieldHasFocus(dialog, dialog.nameField()); });
    test::typeKey(WXK_RETURN);
  });
  EXPECT_TRUE(popupOpened);
  EXPECT_EQ(picked, "*.png");
  EXPECT_EQ(pickedExclude, "thumb*");
  EXPECT_TRUE(openAfterPick);
  EXPECT_EQ(result, wxID_OK);
  ASSERT_TRUE(dialog.criteria.nameExclude);
  EXPECT_TRUE(dialog.criteria.nameExclude("thumbnail.png"));
}

// A window keeps its dialog and shows it again: it then starts as a new one would, for the new
// folder, from the fields remembered now; what was typed, refused and browsed to before is gone,
// and the history keys start again from the newest entry.
TEST_F(FindFilesDialogTest, AKeptDialogShownAgainStartsAsANewOne) {
  HistoryList::get(HistoryKind::FindName).assign({"old", "newest"});
  FindFilesDialog::rememberedFields().nameMatch = "*.c";
  FindFilesDialog dialog(nullptr, "/srv/one", Mode::FindFiles);
  wxString browsed;
  wxString refusal;
  EXPECT_EQ(
      showFindFilesDriven(dialog,
                          [&] {
                            test::typeKey(WXK_UP);
                            test::typeKey(WXK_UP);
                            waitFor([&] { return dialog.nameField()->GetValue() == "old"; });
                            browsed = dialog.nameField()->GetValue();
                            typeInto(dialog.nameField(), "/(");
                            test::typeKey(WXK_RETURN);
                            waitFor([&] { return !dialog.messageLabel()->GetLabel().empty(); });
                            refusal = dialog.messageLabel()->GetLabel();
                            test::typeKey(WXK_ESCAPE);
                          }),
      wxID_CANCEL);
  EXPECT_EQ(browsed, "old");
  EXPECT_FALSE(refusal.empty());

  // Another search, from the other dialog or a session read, left other fields.
  FindFilesDialog::rememberedFields().nameMatch = "*.h";
  dialog.reopen("/srv/two");
  wxString startedWith;
  wxString selected;
  wxString message = "unset";
  bool okEnabled = false;
  wxColour look;
  wxString recalled;
  EXPECT_EQ(showFindFilesDriven(dialog,
                                [&] {
                                  startedWith = dialog.nameField()->GetValue();
                                  selected = dialog.nameField()->GetStringSelection();
                                  message = dialog.messageLabel()->GetLabel();
                                  okEnabled = findOkEnabled(dialog);
                                  look = dialog.nameField()->GetForegroundColour();
                                  test::typeKey(WXK_UP);
                                  waitFor([&] { return dialog.nameField()->GetValue() != "*.h"; });
                                  recalled = dialog.nameField()->GetValue();
                                  typeInto(dialog.nameField(), "*.txt");
                                  test::typeKey(WXK_RETURN);
                                }),
            wxID_OK);
  EXPECT_EQ(dialog.GetTitle(), "Find files in /srv/two");
  EXPECT_EQ(startedWith, "*.h");
  EXPECT_EQ(selected, "*.h");
  EXPECT_TRUE(message.empty());
  EXPECT_TRUE(okEnabled);
  EXPECT_NE(look, findErrorRed(dialog.nameField()));
  EXPECT_EQ(recalled, "newest");
  ASSERT_TRUE(dialog.criteria.nameMatch);
  EXPECT_TRUE(dialog.criteria.nameMatch("notes.txt"));
  EXPECT_EQ(FindFilesDialog::rememberedFields().nameMatch, "*.txt");

  // Shown again after a search: no criteria of it are left over before OK makes new ones.
  dialog.reopen("/srv/two");
  EXPECT_FALSE(dialog.criteria.nameMatch);
  EXPECT_TRUE(dialog.looksCurrent());
  // After the dialog font changed, a kept dialog is made again rather than shown in the old one.
  const int savedPrimary = primaryFontSize;
  const bool savedIndividual = individualFontSizes;
  individualFontSizes = false;
  primaryFontSize = dialogPointSize() + 3;
  EXPECT_FALSE(dialog.looksCurrent());
  primaryFontSize = savedPrimary;
  individualFontSizes = savedIndividual;
}

}  // namespace
}  // namespace tsl
