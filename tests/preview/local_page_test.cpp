#include "preview/prepare/local_page.h"
#include "preview/prepare/pdf_viewer_page.h"
#include "preview/prepare/viewer_bundle.h"
#include "preview/viewer_bundle_fixture.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <sstream>

namespace tsl {
namespace {

WebPageDocument shownDocument(const std::string& path, bool pageScripts = false,
                              std::shared_ptr<const std::string> bytes = nullptr) {
  WebPageDocument document;
  document.path = path;
  document.bytes = std::move(bytes);
  document.pageScripts = pageScripts;
  return document;
}

// A page's folder with a sibling secret beside it and every kind of thing a hostile page could
// point at inside it.
class LocalPageFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.writeFile("secret.txt", "secret");
    dir.writeFile("docs2/x.txt", "beside");
    page = dir.writeFile("docs/page.html", "<html><head><title>t</title></head></html>");
    dir.writeFile("docs/a b#1.css", "p{}");
    dir.writeFile("docs/sub/PHOTO.JPG", "jpeg");
    dir.makeDir("docs/folder");
    ASSERT_EQ(::symlink("sub/PHOTO.JPG", (dir / "docs/inner").c_str()), 0);
    ASSERT_EQ(::symlink("../secret.txt", (dir / "docs/out").c_str()), 0);
    ASSERT_EQ(::symlink("sub/../../secret.txt", (dir / "docs/sub-out").c_str()), 0);
    ASSERT_EQ(::symlink("/etc/passwd", (dir / "docs/passwd").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir / "docs/zero").c_str()), 0);
    ASSERT_EQ(::symlink("/proc/self/environ", (dir / "docs/environ").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "docs/fifo").c_str(), 0600), 0);
  }

  std::string url(std::string_view relative) const { return localUrlFromPath(dir / relative); }
  // Addresses as a page could write them, bypassing the encoder.
  std::string raw(std::string_view relative) const {
    return std::string(localWebOrigin) + dir.path() + "/" + std::string(relative);
  }

  test::TempDir dir;
  std::string page;
};

