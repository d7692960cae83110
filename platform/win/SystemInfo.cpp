// The real answers come from the x86-64 processor and the running kernel; the
// system reports itself as an NT 5.0 family machine with a Pentium-class
// processor, which is what every x86-64 processor is a superset of.
#include "platform/win/SystemInfo.h"

#include <cpuid.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace platform {
namespace {
std::optional<FakeSystem>& Fake() {
  static std::optional<FakeSystem> f;
  return f;
}
}  // namespace

void SetFakeSystem(const FakeSystem* fake) {
  if (fake)
    Fake() = *fake;
  else
    Fake().reset();
}

CpuidRegs Cpuid(uint32_t leaf) {
  CpuidRegs r{};
  if (auto& f = Fake()) {
    if (leaf == 0) {
      r.eax = f->maxLeaf;
      std::memcpy(&r.ebx, f->vendor, 4);
      std::memcpy(&r.edx, f->vendor + 4, 4);
      std::memcpy(&r.ecx, f->vendor + 8, 4);
    } else if (leaf == 1) {
      r.eax = f->leaf1Eax;
      r.edx = f->leaf1Edx;
    }
    return r;
  }
  __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

bool ExecutesEmms() {
  if (auto& f = Fake()) return f->emmsWorks;
  __asm__ volatile("emms");  // every x86-64 processor has MMX
  return true;
}

}  // namespace platform

void GetSystemInfo(SYSTEM_INFO* info) {
  std::memset(info, 0, sizeof(*info));
  auto& f = platform::Fake();
  info->dwProcessorType = f ? f->processorType : 586;
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  info->dwNumberOfProcessors = n > 0 ? static_cast<uint32_t>(n) : 1;
  info->dwPageSize = 4096;
}

int32_t GetVersionExA(OSVERSIONINFOA* info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) return 0;
  auto& f = platform::Fake();
  info->dwPlatformId = f ? f->platformId : VER_PLATFORM_WIN32_NT;
  info->dwMajorVersion = f ? f->majorVersion : 5;
  info->dwMinorVersion = f ? f->minorVersion : 0;
  info->dwBuildNumber = 2195;
  info->szCSDVersion[0] = 0;
  return 1;
}
