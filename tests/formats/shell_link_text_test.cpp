/*
 * Checks how a parsed link is turned into display text and when its target is reported as missing.
 * The links are filled in by hand, field by field, so no file bytes are involved and each case
 * shows which field takes precedence. The test for missing targets also works on the real file
 * system: it creates files in a temporary folder and changes the working folder and an environment
 * variable, both shared by the whole process, so it has to undo these changes before it ends.
 */
#include "formats/shortcuts/shell_link_text.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace tsl {
namespace {

TEST(LinkTargetChoice, FirstDescriptionThatIsThereWins) {
  ShellLink both;
  both.environmentTarget = "%ProgramFiles%\\App\\a.exe";
  both.localPath = "C:\\Program Files\\App\\a.exe";
  // The environment target wins over the local path and is shown unexpanded.
  EXPECT_EQ(linkTarget(both).text, "%ProgramFiles%\\App\\a.exe");

  ShellLink partial;
  partial.idListPath = "C:\\Users";
  partial.idListIsFileSystemPath = true;
  // An item list that was cut short gets an ellipsis as its last component. The real target is
  // unknown, so it must not be called missing, whatever the disk holds.
  partial.idListComplete = false;
  const LinkTarget cut = linkTarget(partial);
  EXPECT_EQ(cut.text.utf8_string(), "C:\\Users\\\xE2\x80\xA6");
  EXPECT_FALSE(cut.complete);
  EXPECT_FALSE(cut.isMissing());

  ShellLink relative;
  // A relative path is complete and names a file, but there is no base folder to check it against,
  // so it is not missing.
  relative.relativePath = "..\\docs\\x.txt";
  const LinkTarget rel = linkTarget(relative);
  EXPECT_TRUE(rel.isFileSystemPath);
  EXPECT_TRUE(rel.complete);
  EXPECT_FALSE(rel.isMissing());

  ShellLink shellName;
  // Without idListIsFileSystemPath the text is only a display name.
  shellName.idListPath = "Control Panel";
  EXPECT_FALSE(linkTarget(shellName).isFileSystemPath);
  EXPECT_EQ(linkTarget(ShellLink{}).text, "");
}

TEST(LinkTargetChoice, MissingOnlyWhenAReachablePathIsGone) {
  test::TempDir dir;
  const std::string file = dir.path() + "/here.txt";
  std::ofstream(file) << "x";
  // Both flags are set, so the path text alone decides the result.
  const auto target = [](const wxString& text) { return LinkTarget{text, true, true}; };
  EXPECT_FALSE(target(wxString::FromUTF8(file)).isMissing());
  EXPECT_TRUE(target(wxString::FromUTF8(dir.path() + "/gone.txt")).isMissing());
  // A Windows drive path cannot be reached from here, even when the working folder holds a
  // file of that very name.
  EXPECT_TRUE(target("C:\\Tools\\gone.exe").isMissing());
  // On POSIX systems a backslash is an ordinary character, so this creates one file named
  // "C:\here.exe" inside the temporary folder.
  std::ofstream(dir.path() + "/C:\\here.exe") << "x";
  const std::filesystem::path before = std::filesystem::current_path();
  // From here a plain lookup of that name would succeed as a relative path, which is the mistake
  // this case guards against.
  std::filesystem::current_path(dir.path());
  EXPECT_TRUE(target("C:\\here.exe").isMissing());
  // Use EXPECT, not ASSERT, above this line: a failed ASSERT would return early and leave later
  // tests in the wrong folder.
  std::filesystem::current_path(before);
  // Network targets never count as missing; neither do relative ones.
  EXPECT_FALSE(target("\\\\server\\share\\gone.txt").isMissing());
  // POSIX would treat this as an absolute path that does not exist, so the network check has to
  // recognise forward slashes too.
  EXPECT_FALSE(target("//server/share/gone.txt").isMissing());
  EXPECT_FALSE(target("gone.txt").isMissing());
  // References are expanded before the test.
  ::setenv("TSL_LINK_DIR", dir.path().c_str(), 1);
  EXPECT_FALSE(target("%TSL_LINK_DIR%/here.txt").isMissing());
  EXPECT_TRUE(target("%TSL_LINK_DIR%/gone.txt").isMissing());
  ::unsetenv("TSL_LINK_DIR");
  // An undefined variable leaves a path that cannot be resolved, which is not evidence that the
  // file is gone.
  EXPECT_FALSE(target("%TSL_NO_SUCH_VARIABLE%\\x").isMissing());

  // A drive path counts as absolute on this platform too, while a relative path yields an empty
  // string.
  EXPECT_EQ(absoluteExpandedPath("C:\\x"), "C:\\x");
  EXPECT_EQ(absoluteExpandedPath("x\\y"), "");
  EXPECT_FALSE(isOnLocalDrive(""));
  EXPECT_TRUE(isOnLocalDrive("/"));
}

TEST(LinkTexts, ExtensionDirectoryCommandLineAndLocation) {
  const auto local = [](const char* path) {
    ShellLink link;
    link.localPath = path;
    return link;
  };
  struct ExtensionCase {
    const char* path;
    const char* extension;
  };
  // The extension is lower-cased and taken from the last component only, so the dot in "dir.old"
  // does not count. Neither does a leading or a trailing dot, while "tar.gz" is kept whole.
  for (const auto& c : std::initializer_list<ExtensionCase>{{"C:\\Tools\\app.EXE", "exe"},
                                                            {"C:\\dir.old\\readme", ""},
                                                            {"C:\\dir\\", ""},
                                                            {"D:\\a\\archive.tar.gz", "tar.gz"},
                                                            {"C:\\u\\.profile", ""},
                                                            {"C:\\u\\name.", ""}})
    EXPECT_EQ(linkTargetExtension(local(c.path)), c.extension) << c.path;

  ShellLink folder;
  folder.idListPath = "C:\\Data";
  folder.idListIsFolder = true;
  EXPECT_TRUE(linkTargetIsDirectory(folder));
  // Once attributes are present they overrule the item list: 0x20 lacks the directory bit 0x10, so
  // the link no longer counts as a folder.
  folder.fileAttributes = 0x20;
  EXPECT_FALSE(linkTargetIsDirectory(folder));
  folder.fileAttributes = 0x10;
  EXPECT_TRUE(linkTargetIsDirectory(folder));

  ShellLink spaced = local("C:\\Program Files\\a.exe");
  spaced.arguments = "-x";
  // The target is quoted because of its space; the arguments are appended as they are.
  EXPECT_EQ(linkCommandLine(spaced), "\"C:\\Program Files\\a.exe\" -x");
  ShellLink onlyArguments;
  onlyArguments.arguments = "-x";
  EXPECT_EQ(linkCommandLine(onlyArguments), "-x");
  ShellLink shell;
  shell.idListPath = "Control Panel\\Sound Settings";
  // A shell name is not a path, so it stays unquoted despite its space.
  EXPECT_EQ(linkCommandLine(shell), "Control Panel\\Sound Settings");

  struct LocationCase {
    const char* path;
    const char* label;
    const char* location;
  };
  // A volume label gives "label (drive)"; otherwise the parent folder's name is used. A trailing
  // separator is ignored, so "D:\Data\Sub\" gives "Data", and a drive root or bare file name has
  // no parent to show.
  for (const auto& c :
       std::initializer_list<LocationCase>{{"C:\\x.txt", "System", "System (C:)"},
                                           {"C:\\x.txt", "", "C:\\"},
                                           {"C:\\", "", ""},
                                           {"\\\\server\\share\\f.txt", "", "share"},
                                           {"D:\\Data\\Sub\\", "", "Data"},
                                           {"x.txt", "", ""}}) {
    ShellLink link = local(c.path);
    link.volumeLabel = c.label;
    EXPECT_EQ(linkTargetLocation(link), c.location) << c.path;
  }

  ShellLink icon;
  icon.iconLocation = "C:\\a.ico";
  // The environment form of the icon location takes precedence over the plain one, and the index
  // follows after a comma, sign included.
  icon.iconEnvironmentLocation = "%SystemRoot%\\system32\\shell32.dll";
  icon.iconIndex = -4;
  EXPECT_EQ(linkIconText(icon), "%SystemRoot%\\system32\\shell32.dll, -4");
  EXPECT_EQ(linkIconText(ShellLink{}), "");
}

TEST(LinkTexts, HotkeysShowCommandsAndLayers) {
  struct Case {
    std::uint32_t hotkey;
    const char* text;
  };
  // The low byte is the key and the high byte holds the modifiers: 1 Shift, 2 Ctrl, 4 Alt. So
  // 0x0641 is 2 + 4 with 0x41, "Ctrl + Alt + A". Modifiers without a key give no text, and keys
  // without a name show their code. F1 is 0x70, which puts F24 at 0x70 + 23 = 0x87.
  for (const auto& c : std::initializer_list<Case>{{0x0641, "Ctrl + Alt + A"},
                                                   {0x0170, "Shift + F1"},
                                                   {0x0300, ""},
                                                   {0x0014, "Key 0x14"},
                                                   {0x006C, "Key 0x6c"},
                                                   {0x0265, "Ctrl + Num 5"},
                                                   {0x0087, "F24"},
                                                   {0x00DC, "\\"},
                                                   {0x0730, "Ctrl + Shift + Alt + 0"},
                                                   {0x0021, "Page Up"}})
    EXPECT_EQ(describeHotkey(c.hotkey), c.text) << std::hex << c.hotkey;

  EXPECT_EQ(describeShowCommand(3), "Maximized");
  EXPECT_EQ(describeShowCommand(7), "Minimized");
  EXPECT_EQ(describeShowCommand(1), "Normal window");
  // Unknown values fall back to the normal window.
  EXPECT_EQ(describeShowCommand(99), "Normal window");
  // Layer names match regardless of case, and an unknown one is passed through unchanged.
  EXPECT_EQ(describeCompatLayer("winxpsp3"), "Windows XP (Service Pack 3)");
  EXPECT_EQ(describeCompatLayer("HighDpiAware"), "HighDpiAware");
}

}  // namespace
}  // namespace tsl
