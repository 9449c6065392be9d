/*
 * Shows twelve three-state boxes for permission bits and turns them into two masks, setBits and
 * clearBits; a half-checked box puts its bit in neither. Box position i stands for bitMasks()[i]
 * throughout. A change of a box or of the recursion choice ends in updateResult, which derives
 * both masks from the boxes again and refreshes the preview; hasChanges reads those masks. Boxes
 * the user has clicked keep their state when recursion is switched, while the others follow it.
 */
#include "ops/attributes_dialog.h"

#include "core/permission_mask.h"
#include "platform/file_status.h"
#include "ui/dialog_header.h"
#include "ui/dialog_metrics.h"
#include "ui/path_dialog_frame.h"
#include "ui/ui_fonts.h"
#include "ui/window_helpers.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace tsl {

namespace {

constexpr std::uint32_t kAllPermissionBits = 07777;

// One row of the grid: its heading and the labels of its three boxes, whose bits follow the
// order of bitMasks().
struct PermissionRow {
  const char* heading;
  const char* labels[3];
};

constexpr PermissionRow kPermissionRows[] = {
    {"Owner", {"Read", "Write", "Execute"}},
    {"Group", {"Read", "Write", "Execute"}},
    {"Others", {"Read", "Write", "Execute"}},
    {"Special", {"Set user ID", "Set group ID", "Sticky"}},
};

}  // namespace

// The position is row * 3 + column of kPermissionRows: index 4 is Group, Write, 020. Reordering
// either table alone would make boxes change the wrong bits.
const std::array<std::uint32_t, AttributesDialog::kBitCount>& AttributesDialog::bitMasks() {
  static const std::array<std::uint32_t, kBitCount> masks = {0400, 0200, 0100, 040,   020,   010,
                                                             04,   02,   01,   04000, 02000, 01000};
  return masks;
}

AttributesDialog::AttributesDialog(wxWindow* parent, const wxColour& colour, int count,
                                   std::uint32_t attributes, std::uint32_t mixed,
                                   bool hasDirectories, bool recursive) {
  createPathDialog(this, parent);
  // Drops bits above the permissions, such as a file type: 0100644 becomes 0644. Both fields must
  // be set before restoreStartState reads them.
  attributes_ = attributes & kAllPermissionBits;
  mixed_ = mixed & kAllPermissionBits;

  const int border = pathDialogUnits(this, kPathDialogBorder);
  auto* rows = new wxBoxSizer(wxVERTICAL);
  rows->Add(new DialogHeader(this, "Attributes", colour, wxString()), 0, wxEXPAND);

  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Attributes");
  wxStaticBox* frame = group->GetStaticBox();
  auto* grid = new wxFlexGridSizer(4, pathDialogUnits(this, 6), pathDialogUnits(this, 24));
  int index = 0;
  for (const PermissionRow& row : kPermissionRows) {
    grid->Add(new wxStaticText(frame, wxID_ANY, row.heading), 0, wxALIGN_CENTER_VERTICAL);
    for (const char* label : row.labels) {
      auto* box = new wxCheckBox(frame, wxID_ANY, label, wxDefaultPosition, wxDefaultSize,
                                 wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER);
      boxes_[index] = box;
      restoreStartState(index);
      // index is captured by value, since the loop goes on counting. Set3StateValue sends no
      // checkbox event, so only the user's clicks set touched_.
      box->Bind(wxEVT_CHECKBOX, [this, index](wxCommandEvent& event) {
        touched_[index] = true;
        updateResult();
        event.Skip();
      });
      // Key-down events do not travel up to the dialog, so each box is bound by itself.
      box->Bind(wxEVT_KEY_DOWN, &AttributesDialog::handleKey, this);
      grid->Add(box, 0, wxALIGN_CENTER_VERTICAL);
      ++index;
    }
  }
  group->Add(grid, 0, wxALL, border);
  rows->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, border);

  auto* resultRow = new wxBoxSizer(wxHORIZONTAL);
  resultRow->Add(new wxStaticText(this, wxID_ANY, "Result:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                 border);
  resultText_ = new wxStaticText(this, wxID_ANY, wxString());
  resultText_->SetFont(makeMonoFont(0));
  resultRow->Add(resultText_, 0, wxALIGN_CENTER_VERTICAL);
  rows->Add(resultRow, 0, wxLEFT | wxRIGHT | wxTOP, border);

  hintText_ = new wxStaticText(
      this, wxID_ANY,
      count == 1 ? "A half-checked box leaves that attribute as it is."
                 : "A half-checked box leaves that attribute as it is on each file.");
  hintText_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  rows->Add(hintText_, 0, wxLEFT | wxRIGHT | wxTOP, border);

  recursionBox_ = new wxCheckBox(
      this, wxID_ANY, hasDirectories ? "Apply recursively (Ctrl+R)" : "No directories selected");
  recursionBox_->Enable(hasDirectories);
  recursionBox_->SetValue(hasDirectories && recursive);
  recursionBox_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
    applyRecursiveChoice();
    event.Skip();
  });
  recursionBox_->Bind(wxEVT_KEY_DOWN, &AttributesDialog::handleKey, this);
  rows->Add(recursionBox_, 0, wxALL, border);

  rows->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, border);

  Bind(wxEVT_BUTTON, &AttributesDialog::onOk, this, wxID_OK);
  Bind(wxEVT_CHAR_HOOK, &AttributesDialog::onCharHook, this);

  finishPathDialog(this, rows, true);

  // Runs only now because updateResult reads all the boxes, recursionBox_ and resultText_.
  if (recursionBox_->GetValue()) applyRecursiveChoice();
  updateResult();
  boxes_[0]->SetFocus();
}

