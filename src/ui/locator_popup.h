// The locator: typing in a panel opens a small popup at the panel's bottom-right corner that
// shows the query above a list of matching candidates and takes the panel to the one chosen.
//
// It works in one of three modes, fixed by what the panel hands over:
// - path mode (an archive listing): the query is a path; its directory part is resolved and
//   listed through the panel's locator source and its last part filters that directory;
// - names-only mode (a local listing): the whole query filters the names of the panel's own
//   directory, "/" being an ordinary character;
// - tree mode (a directory tree handing over its nodes): the query filters the nodes by name,
//   or by path below the tree's root.
// A partly matching query is completed in place: the text after the caret is the completion,
// shown dim, which becomes typed as the user goes on typing it, presses "/" or moves to the end.
#pragma once

#include "ui/driven_popup.h"
#include "ui/locator_source.h"

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

#include <functional>
#include <memory>
#include <vector>

class wxMouseEvent;
class wxPaintEvent;

namespace tsl {

// A directory node of a tree, handed over to the locator; the first one is the tree's root.
struct LocatorNode {
  wxString name;
  wxString path;
};

class LocatorPopup : public DrivenPopup {
 public:
  // (true, directory, name) for the chosen candidate; (false, "", "") when dismissed.
  using DoneCallback = std::function<void(bool, const wxString&, const wxString&)>;

  struct Candidate {
    wxString label;
    bool isDirectory = false;
    wxString fullPath;  // the node's path in tree mode; empty otherwise
    wxString key;       // what the query is matched against, lower-cased
  };

  // source may be null (a tree hands over none). dirsOnly lists directories only; namesOnly
  // filters the names of the source's base directory with the whole query.
  LocatorPopup(wxWindow* parent, std::unique_ptr<LocatorSource> source, bool dirsOnly,
               const std::vector<LocatorNode>& nodes, bool namesOnly, const wxColour& accent,
               DoneCallback onDone);
  ~LocatorPopup() override;

  // The character that opened the locator.
  void startQuery(wxUniChar character);
  // Matches, sizes itself, sits inside the anchor's bottom-right corner and shows itself.
  void popupAt(wxWindow* anchor);

  void typeCharacter(wxUniChar character);
  void backspace();
  void caretToEnd();
  void selectPrevious();
  void selectNext();
  void acceptSelection();
  void dismiss() override;

  // The query with the completion after the caret.
  const wxString& query() const { return query_; }
  int caret() const { return caret_; }
  wxString completion() const { return query_.Mid(std::size_t(caret_)); }
  const std::vector<Candidate>& candidates() const { return candidates_; }
  int selected() const { return selected_; }
  int firstVisible() const { return firstVisible_; }
  int visibleRows() const { return visibleRows_; }
  int scrollbarWidth() const { return scrollbarWidth_; }
  int rowHeight() const { return rowHeight_; }
  int listTop() const { return listTop_; }
  int charWidth() const { return charWidth_; }
  int textLeft() const { return textLeft_; }
  bool queryValid() const { return queryValid_; }
  const wxString& resolvedDirectory() const { return resolvedDir_; }

 private:
  struct TreeItem {
    wxString label;
    wxString keyPath;
    wxString keyName;
  };

  bool pathMode() const { return !treeMode_ && !namesOnly_; }
  bool backslashIsSeparator() const { return backslashSeparates(source_.get()); }
  void recompute();
  void matchTree();
  void afterTyping();
  void offerCompletion(const Candidate& candidate);
  wxString queryUpToLastSeparator() const;
  void ensureVisible();
  void finish(bool accepted, const wxString& directory, const wxString& name);
  void updateLayout();
  void placeNearAnchor();
  int lineThickness(bool always) const;
  void onPaint(wxPaintEvent& event);
  void onMouse(wxMouseEvent& event);
  void onWheel(wxMouseEvent& event);

  std::unique_ptr<LocatorSource> source_;
  bool dirsOnly_;
  bool namesOnly_;
  std::vector<LocatorNode> nodes_;
  wxString rootPath_;
  std::vector<TreeItem> treeItems_;
  bool treeMode_ = false;
  wxColour accent_;
  DoneCallback onDone_;
  bool finished_ = false;
  int lastMouseX_ = 0;
  int lastMouseY_ = 0;
  wxString query_;
  int caret_ = 0;
  wxString resolvedDir_;
  wxString partialName_;
  bool resolvedOk_ = false;
  bool queryValid_ = false;
  std::vector<Candidate> candidates_;
  int selected_ = 0;
  int firstVisible_ = 0;
  int wheelRemainder_ = 0;
  int visibleRows_ = 0;
  wxString listedDir_;
  bool listedResolvedOk_ = false;
  bool haveListing_ = false;
  bool listingOk_ = false;
  std::vector<Candidate> listing_;

  int anchorX_ = 0;
  int anchorY_ = 0;
  int anchorWidth_ = 0;
  int anchorHeight_ = 0;
  wxFont font_;
  int charWidth_ = 8;
  int rowHeight_ = 16;
  int textLeft_ = 0;
  int listTop_ = 0;
  int scrollbarWidth_ = 0;
};

}  // namespace tsl
