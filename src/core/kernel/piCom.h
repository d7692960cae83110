// The root interface of every engine object and service: a 32-bit reference
// to a method table whose first three slots are QueryInterface, AddRef and
// Release. Every class follows the pattern written down in docs/method-tables.md.
#pragma once

#include "core/kernel/spSlots.h"
#include "generic/Types.h"
#include "generic/ptr32.h"
#include "platform/LowMemory.h"

struct piCom;

struct piComMethods {
  HRESULT (*QueryInterface)(piCom* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(piCom* self);
  UINT32 (*Release)(piCom* self);
};

SP_SLOT_LIST(piComMethods, spNoSlots, QueryInterface, AddRef, Release);

struct piCom {
  ptr32<const piComMethods> vtbl;
};
static_assert(sizeof(piCom) == 4);

// The method tables the engine knows, by table address: each table's length
// in 8-byte slots (a table copied by a slot count that comes from a file, as
// a script class copies its superclass's entries, is bounded by its real
// length) and the infos of its slots (spSlots.h, MethodTableInfos), which
// the script machine reads to call and override the slots. MakeStaticTable
// records every table it makes, with what makes its infos rather than the
// infos themselves: they are made at their first reading, so a program
// builds those of the tables its scripts meet, not of every class it
// registers. A class made at run time records its own and forgets it when
// the class goes. Recording takes a lock; reading does not.
void RecordMethodTable(const void* table, UINT32 slots, const spSlotInfo* infos = nullptr,
                       spSlotInfosMaker makeInfos = nullptr);
void ForgetMethodTable(const void* table);
// The slots of a recorded table; FALSE for a table of unknown length.
BOOL MethodTableSlots(const void* table, UINT32* slots);

// Copies a method table into the low static region, where engine data can
// refer to it with a 32-bit word; called once per table when it is first
// used. A table struct with a slot list is recorded with its infos.
template <class T>
const T* MakeStaticTable(const T& init) {
  void* p = platform::StaticAlloc(sizeof(T), alignof(T));
  const T* table = new (p) T(init);
  if constexpr (spHasSlotList<T>)
    RecordMethodTable(table, static_cast<UINT32>(sizeof(T) / 8), nullptr,
                      &spSlotList<T>::template Infos<spSlotList<T>>);
  else
    RecordMethodTable(table, static_cast<UINT32>(sizeof(T) / 8));
  return table;
}

// The QueryInterface of a class that answers IID_IUnknown only: stores the
// object and adds a reference; any other identifier stores null.
template <class T, class R>
HRESULT QueryUnknownOnly(T* self, const GUID* iid, void** out, R (*addRef)(T*)) {
  if (iid && *iid == IID_IUnknown) {
    *out = self;
    addRef(self);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
