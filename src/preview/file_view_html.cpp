#include "preview/kind_views.h"

#include "core/text.h"
#include "preview/prepare/html_text.h"
#include "preview/prepare/preview_request.h"

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/settings.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace tsl {

namespace {

// The real path of a file name, empty when it does not resolve.
std::string realPath(const std::string& fileName) {
  char resolved[PATH_MAX];
  return ::realpath(fileName.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The toolkit's HTML window, located at the previewed document. A page reaches only regular
// files in and below its document's folder: the toolkit would otherwise open whatever a page
// names on the GUI thread, a FIFO (which never answers) and /dev/zero (which never ends)
// included, and anything outside the folder or on the network. Every allowed file is opened
// through a redirect to its resolved path, so what is checked is what is opened.
class LocatedHtmlWindow : public wxHtmlWindow {
 public:
  LocatedHtmlWindow(wxWindow* parent, const wxString& documentPath)
      : wxHtmlWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO,
                     "htmlWindow") {
    if (documentPath.empty()) return;
    const std::string folder = realPath(toFileName(wxFileName(documentPath).GetPath()));
    if (!folder.empty()) folder_ = folder == "/" ? folder : folder + "/";
    m_FS->ChangePathTo(wxFileSystem::FileNameToURL(wxFileName(documentPath)), false);
  }

  wxHtmlOpeningStatus OnOpeningURL(wxHtmlURLType type, const wxString& url,
                                   wxString* redirect) const override {
    if (redirected_) {
      redirected_ = false;
      return allowedFile(type, url) == approved_ && !approved_.empty() ? wxHTML_OPEN : wxHTML_BLOCK;
    }
    approved_ = allowedFile(type, url);
    if (approved_.empty()) return wxHTML_BLOCK;
    *redirect = wxFileSystem::FileNameToURL(wxFileName(fromFileName(approved_)));
    redirected_ = true;
    return wxHTML_REDIRECT;
  }

 private:
  // The resolved path of the file url names when the page may open it; empty otherwise.
  std::string allowedFile(wxHtmlURLType type, const wxString& url) const {
    if (folder_.empty() || !url.Lower().StartsWith("file:")) return {};
    wxString location = url.BeforeFirst('#');
    const std::string real =
        realPath(toFileName(wxFileSystem::URLToFileName(location).GetFullPath()));
    if (real.empty() || real.compare(0, folder_.size(), folder_) != 0) return {};
    struct stat status {};
    if (::stat(real.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > kRenderLimit)
      return {};
    // A followed link is shown in this window: it must pass the same test as the first page.
    if (type == wxHTML_URL_PAGE) {
      std::ifstream in(real, std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (htmlNestingDepth(text, kHtmlNestingLimit) > kHtmlNestingLimit) return {};
    }
    return real;
  }

  std::string folder_;  // with a final slash; empty: nothing may be opened
  mutable std::string approved_;
  mutable bool redirected_ = false;
};

}  // namespace

wxWindow* makeHtmlPane(wxWindow* parent, const wxString& html, const wxString& basePath,
                       bool followTheme, FontScope scope, wxSize& preferred) {
  auto* window = new LocatedHtmlWindow(parent, basePath);
  window->SetStandardFonts(scaledPointSize(scope, basePointSize()), wxString(), wxString());
  wxString page = html;
  const wxString bare = "<html><body>";
  if (followTheme && page.StartsWith(bare)) {
    // The toolkit's HTML window paints black on white whatever the theme: a white page in the
    // dark theme. The body's attributes are what it reads colours from.
    const wxColour ground = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    const bool dark = 0.299 * ground.Red() + 0.587 * ground.Green() + 0.114 * ground.Blue() < 128;
    const wxColour link = dark ? wxColour(138, 180, 248) : wxColour(0, 76, 153);
    window->SetHTMLBackgroundColour(ground);
    page =
        wxString::Format("<html><body bgcolor=\"%s\" text=\"%s\" link=\"%s\">",
                         ground.GetAsString(wxC2S_HTML_SYNTAX), text.GetAsString(wxC2S_HTML_SYNTAX),
                         link.GetAsString(wxC2S_HTML_SYNTAX)) +
        page.Mid(bare.length());
  }
  window->SetPage(page);
  preferred = wxDefaultSize;
  if (wxHtmlContainerCell* root = window->GetInternalRepresentation()) {
    const int limit = window->FromDIP(900);
    int width = std::min(limit, root->GetMaxTotalWidth());
    if (width < 1) width = limit;
    root->Layout(width);
    if (width > 0 && root->GetHeight() > 0) preferred = wxSize(width, root->GetHeight());
  }
  return window;
}

}  // namespace tsl
