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

namespace {

// The library's unload (its process detach): runs as the library goes,
// before its module entry forgets the module, so the classes can still be
// told apart by this module's procedures.
__attribute__((destructor)) void DetachLibrary() { AxDllProcessDetach(); }

}  // namespace
