// Whether a file operation is running, and which one, for the whole process.
//
// The operation commands count each copy, move, delete or attributes operation in when its
// job starts and out when its result arrives; while the count is above zero, new copies, moves
// and deletes are refused. The crash guard names the interrupted operation from the text.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace tsl {

// The running-operation counter. Read it without a lock (the function bar polls it).
std::atomic<std::int32_t>& runningOperationCount();

// True while at least one file operation is counted in.
bool operationRunning();

// Counts an operation in and names it ("copying files", "moving files", "changing
// attributes", "deleting files", "moving items to the Trash"). GUI thread.
void beginOperation(std::string_view text);

// Counts an operation out when its result arrives; once none is left the current operation
// text goes back to null. Returns the count left. GUI thread.
std::int32_t endOperation();

// The operation under way as NUL-terminated UTF-8, or null when none is. The pointer stays
// valid until the text is next changed; read it on the GUI thread.
const char* currentOperationText();

// Sets the text (an empty one means none). GUI thread.
void setCurrentOperationText(std::string_view text);

}  // namespace tsl
