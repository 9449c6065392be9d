/*
 * Checks a placeholder model that takes any location but has no entries. One test walks through
 * loading, navigation, capabilities, filters and pushed entries, and confirms that the row count
 * stays zero throughout.
 */
#include "model/remote_file_system_model.h"

#include "model/filter_compiled.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

TEST(RemoteModel, PlaceholderAcceptsAnyLocationAndShowsNothing) {
  RemoteFileSystemModel ftp(2);
  // The number given to the constructor picks the scheme shown before anything is loaded: 2 gives
  // ftp and 3 gives network.
  EXPECT_EQ(ftp.path(), "ftp://(not connected)");
  EXPECT_EQ(RemoteFileSystemModel(3).path(), "network://(not connected)");

  EXPECT_TRUE(ftp.load("ftp://example.org/pub"));
  EXPECT_EQ(ftp.path(), "ftp://example.org/pub");
  EXPECT_EQ(ftp.rowCount(), 0u);
  EXPECT_EQ(ftp.totalEntries(), 0u);
  // There is nowhere to go, so entering a row or going up returns the current location.
  EXPECT_EQ(ftp.enterPath(0), ftp.path());
  EXPECT_EQ(ftp.parentPath(), ftp.path());
  EXPECT_TRUE(ftp.fullPath(0).empty());
  EXPECT_FALSE(ftp.appliesFilters());
  const ModelCapabilities caps = ftp.capabilities();
  EXPECT_TRUE(caps.copyOut && caps.remove && caps.modify && caps.create && caps.acceptNew);

  // A model that does not filter keeps its signature, so a filter change only repaints.
  const std::uint64_t before = ftp.viewSignature();
  // The filter holds a real rule, so an unchanged signature is not just the effect of an empty
  // filter.
  auto filter = std::make_shared<CompiledFilter>();
  filter->hasRules = true;
  filter->rules.emplace_back();
  ftp.setLocalFilter(filter);
  ftp.setGlobalFilters(filter);
  EXPECT_EQ(ftp.viewSignature(), before);
  EXPECT_FALSE(ftp.rowColour(0).has_value());

  // Entries handed to the model are dropped, both as a full replacement and as a change.
  ftp.replaceEntries(std::vector<FileEntry>(3));
  ftp.applyChanges({}, std::vector<FileEntry>(2));
  EXPECT_EQ(ftp.rowCount(), 0u);
}

}  // namespace
}  // namespace tsl
