// The path field of every dialog that asks for a path: a history field that completes what is
// typed, resolves it into an absolute path against the dialog's base directory ("~", %NAME%
// references, "." and ".." understood) and checks after every change whether the path suits
// what the dialog will do with it. The text turns amber for a path that is acceptable with a
// caution and red for one that is not; Enter accepts the dialog only for an acceptable path.
//
// The typed text is only resolved and queried for status: nothing typed is ever run.
#pragma once

#include "ui/history_field.h"

#include <wx/colour.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>

class wxKeyEvent;

namespace tsl {

class LocalLocatorSource;
class PathCompletion;

// What the path is for, and so which paths are accepted.
enum class PathPurpose : std::int32_t {
  ChangeDirectory = 0,  // an existing directory
  MakeDirectory = 1,    // a path that does not exist, below directories or missing ancestors
  TargetFile = 2,       // a name in an existing directory that is not a directory
  NewEntry = 3,         // a name in an existing directory under which nothing exists yet
  CopyTarget = 4,       // an existing directory, or a name in one (an existing entry cautioned)
};

enum class PathValidity : std::int32_t {
  Empty = 0,
  Valid = 1,
  Caution = 2,  // acceptable, but something is replaced or ancestors are created
  Invalid = 3,
};

class PathInput : public HistoryField {
 public:
  // Which part of the opening text is selected.
  enum class OpenSelection : std::int32_t {
    WholeText = 0,
    NameWithoutExtension = 1,
    WholeName = 2
  };

  // Relative texts resolve against baseDirectory. The text is set by openWith.
  PathInput(wxWindow* parent, HistoryKind kind, PathPurpose purpose, const wxString& baseDirectory,
            const wxSize& size = wxDefaultSize);
  ~PathInput() override;

  PathInput(const PathInput&) = delete;
  PathInput& operator=(const PathInput&) = delete;

  // Shows text (the home directory as "~"), focuses the field, selects the named part and
  // checks the path.
  void openWith(const wxString& text, bool appendSeparator, OpenSelection selection);
  // Puts another directory in place of the typed one (keeping the typed name where the field
  // names an entry) and checks again.
  void setDirectory(const wxString& directory);
  // The single item a CopyTarget field copies; checks again.
  void setSourceItem(const wxString& name, bool isDirectory);
  void setCreateIntermediate(bool create);
  void setAllowEmpty(bool allow) { allowEmpty_ = allow; }

  // Called after every check; typically enables OK for Valid and Caution.
  void setOnValidityChange(std::function<void()> callback) {
    onValidityChange_ = std::move(callback);
  }
  // Called by Enter on an acceptable path.
  void setOnAccept(std::function<void()> callback) { onAccept_ = std::move(callback); }
  // Called by Esc.
  void setOnCancel(std::function<void()> callback) { onCancel_ = std::move(callback); }

  PathPurpose purpose() const { return purpose_; }
  PathValidity validity() const { return validity_; }
  // The absolute path the text resolves to; empty when it does not resolve.
  const wxString& resolvedPath() const { return resolvedPath_; }
  // The resolved path names an existing directory or file (links followed).
  bool resolvedExists() const { return resolvedExists_; }
  // For CopyTarget: the text names the target itself rather than a directory to copy into.
  bool namesTargetFile() const { return namesTargetFile_; }

  // Records the accepted path (not the typed text) in the field's history, the home directory
  // written as "~"; a copy target that is not a directory records its directory.
  void commitPath();

  PathCompletion& completion() const { return *completion_; }

  // The key handling of the field; true when the key was used.
  bool handleKey(const wxKeyEvent& event);

 private:
  void resolve();
  void validate();
  PathValidity check();
  bool parentIsDirectory() const;
  void selectRange(long from, long to, bool again);

  void onText(wxCommandEvent& event);
  void onKeyDown(wxKeyEvent& event);
  void onChar(wxKeyEvent& event);
  void onKillFocus(wxFocusEvent& event);
  void onParentCharHook(wxKeyEvent& event);

  wxWindow* hookedParent_ = nullptr;
  std::unique_ptr<LocalLocatorSource> source_;
  std::unique_ptr<PathCompletion> completion_;
  PathPurpose purpose_;
  wxString resolvedPath_;
  bool resolvedExists_ = false;
  bool allowEmpty_ = false;
  bool createIntermediate_ = false;
  wxString sourceName_;
  bool sourceIsDirectory_ = false;
  bool namesTargetFile_ = false;
  bool typedCharacter_ = false;
  PathValidity validity_ = PathValidity::Empty;
  std::function<void()> onValidityChange_;
  std::function<void()> onAccept_;
  std::function<void()> onCancel_;
};

}  // namespace tsl
