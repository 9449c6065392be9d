/*
 * Turns one preview request into a result whose shown variant says which view applies.
 * preparePreview settles directories and archives first, then asks the kind table for a
 * preparation; declined content is tried as a picture and finally as source text. Bytes come from
 * memory or from an input that is opened once and kept in the request, so the archive probe and
 * later steps share it. The request is changed along the way: kernel files become held bytes, size
 * flags are set, and the loader moves into the finished text. Long loops look at the cancel token
 * between pieces.
 */
#include "preview/prepare/preview_preparation.h"

#include "archive/archive_recognition.h"
#include "core/codec.h"
#include "core/text.h"
#include "platform/file_status.h"
#include "platform/kernel_files.h"
#include "preview/prepare/display_cuts.h"
#include "preview/prepare/image_preparation.h"
#include "preview/prepare/preview_kinds.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace tsl {

namespace {

// The lexer the syntax table gives JSON.
constexpr int kJsonLexer = 120;

wxString leafName(const wxString& name) {
  const size_t slash = name.rfind('/');
  return slash == wxString::npos ? name : name.substr(slash + 1);
}

// Reads size bytes from the input's start into to, in pieces, looking at the stop request
// before each.
bool readInto(ArchiveInput& input, char* to, std::size_t size, const CancelToken& cancel) {
  // Seeking first matters because the input is shared: the archive probe may have left it at
  // another position.
  if (!input.seek(0)) return false;
  std::size_t done = 0;
  while (done < size) {
    if (cancel.cancelled()) return false;
    const std::size_t piece = std::min(kPreviewReadPiece, size - done);
    const std::int64_t got = input.read(to + done, piece);
    // A file that ends before size bytes arrive counts as a failure, the same as a read error; to
    // may then be partly filled, so callers drop it.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool readWhole(ArchiveInput& input, std::int64_t size, std::string& out,
               const CancelToken& cancel) {
  out.assign(static_cast<std::size_t>(size), '\0');
  return readInto(input, out.data(), out.size(), cancel);
}

// Lines up to this length are counted in a flat table: nearly every line of a text is short,
// and a lookup per line in a hash table costs more than finding the line.
constexpr std::int32_t kShortLine = 1024;

// Counts the lines of each length; false when the stop request came first.
bool measureLines(std::string_view text, prepared::Text& result, const CancelToken& cancel) {
  std::vector<std::int64_t> shortCounts(kShortLine, 0);
  std::map<std::int32_t, std::int64_t> longCounts;
  std::int32_t longest = 0;
  std::size_t nextLook = kPreviewReadPiece;
  std::size_t start = 0;
  LineEnds ends(text);
  for (;;) {
    if (start >= nextLook) {
      if (cancel.cancelled()) return false;
      nextLook = start + kPreviewReadPiece;
    }
    std::size_t endLength = 0;
    const std::size_t end = ends.next(start, endLength);
    const auto length = static_cast<std::int32_t>(
        std::min<std::size_t>(end - start, std::numeric_limits<std::int32_t>::max()));
    if (length < kShortLine)
      ++shortCounts[static_cast<std::size_t>(length)];
    else
      ++longCounts[length];
    longest = std::max(longest, length);
    // The last line has no line end, and it is counted before the loop stops; an empty text
    // therefore yields one line of length 0.
    if (endLength == 0) break;
    start = end + endLength;
  }
  result.longestLine = longest;
  result.lineLengths.clear();
  for (std::int32_t length = 0; length < kShortLine; ++length) {
    if (const std::int64_t count = shortCounts[static_cast<std::size_t>(length)]; count > 0)
      result.lineLengths.push_back({length, count});
  }
  for (const auto& [length, count] : longCounts) result.lineLengths.push_back({length, count});
  return true;
}

// Thrown by the output below to end a lay-out that has grown too large or is no longer wanted.
struct JsonOutputStop {};

// The laid-out text, given up once it passes the size limit or a stop is requested.
class BoundedJsonOutput : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  BoundedJsonOutput(std::string& out, const CancelToken& cancel) : out_(out), cancel_(cancel) {}

  void write_character(char c) override {
    grow(1);
    out_.push_back(c);
  }
  void write_characters(const char* s, std::size_t length) override {
    grow(length);
    out_.append(s, length);
  }

 private:
  // Called before the append, so the output stays within the limit. The exception is the way out
  // because the serializer has no return value to stop it; layOutJson catches it. The token is
  // looked at about once per kPreviewReadPiece bytes, not on each character written.
  void grow(std::size_t length) {
    if (out_.size() + length > kJsonLayoutSizeLimit) throw JsonOutputStop{};
    if (out_.size() >= nextLook_) {
      if (cancel_.cancelled()) throw JsonOutputStop{};
      nextLook_ = out_.size() + kPreviewReadPiece;
    }
  }

  std::string& out_;
  const CancelToken& cancel_;
  std::size_t nextLook_ = kPreviewReadPiece;
};

constexpr const char* kKernelFileTooLong =
    "The system makes up this file as it is read,\nand it runs too long to show";
constexpr const char* kKernelFileUnreadable =
    "The system makes up this file as it is read,\nand it could not be read";

}  // namespace