TEST_F(LocalPageFolder, AnswersOnlyRegularFilesInAndBelowTheDocumentsFolder) {
  const LocalPageScope scope(page);
  struct Case {
    std::string address;
    LocalPageRefusal refusal;
    const char* mimeType;  // when answered
  };
  const Case cases[] = {
      {url("docs/page.html"), LocalPageRefusal::None, "text/html"},
      {url("docs/a b#1.css"), LocalPageRefusal::None, "text/css"},
      {url("docs/sub/PHOTO.JPG"), LocalPageRefusal::None, "image/jpeg"},
      {url("docs/inner"), LocalPageRefusal::None, "application/octet-stream"},  // link kept inside
      {raw("docs/./sub//PHOTO.JPG?x=1#top"), LocalPageRefusal::None, "image/jpeg"},
      {"tslweb://local/etc/passwd", LocalPageRefusal::OutsideFolder, ""},
      {url("secret.txt"), LocalPageRefusal::OutsideFolder, ""},
      {url("docs2/x.txt"), LocalPageRefusal::OutsideFolder, ""},  // shares the folder's prefix
      {raw("docs/../secret.txt"), LocalPageRefusal::OutsideFolder, ""},
      {raw("docs/%2e%2e/secret.txt"), LocalPageRefusal::OutsideFolder, ""},
      {raw("docs/%2E%2E%2Fsecret.txt"), LocalPageRefusal::OutsideFolder, ""},
      {raw("docs/sub/%2e%2e/page.html"), LocalPageRefusal::OutsideFolder, ""},  // never resolved
      {url("docs/out"), LocalPageRefusal::OutsideFolder, ""},
      {url("docs/sub-out"), LocalPageRefusal::OutsideFolder, ""},
      {url("docs/passwd"), LocalPageRefusal::OutsideFolder, ""},
      {url("docs/zero"), LocalPageRefusal::OutsideFolder, ""},
      {url("docs/environ"), LocalPageRefusal::OutsideFolder, ""},
      {url("docs/fifo"), LocalPageRefusal::NotRegularFile, ""},  // and it did not block
      {url("docs/folder"), LocalPageRefusal::NotRegularFile, ""},
      {url("docs"), LocalPageRefusal::OutsideFolder, ""},
      {url("docs/missing.txt"), LocalPageRefusal::Missing, ""},
      {raw("docs/page.html%00.png"), LocalPageRefusal::NotLocal, ""},
      {"tslweb://Local" + dir / "docs/page.html", LocalPageRefusal::NotLocal, ""},
      {"file://" + dir / "docs/page.html", LocalPageRefusal::NotLocal, ""},
      {"https://example.com/page.html", LocalPageRefusal::NotLocal, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const LocalPage answer = scope.open(c.address);
    EXPECT_EQ(answer.refusal(), c.refusal);
    EXPECT_EQ(answer.ok(), c.refusal == LocalPageRefusal::None);
    if (answer.ok()) {
      EXPECT_EQ(answer.mimeType(), c.mimeType);
    }
  }
}

TEST_F(LocalPageFolder, ALinkedFolderIsTheFolderAsAddressed) {
  ASSERT_EQ(::symlink((dir / "docs").c_str(), (dir / "via").c_str()), 0);
  const LocalPageScope scope(dir / "via/page.html");
  EXPECT_TRUE(scope.open(url("via/sub/PHOTO.JPG")).ok());
  EXPECT_EQ(scope.open(url("docs/sub/PHOTO.JPG")).refusal(), LocalPageRefusal::OutsideFolder);
  EXPECT_EQ(scope.open(url("via/out")).refusal(), LocalPageRefusal::OutsideFolder);
  EXPECT_TRUE(LocalPageScope(dir / "docs//page.html").open(url("docs/sub/PHOTO.JPG")).ok());
}

TEST(LocalPageScope, DevicesAndProcessFilesAreRefusedEvenInTheirOwnFolder) {
  EXPECT_EQ(LocalPageScope("/dev/null").openPath("/dev/zero").refusal(),
            LocalPageRefusal::NotRegularFile);
  EXPECT_EQ(LocalPageScope("/proc/self/status").openPath("/proc/self/environ").refusal(),
            LocalPageRefusal::PseudoFile);
  EXPECT_EQ(LocalPageScope("/sys/kernel/x").openPath("/sys/kernel/uevent_seqnum").refusal(),
            LocalPageRefusal::PseudoFile);
  // A document without an absolute path has no folder to serve from.
  EXPECT_EQ(LocalPageScope("page.html").openPath("page.html").refusal(),
            LocalPageRefusal::OutsideFolder);
}

TEST_F(LocalPageFolder, AnUnreadableFileIsMissing) {
  const std::string locked = dir.writeFile("docs/locked.txt", "x");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  // Root reads files whatever their mode: the page is served as a user who may not.
  dir.openToEveryone();
  const int status = test::runAsUnprivileged([&] {
    const LocalPageScope scope(page);
    // The readable file beside it shows the user may reach the folder.
    return scope.openPath(dir / "docs/a b#1.css").ok() &&
                   scope.openPath(locked).refusal() == LocalPageRefusal::Missing
               ? 0
               : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(LocalPageAddress, MapsToThePathItNames) {
  struct Case {
    std::string_view url;
    std::string path;
  };
  const Case cases[] = {
      {"tslweb://local/C%3A/dir/a%20b.pdf?x=1#p=3", "/C:/dir/a b.pdf"},  // no drive letters here
      {"tslweb://local//server/share/x.html", "//server/share/x.html"},
      {"tslweb://local/a%2fb%2Fc", "/a/b/c"},
      {"tslweb://local/%zz%4", "/%zz%4"},  // not an escape: kept as written
      {"tslweb://local/%C3%A9t%C3%A9", "/\xC3\xA9t\xC3\xA9"},
      {"tslweb://local/x%FFy", "/x\xFFy"},  // a name that is no UTF-8 is still a name
      {"tslweb://locale/x", "e/x"},         // a plain prefix test; the folder rule refuses it
      {"tslweb://Local/x", ""},
      {"tslweb:/local/x", ""},
      {"tslweb://local/a%00b", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pathFromLocalUrl(c.url), c.path) << c.url;
}

TEST(LocalPageAddress, EncodingRoundTripsEveryByte) {
  std::string path = "/dir/";
  for (int b = 1; b < 256; ++b) path += static_cast<char>(b);
  const std::string url = localUrlFromPath(path);
  EXPECT_EQ(url.find_first_of(" #?\\\"'<>"), std::string::npos);
  EXPECT_EQ(pathFromLocalUrl(url), path);
  EXPECT_EQ(localUrlFromPath("/d/a b#1.pdf"), "tslweb://local/d/a%20b%231.pdf");
  EXPECT_EQ(localUrlFromPath("rel/x"), "tslweb://local/rel/x");
}

TEST(LocalPageMime, FollowsTheLowerCaseExtension) {
  EXPECT_EQ(webMimeType("html"), "text/html");
  EXPECT_EQ(webMimeType("mjs"), "text/javascript");
  EXPECT_EQ(webMimeType("woff2"), "font/woff2");
  EXPECT_EQ(webMimeType("pdf"), "application/pdf");
  EXPECT_EQ(webMimeType("wasm"), "application/octet-stream");
  EXPECT_EQ(webMimeType("JPG"), "application/octet-stream");  // callers lower it first
  EXPECT_EQ(webMimeType(""), "application/octet-stream");
}

// Directive name to its sources, as a browser splits the policy.
std::map<std::string, std::set<std::string>> policyDirectives() {
  std::map<std::string, std::set<std::string>> directives;
  std::stringstream text{std::string(previewContentPolicy())};
  std::string directive;
  while (std::getline(text, directive, ';')) {
    std::stringstream words(directive);
    std::string name, source;
    if (!(words >> name)) continue;
    EXPECT_EQ(directives.count(name), 0u) << name << " given twice";
    auto& sources = directives[name];
    while (words >> source) sources.insert(source);
  }
  return directives;
}

TEST(LocalPagePolicy, RunsNoPageScriptAndReachesNoNetwork) {
  const auto directives = policyDirectives();
  const std::set<std::string> none{"'none'"};
  for (const char* closed :
       {"default-src", "script-src", "object-src", "connect-src", "form-action", "base-uri"}) {
    ASSERT_TRUE(directives.count(closed)) << closed;
    EXPECT_EQ(directives.at(closed), none) << closed;
  }
  const std::set<std::string> allowed{"tslweb:", "tslweb://local", "data:"};
  for (const auto& [name, sources] : directives) {
    for (const std::string& source : sources) {
      if (source == "'none'" || allowed.count(source)) continue;
      EXPECT_TRUE(name == "style-src" && source == "'unsafe-inline'") << name << " " << source;
    }
  }
  EXPECT_EQ(directives.at("frame-src").count("data:"), 0u);
}

TEST(LocalPagePolicy, GoesBeforeAnythingThePageLoads) {
  const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                           std::string(previewContentPolicy()) + "\">";
  struct Case {
    std::string html;
    std::size_t at;  // where the element must appear
  };
  const Case cases[] = {
      {"<html><head><title>t</title>", 12},
      {"<!DOCTYPE html>\n<!-- <head> --><HTML lang=en>\n<HEAD id=h><script>x()</script>", 57},
      {"<html><header>x</header>", 6},  // no head tag: before the first element
      {"<?xml version=\"1.0\"?><body onload=x()>", 21},
      {"\xEF\xBB\xBF<img src=x onerror=y()>", 3},
      {"just text", 0},
      {"", 0},
      // Behind a comment that never closes the element would be part of the comment.
      {"<!-- never closed", 0},
      // Text opens the body, where the element would no longer count.
      {"caf\xE9<head><script>x()</script>", 0},
  };
  for (const Case& c : cases) {
    const std::string out = withContentPolicy(c.html);
    EXPECT_EQ(out.find(meta), c.at) << c.html;
    EXPECT_EQ(out.substr(0, c.at) + out.substr(c.at + meta.size()), c.html);
  }
}

// A page's text in UTF-16 of either order, with its byte order mark.
std::string utf16Page(std::u16string_view text, bool big) {
  std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += big ? high : low;
    out += big ? low : high;
  }
  return out;
}

TEST(LocalPagePolicy, IsWrittenInTheEncodingThePagesMarkNames) {
  const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                           std::string(previewContentPolicy()) + "\">";
  const std::u16string wide(meta.begin(), meta.end());
  struct Case {
    const char* name;
    std::string html;
    std::string expected;
  };
  const Case cases[] = {
      {"UTF-8", "<html><head><title>caf\xC3\xA9</title>",
       "<html><head>" + meta + "<title>caf\xC3\xA9</title>"},
      {"UTF-8 with mark", "\xEF\xBB\xBF<html><head><title>caf\xC3\xA9</title>",
       "\xEF\xBB\xBF<html><head>" + meta + "<title>caf\xC3\xA9</title>"},
      {"UTF-16 LE", utf16Page(u"<html><head><title>caf\u00E9</title>", false),
       utf16Page(u"<html><head>" + wide + u"<title>caf\u00E9</title>", false)},
      {"UTF-16 BE", utf16Page(u"<html><head><title>caf\u00E9</title>", true),
       utf16Page(u"<html><head>" + wide + u"<title>caf\u00E9</title>", true)},
      // U+013E is 3E 01 in little-endian order: its low byte alone would be a ">" that ends
      // the declaration early, and the element would go before the text left after it.
      {"UTF-16 LE, a character whose low byte is >", utf16Page(u"<!x \u013E-><head><p>", false),
       utf16Page(u"<!x \u013E-><head>" + wide + u"<p>", false)},
      {"UTF-16 BE, text first", utf16Page(u"\u00E9<head>", true),
       utf16Page(wide + u"\u00E9<head>", true)},
      {"UTF-16 LE, only the mark", "\xFF\xFE", utf16Page(wide, false)},
  };
  for (const Case& c : cases) EXPECT_EQ(withContentPolicy(c.html), c.expected) << c.name;
}

TEST_F(LocalPageFolder, HtmlIsReadWholeWithThePolicyAndKeepsItsBytes) {
  // Windows-1252 accents are no UTF-8; the page must come back byte for byte around the policy.
  const std::string body = "<head><title>caf\xE9 na\xEFve</title></head>";
  const std::string path = dir.writeFile("docs/latin.htm", body);
  LocalPage answer = LocalPageScope(page).openPath(path);
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer.isHtml());
  EXPECT_EQ(answer.readHtmlWithPolicy(), withContentPolicy(body));

  const std::string big = dir / "docs/big.html";
  {
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, LocalPageScope::maxHtmlSize + 1), 0);
    ::close(fd);
  }
  LocalPage tooBig = LocalPageScope(page).openPath(big);
  ASSERT_TRUE(tooBig.ok());
  EXPECT_EQ(tooBig.readHtmlWithPolicy(), "");
  EXPECT_EQ(tooBig.refusal(), LocalPageRefusal::TooLarge);
}

TEST_F(LocalPageFolder, StreamsAHugeFileInPiecesUpToItsOpenedSize) {
  const std::string path = dir / "docs/huge.bin";
  const std::int64_t size = (std::int64_t{1} << 31) + 5;  // past 32-bit offsets; sparse
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size - 5), 0);
  ASSERT_EQ(::pwrite(fd, "tail!", 5, size - 5), 5);

  LocalPageStream stream(LocalPageScope(page).openPath(path));
  ASSERT_EQ(stream.size(), size);
  // Grown after opening: the announced length stays the length served.
  ASSERT_EQ(::pwrite(fd, "more", 4, size), 4);
  ::close(fd);

  // Jump near the end by reading through; each piece is bounded whatever the caller asks.
  std::string buffer(1 << 20, '\0');
  std::int64_t total = 0;
  std::string last;
  std::ptrdiff_t got;
  while ((got = stream.read(buffer.data(), buffer.size())) > 0) {
    ASSERT_LE(static_cast<std::size_t>(got), LocalPageStream::pieceSize);
    total += got;
    last.assign(buffer.data(), static_cast<std::size_t>(got));
  }
  EXPECT_EQ(got, 0);
  EXPECT_EQ(total, size);
  EXPECT_EQ(last.substr(last.size() - 5), "tail!");
  EXPECT_EQ(stream.read(buffer.data(), buffer.size()), 0);
}

