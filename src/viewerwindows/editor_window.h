// The built-in text editor: one file at a time in a styled-text control with line numbers,
// syntax colours and a minimap, written back safely in the encoding it was read in, never
// losing unsaved work or a byte of the file without asking.
#pragma once

#include "archive/content_ref.h"
#include "core/codec.h"
#include "textview/minimap.h"
#include "textview/replace_dialog.h"
#include "textview/text_search.h"
#include "ui/popup_window.h"
#include "ui/text_search_dialog.h"

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class wxButton;
class wxStyledTextCtrl;
class wxStyledTextEvent;

namespace tsl {

class EditorFunctionBar;

// What the file on disk was when the editor last read or wrote it; a save over a file that no
// longer matches asks first, since another program changed it in between.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};
// Follows symbolic links, as the save does; nothing when the file cannot be examined.
std::optional<FileIdentity> identifyFile(const wxString& path);

class EditorWindow : public PopupWindow, public TextSearchTarget, public TextReplaceTarget {
 public:
  static inline const wxColour accentColour{60, 166, 196};
  // Larger files are refused: the control keeps the whole text in memory, twice with undo.
  static constexpr std::uint64_t kMaxEditBytes = 32ull * 1024 * 1024;
  // Files with a longer line are refused too: the control measures every character of a line
  // it shows, all at once and on the GUI thread, whatever part of the line is in view; a line
  // of millions of characters held the whole program for half a minute.
  static constexpr std::size_t kMaxEditLineBytes = 32 * 1024;

  explicit EditorWindow(wxWindow* parent);
  ~EditorWindow() override;

  // Loads the file and shows the window; when loading fails the window stays as it was and
  // the failure has been reported. A file of more than a megabyte is read on a thread: the
  // window shows (or the failure is reported, and a window that never showed closes) once it
  // is in, after edit returned.
  void edit(const wxString& path, const wxString& name);
  // The same for a file on disk; a reference without a path on disk opens nothing.
  void edit(const ContentRef& content) {
    if (!content.localPath.empty()) edit(content.localPath, content.name);
  }
  // A file given to edit is still being read.
  bool isLoading() const { return load_ != nullptr; }
  // Asks about unsaved changes; true when the window may close (or take another file).
  bool queryClose();
  bool isModified() const;
  // Writes the text to the file it came from, as Ctrl+S does.
  bool save() { return saveTo(path_, name_); }

  // The client size, in device-independent pixels, the window takes when a file opens (a side
  // not above 0 means none); force is for windows with several kinds of view, which this is not.
  void setRememberedClientSize(const wxSize& size, bool /*force*/ = false) {
    savedClientSize_ = size;
  }
  // The size to remember: nothing while no file shows.
  std::optional<wxSize> sizeToKeep() const {
    if (!IsShown()) return std::nullopt;
    return ToDIP(GetClientSize());
  }

  wxStyledTextCtrl* textControl() const { return editor_; }
  wxButton* saveButton() const { return saveButton_; }
  EditorFunctionBar* functionBar() const { return functionBar_; }
  const wxString& filePath() const { return path_; }
  const wxString& displayName() const { return name_; }
  TextEncoding encoding() const { return encoding_; }
  bool hadBom() const { return hadBom_; }

  // The last search, repeated by F3 and shown on the function bar.
  const wxString& lastPattern() const { return lastPattern_; }

  // --- search and replace, as the dialogs and F3 drive them
  void openReplace();
  void beginTextSearch(const wxString& pattern, bool regex, bool matchCase, bool forward) override;
  void setSearchCallback(std::function<void(bool found, bool lineTruncated)> callback) override;
  int replaceOnce(const wxString& find, const wxString& replacement, bool regex,
                  bool matchCase) override;
  int replaceAll(const wxString& find, const wxString& replacement, bool regex,
                 bool matchCase) override;

 protected:
  void focusContent() override;
  bool canSearch() const override { return true; }
  bool slashStartsSearch() const override { return false; }
  void openSearch() override;
  void searchAgain(bool forward) override;
  bool handleKey(wxKeyEvent& event) override;
  void applyFontScale() override;
  void onSystemColoursChanged() override;

 private:
  struct Load;
  // Shows the file the load of that generation read, or reports why it could not; a window
  // that never showed is closed then when closeIfUnshown.
  void finishLoad(std::uint64_t generation, bool closeIfUnshown);
  // Fills the load's document on a thread of its own: streamed, or with decode the whole file
  // read and decoded.
  void startWorker(Load& load, bool decode);
  static wxString lossyMessage(const wxString& name);
  // saveName is used only in messages.
  bool saveTo(const wxString& path, const wxString& saveName);
  bool saveAs();
  void updateTitle();
  void restyle();
  // The width of the text's room in the control, beside its margins and a vertical bar's
  // width, in pixels.
  int textRoomWidth() const;
  // The text as the file's bytes would hold it: in bytes, or, with asStored true, the
  // control's own text, which a large UTF-8 file is then written from without a copy. False
  // when the user declined the only way to write it (UTF-8 in place of an encoding that cannot
  // hold it).
  bool encodedText(const wxString& saveName, std::string& bytes, bool& asStored);
  void onSavePoint(wxStyledTextEvent& event);
  // Selecting and copying done here rather than by the control, which turns the whole selection
  // into the toolkit's strings at every change of it (for the primary selection) and again for a
  // copy: seconds on the GUI thread for the whole of a large file. The primary selection is
  // offered instead with its text made only when something pastes it.
  void selectAll();
  // Shift (or Ctrl+Shift) with a key that moves the caret: true when it was one and extended
  // the selection.
  bool extendSelection(int code, bool ctrl);
  // Shift+click at a point of the control; false for a selection the control extends itself.
  bool extendSelectionTo(const wxPoint& point);
  void offerSelectionAsPrimary();
  // The text the primary selection offers, kept before the document changes or goes (or let go,
  // when large).
  void keepOfferedSelection();
  // The copy and cut keys; a rectangle is left to the control's own copy.
  void copySelection();
  void cutSelection();
  void reportLoad(const wxString& message);

  wxSize savedClientSize_ = wxDefaultSize;
  wxButton* saveButton_ = nullptr;
  wxStyledTextCtrl* editor_ = nullptr;
  MiniMapPane miniMap_;
  EditorFunctionBar* functionBar_ = nullptr;
  wxString path_;
  wxString name_;
  TextEncoding encoding_ = TextEncoding::Utf8;
  bool hadBom_ = false;
  std::optional<FileIdentity> loadedIdentity_;
  wxString lastPattern_;
  bool lastRegex_ = false;
  bool lastMatchCase_ = false;
  StyledTextSearch search_;
  std::unique_ptr<Load> load_;
  struct OfferedSelection;
  // While the primary selection offers a range of the text.
  std::weak_ptr<OfferedSelection> offeredSelection_;
  std::uint64_t loadGeneration_ = 0;
  // The horizontal bar's range set when the file showed (0 before): the room the text had then.
  int openingScrollWidth_ = 0;
  // A file has just been loaded and the control's next paint is to be logged.
  bool paintPending_ = false;
};

}  // namespace tsl
