/*
 * Checks how a ViewerBundle answers look-ups by member name, from the bundle the build made and
 * from small archives written here with libarchive. A look-up gives a pointer to the member's
 * bytes, or null when the bundle has no such member, so an empty member and an absent one stay
 * distinct. The last test goes through the bundle shared by the whole process, whose path has to
 * be set before the first look-up.
 */
#include "preview/prepare/viewer_bundle.h"
#include "preview/viewer_bundle_fixture.h"
#include "support/temp_dir.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace tsl {
namespace {

struct TarEntry {
  std::string name;
  unsigned type = AE_IFREG;
  // The contents of a regular file or the target of a symbolic link; not used for a folder.
  std::string bytes;
};

// A gzip-compressed tar as the bundle script makes them, with whatever entries a test needs.
void writeTarGz(const std::string& path, const std::vector<TarEntry>& entries) {
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  // A failed ASSERT returns from this helper alone, so the calling test still runs on.
  ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
  for (const TarEntry& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_filetype(entry, item.type);
    archive_entry_set_perm(entry, 0644);
    if (item.type == AE_IFLNK) archive_entry_set_symlink(entry, item.bytes.c_str());
    // The header's size must match the data that follows it, and only regular files get data.
    archive_entry_set_size(entry, item.type == AE_IFREG ? item.bytes.size() : 0);
    ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK);
    if (item.type == AE_IFREG) archive_write_data(writer, item.bytes.data(), item.bytes.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

TEST(ViewerBundle, ReadsEveryMemberOfTheBuiltBundle) {
  const std::string path = test::builtViewerBundlePath();
  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path << " was not built";
  ViewerBundle bundle(path);
  EXPECT_EQ(bundle.size(), 214u);
  for (const char* name : {"pdf.min.mjs", "pdf.worker.min.mjs", "pdf_viewer.mjs", "pdf_viewer.css",
                           "images/loading.svg", "cmaps/UniJIS-UCS2-H.bcmap",
                           "standard_fonts/FoxitSerif.pfb", "wasm/openjpeg.wasm"}) {
    const std::string* member = bundle.member(name);
    ASSERT_NE(member, nullptr) << name;
    EXPECT_FALSE(member->empty()) << name;
  }
  // The loop above has already ended the test if this member is null.
  EXPECT_TRUE(bundle.member("pdf.min.mjs")->starts_with("/**")) << "not the script itself";
  // Names are exact: no folder entries, no other spelling.
  for (const char* name : {"images", "images/", "./pdf.min.mjs", "PDF.MIN.MJS", ""})
    EXPECT_EQ(bundle.member(name), nullptr) << name;
}

TEST(ViewerBundle, KeepsTheFirstOfTwoNamesAndOnlyRegularFiles) {
  test::TempDir dir;
  const std::string path = dir / "bundle.tar.gz";
  // A leading "./" does not count in a name, so the first two entries are the same member and
  // "first" wins. Of the six entries the duplicate, the folder and the link drop out, which leaves
  // 3.
  writeTarGz(path, {{"./pdf.min.mjs", AE_IFREG, "first"},
                    {"pdf.min.mjs", AE_IFREG, "second"},
                    {"images/", AE_IFDIR, ""},
                    {"link.mjs", AE_IFLNK, "pdf.min.mjs"},
                    {"empty.txt", AE_IFREG, ""},
                    {"cmaps/a.bcmap", AE_IFREG, std::string("\0\1\2", 3)}});
  ViewerBundle bundle(path);
  EXPECT_EQ(bundle.size(), 3u);
  ASSERT_NE(bundle.member("pdf.min.mjs"), nullptr);
  EXPECT_EQ(*bundle.member("pdf.min.mjs"), "first");
  EXPECT_EQ(bundle.member("images/"), nullptr);
  EXPECT_EQ(bundle.member("link.mjs"), nullptr);
  ASSERT_NE(bundle.member("empty.txt"), nullptr);
  EXPECT_EQ(*bundle.member("empty.txt"), "");
  // The length is given because the bytes start with a NUL, where a plain C string would end.
  EXPECT_EQ(*bundle.member("cmaps/a.bcmap"), std::string("\0\1\2", 3));
}

TEST(ViewerBundle, OneThatCannotBeReadStaysEmptyAndIsNotTriedAgain) {
  test::TempDir dir;
  const std::string good = dir / "good.tar.gz";
  writeTarGz(good, {{"pdf.min.mjs", AE_IFREG, "script"}});
  ASSERT_EQ(::mkfifo((dir / "fifo.tar.gz").c_str(), 0600), 0);  // would block a plain open
  const std::string cases[] = {dir / "missing.tar.gz", dir.writeFile("garbage.tar.gz", "garbage"),
                               dir.makeDir("folder.tar.gz"), dir / "fifo.tar.gz", ""};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    ViewerBundle bundle(path);
    EXPECT_EQ(bundle.member("pdf.min.mjs"), nullptr);
    // Only these two paths can be mended by a copy: copy_file refuses a target that exists and is
    // no regular file, such as the folder or the fifo.
    if (path == dir / "missing.tar.gz" || path == dir / "garbage.tar.gz") {
      // Mended after the first look-up: still not read again.
      std::filesystem::copy_file(good, path, std::filesystem::copy_options::overwrite_existing);
      EXPECT_EQ(bundle.member("pdf.min.mjs"), nullptr);
      // A new object reads the mended file, so the failure was remembered by the old object and
      // not for the path.
      EXPECT_EQ(ViewerBundle(path).size(), 1u);
    }
  }
}

TEST(ViewerBundle, TheProgramsBundleIsTheOneSetBeforeItsFirstLookUp) {
  setViewerBundlePath(test::builtViewerBundlePath());
  const std::string* script = viewerBundleMember("pdf.min.mjs");
  ASSERT_NE(script, nullptr);
  setViewerBundlePath("/nowhere");
  // Compares addresses, not text: the later path neither replaced the bundle nor moved its member.
  EXPECT_EQ(viewerBundleMember("pdf.min.mjs"), script);
}

}  // namespace
}  // namespace tsl
