#include "preview/prepare/html_preparation.h"
#include "preview/prepare/html_text.h"
#include "preview/prepare/preview_preparation.h"

#include "core/text.h"
#include "preview/preview_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

using test::CollectingLoader;

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(HtmlNestingDepth, CountsAsTheHtmlWindowNests) {
  struct Case {
    std::string html;
    int depth;
  };
  const Case cases[] = {
      {"", 0},
      {"plain text", 0},
      {"<p>a</p><p>b</p>", 1},
      {"<div><blockquote><b>x</b></blockquote></div>", 3},
      // Left open, an element runs to the end of the one around it...
      {"<div>" + repeated("<b>", 5) + "</div>", 6},
      // ...except the void ones and those HTML closes by itself.
      {"<ul>" + repeated("<li>x<br><img src=a.png><p>y", 50) + "</ul>", 1},
      {"<br/><x/><div/>", 0},
      // An end tag closes the latest open tag of its name, so crossed tags nest as a chain.
      {"<a><b></a><a></b><b></a><a></b>", 5},
      // Comments, declarations and the text of scripts hold no elements.
      {"<!DOCTYPE html><!-- <b><b><b> --><script>if (a<b && c>d) x = '<i>';</script><i>", 1},
      {"<DIV><Div></div></DIV>", 2},
      // A "<" without a later ">" ends the tags.
      {"<b>text<i", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(htmlNestingDepth(c.html, 1000), c.depth) << c.html;
  // Counting stops just past the limit, so a huge nesting costs no more than it needs.
  const std::string deep = repeated("<blockquote>", 100000) + repeated("</blockquote>", 100000);
  EXPECT_EQ(htmlNestingDepth(deep, kHtmlNestingLimit), kHtmlNestingLimit + 1);
}

TEST(HtmlInsertionPoint, GoesAfterTheHeadTagOrBeforeTheFirstOtherElement) {
  struct Case {
    const char* html;
    std::size_t point;
  };
  const Case cases[] = {
      {"", 0},
      {"no tags at all", 0},
      {"<html><head><title>x</title>", 12},
      {"<!DOCTYPE html><HTML><HEAD>", 27},
      {"<!-- <head> --><p>hi", 15},
      {"<html lang='a>b'><body>", 17},
      {"<header>x", 0},
      {"<!DOCTYPE html>", 15},
      {"<html>", 6},
      {"<p", 0},
      {"<htmlx>", 0},
      {"<head", 0},
      {"<?xml version='1.0'?><head>", 27},
      {"<!DOCTYPE html>\n text <head>", 15},
      {"\xEF\xBB\xBF<head>", 9},
      {"<!DOCTYPE html><!-- open", 15},
      // Where the parser ends a comment, a declaration or a tag, whatever quotes it holds.
      {"<!--><p>x", 5},
      {"<!---><p>x", 6},
      {"<!-- a --!><p>x", 11},
      {"<!-- a -- b --><head>", 21},
      {"<!DOCTYPE html PUBLIC \"><p>x\">", 24},
      {"<?x ' ><p>x ' ?>", 7},
      {"<!x \"><p>x\"><head>", 6},
      {"<html \"><p>x\">", 8},
      {"<html a=\"><p>x\"><head>", 22},
      {"<html a= '>'><head>", 19},
      {"<html a=b\"><p>x\">", 11},
      {"<head x=\"><p>x\">", 16},
  };
  for (const Case& c : cases) EXPECT_EQ(htmlInsertionPoint(c.html), c.point) << c.html;
  EXPECT_EQ(insertIntoHtml("<html><head><title>", "<meta>"), "<html><head><meta><title>");
  EXPECT_TRUE(startsWithAt("abc", 1, "bc"));
  EXPECT_FALSE(startsWithAt("abc", 2, "cd"));
  EXPECT_FALSE(startsWithAt("abc", 1, "BC"));
}

struct RenderedPage {
  std::shared_ptr<PreparedPreview> result;
  std::shared_ptr<std::string> text = std::make_shared<std::string>();
};

RenderedPage prepareNamedFile(test::TempDir& dir, const std::string& name,
                              const std::string& bytes) {
  RenderedPage prepared;
  const std::string path = dir.writeFile(name, bytes);
  PreviewRequest request =
      requestForEntry(fromFileName(path), fromFileName(name), EntryFacts{}, false, false, nullptr);
  request.loader = std::make_unique<CollectingLoader>(prepared.text);
  prepared.result = preparePreview(request, {});
  return prepared;
}

TEST(MarkdownPreparation, RendersTheGitHubDialect) {
  test::TempDir dir;
  const RenderedPage md = prepareNamedFile(dir, "read.md",
                                           "| Name | Size |\n|---|---:|\n| a.txt | 12 |\n\n"
                                           "```\nint main();\n```\n\n~~gone~~ www.example.com\n\n"
                                           "- [x] done\n\ncaf\xE9\n");
  ASSERT_TRUE(md.result->is<prepared::HtmlText>());
  const wxString& html = md.result->as<prepared::HtmlText>().html;
  EXPECT_TRUE(html.StartsWith("<html><body>")) << html;
  EXPECT_TRUE(html.EndsWith("</body></html>")) << html;
  for (const char* part :
       {"<td>a.txt</td>", "<td align=\"right\">12</td>", "<pre><code>int main();",
        "<del>gone</del>", "<a href=\"http://www.example.com\">", "type=\"checkbox\""})
    EXPECT_NE(html.Find(part), wxNOT_FOUND) << part << "\n" << html;
  // A byte that is not UTF-8 does not cost the page: it is taken as Windows-1252.
  EXPECT_NE(html.Find(wxString::FromUTF8("caf\xC3\xA9")), wxNOT_FOUND) << html;
}

TEST(MarkdownPreparation, APageTooDeepForThePaneIsShownAsItsSource) {
  test::TempDir dir;
  const std::string quotes(100000, '>');
  const RenderedPage md = prepareNamedFile(dir, "quotes.md", quotes);
  ASSERT_TRUE(md.result->is<prepared::Text>());
  // The source, its long line shown in rows.
  EXPECT_EQ(md.result->as<prepared::Text>().cuts.textOf(*md.text, 0), quotes);
  // A page nesting up to the limit is still rendered.
  const RenderedPage fine = prepareNamedFile(dir, "fine.md", std::string(40, '>') + " deep\n");
  EXPECT_TRUE(fine.result->is<prepared::HtmlText>());
}

TEST(HtmlPreparation, APageIsReadForThePaneUnlessItNestsTooDeeply) {
  test::TempDir dir;
  const RenderedPage page = prepareNamedFile(dir, "page.html", "<h1>Caf\xE9</h1>");
  ASSERT_TRUE(page.result->is<prepared::HtmlText>());
  EXPECT_EQ(page.result->as<prepared::HtmlText>().html, wxString::FromUTF8("<h1>Caf\xC3\xA9</h1>"));

  const std::string deep =
      repeated("<blockquote>", 100000) + "x" + repeated("</blockquote>", 100000);
  const RenderedPage nested = prepareNamedFile(dir, "deep.htm", deep);
  ASSERT_TRUE(nested.result->is<prepared::Text>());
  EXPECT_EQ(nested.result->as<prepared::Text>().cuts.textOf(*nested.text, 0), deep);

  // A page inside an archive is shown from its bytes.
  PreviewRequest request =
      requestForMemberBytes("<p>member</p>", "in.html", "a.zip/in.html", false, false);
  request.loader = std::make_unique<CollectingLoader>(std::make_shared<std::string>());
  const auto member = preparePreview(request, {});
  EXPECT_TRUE(member->is<prepared::HtmlText>());
  EXPECT_EQ(member->as<prepared::HtmlText>().html, "<p>member</p>");
}

TEST(LightPageLimit, CutsALongPageWhereNoTagEntityOrCharacterIsSplit) {
  struct Case {
    std::string page;
    std::size_t limit;
    std::string kept;  // what follows the note
  };
  const Case cases[] = {
      {"<p>short</p>", 12, "<p>short</p>"},
      {"<p>one</p><p>two</p>", 12, "<p>one</p>"},
      // Inside a tag, the whole tag goes, however long.
      {"<p>a</p><img src=\"data:" + std::string(100, 'x') + "\">", 40, "<p>a</p>"},
      {"<p>caf\xC3\xA9 au lait", 7, "<p>caf"},
      {"<p>x &amp;&amp; y", 12, "<p>x &amp;"},
      {"<p>x &amp; y", 10, "<p>x &amp;"},
      // A page of one word is cut in it all the same.
      {std::string(100, 'w'), 30, std::string(30, 'w')},
  };
  for (const Case& c : cases) {
    const std::string cut = limitLightPage(c.page, c.limit, "<p>note</p>");
    if (c.page.size() <= c.limit) {
      EXPECT_EQ(cut, c.page);
    } else {
      EXPECT_EQ(cut, "<p>note</p>" + c.kept) << c.page;
    }
  }
}

TEST(LightPageLimit, ALongPageIsPreparedAsItsBeginningUnderANote) {
  test::TempDir dir;
  std::string text;
  while (text.size() < 3 * kLightPageLimit) text += "Some *words* in a `paragraph`.\n\n";
  const RenderedPage md = prepareNamedFile(dir, "long.md", text);
  ASSERT_TRUE(md.result->is<prepared::HtmlText>());
  const std::string html = toUtf8(md.result->as<prepared::HtmlText>().html);
  EXPECT_LT(html.size(), kLightPageLimit + 400);
  EXPECT_EQ(html.rfind("<html><body><p><i>This page (", 0), 0u) << html.substr(0, 200);
  EXPECT_NE(html.find("only its beginning is shown"), std::string::npos);
  EXPECT_TRUE(html.ends_with("</body></html>"));

  const RenderedPage page = prepareNamedFile(dir, "long.html", "<html><body>" + text);
  ASSERT_TRUE(page.result->is<prepared::HtmlText>());
  EXPECT_LT(page.result->as<prepared::HtmlText>().html.size(), kLightPageLimit + 400);
  EXPECT_TRUE(page.result->as<prepared::HtmlText>().html.StartsWith("<p><i>This page ("));
}

// Beside the cut page the whole is kept for the web page: the rendered body of Markdown, the
// text of an HTML file; a short page has none, and the light pane shows it.
TEST(LightPageLimit, ALongPageKeepsItsWholeForTheWebPage) {
  test::TempDir dir;
  std::string text;
  while (text.size() < 3 * kLightPageLimit) text += "Some *words* in a `paragraph`.\n\n";
  text += "# The end\n";
  const RenderedPage md = prepareNamedFile(dir, "long.md", text);
  ASSERT_TRUE(md.result->is<prepared::HtmlText>());
  const auto& whole = md.result->as<prepared::HtmlText>().wholePage;
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->rfind("<p>Some <em>words</em>", 0), 0u) << whole->substr(0, 100);
  EXPECT_TRUE(whole->ends_with("<h1>The end</h1>\n")) << whole->substr(whole->size() - 100);

  const std::string html = "<html><body>" + text;
  const RenderedPage page = prepareNamedFile(dir, "long.html", html);
  ASSERT_TRUE(page.result->is<prepared::HtmlText>());
  ASSERT_NE(page.result->as<prepared::HtmlText>().wholePage, nullptr);
  EXPECT_EQ(*page.result->as<prepared::HtmlText>().wholePage, html);

  const RenderedPage shortPage = prepareNamedFile(dir, "short.md", "# Short\n");
  ASSERT_TRUE(shortPage.result->is<prepared::HtmlText>());
  EXPECT_EQ(shortPage.result->as<prepared::HtmlText>().wholePage, nullptr);
}

}  // namespace
}  // namespace tsl
