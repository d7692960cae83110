// BeCompound's class: the key search that merges the keys of the running
// and the next child behaviour, the child search over a behaviour's tree,
// the references of its keys and its absence from web content and streams.
#include "core/scene/behaviors/BeCompound.h"

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/objects/StrTable.h"
#include "core/objects/mdTreeWalker.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeStateLocal.h"
#include "script/scModules.h"

namespace {

// Compounds may start behaviours that hold compounds themselves, and loaded
// content may chain them into a cycle (a compound starting its own
// behaviour): searches nested deeper than this contribute nothing instead
// of exhausting the stack.
constexpr INT32 kBeCompoundMaxNesting = 16;
INT32 beCompoundNesting = 0;

struct BeCompoundNestingScope {
  BeCompoundNestingScope() { ++beCompoundNesting; }
  ~BeCompoundNestingScope() { --beCompoundNesting; }
  BeCompoundNestingScope(const BeCompoundNestingScope&) = delete;
  BeCompoundNestingScope& operator=(const BeCompoundNestingScope&) = delete;
};

// Offers a key found at absolute time t to the pair: the latest key at or
// before time becomes key1, else the earliest at or after it key2.
void BeCompoundOfferKey(BeKeyPair* pair, Behavior* bvr, void* key, REAL t, REAL time) {
  if (t <= time && t > pair->time1) {
    pair->bvr1 = bvr;
    pair->key1 = key;
    pair->time1 = t;
  } else if (t >= time && t < pair->time2) {
    pair->bvr2 = bvr;
    pair->key2 = key;
    pair->time2 = t;
  }
}

mdCompoundKey* BeCompoundKey(BeCompound* c, INT32 i) {
  return static_cast<mdCompoundKey*>(uArray::GetElemPtr(c->hKeys, i));
}

// The keys, when they are compound keys: a loaded array of another element
// size is not walked as one.
INT32 BeCompoundKeyCount(BeCompound* c) {
  uArray* keys = c->hKeys;
  return keys && keys->elemSize == static_cast<INT16>(sizeof(mdCompoundKey)) ? keys->numElems : 0;
}

}  // namespace

void BeCompound::Dispose(spHandle* self) {
  auto* c = static_cast<BeCompound*>(self);
  Pool* pool = PoolOf(c);
  spObjRefTable* table = ObjRefTableOfPool(pool);
  const INT32 n = BeCompoundKeyCount(c);
  for (INT32 i = 0; i < n; ++i) {
    mdCompoundKey* key = BeCompoundKey(c, i);
    const spObjRef ref = key->ref;
    if (!ref) continue;
    const ObjRefRec* rec = table ? table->Ops()->GetRefPtr(table, ref) : nullptr;
    if (!rec || rec->itsOwner.get() != self) continue;
    key->ref = 0;
    ReleaseObjRef(pool, ref);
  }
}

spHandle* BeCompound::Copy(spHandle* self, CopyArgs* args) {
  spHandle* copy = BeKey::Methods()->Copy(self, args);
  if (!copy) return copy;
  auto* c = static_cast<BeCompound*>(copy);
  if (c->hKeys.get() == static_cast<BeCompound*>(self)->hKeys.get()) return copy;
  Pool* from = PoolOf(self);
  Pool* to = PoolOf(copy);
  const INT32 n = BeCompoundKeyCount(c);
  for (INT32 i = 0; i < n; ++i) {
    mdCompoundKey* key = BeCompoundKey(c, i);
    if (key->ref) key->ref = static_cast<spObjRef>(CopyObjRef(key->ref, from, to, copy));
  }
  return copy;
}

BOOL BeCompound::Enum(spHandle* self, EnumArgs* args) {
  if (!BeKey::Methods()->Enum(self, args)) return FALSE;
  if (args->mode != 2) return TRUE;
  auto* c = static_cast<BeCompound*>(self);
  const INT32 n = BeCompoundKeyCount(c);
  for (INT32 i = 0; i < n; ++i) {
    args->field = &BeCompoundKey(c, i)->ref;
    if (!args->callback(args->object, args)) return FALSE;
  }
  return TRUE;
}

void BeCompound::Mark(spHandle* self, MarkArgs* args) {
  auto* c = static_cast<BeCompound*>(self);
  if (args && (args->type == mtMarkWeb || args->type == mtMarkStream) && c->hParent) {
    c->Ops()->Detach(c);
    return;
  }
  BeKey::Mark(self, args);
}

INT32 BeCompound::GetKeySize(BeKey*) { return sizeof(mdCompoundKey); }

