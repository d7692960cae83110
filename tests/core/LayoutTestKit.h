// Shared by the layout tests: a host with the class table and the handle
// service, a System symbol table whose declarations the tests make with
// SymbolBuilder, the type model over it, readers of a record's entries and
// swap runs, and a second model over the engine's compiled declarations
// (the program's "SYM2") for the kernel classes.
#pragma once

#include <string>
#include <vector>

#include "core/files/Document.h"
#include "core/files/Package.h"
#include "core/files/fiSys.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "script/LoadTypeSymbols.h"
#include "script/TypeModel.h"
#include "spHandleTestKit.h"
#include "support/SymbolBuilder.h"

class LayoutKit {
 public:
  LayoutKit() : symbols_(HeldPool()), b(symbols_, scLocSystem) {
    base = b.BaseTypes();
    b.Package("system");
    objRef = b.Typedef("spObjRef", base[scBtInt32]);
  }
  ~LayoutKit() {
    if (model_) model_->Release();
    if (system_) system_->Release();
    for (Pool* p : pools_) p->vtbl->Release(p);
  }
  LayoutKit(const LayoutKit&) = delete;
  LayoutKit& operator=(const LayoutKit&) = delete;

  spClassTable* classes() const { return host.classes(); }
  // The model over the table, made once the declarations are there.
  TypeModel* model() {
    if (!model_) model_ = TypeModel::Create(symbols_, scLocSystem, nullptr);
    return model_;
  }
  // A model over the engine's declarations as the program carries them
  // compiled (its "SYM2" resource), in a pool of the kit's.
  TypeModel* systemModel() {
    if (system_) return system_;
    if (!host.host()->GetFiSys()) {
      void* svc = nullptr;
      CreateFiSys(host.host(), &svc);
      host.host()->SetService(spSvcFILE, svc);
    }
    Pool* p = HeldPool();
    if (LoadTypeSymbols(p)) system_ = TypeModel::Create(p, scLocSystem, nullptr);
    return system_;
  }
  // A pool the kit holds until it ends.
  Pool* HeldPool() {
    Pool* p = host.NewPool();
    p->vtbl->AddRef(p);
    pools_.push_back(p);
    return p;
  }

  // A class with its fields and slot count.
  SymTok Class(const std::string& name, SymTok super, const std::vector<SymbolBuilder::FieldSpec>& fields,
               UINT32 slots) {
    SymTok cls = b.Class(name, super, fields);
    b.Get<SymClass>(cls)->numSlots = slots;
    return cls;
  }
  SymTok TypeOf(SymTok compound) const { return b.Get<SymClass>(compound)->classType; }
  SymTok StructType(SymTok s) const { return b.Get<SymStruct>(s)->structType; }
  // The n-th field (from 0) of a struct or class.
  SymTok FieldOf(SymTok holder, int n) const {
    SymTok f = b.Record(holder)->child;
    while (n-- > 0) f = b.Record(f)->next;
    return f;
  }

  spClassInfo* Build(const char* name, Pool* pool) {
    return classes()->Ops()->BuildClassLayout(classes(), name, model(), pool);
  }

  HandleHost host;

 private:
  std::vector<Pool*> pools_;
  Pool* symbols_;
  TypeModel* model_ = nullptr;
  TypeModel* system_ = nullptr;

 public:
  SymbolBuilder b;
  std::vector<SymTok> base;  // by scBaseTypeSlot
  SymTok objRef;             // typedef spObjRef: int32
};

inline std::vector<UINT32> EntriesOf(spClassInfo* r) {
  return std::vector<UINT32>(r->HandleOffsets(), r->HandleOffsets() + r->numHandleOffsets);
}
inline std::vector<UINT8> RunsOf(spClassInfo* r) {
  return std::vector<UINT8>(r->SwapInfo(), r->SwapInfo() + r->swapInfoLen);
}