// The PDF viewer asks a large document for its pieces; whatever a header says, the part stays
// inside the file, and what is no single byte range gets the whole answer.
TEST(LocalPageRange, TakesOneByteRangeInsideTheSize) {
  using Kind = LocalPageRange::Kind;
  struct Case {
    const char* header;
    std::int64_t size;
    Kind kind;
    std::int64_t first;
    std::int64_t length;
  };
  const Case cases[] = {
      {"", 100, Kind::Whole, 0, 100},
      {"bytes=0-9", 100, Kind::Part, 0, 10},
      {"bytes=90-", 100, Kind::Part, 90, 10},
      {"bytes=90-500", 100, Kind::Part, 90, 10},  // the end clamped to the last byte
      {"bytes=99-99", 100, Kind::Part, 99, 1},
      {"bytes=-30", 100, Kind::Part, 70, 30},
      {"bytes=-300", 100, Kind::Part, 0, 100},
      {"bytes=100-", 100, Kind::Unsatisfiable, 0, 0},
      {"bytes=0-0", 0, Kind::Unsatisfiable, 0, 0},
      {"bytes=-0", 100, Kind::Unsatisfiable, 0, 0},
      {"bytes=5-4", 100, Kind::Whole, 0, 100},  // backwards: ignored, as HTTP says
      {"bytes=0-9,20-29", 100, Kind::Whole, 0, 100},
      {"bytes= 0-9", 100, Kind::Whole, 0, 100},
      {"bytes=+1-9", 100, Kind::Whole, 0, 100},
      {"bytes=-", 100, Kind::Whole, 0, 100},
      {"items=0-9", 100, Kind::Whole, 0, 100},
      {"bytes=99999999999999999999-", 100, Kind::Whole, 0, 100},  // would overflow
      {"bytes=4294967296-", std::int64_t{1} << 33, Kind::Part, std::int64_t{1} << 32,
       std::int64_t{1} << 32},
  };
  for (const Case& c : cases) {
    const LocalPageRange range = localPageRange(c.header, c.size);
    EXPECT_EQ(range.kind, c.kind) << c.header;
    EXPECT_EQ(range.first, c.first) << c.header;
    EXPECT_EQ(range.length, c.length) << c.header;
  }
}

