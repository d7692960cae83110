// The CoInitialize counter and the process error mode.
#include "platform/win/AppStart.h"

#include <atomic>

namespace {

thread_local int32_t t_comInits = 0;
std::atomic<uint32_t> g_errorMode{0};

}  // namespace

HRESULT CoInitialize(void*) { return t_comInits++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (t_comInits > 0) --t_comInits;
}

uint32_t SetErrorMode(uint32_t mode) { return g_errorMode.exchange(mode); }

namespace platform {

int32_t ComInitCount() { return t_comInits; }
uint32_t ProcessErrorMode() { return g_errorMode.load(); }

}  // namespace platform
