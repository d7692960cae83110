// The sound track's class: its keys (references to sounds, names stamped on
// loading, copied across pools), the immediate start of the keys due at a
// time, the scheduled starts run by timer tasks, the chains of keys queued
// behind each other with their completion function, frame-driven
// triggering, the rate, attaching while playing and the stream slices of
// its sounds.
#include "core/scene/behaviors/BeSound.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spClass.h"
#include "core/kernel/taskSvc.h"
#include "core/net/InetStream.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeStateLocal.h"
#include "core/scene/geometry/Geometry.h"
#include "core/sound/Sound.h"

namespace {

// A key this far ahead of the time asked for is scheduled, not started.
constexpr REAL kBeSoundAhead = 0.05f;
// Keys count as reached this early.
constexpr REAL kBeSoundEarly = 0.00001f;
// The fade a key with scfLoopUntilNext gets when the next key starts.
constexpr REAL kBeSoundFade = 0.5f;
// Pools of versions below this keep their keys in the slices.
constexpr UINT32 kBeSoundSliceKeysVersion = 223;
constexpr UINT32 kBeSoundUnsetVersion = 0x01020304u;

// The 'Stsk' and 'bsap' records made and not yet freed, by address. Task
// parameters and completion arguments can come from anywhere (scripts make
// play records): only a record of this list is ever taken up. A pool that
// dies takes along the records that live in it or name its objects, with
// their tasks, so that nothing pending reaches a freed track, state or
// geometry.
std::vector<UINT32>& BeSoundRecordList() {
  static std::vector<UINT32> list;
  return list;
}

// --- Keys and sounds ---------------------------------------------------------

// The keys, when the array holds sound keys; a track whose array was
// replaced by another shape has none.
INT32 BeSoundCount(const BeSound* self) {
  const uArray* keys = self->hKeys;
  return keys && keys->elemSize == static_cast<INT16>(sizeof(mdSoundKey)) ? keys->numElems : 0;
}

mdSoundKey* BeSoundKey(BeSound* self, INT32 i) {
  return static_cast<mdSoundKey*>(uArray::GetElemPtr(self->hKeys, i));
}

// The sound a key names, when the reference resolves to a Sound with its
// operations; null otherwise (such keys are skipped everywhere).
Sound* BeSoundOf(BeSound* self, const mdSoundKey* key) {
  if (!key || !key->sndRef) return nullptr;
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(self));
  spHandle* o = table ? table->Ops()->GetRefObj(table, key->sndRef) : nullptr;
  if (!BeIsA(o, BeFindClass(self, "Sound")) || !BeTrackOps<SoundMethods>(o, methNumSound)) return nullptr;
  return static_cast<Sound*>(o);
}

InetStream* BeSoundStream(BeState* state) { return state ? state->stream.get() : nullptr; }

void BeSoundSetStreamSound(InetStream* stream, Sound* snd, REAL time) {
  if (const auto* ops = BeTrackOps<InetStreamMethods>(stream, methNumInetStream))
    ops->SetSound(stream, snd, time);
}

// A double made a whole tick count: saturated to INT32, NaN as 0.
INT32 BeSoundSaturate(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<INT32>(v);
}

// Ticks of the task service for seconds: whole by adding 0.5 and cutting.
INT32 BeSoundTicks(taskSvc* tasks, double seconds) {
  const double tick = tasks->Ops()->GetTickSeconds(tasks);
  return tick > 0.0 ? BeSoundSaturate(std::trunc(seconds / tick + 0.5)) : 0;
}

taskSvc* BeSoundTasks(spHandle* object) {
  spInstance* host = object ? spHandle::GetSpInstance(object) : nullptr;
  return host ? host->GetTask() : nullptr;
}

// --- Records -----------------------------------------------------------------

void BeSoundHold(spHandle* o) {
  if (o) PoolOf(o)->vtbl->AddRefBlock(PoolOf(o), o);
}

// The last reference goes through the object's own release (a state frees
// its matrices and stream there); others only count down.
void BeSoundDrop(spHandle* o) {
  if (!o) return;
  if (BlockHeader(o)->refCount > 1)
    PoolOf(o)->vtbl->ReleaseBlock(PoolOf(o), o);
  else
    o->vtbl->Release(o);
}

