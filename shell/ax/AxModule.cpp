// The in-process server's four exports: the class object, the unload
// answer, and the registration and its removal in the settings store's
// HKEY_CLASSES_ROOT (the class, its ProgIDs and the type library's keys).
#include "shell/ax/AxModule.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win/Files.h"
#include "platform/win/Library.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "shell/FramePump.h"
#include "shell/ShellDownload.h"
#include "shell/ax/AxKemra.h"

namespace {

// Serves the control's class to COM and writes or removes its registry entries.
// AxDllGetClassObject hands out the one static factory below, whose CreateInstance makes a new
// control per call. References to the factory are passed on as server locks, and AxDllCanUnloadNow
// weighs those locks together with the live controls. Registration walks a table of values, while
// removal walks a shorter list of root keys, so the two lists must be kept in step.
class AxClassFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  // The factory is static: its count only keeps the server loaded.
  uint32_t AddRef() override {
    AxKemra::LockServer(true);
    // A fixed number, not a count: the static factory is never destroyed, so callers must read
    // nothing into it.
    return 2;
  }
  uint32_t Release() override {
    AxKemra::LockServer(false);
    return 1;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The control cannot be made part of an outer object, so a non-null outer is refused before
    // anything is created.
    if (outer) return CLASS_E_NOAGGREGATION;
    AxKemra* control = AxKemra::Create();
    if (!control) return E_OUTOFMEMORY;
    const HRESULT hr = control->QueryInterface(iid, out);
    // Drops the reference held since Create. After a successful query the caller's reference keeps
    // the control alive; after a failed one nothing does, and the control goes away.
    control->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    AxKemra::LockServer(lock != 0);
    return S_OK;
  }
};

AxClassFactory gFactory;

// One key below HKEY_CLASSES_ROOT and its values: the unnamed value when
// `name` is empty.
struct RegistryValue {
  std::string key;
  std::string name;
  std::string value;
};

// Builds the rows in the order they are written. A key with several values, such as
// InprocServer32, has one row for each.
std::vector<RegistryValue> RegistrationValues(const std::string& module) {
  const std::string clsid = std::string("CLSID\\") + kAxClsidText;
  const std::string folder = module.substr(0, module.rfind('\\') + 1);
  const std::string lib = std::string("TypeLib\\") + kAxLibidText + "\\1.0";
  std::vector<RegistryValue> v = {
      // key                                               name                       value
      {kAxProgId, "", kAxDescription},
      {std::string(kAxProgId) + "\\CLSID", "", kAxClsidText},
      {kAxIndependentProgId, "", kAxDescription},
      {std::string(kAxIndependentProgId) + "\\CLSID", "", kAxClsidText},
      {std::string(kAxIndependentProgId) + "\\CurVer", "", kAxProgId},
      {clsid, "", kAxDescription},
      {clsid + "\\ProgID", "", kAxProgId},
      {clsid + "\\VersionIndependentProgID", "", kAxIndependentProgId},
      {clsid + "\\InprocServer32", "", module},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\Control", "", ""},
      {clsid + "\\Programmable", "", ""},
      {clsid + "\\Insertable", "", ""},
      {clsid + "\\ToolboxBitmap32", "", module + ", 1"},
      {clsid + "\\MiscStatus", "", "0"},
      {clsid + "\\MiscStatus\\1", "", kAxMiscStatus},
      {clsid + "\\TypeLib", "", kAxLibidText},
      {clsid + "\\Version", "", "1.0"},
      // The type library's registration.
      {lib, "", kAxLibraryHelp},
      {lib + "\\0\\win32", "", module},
      {lib + "\\FLAGS", "", "0"},
      {lib + "\\HELPDIR", "", folder},
      {std::string("Interface\\") + kAxIAxKemraText, "", "IAxKemra"},
      {std::string("Interface\\") + kAxIAxKemraText + "\\TypeLib", "", kAxLibidText},
      {std::string("Interface\\") + kAxIAxKemraText + "\\TypeLib", "Version", "1.0"},
      {std::string("Interface\\") + kAxEventText, "", "IAxKemraEvent"},
      {std::string("Interface\\") + kAxEventText + "\\TypeLib", "", kAxLibidText},
      {std::string("Interface\\") + kAxEventText + "\\TypeLib", "Version", "1.0"},
  };
  return v;
}

// The keys the registration owns (each removed with all below it).
std::vector<std::string> RegistrationKeys() {
  // Only the roots are listed, since deleting a tree takes the subkeys along: the CLSID root
  // covers InprocServer32, MiscStatus and the rest. A row added under a new root needs its root
  // here, or it outlives the removal.
  return {kAxProgId,
          kAxIndependentProgId,
          std::string("CLSID\\") + kAxClsidText,
          std::string("TypeLib\\") + kAxLibidText,
          std::string("Interface\\") + kAxIAxKemraText,
          std::string("Interface\\") + kAxEventText};
}

}  // namespace

HRESULT AxDllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The out pointer is already null here, so a request for another class leaves the caller with no
  // stale pointer.
  if (clsid != CLSID_AxKemra) return CLASS_E_CLASSNOTAVAILABLE;
  return gFactory.QueryInterface(iid, out);
}

HRESULT AxDllCanUnloadNow() {
  return AxKemra::LiveObjects() == 0 && AxKemra::ServerLocks() == 0 ? S_OK : S_FALSE;
}

void AxDllProcessDetach() {
  UnregisterAxWindowClass();
  UnregisterFramePumpClass();
  ShellDownload::Detach();
}

HRESULT AxDllRegisterServer() {
  char module[MAX_PATH] = {};
  const uint32_t n = GetModuleFileNameA(platform::OwnModule(), module, sizeof module);
  // 0 means the call failed, and a result that fills the buffer means the path was cut. Either
  // would register a wrong module path, so nothing is written.
  if (n == 0 || n >= sizeof module) return SELFREG_E_CLASS;
  for (const RegistryValue& v : RegistrationValues(module)) {
    HKEY key = 0;
    // Creates missing parent keys and opens those that exist, so registering again simply rewrites
    // the same values.
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, v.key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return SELFREG_E_CLASS;
    int32_t r = ERROR_SUCCESS;
    // Rows with neither name nor value, such as Control and Insertable, matter only by the key's
    // presence, so no value is set. For the others the size includes the terminating zero, as
    // REG_SZ wants: "1.0" is stored as 4 bytes.
    if (!v.value.empty() || !v.name.empty())
      r = RegSetValueExA(key, v.name.c_str(), 0, REG_SZ, reinterpret_cast<const uint8_t*>(v.value.c_str()),
                         static_cast<uint32_t>(v.value.size() + 1));
    // Closed before the result is tested, so a failed write does not leak the handle. Keys from
    // earlier rows remain when the function stops here.
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return SELFREG_E_CLASS;
  }
  return S_OK;
}

HRESULT AxDllUnregisterServer() {
  for (const std::string& key : RegistrationKeys()) {
    const int32_t r = RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
    // A key that is already gone counts as removed, so the call can be repeated or can finish
    // after a partial registration. Any other error stops it with the later roots untouched.
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return SELFREG_E_CLASS;
  }
  return S_OK;
}
