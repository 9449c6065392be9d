// A hex dump of one byte source: 16 bytes a row, an address, the bytes in hex and as
// characters. Only the visible rows are formatted and drawn, so a source of any size (also
// above 4 GiB) scrolls at once. A panel shows one as its hex presentation and the hex viewer
// window hosts one. The view never changes the bytes.
//
// GUI thread only. Nothing here waits for a file system: the file is opened and mapped, its rows
// are read, and its bytes are searched (also the quick look around the cursor while a pattern is
// typed), on threads nobody waits for, which one that stops answering may hold as long as it
// likes. Each shares what it reads (the path, or the source) and reports through a link the view
// cuts when it gives the work up, shows anything else or goes, so a late result is dropped. The
// paint draws only bytes a reader thread has already copied into memory, in blocks around the
// rows on screen; rows not read yet are drawn as such and drawn again when their bytes come.
//
// Files the kernel makes up as they are read (/proc, /sys, ...) are read whole, up to a bound,
// by the bounded reader, never mapped: their sizes say nothing of their lengths.
#pragma once

#include "core/byte_source.h"
#include "core/font_zoom.h"
#include "views/content_view.h"

#include <wx/font.h>
#include <wx/window.h>

#include <utility>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tsl {

class HexRowReader;
class HexSearchJob;
class OwnerLink;

class HexView : public wxWindow, public ContentView {
 public:
  // One end of a mark drawn with the mouse: a character cell of the drawn rows.
  struct MarkCell {
    std::int64_t row = -1;    // -1: no mark
    std::int32_t column = 0;  // 0 … columns; columns means after the last character
    bool operator==(const MarkCell&) const = default;
  };

  // The quick look around the cursor that the search dialog runs as the user types.
  struct ProbeResult {
    std::int32_t found = 0;  // 0 not found, 1 at or after the cursor, 2 only before it
    std::int64_t offset = -1;
    bool aheadCoversRest = false;    // the look ahead reached the last possible start
    bool behindCoversStart = false;  // the look behind reached offset 0
  };

  // A panel makes its view with the panels' font area, the hex viewer window with the hex
  // views' area.
  HexView(wxWindow* parent, FontScope scope);
  ~HexView() override;

  // ContentView: a local file is mapped (a kernel file read) and shown; an archive member shows "No file
  // selected" (a panel would otherwise start extracting at every cursor move); an invalid
  // reference clears the view.
  wxWindow* window() override { return this; }
  int presentationCode() const override;
  void applyFontScale() override;
  void show(const ContentRef& content) override;

  // Shows a source (null shows "Cannot open file"); the view takes it. Ends a running search.
  void setSource(std::unique_ptr<ByteSource> source, const wxString& name);
  // Maps the file at path in the background and shows it once mapped; meanwhile the view is
  // empty and shows pendingText. An empty path shows "No file selected" at once.
  void showPath(const wxString& path, const wxString& pendingText = wxString());
  // No source, pendingText in the middle of the view; ends an opening or a search.
  void showPending(const wxString& pendingText);
  // A file given to showPath is still being opened.
  bool opening() const { return openingLink_ != nullptr; }
  // Where showPath's worker gets the bytes of a path; tests stand in a file system that does
  // not answer. Never called on the GUI thread.
  using Opener = std::function<std::unique_ptr<ByteSource>(const std::string& path)>;
  void setOpener(Opener opener) { opener_ = std::move(opener); }
  // The source grew (a member still arriving): take its new size, keeping the end in view
  // when it was.
  void updateSize();
  // Natural width (every column) by up to 40 rows (40 while a file is opened); the hex viewer
  // window sizes itself by it.
  wxSize preferredSize() const;
  // The height of one row of bytes, in pixels.
  int rowHeight() const { return lineHeight_; }
  // Puts the cursor on offset, clamped to the bytes, and scrolls it into view.
  void goToOffset(std::int64_t offset);
  // Ignored outside the bytes; scroll brings a cursor outside the page to its middle.
  void setCursor(std::int64_t offset, bool scroll, int length);

  // The look of 4 MiB each way around the cursor, in the background; done runs here with its
  // result unless another look, stopProbe or a new source comes first. search() uses the
  // last result.
  void startProbe(const std::vector<std::uint8_t>& pattern,
                  std::function<void(const ProbeResult&)> done);
  void stopProbe();
  // 0: found and shown at once; 1: nothing to do (the caller beeps); 2: a background search
  // began (the result arrives through the status callback and the cursor). Answers at once only
  // from a finished look for this pattern at this cursor.
  int search(const std::vector<std::uint8_t>& pattern, bool forward);
  // Repeats the last found pattern from one byte past (or before) the cursor, with wrap.
  void searchAgain(bool forward);
  // True when a background search was running and is now stopped.
  bool cancelSearch();
  void beginBackgroundSearch(const std::vector<std::uint8_t>& pattern, bool forward,
                             std::int64_t start, bool wrap);
  const std::vector<std::uint8_t>& lastPattern() const { return lastPattern_; }
  bool searchRunning() const { return searchRunning_; }

  // The marked bytes, or the cursor byte without a mark; false when there is neither.
  bool markedRange(std::int64_t& first, std::int64_t& last);
  // Asks how to copy the marked range and puts it on the clipboard.
  void copyMarkedRange();
  wxString addressRangeText(std::int64_t first, std::int64_t last) const;

