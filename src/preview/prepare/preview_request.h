// What the file view asks its preparation for and what comes back. The view decides a first
// kind from the name alone and describes the target in a PreviewRequest; the preparation reads
// and probes it off the GUI thread and fills a PreparedPreview whose kind names the view to
// build. Both are plain data: the request crosses to the worker in a shared record, the result
// comes back whole in a shared pointer.
#pragma once

#include "archive/archive_input.h"
#include "archive/content_ref.h"
#include "core/file_entry.h"
#include "formats/fonts/font_file.h"
#include "formats/media/audio_info.h"
#include "formats/media/media_info.h"
#include "formats/pictures/exif.h"
#include "formats/shortcuts/shell_link.h"
#include "formats/text/csv_table.h"
#include "jobs/plan_walk.h"
#include "formats/text/source_language.h"
#include "imageio/icon_directory.h"
#include "preview/prepare/display_cuts.h"

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace tsl {

class PreviewFactsCache;

// One version of one file, as the facts cache tells versions apart.
struct PreviewFactsKey {
  std::uint64_t identity = 0;  // 0: none, and then nothing is cached for it
  std::int64_t size = 0;
  std::int64_t mtime = kUnknownTime;  // milliseconds since 1970
  friend bool operator==(const PreviewFactsKey&, const PreviewFactsKey&) = default;
};

// The kind the name alone suggests, before anything is read. Everything else the program knows
// of a kind is its row in the kind table (preview_kinds.h), which has one row for each.
enum class ExtensionKind : int {
  Text = 0,
  CompressedTar = 1,
  Media = 2,
  Shortcut = 3,
  Font = 4,
  Image = 5,
  Svg = 6,
  Pdf = 7,
  Html = 8,
  Markdown = 9,
  Table = 10,
};
inline constexpr int kExtensionKindCount = 11;

// Where prepared text goes: a document the source view takes over as it is, so the GUI thread
// does not copy or convert the text again. The file view makes one on the GUI thread (over its
// styled-text control's loader) and the preparation fills it on the worker; destroying it
// releases what the editing component holds for it.
class TextDocumentLoader {
 public:
  virtual ~TextDocumentLoader() = default;
  // Appends bytes in order; 0 when they were taken, the editing component's status otherwise.
  virtual int addData(const char* data, std::size_t length) = 0;
};

// Files above this size are not rendered (HTML, Markdown, SVG) and not laid out (JSON).
inline constexpr std::uint64_t kRenderLimit = 0x2000000;
// Members above this size are not shown as tables.
inline constexpr std::uint64_t kTableLimit = 0x1000000;
// From this size on a file is shown by the large-text view, which maps it, and never read
// whole into the source view.
inline constexpr std::int64_t kLargeTextSize = 0x1000000;
// A NUL byte among this many first bytes makes the content binary.
inline constexpr std::size_t kTextProbeBytes = 8000;

struct PreviewRequest {
  wxString path;                             // the file on disk; for a member check the archive
  std::shared_ptr<const std::string> bytes;  // a member's whole content, shared with the view
  bool isMember = false;                     // the content is an archive member's bytes
  bool needsFacts = false;                   // nothing is known of the path yet
  bool checkMemberArchive = false;           // only: is the member at location an archive?
  ArchiveMember location;                    // member checks only
  wxString name;
  wxString extension;  // of name, lower case, without the dot
  bool plain = false;  // the view shows text as it is
  bool withinRenderLimit = true;
  bool pdfAllowed = false;
  bool withinTableLimit = true;
  std::optional<bool> knownArchive;  // the facts cache's answers
  std::optional<bool> knownImage;
  PreviewFactsKey factsKey;
  wxSize viewSize{0, 0};  // pictures are scaled to it
  std::unique_ptr<TextDocumentLoader> loader;
  // The file opened once, shared by the probes and the readers; inputOpened says it was tried.
  std::shared_ptr<ArchiveInput> input;
  bool inputOpened = false;

  ExtensionKind extensionKind() const;
};

// How many lines have one length, for sizing a window to its text.
struct LineLengthCount {
  std::int32_t length = 0;
  std::int64_t count = 0;
  friend bool operator==(const LineLengthCount&, const LineLengthCount&) = default;
};

// What a preparation found, one type per view that shows it: the file view visits the result
// with one handler per type and no catch-all, so a type prepared but never shown does not
// build.
namespace prepared {

// Listed by the archive listing; a member check found the member to be an archive itself.
struct ArchiveListing {};
// Read as content through the archive layer: a member, or a compressed file's own stream.
struct MemberContent {
  bool compressedStream = false;
};
// A folder whose totals are still to be counted.
struct Directory {
  wxString linkTarget;
};
// A folder with its totals counted.
struct DirectoryCard {
  wxString linkTarget;
  DirTotals totals;
};
struct Picture {
  wxImage image;
  wxImage scaledImage;  // when the view asked for a smaller one
  ExifInfo exif;
  std::shared_ptr<const std::string> headBytes;  // the file's first bytes, for the info panel
  std::int64_t sourceSize = 0;
};
// An icon file's pictures, decoded from the result's bytes.
struct IconSheet {
  IconSheetPictures pictures;
};
struct Text {
  std::unique_ptr<TextDocumentLoader> document;  // the filled loader
  SourceLanguage language;
  std::int32_t longestLine = 0;
  std::vector<LineLengthCount> lineLengths;
  // Where the document's very long lines were cut for the screen; longestLine and lineLengths
  // count the pieces.
  DisplayCuts cuts;
  // The document's text without the cuts, in UTF-8: what copies give, shared with the clipboard
  // rather than read back out of the control.
  std::shared_ptr<const std::string> text;
};
// A text too large to read whole: the large-text view maps the file.
struct LargeText {};
struct Font {
  std::unique_ptr<FontFile> font;
};
struct Audio {
  AudioInfo audio;
  wxImage cover;
};
struct Media {
  MediaInfo media;
  wxImage cover;
};
struct Shortcut {
  ShellLink link;
  wxString targetTypeName;
  bool targetMissing = false;
  wxImage icon;
};
// A page for the light HTML pane. ownPage: the program's own (rendered Markdown), which has no
// colours and takes the theme's.
struct HtmlText {
  wxString html;
  bool ownPage = false;
  // Set when html holds only the page's beginning: the whole, in UTF-8, for the web page, which
  // lays it out in its own process. The program's own page is its body alone.
  std::shared_ptr<const std::string> wholePage;
};
struct Table {
  CsvTable table;
};
// A PDF for the web page's PDF viewer.
struct PdfDocument {};
struct Message {
  wxString text = "No preview available";
};

}  // namespace prepared

using PreparedKind =
    std::variant<prepared::Message, prepared::ArchiveListing, prepared::MemberContent,
                 prepared::Directory, prepared::DirectoryCard, prepared::Picture,
                 prepared::IconSheet, prepared::Text, prepared::LargeText, prepared::Font,
                 prepared::Audio, prepared::Media, prepared::Shortcut, prepared::HtmlText,
                 prepared::Table, prepared::PdfDocument>;

// The position of Kind among the prepared types, as shown.index() gives it.
template <class Kind, class Variant = PreparedKind>
inline constexpr std::size_t kPreparedIndex = std::variant_size_v<Variant>;
template <class Kind, class... Types>
inline constexpr std::size_t kPreparedIndex<Kind, std::variant<Types...>> = [] {
  constexpr bool same[] = {std::is_same_v<Kind, Types>...};
  for (std::size_t i = 0; i < sizeof...(Types); ++i)
    if (same[i]) return i;
  return sizeof...(Types);
}();

struct PreparedPreview {
  using LineLengthCount = tsl::LineLengthCount;

  // What was found and the data its view is built from.
  PreparedKind shown;
  wxString path;
  wxString memberPath;
  wxString archivePath;
  std::vector<wxString> nesting;
  wxString name;
  std::shared_ptr<const std::string> bytes;
  bool inArchive = false;             // answers a member check: archivePath, nesting, memberPath
  std::optional<bool> isArchiveFact;  // probe answers for the facts cache
  std::optional<bool> isImageFact;
  PreviewFactsKey factsKey;

  template <class Kind>
  bool is() const {
    return std::holds_alternative<Kind>(shown);
  }
  template <class Kind>
  Kind& as() {
    return std::get<Kind>(shown);
  }
  template <class Kind>
  const Kind& as() const {
    return std::get<Kind>(shown);
  }
  // A line shown above the content saying why it is not what the file's kind shows (an SVG
  // whose drawing failed, shown as its source); empty for none.
  wxString notice;
  // A message card with text.
  void showMessage(const wxString& text) { shown = prepared::Message{text}; }
};

// A new shared copy of bytes.
std::shared_ptr<const std::string> shareBytes(const std::string& bytes);

// The lower-case extension of a file name, without the dot; empty when the name has none (a
// leading dot only starts a hidden name).
wxString lowerExtension(const wxString& name);

// The parts of a request the file view makes from what it knows, without any window: a local
// entry (facts not valid: the preparation finds them), a member's bytes held in memory, or the
// question whether a member is itself an archive. The view then adds its client size and, where
// documentLoaderWanted says so, a loader of its styled-text control.
PreviewRequest requestForEntry(const wxString& path, const wxString& name, const EntryFacts& facts,
                               bool plain, bool pdfAllowed, const PreviewFactsCache* cache);
PreviewRequest requestForMemberBytes(const std::string& bytes, const wxString& memberName,
                                     const wxString& displayPath, bool plain, bool pdfAllowed);
PreviewRequest requestForMemberCheck(const ArchiveLocation& location, const wxString& memberPath,
                                     const wxString& name);
// The preparation may end in text: always when nothing is known of the file yet, else unless
// the name settles a kind that never is.
bool documentLoaderWanted(const PreviewRequest& request);

}  // namespace tsl
