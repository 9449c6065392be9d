#include "panel/panel_source.h"

#include "model/file_system_model.h"
#include "model/local_file_system_model.h"

#include <gtest/gtest.h>

#include <memory>

namespace tsl {
namespace {

// A slip in the mapping would give one kind another's behaviour everywhere at once; the
// session must bring archives and search results back as the folder shown, and must not keep
// locations that cannot be opened again.
TEST(PanelSource, EveryKindHasItsOwnSourceAndTheSessionKeepsOnlyPlacesToReopen) {
  struct Case {
    SourceKind kind;
    SourceKind saved;
    bool keepsPath;
  };
  const Case cases[] = {
      {SourceKind::Local, SourceKind::Local, true},
      {SourceKind::Archive, SourceKind::Local, true},
      {SourceKind::Ftp, SourceKind::Ftp, false},
      {SourceKind::Network, SourceKind::Network, false},
      {SourceKind::SearchResults, SourceKind::Local, true},
      {SourceKind::DriveList, SourceKind::DriveList, false},
  };
  const std::unique_ptr<FileSystemModel> model = makeLocalModel("/srv/data");
  for (const Case& c : cases) {
    const int kind = static_cast<int>(c.kind);
    const PanelSource& source = panelSource(c.kind);
    EXPECT_EQ(source.kind(), c.kind) << kind;
    EXPECT_EQ(source.savedKind(), c.saved) << kind;
    EXPECT_EQ(source.savedPath(*model), c.keepsPath ? wxString("/srv/data") : wxString()) << kind;
  }
}

// A local directory leads up with the cursor on the directory left; the top of the tree, the
// drive list and the remote placeholders lead nowhere (the bell), whatever model they are given.
TEST(PanelSource, TheParentRowLeadsUpOnlyFromALocalDirectoryBelowTheTop) {
  const PanelSource& local = panelSource(SourceKind::Local);
  const std::optional<SourceLocation> up = local.parentLocation(*makeLocalModel("/srv/data"));
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(up->path, "/srv");
  EXPECT_EQ(up->cursorName, "data");
  EXPECT_FALSE(local.parentLocation(*makeLocalModel("/")).has_value());

  const std::unique_ptr<FileSystemModel> model = makeLocalModel("/srv/data");
  for (SourceKind kind : {SourceKind::Ftp, SourceKind::Network, SourceKind::DriveList}) {
    EXPECT_FALSE(panelSource(kind).parentLocation(*model).has_value()) << static_cast<int>(kind);
  }
}

}  // namespace
}  // namespace tsl
