// The cue track's class: its descriptor and method table, and the cue pass
// of a playing behaviour, which runs the compiled function of each cue key
// its time passes. Finding and running cues by name belongs to the script
// classes that replace FindCue and EvalCue; the cue texts are the authoring
// unit's.
#include "core/scene/behaviors/BeCue.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/kernel/Bytecode.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spHandle.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeStateLocal.h"
#include "core/scene/geometry/Geometry.h"
#include "platform/LowMemory.h"
#include "script/scMachine.h"
#include "script/scVerify.h"

namespace {

// The words a cue function takes: the geometry, the key's index, the data.
constexpr UINT32 kBeCueArgWords = 3;

// How far each state's cues have run (a relative time of its behaviour),
// and the run of the state it belongs to: each attach or start from the
// beginning forgets the state, and its next pass starts a new run.
struct BeCueProgress {
  REAL reached;
  UINT32 run;
};
struct BeCueProgressTable {
  std::mutex lock;
  std::unordered_map<const BeState*, BeCueProgress> states;
  UINT32 lastRun = 0;
};
BeCueProgressTable& BeCueProgresses() {
  static BeCueProgressTable* table = new BeCueProgressTable;  // outlives the pools freed at exit
  return *table;
}

// Takes the state's pass up to `to` before any cue runs, so that a cue
// advancing its own behaviour again runs only what lies beyond. Answers
// where the pass starts: -1.0 (before the key at the start) for a new run,
// and when the time went back, as a loop starting over does.
REAL BeCueTakePass(const BeState* state, REAL to, UINT32* run) {
  BeCueProgressTable& t = BeCueProgresses();
  std::lock_guard<std::mutex> g(t.lock);
  auto [at, fresh] = t.states.try_emplace(state, BeCueProgress{-1.0f, 0});
  if (fresh) at->second.run = ++t.lastRun;
  const REAL from = to < at->second.reached ? -1.0f : at->second.reached;
  at->second.reached = to;
  *run = at->second.run;
  return from;
}

// Whether the state is still in the run a pass began: an attach or a start
// made by a cue begins another.
bool BeCueSameRun(const BeState* state, UINT32 run) {
  BeCueProgressTable& t = BeCueProgresses();
  std::lock_guard<std::mutex> g(t.lock);
  auto at = t.states.find(state);
  return at != t.states.end() && at->second.run == run;
}

// A reference held for a scope.
class BeCueHold {
 public:
  explicit BeCueHold(void* object) : object_(static_cast<spHandle*>(object)) {
    if (object_) object_->vtbl->AddRef(object_);
  }
  ~BeCueHold() {
    if (object_) object_->vtbl->Release(object_);
  }
  BeCueHold(const BeCueHold&) = delete;
  BeCueHold& operator=(const BeCueHold&) = delete;

