// The script module of memory blocks and pools (service 24, Mem of the
// script machine's built-in modules). A bare 12-byte service whose block tag
// holds its slot count, 24; slots 18 to 23 make, measure, resize and free
// blocks for scripts and hand a pool to the package file that holds it.
// Every address a script passes must be the data start of a live block of
// the host's heap (and, to be freed or resized, no engine object), else
// error 17 is raised as the machine does for a bad address.
#pragma once

#include "core/kernel/spService.h"

struct scMemory;
struct Pool;

// {4F99AFC1-F3E8-11D2-84E8-9B2186A32D34}
constexpr GUID IID_scMemory = {0x4F99AFC1, 0xF3E8, 0x11D2, {0x84, 0xE8, 0x9B, 0x21, 0x86, 0xA3, 0x2D, 0x34}};

// The slot count kept in the block tag.
constexpr UINT32 scMemoryNumMethods = 24;

// The allocation tag of the blocks scripts make with New.
constexpr UINT32 kScMemoryTag = FourCC("sMem");

struct scMemoryMethods : spServiceMethods {
  Pool* (*HandlePool)(scMemory* self, void* handle);  // 18
  UINT32 (*PoolUnload)(scMemory* self, Pool* thePool);
  void* (*New)(scMemory* self, UINT32 size);  // 20
  void (*Delete)(scMemory* self, void* theMem);
  UINT32 (*GetSize)(scMemory* self, void* theMem);
  void* (*Resize)(scMemory* self, void* theMem, UINT32 newSize);
};
static_assert(sizeof(scMemoryMethods) == scMemoryNumMethods * 8);
SP_SLOT_LIST(scMemoryMethods, spServiceMethods, HandlePool, PoolUnload, New, Delete, GetSize, Resize);

struct scMemory : spService {
  const scMemoryMethods* Ops() const { return static_cast<const scMemoryMethods*>(vtbl.get()); }
  static const scMemoryMethods* Methods();
};
static_assert(sizeof(scMemory) == 12);

// The factory of service 24.
INT32 CreateScMemory(spInstance* host, void** out);
