/*
 * Turns filter rules into compiled filters, hands them to the panel's model, and reports what the
 * filtering does to the listing. Tab rules and global rules take the same path: they are compared
 * with the rules last taken up, compiled when different, then passed to the model through the
 * hooks. The model and listing are fetched anew on each call and may be null, in which case the
 * compiled filter simply waits here for a later call.
 */
#include "panel/panel_filters.h"

#include "core/format_size.h"
#include "core/text.h"
#include "model/file_system_model.h"
#include "model/filter_compiler.h"
#include "model/filter_store.h"
#include "views/listing_view.h"

#include <fmt/format.h>

#include <unordered_set>
#include <utility>

namespace tsl {

namespace {

// Takes up rules when they differ from those last compiled; a rule set that does not compile
// leaves no filter at all, so a half-made filter never hides anything.
bool panelFilterTakeRules(std::vector<FilterRule> rules, ListingFilter& current,
                          std::shared_ptr<const CompiledFilter>& compiled) {
  // Equal rules leave the compiled filter untouched, so the model keeps sharing the same object.
  if (rules == current.rules) return false;
  current.rules = std::move(rules);
  // Dropped before compiling, so rules that are all disabled or fail to compile end as null. The
  // rules themselves are already stored, so offering the same failing set again returns early
  // instead of compiling it twice.
  compiled.reset();
  bool anyEnabled = false;
  for (const FilterRule& rule : current.rules) anyEnabled = anyEnabled || rule.enabled;
  if (anyEnabled) {
    bool ok = false;
    wxString message;
    std::shared_ptr<const CompiledFilter> result = compileFilter(current, ok, message);
    if (ok) compiled = std::move(result);
  }
  return true;
}

PanelFilters::FilterDialogHooks& panelFilterHooks() {
  static PanelFilters::FilterDialogHooks hooks;
  return hooks;
}

}  // namespace

PanelFilters::PanelFilters(Hooks hooks) : hooks_(std::move(hooks)) {}

void PanelFilters::setFilterDialogHooks(FilterDialogHooks hooks) {
  panelFilterHooks() = std::move(hooks);
}

const PanelFilters::FilterDialogHooks& PanelFilters::filterDialogHooks() {
  return panelFilterHooks();
}

bool PanelFilters::applyTabRules(std::vector<FilterRule> rules) {
  const bool changed = panelFilterTakeRules(std::move(rules), localRules_, localFilter_);
  // Done even when the rules are unchanged, since the model may be a new one that has not been
  // given the filter yet.
  if (FileSystemModel* model = hooks_.model()) model->setLocalFilter(localFilter_);
  return changed;
}

void PanelFilters::applyGlobalFilter() {
  panelFilterTakeRules(GlobalFilter::instance().filter.rules, globalRules_, globalFilter_);
  if (FileSystemModel* model = hooks_.model()) model->setGlobalFilters(globalFilter_);
}

void PanelFilters::refreshGlobalFilter() {
  applyGlobalFilter();
  if (ListingView* listing = hooks_.listing()) listing->redraw();
}

wxString PanelFilters::statusText() const {
  if (!localFilter_ || !localFilter_->hasRules) return {};
  const FileSystemModel* model = hooks_.model();
  const ListingView* listing = hooks_.listing();
  // The tree lists folders only and marks nothing: the tab filter does not act there.
  const bool filteredListing =
      listing && listing->appliesFilters() && model && model->appliesFilters();
  if (!filteredListing) return "filter not applied here";
  // Equal counts mean the filter hides nothing, so the text stays empty; 3 rows left of 10 entries
  // read "3 of 10".
  if (model->rowCount() == model->totalEntries()) return {};
  return fromUtf8(
      fmt::format("{} of {}", toUtf8(formatCount(static_cast<std::int64_t>(model->rowCount()))),
                  toUtf8(formatCount(static_cast<std::int64_t>(model->totalEntries())))));
}

std::vector<wxString> PanelFilters::typesPresent() const {
  std::vector<wxString> types;
  const FileSystemModel* listing = hooks_.model();
  if (!listing) return types;
  std::unordered_set<wxString> seen;
  const size_t rows = listing->rowCount();
  for (size_t row = 0; row < rows; ++row) {
    const wxString& extension = listing->entry(row).extension;
    // The insert succeeds only for an extension not met before, so rows with txt, png, txt give
    // txt, png.
    if (!extension.empty() && seen.insert(extension).second) types.push_back(extension);
  }
  return types;
}

std::uint64_t PanelFilters::viewSignature() const {
  const FileSystemModel* model = hooks_.model();
  return model ? model->viewSignature() : 0;
}

// The caller must take viewSignature() before it applies the new rules; taken afterwards, the two
// would match and the listing would only be repainted.
void PanelFilters::refreshForFilter(std::uint64_t signatureBefore) {
  ListingView* listing = hooks_.listing();
  if (!listing) return;
  if (viewSignature() != signatureBefore) {
    listing->reload();
  } else {
    listing->redraw();
  }
}

}  // namespace tsl
