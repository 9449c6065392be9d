/*
 * Checks how a preview request settles on its kind, and when the facts cache still answers with an
 * earlier finding. Requests come from a small helper, from an entry's facts or from a member's
 * bytes, and are then asked for their kind and whether a loader is wanted. The cache takes
 * identity, size and modification time as its key and reads the time through a function handed to
 * it, so entries are aged by moving a number instead of sleeping. A fact recorded there also
 * reaches a request built from the same entry.
 */
#include "preview/prepare/preview_facts_cache.h"
#include "preview/prepare/preview_request.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

// Sets only what the table of kinds varies. The rest keeps its defaults, and the cases rely on
// them: PDF is not allowed and the size counts as within the render limit.
PreviewRequest named(const wxString& name, bool plain = false, bool member = false) {
  PreviewRequest request;
  request.name = name;
  request.extension = lowerExtension(name);
  request.plain = plain;
  request.isMember = member;
  return request;
}

TEST(ExtensionKind, FollowsTheNameTheModeAndTheLimits) {
  struct Case {
    const char* name;
    bool plain;
    bool member;
    ExtensionKind kind;
  };
  const Case cases[] = {
      {"backup.tar.gz", false, false, ExtensionKind::CompressedTar},
      {"BACKUP.TAR.XZ", false, false, ExtensionKind::CompressedTar},
      {".tar.gz", false, false, ExtensionKind::CompressedTar},
      {"backup.gz", false, false, ExtensionKind::Text},
      {"notes.tar", false, false, ExtensionKind::Text},
      {"archive.tar.gz", false, true, ExtensionKind::Text},  // members never open as tars
      {"movie.mp4", false, false, ExtensionKind::Media},
      {"movie.mp4", false, true, ExtensionKind::Text},  // nor probe media
      {"go.lnk", false, false, ExtensionKind::Shortcut},
      {"face.bdf", false, false, ExtensionKind::Font},
      {"face.bdf", true, false, ExtensionKind::Text},  // a textual font shown as text
      {"face.ttf", true, false, ExtensionKind::Font},
      {"Photo.JPG", false, false, ExtensionKind::Image},
      {"photo.svg", false, false, ExtensionKind::Svg},
      {"photo.svg", true, false, ExtensionKind::Text},
      {"page.html", false, false, ExtensionKind::Html},
      {"page.html", true, false, ExtensionKind::Text},
      {"read.md", false, false, ExtensionKind::Markdown},
      {"t.tsv", false, false, ExtensionKind::Table},
      {"report.pdf", false, false, ExtensionKind::Text},  // no browser to show it
      {"main.cpp", false, false, ExtensionKind::Text},
      {".bashrc", false, false, ExtensionKind::Text},
  };
  for (const Case& c : cases)
    EXPECT_EQ(named(c.name, c.plain, c.member).extensionKind(), c.kind) << c.name;

  // The same extension gives Text in the table above; only the permission differs here.
  PreviewRequest pdf = named("Report.PDF");
  pdf.pdfAllowed = true;
  EXPECT_EQ(pdf.extensionKind(), ExtensionKind::Pdf);
  PreviewRequest huge = named("photo.svg");
  huge.withinRenderLimit = false;
  EXPECT_EQ(huge.extensionKind(), ExtensionKind::Text);
}

TEST(PreviewRequests, CarryWhatTheViewKnows) {
  EntryFacts facts;
  facts.valid = true;
  // One byte past the limit, so the request has to give up rendering although the type is svg.
  facts.size = kRenderLimit + 1;
  facts.typeText = "svg";
  facts.identity = 7;
  facts.modified = 5000;
  PreviewFactsCache cache([] { return std::int64_t{100000}; });
  // The key repeats the identity, size and time set in the facts above. If one of them differed,
  // the request would find no known archive answer.
  cache.record({7, static_cast<std::int64_t>(kRenderLimit + 1), 5000}, PreviewFact::archive, false);
  const PreviewRequest big = requestForEntry("/d/big.svg", "big.svg", facts, false, false, &cache);
  EXPECT_FALSE(big.withinRenderLimit);
  EXPECT_EQ(big.extensionKind(), ExtensionKind::Text);
  // A recorded "no" arrives as a false value, distinct from the empty optional of a fact that was
  // never recorded, as for the image below.
  EXPECT_EQ(big.knownArchive, std::optional<bool>(false));
  EXPECT_FALSE(big.knownImage.has_value());
  EXPECT_FALSE(big.needsFacts);

  // Without facts the real kind is known only after reading them: a loader is wanted even for
  // a picture's name.
  const PreviewRequest unknown = requestForEntry("/d/a.png", "a.png", {}, false, false, &cache);
  EXPECT_TRUE(unknown.needsFacts);
  EXPECT_EQ(unknown.extension, "png");
  EXPECT_TRUE(documentLoaderWanted(unknown));
  facts.typeText = "png";
  EXPECT_FALSE(
      documentLoaderWanted(requestForEntry("/d/a.png", "a.png", facts, false, false, nullptr)));

  // A CSV member over 16 MiB is text; a PDF member keeps no bytes in the request.
  const std::string bytes(kTableLimit + 1, 'a');
  const PreviewRequest csv = requestForMemberBytes(bytes, "t.csv", "a.zip/t.csv", false, false);
  EXPECT_EQ(csv.extensionKind(), ExtensionKind::Text);
  EXPECT_TRUE(csv.isMember);
  ASSERT_NE(csv.bytes, nullptr);
  EXPECT_EQ(csv.bytes->size(), bytes.size());
  EXPECT_EQ(requestForMemberBytes("%PDF", "r.pdf", "a.zip/r.pdf", false, true).bytes, nullptr);
}