// The record at a word when it is one of ours of that kind, else null.
template <class R>
R* BeSoundListed(UINT32 word, UINT32 tag) {
  const std::vector<UINT32>& list = BeSoundRecordList();
  if (!word || std::find(list.begin(), list.end(), word) == list.end()) return nullptr;
  auto* rec = FromLowWord<R>(word);
  return BlockHeader(rec)->tag == tag ? rec : nullptr;
}

void BeSoundPoolDies(Pool* pool);

void BeSoundListAdd(void* rec) {
  AddPoolDestroyHook(BeSoundPoolDies);
  std::vector<UINT32>& list = BeSoundRecordList();
  if (std::find(list.begin(), list.end(), LowWord(rec)) == list.end()) list.push_back(LowWord(rec));
}

// Frees a record of either kind (its state and position object come at the
// same words' meanings in both: the references it holds are given back).
void BeSoundFreeRecord(void* rec, BeState* state, Geometry* trackObj) {
  std::erase(BeSoundRecordList(), LowWord(rec));
  PoolOf(rec)->vtbl->ReleaseBlock(PoolOf(rec), rec);
  BeSoundDrop(trackObj);
  BeSoundDrop(state);
}

BeSoundTask* BeSoundNewTask(BeSound* self, BeState* state, Geometry* trackObj, REAL t) {
  Pool* pool = PoolOf(self);
  auto* rec = static_cast<BeSoundTask*>(pool->vtbl->Alloc(pool, sizeof(BeSoundTask), kBeSoundTaskTag));
  if (!rec) return nullptr;
  *rec = BeSoundTask{state, self, trackObj, t};
  BeSoundHold(state);
  BeSoundHold(trackObj);
  BeSoundListAdd(rec);
  return rec;
}

void BeSoundFreeTask(BeSoundTask* rec) { BeSoundFreeRecord(rec, rec->state, rec->trackObj); }

BeSoundChain* BeSoundNewChain(BeSound* self, INT32 index, Geometry* trackObj, BeState* state) {
  Pool* pool = PoolOf(self);
  auto* rec = static_cast<BeSoundChain*>(pool->vtbl->Alloc(pool, sizeof(BeSoundChain), kBeSoundChainTag));
  if (!rec) return nullptr;
  *rec = BeSoundChain{self, index, trackObj, state};
  BeSoundHold(state);
  BeSoundHold(trackObj);
  BeSoundListAdd(rec);
  return rec;
}

void BeSoundFreeChain(BeSoundChain* rec) { BeSoundFreeRecord(rec, rec->state, rec->trackObj); }

// Frees the chain records naming the track: its voices are closed or it
// goes, and a closed voice never calls its completion.
void BeSoundRetireChains(BeSound* self) {
  const std::vector<UINT32> words = BeSoundRecordList();
  for (UINT32 word : words)
    if (BeSoundChain* rec = BeSoundListed<BeSoundChain>(word, kBeSoundChainTag);
        rec && rec->track.get() == self)
      BeSoundFreeChain(rec);
}

spCallbackHandle BeSoundTaskCallback() {
  static const spCallbackHandle h = spCallbackRegistry::Register(&BeSound::SoundTaskFire);
  return h;
}

spCallbackHandle BeSoundChainCallback() {
  static const spCallbackHandle h = spCallbackRegistry::Register(&BeSound::AppendNextCallback);
  return h;
}

// The 'Stsk' record of a task, when the task is a sound task.
BeSoundTask* BeSoundTaskOf(const taskRecord* task) {
  if (!task || task->callback != BeSoundTaskCallback() || (task->flags & taskfUpdate)) return nullptr;
  return BeSoundListed<BeSoundTask>(task->parameter, kBeSoundTaskTag);
}

bool BeSoundIn(const void* object, Pool* pool) { return object && PoolOf(object) == pool; }

