/*
 * Builds the copy or move dialog, measures the marked items in the background while it is open,
 * and stores the answer in public fields on OK. Two runners feed two maps: one holds the walked
 * directories, the other what the links lead to. Their callbacks go through enter to
 * refreshSummary, which picks the text from the counting flags, the known sizes and the follow
 * box. onOk stops both runners before it reads the controls, so the maps no longer change once the
 * answer is taken.
 */
#include "ops/copy_dialog.h"

#include "core/format_size.h"
#include "core/history_list.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "model/local_dir_reader.h"
#include "platform/volumes.h"
#include "ui/group_box.h"
#include "ui/path_dialog_frame.h"
#include "ui/window_helpers.h"
#include "ui/path_input.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <utility>

namespace tsl {

namespace {

const wxString kCounting = wxString::FromUTF8("counting\u2026");

// The pattern is not checked at compile time, so its placeholders must match the values passed; a
// mismatch throws when the line runs.
wxString format(const char* pattern, const auto&... values) {
  return wxString::FromUTF8(fmt::format(fmt::runtime(pattern), values...));
}

std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

}  // namespace

wxString itemsTitle(std::int64_t count, const wxString& firstPath) {
  if (count == 1) return lastPathComponent(firstPath);
  return format("{} Item{}", utf8(formatCount(count)), count == 1 ? "" : "s");
}

// The first path matters only for a single item, so an empty list can pass an empty one.
wxString itemsTitle(const std::vector<wxString>& paths) {
  return itemsTitle(static_cast<std::int64_t>(paths.size()),
                    paths.empty() ? wxString() : paths.front());
}

CopyDialog::CopyDialog(wxWindow* parent, const wxColour& colour, bool move, const MarkedSet& items,
                       const wxString& subject, const wxString& destination,
                       const wxString& sourceDirectory, bool mayHoldDirectories, bool allowNewName)
    : move_(move), items_(items), directoryRunner_(this), linkRunner_(this) {
  linkCount_ = static_cast<int>(std::count_if(items_.items.begin(), items_.items.end(),
                                              [](const MarkedItem& item) { return item.isLink; }));
  // Set before the field is created, because it decides whether the field takes a full target name
  // or only a directory; onOk relies on it again.
  singleItem_ = allowNewName && items_.items.size() == 1;
  title_ = move ? "Move" : "Copy";

  createPathDialog(this, parent);
  const int border = pathDialogUnits(this, kPathDialogBorder);
  auto* rows = new wxBoxSizer(wxVERTICAL);
  header_ = addPathDialogHeader(this, rows, title_, colour, subject);

  summary_ = new wxStaticText(this, wxID_ANY, wxString());
  rows->Add(summary_, 0, wxLEFT | wxRIGHT | wxTOP, border);

  auto* pathRow = new wxBoxSizer(wxHORIZONTAL);
  field_ = new PathInput(this, HistoryKind::ChangeDir,
                         singleItem_ ? PathPurpose::CopyTarget : PathPurpose::ChangeDirectory,
                         sourceDirectory, wxSize(pathDialogUnits(this, kPathFieldWidth), -1));
  freeSpace_ = new wxStaticText(this, wxID_ANY, wxString());
  pathRow->Add(field_, 1, wxALIGN_CENTER);
  pathRow->Add(freeSpace_, 0, wxALIGN_CENTER | wxLEFT, border);
  rows->Add(pathRow, 0, wxEXPAND | wxALL, border);
  // Accepting from the field runs the same handler as the OK button, so both ways pass the path
  // check and stop the walks.
  connectPathField(
      this, field_, [this] { refreshFreeSpace(); },
      [this] {
        wxCommandEvent event;
        onOk(event);
      });

  // The box exists only for a copy with at least one link; elsewhere followBox_ stays null, and
  // the code that uses it has to test for that.
  if (!move && linkCount_ >= 1) {
    followBox_ = new wxCheckBox(this, wxID_ANY, wxString());
    rows->Add(followBox_, 0, wxLEFT | wxRIGHT | wxBOTTOM, border);
    followBox_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
      refreshSummary();
      event.Skip();
    });
  }

  wxSizer* inner = nullptr;
  wxWindow* group =
      makeGroupBox(this, "If a target of the same name exists", &inner, summary_->GetFont());
  const wxString labels[4] = {
      "&Ask me what to do each time",
      format("&Skip the {}", move ? "move" : "copy"),
      "&Overwrite it",
      "Overwrite only if &newer or a different size",
  };
  // wxRB_GROUP on the first button ties all four into one exclusive choice. Their order is fixed:
  // onOk maps the indexes to the policies.
  for (int i = 0; i < 4; ++i) {
    policyButtons_[i] = new wxRadioButton(group, wxID_ANY, labels[i], wxDefaultPosition,
                                          wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    inner->Add(policyButtons_[i], 0, wxBOTTOM, pathDialogUnits(this, 6));
  }
  policyButtons_[0]->SetValue(true);
  rows->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT, border);

  if (!move && mayHoldDirectories) {
    hardLinksBox_ = new wxCheckBox(this, wxID_ANY, "Preserve &hard links if possible");
    hardLinksBox_->SetValue(true);
    rows->Add(hardLinksBox_, 0, wxALL, border);
  }

  addPathDialogButtons(this, rows);
  Bind(wxEVT_BUTTON, &CopyDialog::onOk, this, wxID_OK);
  Bind(wxEVT_CHAR_HOOK, &CopyDialog::onCharHook, this);

  // Measuring leaves the last sample in the labels, so both refreshes have to come after it to put
  // the real texts back.
  reserveWidths();
  refreshSummary();
  refreshFreeSpace();
  finishPathDialog(this, rows, false);

  // A single item gets its own name proposed: a.txt sent to /t starts as /t/a.txt with only the
  // name before the extension selected. A folder has its whole name selected, since a dot in it
  // starts no extension. Several items, or one without a name, start with the plain destination.
  const MarkedItem* only = singleItem_ ? &items_.items.front() : nullptr;
  const wxString name = only ? lastPathComponent(only->path) : wxString();
  if (!name.empty()) {
    field_->setSourceItem(name, only->isDirectory);
    field_->openWith(joinPath(destination, name), false,
                     only->isDirectory ? PathInput::OpenSelection::WholeName
                                       : PathInput::OpenSelection::NameWithoutExtension);
  } else {
    field_->openWith(destination, false, PathInput::OpenSelection::WholeText);
  }
  enableOkByPath(this, *field_);
  startPreflight();
}

