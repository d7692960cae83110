// Shared by the spHandle and handle-service tests: a host with the class
// table and the handle service, and test classes built with the descriptor
// construction functions, each with a hand-made class information record.
#pragma once

#include <cstring>
#include <initializer_list>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spHandleSvc.h"
#include "support/TestHost.h"

// Handle-offset entries as the layout builder writes them (offsets in bytes).
constexpr spHandleOffset StringEntry(UINT32 offset) { return offset / 4 * 16 + 0xB; }
constexpr spHandleOffset ObjRefEntry(UINT32 offset) { return offset / 4 * 16 + 0x5; }
constexpr spHandleOffset PointerEntry(UINT32 offset, UINT32 own = 0, UINT32 single = 0, UINT32 temp = 0) {
  return offset / 4 * 16 + own + 2 * single + 0x10000000u * temp;
}

// A class with the given superclass, size, own entries and method table
// (spHandle's when none is given). Not registered: superClass is set here.
inline spClass* MakeTestClass(const CHAR* name, spClass* super, UINT32 size,
                              std::initializer_list<spHandleOffset> entries, const void* methods = nullptr,
                              UINT32 flags = 0) {
  spClass* cls = spClass::Create(methods ? methods : spHandle::Methods(), name,
                                 super ? super->className.get() : "", size, nullptr);
  cls->superClass = super;
  cls->flags |= flags;
  INT32 n = static_cast<INT32>(entries.size());
  auto* info = static_cast<spClassInfo*>(platform::StaticAlloc(ClassInfoLength(n, 0), 4));
  info->numHandleOffsets = n;
  info->numMethods = 17;
  INT32 i = 0;
  for (spHandleOffset e : entries) info->HandleOffsets()[i++] = e;
  spClass::SetClassInfo(cls, info);
  return cls;
}

// A method table copied from spHandle's with some slots replaced.
template <class F>
const spHandleMethods* TestMethods(F&& edit) {
  spHandleMethods t = *spHandle::Methods();
  edit(t);
  return MakeStaticTable(t);
}

// A host with services 0 to 2, the class table (8, spHandle registered) and
// the handle service (11).
class HandleHost : public TestHost {
 public:
  HandleHost() {
    void* svc = nullptr;
    CreateSpClassTable(host(), &svc);
    host()->SetService(spSvcCLSTAB, svc);
    CreateSpHandleSvc(host(), &svc);
    host()->SetService(spSvcHANDLE, svc);
    classes()->Ops()->AddClass(classes(), spHandleClass());
  }
  spClassTable* classes() const { return host()->GetSpClassTable(); }
  spHandleSvc* handles() const { return host()->GetSpHandle(); }
  const spHandleSvcMethods* ops() const { return HandleSvcOps(handles()); }
  Pool* NewPool() const { return mm()->vtbl->NewPool(mm()); }
};

// Gives the built-in classes' descriptors the program's compiled layout
// records (its 'Info' resource) as a host's start-up does, through a
// scratch host whose table registers every class; the descriptors keep the
// records, which are no pool blocks, after the scratch host is gone. The
// error record is bound to host again afterwards.
inline void LoadProgramLayouts(spInstance* host) {
  {
    TestHost scratch;
    void* svc = nullptr;
    CreateSpClassTable(scratch.host(), &svc);
    scratch.host()->SetService(spSvcCLSTAB, svc);
    spClassTable* table = scratch.host()->GetSpClassTable();
    table->Ops()->InitAuthoringClasses(table);
  }
  exBindInstance(host);
}

// Helpers over objects and blocks.
inline spHandle* NewObject(spClass* cls, Pool* pool) { return cls->vtbl->New(cls, pool); }
inline UINT32& Word(void* object, UINT32 offset) {
  return *reinterpret_cast<UINT32*>(static_cast<UINT8*>(object) + offset);
}
inline UINT16 Refs(const void* block) { return BlockHeader(block)->refCount; }
inline Pool* OwnerOf(const void* block) { return BlockHeader(block)->pool; }

// Live blocks owned by a pool, its record aside.
inline INT32 BlocksOf(Pool* pool) {
  INT32 n = 0;
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount != 0 && h->pool.get() == pool) ++n;
  return n;
}
