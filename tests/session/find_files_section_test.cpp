/*
 * Checks how the remembered fields of the file search are written under "findFiles" and read back.
 * All tests work on the one object behind rememberedFindFields(), which the fixture resets on both
 * sides of each test. Reading changes that object in place, member by member, so the tests first
 * fill it with non-default values and then look at which of them were replaced, reset or left
 * alone.
 */
#include "session/find_files_section.h"

#include "model/find_files_fields.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

using nlohmann::json;

// Every field away from its default.
FindFilesFields findFilesChanged() {
  FindFilesFields fields;
  fields.nameMatch = wxString::FromUTF8("*.c\n*.h");
  fields.nameExclude = "test_*";
  fields.textInclude = wxString::FromUTF8("gr\xC3\xBC\xC3\x9F");
  fields.textExclude = "TODO";
  fields.archInclude = "src/";
  fields.archExclude = "vendor/";
  fields.dateFrom = "2024-01-01";
  fields.dateTo = "2024-12-31 23:59";
  fields.sizeMin = "1K";
  fields.sizeMax = "2M";
  fields.perms = "rwx";
  // The eleven texts above and these five flags make the sixteen stored fields; followLinks is a
  // seventeenth that is not stored.
  fields.typeFile = fields.typeDir = fields.typeArchive = false;
  fields.advanced = fields.archiveContent = true;
  fields.followLinks = true;
  return fields;
}

class FindFilesSectionTest : public ::testing::Test {
 protected:
  void SetUp() override { rememberedFindFields() = FindFilesFields(); }
  void TearDown() override { rememberedFindFields() = FindFilesFields(); }
};

TEST_F(FindFilesSectionTest, SixteenFieldsRoundTripAndFollowingLinksStaysBehind) {
  rememberedFindFields() = findFilesChanged();
  json document = json::object();
  writeFindFiles(document);
  // Refers into document, which therefore has to stay alive and unchanged until the last
  // comparison.
  const json& written = document["findFiles"];
  EXPECT_EQ(written.size(), 16u);
  EXPECT_EQ(written["nameMatch"], "*.c\n*.h");
  EXPECT_EQ(written["perms"], "rwx");
  EXPECT_EQ(written["typeArchive"], false);
  EXPECT_FALSE(written.contains("followLinks"));

  rememberedFindFields() = FindFilesFields();
  readFindFiles(json::parse(written.dump()));
  FindFilesFields expected = findFilesChanged();
  // The reset before reading put it to false, and the file has nothing to change that.
  expected.followLinks = false;
  EXPECT_TRUE(rememberedFindFields() == expected);

  // Written again after the restore: the same object, the permission text included.
  json again = json::object();
  writeFindFiles(again);
  EXPECT_EQ(again["findFiles"], written);
}

TEST_F(FindFilesSectionTest, AbsentMembersTakeTheirDefaultsAndNonObjectsNothing) {
  const FindFilesFields changed = findFilesChanged();
  for (const json& value : {json(), json::array(), json("findFiles"), json(3)}) {
    rememberedFindFields() = changed;
    readFindFiles(value);
    EXPECT_TRUE(rememberedFindFields() == changed) << value.dump();
  }

  rememberedFindFields() = changed;
  readFindFiles(json::object());
  // An object, even an empty one, resets every stored field that it does not name, whereas the
  // values in the loop above are passed over whole.
  FindFilesFields defaults;
  defaults.followLinks = true;  // not in the file, so not touched
  EXPECT_TRUE(rememberedFindFields() == defaults);

  rememberedFindFields() = changed;
  readFindFiles(json{{"nameMatch", "*.txt"}});
  defaults.nameMatch = "*.txt";
  EXPECT_TRUE(rememberedFindFields() == defaults);
}

TEST_F(FindFilesSectionTest, AWrongTypeStopsAtItsMemberKeepingWhatCameBefore) {
  rememberedFindFields() = findFilesChanged();
  json value = json::object();
  writeFindFiles(value);
  // The library's assignment takes its argument by value, so the inner object is copied before the
  // one holding it is replaced.
  value = value["findFiles"];
  for (auto& [key, member] : value.items()) {
    if (member.is_string()) member = "new";
  }
  value["typeFile"] = true;
  value["typeDir"] = "yes";
  value["typeArchive"] = true;
  rememberedFindFields() = findFilesChanged();
  EXPECT_THROW(readFindFiles(value), json::type_error);
  const FindFilesFields& fields = rememberedFindFields();
  // The JSON object keeps its keys sorted, with typeArchive before typeDir, yet typeArchive stays
  // false and typeFile is already true. The reader thus follows its own order: the texts,
  // typeFile, then typeDir, where it throws.
  EXPECT_EQ(fields.nameMatch, "new");
  EXPECT_EQ(fields.perms, "new");
  EXPECT_TRUE(fields.typeFile);
  EXPECT_FALSE(fields.typeDir);
  EXPECT_FALSE(fields.typeArchive);
  EXPECT_TRUE(fields.advanced);

  // Null counts as a wrong type here, not as an absent member, and 1 is not taken for true.
  for (const json& wrong : {json{{"sizeMin", 10}}, json{{"nameMatch", nullptr}},
                            json{{"advanced", 1}}, json{{"archiveContent", nullptr}}}) {
    EXPECT_THROW(readFindFiles(wrong), json::type_error) << wrong.dump();
  }
}

}  // namespace
}  // namespace tsl