CopyDialog::~CopyDialog() = default;

wxRadioButton* CopyDialog::policyButton(int policy) const {
  return policy >= 0 && policy < 4 ? policyButtons_[policy] : nullptr;
}

void CopyDialog::setPanelSwatches(const std::vector<HeaderSwatch>& swatches) {
  // The free space follows through the field's own check.
  setPathDialogSwatches(header_, this, field_, swatches, {});
}

// Starts up to two independent walks, one over the links and one over the directories whose size
// is not known. Each counting flag is raised before its runner starts and lowered in onDone,
// whatever that callback is told, so the summary cannot stay on the counting text after a run has
// ended.
void CopyDialog::startPreflight() {
  std::vector<wxString> links;
  for (const MarkedItem& item : items_.items)
    if (item.isLink && !item.path.empty()) links.push_back(item.path);
  if (!links.empty()) {
    countingLinks_ = true;
    MeasureJob::Callbacks callbacks;
    callbacks.onMeasured = [this](std::vector<MeasureJob::Measured> batch) {
      enter(linkTargets_, std::move(batch));
    };
    callbacks.onDone = [this](bool) {
      countingLinks_ = false;
      refreshSummary();
    };
    linkRunner_.start(std::move(links), std::move(callbacks), true, optimizeWorkload);
  }

  std::vector<wxString> directories;
  for (const MarkedItem& item : items_.items) {
    // A file of unknown size (an archive member not read through yet) leaves the total unknown.
    if (!item.isDirectory && !item.sizeKnown) sizesKnown_ = false;
    if (!item.isDirectory || item.isLink) continue;
    // Without a path there is nothing to walk, so the total stays unknown and the summary shows no
    // size at all.
    if (item.path.empty()) {
      sizesKnown_ = false;
      continue;
    }
    // A known size already comes in through the set's own totals; walking the directory as well
    // would make totalBytes add it twice.
    if (item.sizeKnown) continue;
    directories.push_back(item.path);
  }
  // The constructor drew the summary before this loop could clear sizesKnown_, so it is redrawn
  // even when no walk starts.
  if (directories.empty()) {
    refreshSummary();
    return;
  }
  countingDirectories_ = true;
  refreshSummary();
  MeasureJob::Callbacks callbacks;
  callbacks.onMeasured = [this](std::vector<MeasureJob::Measured> batch) {
    enter(measuredTotals, std::move(batch));
  };
  callbacks.onDone = [this](bool) {
    countingDirectories_ = false;
    refreshSummary();
  };
  directoryRunner_.start(std::move(directories), std::move(callbacks), false, optimizeWorkload);
}