// A pool dies without its objects being disposed: the records in it or
// naming its objects go, with their tasks; the references they hold on
// objects of other pools are given back.
void BeSoundPoolDies(Pool* pool) {
  const std::vector<UINT32> words = BeSoundRecordList();
  for (UINT32 word : words) {
    BeSoundTask* task = BeSoundListed<BeSoundTask>(word, kBeSoundTaskTag);
    BeSoundChain* chain = task ? nullptr : BeSoundListed<BeSoundChain>(word, kBeSoundChainTag);
    if (!task && !chain) continue;
    void* rec = task ? static_cast<void*>(task) : chain;
    BeSound* track = task ? task->track.get() : chain->track.get();
    BeState* state = task ? task->state.get() : chain->state.get();
    Geometry* trackObj = task ? task->trackObj.get() : chain->trackObj.get();
    if (!BeSoundIn(rec, pool) && !BeSoundIn(track, pool) && !BeSoundIn(state, pool) &&
        !BeSoundIn(trackObj, pool))
      continue;
    if (task)
      if (taskSvc* tasks = BeSoundTasks(track)) {
        const taskHandle id = tasks->Ops()->EnumTasks(
            tasks, [](taskRecord* r, void* user) -> BOOL { return BeSoundTaskOf(r) != user; }, task);
        if (id) tasks->Ops()->RemoveTask(tasks, id);
      }
    std::erase(BeSoundRecordList(), word);
    if (!BeSoundIn(rec, pool)) PoolOf(rec)->vtbl->ReleaseBlock(PoolOf(rec), rec);
    if (!BeSoundIn(trackObj, pool)) BeSoundDrop(trackObj);
    if (!BeSoundIn(state, pool)) BeSoundDrop(state);
  }
}

// Aborts the track's sound tasks and frees their records.
void BeSoundAbortTasks(BeSound* self) {
  taskSvc* tasks = BeSoundTasks(self);
  if (!tasks) return;
  while (UINT32 id = BeSound::FindSoundTask(self)) {
    if (BeSoundTask* rec = BeSoundTaskOf(tasks->Ops()->GetTask(tasks, id))) BeSoundFreeTask(rec);
    tasks->Ops()->RemoveTask(tasks, id);
  }
}

// --- Starting sounds -----------------------------------------------------------

// Starts a key's sound (or queues it behind `after`) with the track's rate;
// a chain record becomes the argument of the completion function.
BOOL BeSoundStart(BeSound* self, Sound* snd, const mdSoundKey* key, BeState* state, Geometry* trackObj,
                  INT32 loops, REAL offset, WaveData* after, BeSoundChain* chain) {
  WavePlayRec rec{};
  rec.priority = key->priority;
  rec.stream = BeSoundStream(state);
  rec.after = after;
  rec.trackObj = trackObj;
  rec.loops = loops;
  rec.rate = self->rate;
  rec.startTime = offset;
  if (chain) {
    rec.callback = BeSoundChainCallback();
    rec.callbackData = LowWord(chain);
  }
  return snd->Ops()->PlayEx(snd, &rec);
}

// Lowers the loop count so that the offset falls inside the loop section,
// in one step: n = the passes over the loop needed, at most the loops left.
// Without a loop section (e <= s) nothing is folded.
void BeSoundFoldLoops(INT32* loops, REAL* offset, REAL s, REAL e) {
  if (!(e > s) || !(*offset > e) || *loops <= 0) return;
  const double len = static_cast<double>(e) - s;
  double n = std::ceil((static_cast<double>(*offset) - e) / len);
  if (!(n >= 0.0)) return;
  if (n > *loops) n = *loops;
  *loops -= static_cast<INT32>(n);
  *offset = static_cast<REAL>(*offset - n * len);
}

// After key i's sound started: when key i chains on, the next key's sound
// is queued behind it, and when that key chains on too a chain record goes
// with it. Answers the index of the chain's last key (i without a chain).
INT32 BeSoundQueueChain(BeSound* self, BeState* state, Geometry* trackObj, INT32 i, Sound* started) {
  const INT32 n = BeSoundCount(self);
  if (i >= n - 1 || !(BeSoundKey(self, i)->flags & scfAppendNext)) return i;
  ++i;
  const mdSoundKey* key = BeSoundKey(self, i);
  Sound* snd = BeSoundOf(self, key);
  INT32 end = i;
  while (end < n - 1 && (BeSoundKey(self, end)->flags & scfAppendNext)) ++end;
  if (!snd) return end;
  BeSoundChain* chain = end > i ? BeSoundNewChain(self, i, trackObj, state) : nullptr;
  const BOOL queued = BeSoundStart(self, snd, key, state, trackObj, static_cast<INT32>(key->loops), 0.0f,
                                   static_cast<WaveData*>(started->GetHandle()), chain);
  // A record the service did not take is never called back.
  if (!queued && chain) BeSoundFreeChain(chain);
  return end;
}

