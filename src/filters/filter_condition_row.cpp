/*
 * Builds the editor row of one filter condition: a kind choice, a book with a page of controls for
 * each offered kind, and a remove button. buildConditionRow creates the controls, fills them from
 * the condition and then binds the handlers. Value handlers look their condition up by index
 * through the host, write to it and report the edit; picking types and removing a condition are
 * queued instead, because they lead to the rows being rebuilt. Handlers hold the address of the
 * ConditionRow, so it must not move or die while its controls can still raise events.
 */
#include "filters/filter_condition_row.h"

#include "core/text.h"
#include "filters/file_type_picker.h"
#include "filters/filter_buttons.h"
#include "filters/filter_condition_values.h"
#include "ui/dialog_metrics.h"
#include "ui/perm_toggle_field.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <fmt/format.h>

#include <utility>

namespace tsl {
namespace {

// Trims only the value that is stored. The field keeps what was typed, so a blank at the end is
// not swallowed before the next word follows.
wxString conditionRowTrimmed(const wxTextCtrl* field) {
  return field->GetValue().Strip(wxString::both);
}

wxPanel* conditionRowPage(wxWindow* book) {
  return new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxTAB_TRAVERSAL | wxNO_BORDER);
}

wxStaticText* conditionRowLabel(wxWindow* page, const wxString& text) {
  return new wxStaticText(page, wxID_ANY, text);
}

// The width goes through dialogLength, and the height of -1 means the control's default. A
// maxLength of 0 sets no limit.
wxTextCtrl* conditionRowField(wxWindow* page, int width, int maxLength = 0) {
  auto* field = new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition,
                               wxSize(dialogLength(width, page), -1));
  if (maxLength > 0) field->SetMaxLength(static_cast<unsigned long>(maxLength));
  return field;
}

