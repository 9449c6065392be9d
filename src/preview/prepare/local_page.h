// What the browser's private "tslweb" scheme may answer for an address, decided without a
// window so that the web view's handler only copies bytes. A previewed page is untrusted: it
// may reach the files of its own folder and below, nothing else, and never as a stream that
// could block (FIFO, device) or never end (/proc, a growing file).
//
// Threading: everything here is plain data and blocking-free system calls; a LocalPage and a
// LocalPageStream belong to one thread at a time (the web view hands a stream to its loader).
#pragma once

#include "preview/prepare/web_page.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tsl {

// The origin under which the web view serves the scheme; also the source named in the policy.
inline constexpr std::string_view localWebOrigin = "tslweb://local";

// The address of a local path: its bytes percent-encoded except letters, digits and "-._~/".
std::string localUrlFromPath(std::string_view path);
// The local path an address names; empty when it is no address of the scheme or decodes to a
// byte the file system cannot name (NUL). Query and fragment are dropped.
std::string pathFromLocalUrl(std::string_view url);

// MIME type by lower-case extension (no dot); "application/octet-stream" for anything unknown.
std::string_view webMimeType(std::string_view extension);

// The content policy of every previewed HTML page: no page script at all (not even inline or
// eval), nothing from the network, no form posts, and styles, images, fonts, media and frames
// only from the scheme and data: addresses.
std::string_view previewContentPolicy();
// The HTML text with the policy as a meta element right after its head tag, or before its
// first content element when it has none. The scheme also sends the policy as a header of each
// answer, which no text of the page can move out of force; the element is a second layer.
std::string withContentPolicy(std::string_view html);

// Why an address gets no answer. The page decides what to show; nothing is reported.
enum class LocalPageRefusal {
  None,
  NotLocal,        // not an address of the scheme
  OutsideFolder,   // above or beside the document's folder, "..", or a link leading out
  Missing,         // no such file, or it cannot be opened
  NotRegularFile,  // directory, FIFO, socket or device
  PseudoFile,      // on /proc or /sys, whose sizes lie
  TooLarge,        // over the size a page may read (see LocalPageBudget)
  NotInBundle,     // names a member of the viewer bundle that it does not hold
  NotForThisPage,  // the viewer's own files asked by a previewed page, or the reverse
};

// One opened file that may be answered. Move-only; closes its descriptor.
class LocalPage {
 public:
  LocalPage() = default;
  ~LocalPage();
  LocalPage(LocalPage&& other) noexcept;
  LocalPage& operator=(LocalPage&& other) noexcept;
  LocalPage(const LocalPage&) = delete;
  LocalPage& operator=(const LocalPage&) = delete;

  bool ok() const { return fd_ >= 0; }
  LocalPageRefusal refusal() const { return refusal_; }
  // The size when opened: the stream announces it and never reads beyond it.
  std::int64_t size() const { return size_; }
  const std::string& mimeType() const { return mimeType_; }
  // HTML is read whole and answered with the policy inserted, never streamed as it is.
  bool isHtml() const { return html_; }
  int fd() const { return fd_; }

  // The whole page with the policy inserted; empty with a refusal when it cannot be read.
  std::string readHtmlWithPolicy();

 private:
  friend class LocalPageScope;
  int fd_ = -1;
  LocalPageRefusal refusal_ = LocalPageRefusal::None;
  std::int64_t size_ = 0;
  std::string mimeType_;
  bool html_ = false;
};

// The folder one shown document may read from. Built from the document's own path, in the form
// the file view addressed it (links in it are not resolved, so the addresses the page makes
// relative to it fall under it as written).
class LocalPageScope {
 public:
  // HTML is read whole to insert the policy; larger pages are refused rather than held.
  static constexpr std::int64_t maxHtmlSize = 16 << 20;

  explicit LocalPageScope(std::string_view documentPath);

  const std::string& folder() const { return folder_; }
  // Opens what the address names when the folder rule allows it; otherwise a refused page.
  LocalPage open(std::string_view url) const;
  // The same for a path already taken out of an address.
  LocalPage openPath(std::string_view path) const;

 private:
  std::string folder_;  // absolute, without a trailing slash ("/" for the root)
};

