// Reading and writing an authoring unit's records: the unit's own fields
// and its engine object's, and the geometry file a unit is saved as.
#include <cstring>

#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spClass.h"
#include "core/objects/Object.h"
#include "core/text/trText.h"
#include "frame/auObject.h"
#include "frame/frObjectClass.h"
#include "script/typed/ObjectProperties.h"

namespace {

// Whether the stream writes into memory (a clipboard copy): the unit stays
// dirty then, since nothing was saved.
bool auWritesToMemory(trStruct* out) {
  if (out->vtbl.get() != trText::Methods()) return false;
  fiFile* stream = static_cast<trText*>(out)->GetStream();
  return stream && stream->vtbl->IsMemory(stream);
}

// The links no record gives: the unit's engine object, and that object's
// unit and place in the engine tree. The writer leaves plain pointers out,
// but the reader sets any pointer a record names to null, so a record
// naming one (a damaged or hostile text) would cut the unit off its engine
// object or its tree: the unit stays registered with its model while no walk
// of the tree finds it, or is disposed without leaving its siblings. They
// are put back after the read, also when an error passes through it.
class auKeptLinks {
 public:
  explicit auKeptLinks(auObject* unit) : unit_(unit), engine_(unit->itsMdObj) {
    if (Object* o = EngineObject()) {
      prev_ = o->hPrev;
      next_ = o->hNext;
      child_ = o->hChild;
      parent_ = o->hParent;
      auObj_ = o->itsAuObj;
    }
  }
  ~auKeptLinks() {
    unit_->itsMdObj = engine_;
    if (Object* o = EngineObject()) {
      o->hPrev = prev_;
      o->hNext = next_;
      o->hChild = child_;
      o->hParent = parent_;
      o->itsAuObj = auObj_;
    }
  }
  auKeptLinks(const auKeptLinks&) = delete;
  auKeptLinks& operator=(const auKeptLinks&) = delete;

 private:
  Object* EngineObject() const {
    return engine_ && IsObject(engine_) ? static_cast<Object*>(engine_) : nullptr;
  }

  auObject* unit_;
  spHandle* engine_;
  Object* prev_ = nullptr;
  Object* next_ = nullptr;
  Object* child_ = nullptr;
  Object* parent_ = nullptr;
  spHandle* auObj_ = nullptr;
};

}  // namespace

spHandle* auObject::AllocModel(frObject* self, spClass* modelClass) {
  auto* unit = static_cast<auObject*>(self);
  spHandle* engine = modelClass->vtbl->Alloc(modelClass, PoolOf(self));
  if (!engine) return nullptr;
  unit->itsMdObj = engine;
  if (IsObject(engine)) static_cast<Object*>(engine)->SetAuObj(unit);
  return engine;
}

// A unit without an engine object passes over the engine object's
// statement of its record.
INT32 auObject::Read(frObject* self, ReadArgs* args) {
  trStruct* in = args->theFile;
  spHandle* engine = static_cast<auObject*>(self)->itsMdObj;
  {
    const auKeptLinks kept(static_cast<auObject*>(self));
    ReadObjectProperties(self, args->pool, in);
    if (engine) {
      ReadObjectProperties(engine, args->pool, in);
    } else {
      CHAR token[kIdentSize];
      if (in->vtbl->PeekToken(in, token, sizeof token) && std::strcmp(token, "Properties") == 0) {
        in->vtbl->ExpectName(in, "Properties");
        in->vtbl->SkipValue(in);
      }
    }
  }
  self->Ops()->SetDirtyFlag(self, FALSE);
  return 0;
}

INT32 auObject::Write(frObject* self, WriteArgs* args) {
  trStruct* out = args->theFile;
  spHandle* engine = static_cast<auObject*>(self)->itsMdObj;
  CHAR unitClass[kIdentSize];
  CHAR engineClass[kIdentSize];
  spClass* cls = self->GetClass();
  cls->vtbl->GetName(cls, unitClass);
  if (engine) {
    spClass* engineCls = engine->GetClass();
    engineCls->vtbl->GetName(engineCls, engineClass);
  }
  frWriteClassStatement(out, unitClass, engine ? engineClass : nullptr);
  WriteObjectProperties(self, out);
  if (engine) WriteObjectProperties(engine, out);
  if (!auWritesToMemory(out)) self->Ops()->SetDirtyFlag(self, FALSE);
  return 0;
}

INT32 auObject::WriteFileHandle(frObject* self, WriteArgs* args) {
  trStruct::WriteFileHeader(args->theFile, kGeometryFileKind, kGeometryFileVersion);
  return self->Ops()->HWrite(self, args);
}
