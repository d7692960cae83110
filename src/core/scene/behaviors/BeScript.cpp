// The script track's class: its descriptor and method table, the key pair
// it hands to its script class each frame, and the reference fields of its
// keys (string handles, references, pointers) kept right through loading,
// copying and enumeration with the layout of the script class's key record.
#include "core/scene/behaviors/BeScript.h"

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spRecordLayout.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeState.h"

namespace {

// The longest geometry name a key search carries.

}  // namespace

INT32 BeScript::GetKeySize(BeKey* self) { return static_cast<INT32>(static_cast<BeScript*>(self)->keySize); }

const spClassInfo* BeScript::KeyLayout(const BeScript* self) {
  for (const spClass* c = self->GetClass(); c; c = c->superClass) {
    const auto* code = static_cast<const Bytecode*>(c->byteCode.get());
    if (code && code->extraInfo) return static_cast<const spClassInfo*>(code->extraInfo.get());
  }
  return nullptr;
}

// The key array comes from a file while keySize and the layout come from
// the class: a mismatch would have keys read, stamped or copied past their
// ends.
bool BeScript::KeysSound(const BeScript* self, const spClassInfo* layout) {
  const uArray* keys = self->hKeys;
  if (!keys || keys->numElems <= 0) return true;
  const UINT32 size = self->keySize;
  if (size < kBeScriptKeyMin || size > kBeScriptKeyMax) return false;
  if (static_cast<UINT32>(keys->elemSize) != size) return false;
  if (!layout) return true;
  if (layout->numHandleOffsets < 0) return false;
  const auto* entries = reinterpret_cast<const spHandleOffset*>(layout + 1);
  for (INT32 i = 0; i < layout->numHandleOffsets; ++i)
    if (HandleOffsetWord(entries[i]) >= size / 4) return false;
  return true;
}

// The string handles of loaded keys are stamped with the pool's id; keys
// that do not fit the class are refused (12) before any is touched.
void BeScript::LoadKeys(BeKey* self, INT32 index, INT32 count) {
  auto* s = static_cast<BeScript*>(self);
  uArray* keys = s->hKeys;
  if (!keys || count <= 0) return;
  const spClassInfo* layout = KeyLayout(s);
  if (!KeysSound(s, layout) || index < 0 || index > keys->numElems - count) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  SwapKeys(keys, uArray::GetElemPtr(keys, index), count);
  if (!layout) return;
  Pool* pool = PoolOf(s);
  for (INT32 i = index; i < index + count; ++i) StampStringHandles(pool, uArray::GetElemPtr(keys, i), layout);
}

// The copy's keys get their references and strings in the copy's pool.
// Keys that do not fit the class are refused (12) before a copy is made.
spHandle* BeScript::Copy(spHandle* self, CopyArgs* args) {
  auto* s = static_cast<BeScript*>(self);
  const spClassInfo* layout = KeyLayout(s);
  if (!KeysSound(s, layout)) {
    exTHROW(exErrFileCorrupt);
    return nullptr;
  }
  spHandle* copy = Object::Copy(self, args);
  if (!copy || !layout) return copy;
  auto* c = static_cast<BeScript*>(copy);
  c->keySize = s->keySize;
  uArray* keys = c->hKeys;
  if (!keys || keys == s->hKeys.get()) return copy;
  Pool* from = PoolOf(s);
  Pool* to = PoolOf(c);
  for (INT32 i = 0; i < keys->numElems; ++i)
    CopyRefFields(from, to, uArray::GetElemPtr(keys, i), layout, copy);
  return copy;
}

// After the track's own fields, each key's pointer fields (mode 1) or
// references (mode 2); keys that do not fit the class end it with FALSE.
BOOL BeScript::Enum(spHandle* self, EnumArgs* args) {
  if (!spHandle::Enum(self, args)) return FALSE;
  if (args->mode != 1 && (args->mode != 2 || OnPlayerHost(self))) return TRUE;
  auto* s = static_cast<BeScript*>(self);
  const spClassInfo* layout = KeyLayout(s);
  if (!layout) return TRUE;
  if (!KeysSound(s, layout)) return FALSE;
  uArray* keys = s->hKeys;
  if (!keys) return TRUE;
  for (INT32 i = 0; i < keys->numElems; ++i)
    if (!EnumRefFields(args, uArray::GetElemPtr(keys, i), layout)) return FALSE;
  return TRUE;
}

void BeScript::SetRelTime(BeScript* self, BeState* state) {
  if (self->BeGetFlag(BF_AUTHDISABLE)) return;
  CHAR name[kBeTrackGeomNameMax + 1];
  BeKeyPair pair;
  BeTrackKeyPair(self, state, name, &pair);
  ApplyScriptKeyPair(state, &pair);
}

void BeScript::GetGeomKey(BeScript*, Geometry*, void*) {}

void BeScript::InterpKeys(BeScript*, Geometry*, INT32, REAL, void*, void*) {}

void BeScript::SwapKeys(uArray*, void*, INT32) {}

const BeScriptMethods* BeScript::Methods() {
  static const BeScriptMethods* table = [] {
    BeScriptMethods t{};
    static_cast<BeKeyMethods&>(t) = *BeKey::Methods();
    t.Copy = Copy;
    t.Enum = Enum;
    t.GetKeySize = GetKeySize;
    t.LoadKeys = LoadKeys;
    t.SetRelTime = SetRelTime;
    t.GetGeomKey = GetGeomKey;
    t.InterpKeys = InterpKeys;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* BeScriptClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227C9, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(BeScript::Methods()), "BeScript", "BeKey",
                               sizeof(BeScript), &kGuid);
    return self;
  }();
  return cls;
}
