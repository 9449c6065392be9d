// A toolkit message (a GLib, GTK or Pango warning or critical) fails the test it comes in:
// the program's own and, relayed into the program's log, its picture decoder's. A test that
// provokes one on purpose holds ToolkitCriticalsExpected (support/gui_test.h) while it does.
#pragma once

namespace tsl::test {

// From now on, every toolkit warning or critical fails the running test. Called by the test
// programs' main before the tests run.
void failOnToolkitMessages();

}  // namespace tsl::test
