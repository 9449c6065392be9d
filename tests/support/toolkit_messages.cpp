#include "support/toolkit_messages.h"

#include "support/gui_test.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <string_view>

namespace tsl::test {

namespace {

std::atomic<int> criticalsExpected{0};

bool isToolkitDomain(std::string_view domain) {
  for (std::string_view toolkit :
       {"Gtk", "Gdk", "GLib", "GLib-GObject", "GLib-GIO", "Pango", "GdkPixbuf", "Atk"})
    if (domain == toolkit) return true;
  return false;
}

// Every message of the toolkit passes here, also the warnings that GTK logs through the
// structured interface, which no handler of a domain sees ("Negative content height" of a
// widget allocated less than it asked for). A toolkit warning or critical fails the case it
// happens in.
GLogWriterOutput onToolkitLog(GLogLevelFlags level, const GLogField* fields, gsize count,
                              gpointer) {
  const GLogWriterOutput written = g_log_writer_default(level, fields, count, nullptr);
  if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) == 0) return written;
  std::string_view domain;
  std::string_view message;
  for (gsize i = 0; i < count; ++i) {
    const std::string_view key(fields[i].key);
    if (fields[i].length != -1 || fields[i].value == nullptr) continue;
    if (key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
    if (key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
  }
  if (isToolkitDomain(domain) && criticalsExpected.load() == 0)
    ADD_FAILURE() << "toolkit " << ((level & G_LOG_LEVEL_CRITICAL) != 0 ? "critical" : "warning")
                  << ": " << domain << ": " << message;
  return written;
}

}  // namespace

void failOnToolkitMessages() { g_log_set_writer_func(onToolkitLog, nullptr, nullptr); }

ToolkitCriticalsExpected::ToolkitCriticalsExpected() { ++criticalsExpected; }
ToolkitCriticalsExpected::~ToolkitCriticalsExpected() { --criticalsExpected; }

}  // namespace tsl::test
