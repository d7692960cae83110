// The host instance: start-up of the memory and error services, the scratch
// pool, the system-information record and the built-in services; shut-down
// in descending service order.
#include "core/kernel/spInstance.h"

#include <cstdlib>
#include <cstring>

#include "core/kernel/PlayerHostTest.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spCpuFeatures.h"
#include "core/kernel/spHandle.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "platform/win/SystemInfo.h"

namespace {

// Releases a service through the Release slot every service table starts with.
void ReleaseService(void* svc) {
  if (!svc) return;
  piCom* com = static_cast<piCom*>(svc);
  com->vtbl->Release(com);
}

// Whether EMMS has been seen to fail; once failed it stays failed for the process.
bool g_emmsFailed = false;

// Leaf 0's vendor text (EBX, EDX, ECX) is Intel's and its highest leaf at
// least 1: then leaf 1's registers.
bool IntelLeaf1(platform::CpuidRegs* r1) {
  const platform::CpuidRegs r0 = platform::Cpuid(0);
  char vendor[12];
  std::memcpy(vendor, &r0.ebx, 4);
  std::memcpy(vendor + 4, &r0.edx, 4);
  std::memcpy(vendor + 8, &r0.ecx, 4);
  if (std::memcmp(vendor, "GenuineIntel", 12) != 0 || r0.eax < 1) return false;
  *r1 = platform::Cpuid(1);
  return true;
}

INT32 ProcessorLevel() {
  UINT32 family = 0, features = 0;
  platform::CpuidRegs r1;
  if (IntelLeaf1(&r1)) {
    family = (r1.eax >> 8) & 0xF;
    features = r1.edx;
  }
  switch (family) {
    case 5:
      if ((features & (1u << 23)) && !g_emmsFailed) {
        if (platform::ExecutesEmms()) return spProcLevelMMX;
        g_emmsFailed = true;
      }
      return spProcLevelPentium;
    case 6:
      return spProcLevelPII;
    default:
      return spProcLevelUnknown;
  }
}

}  // namespace

void spForgetEmmsFailure() { g_emmsFailed = false; }

INT32 ProbeCpuFeatures() {
  platform::CpuidRegs r1;
  if (!IntelLeaf1(&r1)) return 0;
  const UINT32 family = (r1.eax >> 8) & 0xF;
  INT32 word = family == 5 ? 2 : family == 6 ? 3 : 0;
  if (r1.edx & (1u << 23)) word |= 0x100;
  if (r1.edx & (1u << 25)) word |= 0x200;
  if (r1.edx & (1u << 26)) word |= 0x400;
  return word;
}

namespace {

INT32 OperatingSystem() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof(v);
  if (!GetVersionExA(&v)) return spOSUnknown;
  if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
    return v.dwMajorVersion > 4 || (v.dwMajorVersion == 4 && v.dwMinorVersion > 0) ? spOSWin98 : spOSWin95;
  if (v.dwPlatformId == VER_PLATFORM_WIN32_NT)
    return v.dwMajorVersion >= 5 ? spOSWin2000 : v.dwMajorVersion == 4 ? spOSWinNT4 : spOSWinNT3;
  return spOSUnknown;
}

}  // namespace

spSysInfo* GetProcessSysInfo() {
  static spSysInfo* info = static_cast<spSysInfo*>(platform::StaticAlloc(sizeof(spSysInfo), 4));
  return info;
}

HRESULT spInstance::QueryInterface(spInstance* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, AddRef);
}

UINT32 spInstance::AddRef(spInstance* self) { return ++self->refCount; }

UINT32 spInstance::Release(spInstance* self) {
  if (--self->refCount != 0) return self->refCount;
  // Every service above the memory and error services, in descending order.
  // After a failed start-up the array may hold services above numServices:
  // they are released too, so nothing a factory made is lost.
  if (self->services) {
    for (INT32 i = spSvcUSERFIRST - 1; i > spSvcMM; --i) {
      ReleaseService(self->GetService(i));
      self->SetService(i, nullptr);
    }
    self->numServices = spSvcMM;
    for (INT32 i = spSvcMM; i >= spSvcMMLOW; --i) {
      ReleaseService(self->GetService(i));
      self->SetService(i, nullptr);
    }
    platform::LowFree(self->services);
  }
  // The error record must not keep naming a host that is gone.
  exState* state = exSys::GetCurrent(nullptr);
  if (state->host == self) exBindInstance(nullptr);
  platform::LowFree(self);
  return 0;
}

INT32 spInstance::GetVersion(spInstance*) { return 0; }

