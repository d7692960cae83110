// The exports of "AxKemra5": the four Dll entries and nothing else.
#include "shell/ax/AxModule.h"

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid,
                                                                            void** out) {
  return AxDllGetClassObject(clsid, iid, out);
}
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return AxDllCanUnloadNow(); }
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  return AxDllRegisterServer();
}
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return AxDllUnregisterServer();
}
