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

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

// The kind the name alone suggests, before anything is read.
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

struct PreparedPreview {
  enum Kind : std::int32_t {
    ArchiveListing = 0,
    MemberContent = 1,
    Directory = 2,
    Image = 3,
    IconFile = 4,
    Text = 5,
    LargeText = 6,
    Font = 7,
    Audio = 8,
    Media = 9,
    Shortcut = 10,
    HtmlText = 11,
    Table = 12,
    WebPage = 13,
    DirectoryCard = 14,
    Message = 15,
  };

  // How many lines have one length, for sizing a window to its text.
  struct LineLengthCount {
    std::int32_t length = 0;
    std::int64_t count = 0;
    friend bool operator==(const LineLengthCount&, const LineLengthCount&) = default;
  };

  std::int32_t kind = Message;
  wxString message = "No preview available";
  wxString path;
  wxString memberPath;
  wxString archivePath;
  std::vector<wxString> nesting;
  wxString name;
  std::shared_ptr<const std::string> bytes;
  bool inArchive = false;    // answers a member check: archivePath, nesting, memberPath
  std::int32_t subKind = 0;  // WebPage: the extension kind; MemberContent: 1 from a tar name
  wxString linkTarget;       // Directory
  std::optional<bool> isArchiveFact;  // probe answers for the facts cache
  std::optional<bool> isImageFact;
  PreviewFactsKey factsKey;
  wxImage image;
  wxImage scaledImage;
  ExifInfo exif;
  std::shared_ptr<const std::string> headBytes;
  std::int64_t sourceSize = 0;
  std::unique_ptr<TextDocumentLoader> document;  // Text: the filled loader
  SourceLanguage language;
  std::int32_t longestLine = 0;
  std::vector<LineLengthCount> lineLengths;
  std::unique_ptr<FontFile> font;
  AudioInfo audio;
  MediaInfo media;
  ShellLink shortcut;
  wxString targetTypeName;
  bool targetMissing = false;
  wxString html;
  CsvTable table;
  DirTotals totals;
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
