// Reading mapped memory safely. A mapped file may shrink or vanish underneath its mapping
// (another program truncates it, a network file system goes away); touching a page past the
// new end then raises SIGBUS instead of returning. These guards turn that fault into a plain
// failure of the read that touched the page, on whichever thread it ran.
//
// A process-wide SIGBUS handler is installed on first use. It jumps back to the innermost
// guard of the faulting thread; a SIGBUS outside every guard goes on to the handler that was
// there before (or the default action), so real faults still end the process.
#pragma once

#include <cstddef>
#include <functional>

namespace tsl {

// Runs body and returns true when it ran to its end, false when a SIGBUS stopped it. The body
// is abandoned at the faulting instruction without unwinding, so it must only read and copy
// (no allocations, locks or objects with destructors made inside it). An empty body throws
// std::bad_function_call; exceptions thrown by the body pass through. Guards may nest.
bool runGuardingMappedRead(const std::function<void()>& body);

// memcpy(destination, source, count) under the guard: false when the source faulted, in
// which case the destination holds an unspecified prefix of the bytes.
bool guardedCopy(void* destination, const void* source, std::size_t count);

}  // namespace tsl