void BeSoundFadePrevious(BeSound* self, INT32 k) {
  if (k <= 0) return;
  const mdSoundKey* prev = BeSoundKey(self, k - 1);
  if (!(prev->flags & scfLoopUntilNext)) return;
  if (Sound* snd = BeSoundOf(self, prev)) snd->Ops()->Fade(snd, kBeSoundFade);
}

// The key's sound must not restart: scfNoRestart, no stream, still playing.
bool BeSoundKeepsPlaying(const mdSoundKey* key, BeState* state, Sound* snd) {
  return (key->flags & scfNoRestart) && !BeSoundStream(state) && !snd->Ops()->Done(snd);
}

// Calls visit(state, geometry) for the geometries below g (g excluded) whose
// state plays a behaviour with the tag.
template <class F>
void BeSoundEachPlayingBelow(Geometry* g, strHandle tag, INT32 depth, F&& visit) {
  if (depth + 1 >= kGeometryMaxDepth) return;
  for (Object* child = g->hChild; child; child = child->hNext) {
    if (!IsGeometry(child)) continue;
    auto* c = static_cast<Geometry*>(child);
    BeState* s = c->hBehaveState;
    if (s && (s->flags & mdBEHAVE_PLAY) && s->hXform && s->hXform->tag == tag) visit(s);
    BeSoundEachPlayingBelow(c, tag, depth + 1, visit);
  }
}

bool BeSoundPlaysTag(Geometry* g, strHandle tag) {
  BeState* s = g ? g->hBehaveState.get() : nullptr;
  return s && (s->flags & mdBEHAVE_PLAY) && s->hXform && s->hXform->tag == tag;
}

}  // namespace

// --- Object operations -------------------------------------------------------------

void BeSound::Init(spHandle* self) { static_cast<BeSound*>(self)->rate = 1.0f; }

void BeSound::Dispose(spHandle* self) {
  auto* b = static_cast<BeSound*>(self);
  BeSoundAbortTasks(b);
  BeSoundRetireChains(b);
  Pool* pool = PoolOf(b);
  const INT32 n = BeSoundCount(b);
  for (INT32 i = 0; i < n; ++i) {
    mdSoundKey* key = BeSoundKey(b, i);
    const spObjRef ref = key->sndRef;
    key->sndRef = 0;
    if (ref) ReleaseObjRef(pool, ref);
  }
}

spHandle* BeSound::Copy(spHandle* self, CopyArgs* args) {
  spHandle* copy = Object::Copy(self, args);
  if (!copy) return copy;
  auto* c = static_cast<BeSound*>(copy);
  if (c->hKeys.get() == static_cast<BeSound*>(self)->hKeys.get()) return copy;
  Pool* from = PoolOf(self);
  Pool* to = PoolOf(copy);
  const INT32 n = BeSoundCount(c);
  for (INT32 i = 0; i < n; ++i) {
    mdSoundKey* key = BeSoundKey(c, i);
    if (to != from && key->name) key->name = CopyStringToPool(key->name, from, to);
    if (key->sndRef) key->sndRef = static_cast<spObjRef>(CopyObjRef(key->sndRef, from, to, copy));
  }
  return copy;
}

void BeSound::Mark(spHandle* self, MarkArgs* args) { Object::Mark(self, args); }

INT32 BeSound::Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses) {
  static_cast<BeSound*>(self)->rate = 1.0f;
  return BeKey::Save(self, tmpPool, bindList, newAddresses);
}

INT32 BeSound::ReadStream(Object* self, ReadStreamArgs* args) {
  const UINT32 version = PoolOf(self)->version;
  if (version == kBeSoundUnsetVersion || version < kBeSoundSliceKeysVersion)
    return BeKey::ReadStream(self, args);
  return args ? args->count : 0;
}

