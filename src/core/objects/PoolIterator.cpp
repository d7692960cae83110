// The pool iterator over the models of a pool's model array, and the walk
// over authoring units that the authoring tools answer.
#include "core/objects/PoolIterator.h"

#include <cstring>

#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/objects/ModelArray.h"

BOOL IsKindNamed(const spClass* cls, const CHAR* name) {
  for (const spClass* c = cls; c; c = c->superClass)
    if (c->className && std::strcmp(c->className, name) == 0) return TRUE;
  return FALSE;
}

spHandle* AuthoringUnitWalk(spHandle* unit, UINT32 flags, spClass* cls, const CHAR* name, spHandle* after) {
  auto walk = Authoring().UnitWalk;
  return walk && unit ? walk(unit, flags, cls, name, after) : nullptr;
}

namespace {

constexpr UINT32 kDeepWalk = mdWalkStart | mdWalkChildren;

bool IsUnitClass(const spClass* cls) { return IsKindNamed(cls, "auObject"); }

}  // namespace

PoolIterator::PoolIterator(Pool* p, spClass* c, UINT32 f)
    : modelIndex(-1), walker(nullptr), auWalker(nullptr), cls(c), flags(f) {
  Reset(p);
}

PoolIterator::~PoolIterator() { platform::LowDelete(walker.get()); }

void PoolIterator::Reset(Pool* p) {
  pool = p;
  modelIndex = -1;
  nextResult = nullptr;
  if (walker) walker->Reset(nullptr);
}

spHandle* PoolIterator::Next() {
  if (!nextResult) nextResult = Fetch(nullptr);
  spHandle* result = nextResult;
  nextResult = result ? Fetch(result) : nullptr;
  return result;
}

// The next object of the current model's walk (after `after`, the last one
// answered), else the first of the following models' walks; null at the end
// of the model array.
spHandle* PoolIterator::Fetch(spHandle* after) {
  ModelArray* models = pool ? pool->root2.get() : nullptr;
  if (!models) return nullptr;
  if (modelIndex >= 0 && modelIndex < models->numElems) {
    spHandle* o;
    if (IsUnitClass(cls)) {
      auto* model = static_cast<Object*>(models->Model(modelIndex)->hModel.get());
      o = AuthoringUnitWalk(model->itsAuObj, flags & piDeep ? kDeepWalk : mdWalkStart, cls, nullptr, after);
    } else {
      o = walker ? walker->Next() : nullptr;
    }
    if (o) return o;
  }
  while (modelIndex + 1 < models->numElems) {
    ++modelIndex;
    spHandle* model = models->Model(modelIndex)->hModel;
    if (!model) continue;
    if (spHandle* o = StartModel(model)) return o;
  }
  modelIndex = models->numElems;
  return nullptr;
}

// Starts the walk over a model and answers its first object, or null when
// the walk has none. A model that is no Object has no tree: it is its own
// walk; an authoring-unit walk needs the model's unit.
spHandle* PoolIterator::StartModel(spHandle* model) {
  UINT32 walkFlags = flags & piDeep ? kDeepWalk : mdWalkStart;
  if (IsUnitClass(cls)) {
    if (!IsObject(model)) return nullptr;
    spHandle* unit = static_cast<Object*>(model)->itsAuObj;
    return unit ? AuthoringUnitWalk(unit, walkFlags, cls, nullptr, nullptr) : nullptr;
  }
  if (!IsObject(model)) {
    if (walker) walker->Reset(nullptr);
    return !cls || model->IsA(cls) ? model : nullptr;
  }
  if (!walker) {
    walker = platform::LowNew<mdTreeWalker>(static_cast<Object*>(model), walkFlags, cls.get());
    if (!walker) {
      exTHROW(exErrOutOfMemory);
      return nullptr;
    }
  } else {
    walker->Reset(static_cast<Object*>(model));
  }
  return walker->Next();
}
