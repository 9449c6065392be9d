// A read-only view of a text file of any size, with syntax colouring. The file is mapped (or,
// for an archive member, read from the buffer it is being extracted into) and the styled-text
// control only ever holds one window of it: a quick window of about 32 KiB put in at once and
// a full window of about 64 KiB built by a TextWindowJob, which then replaces it. The view's own
// scroll bar stands for the whole file; the control's is switched off.
//
// The windows are small (tens of KiB) because the control wraps words: it lays out every line
// of what it holds, in idle time and at once for a jump to the end, and a window of megabytes
// kept the GUI thread busy for seconds. A window this size it wraps within a few tens of
// milliseconds, and a new one is built in the background long before the view reaches an edge.
//
// Its host (the file view) creates it, calls openFile or openBuffer, and on each progress of a
// member still arriving calls openBuffer again until it succeeds and followBuffer afterwards.
// Search hits are shown with revealRange; offsets everywhere are file offsets in bytes. The
// control holds a window decoded as the text's first bytes tell (UTF-16, else UTF-8 with stray
// bytes read as Windows-1252), and each window keeps where its positions lie in the file.
#pragma once

#include "core/font_zoom.h"
#include "textview/styled_text.h"
#include "textview/text_window_job.h"
#include "textview/whole_text_copy.h"

#include <wx/string.h>
#include <wx/window.h>

#include <cstdint>
#include <functional>
#include <memory>

class wxScrollBar;
class wxScrollEvent;
class wxStyledTextCtrl;
class wxStyledTextEvent;

namespace tsl {

class ContentBuffer;
class MappedFile;

// A window of a text's bytes, cut on line boundaries where a line feed lies within reach.
struct TextWindow {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const TextWindow&) const = default;
};

// The window of width bytes centred on offset (halfWidth before it), moved inside 0..size and
// widened to the nearest line feeds no further than reach beyond each edge, where an edge
// without one is kept off the middle of a character. Line feeds and characters are those of
// encoding (UTF-16 code units lie at even offsets). Reads at most reach bytes on either side,
// under the mapped-read guard; a fault is reported through readFailed when the bytes fault.
TextWindow computeTextWindow(const char* data, std::int64_t size, std::int64_t offset,
                             std::int64_t halfWidth, std::int64_t width, std::int64_t reach,
                             bool* readFailed = nullptr,
                             TextEncoding encoding = TextEncoding::Utf8);

class LargeTextView : public wxWindow {
 public:
  static constexpr std::int64_t kQuickHalf = 16384;
  static constexpr std::int64_t kQuickWidth = 32768;
  static constexpr std::int64_t kFullHalf = 32768;
  static constexpr std::int64_t kFullWidth = 65536;
  // A line longer than this at a window's edge is cut there.
  static constexpr std::int64_t kSnapReach = 16384;
  static constexpr std::int64_t kEdgeDistance = 16384;
  static constexpr std::int64_t kBinaryProbe = 8000;
  static constexpr int kScrollRange = 1 << 30;
  static const char* const kChangedOnDiskText;

  struct Intent {
    // Where the view goes once the bytes around offset are in.
    enum Kind { KeepTop, OffsetAtTop, ShowEnd, SelectAndCentre };
    Kind kind = KeepTop;
    std::int64_t offset = 0;
    std::int64_t length = 0;
  };

  LargeTextView(wxWindow* parent, FontScope fontArea, bool plain);
  ~LargeTextView() override;

  // False when the file cannot be mapped, is empty or has a NUL in its first 8000 bytes that
  // is not part of a hole (see hasNulOutsideHoles).
  bool openFile(const wxString& path, const wxString& name);
  // False while fewer than 8000 bytes arrived of a member not yet complete, when the buffer
  // has spilled already, or for binary bytes. Call again on the buffer's next progress.
  bool openBuffer(std::shared_ptr<ContentBuffer> buffer, const wxString& name);
  // Takes in what arrived since the last call; for the buffer's progress after openBuffer.
  void followBuffer();
  // Takes in lines appended to the file since it was mapped (a file that shrank shows why it
  // cannot be read instead); for the host's notice that the shown file changed.
  void followFile();
  // Shows offset..offset+length selected and centred; ignored outside the file.
  void revealRange(std::int64_t offset, std::int64_t length);
  void clearSelection();

  std::function<void(std::int64_t)> onCaretOffset;
  // A notice for the window's title while the whole text is copied, and why a copy copied
  // nothing; empty once there is nothing to say.
  std::function<void(const wxString&)> onNotice;

