/*
 * Turns the text of a path field into a resolved path and a verdict on it, and routes the keys
 * that edit, complete, copy, accept or cancel it. A text change reaches validate, which has check
 * resolve the text and judge it by purpose_, then colours the field and calls the dialog back.
 * Enter, commitPath and setDirectory work from the results of that last check instead of resolving
 * again. Keys go to an open completion list first, then to the history, then to the field's own
 * shortcuts. typedCharacter_ links the key events to the text change they cause, so that
 * completion can tell typing from other edits.
 */
#include "ui/path_input.h"

#include "core/paths.h"
#include "platform/file_status.h"
#include "platform/links.h"
#include "ui/clipboard.h"
#include "ui/locator_source.h"
#include "ui/path_completion.h"
#include "ui/ui_fonts.h"
#include "ui/window_helpers.h"

#include <wx/utils.h>

namespace tsl {

namespace {

bool isEnterKey(int code) { return code == WXK_RETURN || code == WXK_NUMPAD_ENTER; }

wxString trimmed(wxString text) {
  text.Trim(true);
  text.Trim(false);
  return text;
}

// Position just after the last separator; 0 without one.
long nameStart(const wxString& text) {
  // For "/a/b.txt" the last separator is at 2, so the name starts at 3.
  const size_t slash = text.rfind('/');
  return slash == wxString::npos ? 0 : static_cast<long>(slash) + 1;
}

// End of the name without its extension: the last dot when it lies after the start of the
// name and is not the last character, otherwise the end of the text.
long extensionStart(const wxString& text, long start) {
  // In "/d/a.tar.gz" the name starts at 3 and the last dot is at 8, which leaves "a.tar". The dot
  // of ".profile" is the start of its name and a dot in a directory lies before it, so neither
  // counts as an extension.
  const size_t dot = text.rfind('.');
  const auto length = static_cast<long>(text.length());
  if (dot == wxString::npos) return length;
  const auto at = static_cast<long>(dot);
  return at > start && at != length - 1 ? at : length;
}

// The directory that holds path: everything before its last separator, "/" for an entry of
// the root; empty for the root itself.
wxString parentOf(const wxString& path) {
  // "/a/b" gives "/a" and "/a" gives "/". Text without a separator has no parent here and gives an
  // empty string, which callers take as a failure.
  const size_t slash = path.rfind('/');
  if (slash == wxString::npos || path == "/") return {};
  return slash == 0 ? wxString("/") : path.Left(slash);
}

}  // namespace

PathInput::PathInput(wxWindow* parent, HistoryKind kind, PathPurpose purpose,
                     const wxString& baseDirectory, const wxSize& size)
    : HistoryField(parent, kind, size),
      source_(makeEnvExpandingSource(baseDirectory)),
      purpose_(purpose) {
  SetFont(makeMonoFont(0));
  // The field's own kind comes first, and directories are added only when they are not that kind
  // already, so no history is listed twice.
  std::vector<HistoryKind> kinds{kind};
  if (kind != HistoryKind::Directories) kinds.push_back(HistoryKind::Directories);
  // A CopyTarget field starts with directories only; setSourceItem widens this once the copied
  // item is known to be a file.
  const bool directoriesOnly =
      purpose != PathPurpose::TargetFile && purpose != PathPurpose::NewEntry;
  completion_ = std::make_unique<PathCompletion>(parent, this, source_.get(), directoriesOnly,
                                                 std::move(kinds), [this] { validate(); });
  // Bound after the history field's own key handler, so this one sees every key first.
  Bind(wxEVT_TEXT, &PathInput::onText, this);
  Bind(wxEVT_KEY_DOWN, &PathInput::onKeyDown, this);
  Bind(wxEVT_CHAR, &PathInput::onChar, this);
  Bind(wxEVT_KILL_FOCUS, &PathInput::onKillFocus, this);
  if (parent) {
    hookedParent_ = parent;
    parent->Bind(wxEVT_CHAR_HOOK, &PathInput::onParentCharHook, this);
  }
}

// The hook is bound on the parent but calls into this object, so it must go before the object
// does. The completion is destroyed here by hand because members declared after it, such as the
// callbacks, would otherwise be gone before it, while its own callback runs validate.
PathInput::~PathInput() {
  if (hookedParent_) hookedParent_->Unbind(wxEVT_CHAR_HOOK, &PathInput::onParentCharHook, this);
  completion_.reset();
}

void PathInput::resolve() {
  // Cleared first, so that both early returns leave an empty path, which check reads as Invalid
  // and commitPath as nothing to record.
  resolvedPath_.clear();
  resolvedExists_ = false;
  const wxString text = trimmed(GetValue());
  if (text.empty()) return;
  const bool rooted = text.StartsWith("/") || startsWithTilde(text);
  bool ok = false;
  const wxString resolved = source_->resolveDirectory(text, rooted, ok);
  if (!ok || resolved.empty()) return;
  resolvedPath_ = resolved;
  resolvedExists_ = isDirectory(resolved, 1) || isFile(resolved, 1);
}

bool PathInput::parentIsDirectory() const {
  const wxString parent = parentOf(resolvedPath_);
  return !parent.empty() && isDirectory(parent, 1);
}

PathValidity PathInput::check() {
  resolve();
  const wxString text = trimmed(GetValue());
  // Only the CopyTarget case below sets this again, so an empty or unresolved text leaves it false
  // and setDirectory then replaces the whole text.
  namesTargetFile_ = false;
  if (text.empty()) return PathValidity::Empty;
  if (resolvedPath_.empty()) return PathValidity::Invalid;
  const PathParts parts = splitTypedPath(text, backslashSeparates(source_.get()));

  switch (purpose_) {
    case PathPurpose::ChangeDirectory:
      return isDirectory(resolvedPath_, 1) ? PathValidity::Valid : PathValidity::Invalid;

    case PathPurpose::MakeDirectory: {
      const DirectoryPlan plan = planDirectoryPath(resolvedPath_);
      // A dangling link under the name blocks the new directory as surely as a file does.
      if (!plan.valid || plan.exists || plan.blockedByFile || pathExists(resolvedPath_, 0))
        return PathValidity::Invalid;
      // Missing ancestors are a matter of consent: they give Caution once setCreateIntermediate
      // has allowed them and block the path until then.
      if (plan.missingParents == 0) return PathValidity::Valid;
      return createIntermediate_ ? PathValidity::Caution : PathValidity::Invalid;
    }

    case PathPurpose::TargetFile:
    case PathPurpose::NewEntry:
      // A text ending in "/" has no name part, so it cannot name a file or a new entry even where
      // the directory exists.
      if (parts.name.empty() || !parentIsDirectory()) return PathValidity::Invalid;
      if (isDirectory(resolvedPath_, 1)) return PathValidity::Invalid;
      if (purpose_ == PathPurpose::TargetFile)
        return isFile(resolvedPath_, 1) ? PathValidity::Caution : PathValidity::Valid;
      return pathExists(resolvedPath_, 0) ? PathValidity::Invalid : PathValidity::Valid;

    case PathPurpose::CopyTarget: {
      const bool directory = isDirectory(resolvedPath_, 1);
      const bool sameName = !sourceName_.empty() && sourceName_ == parts.name;
      // With a source called "notes", an existing directory "/tmp/work" is a place to copy into,
      // while "/tmp/notes" names the target itself although it is a directory too. A name that is
      // not a directory yet is also a target.
      namesTargetFile_ = (sameName || !directory) && !parts.name.empty();
      if (directory) return PathValidity::Valid;
      // A trailing "/" promises a directory to copy into; one that is not there is no name.
      if (parts.name.empty() || !parentIsDirectory()) return PathValidity::Invalid;
      return pathExists(resolvedPath_, 0) ? PathValidity::Caution : PathValidity::Valid;
    }
  }
  return PathValidity::Invalid;
}

void PathInput::validate() {
  validity_ = check();
  // No colour of its own for an acceptable path: the field then follows the theme, also one
  // chosen after it was made.
  wxColour colour;
  if (validity_ == PathValidity::Caution) {
    colour = wxColour(192, 144, 0);
  } else if (validity_ == PathValidity::Invalid) {
    // The weights add up to 1, so the luminance runs from 0 to 255 and 128 is its middle. White
    // gives 255 and takes the dark red; a grey of 40 gives 40 and takes the light one, which stays
    // readable on it.
    const wxColour background = GetBackgroundColour();
    const double luminance =
        0.299 * background.Red() + 0.587 * background.Green() + 0.114 * background.Blue();
    colour = luminance >= 128.0 ? wxColour(192, 0, 0) : wxColour(255, 107, 107);
  }
  SetForegroundColour(colour);
  Refresh();
  // Called last, because the dialog's callback reads the validity and path that this check has
  // just stored.
  if (onValidityChange_) onValidityChange_();
}

void PathInput::selectRange(long from, long to, bool again) {
  SetSelection(from, to);
  // The toolkit's own focus handling may select everything once the field is focused.
  if (again) CallAfter([this, from, to] { SetSelection(from, to); });
}

// ChangeValue sends no text event, so onText does not run and the check at the end has to be
// called here. Positions are counted in the shown text, since writing the home directory as "~"
// shifts them. With a separator appended the name is empty, and both name selections shrink to a
// caret at the end.
void PathInput::openWith(const wxString& text, bool appendSeparator, OpenSelection selection) {
  wxString shown = tildePath(text);
  if (appendSeparator && !shown.empty() && !shown.EndsWith("/")) shown += '/';
  ChangeValue(shown);
  SetFocus();
  const auto length = static_cast<long>(shown.length());
  const long start = nameStart(shown);
  switch (selection) {
    case OpenSelection::WholeText:
      selectRange(0, length, false);
      break;
    case OpenSelection::WholeName:
      selectRange(start, length, true);
      break;
    case OpenSelection::NameWithoutExtension:
      selectRange(start, extensionStart(shown, start), true);
      break;
  }
  validate();
}

void PathInput::setDirectory(const wxString& directory) {
  wxString shown = tildePath(directory);
  if (purpose_ == PathPurpose::ChangeDirectory ||
      (purpose_ == PathPurpose::CopyTarget && !namesTargetFile_)) {
    ChangeValue(shown);
    SetFocus();
    SetInsertionPointEnd();
  } else {
    // The name must be read before ChangeValue overwrites it. With "/old/a.txt" in the field and
    // "/new" given, the text becomes "/new/a.txt" and the name is selected from 5 to 10, or for
    // the copy of a file only from 5 to 6, without the extension.
    const PathParts parts = splitTypedPath(GetValue(), backslashSeparates(source_.get()));
    if (!shown.empty() && !shown.EndsWith("/")) shown += '/';
    const auto start = static_cast<long>(shown.length());
    shown += parts.name;
    ChangeValue(shown);
    SetFocus();
    const auto length = static_cast<long>(shown.length());
    if (purpose_ == PathPurpose::CopyTarget && !sourceIsDirectory_)
      selectRange(start, extensionStart(shown, start), false);
    else
      selectRange(start, length, false);
  }
  validate();
}

void PathInput::setSourceItem(const wxString& name, bool isDirectory) {
  sourceName_ = name;
  sourceIsDirectory_ = isDirectory;
  if (purpose_ == PathPurpose::CopyTarget) completion_->setDirectoriesOnly(isDirectory);
  // The verdict may change with the name, because check compares it with the last part of the
  // typed path.
  validate();
}

void PathInput::setCreateIntermediate(bool create) {
  if (create == createIntermediate_) return;
  createIntermediate_ = create;
  validate();
}

void PathInput::commitPath() {
  if (resolvedPath_.empty()) return;
  wxString entry = resolvedPath_;
  // This asks the disk now, not the last check, so a target directory created in between is
  // recorded itself and not its parent.
  if (purpose_ == PathPurpose::CopyTarget && !isDirectory(entry, 1)) entry = parentOf(entry);
  if (entry.empty()) return;
  // The provider stands in for the typed text during this one recording and is removed straight
  // after it.
  setEntryProvider([shown = tildePath(entry)] { return shown; });
  recordEntry();
  setEntryProvider({});
}

bool PathInput::handleKey(const wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  // While the list is shown, an Enter it does not use falls through to the code below. Another
  // unused key goes to the history, which closes the list if it takes the key, or is left to the
  // text control; the copy shortcuts and the cancelling Esc are not reached.
  if (completion_->isListShown()) {
    if (completion_->handleListKey(event)) return true;
    if (!isEnterKey(code)) {
      if (!handleHistoryKey(event)) return false;
      completion_->hideList();
      return true;
    }
  }
  if (handleHistoryKey(event)) return true;

  if (event.ControlDown() && !event.ShiftDown() && (code == 'E' || code == 'F' || code == 'U')) {
    // A text that does not resolve can still be copied, as it was typed but trimmed.
    const wxString path = resolvedPath_.empty() ? trimmed(GetValue()) : resolvedPath_;
    const int mode = code == 'E'   ? kDisplayLastComponent
                     : code == 'F' ? kDisplayWholePath
                                   : kDisplayParentDirectory;
    copyTextToClipboard(displayPath(path, mode, event.AltDown()));
    return true;
  }
  if (isEnterKey(code)) {
    const bool acceptable = validity_ == PathValidity::Valid ||
                            validity_ == PathValidity::Caution ||
                            (validity_ == PathValidity::Empty && allowEmpty_);
    if (!acceptable)
      refuseAction();
    else if (onAccept_)
      onAccept_();
    return true;
  }
  if (code == WXK_ESCAPE) {
    if (onCancel_) onCancel_();
    return true;
  }
  return false;
}

void PathInput::onText(wxCommandEvent&) {
  const bool showingEntry = isShowingEntry();
  const bool typed = typedCharacter_;
  // The mark is used up by one change, so that a later paste or programmed edit does not pass for
  // typing.
  typedCharacter_ = false;
  validate();
  if (!showingEntry) completion_->onTextChanged(typed);
}

void PathInput::onKeyDown(wxKeyEvent& event) {
  // Key down comes before the character event, so a key that yields no character cannot leave the
  // mark of an earlier one behind.
  typedCharacter_ = false;
  if (!handleKey(event)) event.Skip();
}

void PathInput::onChar(wxKeyEvent& event) {
  // Keys without a character (arrows, function keys) come with no Unicode value.
  const wxChar character = event.GetUnicodeKey();
  // Ctrl alone makes a command, but Ctrl with Alt may be how AltGr arrives, and that types
  // characters on many layouts.
  typedCharacter_ = character != WXK_NONE && character >= 32 && character != 127 &&
                    (!event.ControlDown() || event.AltDown());
  event.Skip();
}

void PathInput::onKillFocus(wxFocusEvent& event) {
  event.Skip();
  // Put off until the focus has settled, because a click into the list also takes the focus from
  // the field and must not close it.
  CallAfter([this] {
    if (wxWindow::FindFocus() != this && !completion_->listHasFocus()) completion_->hideList();
  });
}

void PathInput::onParentCharHook(wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  const bool escape = code == WXK_ESCAPE;
  // The hook runs before the field's key down, and the dialog would take Esc as cancel and Enter
  // as OK. With a list open the key is handled here and not skipped, so it ends there whatever
  // handleKey returns.
  if ((escape && completion_->isListShown()) || ((escape || isEnterKey(code)) && isPopupOpen())) {
    handleKey(event);
    return;
  }
  event.Skip();
}

}  // namespace tsl
