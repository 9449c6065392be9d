/*
 * Assembles shortcut files in memory with the byte writer, reads them back through readShellLink
 * or parseIdList, and compares the resulting fields. The header's flag bits announce which
 * sections follow, so a test must append its sections in file order (item list, link information,
 * counted strings, extra blocks) and set the matching bits. Damaged inputs are made by overwriting
 * a size field or cutting bytes from an otherwise complete file, which ties the expected result to
 * that one defect. The last test calls the small text and path helpers directly.
 */
#include "formats/shortcuts/shell_link.h"

#include "formats/shell_link_bytes.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

using test::Bytes;

// The first three fields are stored little-endian, so 0x20D04FE0 becomes E0 4F D0 20, while the
// last eight bytes keep their written order.
const Bytes kThisPc =
    test::guidBytes(0x20D04FE0, 0x3AEA, 0x1069, {0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D});
const Bytes kProfile =
    test::guidBytes(0x59031A47, 0x3F72, 0x44A7, {0x89, 0xC5, 0x55, 0x95, 0xFE, 0x6B, 0x30, 0xEE});
// Stands for a folder the parser has no name for. Its ascending digits make any swapped byte
// visible in the text form.
const Bytes kOther =
    test::guidBytes(0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});

// 1970-01-01 counted in 100-nanosecond ticks since 1601, the zero point of the converted times.
constexpr std::uint64_t kEpochFiletime = 116'444'736'000'000'000ULL;

ShellLink read(const Bytes& b) { return readShellLink(b.data(), b.size()); }

IdListPath list(const std::vector<Bytes>& items) {
  // parseIdList expects the items without the list's two-byte length, hence the offset of 2.
  const Bytes b = test::idList(items);
  return parseIdList(b.data() + 2, b.size() - 2);
}

