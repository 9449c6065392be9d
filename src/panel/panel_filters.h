// A panel's filters: the tab filter, which hides rows, and the process-wide colouring filter.
// Each is kept as the rules last taken up, to notice a change by comparing them, and as what
// they compiled to (null for no filter), which the model shares. The filters stay with the
// panel, not with a model: each new model takes them up before a view shows it. GUI thread
// only; owned by the panel.
#pragma once

#include "model/filter.h"

#include <wx/colour.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class wxWindow;

namespace tsl {

struct CompiledFilter;
class FileSystemModel;
class ListingView;
class PanelManager;

class PanelFilters {
 public:
  struct Hooks {
    // The panel's model and listing now; either may be null.
    std::function<FileSystemModel*()> model;
    std::function<ListingView*()> listing;
  };
  explicit PanelFilters(Hooks hooks);

  // The filter dialogs come from a library above the panels: the list of saved filters (the
  // panel's colour, its manager, which may be null, and the extensions present), and the
  // editor of the global filter, which stores the rules itself when confirmed.
  struct FilterDialogHooks {
    std::function<void(wxWindow* parent, const wxColour& colour, PanelManager* manager,
                       const std::vector<wxString>& types)>
        filterList;
    std::function<void(wxWindow* parent, const std::vector<wxString>& types)> globalFilters;
  };
  static void setFilterDialogHooks(FilterDialogHooks hooks);
  static const FilterDialogHooks& filterDialogHooks();

  // Takes up the tab filter's rules and hands them to the model; true when they differ from
  // those in force.
  bool applyTabRules(std::vector<FilterRule> rules);
  // The process-wide colouring filter, taken up afresh; the model gets the compiled rules.
  void applyGlobalFilter();
  // The colouring filter changed: take it up and repaint the listing.
  void refreshGlobalFilter();
  // What the header says of the tab filter: how many rows it leaves ("3 of 10"), or that it
  // cannot act in what the panel shows; empty when it hides nothing.
  wxString statusText() const;
  // The distinct lower-case extensions of the listed entries, in order of first appearance.
  std::vector<wxString> typesPresent() const;
  // What the listing shows; compared before and after a filter changes.
  std::uint64_t viewSignature() const;
  // The panel filter changed: the listing shows it, reloading only when rows come or go.
  void refreshForFilter(std::uint64_t signatureBefore);

 private:
  Hooks hooks_;
  ListingFilter localRules_;
  std::shared_ptr<const CompiledFilter> localFilter_;
  ListingFilter globalRules_;
  std::shared_ptr<const CompiledFilter> globalFilter_;
};

}  // namespace tsl
