#include "code64/common/core/condition_stack.h"

#include <cstring>

int AllocConditionStack(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return -1;
  ContextState& state = *context->state;
  state.condition_depth = 0;
  if (state.condition_stack != nullptr) {
    std::memset(state.condition_stack, 0, kConditionStackBytes);
    return 0;
  }
  state.condition_stack = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kConditionStackBytes));
  return state.condition_stack != nullptr ? 0 : -1;
}

void FreeConditionStack(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return;
  ContextState& state = *context->state;
  if (state.condition_stack != nullptr) HeapFree(GetProcessHeap(), 0, state.condition_stack);
  state.condition_stack = nullptr;
  state.condition_depth = 0;
}