void spInstance::GetAppVersion(spInstance*, CHAR* buffer, INT32 length) {
  if (!buffer || length <= 0) return;  // a zero length writes nothing
  size_t n = strnlen(kEngineVersion, static_cast<size_t>(length) - 1);
  std::memcpy(buffer, kEngineVersion, n);
  buffer[n] = 0;
}

void spInstance::Unused1(spInstance*) {}
void spInstance::Unused2(spInstance*) {}
INT32 spInstance::GetAppType(spInstance*) { return appUndefined; }

namespace {
bool (*g_isPlayerHost)(const spInstance*) = nullptr;
}  // namespace

void SetPlayerHostTest(bool (*isPlayer)(const spInstance* host)) { g_isPlayerHost = isPlayer; }

bool OnPlayerHost(spHandle* object) {
  spInstance* host = object ? spHandle::GetSpInstance(object) : nullptr;
  if (!host) return false;
  if (g_isPlayerHost) return g_isPlayerHost(host);
  return IsPlayerAppType(host->vtbl->GetAppType(host));
}
Pool* spInstance::GetPool(spInstance* self) { return self->pool; }

const spInstanceMethods* spInstance::Methods() {
  static const spInstanceMethods* table = MakeStaticTable(spInstanceMethods{
      QueryInterface, AddRef, Release, GetVersion, GetAppVersion, Unused1, Unused2, GetAppType, GetPool});
  return table;
}

spInstance* spInstance::Create() {
  spInstance* host = static_cast<spInstance*>(platform::LowAlloc(sizeof(spInstance)));
  if (!host) return nullptr;
  host->vtbl = Methods();
  host->refCount = 1;
  return host;
}

BOOL spInstance::Init(const spFactoryTable& factories) {
  if (!InitMemory(factories)) return FALSE;
  if (!InitScratchPool()) return FALSE;
  if (!InitSysInfo()) return FALSE;
  return InitServices(factories);
}

BOOL spInstance::InitMemory(const spFactoryTable& factories) {
  services = static_cast<ptr32<void>*>(platform::LowAlloc(spSvcMAX * sizeof(ptr32<void>)));
  if (!services) return FALSE;
  for (INT32 i = spSvcMMLOW; i <= spSvcMM; ++i) {
    spServiceFactory make = factories.factory[i];
    void* svc = nullptr;
    if (!make || make(this, &svc) != 0 || !svc) return FALSE;
    SetService(i, svc);
  }
  numServices = spSvcMM + 1;
  return TRUE;
}

// The scratch pool is the memory manager's pool 0. Its string table (root
// 0), reference table (root 1) and model array (root 2) are made here. Out
// of memory answers FALSE.
BOOL spInstance::InitScratchPool() {
  mmSys* mm = GetMmSys();
  pool = mm ? mm->pool0.get() : nullptr;
  if (!pool) return FALSE;
  BOOL ok = FALSE;
  exTRY {
    spClass* strings = StrTableClassDesc();
    spClass* refs = spObjRefTableClassDesc();
    spClass* models = ModelArrayClassDesc();
    ok = strings->vtbl->New(strings, pool) && refs->vtbl->New(refs, pool) && models->vtbl->New(models, pool)
             ? TRUE
             : FALSE;
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  return ok;
}

BOOL spInstance::InitSysInfo() {
  spSysInfo* info = GetProcessSysInfo();
  std::memset(info, 0, sizeof(*info));
  info->size = sizeof(spSysInfo);
  INT32* numbers[4] = {&info->majorVersion, &info->minorVersion, &info->step, &info->build};
  const char* p = kEngineVersion;
  for (INT32* n : numbers) {
    *n = static_cast<INT32>(std::strtol(p, const_cast<char**>(&p), 10));
    if (*p == '.') ++p;
  }
  info->os = OperatingSystem();
  info->processorType = spProcIntel;
  sysInfo = info;
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  if (si.dwProcessorType != 586) return FALSE;
  info->processorLevel = ProcessorLevel();
  return TRUE;
}

BOOL spInstance::InitServices(const spFactoryTable& factories) {
  exBindInstance(this);
  BOOL ok = TRUE;
  exTRY {
    for (INT32 i = spSvcTASK; i < spSvcUSERFIRST && ok; ++i) {
      spServiceFactory make = factories.factory[i];
      if (!make) continue;
      void* svc = nullptr;
      INT32 rc = make(this, &svc);
      if (svc) SetService(i, svc);
      if (rc != 0 || !svc) ok = FALSE;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    ok = FALSE;
    exPopTry(FALSE);
  }
  exEND
  if (ok) numServices = spSvcUSERFIRST - 1;
  return ok;
}
