// For tests of state a process fixes once: libraries bound at their first use, tables read once.
#pragma once

namespace tsl::test {

// Runs the current test case again, alone, in a new copy of this test program and reports that
// run's result here. Returns true in the calling process, which then returns at once, and false
// in the copy, where the test goes on:
//     if (test::rerunInOwnProcess()) return;
// The copy gets a private HOME of its own and sees none of the state earlier cases left behind.
bool rerunInOwnProcess();

}  // namespace tsl::test