 private:
  spHandle* object_;
};

// The classes this thread's passes have lent to cue images, innermost
// last: a cue that advances its own behaviour again finds its image lent.
thread_local std::vector<scScriptClass*> beCueLoans;

// A class lent to a track's cue image for one pass. The image names no
// class, and the script machine runs only code that a class of its own has
// proved: the image is checked by the machine's verifier (content is
// untrusted), and while it passes, a class record holding what the check
// learned names it. An image that fails the check, or that is the code of
// a class of its own (no cue image), gets none and runs nothing.
class BeCueLoan {
 public:
  explicit BeCueLoan(BeCue* track) {
    Bytecode* code = track->code;
    auto* handle = reinterpret_cast<spHandle*>(code);
    spClass* own = track->GetClass();
    if (!code || !own || !IsBytecodeObject(handle)) return;
    if (spClass* lent = code->classRec) {
      for (scScriptClass* r : beCueLoans)
        if (&r->cls == lent) rec_ = r;
      return;
    }
    code_ = code;
    handle->vtbl->AddRef(handle);
    auto* info = platform::LowNew<scCodeInfo>();
    std::string reason;
    if (!info || !scVerifyBytecode(code, BlockHeader(code)->size, info, &reason)) {
      if (info) platform::LowDelete(info);
      return;
    }
    auto* rec = static_cast<scScriptClass*>(platform::LowAlloc(sizeof(scScriptClass)));
    if (!rec) {
      platform::LowDelete(info);
      return;
    }
    std::memset(static_cast<void*>(rec), 0, sizeof(scScriptClass));
    // Named after the track's class, which the cues were compiled in; its
    // name lies low, so the record takes no copy of it.
    const GUID none{};
    spClass::ConstructRuntime(&rec->cls, nullptr, own->className, own->className, own->instanceSize, &none);
    rec->info = info;
    rec->cls.byteCode = code;
    code->classRec = &rec->cls;
    rec_ = rec;
    owned_ = rec;
    beCueLoans.push_back(rec);
  }
  ~BeCueLoan() {
    if (owned_) {
      beCueLoans.pop_back();
      if (code_->classRec.get() == &owned_->cls) code_->classRec = nullptr;
      platform::LowDelete(owned_->info.get());
      platform::LowFree(owned_);
    }
    if (code_) reinterpret_cast<spHandle*>(code_)->vtbl->Release(reinterpret_cast<spHandle*>(code_));
  }
  BeCueLoan(const BeCueLoan&) = delete;
  BeCueLoan& operator=(const BeCueLoan&) = delete;

  // The class to run the image's methods in; null: nothing may run.
  scScriptClass* Record() const { return rec_; }

 private:
  Bytecode* code_ = nullptr;        // held while lent
  scScriptClass* rec_ = nullptr;    // this loan's or an outer one's
  scScriptClass* owned_ = nullptr;  // this loan's
};

// Runs the method in slot of the lent class on the track. An error the
// cue raises ends that cue alone: the frame and the other cues go on. The
// machine's budget of an entry bounds the work.
void BeCueRun(BeCue* track, scScriptClass* rec, UINT32 slot, Geometry* geom, INT32 index) {
  const UINT32 args[kBeCueArgWords] = {geom ? LowWord(geom) : 0u, static_cast<UINT32>(index), 0u};
  scCallRecord record{static_cast<UINT16>(kBeCueArgWords), 0, 0};
  exTRY {
    scDispatchMethod(track, args, kBeCueArgWords, &record, slot, &rec->cls, rec);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
}

// Whether the pass may go on after a cue: the state still plays the
// behaviour in the same run.
bool BeCueGoesOn(BeState* state, BeXform* x, UINT32 run) {
  return state->hXform.get() == x && (state->flags & mdBEHAVE_PLAY) && BeCueSameRun(state, run);
}

// The track's part of a pass: its keys after `from` and at or before `to`.
// The image's methods follow the keys that have one, in key order: the
// method of key i is the slot counted among those before it. Answers false
// when the pass must end.
bool BeCuePassTrack(BeCue* track, BeState* state, REAL from, REAL to, UINT32 run) {
  uArray* keys = track->hKeys;
  if (!keys || keys->elemSize != static_cast<INT32>(sizeof(mdCueKey)) || !track->code) return true;
  BeCueLoan loan(track);
  scScriptClass* rec = loan.Record();
  if (!rec) return true;
  BeXform* x = state->hXform;
  UINT32 slot = 0;
  for (INT32 i = 0; i < keys->numElems; ++i) {
    const mdCueKey key = *static_cast<const mdCueKey*>(uArray::GetElemPtr(keys, i));
    if (key.methodIndex < 0) continue;
    const UINT32 method = slot++;
    if (!(key.t > from && key.t <= to)) continue;
    BeCueRun(track, rec, method, state->hGeom, i);
    if (!BeCueGoesOn(state, x, run)) return false;
    // A cue that gave the track other keys ends its part.
    if (track->hKeys.get() != keys) return true;
  }
  return true;
}

}  // namespace

INT32 BeCue::GetKeySize(BeKey*) { return sizeof(mdCueKey); }

// Runs on the image's copy of the track, whose keys field still names the
// live array: the array's copy is found through its bind position, and
// each key's source word there is cleared before the chain replaces the
// field.
INT32 BeCue::Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses) {
  auto* cue = static_cast<BeCue*>(self);
  const INT32 at = cue->hKeys ? BindListIndex(bindList, cue->hKeys.word()) : -1;
  if (at >= 0 && newAddresses && at < newAddresses->numElems) {
    const UINT32 word = *static_cast<const UINT32*>(uArray::GetElemPtr(newAddresses, at));
    auto* keys = FromLowWord<uArray>(word);
    if (keys && keys->elemSize == static_cast<INT32>(sizeof(mdCueKey)))
      for (INT32 i = 0; i < keys->numElems; ++i)
        static_cast<mdCueKey*>(uArray::GetElemPtr(keys, i))->source = nullptr;
  }
  return BeKey::Save(self, tmpPool, bindList, newAddresses);
}

