// Small, valid PDF documents made at test time: pages of text lines in Helvetica (a standard
// font, nothing embedded), an outline, links, document information and a correct cross
// reference table. Encrypted documents are made from plain ones with qpdf, which tests need
// installed (scripts/install-deps --tests) and skip without.
#pragma once

#include <fmt/format.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tsl::test {

// A link over one text line of its page: to a web or mail address, or to another page.
struct PdfLink {
  int line = 0;        // index of the line it covers
  std::string uri;     // the address, when not empty
  int targetPage = 0;  // 1-based page it goes to when uri is empty
};

struct PdfPage {
  std::vector<std::string> lines;  // drawn from the top, 12 points, one below the other
  double width = 595.276;          // A4 in points
  double height = 841.89;
  int rotate = 0;  // the page's own /Rotate
  std::vector<PdfLink> links;
};

struct PdfOutlineEntry {
  std::string title;
  int page = 1;  // 1-based destination
  std::vector<PdfOutlineEntry> children;
  bool open = true;  // a closed entry's count is negative
};

struct PdfDocument {
  std::vector<PdfPage> pages;
  std::vector<PdfOutlineEntry> outline;
  // Document information: Title, Author, Subject, Keywords, Creator, CreationDate, ModDate …
  std::map<std::string, std::string> info;
  // The page tree: every page a kid of the top node, or, with pagesPerNode above 0, the pages in
  // inner nodes of that many each under the top node. claimedCounts: the /Count an inner node
  // (0-based) says in place of the pages it holds. emptyNodesAt: places among the top node's
  // kids (0-based, rising) where a pages node with no kids and /Count 0 stands.
  int pagesPerNode = 0;
  std::map<int, int> claimedCounts;
  std::vector<int> emptyNodesAt;
};

namespace pdf_detail {

// A literal string: parentheses and backslashes escaped, bytes outside printable ASCII as
// octal (Helvetica's standard encoding reads Latin-1 letters well enough for tests).
inline std::string literal(std::string_view text) {
  std::string out = "(";
  for (const unsigned char c : text) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7e) {
      out += fmt::format("\\{:03o}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + ")";
}

constexpr double kMargin = 72;
constexpr double kFontSize = 12;
constexpr double kLeading = 16;

inline double lineBaseline(const PdfPage& page, int line) {
  return page.height - kMargin - kFontSize - line * kLeading;
}

}  // namespace pdf_detail

