// The program's kinds of separate windows: one registration each. The launcher, the remembered
// sizes and the session's reading and writing of them follow from these.
#include "app/content_views.h"
#include "app/launched_windows.h"
#include "ops/operation_log_window.h"
#include "viewerwindows/diff_window.h"
#include "viewerwindows/editor_window.h"
#include "viewerwindows/hex_viewer_window.h"
#include "viewerwindows/viewer_window.h"

namespace tsl {

namespace {

WindowKinds makeProgramWindowKinds() {
  // The viewer keeps one size for archive listings and one for everything else.
  // The viewer's views are made as the panels' content presentations are.
  WindowKind viewer = sizedWindowKind<ViewerWindow>(
      {"viewerText", "viewerArchive"}, [](wxWindow* parent, std::shared_ptr<void>&) {
        static const std::shared_ptr<const ContentViewFactory> views = makeProgramContentViews();
        return new ViewerWindow(parent, views);
      });
  viewer.sizeKeyFor = [](const ContentRef& content) -> std::size_t {
    return ViewerWindow::listsAsArchive(content) ? 1 : 0;
  };

  // Another file replaces the text: unsaved changes are the user's to keep or drop.
  WindowKind editor = sizedWindowKind<EditorWindow>(
      {"editor"},
      [](wxWindow* parent, std::shared_ptr<void>&) { return new EditorWindow(parent); });
  editor.mayLetGo = [](wxTopLevelWindow& window) {
    return static_cast<EditorWindow&>(window).queryClose();
  };

  return WindowKinds({
      std::move(viewer),
      sizedWindowKind<HexViewerWindow>(
          {"viewerHex"},
          [](wxWindow* parent, std::shared_ptr<void>&) { return new HexViewerWindow(parent); }),
      std::move(editor),
      // Comparisons still running when their window closed wind down in the host the
      // launcher keeps, not in the close.
      sizedWindowKind<DiffWindow>({"diff"},
                                  [](wxWindow* parent, std::shared_ptr<void>& kept) {
                                    if (!kept) kept = std::make_shared<DiffJobHost>();
                                    return new DiffWindow(parent,
                                                          static_cast<DiffJobHost*>(kept.get()));
                                  }),
      unsizedWindowKind<OperationLogWindow>(
          [](wxWindow* parent, std::shared_ptr<void>&) { return new OperationLogWindow(parent); }),
  });
}

}  // namespace

const WindowKinds& programWindowKinds() {
  static const WindowKinds kinds = makeProgramWindowKinds();
  return kinds;
}

}  // namespace tsl
