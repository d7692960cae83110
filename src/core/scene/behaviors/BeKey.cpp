// BeKey's class: the key array (made by Init, checked by Load, hidden from
// stream marking, narrowed for web marking of curve tracks), copying keys
// in and out, the searches for the keys around a time, and the widening of
// older 12-byte curve points. The slice writer and reader are in
// BeKeyStream.cpp.
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/Behavior.h"

namespace {

// New key arrays grow by this many keys at a time.
constexpr INT32 kBeKeyGrowth = 8;

// The element size of the key array a class makes: its key size, at least 1
// (an array's elements are never smaller; BeKey itself has keys of size 0).
INT32 BeKeyArrayElemSize(BeKey* self) {
  INT32 k = self->Ops()->GetKeySize(self);
  return k < 1 ? 1 : k;
}

}  // namespace

BOOL BeKeyWritesCurve4x(const BeKey* self) {
  return self->BeGetFlag(BF_CURVE) && PoolOf(self)->version == kBeKeyCurve4xVersion;
}

// The class chain runs this Init for every class below BeKey, also for the
// registered classes whose modules come later and whose objects share
// spHandle's table: those have no key size of their own (BeKey's 0).
void BeKey::Init(spHandle* self) {
  auto* b = static_cast<BeKey*>(self);
  UINT32 slots = 0;
  const bool keyOps =
      MethodTableSlots(self->vtbl.get(), &slots) && slots >= static_cast<UINT32>(methNumBeKey);
  const INT32 size = keyOps ? b->Ops()->GetKeySize(b) : GetKeySize(b);
  b->hKeys = NewArray(uArrayClassDesc(), PoolOf(self), kBeKeyGrowth, size, 0);
}

// Stream marking leaves the keys out (they travel as slices). Web marking
// of a curve track in a version-223 pool writes 12-byte points, which older
// players read: the array is replaced by a narrowed copy first.
void BeKey::Mark(spHandle* self, MarkArgs* args) {
  auto* b = static_cast<BeKey*>(self);
  if (args && args->type == mtMarkStream) {
    uArray* keys = b->hKeys;
    b->hKeys = nullptr;
    exTRY {
      Object::Mark(self, args);
      exPopTry(FALSE);
    }
    exCATCH {
      b->hKeys = keys;
      exRethrow();
      return;
    }
    exEND
    b->hKeys = keys;
    return;
  }
  if (args && args->type == mtMarkWeb && BeKeyWritesCurve4x(b)) {
    uArray* keys = b->hKeys;
    if (keys && keys->elemSize != static_cast<INT16>(sizeof(mdCurvePt4x))) {
      if (uArray* narrow = uArray::ResizeElems(keys, sizeof(mdCurvePt4x))) {
        b->hKeys = narrow;
        keys->vtbl->Release(keys);
      }
    }
  }
  Object::Mark(self, args);
}

INT32 BeKey::Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses) {
  return spHandle::Save(self, tmpPool, bindList, newAddresses);
}

// The key array comes from the file: its elements must be the class's
// keys, or for a curve track (BF_CURVE) curve points, 16 bytes or the older
// 12 that LoadCurve widens. Any other array is refused with 12: its
// elements would be read and written as keys of the wrong size.
void BeKey::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  if (!spHandle::LoadFields(self, fixup, bindList, nullptr)) return;
  auto* b = static_cast<BeKey*>(self);
  uArray* keys = b->hKeys;
  if (!keys) return;
  if (!uArray::CheckLoadedOwnedArray(keys)) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  const INT32 size = keys->elemSize;
  const bool fits = b->BeGetFlag(BF_CURVE) ? size == static_cast<INT32>(sizeof(mdCurvePt)) ||
                                                 size == static_cast<INT32>(sizeof(mdCurvePt4x))
                                           : size == BeKeyArrayElemSize(b);
  if (!fits) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  if (keys->numElems > 0) b->Ops()->LoadKeys(b, 0, keys->numElems);
}

INT32 BeKey::GetKeySize(BeKey*) { return 0; }

// The key after the time counts as reached 0.00001 early.
INT32 BeKey::GetPriorKeyIndex(BeKey* self, REAL time) {
  uArray* keys = self->hKeys;
  if (!keys) return -1;
  const INT32 n = keys->numElems;
  for (INT32 i = 0; i < n; ++i)
    if (time < static_cast<const mdKey*>(uArray::GetElemPtr(keys, i))->t - 0.00001f) return i - 1;
  return n - 1;
}

