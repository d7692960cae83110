// Critical sections over a recursive mutex: the thread that holds one may
// enter it again, and each Enter is matched by a Leave.
#include "platform/win/CriticalSection.h"

#include <mutex>

namespace {
std::recursive_mutex* SectionLockOf(CRITICAL_SECTION* section) {
  return static_cast<std::recursive_mutex*>(section->lock);
}
}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section) { section->lock = new std::recursive_mutex; }

void DeleteCriticalSection(CRITICAL_SECTION* section) {
  delete SectionLockOf(section);
  section->lock = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) { SectionLockOf(section)->lock(); }

int32_t TryEnterCriticalSection(CRITICAL_SECTION* section) {
  return SectionLockOf(section)->try_lock() ? 1 : 0;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) { SectionLockOf(section)->unlock(); }