class FactsCacheTest : public testing::Test {
 protected:
  std::int64_t now = 1000000;
  // The clock reads the member on every call, so a test that changes it moves the cache's time at
  // once.
  PreviewFactsCache cache{[this] { return now; }};
  bool value = false;
};

TEST_F(FactsCacheTest, AnswersOnlyForTheSameVersionOfAFile) {
  const PreviewFactsKey key{42, 10, 500000};
  cache.record(key, PreviewFact::archive, true);
  cache.record(key, PreviewFact::imageContent, false);
  // The return value says whether the fact is known, the last argument receives the fact itself. A
  // known false therefore still returns true, as the image lookup below shows.
  ASSERT_TRUE(cache.lookup(key, PreviewFact::archive, value));
  EXPECT_TRUE(value);
  ASSERT_TRUE(cache.lookup(key, PreviewFact::imageContent, value));
  EXPECT_FALSE(value);

  EXPECT_FALSE(cache.lookup({42, 11, 500000}, PreviewFact::archive, value));
  EXPECT_FALSE(cache.lookup({42, 10, 500001}, PreviewFact::archive, value));
  // Once the file changed, recording one fact does not bring back the other.
  cache.record({42, 11, 500000}, PreviewFact::imageContent, true);
  EXPECT_FALSE(cache.lookup({42, 11, 500000}, PreviewFact::archive, value));

  // Identity 0 is never cached.
  cache.record({0, 10, 500000}, PreviewFact::archive, true);
  EXPECT_FALSE(cache.lookup({0, 10, 500000}, PreviewFact::archive, value));
  // A missing time matches one stored as 0.
  cache.record({9, 1, kUnknownTime}, PreviewFact::archive, true);
  EXPECT_TRUE(cache.lookup({9, 1, 0}, PreviewFact::archive, value));
}

TEST_F(FactsCacheTest, AFactRecordedRightAfterAChangeExpiresAfterAMinute) {
  // Times are in milliseconds. A fact found this soon after a change is trusted for 60000 ms only:
  // recorded at 1000000, it still answers at 1060000 and is gone at 1060001.
  cache.record({1, 1, now - 1000}, PreviewFact::archive, true);  // 1 s after the change
  cache.record({2, 1, now - 5000}, PreviewFact::archive, true);  // 5 s after
  now += 60000;
  // The key spells out the original time, since the clock has moved on and a key computed from it
  // would name another version.
  EXPECT_TRUE(cache.lookup({1, 1, 1000000 - 1000}, PreviewFact::archive, value));
  now += 1;
  EXPECT_FALSE(cache.lookup({1, 1, 1000000 - 1000}, PreviewFact::archive, value));
  now += 10000000;
  EXPECT_TRUE(cache.lookup({2, 1, 1000000 - 5000}, PreviewFact::archive, value));
}

TEST_F(FactsCacheTest, NeverHoldsMoreThanItsLimit) {
  // Modification time 0 lies 1000 s before the clock's start, so the short life of freshly changed
  // files plays no part here.
  for (std::uint64_t id = 1; id <= 100; ++id) cache.record({id, 1, 0}, PreviewFact::archive, true);
  now += 60001;
  for (std::uint64_t id = 101; id <= PreviewFactsCache::kMaxEntries; ++id)
    cache.record({id, 1, 0}, PreviewFact::archive, true);
  ASSERT_EQ(cache.size(), PreviewFactsCache::kMaxEntries);
  // Only the entries older than a minute go.
  cache.record({5000, 1, 0}, PreviewFact::archive, true);
  // Entries 1 to 100 were recorded 60001 ms earlier and make room; the one new entry is added to
  // what remains.
  EXPECT_EQ(cache.size(), PreviewFactsCache::kMaxEntries - 100 + 1);
  EXPECT_FALSE(cache.lookup({1, 1, 0}, PreviewFact::archive, value));
  // All recent: everything goes before the new entry.
  for (std::uint64_t id = 6000; cache.size() < PreviewFactsCache::kMaxEntries; ++id)
    cache.record({id, 1, 0}, PreviewFact::archive, true);
  // Identity 1 was dropped above, so this is a new entry meeting a full cache, not an update of an
  // existing one.
  cache.record({1, 1, 0}, PreviewFact::archive, true);
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace tsl
