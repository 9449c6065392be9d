/*
 * Keeps a process-wide count of running operations and the text of the latest one in two atomics,
 * so readers need no lock.
 */
#include "core/operation_state.h"

namespace tsl {

std::atomic<std::int32_t> OperationState::runningCount{0};
std::atomic<const char*> OperationState::activity{nullptr};

std::atomic<std::int32_t>& runningOperationCount() { return OperationState::runningCount; }

bool operationRunning() { return OperationState::runningCount.load() > 0; }

void beginOperation(const char* activity) {
  OperationState::activity.store(activity);
  OperationState::runningCount.fetch_add(1);
}

std::int32_t endOperation() {
  std::int32_t left = OperationState::runningCount.load();
  // A failed exchange reloads left, so the zero check runs again on the fresh count; at 0 nothing
  // is subtracted.
  while (left > 0 && !OperationState::runningCount.compare_exchange_weak(left, left - 1)) {
  }
  left = OperationState::runningCount.load();
  if (left == 0) OperationState::activity.store(nullptr);
  return left;
}

const char* currentOperationText() { return OperationState::activity.load(); }

}  // namespace tsl
