// The preferences' keyboard access over the application's window-system
// service (see the header).
#include "revuriz/KeyboardPrefs.h"

#include <cstring>

#include "core/kernel/Pool.h"
#include "core/objects/uArray.h"
#include "core/prefs/DigiPrefs.h"
#include "framework/frApp.h"
#include "framework/osWinSvc.h"

namespace {

// New lists grow by this many entries, as the service's own.
constexpr UINT32 kPrefsKeyboardListGrowth = 8;

// The service of the application whose host is host, or null.
osWinSvcFull* PrefsKeyboardServiceOf(spInstance* host) {
  frApp* app = frApp::Current();
  return app && host && app->GetHost() == host ? app->GetService() : nullptr;
}

BOOL PrefsKeyboardAccepts(spInstance* host) { return PrefsKeyboardServiceOf(host) ? TRUE : FALSE; }

void PrefsKeyboardInstall(spInstance* host, const ACCEL* entries, INT32 count) {
  osWinSvcFull* svc = PrefsKeyboardServiceOf(host);
  if (!svc) return;
  uArray* list = NewArray(uArrayClassDesc(), PoolOf(svc), kPrefsKeyboardListGrowth, sizeof(ACCEL), 0);
  if (!list) return;
  if (count > 0) {
    list = uArray::SetNumElements(list, count);
    std::memcpy(uArray::GetElemPtr(list, 0), entries, sizeof(ACCEL) * static_cast<size_t>(count));
  }
  svc->Ops()->SetAccelerators(svc, list);  // takes the list over
}

// A service without a list (its resource had none) writes no statement, so
// reading the file back keeps whatever the tool starts with.
INT32 PrefsKeyboardCurrent(spInstance* host, ACCEL* entries, INT32 capacity) {
  osWinSvcFull* svc = PrefsKeyboardServiceOf(host);
  uArray* list = svc ? svc->accelList.get() : nullptr;
  if (!list) return -1;
  const INT32 n = list->numElems > 0 ? list->numElems : 0;
  const INT32 copied = n < capacity ? n : capacity;
  if (copied > 0 && entries)
    std::memcpy(entries, uArray::GetElemPtr(list, 0), sizeof(ACCEL) * static_cast<size_t>(copied));
  return n;
}

}  // namespace

void InstallKeyboardPrefs() {
  static const DigiPrefsKeyboardAccess access{
      .Accepts = PrefsKeyboardAccepts, .Install = PrefsKeyboardInstall, .Current = PrefsKeyboardCurrent};
  SetDigiPrefsKeyboardAccess(&access);
}
