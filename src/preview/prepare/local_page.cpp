#include "preview/prepare/local_page.h"

#include "preview/prepare/html_text.h"
#include "preview/prepare/pdf_viewer_page.h"
#include "preview/prepare/viewer_bundle.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>

namespace tsl {
namespace {

constexpr std::string_view kLocalPrefix = "tslweb://local";

bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Gives -1 for a character that is no hex digit, which pathFromLocalUrl uses to leave a malformed
// escape as it stands.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ASCII only and independent of the locale, so extensions compare the same on every system.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Looks at the last component alone, so a dot in a folder's name is not taken for an extension.
// "/a.b/Page.HTML" gives "html"; "/a.b/page" and a dot file such as ".html" give nothing.
std::string lowerExtensionOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(), lowerAscii);
  return extension;
}

int openBeneath(int folderFd, const std::string& relative, std::uint64_t flags) {
  // Zeroed in full because openat2 rejects a call whose mode is set without a creating flag. There
  // is no fallback to openat: where the kernel lacks the call, it fails and openPath reports the
  // file as Missing.
  open_how how{};
  how.flags = flags;
  // Beneath also refuses absolute links and ".." that climb out; magic links (/proc/self/fd/…)
  // would jump anywhere.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  int fd;
  do {
    fd = static_cast<int>(syscall(SYS_openat2, folderFd, relative.c_str(), &how, sizeof how));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Sizes on these lie (0 for an endless file) and reading some of them has side effects.
bool onPseudoFileSystem(int fd) {
  struct statfs fs {};
  // A file system that cannot be identified counts as a pseudo one, so the file is refused.
  if (fstatfs(fd, &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// Closes a descriptor on each early return of openPath; release() hands it on and leaves -1, which
// the destructor skips.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Bytes from 0x80 up are escaped one by one, so a name in any encoding comes back unchanged from
// pathFromLocalUrl: "a b/é" in UTF-8 becomes "a%20b/%C3%A9" when slashes are kept.
void appendPercentEncoded(std::string& out, std::string_view bytes, bool keepSlashes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : bytes) {
    // Unsigned, or a byte above 0x7F could be negative and index kHex out of its range.
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c) || (keepSlashes && c == '/')) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

std::string_view lastComponent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// pdf.js's own files, which its viewer page asks for beside itself whatever folder it is in.
bool isViewerModuleName(std::string_view name) {
  return name == "pdf.min.mjs" || name == "pdf.worker.min.mjs" || name == "pdf_viewer.mjs" ||
         name == "pdf_viewer.css";
}

// A member lives as long as the process, so its answer needs no owner.
std::shared_ptr<const std::string> unownedBytes(const std::string* bytes) {
  // The aliasing constructor with an empty owner: the pointer is not null, yet nothing is counted
  // and nothing is deleted when the last copy goes.
  return std::shared_ptr<const std::string>(std::shared_ptr<const std::string>(), bytes);
}

}  // namespace

// The inverse of pathFromLocalUrl for an absolute path. A "?" or "#" in a file name is escaped, so
// it is not mistaken there for the start of a query or fragment.
std::string localUrlFromPath(std::string_view path) {
  std::string url(kLocalPrefix);
  if (!path.starts_with('/')) url += '/';
  appendPercentEncoded(url, path, true);
  return url;
}

// Empty means that the address is not a local one or cannot name a file; callers report both as
// NotLocal.
std::string pathFromLocalUrl(std::string_view url) {
  if (!url.starts_with(kLocalPrefix)) return {};
  std::string_view rest = url.substr(kLocalPrefix.size());
  // Query and fragment are cut before decoding, so "/a%3Fb.html?v=1" names the file "/a?b.html".
  rest = rest.substr(0, rest.find('?'));
  rest = rest.substr(0, rest.find('#'));
  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // An escape needs two hex digits after it; otherwise the percent sign is kept literally, as in
    // "100%.png".
    if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 &&
        hexValue(rest[i + 2]) >= 0) {
      path += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  // A NUL would cut the path short at the system call and name another file than was checked.
  if (path.find('\0') != std::string::npos) return {};
  return path;
}

// Expects the extension in lower case and without its dot, as lowerExtensionOf returns it.
std::string_view webMimeType(std::string_view extension) {
  struct Row {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array<Row, 19> kTypes{{
      {"html", "text/html"},      {"htm", "text/html"},       {"css", "text/css"},
      {"js", "text/javascript"},  {"mjs", "text/javascript"}, {"json", "application/json"},
      {"svg", "image/svg+xml"},   {"png", "image/png"},       {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},     {"gif", "image/gif"},       {"webp", "image/webp"},
      {"ico", "image/x-icon"},    {"woff2", "font/woff2"},    {"woff", "font/woff"},
      {"ttf", "font/ttf"},        {"otf", "font/otf"},        {"txt", "text/plain"},
      {"pdf", "application/pdf"},
  }};
  for (const Row& row : kTypes)
    if (row.extension == extension) return row.type;
  return "application/octet-stream";
}

std::string_view previewContentPolicy() {
  // No blob: anywhere (only a script could make one) and no data: frames, whose documents
  // would carry no policy of their own.
  return "default-src 'none'; script-src 'none'; object-src 'none'; "
         "style-src 'unsafe-inline' tslweb: tslweb://local data:; "
         "img-src tslweb: tslweb://local data:; font-src tslweb: tslweb://local data:; "
         "media-src tslweb: tslweb://local data:; frame-src tslweb: tslweb://local; "
         "connect-src 'none'; form-action 'none'; base-uri 'none';";
}

std::string withContentPolicy(std::string_view html) {
  // The policy contains single quotes only, so it fits in a double-quoted attribute. It has to
  // come early in the head because a policy given by a meta element does not govern what precedes
  // it.
  return insertIntoHtml(html, "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                                  std::string(previewContentPolicy()) + "\">");
}

LocalPage::~LocalPage() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so exactly one of the two closes the descriptor.
LocalPage::LocalPage(LocalPage&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      refusal_(other.refusal_),
      size_(other.size_),
      mimeType_(std::move(other.mimeType_)),
      html_(other.html_) {}

LocalPage& LocalPage::operator=(LocalPage&& other) noexcept {
  // Without this check, assigning a page to itself would close its own descriptor.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    refusal_ = other.refusal_;
    size_ = other.size_;
    mimeType_ = std::move(other.mimeType_);
    html_ = other.html_;
  }
  return *this;
}

// An empty result means failure, with the reason in refusal_; a page of no bytes still yields the
// policy element.
std::string LocalPage::readHtmlWithPolicy() {
  if (fd_ < 0) return {};
  // Checked before the buffer is allocated, as the size comes from the file.
  if (size_ > LocalPageScope::maxHtmlSize) {
    refusal_ = LocalPageRefusal::TooLarge;
    return {};
  }
  std::string bytes(static_cast<std::size_t>(size_), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Reads at explicit offsets, so the descriptor's own position neither matters nor moves; a
    // short read just continues from done.
    const ssize_t got =
        ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Shrunk or unreadable since it was opened: half a page is no page.
      refusal_ = LocalPageRefusal::Missing;
      return {};
    }
    done += static_cast<std::size_t>(got);
  }
  return withContentPolicy(bytes);
}

LocalPageScope::LocalPageScope(std::string_view documentPath) {
  const std::size_t slash = documentPath.rfind('/');
  // Only an absolute document has a folder; any other leaves the scope empty, refusing all.
  if (!documentPath.starts_with('/') || slash == std::string_view::npos) return;
  // "/docs/page.html" gives "/docs", and "/page.html" gives "/", which openPath treats specially
  // because it already ends in a slash.
  folder_ = slash == 0 ? "/" : std::string(documentPath.substr(0, slash));
  // "/docs//page.html" names the folder "/docs", which the page's addresses are written under.
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

LocalPage LocalPageScope::open(std::string_view url) const {
  const std::string path = pathFromLocalUrl(url);
  if (path.empty()) {
    LocalPage refused;
    refused.refusal_ = LocalPageRefusal::NotLocal;
    return refused;
  }
  return openPath(path);
}

// Compares the path with the folder as text first, then lets the kernel enforce the same bound on
// symbolic links while it opens the file.
LocalPage LocalPageScope::openPath(std::string_view path) const {
  LocalPage page;
  // Moves page out, so every call must be returned at once and page not used after it.
  const auto refuse = [&page](LocalPageRefusal why) {
    page.refusal_ = why;
    return std::move(page);
  };
  if (folder_.empty()) return refuse(LocalPageRefusal::OutsideFolder);
  const std::string_view prefix =
      folder_ == "/" ? std::string_view("/") : std::string_view(folder_);
  if (!path.starts_with(prefix)) return refuse(LocalPageRefusal::OutsideFolder);
  std::string_view rest = path.substr(prefix.size());
  if (folder_ != "/") {
    if (!rest.starts_with('/')) return refuse(LocalPageRefusal::OutsideFolder);  // "/docs2"
    rest.remove_prefix(1);
  }
  // Rebuilt without empty and "." components; any ".." is refused outright rather than
  // resolved, so no spelling of the address can climb.
  std::string relative;
  // For the folder "/docs", the path "/docs/./img//a.png" leaves "img/a.png" here.
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return refuse(LocalPageRefusal::OutsideFolder);
    if (!relative.empty()) relative += '/';
    relative.append(part);
  }
  // The path named the folder itself, as "/docs/" does.
  if (relative.empty()) return refuse(LocalPageRefusal::NotRegularFile);

  // A link in the folder's own path is followed; the bound applies from wherever the folder really
  // is.
  const Fd folder(::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return refuse(LocalPageRefusal::Missing);
  // Looked at first without opening it for reading: opening a device or FIFO can block or act.
  const Fd probe(openBeneath(folder.get(), relative, O_PATH | O_CLOEXEC));
  // EXDEV is the kernel's answer to a path leaving the folder and ELOOP its answer to a magic link
  // or too many links. errno must be read here, before another call can change it.
  if (probe.get() < 0)
    return refuse(errno == EXDEV || errno == ELOOP ? LocalPageRefusal::OutsideFolder
                                                   : LocalPageRefusal::Missing);
  struct stat probed {};
  if (::fstat(probe.get(), &probed) != 0) return refuse(LocalPageRefusal::Missing);
  if (!S_ISREG(probed.st_mode)) return refuse(LocalPageRefusal::NotRegularFile);
  if (onPseudoFileSystem(probe.get())) return refuse(LocalPageRefusal::PseudoFile);

  // Non-blocking, so a FIFO swapped in since the probe cannot hang the caller either.
  Fd file(openBeneath(folder.get(), relative, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0)
    return refuse(errno == EXDEV || errno == ELOOP ? LocalPageRefusal::OutsideFolder
                                                   : LocalPageRefusal::Missing);
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) return refuse(LocalPageRefusal::Missing);
  // Device and inode must match the probe, or the name was given to another file between the two
  // opens and the checks above were made on the wrong one. The probe is still open, so its inode
  // number cannot have been reused.
  if (!S_ISREG(opened.st_mode) || opened.st_dev != probed.st_dev || opened.st_ino != probed.st_ino)
    return refuse(LocalPageRefusal::NotRegularFile);

  const std::string extension = lowerExtensionOf(relative);
  // From here page owns the descriptor, and file's destructor has nothing to close.
  page.fd_ = file.release();
  page.size_ = opened.st_size;
  page.mimeType_ = std::string(webMimeType(extension));
  page.html_ = extension == "html" || extension == "htm";
  return page;
}

bool LocalPageBudget::charge(std::int64_t size) {
  // Subtracting from the total avoids the overflow that adding size to charged_ could cause. With
  // 30 bytes left, 30 passes and 31 is refused; a refusal charges nothing, so a smaller file may
  // still pass later.
  if (size < 0 || size > maxPageTotal - charged_) return false;
  charged_ += size;
  return true;
}

// Turns a Range header into one part of the file. A header it does not understand, a list of
// ranges included, gives the whole file rather than an error; Unsatisfiable is kept for a
// well-formed range that selects no byte.
LocalPageRange localPageRange(std::string_view header, std::int64_t size) {
  LocalPageRange whole{LocalPageRange::Kind::Whole, 0, size};
  constexpr std::string_view unit = "bytes=";
  if (size < 0 || !header.starts_with(unit)) return whole;
  const std::string_view spec = header.substr(unit.size());
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  // Digits only, at most 18 of them: no sign, no space, no list, no overflow.
  const auto number = [](std::string_view digits) -> std::optional<std::int64_t> {
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (const char ch : digits) {
      if (ch < '0' || ch > '9') return std::nullopt;
      value = value * 10 + (ch - '0');
    }
    return value;
  };
  const std::string_view firstText = spec.substr(0, dash);
  const std::string_view lastText = spec.substr(dash + 1);
  // "bytes=-300" asks for the last 300 bytes: for a size of 1000 that is offset 700, length 300. A
  // suffix longer than the file gives all of it.
  if (firstText.empty()) {
    const std::optional<std::int64_t> suffix = number(lastText);
    if (!suffix) return whole;
    if (*suffix == 0) return {LocalPageRange::Kind::Unsatisfiable, 0, 0};
    const std::int64_t length = std::min(*suffix, size);
    if (length == 0) return {LocalPageRange::Kind::Unsatisfiable, 0, 0};
    return {LocalPageRange::Kind::Part, size - length, length};
  }
  const std::optional<std::int64_t> first = number(firstText);
  if (!first) return whole;
  // The last offset is inclusive and stands for the end of the file when left out: "bytes=900-" of
  // 1000 bytes is offset 900, length 100.
  std::int64_t last = size - 1;
  if (!lastText.empty()) {
    const std::optional<std::int64_t> given = number(lastText);
    if (!given || *given < *first) return whole;
    // An end beyond the file is cut back: "bytes=990-2000" of 1000 bytes gives offset 990, length
    // 10.
    last = std::min(*given, size - 1);
  }
  // An empty file always ends here, since even offset 0 lies past its end.
  if (*first >= size) return {LocalPageRange::Kind::Unsatisfiable, 0, 0};
  return {LocalPageRange::Kind::Part, *first, last - *first + 1};
}

// end_ is taken from page_, so page_ must be declared before it in the class.
LocalPageStream::LocalPageStream(LocalPage page, std::shared_ptr<const LocalPageBudget> budget)
    : page_(std::move(page)), budget_(std::move(budget)), end_(page_.size()) {}

LocalPageStream::LocalPageStream(LocalPage page, std::shared_ptr<const LocalPageBudget> budget,
                                 std::int64_t first, std::int64_t length)
    : page_(std::move(page)), budget_(std::move(budget)) {
  const std::int64_t size = page_.size();
  // Both bounds are forced into the file: for 1000 bytes, first 900 and length 500 give 900 to
  // 1000. Clamping the length to what is left also keeps the sum from overflowing.
  begin_ = std::clamp<std::int64_t>(first, 0, size);
  end_ = begin_ + std::clamp<std::int64_t>(length, 0, size - begin_);
  position_ = begin_;
}

// Returns the bytes read, 0 at the end of the range and -1 on failure. One call gives at most
// pieceSize bytes, so an abandoned page is noticed between pieces.
std::ptrdiff_t LocalPageStream::read(char* buffer, std::size_t count) {
  if (!page_.ok()) return -1;
  // The page it was read for is gone: whatever is left would only fill the web process.
  if (budget_ != nullptr && budget_->abandoned()) return -1;
  const std::int64_t left = end_ - position_;
  if (left <= 0 || count == 0) return 0;
  const auto piece = static_cast<std::int64_t>(std::min(count, pieceSize));
  const auto want = static_cast<std::size_t>(std::min(left, piece));
  ssize_t got;
  do {
    got = ::pread(page_.fd(), buffer, want, static_cast<off_t>(position_));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return -1;
  position_ += got;
  return got;
}

// Maps a path in any folder to the name of a bundle member, or to nothing. An image counts only if
// the bundle has it, so others remain ordinary files; the three folder names count unchecked, and
// the caller looks the member up. "/docs/cmaps/x" gives "cmaps/x".
std::string viewerBundleName(std::string_view path) {
  const std::string_view name = lastComponent(path);
  if (isViewerModuleName(name)) return std::string(name);
  if (!name.empty() && path.ends_with("/images/" + std::string(name))) {
    std::string image = "images/" + std::string(name);
    if (viewerBundleMember(image) != nullptr) return image;
  }
  for (const std::string_view folder : {"/standard_fonts/", "/cmaps/", "/wasm/"}) {
    const std::size_t at = path.find(folder);
    if (at != std::string_view::npos) return std::string(path.substr(at + 1));
  }
  return {};
}

std::string_view bundleMimeType(std::string_view extension) {
  if (extension == "css") return "text/css";
  if (extension == "mjs" || extension == "js") return "text/javascript";
  if (extension == "wasm") return "application/wasm";
  if (extension == "svg") return "image/svg+xml";
  if (extension == "gif") return "image/gif";
  return "application/octet-stream";
}

// The order of the cases matters: the viewer page, bundle members, the document held in memory,
// then the disk. A success carries either bytes or an open file, never both.
LocalPageAnswer answerLocalPage(std::string_view url, const WebPageDocument& document,
                                LocalPageBudget* budget) {
  LocalPageAnswer answer;
  const bool viewer = document.pageScripts;
  // The viewer gets no such policy, as it forbids all scripts and pdf.js is one.
  if (!viewer) answer.contentPolicy = std::string(previewContentPolicy());
  // Like fromMemory below, this moves answer out, so its result must be returned at once.
  const auto refuse = [&answer](LocalPageRefusal why) {
    answer.refusal = why;
    return std::move(answer);
  };
  const auto fromMemory = [&answer](std::shared_ptr<const std::string> bytes,
                                    std::string_view mimeType) {
    answer.bytes = std::move(bytes);
    answer.mimeType = std::string(mimeType);
    return std::move(answer);
  };
  const std::string path = pathFromLocalUrl(url);
  if (path.empty()) return refuse(LocalPageRefusal::NotLocal);
  const LocalPageScope scope(document.path);
  // The viewer's own page, modules and document go only to the viewer's own page: a previewed
  // page that could load them would run pdf.js, which previewed pages never may.
  const bool held = document.bytes != nullptr && !document.path.empty();

  if (path.ends_with(pdfViewerPageSuffix)) {
    if (!viewer) return refuse(LocalPageRefusal::NotForThisPage);
    const std::string_view base =
        std::string_view(path).substr(0, path.size() - pdfViewerPageSuffix.size());
    // A held document needs no file on disk; for another one the file is opened just to learn
    // whether it can be served, and closed again.
    if (!held || base != document.path) {
      const LocalPage file = scope.openPath(base);
      if (!file.ok()) return refuse(file.refusal());
    }
    std::string address = "./";
    // Relative to the viewer page, which lies in the same folder. The name is escaped whole, so a
    // "#" or "?" in it stays part of the name.
    appendPercentEncoded(address, lastComponent(base), false);
    return fromMemory(std::make_shared<const std::string>(
                          buildPdfViewerPage(address, "./pdf.min.mjs", "./pdf.worker.min.mjs",
                                             "./pdf_viewer.mjs", document.toolbarArguments)),
                      "text/html");
  }

  // The document itself comes before the bundle's folder names, or a PDF kept in a folder
  // named "cmaps" or "wasm" could never be shown; pdf.js's own module names still win.
  const bool ownDocument =
      viewer && path == document.path && !isViewerModuleName(lastComponent(path));
  const std::string bundleName = ownDocument ? std::string() : viewerBundleName(path);
  if (!bundleName.empty()) {
    // Never the disk instead: a file that happens to lie there is not pdf.js.
    if (!viewer) return refuse(LocalPageRefusal::NotForThisPage);
    const std::string* member = viewerBundleMember(bundleName);
    if (member == nullptr) return refuse(LocalPageRefusal::NotInBundle);
    return fromMemory(unownedBytes(member), bundleMimeType(lowerExtensionOf(bundleName)));
  }
  // Past this point the viewer can ask for its own document and nothing else.
  if (viewer && path != document.path) return refuse(LocalPageRefusal::NotForThisPage);
  if (viewer && held) return fromMemory(document.bytes, webMimeType(lowerExtensionOf(path)));
  // A previewed page held in memory is the program's page made of the file (rendered
  // Markdown), answered at the file's own address so that its links resolve beside it.
  if (held && path == document.path) return fromMemory(document.bytes, "text/html");

  answer.file = scope.openPath(path);
  if (!answer.file.ok()) return refuse(answer.file.refusal());
  // Sizes are taken when opened: the stream never reads past what was announced and charged.
  const std::int64_t size = answer.file.size();
  const std::int64_t cap = viewer                 ? LocalPageBudget::maxViewerDocumentSize
                           : answer.file.isHtml() ? LocalPageScope::maxHtmlSize
                                                  : LocalPageBudget::maxFileSize;
  if (size > cap) return refuse(LocalPageRefusal::TooLarge);
  // Charged after the cap, so a file refused for its own size uses up none of the page's budget.
  // The viewer's document is not charged.
  if (budget != nullptr && !viewer && !budget->charge(size))
    return refuse(LocalPageRefusal::TooLarge);
  answer.mimeType = answer.file.mimeType();
  if (answer.file.isHtml()) {
    std::string html = answer.file.readHtmlWithPolicy();
    // The refusal is read before the file is replaced below, which would lose it.
    if (html.empty()) return refuse(answer.file.refusal());
    // Closes the descriptor; the answer now consists of the bytes alone.
    answer.file = LocalPage();
    return fromMemory(std::make_shared<const std::string>(std::move(html)), "text/html");
  }
  // bytes stays null here: the caller reads from the open file, whose descriptor goes with the
  // answer.
  return answer;
}

}  // namespace tsl
