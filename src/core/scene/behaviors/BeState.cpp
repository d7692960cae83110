// BeState's class: its descriptor and New, its release and reset, the
// filing of tracks by class, the content stream and the command list. The
// per-frame advance, the key search and pause/resume are in BeStatePlay.cpp.
#include "core/scene/behaviors/BeState.h"

#include "core/kernel/Pool.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/net/InetStream.h"
#include "core/scene/behaviors/BeCue.h"
#include "core/scene/behaviors/BeStateLocal.h"
#include "core/text/scKeywords.h"
#include "script/scUtility.h"

namespace {

// A stream is aborted through its table only when its class's code is there.
void BeStateDropStream(BeState* self) {
  InetStream* s = self->stream;
  self->stream = nullptr;
  if (!s) return;
  if (const auto* ops = BeTrackOps<InetStreamMethods>(s, methNumInetStream)) ops->Abort(s);
  s->vtbl->Release(s);
}

void BeStateDropCommand(BeState* self) {
  KeywordVal* cmd = self->commandParms;
  self->commandParms = nullptr;
  if (cmd) PoolOf(cmd)->vtbl->ReleaseBlock(PoolOf(cmd), cmd);
}

void BeStateFreeBlock(void* block) {
  if (block) PoolOf(block)->vtbl->ReleaseBlock(PoolOf(block), block);
}

scUtility* BeStateUtility(BeState* self) {
  spInstance* host = spHandle::GetSpInstance(self);
  return host ? host->GetUtilitySvc() : nullptr;
}

}  // namespace

UINT32 BeState::Release(spHandle* self) {
  auto* s = static_cast<BeState*>(self);
  BeStateFreeBlock(s->hBehaveMat.get());
  s->hBehaveMat = nullptr;
  BeStateFreeBlock(s->hTransData.get());
  s->hTransData = nullptr;
  BeStateDropStream(s);
  BeStateDropCommand(s);
  BeCueForgetState(s);
  BeStateFreeBlock(s);
  return 0;
}

void BeState::Reset(BeState* self) {
  BeStateDropStream(self);
  self->paused = -1.0f;
  self->lastSound = -1.0f;
  self->interpVars.t = -1.0f;
  self->hCompound = nullptr;
  self->hSound = nullptr;
  self->hXform = nullptr;
  self->hScript = nullptr;
  self->hTexture = nullptr;
  self->hWarp = nullptr;
  self->relTime = 0.0f;
  self->flags &= mdBEHAVE_HEADING;
  BeStateDropCommand(self);
  BeCueForgetState(self);
}

// --- Tracks by class --------------------------------------------------------

void BeState::Add(BeState* self, Behavior* behave) {
  if (!behave) return;
  if (BeIsA(behave, BeFindClass(self, "BeSound"))) {
    self->hSound = behave;
  } else if (BeIsA(behave, BeFindClass(self, "BeTexture"))) {
    self->hTexture = behave;
  } else if (BeIsA(behave, BeFindClass(self, "BeWarp"))) {
    self->hWarp = behave;
  } else if (BeIsA(behave, BeFindClass(self, "BeCompound"))) {
    self->hCompound = behave;
  } else if (spClass* script = BeFindClass(self, "BeScript"); BeIsA(behave, script)) {
    for (Behavior* s = self->hScript; s; s = BeNextScript(s, script))
      if (s == behave) return;
    self->hScript = behave;
  }
}

void BeState::Remove(BeState* self, Behavior* behave) {
  if (!behave) return;
  if (self->hXform.get() == static_cast<void*>(behave)) self->hXform = nullptr;
  if (self->hCompound.get() == behave) self->hCompound = nullptr;
  if (self->hSound.get() == behave) self->hSound = nullptr;
  if (self->hTexture.get() == behave) self->hTexture = nullptr;
  if (self->hWarp.get() == behave) self->hWarp = nullptr;
  if (self->hScript.get() == behave) self->hScript = BeNextScript(behave, BeFindClass(self, "BeScript"));
}

Behavior* BeState::GetBehavior(BeState* self, spClass* type) {
  if (!type || type == BeFindClass(self, "BeXform")) return self->hXform.get();
  if (type == BeFindClass(self, "BeSound")) return self->hSound;
  if (type == BeFindClass(self, "BeTexture")) return self->hTexture;
  if (type == BeFindClass(self, "BeWarp")) return self->hWarp;
  if (type == BeFindClass(self, "BeCompound")) return self->hCompound;
  spClass* script = BeFindClass(self, "BeScript");
  if (!script || !type->vtbl->IsAEx(type, script)) return nullptr;
  for (Behavior* s = self->hScript; s; s = BeNextScript(s, script))
    if (s->IsA(type)) return s;
  return nullptr;
}