// Scripts call these with any index: the array does not check bounds, so
// an index outside the keys (or no key record) copies nothing.
void BeKey::GetKey(BeKey* self, INT32 index, void* key) {
  uArray* keys = self->hKeys;
  if (keys && key && index >= 0 && index < keys->numElems) keys->Ops()->GetElem(keys, index, key);
}

void BeKey::SetKey(BeKey* self, INT32 index, const void* key) {
  uArray* keys = self->hKeys;
  if (keys && key && index >= 0 && index < keys->numElems) keys->Ops()->SetElem(keys, index, key);
}

INT32 BeKey::NumKeys(BeKey* self) { return self->hKeys ? self->hKeys->numElems : 0; }

void BeKey::LoadKeys(BeKey* self, INT32 index, INT32 count) {
  uArray* keys = self->hKeys;
  if (!keys || count <= 0) return;
  SwapKeys(keys, uArray::GetElemPtr(keys, index), count);
}

// time1 and time2 stay as the caller set them unless a key is found: a
// search through several tracks keeps the nearest keys of all of them.
void BeKey::GetKeyPair(BeKey* self, REAL time, BeKeyPair* pair) {
  pair->bvr1 = nullptr;
  pair->key1 = nullptr;
  pair->bvr2 = nullptr;
  pair->key2 = nullptr;
  pair->index = -1;
  uArray* keys = self->hKeys;
  if (!keys || keys->numElems <= 0) return;
  const INT32 n = keys->numElems;
  INT32 i = 0;
  while (i < n && !(static_cast<const mdKey*>(uArray::GetElemPtr(keys, i))->t > time)) ++i;
  pair->index = i - 1;
  if (i > 0) {
    auto* key = static_cast<mdKey*>(uArray::GetElemPtr(keys, i - 1));
    pair->bvr1 = self;
    pair->key1 = key;
    pair->time1 = key->t;
  }
  if (i < n) {
    auto* key = static_cast<mdKey*>(uArray::GetElemPtr(keys, i));
    pair->bvr2 = self;
    pair->key2 = key;
    pair->time2 = key->t;
  }
}

// Keys are kept in the machine's own (little-endian) order, as stored.
void BeKey::SwapKeys(uArray*, void*, INT32) {}

// Only 12-byte points are widened: each becomes (t, v, dvdt, dvdt), the
// outgoing slope taking the incoming one.
void BeKey::LoadCurve(BeKey* self) {
  uArray* keys = self->hKeys;
  if (keys && keys->elemSize == static_cast<INT16>(sizeof(mdCurvePt4x))) {
    uArray* wide =
        NewArray(keys->GetClass(), PoolOf(keys), keys->elemAlloc, sizeof(mdCurvePt), keys->numElems);
    if (!wide) return;
    for (INT32 i = 0; i < keys->numElems; ++i) {
      const auto* from = static_cast<const mdCurvePt4x*>(uArray::GetElemPtr(keys, i));
      auto* to = static_cast<mdCurvePt*>(uArray::GetElemPtr(wide, i));
      *to = mdCurvePt{from->t, from->v, from->dvdt, from->dvdt};
    }
    self->hKeys = wide;
    keys->vtbl->Release(keys);
  }
  self->BeSetFlag(BF_CURVE50);
}

const BeKeyMethods* BeKey::Methods() {
  static const BeKeyMethods* table = [] {
    BeKeyMethods t{};
    static_cast<BehaviorMethods&>(t) = *Behavior::Methods();
    t.Init = Init;
    t.Mark = Mark;
    t.Save = Save;
    t.Load = Load;
    t.WriteStream = WriteStream;
    t.ReadStream = ReadStream;
    t.GetKeySize = GetKeySize;
    t.GetPriorKeyIndex = GetPriorKeyIndex;
    t.GetKey = GetKey;
    t.SetKey = SetKey;
    t.NumKeys = NumKeys;
    t.LoadKeys = LoadKeys;
    t.GetKeyPair = GetKeyPair;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* BeKeyClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227A3, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(BeKey::Methods()), "BeKey", "Behavior", sizeof(BeKey),
                               &kGuid);
    return self;
  }();
  return cls;
}
