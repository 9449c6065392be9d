#include "core/shared_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

namespace tsl {
namespace {

TEST(SharedText, EmptyTextsReadAsTheEmptyString) {
  const SharedText none;
  const SharedText fromEmpty = wxString();
  const SharedText fromLiteral = "";
  for (const SharedText* t : {&none, &fromEmpty, &fromLiteral}) {
    EXPECT_TRUE(t->empty());
    EXPECT_EQ(0u, t->length());
    EXPECT_TRUE(t->str().empty());
    EXPECT_EQ(*t, none);
    EXPECT_EQ(*t, wxString());
  }
  EXPECT_NE(none, SharedText("x"));
}

TEST(SharedText, CopiesShareOneStringThatOutlivesTheOriginal) {
  SharedText copy;
  {
    SharedText original = wxString::FromUTF8("\xC3\xA9quipe");
    copy = original;
    EXPECT_EQ(&original.str(), &copy.str());
    SharedText moved = std::move(original);
    EXPECT_TRUE(original.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
    EXPECT_EQ(&moved.str(), &copy.str());
  }
  EXPECT_EQ(wxString::FromUTF8("\xC3\xA9quipe"), copy.str());
  EXPECT_EQ(6u, copy.length());

  SharedText other = L"wide";
  copy.swap(other);
  EXPECT_EQ("wide", copy);
  EXPECT_EQ(wxString::FromUTF8("\xC3\xA9quipe"), other);
  other = copy;  // assigning over the last user of a text frees it (the sanitizer sees leaks)
  const SharedText& same = copy;
  copy = same;
  EXPECT_EQ(&other.str(), &copy.str());
}

TEST(SharedText, ComparesLikeTheString) {
  const struct {
    const char* a;
    const char* b;
  } cases[] = {{"", ""},       {"", "a"},     {"a", ""},        {"abc", "abd"},
               {"abd", "abc"}, {"ab", "abc"}, {"root", "root"}, {"Root", "root"}};
  for (const auto& c : cases) {
    const wxString a(c.a), b(c.b);
    const SharedText sa(a), sb(b);
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(a == b, sa == sb);
    EXPECT_EQ(a == b, sa == b);
    EXPECT_EQ(a == b, a == sb);
    EXPECT_EQ(a != b, sa != sb);
    EXPECT_EQ(a != b, sa != b);
    EXPECT_EQ(a == b, sa == c.b);
    EXPECT_EQ(a < b, sa < sb);
    EXPECT_EQ(a < b, sa < b);
    EXPECT_EQ(a < b, a < sb);
  }
}

TEST(SharedText, ReadsAndPrintsAsAString) {
  const SharedText text = "staff";
  const wxString& view = text;
  EXPECT_EQ(wxString("staff"), view);
  wxString assigned;
  assigned = text;
  EXPECT_EQ("staff", assigned);
  std::ostringstream out;
  out << text;
  EXPECT_EQ("staff", out.str());
}

// Copies made and dropped on several threads at once must keep the count exact: the text
// stays readable to the last user and is freed once (the sanitizer reports a leak or a
// double free otherwise).
TEST(SharedText, CopiesMayLiveOnManyThreads) {
  SharedText text = "-rw-r--r--";
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([copy = text] {
      for (int i = 0; i < 20000; ++i) {
        SharedText a = copy;
        SharedText b = std::move(a);
        if (b.length() != 10) std::abort();
      }
    });
  }
  text = SharedText();
  for (std::thread& t : threads) t.join();
}

}  // namespace
}  // namespace tsl