TEST_F(LocalPageFolder, StreamsAPartOfAFileAndNothingAfterIt) {
  const std::string path = dir.writeFile("docs/ten.bin", "0123456789");
  LocalPageStream stream(LocalPageScope(page).openPath(path), nullptr, 3, 4);
  EXPECT_EQ(stream.size(), 4);
  std::string buffer(64, '\0');
  const std::ptrdiff_t got = stream.read(buffer.data(), buffer.size());
  ASSERT_EQ(got, 4);
  EXPECT_EQ(buffer.substr(0, 4), "3456");
  EXPECT_EQ(stream.read(buffer.data(), buffer.size()), 0);
  // A part asked past the end is cut at it.
  LocalPageStream tail(LocalPageScope(page).openPath(path), nullptr, 8, 100);
  EXPECT_EQ(tail.size(), 2);
}

// A page may name a huge sparse file beside it: nothing past the caps is answered, and a
// stream stops once the view has moved on from its page.
TEST_F(LocalPageFolder, APageReadsWithinItsBudget) {
  const auto sparse = [&](const char* name, std::int64_t size) {
    const std::string path = dir / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return path;
  };
  const std::int64_t fileCap = LocalPageBudget::maxFileSize;
  sparse("docs/huge.png", std::int64_t{4} << 30);
  sparse("docs/over.png", fileCap + 1);
  sparse("docs/at.png", fileCap);
  sparse("docs/big.html", LocalPageScope::maxHtmlSize + 1);
  const std::string pdfPath = sparse("docs/huge.pdf", std::int64_t{2} << 30);
  const std::string fitPdf = sparse("docs/fits.pdf", std::int64_t{600} << 20);

  const WebPageDocument preview = shownDocument(page);
  LocalPageBudget budget;
  EXPECT_EQ(answerLocalPage(url("docs/huge.png"), preview, &budget).refusal,
            LocalPageRefusal::TooLarge);
  EXPECT_EQ(answerLocalPage(url("docs/over.png"), preview).refusal, LocalPageRefusal::TooLarge);
  EXPECT_EQ(answerLocalPage(url("docs/big.html"), preview, &budget).refusal,
            LocalPageRefusal::TooLarge);
  EXPECT_EQ(budget.charged(), 0);
  // Files at the cap are answered until the page's total is spent, then nothing more.
  int answered = 0;
  while (answerLocalPage(url("docs/at.png"), preview, &budget).answered()) ++answered;
  EXPECT_EQ(answered, LocalPageBudget::maxPageTotal / fileCap);
  EXPECT_LE(budget.charged(), LocalPageBudget::maxPageTotal);
  EXPECT_EQ(answerLocalPage(url("docs/sub/PHOTO.JPG"), preview, &budget).answered(),
            budget.charged() + 4 <= LocalPageBudget::maxPageTotal);
  // Every answer to a previewed page carries its policy, a refusal none at all.
  LocalPageBudget fresh;
  EXPECT_EQ(answerLocalPage(url("docs/sub/PHOTO.JPG"), preview, &fresh).contentPolicy,
            previewContentPolicy());
  EXPECT_EQ(answerLocalPage(url("docs/page.html"), preview, &fresh).contentPolicy,
            previewContentPolicy());

  // The viewer's document may be far larger, but not without bound; its page has its own
  // policy and gets none.
  LocalPageBudget viewerBudget;
  EXPECT_EQ(answerLocalPage(localUrlFromPath(pdfPath), shownDocument(pdfPath, true), &viewerBudget)
                .refusal,
            LocalPageRefusal::TooLarge);
  const LocalPageAnswer fits =
      answerLocalPage(localUrlFromPath(fitPdf), shownDocument(fitPdf, true), &viewerBudget);
  EXPECT_TRUE(fits.answered());
  EXPECT_EQ(fits.contentPolicy, "");

  // A stream of a page the view has left fails its next read.
  auto shown = std::make_shared<LocalPageBudget>();
  LocalPageStream stream(LocalPageScope(page).openPath(dir / "docs/at.png"), shown);
  std::string buffer(LocalPageStream::pieceSize, '\0');
  EXPECT_GT(stream.read(buffer.data(), buffer.size()), 0);
  shown->abandon();
  EXPECT_EQ(stream.read(buffer.data(), buffer.size()), -1);
}

