// The last-error code: one per thread, as kernel calls report it.
#include "platform/win/LastError.h"

namespace {
thread_local uint32_t t_lastError = ERROR_SUCCESS;
}  // namespace

uint32_t GetLastError() { return t_lastError; }
void SetLastError(uint32_t code) { t_lastError = code; }
