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
  ReadObjectProperties(self, args->pool, in);
  if (spHandle* engine = static_cast<auObject*>(self)->itsMdObj) {
    ReadObjectProperties(engine, args->pool, in);
  } else {
    CHAR token[kIdentSize];
    if (in->vtbl->PeekToken(in, token, sizeof token) && std::strcmp(token, "Properties") == 0) {
      in->vtbl->ExpectName(in, "Properties");
      in->vtbl->SkipValue(in);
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
