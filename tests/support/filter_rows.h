// The rows a panel shows under its filters, and the rows the filter engine says it should show,
// in one form so that the two can be compared entry by entry.
#pragma once

#include "core/rgb.h"
#include "model/filter_compiler.h"
#include "model/filter_evaluation.h"
#include "model/local_file_system_model.h"
#include "panel/panel.h"
#include "views/listing_window.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace tsl::test {

// Each name with the colour of its row; a hidden entry has no name here.
using FilterRows = std::map<wxString, std::optional<Rgb>>;

// Every name the panel's list view shows with the colour its model gives the row; empty when
// the panel shows no list view. It asserts nothing, so that it can be waited on.
inline FilterRows shownFilterRows(const Panel& panel) {
  FilterRows rows;
  const auto* view = dynamic_cast<const ListingWindow*>(panel.listingView());
  if (!view || !panel.model()) return rows;
  for (int row = 0; row < view->count(); ++row)
    rows[view->name(row)] = panel.model()->rowColour(static_cast<size_t>(row));
  return rows;
}

// What the engine makes of every entry of the folder under the two rule sets; a rule set that
// does not compile counts as no filter. total, when given, receives how many entries there are.
inline FilterRows engineFilterRows(const wxString& directory, const ListingFilter& local,
                                   const ListingFilter& global, size_t* total = nullptr) {
  const auto compiled = [](const ListingFilter& filter) -> std::shared_ptr<const CompiledFilter> {
    bool ok = false;
    wxString message;
    auto result = compileFilter(filter, ok, message);
    return ok ? result : nullptr;
  };
  const auto localFilter = compiled(local);
  const auto globalFilter = compiled(global);
  LocalFileSystemModel all;
  EXPECT_TRUE(all.load(directory));
  FilterRows rows;
  for (size_t row = 0; row < all.rowCount(); ++row) {
    const FileEntry& entry = all.entry(row);
    const FilterVerdict verdict = evaluateEntry(localFilter.get(), globalFilter.get(), entry);
    if (verdict.visible) rows[entry.name] = verdict.colour;
  }
  if (total) *total = all.rowCount();
  return rows;
}

}  // namespace tsl::test
