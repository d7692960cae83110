// The script track unit: the key type a script class declares, found by
// the class's name with "Key" appended, and its keys in the typed text form.
#include "frame/auBeScript.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeScript.h"
#include "core/scene/geometry/Geometry.h"
#include "core/text/trStruct.h"
#include "frame/auGeometry.h"
#include "script/GetTypeModel.h"
#include "script/TypeModel.h"
#include "script/typed/trTyped.h"

namespace {

// The size of a key without a declared type: its time.
constexpr UINT32 kBeScriptPlainKeySize = sizeof(mdKey);
// Keys the key array grows by.
constexpr INT32 kBeScriptKeyGrowth = 8;

// The key type of a script track: the struct named after the engine
// object's class, or one of its bases up to Object, with "Key" appended,
// seen through that class's type model. The model is released with it.
class ScriptKeyType {
 public:
  explicit ScriptKeyType(BeScript* track) {
    if (!track) return;
    types_ = GetTypeModel(track);
    if (!types_) return;
    spClass* cls = track->GetClass();
    if (!FindClassTypeWithSuffix(types_, &cls, "Key", &type_)) type_ = 0;
  }
  ~ScriptKeyType() {
    if (types_) types_->Release();
  }
  ScriptKeyType(const ScriptKeyType&) = delete;
  ScriptKeyType& operator=(const ScriptKeyType&) = delete;

  TypeModel* types() const { return types_; }
  SymTok type() const { return type_; }
  UINT32 size() const { return type_ ? types_->GetSize(type_) : kBeScriptPlainKeySize; }

 private:
  TypeModel* types_ = nullptr;
  SymTok type_ = 0;
};

BeScript* beScriptOf(auBeKey* self) { return static_cast<auBeScript*>(self)->GetMdBeScript(); }

}  // namespace

const auBeKeyMethods* auBeScript::Methods() {
  static const auBeKeyMethods* table = [] {
    auBeKeyMethods t = *auBeKey::Methods();
    t.Init = Init;
    t.GetGeomKey = GetGeomKey;
    t.GetKeySize = GetKeySize;
    t.ReadKey = ReadKey;
    t.WriteKey = WriteKey;
    return MakeStaticTable(t);
  }();
  return table;
}

BeScript* auBeScript::GetMdBeScript() const {
  spHandle* engine = itsMdObj;
  return engine && engine->IsAFast(BeScriptClass()) ? static_cast<BeScript*>(engine) : nullptr;
}

// The engine track made its key array before its key size was known: an
// empty array takes the key size as its element size, so that the keys
// stored in it are whole (the player walks an array whose elements are
// keySize bytes only).
void auBeScript::Init(spHandle* self) {
  BeScript* track = static_cast<auBeScript*>(self)->GetMdBeScript();
  if (!track) return;
  track->keySize = kBeScriptPlainKeySize;
  ScriptKeyType keyType(track);
  if (keyType.type()) track->keySize = keyType.size();
  uArray* keys = track->hKeys;
  if (keys && keys->numElems == 0 && static_cast<UINT32>(keys->elemSize) != track->keySize) {
    uArray* sized =
        NewArray(uArrayClassDesc(), PoolOf(track), kBeScriptKeyGrowth, static_cast<INT32>(track->keySize), 0);
    if (!sized) return;
    track->hKeys = sized;
    keys->vtbl->Release(keys);
  }
}

INT32 auBeScript::GetKeySize(auBeKey* self) {
  BeScript* track = beScriptOf(self);
  return static_cast<INT32>(track ? track->keySize : kBeScriptPlainKeySize);
}

void auBeScript::GetGeomKey(auBeKey* self, auGeometry* geom, void* key) {
  if (!key) return;
  std::memset(key, 0, static_cast<size_t>(self->KeyOps()->GetKeySize(self)));
  BeScript* track = beScriptOf(self);
  Geometry* g = geom ? geom->GetMdGeom() : nullptr;
  if (track && g) track->Ops()->GetGeomKey(track, g, key);
}

// The caller sized the key from GetKeySize before the read; when the type
// has changed since (its class was compiled again) the key gets no more
// than that room, and the next key the type's size.
void auBeScript::ReadKey(auBeKey* self, ReadArgs* args, void* key) {
  trStruct* in = args->theFile;
  BeScript* track = beScriptOf(self);
  ScriptKeyType keyType(track);
  if (!keyType.type()) {
    mdKey k{};
    in->vtbl->ReadReal(in, &k.t);
    std::memcpy(key, &k, sizeof k);
    return;
  }
  const UINT32 room = std::max(track->keySize, kBeScriptPlainKeySize);
  const UINT32 size = keyType.size();
  track->keySize = size;
  std::vector<UINT8> buffer(std::max(size, room), 0);
  ReadTypedObject(keyType.types(), keyType.type(), in, buffer.data(), size, PoolOf(track), track);
  std::memcpy(key, buffer.data(), std::min(size, room));
}

void auBeScript::WriteKey(auBeKey* self, WriteArgs* args, const void* key) {
  trStruct* out = args->theFile;
  BeScript* track = beScriptOf(self);
  ScriptKeyType keyType(track);
  if (!keyType.type()) {
    mdKey k;
    std::memcpy(&k, key, sizeof k);
    out->vtbl->WriteReal(out, k.t);
    return;
  }
  const INT32 size = self->KeyOps()->GetKeySize(self);
  std::vector<UINT8> copy(static_cast<const UINT8*>(key), static_cast<const UINT8*>(key) + size);
  WriteTypedObject(keyType.types(), keyType.type(), out, copy.data(), static_cast<UINT32>(size),
                   PoolOf(track), track);
}

spClass* auBeScriptClass() {
  static spClass* cls =
      auClass::Create(auBeScript::Methods(), "auBeScript", "auBeKey", "BeScript", sizeof(auBeScript));
  return cls;
}
