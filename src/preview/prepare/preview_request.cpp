#include "preview/prepare/preview_request.h"

#include "archive/archive_recognition.h"
#include "preview/prepare/preview_facts_cache.h"

#include <string_view>

namespace tsl {

namespace {

constexpr std::string_view kMediaExtensions[] = {
    "mp4", "m4v",  "mov",  "qt",   "mkv", "webm", "avi",  "ogv",  "mpeg", "mpg", "vob",
    "ts",  "m2ts", "mts",  "h264", "264", "avc",  "hevc", "h265", "265",  "mp3", "m4a",
    "m4b", "aac",  "flac", "ogg",  "oga", "opus", "wav",  "aiff", "aif"};
constexpr std::string_view kFontExtensions[] = {"bdf",  "pfa",   "ttf",   "otf", "ttc", "otc",
                                                "woff", "woff2", "dfont", "pfb", "t42", "cff",
                                                "pfr",  "pcf",   "fon",   "fnt"};
constexpr std::string_view kImageExtensions[] = {
    "png", "jpg", "jpeg", "jpe", "jfif", "gif", "bmp", "dib", "tif", "tiff", "webp", "ico", "cur",
    "ani", "blp", "tga",  "pcx", "xpm",  "pbm", "pgm", "ppm", "pnm", "pam",  "dds",  "qoi", "jp2",
    "j2k", "j2c", "jpc",  "jpf", "jpx",  "jph", "jhc", "cr2", "cr3", "crw",  "nef",  "nrw", "arw",
    "srw", "dng", "raf",  "orf", "rw2",  "rwl", "pef", "x3f", "mrw", "3fr",  "erf",  "dcr"};
constexpr std::string_view kMarkdownExtensions[] = {"md",    "markdown", "mkd",
                                                    "mdown", "mkdn",     "mdwn"};
constexpr std::string_view kTableExtensions[] = {"csv", "tsv", "tab"};

template <std::size_t N>
bool listed(const std::string_view (&list)[N], const wxString& extension) {
  const std::string utf8 = extension.utf8_string();
  for (std::string_view candidate : list)
    if (utf8 == candidate) return true;
  return false;
}

bool isTextualFont(const wxString& extension) { return extension == "bdf" || extension == "pfa"; }

// Only the name's final component counts: a dot in a folder name is no extension.
wxString finalComponent(const wxString& name) {
  const size_t slash = name.rfind('/');
  return slash == wxString::npos ? name : name.substr(slash + 1);
}

}  // namespace

ExtensionKind PreviewRequest::extensionKind() const {
  // Members are never probed as media nor opened as compressed tars: both would read a
  // stream the view does not hold.
  if (!isMember) {
    if (isCompressedTarName(finalComponent(name))) return ExtensionKind::CompressedTar;
    if (listed(kMediaExtensions, extension)) return ExtensionKind::Media;
  }
  if (extension == "lnk") return ExtensionKind::Shortcut;
  if (listed(kFontExtensions, extension) && !(plain && isTextualFont(extension)))
    return ExtensionKind::Font;
  if (listed(kImageExtensions, extension)) return ExtensionKind::Image;
  if (!plain && (extension == "svg" || extension == "svgz") && withinRenderLimit)
    return ExtensionKind::Svg;
  if (extension == "pdf" && pdfAllowed) return ExtensionKind::Pdf;
  if (plain) return ExtensionKind::Text;
  if ((extension == "html" || extension == "htm") && withinRenderLimit) return ExtensionKind::Html;
  if (listed(kMarkdownExtensions, extension) && withinRenderLimit) return ExtensionKind::Markdown;
  if (listed(kTableExtensions, extension) && withinTableLimit) return ExtensionKind::Table;
  return ExtensionKind::Text;
}

std::shared_ptr<const std::string> shareBytes(const std::string& bytes) {
  return std::make_shared<const std::string>(bytes);
}

wxString lowerExtension(const wxString& name) {
  const wxString leaf = finalComponent(name);
  const size_t dot = leaf.rfind('.');
  if (dot == wxString::npos || dot == 0) return {};
  return leaf.substr(dot + 1).Lower();
}

PreviewRequest requestForEntry(const wxString& path, const wxString& name, const EntryFacts& facts,
                               bool plain, bool pdfAllowed, const PreviewFactsCache* cache) {
  PreviewRequest request;
  request.plain = plain;
  request.path = path;
  request.name = name;
  request.pdfAllowed = pdfAllowed;
  if (facts.valid) {
    request.extension = facts.typeText.Lower();
    request.withinRenderLimit = facts.size < kRenderLimit + 1;
    request.factsKey = {facts.identity, static_cast<std::int64_t>(facts.size), facts.modified};
  } else {
    request.extension = lowerExtension(name);
    request.needsFacts = true;
  }
  if (cache) {
    bool value = false;
    if (cache->lookup(request.factsKey, PreviewFact::archive, value)) request.knownArchive = value;
    if (cache->lookup(request.factsKey, PreviewFact::imageContent, value))
      request.knownImage = value;
  }
  return request;
}

PreviewRequest requestForMemberBytes(const std::string& bytes, const wxString& memberName,
                                     const wxString& displayPath, bool plain, bool pdfAllowed) {
  PreviewRequest request;
  request.plain = plain;
  request.isMember = true;
  request.name = memberName;
  request.extension = lowerExtension(memberName);
  request.pdfAllowed = pdfAllowed && !displayPath.empty();
  request.withinTableLimit = bytes.size() < kTableLimit + 1;
  const ExtensionKind kind = request.extensionKind();
  // The web page reads a PDF member from the view's own copy, not from the request.
  if (kind != ExtensionKind::Pdf) request.bytes = shareBytes(bytes);
  return request;
}

PreviewRequest requestForMemberCheck(const ArchiveLocation& location, const wxString& memberPath,
                                     const wxString& name) {
  PreviewRequest request;
  request.path = location.archivePath;
  request.location = ArchiveMember{location, memberPath};
  request.name = name;
  request.checkMemberArchive = true;
  return request;
}

bool documentLoaderWanted(const PreviewRequest& request) {
  if (request.checkMemberArchive) return false;
  if (request.needsFacts) return true;
  switch (request.extensionKind()) {
    case ExtensionKind::CompressedTar:
    case ExtensionKind::Image:
    case ExtensionKind::Pdf:
      return false;
    default:
      return true;
  }
}

}  // namespace tsl