  // Ctrl+A selects the whole text, not only the window the control holds, and starts reading
  // it on a worker, which offers it as the primary selection once read. Ctrl+C (or
  // Ctrl+Insert) then copies it whole, as soon as it is read, or nothing with a notice saying
  // why. Esc stops a copy under way. For the host and tests, as the keys do.
  void selectWholeText();
  bool wholeTextSelected() const { return wholeSelected_; }
  void copyWholeText();
  bool copyingWholeText() const { return copyJob_ != nullptr && copyAsked_; }
  bool stopCopyingWholeText();

  // The bytes a search reads: the mapping or the member's buffer, kept alive by owner. Data is
  // null when nothing can be read (nothing shown, or the file changed on disk). Mapped bytes
  // may fault when the file is cut short and must be read under the mapped-read guard.
  struct SearchableBytes {
    std::shared_ptr<const void> owner;
    const char* data = nullptr;
    std::int64_t size = 0;
    bool mapped = false;
    TextEncoding encoding = TextEncoding::Utf8;
  };
  SearchableBytes searchableBytes() const;

  // What the view shows, for its host and for tests.
  wxStyledTextCtrl* textControl() const { return text_; }
  wxScrollBar* scrollBar() const { return scrollBar_; }
  std::int64_t size() const { return size_; }
  std::int64_t windowStart() const { return windowStart_; }
  std::int64_t windowEnd() const { return windowEnd_; }
  bool loadPending() const { return loadPending_; }
  bool showsFullWindow() const { return !shown_.empty(); }
  bool followingTail() const { return followTail_; }
  // File offsets of the first and the last line on screen.
  std::int64_t topOffset() const;
  std::int64_t bottomOffset() const;

 private:
  void moveTo(std::int64_t offset, Intent intent);
  void showQuick(std::int64_t offset, Intent intent);
  void requestFull(std::int64_t offset, Intent intent, bool force);
  void onWindowLoaded(const std::shared_ptr<TextWindowJob::Result>& result);
  void applyIntent(Intent intent);
  void recentreIfNearEdge();
  void syncScrollBar();
  void chooseLanguage(const wxString& name);
  void applyLanguage();
  void updateLineNumbers();
  void wrapLinesUpTo(std::int64_t longestLine);
  bool checkFileShrunk();
  void showChangedOnDisk();
  bool nearInnerEdge(std::int64_t offset) const;
  void updateFollowTail();
  void showGrowth();
  void giveControlEmptyDocument();
  bool showsSomething() const;
  bool detectEncodingAndBinary(const char* data, std::int64_t size);
  // File offset of a position of the control's text, and the position of a file offset.
  std::int64_t fileOffsetAt(std::int64_t position) const;
  int positionAt(std::int64_t fileOffset) const;

  void onScroll(wxScrollEvent& event);
  void onUpdateUi(wxStyledTextEvent& event);
  void onKeyDown(wxKeyEvent& event);
  void onWholeCopyDone(const std::shared_ptr<WholeTextCopyJob::Result>& result);
  void startReadingWholeText();
  // The selection of the whole text ended, or the text changed: what was read of it goes, and
  // so does a reading no copy waits for.
  void endWholeSelection();
  void putWholeTextOnClipboard();
  void notice(const wxString& text);

  std::shared_ptr<MappedFile> mapped_;
  std::shared_ptr<ContentBuffer> buffer_;
  wxString path_;
  wxStyledTextCtrl* text_ = nullptr;
  wxScrollBar* scrollBar_ = nullptr;
  FontScope fontArea_;
  bool plain_;
  const char* data_ = nullptr;
  std::int64_t size_ = 0;
  std::int64_t windowStart_ = 0;
  std::int64_t windowEnd_ = 0;
  TextEncoding encoding_ = TextEncoding::Utf8;
  WindowOffsets offsets_;
  bool busy_ = false;
  bool followTail_ = false;
  wxStyledTextCtrl* loaderControl_ = nullptr;
  SourceLanguage language_;
  LoadedDocument shown_;
  bool loadPending_ = false;
  std::int64_t pendingStart_ = 0;
  std::int64_t pendingEnd_ = 0;
  Intent pendingIntent_;
  bool viewMoved_ = false;
  int lastTopDocLine_ = -1;
  struct ShownState {
    std::int64_t top = -1;
    std::int64_t bottom = -1;
    int position = -1;
    int thumb = -1;
    bool operator==(const ShownState&) const = default;
  };
  ShownState lastLogged_;
  TextWindowJobs jobs_;
  bool wholeSelected_ = false;
  // Whether Ctrl+C waits for the reading under way: its progress is shown then.
  bool copyAsked_ = false;
  // The whole text once read, for as long as it stays selected.
  std::shared_ptr<const std::string> wholeText_;
  std::unique_ptr<WholeTextCopyJob> copyJob_;
};

}  // namespace tsl
