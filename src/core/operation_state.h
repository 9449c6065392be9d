// Whether a file operation is running, and which one, for the whole process.
//
// The operation commands count each copy, move, delete or attributes operation in when its
// job starts and out when its result arrives; while the count is above zero, new copies, moves
// and deletes are refused (with a beep), so at most one runs at a time. The crash guard names
// the interrupted operation from the activity text.
#pragma once

#include <atomic>
#include <cstdint>

namespace tsl {

struct OperationState {
  // Running operations. Raised and lowered on the GUI thread; read without a lock anywhere
  // (the function bar polls it).
  static std::atomic<std::int32_t> runningCount;
  // What the running operation does ("copying files", "moving files", "changing attributes",
  // …): a static NUL-terminated UTF-8 text, or null when none runs. Written on the GUI thread,
  // read by the crash report, which may run on any thread.
  static std::atomic<const char*> activity;
};

// The counter, for readers that take it by reference.
std::atomic<std::int32_t>& runningOperationCount();

// True while at least one file operation is counted in.
bool operationRunning();

// Counts an operation in: the activity first, then the count, so whoever sees the count raised
// also finds the activity. activity must be a static text. GUI thread.
void beginOperation(const char* activity);

// Counts an operation out when its result arrives, never below zero (a stray second result
// cannot unlock a later operation early); once none is left the activity goes back to null.
// Returns the count left. GUI thread.
std::int32_t endOperation();

// The activity of the operation under way, or null when none is.
const char* currentOperationText();

}  // namespace tsl
