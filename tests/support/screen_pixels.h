// What the X server shows of a window: its pixels read back from the screen, after the window
// has painted. Colours a control hands to the toolkit are only proven once they are on screen.
#pragma once

#include "support/gui_test.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <wx/image.h>
#include <wx/window.h>

#include <cstdlib>
#include <functional>

namespace tsl::test {

// The window's rectangle as the screen shows it now. Unless told not to, asks the window to
// repaint first; either way lets the toolkit and the server catch up.
inline wxImage screenPixels(wxWindow& window, bool repaint = true) {
  if (repaint) {
    window.Refresh();
    window.Update();
  }
  pumpEvents();
  gdk_display_sync(gdk_display_get_default());
  const wxRect rect = window.GetScreenRect();
  // Read from the server each time: the toolkit's screen device context may keep a copy.
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rect.x, rect.y,
                                               rect.width, rect.height);
  if (!shot) return wxImage();
  wxImage image(rect.width, rect.height, false);
  const int channels = gdk_pixbuf_get_n_channels(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      image.SetRGB(x, y, p[0], p[1], p[2]);
    }
  }
  g_object_unref(shot);
  return image;
}

// How many pixels of the image lie within tolerance (sum of the channel differences) of colour.
inline int pixelsNear(const wxImage& image, const wxColour& colour, int tolerance = 60) {
  int count = 0;
  const unsigned char* data = image.GetData();
  const long size = static_cast<long>(image.GetWidth()) * image.GetHeight();
  for (long i = 0; i < size; ++i, data += 3) {
    const int distance = std::abs(data[0] - colour.Red()) + std::abs(data[1] - colour.Green()) +
                         std::abs(data[2] - colour.Blue());
    if (distance <= tolerance) ++count;
  }
  return count;
}

// Waits until the window shows what holds asks for, repainted each time or only as it paints
// itself; the last picture either way.
inline wxImage waitForPixels(wxWindow& window, const std::function<bool(const wxImage&)>& holds,
                             bool* held = nullptr, bool repaint = true) {
  wxImage image;
  const bool ok = waitFor([&] {
    image = screenPixels(window, repaint);
    return holds(image);
  });
  if (held) *held = ok;
  return image;
}

}  // namespace tsl::test