// --- The content stream -----------------------------------------------------

// Only a pull stream drives a behaviour's time: any other counts as none.
void BeState::SetStream(BeState* self, InetStream* s) {
  InetStream* keep = s && s->pull ? s : nullptr;
  if (keep) {
    keep->startTime = self->startTime;
    keep->vtbl->AddRef(keep);
  }
  InetStream* old = self->stream;
  self->stream = keep;
  if (old) old->vtbl->Release(old);
}

InetStream* BeState::GetStream(BeState* self) { return self->stream; }

// --- The command list -------------------------------------------------------

// The state holds one reference of its own on the list it keeps, whichever
// way the list came: Reset and Release each give exactly that one back.
// A list a script hands in must be a keyword record (KvalCheck raises 17
// otherwise) before its block's pool is reached through its header.
void BeState::SetCommand(BeState* self, KeywordVal* cmd) {
  if (cmd && !KvalCheck(spHandle::GetSpInstance(self), cmd)) return;
  if (cmd) PoolOf(cmd)->vtbl->AddRefBlock(PoolOf(cmd), cmd);
  BeStateDropCommand(self);
  self->commandParms = cmd;
  if (scUtility* util = BeStateUtility(self); util && cmd) util->Ops()->KvalHideTail(util, cmd);
}

void BeState::AppendCommand(BeState* self, KeywordVal* cmd) {
  KeywordVal* stored = self->commandParms;
  scUtility* util = BeStateUtility(self);
  if (!stored || !util) {
    self->Ops()->SetCommand(self, cmd);
    return;
  }
  KeywordVal* next = cmd;
  if (CHAR* tail = cmd ? util->Ops()->KvalFindTail(util, cmd, TRUE) : nullptr) {
    // A new block with a reference of its own, which the state takes over
    // (no script's to free, though the scripts' module made it); when none
    // could be made the stored list stays.
    next = util->Ops()->KvalAppend(util, stored, tail);
    if (!next) return;
    mmAdoptScriptBlock(next);
  } else if (next) {
    PoolOf(next)->vtbl->AddRefBlock(PoolOf(next), next);
  }
  BeStateDropCommand(self);
  self->commandParms = next;
}

KeywordVal* BeState::GetCommand(BeState* self) { return self->commandParms; }

// --- Class ------------------------------------------------------------------

const BeStateMethods* BeState::Methods() {
  static const BeStateMethods* table = [] {
    BeStateMethods t{};
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.Release = Release;
    t.Reset = Reset;
    t.Start = Start;
    t.Stop = Stop;
    t.Add = Add;
    t.Remove = Remove;
    t.GetBehavior = GetBehavior;
    t.WarpAbsTime = WarpAbsTime;
    t.ClearBehaveMat = ClearBehaveMat;
    t.SetXformParm = SetXformParm;
    t.SetAbsParm = SetAbsParm;
    t.SetStream = SetStream;
    t.GetStream = GetStream;
    t.GetKeyPair = GetKeyPair;
    t.SetCommand = SetCommand;
    t.AppendCommand = AppendCommand;
    t.GetCommand = GetCommand;
    t.Pause = Pause;
    t.Resume = Resume;
    return MakeStaticTable(t);
  }();
  return table;
}

namespace {

// New: a zeroed engine object whose unused times read -1.0.
spHandle* BeStateClassNew(spClass* self, Pool* pool) {
  auto* state = static_cast<BeState*>(spClass::Alloc(self, pool));
  if (!state) return nullptr;
  state->interpVars.t = -1.0f;
  state->paused = -1.0f;
  state->lastSound = -1.0f;
  return state;
}

const spClassMethods* BeStateClassMethods() {
  static const spClassMethods* table = [] {
    spClassMethods t = *spClass::Methods();
    t.New = BeStateClassNew;
    return MakeStaticTable(t);
  }();
  return table;
}

}  // namespace

spClass* BeStateClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227AA, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(BeState::Methods()), "BeState", "spHandle",
                               sizeof(BeState), &kGuid);
    self->vtbl = BeStateClassMethods();
    return self;
  }();
  return cls;
}