// False means the message to show is already in result and the caller must stop; true means carry
// on, whether or not the file was a kernel file. It must run before openPreviewInput, since an
// opened input makes it return at once. That same guard makes the second call, from
// prepareSourceText, cheap.
bool readKernelFileForPreview(PreviewRequest& request, PreparedPreview& result,
                              const CancelToken& cancel) {
  if (request.bytes || request.isMember || request.path.empty() || request.inputOpened) return true;
  std::string bytes;
  const KernelFileRead read =
      readKernelFile(toFileName(request.path), static_cast<std::size_t>(kLargeTextSize - 1), bytes,
                     [&cancel] { return cancel.cancelled(); });
  switch (read) {
    case KernelFileRead::NotKernelFile:
      return true;
    case KernelFileRead::Read:
      request.withinRenderLimit = true;
      // Counted from the bytes actually read. From here on the request behaves like a member held
      // in memory: openPreviewInput returns null for it and readPreviewBytes copies these bytes.
      request.withinTableLimit = bytes.size() < kTableLimit + 1;
      request.bytes = std::make_shared<const std::string>(std::move(bytes));
      result.bytes = request.bytes;
      return true;
    case KernelFileRead::TooLong:
      result.showMessage(kKernelFileTooLong);
      return false;
    case KernelFileRead::Failed:
      result.showMessage(kKernelFileUnreadable);
      return false;
  }
  return true;
}

// The input stays owned by the request. inputOpened is set before the attempt, so a failed open is
// remembered as null and not tried again.
ArchiveInput* openPreviewInput(PreviewRequest& request) {
  if (request.bytes || request.isMember || request.path.empty()) return nullptr;
  if (!request.inputOpened) {
    request.inputOpened = true;
    request.input = FileInput::open(request.path);
  }
  return request.input.get();
}

// A limit of 0 means no limit; otherwise a size equal to the limit still passes. With limit 10, 10
// bytes are read and 11 are refused before anything is copied or allocated.
bool readPreviewBytes(PreviewRequest& request, std::string& out, const CancelToken& cancel,
                      std::uint64_t limit) {
  if (request.bytes) {
    if (limit != 0 && limit < request.bytes->size()) return false;
    out = *request.bytes;
    return true;
  }
  ArchiveInput* input = openPreviewInput(request);
  if (!input) return false;
  const std::int64_t size = input->size();
  if (size < 0 || (limit != 0 && limit < static_cast<std::uint64_t>(size))) return false;
  return readWhole(*input, size, out, cancel);
}