// Each key's sound writes its own slice of the block, from the key's start.
BOOL BeSound::WriteStream(Object* self, WriteStreamArgs* args) {
  auto* b = static_cast<BeSound*>(self);
  if (!args) return FALSE;
  const BeSoundMethods* ops = b->Ops();
  const REAL s = ops->AbsToRelTime(b, args->start);
  const REAL e = s + ops->AbsToRelTime(b, args->duration);
  const INT32 n = BeSoundCount(b);
  BOOL wrote = FALSE;
  INT32 i = 0;
  for (; i < n; ++i) {
    const mdSoundKey* key = BeSoundKey(b, i);
    if (key->t >= e) break;
    Sound* snd = BeSoundOf(b, key);
    if (!snd || key->t + ops->AbsToRelTime(b, snd->Ops()->GetDuration(snd)) < s) continue;
    WriteStreamArgs part = *args;
    part.start = args->start - ops->RelToAbsTime(b, key->t);
    if (part.start < 0.0f) {
      part.duration += part.start;
      part.start = 0.0f;
    }
    if (snd->Ops()->WriteStream(snd, &part)) wrote = TRUE;
    args->soundBits = part.soundBits;
  }
  return wrote || i < n;
}

// Attaching while the geometry's behaviour plays: the keys are measured
// from the end of the blend-in, and a behaviour that started a little late
// is started now, with every geometry of the same behaviour under the
// topmost ancestor playing it, so that animation and speech start together.
void BeSound::OnBehaveAttach(Behavior* self, Geometry* geom) {
  auto* b = static_cast<BeSound*>(self);
  BeState* state = geom ? geom->hBehaveState.get() : nullptr;
  if (!state || !(state->flags & mdBEHAVE_PLAY)) return;
  b->Ops()->Play(b, state, -state->transTime, geom);
  const REAL now = BeClockNow(state);
  const REAL late = now - state->startTime;
  if (!(late > 0.03f && late < 1.0f)) return;
  state->startTime = now;
  Geometry* top = nullptr;
  Object* up = geom->hParent;
  for (INT32 depth = 0; IsGeometry(up) && depth < kGeometryMaxDepth; ++depth) {
    auto* g = static_cast<Geometry*>(up);
    if (!BeSoundPlaysTag(g, b->tag)) break;
    top = g;
    up = g->hParent;
  }
  if (top) BeSoundEachPlayingBelow(top, b->tag, 0, [now](BeState* s) { s->startTime = now; });
}

INT32 BeSound::GetKeySize(BeKey*) { return sizeof(mdSoundKey); }

void BeSound::LoadKeys(BeKey* self, INT32 index, INT32 count) {
  uArray* keys = self->hKeys;
  if (!keys || count <= 0) return;
  if (keys->elemSize != static_cast<INT16>(sizeof(mdSoundKey)) || index < 0 ||
      index > keys->numElems - count) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  BeKey::LoadKeys(self, index, count);
  const UINT32 poolBits = static_cast<UINT32>(PoolOf(self)->poolId) << strPoolShift;
  for (INT32 i = index; i < index + count; ++i) {
    auto* key = static_cast<mdSoundKey*>(uArray::GetElemPtr(keys, i));
    if (key->name) key->name = (key->name & strIndexMask) | poolBits;
  }
}

void BeSound::SwapKeys(uArray*, void*, INT32) {}

// --- Playback -------------------------------------------------------------------------

void BeSound::Stop(BeSound* self) {
  const INT32 n = BeSoundCount(self);
  for (INT32 i = 0; i < n; ++i) {
    if (Sound* snd = BeSoundOf(self, BeSoundKey(self, i))) {
      snd->Ops()->Stop(snd);
      snd->Ops()->Close(snd);
    }
  }
  self->Ops()->AbortPreroll(self);
  BeSoundRetireChains(self);
}

