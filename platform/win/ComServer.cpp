// In-process servers by class identifier: the registration in the settings
// store names the library, which is loaded once and asked for its class
// factory; CoFreeUnusedLibraries unloads the libraries that agree.
#include <map>
#include <mutex>
#include <string>

#include "platform/win/Com.h"
#include "platform/win/DirectShow.h"
#include "platform/win/Library.h"
#include "platform/win/Registry.h"
#include "platform/win/WebBrowser.h"

namespace {

// Turns a class identifier into a class factory or a finished object. CoCreateInstance gets a
// factory from CoGetClassObject, which asks the built-in DirectShow and browser classes first and
// then the library the registry names. Modules loaded this way are kept in one map guarded by
// gServersLock, so a later request for the same name reuses the module until CoFreeUnusedLibraries
// drops it.
struct LoadedServer {
  HMODULE module;
  DllCanUnloadNowProc canUnloadNow;
};

std::mutex gServersLock;
// Built on first use, so a call during static initialization finds a constructed map. The callers
// hold gServersLock as long as they use the map or an iterator into it.
std::map<std::string, LoadedServer>& LoadedServers() {  // by library name as registered
  static std::map<std::string, LoadedServer> servers;
  return servers;
}

// The registered library of a class, or empty.
std::string ServerLibrary(REFCLSID clsid) {
  const std::string key = "CLSID\\" + platform::GuidText(clsid) + "\\InprocServer32";
  HKEY opened = 0;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return {};
  char path[1024];
  uint32_t size = sizeof path, type = 0;
  const int32_t r =
      RegQueryValueExA(opened, nullptr, nullptr, &type, reinterpret_cast<uint8_t*>(path), &size);
  RegCloseKey(opened);
  if (r != ERROR_SUCCESS || type != REG_SZ || size == 0) return {};
  path[sizeof path - 1] = 0;
  return path;
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, void*, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  // The classes the platform builds in come first.
  const HRESULT builtin = platform::DirectShowClassObject(clsid, iid, out);
  // Any answer but CLASS_E_CLASSNOTAVAILABLE is final, failures included: a built-in class that
  // refuses the interface is not looked up in the registry.
  if (builtin != CLASS_E_CLASSNOTAVAILABLE) return builtin;
  const HRESULT browser = platform::WebBrowserClassObject(clsid, iid, out);
  if (browser != CLASS_E_CLASSNOTAVAILABLE) return browser;
  const std::string library = ServerLibrary(clsid);
  if (library.empty()) return REGDB_E_CLASSNOTREG;
  DllGetClassObjectProc getClassObject = nullptr;
  {
    // Held from the lookup through the load, so two threads cannot both load one library. It is
    // let go before DllGetClassObject runs, since that code may ask for another class and this
    // mutex is not recursive.
    std::lock_guard<std::mutex> hold(gServersLock);
    auto it = LoadedServers().find(library);
    if (it == LoadedServers().end()) {
      const HMODULE module = LoadLibraryA(library.c_str());
      if (!module) return CO_E_DLLNOTFOUND;
      it = LoadedServers()
               .emplace(library, LoadedServer{module, reinterpret_cast<DllCanUnloadNowProc>(
                                                          GetProcAddress(module, "DllCanUnloadNow"))})
               .first;
    }
    getClassObject =
        reinterpret_cast<DllGetClassObjectProc>(GetProcAddress(it->second.module, "DllGetClassObject"));
  }
  if (!getClassObject) return CO_E_ERRORINDLL;
  return getClassObject(clsid, iid, out);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  IClassFactory* factory = nullptr;
  HRESULT hr =
      CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (!factory) return E_UNEXPECTED;
  hr = factory->CreateInstance(nullptr, iid, out);
  // The factory was needed for this one call; its reference is given back whether or not the
  // creation succeeded.
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries() {
  std::lock_guard<std::mutex> hold(gServersLock);
  for (auto it = LoadedServers().begin(); it != LoadedServers().end();) {
    // A library without the DllCanUnloadNow export has null here and stays loaded.
    if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
      FreeLibrary(it->second.module);
      it = LoadedServers().erase(it);
    } else {
      ++it;
    }
  }
}