// Counts brackets without checking that they match or that the text is valid. {"a":[1]} gives 2.
// The scan stops at the first depth over stopAbove, so with stopAbove 1 the text [[[ returns 2,
// not 3; callers may only compare the result with stopAbove.
int jsonNestingDepth(std::string_view text, int stopAbove) {
  int depth = 0;
  int deepest = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i++];
    switch (c) {
      // Brackets inside strings do not nest. A backslash skips the character after it, so an
      // escaped quote does not end the string. An unclosed string can push i past n, which the
      // loop conditions allow for.
      case '"':
        while (i < n && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
        ++i;
        break;
      case '/':
        if (i < n && text[i] == '/') {
          while (i < n && text[i] != '\n') ++i;
        } else if (i < n && text[i] == '*') {
          const std::size_t close = text.find("*/", i + 1);
          i = close == std::string_view::npos ? n : close + 2;
        }
        break;
      case '[':
      case '{':
        deepest = std::max(deepest, ++depth);
        if (deepest > stopAbove) return deepest;
        break;
      case ']':
      case '}':
        // Surplus closing brackets are ignored; a negative depth would hide the nesting that
        // follows.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

// Replaces text only on success; on false it is left as it was, so the caller can show the source
// unchanged. Comments are accepted by the parser but do not appear in the laid-out text, and
// object keys come out sorted.
bool layOutJson(std::string& text, const CancelToken& cancel) {
  // The depth is settled before anything is built: the parsed value of a deep text is as deep.
  if (jsonNestingDepth(text, kJsonLayoutDepthLimit) > kJsonLayoutDepthLimit) return false;
  // The two flags turn parse exceptions off, so bad input gives a discarded value, and let
  // comments through.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false, true);
  if (value.is_discarded() || cancel.cancelled()) return false;
  std::string laidOut;
  try {
    // The serializer is driven directly so that its output passes through the bounded adapter. The
    // replace handler matters: with the strict one, invalid UTF-8 would throw an exception that
    // the catch below does not take.
    nlohmann::detail::serializer<nlohmann::json> writer(
        std::make_shared<BoundedJsonOutput>(laidOut, cancel), ' ',
        nlohmann::json::error_handler_t::replace);
    writer.dump(value, true, false, 2);
  } catch (const JsonOutputStop&) {
    return false;
  }
  text = std::move(laidOut);
  return true;
}

void prepareSourceText(PreviewRequest& request, PreparedPreview& result,
                       const CancelToken& cancel) {
  // Each early return below leaves this empty message, unless a more specific result has been set.
  result.shown = prepared::Message{};
  // The bytes as read, left uncleared before the read fills them: a text near the size limit
  // would otherwise be written twice. owned holds the text once it has been converted.
  std::unique_ptr<char[]> raw;
  std::string owned;
  std::string_view text;
  if (!readKernelFileForPreview(request, result, cancel)) return;
  if (request.bytes) {
    text = *request.bytes;
  } else {
    ArchiveInput* input = openPreviewInput(request);
    if (!input) return;
    const std::int64_t size = input->size();
    if (size < 0) return;
    if (size >= kLargeTextSize) {
      result.shown = prepared::LargeText{};
      return;
    }
    const auto length = static_cast<std::size_t>(size);
    raw = std::make_unique_for_overwrite<char[]>(length);
    if (!readInto(*input, raw.get(), length, cancel)) return;
    text = std::string_view(raw.get(), length);
  }

  std::string converted;
  // UTF-16 must be converted before the NUL check: a plain letter such as A is stored there as 41
  // 00 and would pass for binary data.
  if (decodeIfUtf16(text, converted)) {
    owned = std::move(converted);
    text = owned;
  }
  if (std::memchr(text.data(), '\0', std::min(text.size(), kTextProbeBytes)) != nullptr) return;
  std::string repaired;
  if (repairUtf8(text, repaired)) {
    owned = std::move(repaired);
    text = owned;
  }

  const SourceLanguage language =
      request.plain ? SourceLanguage{}
                    : languageFor(leafName(request.name), lowerExtension(request.name));
  if (!request.plain && language.lexer == kJsonLexer && !cancel.cancelled()) {
    // The lay-out works in place, so text still in raw or in the request's shared bytes is copied
    // first. The view is set again afterwards because a successful lay-out replaces the string's
    // storage.
    if (text.data() != owned.data()) owned.assign(text);
    layOutJson(owned, cancel);
    text = owned;
  }

  prepared::Text shownText;
  shownText.language = language;
  if (!measureLines(text, shownText, cancel)) return;
  // Kept for copies: the bytes a member arrived in when they are the text, else moved or copied
  // here on the worker.
  if (request.bytes && text.data() == request.bytes->data() && text.size() == request.bytes->size())
    shownText.text = request.bytes;
  else if (text.data() == owned.data() && text.size() == owned.size())
    shownText.text = std::make_shared<const std::string>(std::move(owned));
  else
    shownText.text = std::make_shared<const std::string>(text);
  // The view must move to the kept string before raw is released, and because owned may just have
  // been moved from.
  text = *shownText.text;
  raw.reset();
  std::string display;
  if (shownText.longestLine > kCutLinesAbove) {
    // Only the displayed copy gets the cuts; shownText.text keeps the uncut text. The lines are
    // measured again so that the lengths describe what the document holds.
    shownText.cuts = findDisplayCuts(text);
    display = withCuts(text, shownText.cuts);
    text = display;
    if (!measureLines(text, shownText, cancel)) return;
  }

  if (!request.loader) return;
  for (std::size_t done = 0; done < text.size();) {
    if (cancel.cancelled()) return;
    const std::size_t piece = std::min(kPreviewReadPiece, text.size() - done);
    if (request.loader->addData(text.data() + done, piece) != 0) return;
    done += piece;
  }
  // Handed over only after the last piece was accepted, so a partly filled document does not reach
  // the result.
  shownText.document = std::move(request.loader);
  result.shown = std::move(shownText);
}

std::shared_ptr<PreparedPreview> preparePreview(PreviewRequest& request,
                                                const CancelToken& cancel) {
  auto result = std::make_shared<PreparedPreview>();
  result->path = request.path;
  result->memberPath = request.location.memberPath;
  result->archivePath = request.location.location.archivePath;
  result->nesting = request.location.location.members;
  result->name = request.name;
  result->bytes = request.bytes;
  result->factsKey = request.factsKey;

  // This request asks only whether the item is an archive; nothing is read for display.
  if (request.checkMemberArchive) {
    result->inArchive = true;
    const ArchiveLocation& location = request.location.location;
    bool isArchive = false;
    if (!request.location.memberPath.empty())
      isArchive = isArchiveMember(location, request.location.memberPath, request.name);
    else if (location.members.empty())
      isArchive = probeArchive(request.path);
    if (isArchive)
      result->shown = prepared::ArchiveListing{};
    else
      result->shown = prepared::MemberContent{};
    return result;
  }

  if (request.needsFacts) {
    const FileStatus status = statPath(request.path, 1);
    if (status.exists && status.isDirectory) {
      const ExtraFileFacts extra = readExtraFileFacts(request.path);
      result->shown =
          prepared::Directory{extra.present && extra.isLink ? extra.linkTarget : wxString()};
      return result;
    }
    // Must be settled before previewKindOf, whose SVG, HTML and Markdown rows test it. A file of
    // exactly kRenderLimit bytes still counts as within; a missing one does not.
    request.withinRenderLimit = status.exists && status.size < kRenderLimit + 1;
  }
  if (!readKernelFileForPreview(request, *result, cancel)) return result;

  if (!request.isMember) {
    // A remembered answer saves the probe, and isArchiveFact is then left unset. Without one, the
    // probe's answer goes into the result. A kernel file already held as bytes has no input and
    // counts as no archive.
    if (request.knownArchive.has_value()) {
      if (*request.knownArchive) {
        result->shown = prepared::ArchiveListing{};
        return result;
      }
    } else {
      ArchiveInput* input = openPreviewInput(request);
      const bool isArchive = input && probeArchiveInput(request.path, input);
      result->isArchiveFact = isArchive;
      if (isArchive) {
        result->shown = prepared::ArchiveListing{};
        return result;
      }
    }
  }
  if (cancel.cancelled()) return result;

  // The text row always declines, so plain text takes the same path as a damaged font: picture
  // first, then source text.
  if (previewKindOf(request).prepare(request, *result, cancel) == KindPrepared::Settled)
    return result;
  if (cancel.cancelled()) return result;
  // A name that promises text can still hold a picture (no extension, a wrong one).
  if (prepareSniffedImage(request, *result, cancel) || cancel.cancelled()) return result;
  prepareSourceText(request, *result, cancel);
  return result;
}

}  // namespace tsl