AttributesDialog::~AttributesDialog() = default;

// A mixed bit wins over its value in attributes_, so a bit the entries disagree on starts
// half-checked.
void AttributesDialog::restoreStartState(int index) {
  const std::uint32_t mask = bitMasks()[index];
  if (mixed_ & mask)
    boxes_[index]->Set3StateValue(wxCHK_UNDETERMINED);
  else
    boxes_[index]->Set3StateValue((attributes_ & mask) ? wxCHK_CHECKED : wxCHK_UNCHECKED);
}

bool AttributesDialog::isRecursive() const {
  return recursionBox_->IsEnabled() && recursionBox_->GetValue();
}

void AttributesDialog::updateResult() {
  setBits = 0;
  clearBits = 0;
  for (int i = 0; i < kBitCount; ++i) {
    switch (boxes_[i]->Get3StateValue()) {
      case wxCHK_CHECKED:
        setBits |= bitMasks()[i];
        break;
      case wxCHK_UNCHECKED:
        clearBits |= bitMasks()[i];
        break;
      default:
        break;
    }
  }
  // A preview holds only while every entry starts alike and nothing below them is changed.
  wxString text;
  // An undecided bit keeps its value from attributes_. With 0644 and Others Read unchecked,
  // setBits is 0640 and clearBits holds 04, so the result is 0640.
  const std::uint32_t result = (setBits | attributes_) & ~clearBits;
  if (mixed_ == 0 && !isRecursive() && result != 0)
    text = permissionText(result).Mid(1) + " (" + wxString::FromUTF8(formatOctalMode(result)) + ")";
  resultText_->SetLabel(text);
  Layout();
}

// With recursion on, untouched boxes become half-checked, so the starting bits are not forced on
// everything below; switching it off brings their start state back.
void AttributesDialog::applyRecursiveChoice() {
  const bool recursive = isRecursive();
  for (int i = 0; i < kBitCount; ++i) {
    if (touched_[i]) continue;
    if (recursive)
      boxes_[i]->Set3StateValue(wxCHK_UNDETERMINED);
    else
      restoreStartState(i);
  }
  updateResult();
}

bool AttributesDialog::hasChanges() const {
  const std::uint32_t decided = setBits | clearBits;
  if (decided == 0) return false;
  // Entries below the directories may hold other bits than attributes_, so one decided bit is
  // enough.
  if (isRecursive()) return true;
  // Deciding a bit the entries disagree on changes some of them, whatever the first one has.
  if (decided & mixed_) return true;
  const std::uint32_t result = (setBits | attributes_) & ~clearBits;
  // An untouched 0644 decides all twelve bits (setBits 0644, clearBits 07133) yet gives 0644
  // again, so the difference is 0 and nothing has changed.
  return ((result ^ attributes_) & decided) != 0;
}

void AttributesDialog::onOk(wxCommandEvent&) {
  // Rebuilds the masks from the boxes, so they agree with what is shown when the dialog closes.
  updateResult();
  EndModal(wxID_OK);
}

void AttributesDialog::handleKey(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: {
      wxCommandEvent none;
      onOk(none);
      return;
    }
    case WXK_ESCAPE:
      EndModal(wxID_CANCEL);
      return;
    default:
      event.Skip();
  }
}

// Handled at dialog level, so the shortcut does not depend on which control has the focus.
void AttributesDialog::onCharHook(wxKeyEvent& event) {
  if (!isOptionShortcut(event, 'R')) {
    event.Skip();
    return;
  }
  if (!recursionBox_->IsEnabled()) {
    refuseAction();
    return;
  }
  // SetValue sends no event either, so the permission boxes must be updated by hand.
  recursionBox_->SetValue(!recursionBox_->GetValue());
  applyRecursiveChoice();
}

}  // namespace tsl
