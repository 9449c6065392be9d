// The rows around a panel's view: the header that names the place (with the tree's expand
// buttons, the tab filter's count and the running operation), the notice strip below it, and
// the status rows under the view (the summary with the free space, or the tree's path field).
// The windows are children of the panel, owned by the toolkit's window tree; this keeps what
// they show. GUI thread only; owned by the panel, whose public calls it reads what to show
// from.
#pragma once

#include <wx/gdicmn.h>
#include <wx/font.h>
#include <wx/string.h>

#include <functional>
#include <vector>

class wxBoxSizer;
class wxContextMenuEvent;
class wxMouseEvent;
class wxButton;
class wxMenu;
class wxSizer;
class wxSizerItem;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

namespace tsl {

class Panel;

// Which part of the header path a copy takes.
enum class PathPart : int { Name = 0, FullPath = 1, ParentPath = 2 };

class PanelChrome {
 public:
  struct Hooks {
    // What the header names the place by now; only the panel knows what it shows.
    std::function<wxString()> title;
    // The header took up the place shown: free space and tabs follow.
    std::function<void()> headerUpdated;
  };
  PanelChrome(Panel& panel, Hooks hooks);

  // The panel's column with the header and the (hidden) notice strip; the view goes in at
  // viewPosition, the status rows below it.
  wxBoxSizer* buildColumn();
  static constexpr int viewPosition = 2;
  void buildStatusRows(wxWindow* viewWindow);
  wxBoxSizer* column() const { return column_; }
  // The label the free-space text goes into.
  wxStaticText* freeSpaceLabel() const { return freeLabel_; }

  void updateHeader();
  void applyHeaderColours();
  // The status row shows text (as the listing or content view reported it).
  void showStatus(const wxString& text);
  void updateStatusLine();
  void updateOperationLabel();
  void alignHeaderToScrollBar();
  void copyHeaderPath(PathPart part, bool spelledOut);
  // The header's copy menu for the shown path; nothing without a path.
  void fillHeaderMenu(wxMenu& menu);
  // A notice above the listing; empty hides the strip.
  void showNotice(const wxString& text);
  // The tree's path field shows the tree's cursor folder.
  void syncTreePath();
  // The tree's expand and collapse buttons show in the tree only, and the tree's path field
  // takes the summary's place.
  void showRowsForPresentation();
  // The status rows take the view's background.
  void colourStatusRows(wxWindow* viewWindow);
  void applyFontScale();
  void applySystemColours();
  void dpiChanged();

  // What the header and status rows show now.
  wxString headerText() const;
  wxString freeSpaceText() const;
  wxString filterStatusText() const;
  const wxString& statusText() const { return statusText_; }
  const wxString& noticeText() const { return noticeText_; }
  wxWindow* headerWindow() const { return header_; }

 private:
  void buildHeader();
  void updateFilterStatus();
  void onHeaderLeftDown(wxMouseEvent& event);
  void onHeaderContextMenu(wxContextMenuEvent& event);
  void onNoticePaint();
  void sizeNoticeStrip();

  Panel& panel_;
  Hooks hooks_;
  wxString statusText_;
  wxString noticeText_;
  // The strip's font and line height for the size it was last painted in: a search repaints it
  // with each step, and making the font and measuring a line each time costs more than the text.
  int noticePoints_ = -1;
  wxString noticeFace_;
  wxFont noticeFont_;
  int noticeLineHeight_ = 0;

  wxBoxSizer* column_ = nullptr;
  wxWindow* header_ = nullptr;
  wxStaticText* pathLabel_ = nullptr;
  wxButton* expandButton_ = nullptr;
  wxButton* collapseButton_ = nullptr;
  wxStaticText* filterLabel_ = nullptr;
  wxStaticText* operationLabel_ = nullptr;
  wxWindow* notice_ = nullptr;
  wxWindow* separator_ = nullptr;
  wxWindow* statusPanel_ = nullptr;
  wxStaticText* statusLabel_ = nullptr;
  wxStaticText* freeLabel_ = nullptr;
  wxWindow* treeStatusPanel_ = nullptr;
  wxTextCtrl* treeStatusField_ = nullptr;
  wxWindow* tabRule_ = nullptr;
  wxSizer* separatorRow_ = nullptr;
  wxSizer* statusRow_ = nullptr;
  wxSizer* treeStatusRow_ = nullptr;
  // The spacers that keep the rows clear of the listing's scroll bar, and their width now.
  std::vector<wxSizerItem*> spacers_;
  int lastMargin_ = -1;
  wxPoint treeFieldPress_;
};

}  // namespace tsl
