#include "formats/shortcuts/shortcut_icon.h"

#include "formats/pe_icon_bytes.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace tsl {
namespace {

using test::Bytes;

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string write(const test::TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir.path() + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

PeIcon readBytes(const Bytes& file, std::int32_t index) {
  const PeReader reader = [&file](std::int64_t offset, void* out, std::size_t count) {
    std::copy_n(file.begin() + offset, count, static_cast<std::uint8_t*>(out));
    return count;
  };
  return readPeIcon(reader, static_cast<std::int64_t>(file.size()), index);
}

// The reassembled .ico: header, one 16-byte entry per image, then the images.
struct IcoView {
  std::uint16_t count;
  std::vector<std::uint32_t> sizes, offsets;
  std::vector<std::uint8_t> widths;
};

IcoView view(const std::string& ico) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(ico.data());
  IcoView v{static_cast<std::uint16_t>(p[4] | (p[5] << 8)), {}, {}, {}};
  for (std::size_t i = 0; i < v.count; ++i) {
    const auto* e = p + 6 + 16 * i;
    v.widths.push_back(e[0]);
    v.sizes.push_back(e[8] | (e[9] << 8) | (e[10] << 16) | (e[11] << 24));
    v.offsets.push_back(e[12] | (e[13] << 8) | (e[14] << 16) | (e[15] << 24));
  }
  return v;
}

TEST(PeIcon, ReassemblesTheChosenGroupAsAnIcoFile) {
  for (const bool wide : {false, true}) {
    const Bytes pe = test::peWithIcons(
        {{7, {1, 2, 3}}, {3, {4}}},
        {{1, Bytes(40, 0xA1)}, {2, Bytes()}, {3, Bytes(24, 0xA3)}, {4, Bytes(10, 0xA4)}}, wide);
    // The first group: image 2 has no data and is passed over.
    const PeIcon first = readBytes(pe, 0);
    EXPECT_TRUE(first.isPe);
    EXPECT_TRUE(first.hasIconGroups);
    ASSERT_FALSE(first.ico.empty());
    EXPECT_EQ(first.ico.substr(0, 4), std::string("\0\0\1\0", 4));
    const IcoView v = view(first.ico);
    EXPECT_EQ(v.count, 2);
    EXPECT_EQ(v.offsets, (std::vector<std::uint32_t>{38, 78}));
    EXPECT_EQ(v.sizes, (std::vector<std::uint32_t>{40, 24}));
    EXPECT_EQ(v.widths, (std::vector<std::uint8_t>{16, 48}));
    EXPECT_EQ(first.ico.size(), 38U + 40 + 24);
    EXPECT_EQ(first.ico.substr(38, 40), std::string(40, '\xA1'));

    // By position and by resource ID.
    EXPECT_EQ(view(readBytes(pe, 1).ico).widths, std::vector<std::uint8_t>{64});
    EXPECT_EQ(view(readBytes(pe, -3).ico).widths, std::vector<std::uint8_t>{64});
    EXPECT_EQ(view(readBytes(pe, -7).ico).count, 2);
    EXPECT_TRUE(readBytes(pe, 2).ico.empty());
    EXPECT_TRUE(readBytes(pe, -9).ico.empty());
  }
}

TEST(PeIcon, DamagedOrIconlessFilesGiveNoIcon) {
  // A group whose images are all missing: groups exist, but no icon.
  const PeIcon orphan = readBytes(test::peWithIcons({{1, {5, 6}}}, {{1, Bytes(8, 1)}}), 0);
  EXPECT_TRUE(orphan.hasIconGroups);
  EXPECT_TRUE(orphan.ico.empty());
  // Resources without icon groups.
  const PeIcon none = readBytes(test::peWithIcons({}, {{1, Bytes(8, 1)}}), 0);
  EXPECT_TRUE(none.isPe);
  EXPECT_FALSE(none.hasIconGroups);

  Bytes pastEnd = test::peWithIcons({{1, {1}}}, {{1, Bytes(8, 1)}});
  test::setLe32(pastEnd, 60, static_cast<std::uint32_t>(pastEnd.size() - 10));
  EXPECT_FALSE(readBytes(pastEnd, 0).isPe);
  EXPECT_FALSE(readBytes(Bytes(63, 'M'), 0).isPe);

  // Every truncation of a good file ends cleanly, and the header checks hold.
  const Bytes good = test::peWithIcons({{1, {1}}}, {{1, Bytes(8, 1)}});
  for (std::size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_TRUE(readBytes(Bytes(good.begin(), good.begin() + cut), 0).ico.empty()) << cut;
  EXPECT_FALSE(readBytes(good, 0).ico.empty());
}

TEST(ShortcutIcon, FromTheLocationOrFromAProgramTarget) {
  test::TempDir dir;
  const std::string exe =
      write(dir, "tool.exe", text(test::peWithIcons({{1, {1}}}, {{1, Bytes(12, 0x5A)}})));
  const std::string txt = write(dir, "notes.txt", "hello");

  ShellLink toExe;
  toExe.localPath = wxString::FromUTF8(exe);
  const std::string icon = shortcutIcon(toExe);
  ASSERT_FALSE(icon.empty());
  EXPECT_EQ(view(icon).count, 1);

  ShellLink toText;
  toText.localPath = wxString::FromUTF8(txt);
  EXPECT_TRUE(shortcutIcon(toText).empty());

  // A relative location gives nothing; so does a network one.
  ShellLink relative;
  relative.iconLocation = "imageres.dll";
  EXPECT_TRUE(shortcutIcon(relative).empty());
  ShellLink network;
  network.iconLocation = "\\\\server\\share\\app.exe";
  EXPECT_TRUE(shortcutIcon(network).empty());
  // A Windows drive path is no file here, even when the working folder holds one of that name.
  write(dir, "C:\\tool.exe", text(test::peWithIcons({{1, {1}}}, {{1, Bytes(12, 0x5A)}})));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  ShellLink drive;
  drive.localPath = "C:\\tool.exe";
  EXPECT_TRUE(shortcutIcon(drive).empty());
  std::filesystem::current_path(before);

  // An .ico location is taken whole when it is one; a cursor or a huge file is not.
  const std::string ico = std::string("\0\0\1\0\1\0", 6) + std::string(30, 'i');
  ShellLink iconFile;
  iconFile.iconLocation = wxString::FromUTF8(write(dir, "a.ico", ico));
  EXPECT_EQ(shortcutIcon(iconFile), ico);
  iconFile.iconLocation =
      wxString::FromUTF8(write(dir, "c.ico", std::string("\0\0\2\0\1\0", 6) + "xxxx"));
  EXPECT_TRUE(shortcutIcon(iconFile).empty());
  iconFile.iconLocation = wxString::FromUTF8(
      write(dir, "big.ico", std::string("\0\0\1\0", 4) + std::string(5 << 20, 'b')));
  EXPECT_TRUE(shortcutIcon(iconFile).empty());
}

TEST(ShortcutIcon, SystemLibrariesWithoutIconGroupsLookInTheirResourceFile) {
  test::TempDir root;
  std::filesystem::create_directories(root.path() + "/System32");
  std::filesystem::create_directories(root.path() + "/SystemResources");
  const std::string bare = text(test::peWithIcons({}, {{1, Bytes(8, 1)}}));
  write(root, "System32/imageres.dll", bare);
  write(root, "SystemResources/imageres.dll.mun",
        text(test::peWithIcons({{3, {1}}}, {{1, Bytes(9, 0x33)}})));
  test::TempDir outside;
  write(outside, "imageres.dll", bare);

  test::SavedEnv env{"SystemRoot"};
  ::setenv("SystemRoot", root.path().c_str(), 1);
  ShellLink link;
  link.iconLocation = "%SystemRoot%/System32/imageres.dll";
  link.iconIndex = -3;
  EXPECT_EQ(view(shortcutIcon(link)).sizes, std::vector<std::uint32_t>{9});
  link.iconLocation = wxString::FromUTF8(outside.path() + "/imageres.dll");
  EXPECT_TRUE(shortcutIcon(link).empty());
}

// GIO loads the MIME database and each type's description once per process and keeps them;
// the same questions asked first with the leak checker off leave only fileTypeName's own
// allocations to be checked.
void warmContentTypes(std::initializer_list<const char*> names) {
  if (__lsan_disable) __lsan_disable();
  for (const char* name : names) {
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(name, nullptr, 0, &uncertain);
    g_free(g_content_type_get_description(type));
    g_free(type);
  }
  g_free(g_content_type_get_description("inode/directory"));
  if (__lsan_enable) __lsan_enable();
}

TEST(FileTypeName, AsksTheSystemThenFallsBack) {
  warmContentTypes({"file.txt", "file.xyzzyq", "file"});
  EXPECT_FALSE(fileTypeName("", true).empty());
  EXPECT_NE(fileTypeName("txt", false), "TXT File");
  EXPECT_EQ(fileTypeName("xyzzyq", false), "XYZZYQ File");
  EXPECT_EQ(fileTypeName("", false), "File");
}

}  // namespace
}  // namespace tsl