void BeCompound::GetKeyPair(BeKey* self, REAL time, BeKeyPair* pair) {
  auto* c = static_cast<BeCompound*>(self);
  if (beCompoundNesting >= kBeCompoundMaxNesting) return;
  BeCompoundNestingScope nesting;
  const BeCompoundMethods* ops = c->Ops();
  bool started = false;
  mdCompoundKey last{};
  REAL lastStart = 0.0f;
  for (INT32 i = 0; c->hKeys && i < c->hKeys->numElems; ++i) {
    const mdCompoundKey key = *static_cast<const mdCompoundKey*>(uArray::GetElemPtr(c->hKeys, i));
    const REAL start = ops->RelToAbsTime(c, key.t);
    if (start > time) {
      if (Behavior* next = ops->FindBehavior(c, key.ref)) ops->GetChildPair(c, next, time, start, pair);
      break;
    }
    started = true;
    last = key;
    lastStart = start;
  }
  if (!started) return;
  if (Behavior* running = ops->FindBehavior(c, last.ref))
    ops->GetChildPair(c, running, time, lastStart, pair);
}

// A reference may name an object of any class: only a behaviour is one.
Behavior* BeCompound::FindBehavior(BeCompound* self, spObjRef ref) {
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(self));
  spHandle* found = table ? table->Ops()->GetRefObj(table, ref) : nullptr;
  return BeIsA(found, BeFindClass(self, "Behavior")) ? static_cast<Behavior*>(found) : nullptr;
}

// A script's key search (the argument gate's own checks of GetKeyPair and
// GetChildPair): every search writes through the pair, so it is never 0.
// A search that goes through compound tracks (a compound track's, a
// state's, GetChildPair) looks the pair's geometry name up: none or a text
// the script may read to its end. A plain track only writes the pair,
// whatever its input words hold; the class word is only compared with the
// tracks' classes, and the times are numbers.
namespace {
bool BeScriptPairNamed(UINT32 pair) {
  if (pair == 0) return false;
  const UINT32 name = reinterpret_cast<const BeKeyPair*>(uintptr_t{pair})->geomName.word();
  exSys* errors = exGetSys();
  spInstance* host = errors ? errors->host.get() : nullptr;
  return name == 0 || scTextReadable(host, FromLowWord<const CHAR>(name));
}
}  // namespace

bool BeGetKeyPairGate(void* object, const UINT32* args) {
  const auto* self = static_cast<const spHandle*>(object);
  if (self->IsAFast(BeStateClass())) return BeScriptPairNamed(args[0]);
  if (self->IsAFast(BeCompoundClass())) return BeScriptPairNamed(args[1]);
  return args[1] != 0;
}

bool BeGetChildPairGate(void*, const UINT32* args) { return BeScriptPairNamed(args[3]); }

// The geometry name becomes a handle of the child's pool, where the tags of
// the child's tracks live.
void BeCompound::GetChildPair(BeCompound* self, Behavior* child, REAL time, REAL startTime, BeKeyPair* pair) {
  if (!child || !pair->geomName) return;
  const strHandle geomTag = PoolStringHandle(PoolOf(child), pair->geomName.get());
  if (!geomTag) return;
  spClass* keyClass = BeFindClass(self, "BeKey");
  spClass* wanted = pair->itsClass;
  mdTreeWalker walk(child->Ops()->Root(child), mdWalkStart | mdWalkChildren, wanted);
  BeKey* b = nullptr;
  while (Object* o = walk.Next()) {
    // Without a class filter the walk meets any object: only key tracks count.
    if (!BeIsA(o, keyClass) || !BeTrackOps<BeKeyMethods>(o, methNumBeKey)) continue;
    auto* track = static_cast<BeKey*>(o);
    if (track->geomTag == geomTag && (!pair->exact || track->GetClass() == wanted)) {
      b = track;
      break;
    }
  }
  if (!b || b->BeGetFlag(BF_AUTHDISABLE)) return;

  const BeKeyMethods* bops = b->Ops();
  BeKeyPair q{};
  q.itsClass = pair->itsClass;
  q.exact = pair->exact;
  q.geomName = pair->geomName;
  q.index = -1;
  q.time1 = -1.0f;
  q.time2 = 2.0f;
  bops->GetKeyPair(b, bops->AbsToRelTime(b, time - startTime), &q);
  const REAL t1 = bops->RelToAbsTime(b, q.time1) + startTime;
  const REAL t2 = bops->RelToAbsTime(b, q.time2) + startTime;
  if (q.key2) BeCompoundOfferKey(pair, q.bvr2, q.key2, t2, time);
  if (q.key1) BeCompoundOfferKey(pair, q.bvr1, q.key1, t1, time);
}

const BeCompoundMethods* BeCompound::Methods() {
  static const BeCompoundMethods* table = [] {
    BeCompoundMethods t{};
    static_cast<BeKeyMethods&>(t) = *BeKey::Methods();
    t.Dispose = Dispose;
    t.Copy = Copy;
    t.Enum = Enum;
    t.Mark = Mark;
    t.GetKeySize = GetKeySize;
    t.GetKeyPair = GetKeyPair;
    t.FindBehavior = FindBehavior;
    t.GetChildPair = GetChildPair;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* BeCompoundClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227A9, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(BeCompound::Methods()), "BeCompound", "BeKey",
                               sizeof(BeCompound), &kGuid);
    return self;
  }();
  return cls;
}
