// The stand-in builder items: the project tree links, the name and file name
// in the item's own string table, the item's chunk and authoring unit, and
// the report of calls for tests.
#include "builder/blObject.h"

#include "builder/blPackage.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/objects/StrTable.h"

namespace {

blCallSink g_blCallSink = nullptr;

blObject* BlItemOf(frObject* o) { return static_cast<blObject*>(o); }

// The handle of text in the string table of the object's pool; 0 for an
// empty text or when the table cannot take it.
strHandle BlItemAddString(frObject* self, const CHAR* text) {
  if (!text || !text[0]) return 0;
  StrTable* table = StrTableOfPool(PoolOf(self));
  strHandle h = 0;
  if (table) table->Ops()->Add(table, text, &h);
  return h;
}

// Copies the text of a handle of the object's pool, cut to size.
void BlItemGetString(frObject* self, strHandle h, CHAR* out, INT32 size) {
  out[0] = 0;
  if (h) PoolStringText(PoolOf(self), h, out, size);
}

}  // namespace

const frObjectMethods* blObject::Methods() {
  static const frObjectMethods* table = [] {
    frObjectMethods t = *frObject::Methods();
    t.SetUpObj = [](frObject* self, frObject* o) { BlItemOf(self)->up = o; };
    t.SetDownObj = [](frObject* self, frObject* o) { BlItemOf(self)->down = o; };
    t.SetRightObj = [](frObject* self, frObject* o) { BlItemOf(self)->right = o; };
    t.SetLeftObj = [](frObject* self, frObject* o) { BlItemOf(self)->left = o; };
    t.GetUpObj = [](frObject* self) -> frObject* { return BlItemOf(self)->up; };
    t.GetDownObj = [](frObject* self) -> frObject* { return BlItemOf(self)->down; };
    t.GetRightObj = [](frObject* self) -> frObject* { return BlItemOf(self)->right; };
    t.GetLeftObj = [](frObject* self) -> frObject* { return BlItemOf(self)->left; };
    t.GetName = GetName;
    t.SetName = SetName;
    t.GetFilename = GetFilename;
    t.SetFilename = SetFilename;
    return MakeStaticTable(t);
  }();
  return table;
}

void blObject::GetName(frObject* self, CHAR* name) {
  BlItemGetString(self, BlItemOf(self)->name, name, blNameSize);
}

void blObject::SetName(frObject* self, const CHAR* name) {
  CHAR cut[blNameSize];
  INT32 i = 0;
  for (; name && i < blNameSize - 1 && name[i]; ++i) cut[i] = name[i];
  cut[i] = 0;
  BlItemOf(self)->name = BlItemAddString(self, cut);
}

void blObject::GetFilename(frObject* self, CHAR* name) { BlItemGetString(self, self->filename, name, 256); }

void blObject::SetFilename(frObject* self, const CHAR* name) { self->filename = BlItemAddString(self, name); }

Pool* blObject::LoadChunk(blObject* self) {
  for (frObject* o = self->Ops()->GetUpObj(self); o; o = o->Ops()->GetUpObj(o))
    if (blPackage::IsPackage(o)) return blPackage::LoadChunk(static_cast<blPackage*>(o));
  Pool* pool = PoolOf(self);
  pool->vtbl->AddRef(pool);
  return pool;
}

auObject* blObject::GetAuObject(blObject* self) { return self->unit; }

BOOL blObject::IsItem(const frObject* object) { return object && object->IsAFast(blObjectClass()); }

BOOL blGroup::IsGroup(const frObject* object) { return object && object->IsAFast(blGroupClass()); }

void blObject::SetCallSink(blCallSink sink) { g_blCallSink = sink; }

void blObject::ReportCall(const CHAR* call, blObject* object) {
  if (g_blCallSink) g_blCallSink(call, object);
}

// Descriptors of the stand-ins: the item table for every kind, the
// superclass linked here so that the kind tests hold before registration.
spClass* blObjectClass() {
  static spClass* cls =
      spClass::Create(blObject::Methods(), "blObject", "frObject", sizeof(blObject), nullptr);
  return cls;
}

spClass* blGroupClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(blObject::Methods(), "blGroup", "blObject", sizeof(blGroup), nullptr);
    c->superClass = blObjectClass();
    return c;
  }();
  return cls;
}