// A two-row grid of bounds: the upper bound's label, field and hint, then the lower bound's
// label and field.
wxPanel* conditionRowBoundsPage(wxWindow* book, const wxString& upperLabel, wxTextCtrl*& upper,
                                const wxString& lowerLabel, wxTextCtrl*& lower, int width,
                                int maxLength, const wxString& hint) {
  wxPanel* page = conditionRowPage(book);
  auto* grid = new wxFlexGridSizer(2, 3, dialogLength(4, page), dialogLength(6, page));
  // Tab order follows creation order, so Tab goes from the upper bound to the lower one. Both
  // fields are handed back through the reference parameters.
  upper = conditionRowField(page, width, maxLength);
  lower = conditionRowField(page, width, maxLength);
  grid->Add(conditionRowLabel(page, upperLabel), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(upper, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(makeHintLabel(page, hint), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(conditionRowLabel(page, lowerLabel), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(lower, 0, wxALIGN_CENTER_VERTICAL);
  // Fills the sixth cell of the 2 x 3 grid, as the lower line has no hint.
  grid->AddSpacer(0);
  page->SetSizer(grid);
  return page;
}

// Shows the condition without raising events, hence ChangeValue and ChangeSelection in place of
// SetValue and the book's SetSelection. A bound that its mode does not use is shown empty even if
// the condition holds a text for it; the next edit of either field of that pair then stores the
// empty text, because the handlers read both fields.
void fillConditionRow(ConditionRow& row, const FilterCondition& condition) {
  const int position = conditionPositionOfKind(condition.kind);
  row.kindChoice->SetSelection(position);
  row.pages->ChangeSelection(static_cast<std::size_t>(position));
  row.maskField->ChangeValue(condition.mask);
  row.afterField->ChangeValue(showsLowerBound(condition.dateMode) ? condition.dateFrom
                                                                  : wxString());
  row.beforeField->ChangeValue(showsUpperBound(condition.dateMode) ? condition.dateTo : wxString());
  row.largerField->ChangeValue(showsLowerBound(condition.sizeMode) ? condition.sizeFrom
                                                                   : wxString());
  row.smallerField->ChangeValue(showsUpperBound(condition.sizeMode) ? condition.sizeTo
                                                                    : wxString());
  for (std::size_t column = 0; column < row.hasToggles.size(); ++column) {
    row.hasToggles[column]->setState(permToggleState(condition.permHas, column));
    row.lacksToggles[column]->setState(permToggleState(condition.permLacks, column));
  }
  row.typesLabel->SetLabel(condition.types.empty()
                               ? wxString()
                               : fromUtf8(fmt::format("{} selected", condition.types.size())));
  // A link count of 0 or less appears as an empty field, not as a number.
  row.minField->ChangeValue(showsLowerBound(condition.linkMode) && condition.linkMin > 0
                                ? wxString::Format("%d", condition.linkMin)
                                : wxString());
  row.maxField->ChangeValue(showsUpperBound(condition.linkMode) && condition.linkMax > 0
                                ? wxString::Format("%d", condition.linkMax)
                                : wxString());
  // Entry 0, "Missing", stands for linkState 1, and entry 1, "Valid", for any other value. The
  // choice handler writes the same pairing back as 1 or 0, so the two places must change together.
  row.linkStateChoice->SetSelection(condition.linkState == 1 ? 0 : 1);
  row.absoluteBox->SetValue(condition.absolute);
  row.relativeBox->SetValue(condition.relative);
}

// Every value handler writes through this: nothing while the host fills its controls or the
// condition is gone; the condition is looked up afresh, since the host may have replaced its
// rules since the row was built.
template <class Write>
void conditionRowEdit(ConditionRowHost& host, std::size_t index, Write write) {
  if (host.isUpdating()) return;
  FilterCondition* condition = host.conditionAt(index);
  if (!condition) return;
  // The host is told only after the write, so it sees the finished values.
  write(*condition);
  host.conditionEdited();
}

// Reads all the toggles of one line in column order, so that the caller can compute the whole
// permission mask anew instead of flipping single bits.
std::array<int, 4> conditionRowToggleStates(const std::array<PermToggleField*, 4>& toggles) {
  std::array<int, 4> states{};
  for (std::size_t column = 0; column < toggles.size(); ++column)
    states[column] = toggles[column]->getState();
  return states;
}

// Connects the controls to the condition at index. The handlers capture the row and the host by
// address but the index by value, so a row goes on addressing the same position even if the
// conditions before it change; the host must rebuild the rows after such a change.
void bindConditionRow(ConditionRow& row, ConditionRowHost& host, std::size_t index) {
  ConditionRow* const r = &row;
  r->kindChoice->Bind(wxEVT_CHOICE, [r, &host, index](wxCommandEvent& event) {
    event.Skip();
    // GetSelection gives -1 when nothing is selected; the first kind is taken then. Only the kind
    // is written below, so the values entered for other kinds stay in the condition.
    const int position = std::max(0, r->kindChoice->GetSelection());
    conditionRowEdit(host, index,
                     [&](FilterCondition& c) { c.kind = conditionKindAtPosition(position); });
    // The page follows the choice even when nothing was written, so what is shown never
    // disagrees with the choice.
    r->pages->ChangeSelection(static_cast<std::size_t>(position));
    // The book is sized by its current page, so the best size cached for the previous page has to
    // go before the panel is laid out. The host hears of it last, when the row has its new layout.
    r->pages->InvalidateBestSize();
    r->panel->Layout();
    host.conditionRowResized();
  });
  r->maskField->Bind(wxEVT_TEXT, [r, &host, index](wxCommandEvent& event) {
    event.Skip();
    conditionRowEdit(host, index,
                     [&](FilterCondition& c) { c.mask = conditionRowTrimmed(r->maskField); });
  });
  // One handler serves both fields, because the mode is derived from the two bounds together. They
  // are stored first, since textRangeMode reads the stored, trimmed texts.
  const auto onDates = [r, &host, index](wxCommandEvent& event) {
    event.Skip();
    conditionRowEdit(host, index, [&](FilterCondition& c) {
      c.dateTo = conditionRowTrimmed(r->beforeField);
      c.dateFrom = conditionRowTrimmed(r->afterField);
      c.dateMode = textRangeMode(c.dateFrom, c.dateTo);
    });
  };
  r->beforeField->Bind(wxEVT_TEXT, onDates);
  r->afterField->Bind(wxEVT_TEXT, onDates);
  const auto onSizes = [r, &host, index](wxCommandEvent& event) {
    event.Skip();
    // The sizes stay text, as typed apart from blanks at the ends; nothing is parsed into a number
    // here.
    conditionRowEdit(host, index, [&](FilterCondition& c) {
      c.sizeTo = conditionRowTrimmed(r->smallerField);
      c.sizeFrom = conditionRowTrimmed(r->largerField);
      c.sizeMode = textRangeMode(c.sizeFrom, c.sizeTo);
    });
  };
  r->smallerField->Bind(wxEVT_TEXT, onSizes);
  r->largerField->Bind(wxEVT_TEXT, onSizes);
  const auto onLinks = [r, &host, index](wxCommandEvent& event) {
    event.Skip();
    // Same pattern as the dates, but with numbers: both counts are read on each edit, and the mode
    // follows from the pair.
    conditionRowEdit(host, index, [&](FilterCondition& c) {
      c.linkMin = readPositiveInt(r->minField->GetValue());
      c.linkMax = readPositiveInt(r->maxField->GetValue());
      c.linkMode = linkRangeMode(c.linkMin, c.linkMax);
    });
  };
  r->minField->Bind(wxEVT_TEXT, onLinks);
  r->maxField->Bind(wxEVT_TEXT, onLinks);
  r->linkStateChoice->Bind(wxEVT_CHOICE, [r, &host, index](wxCommandEvent& event) {
    event.Skip();
    conditionRowEdit(host, index, [&](FilterCondition& c) {
      c.linkState = r->linkStateChoice->GetSelection() == 0 ? 1 : 0;
    });
  });
  r->absoluteBox->Bind(wxEVT_CHECKBOX, [r, &host, index](wxCommandEvent& event) {
    event.Skip();
    conditionRowEdit(host, index,
                     [&](FilterCondition& c) { c.absolute = r->absoluteBox->GetValue(); });
  });
  r->relativeBox->Bind(wxEVT_CHECKBOX, [r, &host, index](wxCommandEvent& event) {
    event.Skip();
    conditionRowEdit(host, index,
                     [&](FilterCondition& c) { c.relative = r->relativeBox->GetValue(); });
  });
  // Both buttons' actions rebuild every row, this one included: they run once the click's
  // handler has returned.
  r->typesButton->Bind(wxEVT_BUTTON, [&host, index](wxCommandEvent&) {
    // Queued on the host window, since the button may be gone with its row before the call runs.
    // For the same reason the inner lambda captures the host and the index, but nothing of the
    // row.
    host.hostWindow()->CallAfter([&host, index] { pickConditionTypes(host, index); });
  });
  r->removeButton->Bind(wxEVT_BUTTON, [&host, index](wxCommandEvent&) {
    host.hostWindow()->CallAfter([&host, index] { removeCondition(host, index); });
  });
}

}  // namespace

wxStaticText* makeHintLabel(wxWindow* parent, const wxString& text) {
  auto* hint = new wxStaticText(parent, wxID_ANY, text);
  hint->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  return hint;
}

// Returns null, without creating any window, when the host has no condition at index. Otherwise
// the caller owns the returned ConditionRow, while the windows belong to list as their parent. The
// row lives on the heap, so its address stays valid for the handlers when the unique_ptr is moved.
// last leaves out the separating line below the row.
std::unique_ptr<ConditionRow> buildConditionRow(wxWindow* list, ConditionRowHost& host,
                                                std::size_t index, bool last) {
  const FilterCondition* condition = host.conditionAt(index);
  if (!condition) return nullptr;
  auto row = std::make_unique<ConditionRow>();
  ConditionRow* const r = row.get();
  r->panel =
      new wxPanel(list, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
  wxPanel* panel = r->panel;

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  wxArrayString kinds;
  for (int32_t kind : kOfferedConditionKinds) kinds.Add(conditionKindLabel(kind));
  r->kindChoice = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, kinds);
  top->Add(r->kindChoice, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, dialogLength(8, panel));
  top->Add(new wxStaticLine(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0,
           wxEXPAND | wxRIGHT, dialogLength(8, panel));
  r->pages = new wxSimplebook(panel);
  // Without this the book would take the size of its largest page, and a plain name condition
  // would be as tall as the permissions grid.
  r->pages->SetFitToCurrentPage(true);
  r->pages->SetMinSize(wxSize(dialogLength(200, panel), -1));
  top->Add(r->pages, 1, wxALIGN_CENTER_VERTICAL);
  r->removeButton = makeCompactButton(panel, wxString::FromUTF8("✕"));
  top->Add(r->removeButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, dialogLength(8, panel));

  wxSimplebook* book = r->pages;
  const auto addPage = [&](wxPanel* page, int32_t kind) {
    // Added unselected: fillConditionRow picks the page that fits the condition once all pages
    // exist.
    book->AddPage(page, conditionKindLabel(kind), false);
  };
  // Pages in the order of the kind choice: the choice position is the page index.
  for (int32_t kind : kOfferedConditionKinds) {
    switch (kind) {
      case FilterCondition::Name: {
        wxPanel* page = conditionRowPage(book);
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        r->maskField = conditionRowField(page, 120);
        line->Add(conditionRowLabel(page, "matches"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                  dialogLength(6, page));
        line->Add(r->maskField, 0, wxALIGN_CENTER_VERTICAL);
        line->Add(makeHintLabel(page, "(glob or /regex)"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT,
                  dialogLength(6, page));
        page->SetSizer(line);
        addPage(page, kind);
        break;
      }
      case FilterCondition::FileType: {
        wxPanel* page = conditionRowPage(book);
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        r->typesButton = new wxButton(page, wxID_ANY, wxString::FromUTF8("Select file type(s)…"));
        // Starts empty; fillConditionRow puts the number of selected types here.
        r->typesLabel = conditionRowLabel(page, wxString());
        line->Add(r->typesButton, 0, wxALIGN_CENTER_VERTICAL);
        line->Add(r->typesLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, dialogLength(8, page));
        page->SetSizer(line);
        addPage(page, kind);
        break;
      }
      case FilterCondition::Size:
        addPage(conditionRowBoundsPage(book, "Smaller than", r->smallerField, "Larger than",
                                       r->largerField, 90, 0, "(byte count or human readable)"),
                kind);
        break;
      case FilterCondition::Modified:
        // 19 characters hold exactly a full date and time: 10 for the date, 1 blank and 8 for the
        // time.
        addPage(conditionRowBoundsPage(book, "Before", r->beforeField, "After", r->afterField, 175,
                                       19, "(YYYY-MM-DD [HH:MM:SS])"),
                kind);
        break;
      case FilterCondition::Permissions: {
        wxPanel* page = conditionRowPage(book);
        // Three lines of five cells: an empty corner followed by the column labels, then the lines
        // "Has:" and "Lacks:" with a label and four toggles each.
        auto* grid = new wxFlexGridSizer(3, 5, dialogLength(4, page), dialogLength(8, page));
        grid->AddSpacer(0);
        for (const char* label : kPermColumnLabels)
          grid->Add(conditionRowLabel(page, label), 0, wxALIGN_CENTER);
        // bits is a pointer to member, so the same code serves the masks permHas and permLacks.
        const auto addLine = [&](const char* label, std::array<PermToggleField*, 4>& toggles,
                                 uint32_t FilterCondition::*bits) {
          grid->Add(conditionRowLabel(page, label), 0, wxALIGN_CENTER_VERTICAL);
          for (std::size_t column = 0; column < toggles.size(); ++column) {
            // The callback outlives this call, so it keeps a pointer to the array inside the row.
            // Any toggle recomputes the mask from all four states of its line. Unlike the handlers
            // of bindConditionRow, it is in place before the row is filled, so filling relies on
            // setState raising no event.
            std::array<PermToggleField*, 4>* line = &toggles;
            toggles[column] = new PermToggleField(
                page, kPermColumnLetters[column], [line, bits, &host, index](int, bool) {
                  conditionRowEdit(host, index, [&](FilterCondition& c) {
                    c.*bits = permBitsOfToggles(conditionRowToggleStates(*line));
                  });
                });
            grid->Add(toggles[column], 0, wxALIGN_CENTER_VERTICAL);
          }
        };
        addLine("Has:", r->hasToggles, &FilterCondition::permHas);
        addLine("Lacks:", r->lacksToggles, &FilterCondition::permLacks);
        page->SetSizer(grid);
        addPage(page, kind);
        break;
      }
      case FilterCondition::HardLinks: {
        wxPanel* page = conditionRowPage(book);
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        // Four characters limit a typed count to 9999.
        r->minField = conditionRowField(page, 60, 4);
        r->maxField = conditionRowField(page, 60, 4);
        line->Add(conditionRowLabel(page, "Minimum:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                  dialogLength(6, page));
        line->Add(r->minField, 0, wxALIGN_CENTER_VERTICAL);
        line->Add(conditionRowLabel(page, "Maximum:"), 0,
                  wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, dialogLength(6, page));
        line->Add(r->maxField, 0, wxALIGN_CENTER_VERTICAL);
        page->SetSizer(line);
        addPage(page, kind);
        break;
      }
      case FilterCondition::Symlink: {
        wxPanel* page = conditionRowPage(book);
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        wxArrayString states;
        states.Add("Missing");
        states.Add("Valid");
        r->linkStateChoice = new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, states);
        r->absoluteBox = new wxCheckBox(page, wxID_ANY, "Absolute");
        r->relativeBox = new wxCheckBox(page, wxID_ANY, "Relative");
        line->Add(r->linkStateChoice, 0, wxALIGN_CENTER_VERTICAL);
        line->Add(r->absoluteBox, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, dialogLength(12, page));
        line->Add(r->relativeBox, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, dialogLength(12, page));
        page->SetSizer(line);
        addPage(page, kind);
        break;
      }
      // A kind without a case gets no page, which would shift the index of every page after it
      // away from its choice position. Filling and binding also use the controls of all the pages
      // without checking for null, so each of those kinds has to be offered and built here.
      default:
        break;
    }
  }

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(top, 0, wxEXPAND);
  if (!last) {
    r->separator =
        new wxStaticLine(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    column->Add(r->separator, 0, wxEXPAND | wxTOP, dialogLength(6, panel));
  }
  panel->SetSizer(column);

  // The controls raise no events while they are filled (ChangeValue, SetSelection, setState),
  // so the host's own updating flag is enough to cover anything it does around this.
  fillConditionRow(*r, *condition);
  bindConditionRow(*r, host, index);

  // The panel is appended, so rows appear in the order in which they are built.
  if (wxSizer* sizer = list->GetSizer())
    sizer->Add(panel, 0, wxEXPAND | wxALL, dialogLength(4, list));
  return row;
}

// Runs the type picker for the condition at index and stores the result. Nothing changes if the
// dialog is cancelled or the condition cannot be found, before or after it.
void pickConditionTypes(ConditionRowHost& host, std::size_t index) {
  const FilterCondition* condition = host.conditionAt(index);
  if (!condition) return;
  // The picker edits this copy, as the pointer into the host's conditions may not outlast the
  // dialog.
  std::vector<wxString> chosen = condition->types;
  if (!FileTypesDialog::pick(host.hostWindow(), chosen, host.extensionsPresent())) return;
  // Looked up again: the picker ran its own event loop.
  FilterCondition* target = host.conditionAt(index);
  if (!target) return;
  target->types = std::move(chosen);
  // The label with the number of types is written only when a row is filled, so this reports
  // conditionsChanged, which leads to a rebuild, and not conditionEdited.
  host.conditionsChanged();
}

// Runs queued, after the click, so the list and the index are checked again; with no list or an
// index past its end nothing happens. Erasing moves the later conditions down: of 0, 1 and 2,
// removing 1 turns 2 into 1, while the old rows still hold their old indices. That is why the host
// must be told to rebuild.
void removeCondition(ConditionRowHost& host, std::size_t index) {
  std::vector<FilterCondition>* conditions = host.selectedConditions();
  if (!conditions || index >= conditions->size()) return;
  conditions->erase(conditions->begin() + static_cast<std::ptrdiff_t>(index));
  host.conditionsChanged();
}

void destroyConditionRow(wxWindow* list, ConditionRow& row) {
  if (!row.panel) return;
  // Detach takes the panel out of the sizer without deleting it. Destroy then deletes it along
  // with its child controls, the separator among them.
  if (wxSizer* sizer = list->GetSizer()) sizer->Detach(row.panel);
  row.panel->Hide();
  row.panel->Destroy();
  // Clears the pointers to the deleted controls; a second call then stops at the null panel.
  row = ConditionRow{};
}

// Gives a new condition the Name kind, but also sets the modes and the link state that the other
// kinds use, so they have defined values when the user switches the kind. A linkState of 1 shows
// as "Missing".
FilterCondition newFilterCondition() {
  FilterCondition condition;
  condition.kind = FilterCondition::Name;
  condition.dateMode = FilterCondition::Over;
  condition.sizeMode = FilterCondition::Over;
  condition.linkMode = FilterCondition::Over;
  condition.linkState = 1;
  return condition;
}

}  // namespace tsl