void BeSound::Play(BeSound* self, BeState* state, REAL time, Geometry* trackObj) {
  if (self->BeGetFlag(BF_AUTHDISABLE | BF_NOPREROLL)) return;
  const INT32 n = BeSoundCount(self);
  if (n <= 0 || FindSoundTask(self)) return;
  if (!self->BeGetFlag(BF_3DSOUND)) trackObj = nullptr;
  const BeSoundMethods* ops = self->Ops();
  InetStream* stream = BeSoundStream(state);
  for (INT32 i = 0; i < n; ++i) {
    mdSoundKey* key = BeSoundKey(self, i);
    Sound* snd = BeSoundOf(self, key);
    if (!snd) continue;
    const REAL a = ops->RelToAbsTime(self, key->t);
    if (a >= time + kBeSoundAhead) {
      if (!FindSoundTask(self)) ops->AddTask(self, state, key, trackObj, a - time);
      return;
    }
    const REAL next = i < n - 1 ? ops->RelToAbsTime(self, BeSoundKey(self, i + 1)->t) : FLT_MAX;
    REAL s = 0.0f, e = 0.0f;
    snd->Ops()->GetLoop(snd, &s, &e);
    const double end = static_cast<double>(a) + snd->Ops()->GetDuration(snd) +
                       (static_cast<double>(e) - s) * static_cast<double>(key->loops);
    if (end <= time) continue;
    if (time >= next && (key->flags & scfLoopUntilNext)) continue;
    if (BeSoundKeepsPlaying(key, state, snd)) continue;
    INT32 loops = static_cast<INT32>(key->loops);
    REAL offset = time - a;
    if (stream) {
      loops = 0;
      offset -= static_cast<REAL>(stream->seekSliceTime) * 0.001f;
    } else if (loops != kSoundLoopForever) {
      BeSoundFoldLoops(&loops, &offset, s, e);
    }
    BeSoundStart(self, snd, key, state, trackObj, loops, offset, nullptr, nullptr);
    if (stream) BeSoundSetStreamSound(stream, snd, stream->seekTime);
    i = BeSoundQueueChain(self, state, trackObj, i, snd);
  }
}

void BeSound::SetRate(BeSound* self, REAL newRate) {
  const INT32 n = BeSoundCount(self);
  if (n <= 0) return;
  if (!(newRate > kBeSoundMinRate)) newRate = 1.0f;
  if (!self->BeGetFlag(BF_NOPREROLL)) {
    if (taskSvc* tasks = BeSoundTasks(self)) {
      struct Walk {
        BeSound* track;
        REAL rate;
      } walk{self, newRate};
      tasks->Ops()->EnumTasks(
          tasks,
          [](taskRecord* r, void* user) -> BOOL {
            auto* w = static_cast<Walk*>(user);
            RescaleSoundTask(r, w->track, w->rate);
            return TRUE;
          },
          &walk);
    }
  }
  self->rate = newRate;
  for (INT32 i = 0; i < n; ++i) {
    Sound* snd = BeSoundOf(self, BeSoundKey(self, i));
    if (snd && !snd->Ops()->Done(snd)) snd->Ops()->SetRate(snd, newRate);
  }
}

REAL BeSound::GetRate(BeSound* self) {
  const INT32 n = BeSoundCount(self);
  for (INT32 i = 0; i < n; ++i) {
    Sound* snd = BeSoundOf(self, BeSoundKey(self, i));
    if (snd && !snd->Ops()->Done(snd)) return snd->Ops()->GetRate(snd);
  }
  return self->rate;
}

BOOL BeSound::Done(BeSound* self) {
  const INT32 n = BeSoundCount(self);
  for (INT32 i = 0; i < n; ++i) {
    Sound* snd = BeSoundOf(self, BeSoundKey(self, i));
    if (snd && !snd->Ops()->Done(snd)) return FALSE;
  }
  return TRUE;
}

void BeSound::Preroll(BeSound* self, BeState* state, REAL startTime, Geometry* trackObj) {
  if (self->BeGetFlag(BF_AUTHDISABLE | BF_NOPREROLL) || BeSoundCount(self) <= 0) return;
  mdSoundKey* first = BeSoundKey(self, 0);
  self->Ops()->AddTask(self, state, first, self->BeGetFlag(BF_3DSOUND) ? trackObj : nullptr,
                       self->Ops()->RelToAbsTime(self, first->t) + startTime);
}