// The whole file.
inline std::string makePdf(const PdfDocument& doc) {
  using namespace pdf_detail;
  // Object numbers: 1 catalog, 2 page tree, 3 font, 4 information, 5 outline root, then two
  // per page (page, content), then the links, then the outline entries, then the inner page
  // nodes and the empty ones.
  const int pageCount = static_cast<int>(doc.pages.size());
  const auto pageObject = [](int index) { return 6 + 2 * index; };  // index 0-based
  int next = 6 + 2 * pageCount;
  std::vector<std::vector<int>> linkObjects(doc.pages.size());
  for (int i = 0; i < pageCount; ++i)
    for (std::size_t k = 0; k < doc.pages[i].links.size(); ++k) linkObjects[i].push_back(next++);

  struct OutlineItem {
    const PdfOutlineEntry* entry;
    int number, parent, prev = 0, nextSibling = 0, first = 0, last = 0, count = 0;
  };
  std::vector<OutlineItem> items;
  // Numbers one level of entries and links them; returns how many entries show when the
  // level is open (the /Count of its parent).
  auto place = [&](auto& self, const std::vector<PdfOutlineEntry>& entries, int parent) -> int {
    const std::size_t start = items.size();
    for (const auto& entry : entries) items.push_back({&entry, next++, parent});
    const std::size_t end = items.size();
    int visible = 0;
    for (std::size_t index = start; index < end; ++index) {
      if (index > start) items[index].prev = items[index - 1].number;
      if (index + 1 < end) items[index].nextSibling = items[index + 1].number;
      const PdfOutlineEntry& entry = *items[index].entry;
      if (!entry.children.empty()) {
        const std::size_t firstChild = items.size();
        const int below = self(self, entry.children, items[index].number);
        items[index].first = items[firstChild].number;
        items[index].last = items[firstChild + entry.children.size() - 1].number;
        items[index].count = entry.open ? below : -static_cast<int>(entry.children.size());
        if (entry.open) visible += below;
      }
      ++visible;
    }
    return visible;
  };
  const int outlineVisible = place(place, doc.outline, 5);
  const int perNode = doc.pagesPerNode > 0 ? doc.pagesPerNode : 0;
  const int nodeCount = perNode > 0 ? (pageCount + perNode - 1) / perNode : 0;
  const int firstNode = next;
  next += nodeCount;
  const int firstEmptyNode = next;
  next += static_cast<int>(doc.emptyNodesAt.size());
  const auto parentOf = [&](int index) { return perNode > 0 ? firstNode + index / perNode : 2; };

  std::vector<std::string> objects(next);  // index = object number; 0 unused
  const bool hasOutline = !doc.outline.empty();
  objects[1] = hasOutline ? "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>"
                          : "<< /Type /Catalog /Pages 2 0 R >>";
  std::vector<int> topKids;
  for (int n = 0; n < nodeCount; ++n) {
    std::string nodeKids;
    const int end = std::min(pageCount, (n + 1) * perNode);
    for (int i = n * perNode; i < end; ++i) nodeKids += fmt::format("{} 0 R ", pageObject(i));
    const auto claimed = doc.claimedCounts.find(n);
    objects[firstNode + n] =
        fmt::format("<< /Type /Pages /Parent 2 0 R /Kids [{}] /Count {} >>", nodeKids,
                    claimed != doc.claimedCounts.end() ? claimed->second : end - n * perNode);
    topKids.push_back(firstNode + n);
  }
  if (perNode == 0)
    for (int i = 0; i < pageCount; ++i) topKids.push_back(pageObject(i));
  for (std::size_t k = 0; k < doc.emptyNodesAt.size(); ++k) {
    const int at = std::clamp(doc.emptyNodesAt[k], 0, static_cast<int>(topKids.size()));
    topKids.insert(topKids.begin() + at, firstEmptyNode + static_cast<int>(k));
    objects[firstEmptyNode + static_cast<int>(k)] =
        "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>";
  }
  std::string kids;
  for (const int kid : topKids) kids += fmt::format("{} 0 R ", kid);
  objects[2] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pageCount);
  objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  std::string info = "<<";
  for (const auto& [key, value] : doc.info) info += fmt::format(" /{} {}", key, literal(value));
  objects[4] = info + " >>";
  if (hasOutline) {
    int firstTop = 0, lastTop = 0;
    for (const auto& item : items)
      if (item.parent == 5) {
        if (firstTop == 0) firstTop = item.number;
        lastTop = item.number;
      }
    objects[5] = fmt::format("<< /Type /Outlines /First {} 0 R /Last {} 0 R /Count {} >>", firstTop,
                             lastTop, outlineVisible);
  } else {
    objects[5] = "<< /Type /Outlines /Count 0 >>";
  }

  for (int i = 0; i < pageCount; ++i) {
    const PdfPage& page = doc.pages[i];
    std::string content = fmt::format("BT /F1 {} Tf {} TL {} {} Td\n", kFontSize, kLeading, kMargin,
                                      lineBaseline(page, 0));
    for (std::size_t k = 0; k < page.lines.size(); ++k)
      content += (k == 0 ? "" : "T* ") + literal(page.lines[k]) + " Tj\n";
    content += "ET";
    std::string annots;
    for (std::size_t k = 0; k < page.links.size(); ++k) {
      const PdfLink& link = page.links[k];
      const double base = lineBaseline(page, link.line);
      const std::string& text =
          link.line < static_cast<int>(page.lines.size()) ? page.lines[link.line] : std::string();
      const double right = kMargin + std::max<double>(60, 0.6 * kFontSize * text.size());
      const std::string action =
          link.uri.empty()
              ? fmt::format("/Dest [{} 0 R /XYZ null null null]", pageObject(link.targetPage - 1))
              : fmt::format("/A << /S /URI /URI {} >>", literal(link.uri));
      objects[linkObjects[i][k]] =
          fmt::format("<< /Type /Annot /Subtype /Link /Rect [{} {} {} {}] /Border [0 0 0] {} >>",
                      kMargin, base - 4, right, base + kFontSize, action);
      annots += fmt::format("{} 0 R ", linkObjects[i][k]);
    }
    objects[pageObject(i)] = fmt::format(
        "<< /Type /Page /Parent {} 0 R /MediaBox [0 0 {} {}] /Resources << /Font << /F1 3 0 R "
        ">> >> /Contents {} 0 R{}{} >>",
        parentOf(i), page.width, page.height, pageObject(i) + 1,
        page.rotate != 0 ? fmt::format(" /Rotate {}", page.rotate) : "",
        annots.empty() ? "" : " /Annots [" + annots + "]");
    objects[pageObject(i) + 1] =
        fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content);
  }

  for (const auto& item : items) {
    std::string text =
        fmt::format("<< /Title {} /Parent {} 0 R /Dest [{} 0 R /XYZ null null null]",
                    literal(item.entry->title), item.parent, pageObject(item.entry->page - 1));
    if (item.prev) text += fmt::format(" /Prev {} 0 R", item.prev);
    if (item.nextSibling) text += fmt::format(" /Next {} 0 R", item.nextSibling);
    if (item.first)
      text +=
          fmt::format(" /First {} 0 R /Last {} 0 R /Count {}", item.first, item.last, item.count);
    objects[item.number] = text + " >>";
  }

  std::string out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::size_t> offsets(next, 0);
  for (int n = 1; n < next; ++n) {
    offsets[n] = out.size();
    out += fmt::format("{} 0 obj\n{}\nendobj\n", n, objects[n]);
  }
  const std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", next);
  for (int n = 1; n < next; ++n) out += fmt::format("{:010} 00000 n \n", offsets[n]);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R /Info 4 0 R >>\nstartxref\n{}\n%%EOF\n",
                     next, xref);
  return out;
}

// count pages, each with the lines "Page <n>" and the given text.
inline PdfDocument pdfWithPages(int count, std::string_view text = {}) {
  PdfDocument doc;
  for (int n = 1; n <= count; ++n) {
    PdfPage page;
    page.lines.push_back(fmt::format("Page {}", n));
    if (!text.empty()) page.lines.emplace_back(text);
    doc.pages.push_back(std::move(page));
  }
  return doc;
}

// Where qpdf is, empty when it is not installed.
inline std::string qpdfProgram() {
  for (const char* path : {"/usr/bin/qpdf", "/usr/local/bin/qpdf"})
    if (::access(path, X_OK) == 0) return path;
  return {};
}

// Encrypts input into output (AES-256) with a user and an owner password. False when qpdf is
// missing or fails.
inline bool encryptPdf(const std::string& input, const std::string& output,
                       const std::string& userPassword, const std::string& ownerPassword) {
  const std::string qpdf = qpdfProgram();
  if (qpdf.empty()) return false;
  // Spawned rather than forked: GUI test programs have threads, and a forked child of those
  // may only exec.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"qpdf", "--encrypt", userPassword, ownerPassword,
                                   "256",  "--",        input,        output};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int failed = ::posix_spawn(&child, qpdf.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tsl::test
