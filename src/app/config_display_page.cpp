/*
 * Lays out the display preferences, fills the controls and turns each use of them into a changed
 * preference. buildDisplayPage works in three steps: layout, values, handlers. The font sizes take
 * a longer path, because typed text may be unfinished: displaySizeTyped recognises text that is
 * already a size, readTypedSize settles the rest for the toolkit, and applyFontSpins stores the
 * results. syncFontControls then shows the sizes in force, and rescaleAfterFontChange tells only
 * the windows that a change concerns.
 */
#include "app/config_dialog.h"

#include "core/preferences.h"
#include "panel/panel_manager.h"
#include "ui/function_bar.h"
#include "ui/group_box.h"
#include "ui/toggle_switch.h"

#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <optional>

namespace tsl {

namespace {

constexpr int kDisplayMargin = 12;
constexpr int kDisplayGap = 12;
constexpr int kDisplayWideGap = 36;
constexpr int kDisplayRadioGap = 24;
constexpr int kDisplayPerAreaSpace = 6;
constexpr int kDisplayPerAreaIndent = 19;
constexpr int kDisplayStackGap = 6;

// A whole base-10 number within the size range, or nothing: half-typed text waits.
std::optional<int> displaySizeTyped(const wxString& text) {
  long value = 0;
  // ToLong fails on text with anything left over, such as "12p", and on a number too large for a
  // long, so both give nothing.
  if (text.empty() || !text.ToLong(&value, 10)) return std::nullopt;
  // Out of range is refused rather than clamped: on the way to 14 the field reads 1, and where
  // that is below the minimum, clamping would apply a size nobody asked for.
  if (value < kMinFontSize || value > kMaxFontSize) return std::nullopt;
  return static_cast<int>(value);
}

// Says which size a field edits, so that one readTypedSize can serve all three fields.
enum SizeField { kPrimarySize, kTabSize, kDialogSize };

// How the toolkit reads a size field's text when it takes it (Enter, leaving the field, an
// arrow): a whole number is brought into the size range, and anything else gives the size in
// force. Left to itself the toolkit read text that is no number as 0, the smallest size.
gint readTypedSize(GtkSpinButton* field, gdouble* value, gpointer which) {
  wxString text = wxString::FromUTF8(gtk_entry_get_text(GTK_ENTRY(field)));
  text.Trim(true).Trim(false);
  long typed = 0;
  if (!text.empty() && text.ToLong(&typed, 10)) {
    *value = static_cast<gdouble>(std::clamp<long>(typed, kMinFontSize, kMaxFontSize));
  } else {
    // Text that is no number puts back the size in force for this very field: "abc" in the tab
    // field brings back the tab size, not the primary one.
    const int size = GPOINTER_TO_INT(which);
    *value = size == kPrimarySize ? primaryFontSize
             : size == kTabSize   ? tabFontSizeInForce()
                                  : dialogFontSizeInForce();
  }
  // TRUE tells GTK that *value holds the result; FALSE would have it run its own conversion
  // instead.
  return TRUE;
}

}  // namespace

// style is wxRB_GROUP for the first button of a group and 0 for those that join it. The parent
// window owns the button.
wxRadioButton* makeRadioButton(wxWindow* parent, const char* label, long style) {
  return new wxRadioButton(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, style);
}

wxWindow* ConfigDialog::buildDisplayPage(wxWindow* notebook) {
  auto* page = new wxPanel(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  auto* rows = new wxBoxSizer(wxVERTICAL);
  const int margin = units(kDisplayMargin);
  const auto label = [page](const char* text) { return new wxStaticText(page, wxID_ANY, text); };
  const auto addItem = [this](wxSizer* row, wxWindow* item, int gap) {
    row->Add(item, 0, wxALIGN_CENTER_VERTICAL | (gap > 0 ? wxRIGHT : 0), gap > 0 ? units(gap) : 0);
  };
  // T rows have the margin above as well; the sides always.
  const auto addRow = [&](wxSizer* row, int extra, int proportionFlags = 0) {
    // margin is scaled already, unlike the gaps given to addItem. The sizer proportion stays 0;
    // proportionFlags carries further sizer flags such as wxEXPAND.
    rows->Add(row, 0, wxLEFT | wxRIGHT | extra | proportionFlags, margin);
  };

  // 1, 2: text and HTML presentation.
  auto* textRow = new wxBoxSizer(wxHORIZONTAL);
  addItem(textRow, label("Text Display Mode:"), kDisplayGap);
  textModeSwitch_ = new ToggleSwitch(page, "Rich", "Plain");
  addItem(textRow, textModeSwitch_, 0);
  addRow(textRow, wxTOP);

  auto* htmlRow = new wxBoxSizer(wxHORIZONTAL);
  addItem(htmlRow, label("HTML Display Mode:"), kDisplayGap);
  htmlModeSwitch_ = new ToggleSwitch(page, "Full (Modern)", "Simple (Legacy)");
  addItem(htmlRow, htmlModeSwitch_, 0);
  addRow(htmlRow, wxTOP);

  // 3: the file previews' floating tool bar.
  auto* toolbarRow = new wxBoxSizer(wxHORIZONTAL);
  addItem(toolbarRow, label("Toolbar edge"), kDisplayGap);
  toolbarTop_ = makeRadioButton(page, "Top", wxRB_GROUP);
  addItem(toolbarRow, toolbarTop_, kDisplayGap);
  toolbarBottom_ = makeRadioButton(page, "Bottom", 0);
  addItem(toolbarRow, toolbarBottom_, kDisplayWideGap);
  addItem(toolbarRow, label("Placement"), kDisplayGap);
  // A second wxRB_GROUP separates the placement from the edge; without it, choosing Left would
  // clear Top or Bottom.
  toolbarLeft_ = makeRadioButton(page, "Left", wxRB_GROUP);
  addItem(toolbarRow, toolbarLeft_, kDisplayGap);
  toolbarMiddle_ = makeRadioButton(page, "Middle", 0);
  addItem(toolbarRow, toolbarMiddle_, kDisplayGap);
  toolbarRight_ = makeRadioButton(page, "Right", 0);
  addItem(toolbarRow, toolbarRight_, 0);
  addRow(toolbarRow, wxTOP);

  // 4: file-name font and the function-key bar.
  auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
  fixedWidthNameCheck_ = new wxCheckBox(page, wxID_ANY, "Filename Font is Fixed Width");
  addItem(nameRow, fixedWidthNameCheck_, kDisplayWideGap);
  const wxFont groupFont = fixedWidthNameCheck_->GetFont();
  wxSizer* barInner = nullptr;
  wxWindow* barGroup = makeGroupBox(page, "Function Bar", &barInner, groupFont);
  auto* barRadios = new wxBoxSizer(wxHORIZONTAL);
  static constexpr const char* kBarLabels[] = {"Off", "Classic", "Modern"};
  for (int code = 0; code < 3; ++code) {
    functionBarRadios_[code] =
        makeRadioButton(barGroup, kBarLabels[code], code == 0 ? wxRB_GROUP : 0);
    barRadios->Add(functionBarRadios_[code], 0, wxALIGN_CENTER_VERTICAL | (code < 2 ? wxRIGHT : 0),
                   code < 2 ? units(kDisplayRadioGap) : 0);
  }
  barInner->Add(barRadios);
  addItem(nameRow, barGroup, 0);
  nameRow->AddStretchSpacer(1);
  addRow(nameRow, wxTOP, wxEXPAND);

  // 5, 6: font sizes.
  const auto makeSpin = [page](int value) {
    auto* spin =
        new wxSpinCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                       wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, kMinFontSize, kMaxFontSize, value);
    // Its text is selected as a whole when the keyboard comes to it, as the toolkit does for
    // every field; selected before, it would be drawn as the field with the keyboard while
    // the keyboard is elsewhere.
    return spin;
  };
  auto* primaryRow = new wxBoxSizer(wxHORIZONTAL);
  addItem(primaryRow, label("Primary Font Size:"), kDisplayGap);
  primarySizeSpin_ = makeSpin(primaryFontSize);
  addItem(primaryRow, primarySizeSpin_, kDisplayWideGap);
  individualSizesCheck_ = new wxCheckBox(page, wxID_ANY, "Individual Font Sizes");
  addItem(primaryRow, individualSizesCheck_, 0);
  addRow(primaryRow, wxTOP);
  rows->AddSpacer(units(kDisplayPerAreaSpace));

  // Kept as a member so that syncFontControls can enable or grey the whole row, labels included.
  perAreaRow_ = new wxBoxSizer(wxHORIZONTAL);
  perAreaRow_->AddSpacer(units(kDisplayPerAreaIndent));
  addItem(perAreaRow_, label("Tab Font Size:"), kDisplayGap);
  tabSizeSpin_ = makeSpin(tabFontSizeInForce());
  addItem(perAreaRow_, tabSizeSpin_, kDisplayWideGap);
  addItem(perAreaRow_, label("Dialog Font Size:"), kDisplayGap);
  dialogSizeSpin_ = makeSpin(dialogFontSizeInForce());
  addItem(perAreaRow_, dialogSizeSpin_, kDisplayWideGap);
  // No wxTOP here: the narrower spacer added above takes the place of the margin.
  addRow(perAreaRow_, 0);

  // 7 to 9: summary line and sizes.
  summaryLineCheck_ = new wxCheckBox(page, wxID_ANY, "File Panel Includes Summary Line");
  rows->Add(summaryLineCheck_, 0, wxLEFT | wxRIGHT | wxTOP, margin);

  auto* sizeRow = new wxBoxSizer(wxHORIZONTAL);
  addItem(sizeRow, label("File Size Display:"), kDisplayGap);
  sizeDisplaySwitch_ = new ToggleSwitch(page, "Human Readable", "Machine Readable");
  addItem(sizeRow, sizeDisplaySwitch_, 0);
  addRow(sizeRow, wxTOP);

  groupSeparatorCheck_ = new wxCheckBox(page, wxID_ANY, "Use Group Separator");
  rows->Add(groupSeparatorCheck_, 0, wxLEFT | wxRIGHT | wxTOP, margin);

  // 10: sorting and icon size.
  auto* groupsRow = new wxBoxSizer(wxHORIZONTAL);
  // Builds one group of four and stores its buttons in radios by code, so labels must hold four
  // entries in code order. The gap goes above each button but the first.
  const auto radioStack = [&](const char* title, const char* const* labels,
                              std::array<wxRadioButton*, 4>& radios) {
    wxSizer* inner = nullptr;
    wxWindow* group = makeGroupBox(page, title, &inner, groupFont);
    for (int code = 0; code < 4; ++code) {
      radios[code] = makeRadioButton(group, labels[code], code == 0 ? wxRB_GROUP : 0);
      inner->Add(radios[code], 0, code > 0 ? wxTOP : 0, code > 0 ? units(kDisplayStackGap) : 0);
    }
    return group;
  };
  // The position is the SortMode code: a click on "Case Insensitive", at index 2, stores the mode
  // with code 2.
  static constexpr const char* kSortLabels[] = {"Case Sensitive (Upper First)",
                                                "Case Sensitive (Locale Defined)",
                                                "Case Insensitive", "Unsorted"};
  static constexpr const char* kIconLabels[] = {"Small", "Normal", "Large", "Extra Large"};
  groupsRow->Add(radioStack("Sorting", kSortLabels, sortRadios_), 0, wxRIGHT,
                 units(kDisplayRadioGap));
  groupsRow->Add(radioStack("Icon Size", kIconLabels, iconSizeRadios_), 0);
  groupsRow->AddStretchSpacer(1);
  rows->Add(groupsRow, 0, wxALL | wxEXPAND, margin);

  // 11: thumbnails.
  auto* thumbRow = new wxBoxSizer(wxHORIZONTAL);
  iconThumbnailsCheck_ = new wxCheckBox(page, wxID_ANY, "Use Content Thumbnails in Icon View");
  thumbRow->Add(iconThumbnailsCheck_, 0, wxRIGHT, units(kDisplayWideGap));
  listThumbnailsCheck_ = new wxCheckBox(page, wxID_ANY, "Use Content Thumbnails in File List");
  thumbRow->Add(listThumbnailsCheck_, 0);
  addRow(thumbRow, wxBOTTOM);

  page->SetSizer(rows);

  // The values go in before any handler is bound: building the page changes nothing.
  textModeSwitch_->setValue(!richTextDefault);
  htmlModeSwitch_->setValue(!htmlFullRender);
  (toolbarEdge == ToolbarEdge::Top ? toolbarTop_ : toolbarBottom_)->SetValue(true);
  // The clamp keeps an unknown code inside the array: 5 would become 2 and select Right.
  std::array<wxRadioButton*, 3>{toolbarLeft_, toolbarMiddle_,
                                toolbarRight_}[std::clamp(static_cast<int>(toolbarPlacement), 0, 2)]
      ->SetValue(true);
  fixedWidthNameCheck_->SetValue(fixedWidthName);
  functionBarRadios_[std::clamp(static_cast<int>(functionBarMode), 0, 2)]->SetValue(true);
  summaryLineCheck_->SetValue(summaryLine);
  sizeDisplaySwitch_->setValue(sizeDisplay == SizeDisplay::Machine);
  groupSeparatorCheck_->SetValue(sizeGroupSeparator);
  // The separator can be changed only while sizes are shown in machine form; its stored value
  // stays as it is meanwhile.
  groupSeparatorCheck_->Enable(sizeDisplay == SizeDisplay::Machine);
  sortRadios_[std::clamp(static_cast<int>(sortMode), 0, 3)]->SetValue(true);
  iconSizeRadios_[std::clamp(static_cast<int>(iconSize), 0, 3)]->SetValue(true);
  iconThumbnailsCheck_->SetValue(iconThumbnails);
  listThumbnailsCheck_->SetValue(listThumbnails);
  syncFontControls();

  textModeSwitch_->onChange = [](bool plain) { richTextDefault = !plain; };
  htmlModeSwitch_->onChange = [this](bool simple) {
    htmlFullRender = !simple;
    if (panels_) panels_->reloadContentPanels();
  };
  for (wxRadioButton* radio :
       {toolbarTop_, toolbarBottom_, toolbarLeft_, toolbarMiddle_, toolbarRight_}) {
    radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
      // The buttons of both groups share this handler, and both settings are read afresh from
      // them, so it does not matter which group was clicked. Left is what remains when neither
      // Middle nor Right is set.
      toolbarEdge = toolbarTop_->GetValue() ? ToolbarEdge::Top : ToolbarEdge::Bottom;
      toolbarPlacement = toolbarMiddle_->GetValue()  ? ToolbarPlacement::Middle
                         : toolbarRight_->GetValue() ? ToolbarPlacement::Right
                                                     : ToolbarPlacement::Left;
      if (panels_) panels_->applyToolbarPlacement();
    });
  }
  fixedWidthNameCheck_->Bind(wxEVT_CHECKBOX, &ConfigDialog::onFixedWidthName, this);
  for (int code = 0; code < 3; ++code) {
    functionBarRadios_[code]->Bind(wxEVT_RADIOBUTTON, [code](wxCommandEvent&) {
      functionBarMode = static_cast<FunctionBarMode>(code);
      // A static call that does not go through panels_, so the bar is asked to refresh even when
      // the dialog has no panel manager.
      FunctionBar::refreshFromPreferences();
    });
  }
  // What is typed takes effect once it is a size. Enter and leaving the field take the rest:
  // the toolkit then reads the text through readTypedSize.
  for (wxSpinCtrl* spin : {primarySizeSpin_, tabSizeSpin_, dialogSizeSpin_}) {
    spin->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { applyFontSpins(); });
    spin->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
      if (displaySizeTyped(event.GetString())) applyFontSpins();
    });
    // Taken here, so Enter does not also close the dialog.
    spin->Bind(wxEVT_TEXT_ENTER, [this, spin](wxCommandEvent&) {
      // Has the toolkit take the text now, through readTypedSize, so applyFontSpins gets the
      // finished number: one above the range arrives as the maximum.
      gtk_spin_button_update(GTK_SPIN_BUTTON(spin->GetHandle()));
      applyFontSpins();
    });
    // The toolkit leaves the keyboard focus where it was when the field's text is clicked, so
    // the digits typed next would go to another control.
    spin->Bind(wxEVT_LEFT_DOWN, [spin](wxMouseEvent& event) {
      // The focus is moved only when it is elsewhere, and the click is then passed on, so the
      // toolkit still places the caret.
      if (wxWindow::FindFocus() != spin) spin->SetFocus();
      event.Skip();
    });
  }
  // The code is packed into the pointer itself, so nothing is allocated or has to outlive the
  // field. kPrimarySize is 0 and travels as a null pointer: the data must be unpacked as an
  // integer, never followed.
  g_signal_connect(primarySizeSpin_->GetHandle(), "input", G_CALLBACK(readTypedSize),
                   GINT_TO_POINTER(kPrimarySize));
  g_signal_connect(tabSizeSpin_->GetHandle(), "input", G_CALLBACK(readTypedSize),
                   GINT_TO_POINTER(kTabSize));
  g_signal_connect(dialogSizeSpin_->GetHandle(), "input", G_CALLBACK(readTypedSize),
                   GINT_TO_POINTER(kDialogSize));
  individualSizesCheck_->Bind(wxEVT_CHECKBOX, &ConfigDialog::onIndividualFontSizes, this);
  summaryLineCheck_->Bind(wxEVT_CHECKBOX, &ConfigDialog::onSummaryLine, this);
  sizeDisplaySwitch_->onChange = [this](bool machine) {
    sizeDisplay = machine ? SizeDisplay::Machine : SizeDisplay::Human;
    groupSeparatorCheck_->Enable(machine);
    if (panels_) panels_->applyPreferences();
  };
  groupSeparatorCheck_->Bind(wxEVT_CHECKBOX, &ConfigDialog::onGroupSeparator, this);
  // One loop serves both groups because each has the codes 0 to 3. Each handler takes its own copy
  // of code, as the loop variable is gone by the time a button is clicked.
  for (int code = 0; code < 4; ++code) {
    sortRadios_[code]->Bind(wxEVT_RADIOBUTTON, [this, code](wxCommandEvent&) {
      sortMode = static_cast<SortMode>(code);
      if (panels_) panels_->resortPanels();
    });
    iconSizeRadios_[code]->Bind(wxEVT_RADIOBUTTON, [this, code](wxCommandEvent&) {
      iconSize = static_cast<IconSize>(code);
      if (panels_) panels_->applyPreferences();
    });
  }
  iconThumbnailsCheck_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
    iconThumbnails = event.IsChecked();
    if (panels_) panels_->applyPreferences();
  });
  listThumbnailsCheck_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
    listThumbnails = event.IsChecked();
    if (panels_) panels_->applyPreferences();
  });
  return page;
}

