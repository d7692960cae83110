// Shared by the layout tests: a host with the class table and the handle
// service, a System symbol table whose declarations the tests make with
// SymbolBuilder, the type model over it, readers of a record's entries and
// swap runs, and the declarations of the kernel classes mirroring their
// C++ structures.
#pragma once

#include <string>
#include <vector>

#include "core/files/Document.h"
#include "core/files/Package.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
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

// The kernel classes declared as their C++ structures lay them out, with
// the slot counts of their method tables. The tree links, the authoring
// link and the patch object of Object are plain pointers; scSymbol's string
// table is owned.
struct KernelDecls {
  SymTok spHandle, object, package, document, uArray, modelArray, objArray, objRefTable, strTable, scSymbol;
};
inline SymTok DeclareObject(LayoutKit& k, SymTok spHandle) {
  const SymTok u32 = k.base[scBtUInt32], str = k.base[scBtString], ptr = k.base[scBtPointerToVoid];
  return k.Class("Object", spHandle,
                 {{"hName", str},
                  {"hPrev", ptr},
                  {"hNext", ptr},
                  {"hChild", ptr},
                  {"hParent", ptr},
                  {"flags", u32},
                  {"itsAuObj", ptr},
                  {"id", u32},
                  {"patchObject", ptr}},
                 44);
}
inline KernelDecls DeclareKernelClasses(LayoutKit& k) {
  SymbolBuilder& b = k.b;
  const SymTok i16 = k.base[scBtInt16], i32 = k.base[scBtInt32], u32 = k.base[scBtUInt32];
  KernelDecls d{};
  d.spHandle = k.Class("spHandle", 0, {}, methNumspHandle);
  d.object = DeclareObject(k, d.spHandle);
  const SymTok str = k.base[scBtString], ptr = k.base[scBtPointerToVoid];
  d.package =
      k.Class("Package", d.object,
              {{"chunk", u32}, {"pool", ptr}, {"url", ptr}, {"pkgFlags", u32}, {"pendingRequest", ptr}},
              methNumPackage);
  b.Attr(k.FieldOf(d.package, 1), "aTemp");
  b.Attr(k.FieldOf(d.package, 2), "aOwn");
  b.Attr(k.FieldOf(d.package, 4), "aTemp");
  d.document = k.Class("Document", d.object, {{"timestamp", u32}, {"mainURL", str}, {"patchDocument", ptr}},
                       methNumDocument);
  d.uArray = k.Class("uArray", d.spHandle, {{"numElems", i32}, {"elemAlloc", i16}, {"elemSize", i16}},
                     methNumuArray);
  d.modelArray = k.Class("ModelArray", d.uArray, {}, methNumModelArray);
  d.objArray = k.Class("ObjArray", d.uArray, {}, methNumuArray);
  d.objRefTable = k.Class("spObjRefTable", d.uArray, {}, methNumspObjRefTable);
  d.strTable = k.Class("StrTable", d.spHandle, {{"buftab", u32}}, methNumStrTable);
  const SymTok ownedTable = b.Pointer(k.TypeOf(d.strTable));
  d.scSymbol =
      k.Class("scSymbol", d.spHandle,
              {{"index", u32}, {"rootId", u32}, {"type", u32}, {"strTab", ownedTable}}, methNumscSymbol);
  b.Attr(k.FieldOf(d.scSymbol, 3), "aOwn");
  return d;
}
