#include "core/operation_state.h"

#include <string>

namespace tsl {
namespace {

std::atomic<std::int32_t> gRunning{0};
std::string gText;
std::atomic<const char*> gTextPointer{nullptr};

}  // namespace

std::atomic<std::int32_t>& runningOperationCount() { return gRunning; }

bool operationRunning() { return gRunning.load() > 0; }

void beginOperation(std::string_view text) {
  gRunning.fetch_add(1);
  setCurrentOperationText(text);
}

std::int32_t endOperation() {
  // Never below zero, so a stray second result cannot unlock a later operation early.
  std::int32_t left = gRunning.load();
  while (left > 0 && !gRunning.compare_exchange_weak(left, left - 1)) {
  }
  left = left > 0 ? left - 1 : 0;
  if (left == 0) setCurrentOperationText({});
  return left;
}

const char* currentOperationText() { return gTextPointer.load(); }

void setCurrentOperationText(std::string_view text) {
  if (text.empty()) {
    gTextPointer.store(nullptr);
    return;
  }
  gTextPointer.store(nullptr);
  gText.assign(text);
  gTextPointer.store(gText.c_str());
}

}  // namespace tsl