void BeSound::AbortPreroll(BeSound* self) {
  if (!self->BeGetFlag(BF_NOPREROLL)) BeSoundAbortTasks(self);
}

void BeSound::SetRelTime(BeSound* self, BeState* state) {
  if (!state) return;
  if (state->lastSound > state->relTime) state->lastSound = state->relTime;
  const INT32 n = BeSoundCount(self);
  INT32 i = 0;
  while (i < n && !(BeSoundKey(self, i)->t > state->lastSound)) ++i;
  if (self->BeGetFlag(BF_AUTHDISABLE)) return;
  const REAL reach = state->relTime + kBeSoundEarly;
  if (!(state->flags & mdBEHAVE_PLAY)) {
    for (; i < n && BeSoundKey(self, i)->t <= reach; ++i) state->lastSound = BeSoundKey(self, i)->t;
    return;
  }
  Geometry* trackObj = self->BeGetFlag(BF_3DSOUND) ? state->hGeom.get() : nullptr;
  InetStream* stream = BeSoundStream(state);
  const BeSoundMethods* ops = self->Ops();
  bool pending = i > 0 && (BeSoundKey(self, i - 1)->flags & scfAppendNext);
  for (; i < n && BeSoundKey(self, i)->t <= reach; ++i) {
    mdSoundKey* key = BeSoundKey(self, i);
    state->lastSound = key->t;
    Sound* snd = BeSoundOf(self, key);
    const bool overtaken =
        (key->flags & scfLoopUntilNext) && i < n - 1 && BeSoundKey(self, i + 1)->t <= state->relTime;
    if (snd && !pending && !overtaken && !BeSoundKeepsPlaying(key, state, snd)) {
      BeSoundFadePrevious(self, i);
      BeSoundStart(self, snd, key, state, trackObj, static_cast<INT32>(key->loops), 0.0f, nullptr, nullptr);
      if (stream) BeSoundSetStreamSound(stream, snd, ops->RelToAbsTime(self, key->t) + state->transTime);
      const INT32 end = BeSoundQueueChain(self, state, trackObj, i, snd);
      // The chain's keys reached already are passed over.
      while (i < end && BeSoundKey(self, i + 1)->t <= reach) state->lastSound = BeSoundKey(self, ++i)->t;
    }
    pending = BeSoundKey(self, i)->flags & scfAppendNext;
  }
}

void BeSound::AddTask(BeSound* self, BeState* state, mdSoundKey* key, Geometry* trackObj, REAL time) {
  taskSvc* tasks = BeSoundTasks(self);
  if (!tasks || !key) return;
  BeSoundTask* rec = BeSoundNewTask(self, state, trackObj, key->t);
  if (!rec) return;
  double d = time;
  if (self->rate > kBeSoundMinRate) d /= self->rate;
  const taskHandle id =
      tasks->Ops()->AddTimer(tasks, BeSoundTaskCallback(), BeSoundTicks(tasks, d), LowWord(rec));
  if (!id) BeSoundFreeTask(rec);
}

// --- Tasks and chains ----------------------------------------------------------------------

UINT32 BeSound::FindSoundTask(BeSound* self) {
  taskSvc* tasks = BeSoundTasks(self);
  if (!tasks) return 0;
  return tasks->Ops()->EnumTasks(
      tasks,
      [](taskRecord* r, void* user) -> BOOL {
        auto* track = static_cast<BeSound*>(user);
        const BeSoundTask* rec = BeSoundTaskOf(r);
        return !(rec && rec->track.get() == track);
      },
      self);
}

void BeSound::RescaleSoundTask(taskRecord* task, BeSound* self, REAL newRate) {
  const BeSoundTask* rec = BeSoundTaskOf(task);
  if (!rec || rec->track.get() != self || !(newRate > kBeSoundMinRate)) return;
  const double old = self->rate > kBeSoundMinRate ? self->rate : 1.0;
  task->remaining = BeSoundSaturate(std::trunc(static_cast<double>(task->remaining) * old / newRate));
}