TEST(ShellLinkHeader, RecognisesTheHeaderAndConvertsItsValues) {
  // 10,000 ticks make one millisecond, so the write time lies 1,500 ms after the epoch.
  Bytes h = test::header(0x2000 | 0x400, kEpochFiletime, 0, kEpochFiletime + 10'000 * 1'500);
  const ShellLink link = read(h);
  ASSERT_TRUE(link.valid);
  EXPECT_EQ(link.creationTime, 0);
  // A stored time of zero means no time. It needs its own marker because 0 is already a real
  // result, the epoch itself.
  EXPECT_EQ(link.accessTime, ShellLink::kNoTime);
  EXPECT_EQ(link.writeTime, 1'500);
  EXPECT_EQ(link.fileAttributes, 0x20U);
  EXPECT_EQ(link.fileSize, 12'345U);
  EXPECT_EQ(link.iconIndex, -3);
  EXPECT_EQ(link.showCommand, 7U);
  EXPECT_EQ(link.hotkey, 0x0641U);
  EXPECT_TRUE(link.runAsUser);
  EXPECT_TRUE(link.runInSeparateProcess);
  // A file without an item list still counts as complete, since nothing was cut off.
  EXPECT_TRUE(link.idListComplete);
  EXPECT_TRUE(link.localPath.empty());
  EXPECT_FALSE(link.console.present);

  // The header takes 76 bytes; one byte fewer is rejected.
  EXPECT_FALSE(readShellLink(h.data(), 75).valid);
  Bytes otherClass = h;
  // The class identifier fills bytes 4 to 19, so this changes its last byte.
  otherClass[19] = 0x47;
  EXPECT_FALSE(read(otherClass).valid);
  EXPECT_FALSE(readShellLink(nullptr, 0).valid);
}

TEST(ShellLinkItemList, BuildsThePathItemByItem) {
  {
    // The volume root already ends in a backslash, so joining "Users" must not add a second one.
    // The last item's type, 0x31 or 0x32, decides isFolder.
    const IdListPath p = list({test::rootItem(kThisPc), test::volumeItem("C:\\"),
                               test::fileItem(0x31, "Users"), test::fileItem(0x32, "a.txt")});
    EXPECT_EQ(p.path, "C:\\Users\\a.txt");
    EXPECT_TRUE(p.isFileSystemPath);
    EXPECT_FALSE(p.isFolder);
    EXPECT_TRUE(p.complete);
  }
  {
    // An item of an unknown type without a long name ends the list early.
    Bytes unknown = test::item(Bytes{0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const IdListPath p = list({test::rootItem(kThisPc), test::volumeItem("C:\\"),
                               test::fileItem(0x31, "Users"), unknown});
    EXPECT_EQ(p.path, "C:\\Users");
    EXPECT_FALSE(p.complete);
  }
  {
    // The profile folder stays an unexpanded variable, yet the result still counts as a file
    // system path.
    const IdListPath p = list({test::rootItem(kProfile), test::fileItem(0x31, "Documents")});
    EXPECT_EQ(p.path, "%USERPROFILE%\\Documents");
    EXPECT_TRUE(p.isFileSystemPath);
    EXPECT_TRUE(p.isFolder);
  }
  {
    // A root without a known path is written as "::" and its GUID, which is no file system path.
    const IdListPath p = list({test::rootItem(kOther)});
    EXPECT_EQ(p.path, "::{01234567-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_FALSE(p.isFileSystemPath);
    EXPECT_TRUE(p.isFolder);
  }
  {
    // The long name of the extension block wins over the short name.
    const IdListPath p =
        list({test::volumeItem("D:\\"), test::fileItem(0x31, "PROGRA~1", u"Program Files \u00C9")});
    // Compared as UTF-8 bytes, because wxString would convert a narrow literal through the current
    // locale.
    EXPECT_EQ(p.path.utf8_string(), "D:\\Program Files \xC3\x89");
  }
  {
    // A network location replaces the path when it is a UNC name.
    Bytes body{0x41, 0, 0};
    test::putAnsi(body, "\\\\server\\share");
    const IdListPath p =
        list({test::rootItem(kThisPc), test::item(body), test::fileItem(0x32, "f.txt")});
    EXPECT_EQ(p.path, "\\\\server\\share\\f.txt");
    EXPECT_TRUE(p.isFileSystemPath);
  }
  {
    // An item claiming more than the list holds.
    Bytes b = test::idList({test::volumeItem("C:\\")});
    // Bytes 0 and 1 hold the list's length, so these two are the first item's size. It now claims
    // 0x7FFF bytes in a list of 27.
    b[2] = 0xFF;
    b[3] = 0x7F;
    const IdListPath p = parseIdList(b.data() + 2, b.size() - 2);
    EXPECT_FALSE(p.complete);
    EXPECT_TRUE(p.path.empty());
  }
}

TEST(ShellLinkItemList, AListLargerThanTheFileStopsTheReading) {
  Bytes b = test::header(0x1 | 0x2 | 0x4);
  Bytes l = test::idList({test::volumeItem("C:\\")});
  // The list claims 0x7FFF bytes, so the start of the next section cannot be found. The link
  // information and comment behind it are intact, which makes their empty fields proof that
  // reading stopped, while the valid header keeps the link valid.
  l[0] = 0xFF;
  l[1] = 0x7F;
  test::append(b, l);
  test::append(b, test::linkInfo({.localBase = "C:\\Data", .suffix = "x.txt"}));
  test::append(b, test::countedString(u"note", false));
  const ShellLink link = read(b);
  EXPECT_TRUE(link.valid);
  EXPECT_TRUE(link.idListPath.empty());
  EXPECT_TRUE(link.localPath.empty());
  EXPECT_TRUE(link.comment.empty());
}

TEST(ShellLinkInfo, JoinsLocalAndNetworkPathsWithTheSuffix) {
  struct Case {
    test::LinkInfoParts parts;
    const char* local;
    const char* network;
  };
  // A separator is added between base and suffix only where the base lacks one, and an empty
  // suffix leaves no trailing backslash. The last case has no byte strings, so the path can only
  // come from the Unicode offsets.
  const Case cases[] = {
      {{.localBase = "C:\\Data", .suffix = "x.txt"}, "C:\\Data\\x.txt", ""},
      {{.localBase = "C:\\", .suffix = "x.txt"}, "C:\\x.txt", ""},
      {{.localBase = "C:\\Data", .suffix = ""}, "C:\\Data", ""},
      {{.suffix = "dir\\f.txt", .netName = "\\\\server\\share", .device = "Z:"},
       "",
       "\\\\server\\share\\dir\\f.txt"},
      {{.localBaseW = u"C:\\Wide", .suffixW = u"w.txt"}, "C:\\Wide\\w.txt", ""},
  };
  for (const auto& c : cases) {
    Bytes b = test::header(0x2);
    test::append(b, test::linkInfo(c.parts));
    const ShellLink link = read(b);
    EXPECT_EQ(link.localPath, c.local);
    EXPECT_EQ(link.networkPath, c.network);
    if (!c.parts.device.empty()) {
      EXPECT_EQ(link.deviceName, "Z:");
      EXPECT_EQ(link.netName, "\\\\server\\share");
    }
  }

  Bytes b = test::header(0x2);
  // Drive type 7 lies above the Windows range of 0 to 6 and is reported as 0, while the serial
  // number and label beside it are still read.
  test::append(b, test::linkInfo({.localBase = "E:\\", .driveType = 7, .label = "Backup"}));
  const ShellLink odd = read(b);
  EXPECT_TRUE(odd.hasVolumeId);
  EXPECT_EQ(odd.driveType, 0U);
  EXPECT_EQ(odd.driveSerial, 0xABCD1234U);
  EXPECT_EQ(odd.volumeLabel, "Backup");

  // A structure claiming under 28 bytes ends the reading.
  Bytes small = test::header(0x2 | 0x4);
  Bytes info = test::linkInfo({.localBase = "C:\\"});
  // Only the size field is lowered; the flags, offsets and base path stay intact.
  test::setLe32(info, 0, 20);
  test::append(small, info);
  EXPECT_TRUE(read(small).localPath.empty());
}

TEST(ShellLinkStrings, ReadsCountedStringsInOrderAndStopsAtTheEnd) {
  for (const bool unicode : {false, true}) {
    // The strings carry no tags. The flag bits and the fixed order alone tell which is which, and
    // 0x80 switches all of them to UTF-16.
    const std::uint32_t flags = 0x4 | 0x10 | 0x20 | (unicode ? 0x80 : 0);
    Bytes b = test::header(flags);
    test::append(b, test::countedString(u"A comment", unicode));
    test::append(b, test::countedString(u"C:\\Work", unicode));
    test::append(b, test::countedString(u"--fast", unicode));
    const ShellLink link = read(b);
    EXPECT_EQ(link.comment, "A comment");
    EXPECT_EQ(link.workingDir, "C:\\Work");
    EXPECT_EQ(link.arguments, "--fast");

    // The last string's count runs past the end: it and nothing after it is read.
    Bytes cut = b;
    // The count still says 6 characters. The byte form has 5 bytes left of 6, the UTF-16 form 11
    // of 12, so the cut falls inside a code unit.
    cut.resize(cut.size() - 1);
    const ShellLink partial = read(cut);
    EXPECT_EQ(partial.workingDir, "C:\\Work");
    EXPECT_TRUE(partial.arguments.empty());
  }
}

TEST(ShellLinkStrings, BrokenTextIsRepairedNotDropped) {
  // A lone 0xE9 is the code page's é; a lone high surrogate is U+FFFD.
  Bytes b = test::header(0x4);
  // The writer keeps only the low byte of each unit, so é is stored as the single byte 0xE9.
  test::append(b, test::countedString(u"caf\u00E9", false));
  EXPECT_EQ(read(b).comment.utf8_string(), "caf\xC3\xA9");

  Bytes w = test::header(0x4 | 0x80);
  test::append(w, test::countedString(std::u16string{u'a', char16_t(0xD83D), u'b'}, true));
  // The literal is split because "b" would otherwise be taken as another hex digit of \xBD.
  EXPECT_EQ(read(w).comment.utf8_string(),
            "a\xEF\xBF\xBD"
            "b");
  Bytes pair = test::header(0x4 | 0x80);
  // A proper pair is combined: 0x3D << 10 plus 0x200 plus 0x10000 gives U+1F600.
  test::append(pair, test::countedString(std::u16string{char16_t(0xD83D), char16_t(0xDE00)}, true));
  EXPECT_EQ(read(pair).comment.utf8_string(), "\xF0\x9F\x98\x80");
}

TEST(ShellLinkExtraData, ReadsTheBlocksItKnows) {
  Bytes b = test::header(0x1);
  test::append(b, test::idList({test::volumeItem("C:\\")}));
  // With the UTF-16 half empty, the target has to come from the code-page half; the next block
  // tests the reverse.
  test::append(b, test::environmentBlock(0xA0000001, "%WINDIR%\\ansi.exe", u""));
  test::append(b, test::environmentBlock(0xA0000007, "", u"%SystemRoot%\\icons.dll"));
  Bytes tracker(88, 0);
  const std::string machine = "workstation7";
  // Offsets into a body are 8 less than offsets into its block, which begins with size and
  // signature. The machine name thus sits at block offset 16.
  std::copy(machine.begin(), machine.end(), tracker.begin() + 8);
  test::append(b, test::block(0xA0000003, tracker));
  Bytes codePage;
  test::putLe32(codePage, 850);
  test::append(b, test::block(0xA0000004, codePage));
  Bytes shim;
  test::putUtf16(shim, u"WinXPSp3");
  test::append(b, test::block(0xA0000008, shim));
  // Ignored: the header already has an item list.
  Bytes newerList = test::idList({test::volumeItem("Q:\\")});
  // The list's own length is dropped, as the block size already bounds it.
  test::append(b, test::block(0xA000000C, Bytes(newerList.begin() + 2, newerList.end())));
  Bytes console(196, 0);  // a 204-byte block
  console[0] = 0x07;      // fill attributes at block offset 8
  // The high half is the font height and the low half the width, so this is 16 by 8.
  test::setLe32(console, 24, (16u << 16) | 8u);
  const std::u16string face = u"Lucida Console";
  for (std::size_t i = 0; i < face.size(); ++i) {
    // Writing low bytes is enough for ASCII; the zero-filled body supplies the high bytes and the
    // terminator.
    console[36 + 2 * i] = static_cast<std::uint8_t>(face[i]);
  }
  test::setLe32(console, 116, 1);  // auto position
  test::setLe32(console, 132, 0x00C0FFEE);
  test::append(b, test::block(0xA0000002, console));
  test::putLe32(b, 0);  // terminal block

  const ShellLink link = read(b);
  EXPECT_EQ(link.idListPath, "C:\\");
  EXPECT_EQ(link.environmentTarget, "%WINDIR%\\ansi.exe");
  EXPECT_EQ(link.iconEnvironmentLocation, "%SystemRoot%\\icons.dll");
  EXPECT_EQ(link.trackerMachineId, "workstation7");
  EXPECT_EQ(link.consoleCodePage, 850U);
  EXPECT_EQ(link.shimLayer, "WinXPSp3");
  ASSERT_TRUE(link.console.present);
  EXPECT_EQ(link.console.fillAttributes, 7U);
  EXPECT_EQ(link.console.fontHeight, 16U);
  EXPECT_EQ(link.console.fontWidth, 8U);
  EXPECT_EQ(link.console.faceName, "Lucida Console");
  EXPECT_TRUE(link.console.autoPosition);
  EXPECT_EQ(link.console.colorTable[0], 0x00C0FFEEU);

  // A console block of 200 bytes is not read; a newer item list counts without the old one.
  Bytes short200 = test::header(0);
  // 192 bytes plus the 8-byte prefix make 200, four short of the full 204. The reader must still
  // step over the block to reach the item list behind it.
  test::append(short200, test::block(0xA0000002, Bytes(192, 0)));
  test::append(short200, test::block(0xA000000C, Bytes(newerList.begin() + 2, newerList.end())));
  const ShellLink other = read(short200);
  EXPECT_FALSE(other.console.present);
  EXPECT_EQ(other.idListPath, "Q:\\");
}

TEST(ShellLinkText, GuidsFoldersAndJoins) {
  EXPECT_EQ(guidText(kThisPc.data(), kThisPc.size(), 0), "{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
  // From offset 1 only 15 of the 16 bytes remain, so no partial GUID is written.
  EXPECT_EQ(guidText(kThisPc.data(), kThisPc.size(), 1), "");
  EXPECT_EQ(knownFolderName("{20D04FE0-3AEA-1069-A2D8-08002B30309D}"), "This PC");
  EXPECT_EQ(knownFolderName("{088E3905-0323-4B02-9826-5D99428E115F}"), "Downloads");
  EXPECT_EQ(knownFolderName(""), "");
  wxString p;
  // Appending to an empty path adds no leading separator.
  appendPathComponent(p, "a");
  appendPathComponent(p, "b");
  EXPECT_EQ(p, "a\\b");
  EXPECT_EQ(joinLinkPath("\\\\s\\x", "\\y"), "\\\\s\\x\\y");
  const std::uint8_t text[] = {'a', 'b', 0, 'c'};
  EXPECT_EQ(readAnsiString(text, 4, 0, kShellLinkUnlimited), "ab");
  // Text without a terminator ends with the buffer, and a start beyond the buffer gives an empty
  // string.
  EXPECT_EQ(readAnsiString(text, 4, 3, kShellLinkUnlimited), "c");
  EXPECT_EQ(readAnsiString(text, 4, 0, 1), "a");
  EXPECT_EQ(readAnsiString(text, 4, 9, 1), "");
  const std::uint8_t wide[] = {'x', 0, 'y', 0, 'z'};
  // The fifth byte is half a code unit and is dropped. The limit counts bytes, so 3 leaves room
  // for "x" alone.
  EXPECT_EQ(readUtf16String(wide, 5, 0, kShellLinkUnlimited), "xy");
  EXPECT_EQ(readUtf16String(wide, 5, 0, 3), "x");
}

}  // namespace
}  // namespace tsl
