#include "ui/window_helpers.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/bmpbndl.h>
#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/iconbndl.h>
#include <wx/menuitem.h>
#include <wx/pen.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <atomic>

namespace tsl {

void setAppIcons(wxTopLevelWindow* window) {
  // Without the program's icon in the theme (a build run from its tree, a bare test server)
  // the art provider hands back an invalid icon, which the toolkit refuses with an assertion.
  if (!window || !gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "tessaline")) return;
  const wxIconBundle icons = wxArtProvider::GetIconBundle("tessaline", wxART_FRAME_ICON);
  if (!icons.IsEmpty()) window->SetIcons(icons);
}

void setMenuItemBitmap(wxMenuItem* item, const wxBitmapBundle& bitmap) {
  if (!item) return;
  item->SetBitmap(bitmap);
  // GTK 3 shows menu images only where the item asks to: the setting that once showed them
  // everywhere is ignored, so without this no swatch would ever appear in a menu.
  GtkWidget* widget = item->GetMenuItem();
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (widget && GTK_IS_IMAGE_MENU_ITEM(widget)) {
    gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(widget), TRUE);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  // The toolkit paints a changed bitmap only when the menu next opens, which is after the
  // opening handlers that change it: paint it now so an opening menu shows its own state.
  wxWindow* window = item->GetMenu() ? item->GetMenu()->GetWindow() : nullptr;
  if (!window && wxTheApp) window = wxTheApp->GetTopWindow();
  if (widget && window) item->SetupBitmaps(window);
}

void showDefaultButtons() {
  static bool installed = false;
  if (installed) return;
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return;
  installed = true;
  // The toolkit gives the button that is the window's default the "default" style class. The
  // frame is drawn in the button's own text colour, which every theme, light or dark, sets.
  static const char kStyle[] =
      "button.default { border-color: currentColor; box-shadow: inset 0 0 0 1px currentColor; }";
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

void bringToFront(wxWindow* window) {
  if (!window) return;
  wxWindow* top = wxGetTopLevelParent(window);
  if (!top || !top->GetHandle()) return;
  auto* frame = dynamic_cast<wxTopLevelWindow*>(top);
  top->Raise();
  // The window manager may refuse to hand over the focus; the attention request is then the
  // user's cue, and it ends by itself once the window is activated.
  if (frame && !frame->IsActive()) frame->RequestUserAttention(wxUSER_ATTENTION_ERROR);
}

void sinkTopLevel(wxWindow* window) {
  if (!window) return;
  if (wxWindow* top = wxGetTopLevelParent(window)) top->Lower();
}

void drawTriangle(wxDC& dc, int direction, int x, int y, int halfSize, const wxColour& colour) {
  const int s = halfSize;
  if (s < 1) return;
  wxPoint corners[3];
  switch (direction) {
    case kTriangleUp:
      corners[0] = {x - s, y + s}, corners[1] = {x + s, y + s}, corners[2] = {x, y - s};
      break;
    case kTriangleDown:
      corners[0] = {x - s, y - s}, corners[1] = {x + s, y - s}, corners[2] = {x, y + s};
      break;
    case kTriangleLeft:
      corners[0] = {x + s, y - s}, corners[1] = {x + s, y + s}, corners[2] = {x - s, y};
      break;
    case kTriangleRight:
      corners[0] = {x - s, y - s}, corners[1] = {x - s, y + s}, corners[2] = {x + s, y};
      break;
    default:
      return;
  }
  const wxBrush brush(colour, wxBRUSHSTYLE_SOLID);
  if (wxGraphicsContext* gc = wxGraphicsContext::CreateFromUnknownDC(dc)) {
    wxGraphicsPath path = gc->CreatePath();
    path.MoveToPoint(corners[0].x, corners[0].y);
    path.AddLineToPoint(corners[1].x, corners[1].y);
    path.AddLineToPoint(corners[2].x, corners[2].y);
    path.CloseSubpath();
    gc->SetBrush(brush);
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->FillPath(path, wxODDEVEN_RULE);
    delete gc;
    return;
  }
  dc.SetBrush(brush);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawPolygon(3, corners, 0, 0, wxODDEVEN_RULE);
}

void drawFrame(wxDC& dc, const wxRect& rect, const wxColour& colour, int thickness) {
  const int w = rect.width;
  const int h = rect.height;
  if (w <= 0 || h <= 0) return;
  const int t = std::max(1, std::min(thickness, std::min(w, h) / 2));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
  dc.DrawRectangle(rect.x, rect.y, w, t);
  dc.DrawRectangle(rect.x, rect.y + h - t, w, t);
  // A rectangle only one or two pixels high has no room left for the sides.
  if (h - 2 * t > 0) {
    dc.DrawRectangle(rect.x, rect.y + t, t, h - 2 * t);
    dc.DrawRectangle(rect.x + w - t, rect.y + t, t, h - 2 * t);
  }
}

namespace {

std::atomic<std::int64_t> refusals{0};

}  // namespace

void refuseAction() {
  refusals.fetch_add(1);
  wxBell();
}

std::int64_t refusedActionCount() { return refusals.load(); }

void setPointSizeRecursive(int pointSize, wxWindow* window) {
  if (!window) return;
  wxFont font = window->GetFont();
  font.SetPointSize(pointSize);
  window->SetFont(font);
  for (wxWindow* child : window->GetChildren()) setPointSizeRecursive(pointSize, child);
}

}  // namespace tsl