  // What tests and hosts read of the state.
  std::int64_t cursor() const { return cursor_; }
  std::int32_t cursorLength() const { return cursorLength_; }
  std::int64_t topRow() const { return topRow_; }
  std::int64_t sourceSize() const { return size_; }
  bool wideAddresses() const { return wideAddresses_; }
  const wxString& statusText() const { return statusText_; }
  int pageRows() const;
  std::int64_t rowCount() const { return rows_; }
  // Row r as it is drawn (address, hex and characters); empty outside the rows, once the bytes
  // cannot be read, and while they are not read yet (asking starts reading them).
  wxString rowText(std::int64_t row);
  // Where the character cell of row r and column c is drawn, in client pixels.
  wxRect cellRect(std::int64_t row, int column) const;

  // Set by the host: the status texts of searches and go-to ("Searching…" while a background
  // search runs, "Search wrapped", or empty).
  std::function<void(const wxString&)> onStatus;
  // Set by the host: the shown file changed on disk; called after the paint that noticed it.
  std::function<void(const wxString&)> onSourceChanged;
  // Set by the host: a file given to showPath is shown (or the view says it cannot open it).
  std::function<void()> onOpened;

 private:
  // Members follow the documented order; the implementation adds what it needs below them.
  // Shared with the search workers, which may outlive the view.
  std::shared_ptr<ByteSource> source_;
  wxString name_;
  wxString statusText_;
  bool sourceLost_ = false;
  wxFont font_;
  wxFont boldFont_;
  FontScope fontScope_;
  const std::uint8_t* data_ = nullptr;
  std::int64_t size_ = 0;
  std::int64_t rows_ = 0;
  bool wideAddresses_ = false;
  double charWidth_ = 8.0;
  std::int32_t lineHeight_ = 16;
  std::int32_t margin_ = 6;
  std::int64_t topRow_ = 0;
  std::int64_t cursor_ = -1;
  MarkCell markAnchor_;
  MarkCell markEnd_;
  std::int32_t cursorLength_ = 1;
  std::int32_t scrollX_ = 0;
  std::int32_t wheelRemainderY_ = 0;
  std::int32_t wheelRemainderX_ = 0;
  bool searchRunning_ = false;
  std::vector<std::uint8_t> lastPattern_;
  std::unique_ptr<HexSearchJob> searchJob_;
  std::unique_ptr<HexSearchJob> probeJob_;
  // The last finished look and what it was for.
  struct ProbeMemo {
    std::vector<std::uint8_t> pattern;
    std::int64_t cursor = -1;
    ProbeResult result;
  };
  std::optional<ProbeMemo> probeMemo_;
  std::shared_ptr<OwnerLink> openingLink_;
  Opener opener_;
  // Blocks of the source that the row reader has copied; the paint reads nothing else. A
  // block cut short by a source still arriving is read again once the source grows.
  struct CachedBlock {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    bool complete = false;
  };
  std::map<std::int64_t, CachedBlock> blocks_;
  std::unique_ptr<HexRowReader> rowReader_;
  // Counts sources shown, so a block read for an earlier one is dropped.
  std::uint64_t sourceGeneration_ = 0;

  // Geometry.
  int columns() const { return wideAddresses_ ? 88 : 80; }
  int hexStart() const { return wideAddresses_ ? 20 : 12; }
  int charStart() const { return wideAddresses_ ? 71 : 63; }
  int rowWidth() const;
  std::int64_t maxTopRow() const;
  int maxScrollX() const;
  int pixelOfColumn(double column) const;
  void measureFont();
  void updateScrollbars();
  // Clamp, and refresh only when the value changed.
  void scrollToRow(std::int64_t row);
  void scrollToX(int x);

  // The byte at offset when the row reader has brought it; never reads the source.
  std::uint8_t cachedByte(std::int64_t offset, bool& available) const;
  // The rows' blocks the paint needs, then those just after and before them, to the reader.
  void requestBlocks(std::int64_t firstRow, std::int64_t endRow);
  void blockArrived(std::uint64_t generation, std::int64_t index,
                    std::shared_ptr<const std::vector<std::uint8_t>> bytes, bool lost);
  void startRowReader();
  void loseSource(bool refresh);
  // Formats row r into line (at least 160 bytes) and returns its length: 0 outside the rows or
  // once the source is lost, -1 while the row's bytes are not read yet.
  int formatRow(std::int64_t row, char* line, std::size_t capacity) const;
  void clearForNewSource();
  void abandonSearch();
  void dropOpening();

  // Events.
  void onPaint(wxPaintEvent& event);
  void onSize(wxSizeEvent& event);
  void onKeyDown(wxKeyEvent& event);
  void onMouseWheel(wxMouseEvent& event);
  void onScroll(wxScrollWinEvent& event);
  void onLeftDown(wxMouseEvent& event);
  void onMotion(wxMouseEvent& event);
  void onLeftUp(wxMouseEvent& event);

  // Marks.
  bool markEmpty() const;
  std::pair<MarkCell, MarkCell> orderedMark() const;
  MarkCell cellAt(const wxPoint& point) const;
  int byteOfColumn(std::int64_t column) const;
  // The low and high byte of row r under the mark; (0, 0) outside it.
  std::pair<int, int> markedBytesInRow(std::int64_t row) const;
  // Column span of the mark on row r, before clipping to the row's text; lo == hi for none.
  std::pair<int, int> markedColumnsInRow(std::int64_t row) const;

  // Search.
  bool requireWholeSource();
  // Pages the background scan has passed may be handed back to the page cache.
  bool sourceIsMappedFile() const;
  void showMatch(const std::vector<std::uint8_t>& pattern, std::int64_t offset, bool wrapped);
  void reportNotFound();
  void sendStatus(const wxString& text);
};

}  // namespace tsl
