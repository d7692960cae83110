// The processor's feature word, which chooses the routine table's sets
// (InstallSimdRoutines, core/math/fxRoutines.h). Its probe stands beside
// the host's processor check (spInstance.cpp) and asks the processor
// identification instruction through the platform (platform::Cpuid), where
// a test puts a fake processor in place.
#pragma once

#include "generic/Types.h"

// Bits 0-7: the processor class, 2 for family 5, 3 for family 6, else 0;
// then 0x100 MMX, 0x200 SSE, 0x400 SSE2 (leaf 1's EDX bits 23, 25, 26). A
// processor whose leaf 0 does not name GenuineIntel with a highest leaf of
// at least 1 gets 0: class 0 and the plain routines everywhere.
INT32 ProbeCpuFeatures();
