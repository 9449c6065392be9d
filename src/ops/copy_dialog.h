// The dialog before every copy and move: where the marked items go, what happens to a target
// of the same name, whether hard links are kept and symbolic links followed. While it is open
// it counts in the background what will be copied and shows the free space where the path
// points. The command checks the answer against the file system after the dialog has closed.
#pragma once

#include "jobs/measure_runner.h"
#include "jobs/plan_walk.h"
#include "model/marked_set.h"
#include "ui/dialog_header.h"

#include <wx/dialog.h>
#include <wx/string.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class wxCheckBox;
class wxKeyEvent;
class wxRadioButton;
class wxStaticText;

namespace tsl {

class PathInput;

// The header's detail for a number of items: the only item's name, else "12 Items".
wxString itemsTitle(std::int64_t count, const wxString& firstPath);
wxString itemsTitle(const std::vector<wxString>& paths);

class CopyDialog : public wxDialog {
 public:
  // Coded as the copy jobs code what to do with an existing target.
  enum CollisionPolicy : std::int32_t {
    Ask = 0,
    Skip = 1,
    Overwrite = 2,
    OverwriteNewerOrDifferent = 3,
  };

  // One measured path, as the measuring job reported it last.
  struct MeasuredTotals {
    DirTotals totals;
    bool complete = false;  // the walk ran to its end; otherwise the running totals so far
    std::shared_ptr<WalkRecords> records;  // the walk, kept only with the workload optimisation
  };
  // Ordered by the paths' code units, so the same set always comes out in the same order.
  using MeasuredMap = std::map<wxString, MeasuredTotals>;

  // destination is the directory the items go to (the field's first text); sourceDirectory
  // resolves a relative typed path. mayHoldDirectories offers the hard-links option (a copy
  // only); allowNewName lets a single item be given a new name in the path.
  CopyDialog(wxWindow* parent, const wxColour& colour, bool move, const MarkedSet& items,
             const wxString& subject, const wxString& destination, const wxString& sourceDirectory,
             bool mayHoldDirectories, bool allowNewName);
  ~CopyDialog() override;

  CopyDialog(const CopyDialog&) = delete;
  CopyDialog& operator=(const CopyDialog&) = delete;

  static wxString subjectText(std::int64_t count, const wxString& firstPath) {
    return itemsTitle(count, firstPath);
  }
  static wxString subjectText(const std::vector<wxString>& paths) { return itemsTitle(paths); }

  void setPanelSwatches(const std::vector<HeaderSwatch>& swatches);

  // Results, valid after wxID_OK.
  wxString target;               // the resolved path of the field
  bool targetIsNewName = false;  // the path is the single item's own new name
  CollisionPolicy collisionPolicy = Ask;
  bool preserveHardLinks = true;
  bool followLinks = false;
  // The directories measured while the dialog was open (with links followed, the link
  // targets too), keyed by the path that was measured.
  MeasuredMap measuredTotals;

  // For tests and screenshots.
  PathInput* pathField() const { return field_; }
  wxStaticText* summaryLine() const { return summary_; }
  wxStaticText* freeSpaceLine() const { return freeSpace_; }
  wxCheckBox* followLinksBox() const { return followBox_; }
  wxCheckBox* hardLinksBox() const { return hardLinksBox_; }
  wxRadioButton* policyButton(int policy) const;
  DialogHeader* header() const { return header_; }
  bool counting() const { return countingDirectories_ || countingLinks_; }
  const MeasuredMap& measuredLinkTargets() const { return linkTargets_; }

 private:
  void onOk(wxCommandEvent& event);
  void onCharHook(wxKeyEvent& event);
  void startPreflight();
  void enter(MeasuredMap& map, std::vector<MeasureJob::Measured> batch);
  void refreshSummary();
  void refreshFreeSpace();
  void reserveWidths();
  std::int64_t totalBytes(bool withLinks) const;
  wxString summaryFor(const wxString& sizeText) const;
  wxString followLabelFor(const wxString& sizeText) const;
  wxString freeSpaceFor(const wxString& sizeText) const;

  bool singleItem_ = false;
  bool move_ = false;
  MarkedSet items_;
  MeasuredMap linkTargets_;
  wxString title_;
  bool sizesKnown_ = true;
  bool countingDirectories_ = false;
  bool countingLinks_ = false;
  DialogHeader* header_ = nullptr;
  wxStaticText* summary_ = nullptr;
  wxStaticText* freeSpace_ = nullptr;
  PathInput* field_ = nullptr;
  wxRadioButton* policyButtons_[4] = {};
  wxCheckBox* hardLinksBox_ = nullptr;
  wxCheckBox* followBox_ = nullptr;
  int linkCount_ = 0;
  // Last members: their jobs deliver into the members above, so they stop first.
  MeasureRunner directoryRunner_;
  MeasureRunner linkRunner_;
};

}  // namespace tsl
