// Reading back what a selection (the clipboard, the primary selection) hands out, as another
// program asks for it.
#pragma once

#include "support/gui_test.h"

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace tsl::test {

// The bytes a selection hands out under the UTF-8 target, asked for through this process's
// toolkit; "<none>" when it holds nothing.
inline std::string selectionBytes(GdkAtom selection) {
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(gtk_clipboard_get(selection),
                                                           gdk_atom_intern("UTF8_STRING", FALSE));
  if (!data) return "<none>";
  const gint length = gtk_selection_data_get_length(data);
  std::string bytes =
      length < 0 ? std::string("<none>")
                 : std::string(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                               static_cast<std::size_t>(length));
  gtk_selection_data_free(data);
  return bytes;
}

inline bool xclipInstalled() { return std::system("command -v xclip >/dev/null 2>&1") == 0; }

// What another program (xclip) pastes from the clipboard or (which "primary") the primary
// selection; gives up after a while. It waits for the paste: an owner in this process must go on
// answering meanwhile, from another thread's wait.
inline std::string pastedByXclip(const std::string& which) {
  FILE* pipe = ::popen(("timeout 30 xclip -o -selection " + which + " 2>/dev/null").c_str(), "r");
  if (!pipe) return {};
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

// The same for a selection this process owns: the toolkit's event loop runs (answering the
// paste) while another thread waits for xclip. The toolkit's own reading of a text sent in
// pieces loses a byte at every paste, which the leak checker reports.
inline std::string pastedByXclipFromHere(const std::string& which) {
  std::string pasted;
  std::atomic<bool> done = false;
  std::thread paste([&] {
    pasted = pastedByXclip(which);
    done = true;
  });
  waitFor([&] { return done.load(); }, std::chrono::seconds(60));
  paste.join();
  return pasted;
}

}  // namespace tsl::test