TEST(LocalPageStream, ARefusedPageReadsAsAnError) {
  LocalPageStream stream(LocalPageScope("/nowhere/page.html").openPath("/nowhere/x.png"));
  char byte;
  EXPECT_EQ(stream.read(&byte, 1), -1);
}

// A PDF shown by the viewer page and an HTML page previewed beside it, with files on disk that
// share the bundle's names.
class LocalPageAnswers : public LocalPageFolder {
 protected:
  void SetUp() override {
    LocalPageFolder::SetUp();
    setViewerBundlePath(test::builtViewerBundlePath());
    pdf = dir.writeFile("docs/Report #1.pdf", "%PDF-1.4 on disk");
    dir.writeFile("docs/pdf_viewer.css", "disk css");
    dir.writeFile("docs/images/loading.svg", "disk svg");
    dir.writeFile("docs/images/photo.png", "png");
    dir.writeFile("docs/cmaps/page.html", "<p>under cmaps");
    dir.writeFile("docs/cmaps/paper.pdf", "%PDF-1.4 under cmaps");
    dir.writeFile("docs/local.wasm", "wasm");
  }

  std::string bundled(const char* name) const {
    const std::string* bytes = viewerBundleMember(name);
    return bytes != nullptr ? *bytes : "<not in the bundle>";
  }

