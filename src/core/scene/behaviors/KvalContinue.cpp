// Continuations of keyword records: the tail of a command, or a geometry's
// pending command, handed on to the world of the host's view.
#include "core/scene/behaviors/KvalContinue.h"

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/render/cvRender.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/geometry/Geometry.h"
#include "script/scModules.h"

BOOL KvalContinue(spInstance* host, void* obj, pKeywordVal pkv) {
  if (!pkv) {
    // The pending command of a geometry's behaviour state, taken from it.
    auto* object = static_cast<spHandle*>(obj);
    if (!object || !scIsEngineObject(host, object) || !object->IsA(GeometryClass())) return FALSE;
    BeState* state = static_cast<Geometry*>(object)->hBehaveState;
    pkv = state ? state->Ops()->GetCommand(state) : nullptr;
    if (!pkv) return FALSE;
    PoolOf(pkv)->vtbl->AddRefBlock(PoolOf(pkv), pkv);
    state->Ops()->SetCommand(state, nullptr);
  } else {
    if (!KvalCheck(host, pkv)) return FALSE;
    PoolOf(pkv)->vtbl->AddRefBlock(PoolOf(pkv), pkv);
  }
  Pool* pool = PoolOf(pkv);
  const CHAR* tail = KvalFindTail(host, pkv, TRUE);
  cvRender* view = host ? host->GetView() : nullptr;
  Geometry* world = view ? view->hModel.get() : nullptr;
  if (!tail || !world || !HasObjectOperations(world)) {
    pool->vtbl->ReleaseBlock(pool, pkv);
    return FALSE;
  }
  // The world parses the text into a record of its own; this one is let go
  // on every path.
  exTRY {
    world->Ops()->DoCommand(world, tail);
    exPopTry(FALSE);
  }
  exCATCH {
    pool->vtbl->ReleaseBlock(pool, pkv);
    exRethrow();
    return FALSE;
  }
  exEND
  pool->vtbl->ReleaseBlock(pool, pkv);
  return TRUE;
}