void ConfigDialog::syncFontControls() {
  // Does nothing unless all four controls exist, so a call before the page is complete does no
  // harm.
  if (!primarySizeSpin_ || !tabSizeSpin_ || !dialogSizeSpin_ || !individualSizesCheck_) return;
  // Only what differs is set, so a spin being typed in keeps its caret.
  const auto showSize = [](wxSpinCtrl* spin, int value) {
    if (spin->GetValue() != value) spin->SetValue(value);
  };
  showSize(primarySizeSpin_, primaryFontSize);
  if (individualSizesCheck_->GetValue() != individualFontSizes) {
    individualSizesCheck_->SetValue(individualFontSizes);
  }
  // The sizes in force are shown, not the stored ones: with individual sizes off, these two fields
  // follow a change of the primary size.
  showSize(tabSizeSpin_, tabFontSizeInForce());
  showSize(dialogSizeSpin_, dialogFontSizeInForce());
  if (perAreaRow_) {
    for (wxSizerItem* item : perAreaRow_->GetChildren()) {
      // The indent at the row's start is a spacer, for which GetWindow() gives null.
      if (wxWindow* window = item->GetWindow()) window->Enable(individualFontSizes);
    }
  }
}

void ConfigDialog::onFixedWidthName(wxCommandEvent& event) {
  // The preference is set before the panels are told, because applyPreferences is given no value
  // and has to find the new one there.
  fixedWidthName = event.IsChecked();
  if (panels_) panels_->applyPreferences();
}

