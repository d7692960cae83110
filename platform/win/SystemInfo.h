// System information in the shape the host's start-up asks for it: the
// processor type, the operating-system version and the processor
// identification instruction. Tests put a fake processor in place.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

struct SYSTEM_INFO {
  uint32_t dwProcessorType;  // 586 for the Pentium class
  uint32_t dwNumberOfProcessors;
  uint32_t dwPageSize;
};
void GetSystemInfo(SYSTEM_INFO* info);

constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;  // the Windows 95 family
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
  uint32_t dwOSVersionInfoSize;
  uint32_t dwMajorVersion;
  uint32_t dwMinorVersion;
  uint32_t dwBuildNumber;
  uint32_t dwPlatformId;
  char szCSDVersion[128];
};
int32_t GetVersionExA(OSVERSIONINFOA* info);

namespace platform {

// Registers of the processor identification instruction for one leaf.
struct CpuidRegs {
  uint32_t eax, ebx, ecx, edx;
};
CpuidRegs Cpuid(uint32_t leaf);
// Executes EMMS and answers whether the machine ran it.
bool ExecutesEmms();

// A processor and system to report instead of the real ones.
struct FakeSystem {
  uint32_t processorType;  // what GetSystemInfo answers
  char vendor[13];         // leaf 0 vendor string, e.g. "GenuineIntel"
  uint32_t maxLeaf;        // leaf 0 EAX
  uint32_t leaf1Eax;       // family in bits 8..11
  uint32_t leaf1Edx;       // feature bits (23: MMX)
  bool emmsWorks;
  uint32_t platformId;  // VER_PLATFORM_*
  uint32_t majorVersion, minorVersion;
};
// Installs a fake (copied); null restores the real machine.
void SetFakeSystem(const FakeSystem* fake);

}  // namespace platform

KEMRA_PLATFORM_API_END