// What one shown document's page may read through the scheme, so that a page naming a huge
// (or sparse) file beside it cannot make the web process read it into memory without end:
// each file it is answered is charged its size when opened, and a file over its cap, or past
// the page's total, is refused. Made when the program gives a view its document and abandoned
// when the view moves on, which stops the streams still answering the old page.
//
// Threading: charged on the GUI thread; abandoned() is read by the streams on WebKit's threads.
class LocalPageBudget {
 public:
  // One file of a previewed page (a picture, a font, a frame): a picture of a web page rarely
  // exceeds tens of megabytes.
  static constexpr std::int64_t maxFileSize = std::int64_t{64} << 20;
  // Everything one previewed page reads, its own text and every frame in it included.
  static constexpr std::int64_t maxPageTotal = std::int64_t{256} << 20;
  // The PDF viewer's document on disk, which pdf.js reads whole; the viewer's own page and
  // pdf.js are answered from memory and charged nothing.
  static constexpr std::int64_t maxViewerDocumentSize = std::int64_t{1} << 30;

  // Takes size bytes from what is left; false, taking nothing, when they are not left.
  bool charge(std::int64_t size);
  std::int64_t charged() const { return charged_; }
  void abandon() { abandoned_.store(true, std::memory_order_relaxed); }
  bool abandoned() const { return abandoned_.load(std::memory_order_relaxed); }

 private:
  std::int64_t charged_ = 0;
  std::atomic<bool> abandoned_{false};
};

// The part of an answer a request's Range header asks for ("bytes=first-last", "bytes=first-"
// or "bytes=-suffix"), so that the PDF viewer reads a large document piece by piece instead
// of whole before its first page. Anything else (no header, another unit, several ranges, a
// malformed one) gets the whole answer, as HTTP allows; a range that starts past the end is
// unsatisfiable.
struct LocalPageRange {
  enum class Kind { Whole, Part, Unsatisfiable };
  Kind kind = Kind::Whole;
  std::int64_t first = 0;
  std::int64_t length = 0;  // of the part; the whole size for Whole
};
LocalPageRange localPageRange(std::string_view rangeHeader, std::int64_t size);

// Reads an opened page in pieces of at most pieceSize bytes, up to the size it had when opened,
// or the length bytes from first on. A stream given a budget fails its reads once the budget is
// abandoned.
class LocalPageStream {
 public:
  static constexpr std::size_t pieceSize = 64 * 1024;

  explicit LocalPageStream(LocalPage page, std::shared_ptr<const LocalPageBudget> budget = nullptr);
  // first and length are clamped to the size when opened.
  LocalPageStream(LocalPage page, std::shared_ptr<const LocalPageBudget> budget, std::int64_t first,
                  std::int64_t length);
  // What the stream answers in all: the size, or the part's length.
  std::int64_t size() const { return end_ - begin_; }
  std::int64_t position() const { return position_ - begin_; }
  // Bytes read into buffer (at most min(count, pieceSize)); 0 at the end; -1 on a read error.
  std::ptrdiff_t read(char* buffer, std::size_t count);

 private:
  LocalPage page_;
  std::shared_ptr<const LocalPageBudget> budget_;
  std::int64_t begin_ = 0;
  std::int64_t end_ = 0;
  std::int64_t position_ = 0;
};

// The address of the PDF viewer page of a document is the document's own with this appended.
inline constexpr std::string_view pdfViewerPageSuffix = ".tslpdfview";

// The viewer bundle member a path names, whatever folder it lies in: pdf.js's four modules and
// style sheet by their name alone, "images/" + name when the bundle has such an image, and
// else anything from the first "/standard_fonts/", "/cmaps/" or "/wasm/" on. Empty when the
// path names none, which leaves it to the disk.
std::string viewerBundleName(std::string_view path);
// MIME type of a bundle member by its lower-case extension.
std::string_view bundleMimeType(std::string_view extension);

// What the scheme answers for one address of a web view that shows document: bytes from memory
// or a file to stream, with the MIME type; or a refusal, and nothing is answered at all.
// The program's PDF viewer page (a document with page scripts) gets its page, the bundle and
// its document, from memory or disk, and nothing else; a previewed page gets the files of its
// folder and never the viewer's. Files read from disk are charged to the budget when one is
// given; the caps of single files hold without one too.
struct LocalPageAnswer {
  LocalPageRefusal refusal = LocalPageRefusal::None;
  std::string mimeType;
  // The Content-Security-Policy header the answer carries: the previewed page's policy on
  // every answer to a previewed page; empty for the viewer's, whose page holds its own.
  std::string contentPolicy;
  // Shared, not copied: held documents and bundle members go out as they are.
  std::shared_ptr<const std::string> bytes;
  LocalPage file;  // streamed when there are no bytes

  bool answered() const { return refusal == LocalPageRefusal::None; }
};
LocalPageAnswer answerLocalPage(std::string_view url, const WebPageDocument& document,
                                LocalPageBudget* budget = nullptr);

}  // namespace tsl