void ConfigDialog::onSummaryLine(wxCommandEvent& event) {
  summaryLine = event.IsChecked();
  if (panels_) panels_->applyPreferences();
}

void ConfigDialog::onGroupSeparator(wxCommandEvent& event) {
  sizeGroupSeparator = event.IsChecked();
  if (panels_) panels_->applyPreferences();
}

// After the sizes changed: the panels take a new tab size or primary size, and the separate
// windows a new primary size. A dialog size alone waits for the next dialog.
void ConfigDialog::rescaleAfterFontChange(int primaryBefore, int tabBefore) {
  // Tab sizes are compared as in force, so a derived change counts too. A primary change from 10
  // to 12 reaches the panels and the separate windows, a tab change from 9 to 11 only the panels,
  // and a dialog change alone neither.
  if (primaryFontSize == primaryBefore && tabFontSizeInForce() == tabBefore) return;
  if (panels_) panels_->applyFontScale();
  if (primaryFontSize != primaryBefore) applyFontScaleToPopups();
}

void ConfigDialog::applyFontSpins() {
  if (!primarySizeSpin_ || !tabSizeSpin_ || !dialogSizeSpin_) return;
  const int primaryBefore = primaryFontSize;
  // Read before the primary size is stored, since the tab size in force may be derived from it and
  // would already be the new one.
  const int tabBefore = tabFontSizeInForce();
  primaryFontSize = clampFontSize(primarySizeSpin_->GetValue());
  // With individual sizes off, the tab and dialog fields only show derived sizes, so they are not
  // stored as choices of the user.
  if (individualFontSizes) {
    tabFontSize = clampFontSize(tabSizeSpin_->GetValue());
    dialogFontSize = clampFontSize(dialogSizeSpin_->GetValue());
  }
  syncFontControls();
  rescaleAfterFontChange(primaryBefore, tabBefore);
}

// Switches between derived and individual sizes. Turning them on copies the derived sizes, so the
// sizes in force stay and no window needs rescaling. Turning them off leaves tabFontSize and
// dialogFontSize stored but no longer in force: with a tab size of 14 and a derived one of 10, the
// panels are rescaled for 10. Turning them on again starts from the derived sizes, not from 14.
void ConfigDialog::onIndividualFontSizes(wxCommandEvent& event) {
  const int primaryBefore = primaryFontSize;
  const int tabBefore = tabFontSizeInForce();
  if (!individualFontSizes && event.IsChecked()) {
    // Seeded with what is in force, so the sizes shown do not jump.
    tabFontSize = derivedTabFontSize(primaryFontSize);
    dialogFontSize = derivedDialogFontSize(primaryFontSize);
    individualFontSizes = true;
  } else if (individualFontSizes) {
    individualFontSizes = event.IsChecked();
  }
  syncFontControls();
  rescaleAfterFontChange(primaryBefore, tabBefore);
}

}  // namespace tsl