// A later report for the same path replaces the earlier totals instead of adding to them. Records
// are overwritten only when the new report brings some, so those already stored survive a report
// without them.
void CopyDialog::enter(MeasuredMap& map, std::vector<MeasureJob::Measured> batch) {
  for (MeasureJob::Measured& measured : batch) {
    MeasuredTotals& entry = map[measured.path];
    entry.totals = measured.totals;
    entry.complete = measured.complete;
    if (measured.records) entry.records = std::move(measured.records);
  }
  refreshSummary();
}

// Takes out the links' own sizes and, on request, adds what they lead to. With set totals of 112
// bytes that include a 12-byte link, a walked directory of 1000 and a link target of 500, the
// result is 1100 without links and 1600 with them. The floor at zero keeps the subtraction from
// showing a negative size.
std::int64_t CopyDialog::totalBytes(bool withLinks) const {
  auto bytes = static_cast<std::int64_t>(items_.totals().bytes);
  for (const auto& [path, measured] : measuredTotals) bytes += measured.totals.bytes;
  for (const MarkedItem& item : items_.items)
    if (item.isLink && !item.isDirectory) bytes -= static_cast<std::int64_t>(item.size);
  if (withLinks)
    for (const auto& [path, measured] : linkTargets_) bytes += measured.totals.bytes;
  return std::max<std::int64_t>(bytes, 0);
}

// The noun is "link" only when every item is one; a mixed set counts as items. An empty size drops
// the brackets: "Copy 3 items to:" instead of "Copy 3 items (counting…) to:".
wxString CopyDialog::summaryFor(const wxString& sizeText) const {
  const auto count = items_.items.size();
  const bool allLinks = count == static_cast<std::size_t>(linkCount_);
  const char* noun = allLinks ? (count == 1 ? "link" : "links") : (count == 1 ? "item" : "items");
  if (sizeText.empty()) return format("{} {} {} to:", utf8(title_), count, noun);
  return format("{} {} {} ({}) to:", utf8(title_), count, noun, utf8(sizeText));
}

wxString CopyDialog::followLabelFor(const wxString& sizeText) const {
  return format("&Follow symbolic links ({})", utf8(sizeText));
}

wxString CopyDialog::freeSpaceFor(const wxString& sizeText) const {
  return format("Free Space: {}", utf8(sizeText));
}

// Gives each changing label the width of its widest sample as a minimum, so the layout need not
// shift as numbers arrive. One less than a power of 1024 gives the largest number before the next
// unit, such as 1048575 for 20. The cached best size is dropped for each sample, or the first
// width could be reused.
void CopyDialog::reserveWidths() {
  std::vector<wxString> samples{formatCount(10239) + " bytes", kCounting};
  for (int power : {20, 30, 40, 50, 60})
    samples.push_back(formatByteSize((std::int64_t{1} << power) - 1));
  auto reserve = [&](wxWindow* control, auto labelFor) {
    if (!control) return;
    int widest = 0;
    for (const wxString& sample : samples) {
      control->SetLabel(labelFor(sample));
      control->InvalidateBestSize();
      widest = std::max(widest, control->GetBestSize().GetWidth());
    }
    control->SetMinSize(wxSize(widest, -1));
  };
  // Labels with the ampersand of a mnemonic go in as labels; sizes and paths as plain text.
  reserve(summary_,
          [this](const wxString& s) { return wxControl::EscapeMnemonics(summaryFor(s)); });
  reserve(freeSpace_, [this](const wxString& s) { return freeSpaceFor(s); });
  reserve(followBox_, [this](const wxString& s) { return followLabelFor(s); });
}

