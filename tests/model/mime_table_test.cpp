/*
 * Checks the table that links file extensions to MIME types, from the embedded bytes up to the
 * lookups. The first test compares those bytes with the resource file in the source tree, the next
 * checks the size and order of the parsed table, and the others query it through the lookup
 * functions. The last test feeds a small text straight to the parser with a table of its own, so
 * the shared table is left alone.
 */
#include "model/mime_table.h"
#include "support/build_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace tsl {

namespace mime_data {
// Declared here by hand, so the name, namespace and types have to match the definition or the test
// does not link.
extern const char kEmbeddedMimeTypes[];
extern const std::size_t kEmbeddedMimeTypesSize;
}  // namespace mime_data

namespace {

TEST(MimeTableTest, EmbeddedBytesAreTheCommittedResource) {
  // Regenerating the resource without regenerating the C++ file would ship stale data.
  std::string source = (tsl::test::sourceDir() / "resources/mime/mime.types").string();
  // Binary mode keeps line endings as they are, since the comparison is byte for byte.
  std::ifstream file(source, std::ios::binary);
  ASSERT_TRUE(file) << source;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  // The size is passed explicitly, so the comparison covers exactly the embedded length and does
  // not stop at a zero byte.
  EXPECT_EQ(bytes.str(),
            std::string(mime_data::kEmbeddedMimeTypes, mime_data::kEmbeddedMimeTypesSize));
}

// Builds the expected list in the given order, so comparing with it checks order as well as
// content.
std::vector<wxString> mimeList(std::initializer_list<const char*> items) {
  std::vector<wxString> out;
  for (const char* item : items) out.emplace_back(item);
  return out;
}

TEST(MimeTableTest, EmbeddedTableIsCompleteAndSorted) {
  const MimeTable& table = mimeTable();
  // The counts its header states for the pinned mime-db version.
  EXPECT_EQ(table.allTypes.size(), 1015u);
  EXPECT_EQ(table.typesByExtension.size(), 1239u);
  EXPECT_TRUE(std::is_sorted(table.allTypes.begin(), table.allTypes.end()));
  // A set drops duplicates, so equal sizes mean that no type is listed twice.
  EXPECT_EQ(std::set<wxString>(table.allTypes.begin(), table.allTypes.end()).size(),
            table.allTypes.size());
  size_t shared = 0;
  for (const auto& [extension, types] : table.typesByExtension) {
    // Keys are stored in lower case, which is what lets a lookup for "ZIP" succeed by folding only
    // the query.
    EXPECT_EQ(extension, extension.Lower());
    // Counts the extensions that belong to more than one type, such as "mp4".
    if (types.size() > 1) ++shared;
  }
  EXPECT_EQ(shared, 48u);
}

TEST(MimeTableTest, ExtensionsMapToTheirTypesInTableOrder) {
  EXPECT_EQ(mimeTypesForExtension("ZIP"),
            mimeList({"application/x-zip-compressed", "application/zip"}));
  EXPECT_EQ(mimeTypesForExtension("mp4"), mimeList({"application/mp4", "video/mp4"}));
  EXPECT_EQ(mimeTypesForExtension("exe"),
            mimeList({"application/octet-stream", "application/x-msdos-program",
                      "application/x-msdownload"}));
  EXPECT_EQ(mimeTypesForExtension("jpg"), mimeList({"image/jpeg"}));
  // An unknown or empty extension gives an empty list, not a default type.
  EXPECT_TRUE(mimeTypesForExtension("no-such-extension").empty());
  EXPECT_TRUE(mimeTypesForExtension("").empty());

  EXPECT_TRUE(extensionHasMimeType("Txt", "text/plain"));
  // Only the extension ignores case; the type has to be spelled exactly.
  EXPECT_FALSE(extensionHasMimeType("txt", "text/PLAIN"));
  EXPECT_FALSE(extensionHasMimeType("", "text/plain"));
  EXPECT_FALSE(extensionHasMimeType("txt", ""));
}

TEST(MimeTableTest, KnownTypesAreMatchedExactly) {
  EXPECT_TRUE(isKnownMimeType("image/png"));
  EXPECT_FALSE(isKnownMimeType("image/PNG"));
  EXPECT_FALSE(isKnownMimeType("image/"));
  EXPECT_FALSE(isKnownMimeType(""));
}

TEST(MimeTableTest, ParsingSkipsCommentsAndLinesThatNameNoTypeOrExtension) {
  MimeTable table;
  parseMimeTypes(
      "# comment\r\n"
      "text/x-notes  notes NOTES # trailing\n"
      "\n"
      "   \t  \n"
      "notatype ext1\n"
      "text/x-empty\n"
      "text/x-empty # only a comment\n"
      "text/plain\ttxt\ttext\r"
      "text/x-log txt\n",
      table);
  // Types keep the order of the text here, so the parser itself does not sort. "notatype" has no
  // slash and "text/x-empty" has no extension, so neither is entered. The lone carriage return
  // after "text" ends its line; otherwise "text/x-log" would be read as one more extension.
  EXPECT_EQ(table.allTypes, mimeList({"text/x-notes", "text/plain", "text/x-log"}));
  // The keys are "notes", "txt" and "text". This has to come before the lookups below, because
  // operator[] would add a missing key and change the size.
  EXPECT_EQ(table.typesByExtension.size(), 3u);
  // "notes" and "NOTES" fold to one key, and the type is listed under it once.
  EXPECT_EQ(table.typesByExtension["notes"], mimeList({"text/x-notes"}));
  EXPECT_EQ(table.typesByExtension["txt"], mimeList({"text/plain", "text/x-log"}));
  EXPECT_EQ(table.typesByExtension.count("ext1"), 0u);
}

}  // namespace
}  // namespace tsl