  std::string pdf;
};

// The viewer page names a fresh nonce each time it is built; everything else must match.
std::string withoutPageNonce(std::string text) {
  for (const std::string mark : {"'nonce-", "nonce=\""}) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
      std::size_t end = at + mark.size();
      while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
      text.erase(at + mark.size(), end - at - mark.size());
    }
  }
  return text;
}

TEST_F(LocalPageAnswers, TheViewerGetsItsPageItsBundleAndItsDocumentOnly) {
  ASSERT_NE(viewerBundleMember("pdf.min.mjs"), nullptr) << test::builtViewerBundlePath();
  WebPageDocument viewer = shownDocument(pdf, true);
  viewer.toolbarArguments = "'top', 'right'";
  const WebPageDocument preview = shownDocument(page);
  const WebPageDocument viewerInCmaps = shownDocument(dir / "docs/cmaps/paper.pdf", true);
  const std::string reportPage =
      buildPdfViewerPage("./Report%20%231.pdf", "./pdf.min.mjs", "./pdf.worker.min.mjs",
                         "./pdf_viewer.mjs", "'top', 'right'");
  struct Case {
    const WebPageDocument& document;
    std::string address;
    LocalPageRefusal refusal;
    const char* mimeType = "";
    std::string bytes = {};  // when answered
  };
  const std::string policyPage = withContentPolicy("<html><head><title>t</title></head></html>");
  const Case cases[] = {
      {viewer, url("docs/Report #1.pdf.tslpdfview"), LocalPageRefusal::None, "text/html",
       reportPage},
      {viewer, url("docs/Report #1.pdf"), LocalPageRefusal::None, "application/pdf",
       "%PDF-1.4 on disk"},
      // pdf.js's own files wherever they are asked from, never from the disk beside them.
      {viewer, url("Docs/pdf_viewer.css"), LocalPageRefusal::None, "text/css",
       bundled("pdf_viewer.css")},
      {viewer, url("docs/pdf_viewer.css"), LocalPageRefusal::None, "text/css",
       bundled("pdf_viewer.css")},
      {viewer, url("any/where/pdf.min.mjs"), LocalPageRefusal::None, "text/javascript",
       bundled("pdf.min.mjs")},
      {viewer, url("docs/images/loading.svg"), LocalPageRefusal::None, "image/svg+xml",
       bundled("images/loading.svg")},
      {viewer, url("x/images/loading-icon.gif"), LocalPageRefusal::None, "image/gif",
       bundled("images/loading-icon.gif")},
      {viewer, url("docs/cmaps/UniJIS-UCS2-H.bcmap"), LocalPageRefusal::None,
       "application/octet-stream", bundled("cmaps/UniJIS-UCS2-H.bcmap")},
      {viewer, url("docs/a/standard_fonts/b/cmaps/FoxitSerif.pfb"), LocalPageRefusal::NotInBundle},
      {viewer, url("docs/standard_fonts/FoxitSerif.pfb"), LocalPageRefusal::None,
       "application/octet-stream", bundled("standard_fonts/FoxitSerif.pfb")},
      {viewer, url("docs/wasm/openjpeg.wasm"), LocalPageRefusal::None, "application/wasm",
       bundled("wasm/openjpeg.wasm")},
      {viewer, url("docs/cmaps/page.html"), LocalPageRefusal::NotInBundle},
      // Not in the bundle: an ordinary file, which the viewer has no use for.
      {viewer, url("docs/images/photo.png"), LocalPageRefusal::NotForThisPage},
      {viewer, url("docs/page.html"), LocalPageRefusal::NotForThisPage},
      {viewer, url("docs/missing.pdf.tslpdfview"), LocalPageRefusal::Missing},
      {viewer, url("docs/folder.tslpdfview"), LocalPageRefusal::NotRegularFile},
      {viewer, url("secret.txt.tslpdfview"), LocalPageRefusal::OutsideFolder},
      {viewer, "tslweb://Local" + dir / "docs/pdf.min.mjs", LocalPageRefusal::NotLocal},
      // A document kept in a folder named like one of the bundle's is still the document.
      {viewerInCmaps, url("docs/cmaps/paper.pdf"), LocalPageRefusal::None, "application/pdf",
       "%PDF-1.4 under cmaps"},
      {viewerInCmaps, url("docs/cmaps/pdf.min.mjs"), LocalPageRefusal::None, "text/javascript",
       bundled("pdf.min.mjs")},
      // A previewed page reads its folder and never anything of the viewer's.
      {preview, url("docs/page.html"), LocalPageRefusal::None, "text/html", policyPage},
      {preview, url("docs/sub/PHOTO.JPG"), LocalPageRefusal::None, "image/jpeg", "jpeg"},
      {preview, url("docs/local.wasm"), LocalPageRefusal::None, "application/octet-stream", "wasm"},
      {preview, url("docs/images/photo.png"), LocalPageRefusal::None, "image/png", "png"},
      {preview, url("docs/pdf_viewer.css"), LocalPageRefusal::NotForThisPage},
      {preview, url("docs/images/loading.svg"), LocalPageRefusal::NotForThisPage},
      {preview, url("docs/cmaps/page.html"), LocalPageRefusal::NotForThisPage},
      {preview, url("docs/Report #1.pdf.tslpdfview"), LocalPageRefusal::NotForThisPage},
      {preview, url("secret.txt"), LocalPageRefusal::OutsideFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document.path + " asks " + c.address);
    LocalPageAnswer answer = answerLocalPage(c.address, c.document);
    ASSERT_EQ(answer.refusal, c.refusal);
    if (!answer.answered()) continue;
    EXPECT_EQ(answer.mimeType, c.mimeType);
    std::string bytes;
    if (answer.bytes != nullptr) {
      bytes = *answer.bytes;
    } else {
      LocalPageStream stream(std::move(answer.file));
      char piece[4096];
      std::ptrdiff_t got;
      while ((got = stream.read(piece, sizeof piece)) > 0)
        bytes.append(piece, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(withoutPageNonce(bytes), withoutPageNonce(c.bytes));
  }
  // Bundle members go out as they are, not copied for every request.
  EXPECT_EQ(answerLocalPage(url("x/pdf.worker.min.mjs"), viewer).bytes.get(),
            viewerBundleMember("pdf.worker.min.mjs"));
}

TEST_F(LocalPageAnswers, AHeldDocumentIsAnsweredFromMemoryWithItsPage) {
  const auto bytes = std::make_shared<const std::string>("%PDF-1.7 from an archive");
  const std::string path = dir / "docs/pack.zip/inner/Doc #2.PDF";  // not on disk
  const WebPageDocument held = shownDocument(path, true, bytes);

  const LocalPageAnswer document = answerLocalPage(localUrlFromPath(path), held);
  ASSERT_TRUE(document.answered());
  EXPECT_EQ(document.mimeType, "application/pdf");
  EXPECT_EQ(document.bytes.get(), bytes.get());

  const LocalPageAnswer viewerPage = answerLocalPage(localUrlFromPath(path + ".tslpdfview"), held);
  ASSERT_TRUE(viewerPage.answered());
  EXPECT_EQ(withoutPageNonce(*viewerPage.bytes),
            withoutPageNonce(buildPdfViewerPage("./Doc%20%232.PDF", "./pdf.min.mjs",
                                                "./pdf.worker.min.mjs", "./pdf_viewer.mjs",
                                                held.toolbarArguments)));

  EXPECT_EQ(answerLocalPage(localUrlFromPath(dir / "docs/pack.zip/inner/Other.pdf"), held).refusal,
            LocalPageRefusal::NotForThisPage);
  EXPECT_EQ(
      answerLocalPage(localUrlFromPath(dir / "docs/pack.zip/inner/x.pdf.tslpdfview"), held).refusal,
      LocalPageRefusal::Missing);
}

// A previewed page held in memory is the program's own page made of the file (a long rendered
// Markdown): answered as HTML at the file's address, under the policy of every previewed page,
// while everything beside it still comes from the disk and the viewer's files never.
TEST_F(LocalPageAnswers, AHeldPreviewedPageIsAnsweredAsHtmlUnderThePolicy) {
  const auto page = std::make_shared<const std::string>("<html><body><h1>Notes</h1></body></html>");
  const std::string path = dir / "docs/notes.md";
  dir.writeFile("docs/notes.md", "# Notes\n");
  const WebPageDocument held = shownDocument(path, false, page);

  const LocalPageAnswer answer = answerLocalPage(localUrlFromPath(path), held);
  ASSERT_TRUE(answer.answered());
  EXPECT_EQ(answer.mimeType, "text/html");
  EXPECT_EQ(answer.bytes.get(), page.get());
  EXPECT_EQ(answer.contentPolicy, previewContentPolicy());

  const LocalPageAnswer beside = answerLocalPage(localUrlFromPath(dir / "docs/local.wasm"), held);
  ASSERT_TRUE(beside.answered());
  EXPECT_EQ(beside.bytes, nullptr);
  EXPECT_EQ(answerLocalPage(localUrlFromPath(dir / "docs/pdf.min.mjs"), held).refusal,
            LocalPageRefusal::NotForThisPage);
  EXPECT_EQ(answerLocalPage(localUrlFromPath(path + ".tslpdfview"), held).refusal,
            LocalPageRefusal::NotForThisPage);
}

}  // namespace
}  // namespace tsl
