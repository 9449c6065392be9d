#include "preview/prepare/preview_kinds.h"

#include "archive/archive_recognition.h"
#include "imageio/toolkit_handlers.h"
#include "preview/prepare/html_preparation.h"
#include "preview/prepare/image_preparation.h"
#include "preview/prepare/preview_preparation.h"
#include "preview/prepare/preview_table.h"
#include "preview/prepare/reader_preparation.h"

#include <array>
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

// Members shown only once complete are extracted whole, to memory or a temporary file. None
// of their views takes more than these, so a larger member is never extracted: a picture
// reader stops at 1 GiB, and a font or a document larger than that is no preview.
constexpr std::int64_t kPictureLimit = 0x40000000;
constexpr std::int64_t kDocumentLimit = 0x40000000;
constexpr std::int64_t kFontLimit = 0x10000000;

template <std::size_t N>
bool listed(const std::string_view (&list)[N], const wxString& extension) {
  const std::string utf8 = extension.utf8_string();
  for (std::string_view candidate : list)
    if (utf8 == candidate) return true;
  return false;
}

bool isTextualFont(const wxString& extension) { return extension == "bdf" || extension == "pfa"; }

// Only the name's final component counts: a dot in a folder name is no extension.
wxString nameLeaf(const wxString& name) {
  const size_t slash = name.rfind('/');
  return slash == wxString::npos ? name : name.substr(slash + 1);
}

KindPrepared settledIf(bool settled) {
  return settled ? KindPrepared::Settled : KindPrepared::Declined;
}

// Members are never probed as media nor opened as compressed tars: both would read a stream
// the view does not hold. The rows are asked in this order.
constexpr std::array kRows = {
    PreviewKindRow(
        ExtensionKind::CompressedTar,
        [](const PreviewRequest& r) {
          return !r.isMember && isCompressedTarName(nameLeaf(r.name));
        },
        [](PreviewRequest&, PreparedPreview& result, const CancelToken&) {
          result.shown = prepared::MemberContent{true};
          return KindPrepared::Settled;
        },
        MayEndInText::No, MemberRead::neverAMember()),
    PreviewKindRow(
        ExtensionKind::Media,
        [](const PreviewRequest& r) {
          return !r.isMember && listed(kMediaExtensions, r.extension);
        },
        [](PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel) {
          return settledIf(prepareMedia(request, result, cancel));
        },
        MayEndInText::Yes, MemberRead::neverAMember()),
    PreviewKindRow(
        ExtensionKind::Shortcut, [](const PreviewRequest& r) { return r.extension == "lnk"; },
        [](PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel) {
          return settledIf(prepareShortcut(request, result, cancel));
        },
        MayEndInText::Yes, MemberRead::streamed()),
    PreviewKindRow(
        ExtensionKind::Font,
        [](const PreviewRequest& r) {
          return listed(kFontExtensions, r.extension) && !(r.plain && isTextualFont(r.extension));
        },
        [](PreviewRequest& request, PreparedPreview& result, const CancelToken&) {
          return settledIf(prepareFont(request, result));
        },
        MayEndInText::Yes, MemberRead::whole(kFontLimit, false)),
    PreviewKindRow(
        ExtensionKind::Image,
        [](const PreviewRequest& r) { return listed(kImageExtensions, r.extension); },
        [](PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel) {
          prepareImage(request, result, cancel);
          return KindPrepared::Settled;
        },
        // A picture its header already refuses is not extracted for nothing.
        MayEndInText::No,
        MemberRead::wholeUnlessPictureRefusedByHead(kPictureLimit, pictureHeaderRefused,
                                                    kPictureHeadBytes)),
    PreviewKindRow(
        ExtensionKind::Svg,
        [](const PreviewRequest& r) {
          return !r.plain && (r.extension == "svg" || r.extension == "svgz") && r.withinRenderLimit;
        },
        [](PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel) {
          // Too large to draw, or no drawing the SVG handler accepts: shown as text.
          if (request.withinRenderLimit && prepareSvg(request, result, cancel))
            return KindPrepared::Settled;
          if (!cancel.cancelled()) prepareSourceText(request, result, cancel);
          return KindPrepared::Settled;
        },
        MayEndInText::Yes, MemberRead::whole(kRenderLimit, true)),
    PreviewKindRow(
        ExtensionKind::Pdf,
        [](const PreviewRequest& r) { return r.extension == "pdf" && r.pdfAllowed; },
        [](PreviewRequest&, PreparedPreview& result, const CancelToken&) {
          result.shown = prepared::PdfDocument{};
          return KindPrepared::Settled;
        },
        MayEndInText::No, MemberRead::whole(kDocumentLimit, false)),
    PreviewKindRow(
        ExtensionKind::Html,
        [](const PreviewRequest& r) {
          return !r.plain && (r.extension == "html" || r.extension == "htm") && r.withinRenderLimit;
        },
        [](PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel) {
          // Without the web view a page is shown in the light HTML pane, or as its source when
          // that pane cannot show it.
          return settledIf(prepareHtmlPage(request, result, cancel));
        },
        MayEndInText::Yes, MemberRead::whole(kRenderLimit, true)),
    PreviewKindRow(
        ExtensionKind::Markdown,
        [](const PreviewRequest& r) {
          return !r.plain && listed(kMarkdownExtensions, r.extension) && r.withinRenderLimit;
        },
        [](PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel) {
          return settledIf(prepareMarkdown(request, result, cancel));
        },
        MayEndInText::Yes, MemberRead::whole(kRenderLimit, true)),
    PreviewKindRow(
        ExtensionKind::Table,
        [](const PreviewRequest& r) {
          return !r.plain && listed(kTableExtensions, r.extension) && r.withinTableLimit;
        },
        [](PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel) {
          // One column or no rows is no table: such a file is shown as the text it is.
          return settledIf(prepareCsv(request, result, cancel));
        },
        MayEndInText::Yes, MemberRead::whole(static_cast<std::int64_t>(kTableLimit), true)),
    PreviewKindRow(
        ExtensionKind::Text, [](const PreviewRequest&) { return true; },
        [](PreviewRequest&, PreparedPreview&, const CancelToken&) {
          // Tried as a picture (a name that promises text can still hold one), then as text.
          return KindPrepared::Declined;
        },
        MayEndInText::Yes,
        MemberRead::streamedUnlessLaidOut(static_cast<std::int64_t>(kRenderLimit))),
};

