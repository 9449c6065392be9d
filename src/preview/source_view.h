// The file view's source pane: a read-only styled-text control with line numbers, word wrap (up
// to a size) and syntax colours, and a minimap beside it when there is room. The text arrives as a document
// the preview worker already filled; the pane only adopts it, so a large file is never copied
// or converted on the GUI thread. A pane is kept and given the next document while the view
// moves from one text file to the next.
//
// GUI thread only.
#pragma once

#include "core/font_zoom.h"
#include "preview/prepare/display_cuts.h"
#include "preview/prepare/preview_request.h"
#include "textview/minimap.h"
#include "ui/clipboard.h"

#include <wx/panel.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxStyledTextCtrl;

namespace tsl {

// What the window size for a text is worked out from, in pixels of the window showing it.
struct SourceMetrics {
  int charWidth = 1;     // of "0" in the default style
  int lineHeight = 1;    // of one row
  int marginWidth = 0;   // the line numbers
  int available = 0;     // the widest the text may make its window
  int minimapFrom = 0;   // from this width on the minimap shows beside the text
  int minimapWidth = 0;  // and takes this much of it
};

// A window is sized for lines of this many columns at least and at most; longer lines wrap.
inline constexpr int kSourceMinColumns = 80;
inline constexpr int kSourceMaxColumns = 150;
// Short texts still get a window of this many rows.
inline constexpr std::int64_t kSourceMinRows = 15;
// Words wrap in a text no larger than this: the control lays out every line it wraps, in idle
// time and at once for a jump to the end, and a larger text kept the GUI thread busy for
// seconds. Lines past these sizes rarely need wrapping, and the horizontal scroll bar reaches
// along those that do.
inline constexpr std::int64_t kSourceWrapBytes = 262144;
inline constexpr std::int64_t kSourceWrapLines = 8000;

// Whether a text of this many bytes and lines is wrapped.
bool sourceWraps(std::int64_t bytes, std::int64_t lines);

// Wide enough for the longest line (within the columns above, never beyond the available
// width), with the minimap's width added once the text reaches it; tall enough for the rows the
// lines wrap into at that width. Counted over the histogram of line lengths, so its cost does
// not grow with the number of lines.
wxSize sourceViewSize(const SourceMetrics& metrics, std::int32_t longestLine,
                      const std::vector<PreparedPreview::LineLengthCount>& lineLengths);

// The widest a text may make the window showing view: three quarters of the window a viewer
// window stands over, or the work area of view's display less room at its sides.
int availableSourceWidth(const wxWindow* view);

class SourcePane : public wxPanel {
 public:
  // onClick gets the caret's offset in the text after every left click into it.
  SourcePane(wxWindow* parent, std::function<void(std::int64_t caret)> onClick);

  wxStyledTextCtrl* control() const { return control_; }
  MiniMapPane& miniMap() { return miniMap_; }

  // Takes over document (one reference, from the loader that built it; null for an empty text)
  // and shows it from the top, coloured for language and read-only. cuts: where its long lines
  // were cut for the screen; a copy of the text drops them again, and the line numbers, which
  // would count the pieces, are not shown while there are any.
  // text: the document's text without the cuts, which copies give (read back out of the
  // control when null).
  void showDocument(void* document, const SourceLanguage& language, FontScope scope,
                    DisplayCuts cuts = {}, std::shared_ptr<const std::string> text = {});
  // Where the shown text's long lines are cut: positions in the control are positions on
  // screen, and searches and copies go by the text's own offsets.
  const DisplayCuts& cuts() const { return cuts_; }
  // The measures of the text now shown, with the available width given.
  SourceMetrics metrics(int available) const;

  // Ctrl+A: selects the whole text and offers it as the primary selection. Ctrl+C and
  // Ctrl+Insert: copies the selection. Both give the text's own bytes and line ends, the line
  // feeds put in at the cuts dropped, served from the text kept for it: no text of megabytes is
  // converted or copied on the GUI thread.
  void selectWholeText();
  bool copySelection();

 private:
  // The text between two positions in the control, the line feeds put in at the cuts dropped.
  SharedUtf8Text textBetween(int from, int to) const;
  // The selection's text; a rectangle's rows each end in a line feed.
  SharedUtf8Text selectedText() const;
  void offerSelectionAsPrimary();

  wxStyledTextCtrl* control_;
  MiniMapPane miniMap_;
  DisplayCuts cuts_;
  std::shared_ptr<const std::string> text_;
  int loggedFirst_ = -1;
  int loggedLast_ = -1;
  int loggedCount_ = -1;
};

}  // namespace tsl