// The links' bytes are shown in one place at a time: on the box while it is unticked, in the
// summary once it is ticked. Unfinished link counting therefore holds back the summary only when
// links are followed.
void CopyDialog::refreshSummary() {
  const bool follow = followBox_ && followBox_->GetValue();
  if (followBox_) {
    if (follow) {
      followBox_->SetLabel("&Follow symbolic links");
    } else {
      std::int64_t linkBytes = 0;
      for (const auto& [path, measured] : linkTargets_) linkBytes += measured.totals.bytes;
      followBox_->SetLabel(followLabelFor(countingLinks_ ? kCounting : formatByteSize(linkBytes)));
    }
  }
  wxString sizeText;
  // Counting takes precedence over an unknown size; when neither branch applies, the size stays
  // empty and is left out.
  if (countingDirectories_ || (follow && countingLinks_))
    sizeText = kCounting;
  else if (sizesKnown_)
    sizeText = formatByteSize(totalBytes(follow));
  summary_->SetLabelText(summaryFor(sizeText));
}

void CopyDialog::refreshFreeSpace() {
  const wxString& path = field_->resolvedPath();
  std::int64_t freeBytes = 0;
  // Clearing the label keeps the number of an earlier path from standing beside one that cannot be
  // queried.
  if (path.empty() || !freeSpace(path, freeBytes)) {
    freeSpace_->SetLabelText(wxString());
    return;
  }
  freeSpace_->SetLabelText(freeSpaceFor(formatByteSize(freeBytes)));
}

void CopyDialog::onOk(wxCommandEvent&) {
  // A refused path returns before the walks are stopped, so counting goes on while the user
  // corrects it.
  if (refusePathUnlessAcceptable(field_)) return;
  // No walk may outlive the answer: the command is about to act on what they count.
  directoryRunner_.cancelAndWait();
  linkRunner_.cancelAndWait();

  target = field_->resolvedPath();
  targetIsNewName = singleItem_ && field_->namesTargetFile();
  // Anything but the last three buttons falls through to Ask, which matches the button ticked at
  // the start.
  collisionPolicy = policyButtons_[1]->GetValue()   ? Skip
                    : policyButtons_[2]->GetValue() ? Overwrite
                    : policyButtons_[3]->GetValue() ? OverwriteNewerOrDifferent
                                                    : Ask;
  // Without a box the answer is still true, so a move, or a copy that can hold no directories,
  // asks for hard links to be kept.
  preserveHardLinks = hardLinksBox_ ? hardLinksBox_->GetValue() : true;
  followLinks = followBox_ ? followBox_->GetValue() : false;
  // Followed targets join the directories under the link's own path, so the caller finds both in
  // one map. This has to come after the last summary refresh: totalBytes adds linkTargets_
  // separately and would count them twice.
  if (followLinks)
    for (const auto& [path, measured] : linkTargets_) measuredTotals[path] = measured;

  field_->commitPath();
  EndModal(wxID_OK);
}

void CopyDialog::onCharHook(wxKeyEvent& event) {
  if (!isOptionShortcut(event, 'F')) {
    event.Skip();
    return;
  }
  if (!followBox_) {
    refuseAction();
    return;
  }
  // SetValue sends no checkbox event, so the handler bound to the box does not run and the summary
  // must be refreshed here. The key is not skipped, which ends its handling.
  followBox_->SetValue(!followBox_->GetValue());
  refreshSummary();
}

}  // namespace tsl