BOOL BeSound::SoundTaskFire(void* task) {
  auto* t = static_cast<taskRecord*>(task);
  BeSoundTask* rec = BeSoundTaskOf(t);
  BeSound* self = rec ? rec->track.get() : nullptr;
  if (!self) return FALSE;
  BeState* state = rec->state;
  Geometry* trackObj = rec->trackObj;
  const INT32 n = BeSoundCount(self);
  INT32 k = 0;
  while (k < n && BeSoundKey(self, k)->t < rec->t - kBeSoundEarly) ++k;
  if (k >= n) {
    BeSoundFreeTask(rec);
    return FALSE;
  }
  const BeSoundMethods* ops = self->Ops();
  INT32 end = k;
  mdSoundKey* key = BeSoundKey(self, k);
  if (Sound* snd = BeSoundOf(self, key); snd && !BeSoundKeepsPlaying(key, state, snd)) {
    BeSoundFadePrevious(self, k);
    BeSoundStart(self, snd, key, state, trackObj, static_cast<INT32>(key->loops), 0.0f, nullptr, nullptr);
    if (InetStream* stream = BeSoundStream(state))
      BeSoundSetStreamSound(stream, snd, ops->RelToAbsTime(self, key->t) + (state ? state->transTime : 0.0f));
    end = BeSoundQueueChain(self, state, trackObj, k, snd);
  }
  // Starting sounds may have stopped the track, which frees its tasks' records.
  if (BeSoundTaskOf(t) != rec) return FALSE;
  if (end + 1 >= n) {
    BeSoundFreeTask(rec);
    return FALSE;
  }
  const REAL tk = BeSoundKey(self, k)->t;
  const REAL tn = BeSoundKey(self, end + 1)->t;
  rec->t = tn;
  double d = static_cast<double>(tn) - tk;
  if (self->rate > kBeSoundMinRate) d /= self->rate;
  taskSvc* tasks = BeSoundTasks(self);
  // The run adds the interval to the remaining count after this answer.
  t->interval = tasks ? BeSoundTicks(tasks, d * self->timeBase) : 0;
  return TRUE;
}

// Called once the queued sound plays with nothing behind it: the next key's
// sound is queued behind it, and the record goes with it while the keys
// chain on; at the chain's end the record is freed.
void BeSound::AppendNextCallback(UINT32 callbackData, WaveData* sound) {
  BeSoundChain* rec = BeSoundListed<BeSoundChain>(callbackData, kBeSoundChainTag);
  if (!rec) return;
  BeSound* self = rec->track;
  const INT32 n = self ? BeSoundCount(self) : 0;
  const INT32 j = rec->index + 1;
  if (j < 1 || j >= n) {
    BeSoundFreeChain(rec);
    return;
  }
  const mdSoundKey* key = BeSoundKey(self, j);
  Sound* snd = BeSoundOf(self, key);
  const bool more = j < n - 1 && (key->flags & scfAppendNext);
  if (!snd) {
    BeSoundFreeChain(rec);
    return;
  }
  if (more) rec->index = j;
  const BOOL queued = BeSoundStart(self, snd, key, rec->state, rec->trackObj, static_cast<INT32>(key->loops),
                                   0.0f, sound, more ? rec : nullptr);
  if (!more || !queued) BeSoundFreeChain(rec);
}

// --- Class -------------------------------------------------------------------------------

const BeSoundMethods* BeSound::Methods() {
  static const BeSoundMethods* table = [] {
    BeSoundMethods t{};
    static_cast<BeKeyMethods&>(t) = *BeKey::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.Copy = Copy;
    t.Mark = Mark;
    t.Save = Save;
    t.WriteStream = WriteStream;
    t.ReadStream = ReadStream;
    t.OnBehaveAttach = OnBehaveAttach;
    t.GetKeySize = GetKeySize;
    t.LoadKeys = LoadKeys;
    t.Stop = Stop;
    t.Play = Play;
    t.SetRate = SetRate;
    t.GetRate = GetRate;
    t.Done = Done;
    t.Preroll = Preroll;
    t.AbortPreroll = AbortPreroll;
    t.SetRelTime = SetRelTime;
    t.AddTask = AddTask;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* BeSoundClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227A6, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(BeSound::Methods()), "BeSound", "BeKey",
                               sizeof(BeSound), &kGuid);
    return self;
  }();
  return cls;
}