void BeCue::LoadKeys(BeKey* self, INT32 index, INT32 count) {
  uArray* keys = self->hKeys;
  if (!keys || count <= 0) return;
  if (index < 0 || index > keys->numElems - count) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  BeKey::LoadKeys(self, index, count);
  for (INT32 i = index; i < index + count; ++i)
    static_cast<mdCueKey*>(uArray::GetElemPtr(keys, i))->source = nullptr;
}

INT32 BeCue::FindCue(BeCue*, STRING) { return -1; }

void BeCue::EvalCue(BeCue*, Geometry*, INT32, void*) {}

const BeCueMethods* BeCue::Methods() {
  static const BeCueMethods* table = [] {
    BeCueMethods t{};
    static_cast<BeKeyMethods&>(t) = *BeKey::Methods();
    t.Save = Save;
    t.GetKeySize = GetKeySize;
    t.LoadKeys = LoadKeys;
    t.FindCue = FindCue;
    t.EvalCue = EvalCue;
    return MakeStaticTable(t);
  }();
  return table;
}

void ApplyCueKeys(BeState* state) {
  BeXform* x = state->hXform;
  Geometry* g = state->hGeom;
  spClass* cueClass = BeFindClass(state, "BeCue");
  if (!x || !g || !cueClass || !std::isfinite(state->relTime)) return;
  UINT32 run = 0;
  const REAL to = state->relTime;
  const REAL from = BeCueTakePass(state, to, &run);
  if (!(state->flags & mdBEHAVE_PLAY)) return;
  // The tracks are taken first, each held: a cue may change the tree. The
  // geometry is held so that the state it owns stays while cues run.
  std::vector<BeCue*> tracks;
  for (Object* o = x->hChild; o; o = o->hNext)
    if (BeIsA(o, cueClass) && !static_cast<Behavior*>(o)->BeGetFlag(BF_AUTHDISABLE))
      tracks.push_back(static_cast<BeCue*>(o));
  if (tracks.empty()) return;
  BeCueHold holdGeom(g);
  BeCueHold holdXform(x);
  for (BeCue* track : tracks) track->vtbl->AddRef(track);
  bool goOn = true;
  for (BeCue* track : tracks) {
    if (goOn) goOn = BeCuePassTrack(track, state, from, to, run);
    track->vtbl->Release(track);
  }
}

void BeCueForgetState(const BeState* state) {
  BeCueProgressTable& t = BeCueProgresses();
  std::lock_guard<std::mutex> g(t.lock);
  t.states.erase(state);
}

spClass* BeCueClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x28B02D80, 0x15A8, 0x11D3, {0x84, 0xE8, 0x93, 0x5D, 0x93, 0xB6, 0xF3, 0x34}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(BeCue::Methods()), "BeCue", "BeKey", sizeof(BeCue),
                               &kGuid);
    return self;
  }();
  return cls;
}