consteval bool everyKindHasOneRow() {
  for (int kind = 0; kind < kExtensionKindCount; ++kind) {
    int rows = 0;
    for (const PreviewKindRow& row : kRows)
      if (static_cast<int>(row.kind) == kind) ++rows;
    if (rows != 1) return false;
  }
  return kRows.size() == static_cast<std::size_t>(kExtensionKindCount);
}
static_assert(everyKindHasOneRow(), "every preview kind needs exactly one row in the kind table");

// The constructor takes every piece; a whole-member read must also name its gate.
consteval bool everyGateIsSet() {
  for (const PreviewKindRow& row : kRows) {
    if (row.member.mode == MemberRead::Whole && row.member.limit <= 0) return false;
    if (row.member.mode == MemberRead::StreamedUnlessLaidOut && row.member.limit <= 0) return false;
  }
  return true;
}
static_assert(everyGateIsSet(), "a kind read whole as a member needs its size gate");

PreviewRequest nameOnlyRequest(const wxString& name, bool plain) {
  PreviewRequest probe;
  probe.isMember = true;
  probe.name = name;
  probe.extension = lowerExtension(name);
  probe.plain = plain;
  probe.pdfAllowed = true;
  return probe;
}

}  // namespace

const PreviewKindRow& previewKindOf(const PreviewRequest& request) {
  for (const PreviewKindRow& row : kRows)
    if (row.recognise(request)) return row;
  return kRows.back();
}

ExtensionKind PreviewRequest::extensionKind() const { return previewKindOf(*this).kind; }

MemberRead memberReadFor(const wxString& memberName, bool plain) {
  const PreviewRequest probe = nameOnlyRequest(memberName, plain);
  MemberRead read = previewKindOf(probe).member;
  if (read.mode == MemberRead::StreamedUnlessLaidOut) {
    // A JSON document is laid out as a tree, which needs all of it.
    if (plain || probe.extension != "json") return MemberRead::streamed();
    read.mode = MemberRead::Whole;
  }
  if (read.mode == MemberRead::NeverAMember) return MemberRead::streamed();
  return read;
}

}  // namespace tsl
