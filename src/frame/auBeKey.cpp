// The key-track unit: its table, the key array of the engine track, the
// "keys" statement, key times and selection, set and delete frame, moving
// and scaling keys, the key clip and the key messages. The curve arithmetic
// is in auBeKeyCurve.cpp.
#include "frame/auBeKey.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/text/trText.h"
#include "frame/auGeometry.h"
#include "frame/auUnitOps.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace {

// A keys group's text holds at least two bytes a key (a value and a blank).
constexpr INT32 kBeMinKeyTextBytes = 2;
// Tick sizes at or below this snap nothing; key times this close to the
// anchor do not move.
constexpr REAL kBeScaleEpsilon = 0.00001f;

// Null stands both for a unit whose engine object is no BeKey and for a track that has no array
// yet; callers treat either as a track without keys.
uArray* beKeysOf(const auBeKey* self) {
  BeKey* track = self->GetMdBeKey();
  return track ? track->hKeys.get() : nullptr;
}

// The bytes a key buffer and an array element share: the unit's key size,
// at most the array's element size.
INT32 beSharedBytes(auBeKey* self, const uArray* keys) {
  // Bounding each copy by both sizes keeps it inside the caller's buffer and inside the element: a
  // 16-byte key over 12-byte elements copies 12 bytes. A negative size becomes 0.
  const INT32 size = self->KeyOps()->GetKeySize(self);
  return std::max(0, std::min(size, static_cast<INT32>(keys->elemSize)));
}

// A zeroed buffer of the unit's key size (at least one key time).
std::vector<UINT8> beKeyBuffer(auBeKey* self) {
  // The minimum of one mdKey lets beKeyTime and beSetKeyTime work on the buffer whatever size the
  // unit reports.
  return std::vector<UINT8>(
      static_cast<size_t>(std::max(self->KeyOps()->GetKeySize(self), static_cast<INT32>(sizeof(mdKey)))), 0);
}

// Relies on each key layout beginning with an mdKey, so a unit with longer keys must keep the time
// first. The copy avoids reading a plain byte buffer through a typed pointer.
REAL beKeyTime(const void* key) {
  mdKey k;
  std::memcpy(&k, key, sizeof k);
  return k.t;
}

// Overwrites just the leading mdKey; whatever a longer key holds after its time is kept.
void beSetKeyTime(void* key, REAL t) {
  mdKey k{t};
  std::memcpy(key, &k, sizeof k);
}

// The project document's selection of the affected key.
void beSelectInDocument(auBeKey* self, INT32 index) {
  blDoc* doc = self->UnitOps()->GetBlDoc(self);
  if (doc && FrameBuilderAccess().AddSelect) FrameBuilderAccess().AddSelect(doc, self, kPartKey, index, 0);
}

// The UI operations change no key array themselves: they hand the key to the recorder's KeyEdit,
// with insert TRUE to add it at index and FALSE to remove it. While no KeyEdit is installed the
// request is dropped.
void beRecordKeyEdit(auBeKey* self, const void* key, INT32 track, INT32 index, BOOL insert) {
  if (auto edit = FrameEditRecorder().KeyEdit) edit(self, key, track, index, insert);
}

}  // namespace

// ---------------------------------------------------------------------------
// Table

const auBeKeyMethods* auBeKey::KeyOps() const { return auTableAtLeast(vtbl.get(), Methods()); }

// The table starts as a copy of auBehavior's, so a slot not replaced here keeps auBehavior's
// function. Derived units copy this table in turn and replace slots of their own, which is why the
// code below calls through KeyOps() rather than calling these functions directly.
const auBeKeyMethods* auBeKey::Methods() {
  static const auBeKeyMethods* table = [] {
    auBeKeyMethods t{};
    static_cast<auBehaviorMethods&>(t) = *auBehavior::Methods();
    t.Read = Read;
    t.Write = Write;
    t.HandleMessage = HandleMessage;
    t.GetGeomKey = GetGeomKey;
    t.GetKeySize = GetKeySize;
    t.RemoveKey = RemoveKey;
    t.InsertKey = InsertKey;
    t.CopyKey = CopyKey;
    t.DisposeKey = DisposeKey;
    t.ScaleKeys = ScaleKeys;
    t.ReadKeys = ReadKeys;
    t.WriteKeys = WriteKeys;
    t.ReadKey = ReadKey;
    t.WriteKey = WriteKey;
    t.SelectAbsKey = SelectAbsKey;
    t.GetLastAbsTime = GetLastAbsTime;
    t.GetNextAbsTime = GetNextAbsTime;
    t.GetMaxAbsTime = GetMaxAbsTime;
    t.GetPriorKeyIndex = GetPriorKeyIndex;
    t.PasteKeys = PasteKeys;
    t.GetNumKeys = GetNumKeys;
    t.GetNearestKeyIndex = GetNearestKeyIndex;
    t.GetKey = GetKey;
    t.GetKeyPtr = GetKeyPtr;
    t.SetKey = SetKey;
    t.AddKey = AddKey;
    t.AppendKey = AppendKey;
    t.ClearBehavior = ClearBehavior;
    t.GetNearestAbsTime = GetNearestAbsTime;
    t.SelectAbsRange = SelectAbsRange;
    t.GetInterp = GetInterp;
    t.SetInterp = SetInterp;
    t.UICopyKeys = UICopyKeys;
    t.GetControlPt = GetControlPt;
    t.GetCurveValue = GetCurveValue;
    t.ComputeNewCurvePt = ComputeNewCurvePt;
    t.ComputeBezier = ComputeBezier;
    t.UISetFrame = UISetFrame;
    t.UIDelFrame = UIDelFrame;
    t.UIClearKey = UIClearKey;
    t.UITransformKey = UITransformKey;
    t.UIScaleKey = UIScaleKey;
    t.UICopyKey = UICopyKey;
    t.BeginCopyKey = BeginCopyKey;
    t.IsCurve = IsCurve;
    t.GetControlPtBounded = GetControlPtBounded;
    t.GetCurveValueBounded = GetCurveValueBounded;
    t.ComputeNewCurvePtBounded = ComputeNewCurvePtBounded;
    return MakeStaticTable(t);
  }();
  return table;
}

// The class test guards the cast: an absent engine object or one of another class gives null, and
// the key operations then act as on an empty track.
BeKey* auBeKey::GetMdBeKey() const {
  spHandle* engine = itsMdObj;
  return engine && engine->IsAFast(BeKeyClass()) ? static_cast<BeKey*>(engine) : nullptr;
}

BOOL auBeKey::IsKeyUnit(const frObject* object) {
  return object ? IsKindNamed(object->GetClass(), "auBeKey") : FALSE;
}

// ---------------------------------------------------------------------------
// Replaced operations

INT32 auBeKey::Read(frObject* self, ReadArgs* args) {
  auObject::Read(self, args);
  auto* k = static_cast<auBeKey*>(self);
  k->KeyOps()->ReadKeys(k, args);
  return 0;
}

// The keys statement goes out after everything auBehavior writes. WriteKeys is called through the
// table so that a derived unit's replacement is used.
INT32 auBeKey::Write(frObject* self, WriteArgs* args) {
  auBehavior::Write(self, args);
  auto* k = static_cast<auBeKey*>(self);
  k->KeyOps()->WriteKeys(k, args);
  return 0;
}

// A message that belongs to keys is answered with 0 even when it is ignored for its part, a lock
// or missing data, so it does not reach auBehavior. The exception is a clear of some other part,
// which falls through to auBehavior with the messages not listed.
INT32 auBeKey::HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData) {
  auto* k = static_cast<auBeKey*>(self);
  const auBeKeyMethods* ops = k->KeyOps();
  // Setting and deleting a frame apply to the track as a whole at a given time, so an object or
  // curve part will do; the messages that carry a key index in subPart require a key part.
  const BOOL framePart = subType == kPartObject || subType == kPartKey || subType == kPartCurve;
  switch (messageType) {
    case frMsgClear:
      if (subType != kPartKey) break;
      ops->UIClearKey(k, subPart);
      return 0;
    case auMsgTransformBegin:
    case auMsgTransformEnd:
      return 0;
    case auMsgDelFrame:
    case auMsgDelFrameAll:
      // The lock is tested here and not inside UIDelFrame or UISetFrame, so code that calls those
      // slots directly has to test it first.
      if (framePart && !k->locked && messageData)
        ops->UIDelFrame(k, subType, subPart, static_cast<KeyframeParms*>(messageData));
      return 0;
    case auMsgSetFrame:
    case auMsgSetFrameAll:
      if (framePart && !k->locked && messageData)
        ops->UISetFrame(k, subType, subPart, static_cast<KeyframeParms*>(messageData));
      return 0;
    case auMsgTransformKey:
      if (subType == kPartKey && messageData)
        ops->UITransformKey(k, subPart, static_cast<XformKeyRec*>(messageData));
      return 0;
    case auMsgScaleKey:
      if (subType == kPartKey && messageData)
        ops->UIScaleKey(k, subPart, static_cast<ScaleKeyRec*>(messageData));
      return 0;
    case auMsgCopyKey:
      if (subType == kPartKey && messageData)
        ops->UICopyKey(k, subPart, static_cast<CopyKeyRec*>(messageData));
      return 0;
    default:
      break;
  }
  return auBehavior::HandleMessage(self, messageType, subType, subPart, messageData);
}

// ---------------------------------------------------------------------------
// The key array

void auBeKey::GetGeomKey(auBeKey* self, auGeometry*, void* key) {
  // Clears as many bytes as the unit's own key size, so the buffer must be at least that long. The
  // time is cleared too; UISetFrame therefore sets it afterwards.
  if (key) std::memset(key, 0, static_cast<size_t>(self->KeyOps()->GetKeySize(self)));
}

// A unit with a longer key has to replace this slot, since key buffers and copies are sized from
// it.
INT32 auBeKey::GetKeySize(auBeKey*) { return static_cast<INT32>(sizeof(mdKey)); }

// An index outside the array removes nothing and leaves key untouched. Otherwise key, when given,
// receives the bytes before the element goes. DisposeKey is not called, so anything the key owns
// is left to the caller.
void auBeKey::RemoveKey(auBeKey* self, INT32 index, void* key) {
  uArray* keys = beKeysOf(self);
  if (!keys || index < 0 || index >= keys->numElems) return;
  if (key) std::memcpy(key, uArray::GetElemPtr(keys, index), static_cast<size_t>(beSharedBytes(self, keys)));
  keys->Ops()->RemoveElem(keys, index, nullptr);
}

// A missing array is made with the engine track's key size; an index out of
// the array is brought to its nearer end.
void auBeKey::InsertKey(auBeKey* self, INT32, INT32 index, const void* key) {
  BeKey* track = self->GetMdBeKey();
  if (!track || !key) return;
  if (!track->hKeys) {
    // The array is sized by the engine track's key, not the unit's, but never below an mdKey, so
    // that a time always fits.
    const INT32 size = std::max(track->Ops()->GetKeySize(track), static_cast<INT32>(sizeof(mdKey)));
    track->hKeys = NewArray(uArrayClassDesc(), PoolOf(track), 8, size, 0);
    if (!track->hKeys) return;
  }
  uArray* keys = track->hKeys;
  // At least one byte: an array of empty elements still takes an element's address.
  std::vector<UINT8> element(static_cast<size_t>(std::max<INT32>(keys->elemSize, 1)), 0);
  // The element was zeroed first, so where the array's elements are longer than the unit's key the
  // remainder is zero.
  std::memcpy(element.data(), key, static_cast<size_t>(beSharedBytes(self, keys)));
  // With 3 keys, an index of 9 becomes 3 and appends, and -2 becomes 0. Times are not looked at:
  // keeping the keys in time order is up to the caller.
  index = std::clamp(index, 0, keys->numElems);
  // The array InsertElem returns replaces the track's, so an array or key pointer taken before the
  // call must be fetched again.
  track->hKeys = keys->Ops()->InsertElem(keys, index, element.data());
}

// Copying the bytes is enough because a plain key owns nothing. A unit whose keys own a block or a
// reference must replace this together with DisposeKey, or two keys would share one owner's data.
void auBeKey::CopyKey(auBeKey* self, INT32 index, void* key, auBeKey*) {
  self->KeyOps()->GetKey(self, index, key);
}

void auBeKey::DisposeKey(auBeKey*, void*) {}

// Changes the times in place with no undo record: with a factor of 2, keys at 0.25 and 0.5 move to
// 0.5 and 1. A positive factor keeps the keys in order.
void auBeKey::ScaleKeys(auBeKey* self, REAL factor) {
  uArray* keys = beKeysOf(self);
  if (!keys) return;
  for (INT32 i = 0; i < keys->numElems; ++i) {
    void* key = uArray::GetElemPtr(keys, i);
    beSetKeyTime(key, beKeyTime(key) * factor);
  }
}

INT32 auBeKey::GetNumKeys(auBeKey* self) {
  uArray* keys = beKeysOf(self);
  return keys ? keys->numElems : 0;
}

// A bad index leaves the buffer as it was, so callers zero it beforehand to get a defined key.
void auBeKey::GetKey(auBeKey* self, INT32 index, void* key) {
  uArray* keys = beKeysOf(self);
  if (!keys || !key || index < 0 || index >= keys->numElems) return;
  std::memcpy(key, uArray::GetElemPtr(keys, index), static_cast<size_t>(beSharedBytes(self, keys)));
}

// Points into the array itself, so a write through it changes the track at once and the pointer
// holds only until the array changes.
void* auBeKey::GetKeyPtr(auBeKey* self, INT32 index) {
  uArray* keys = beKeysOf(self);
  if (!keys || index < 0 || index >= keys->numElems) return nullptr;
  return uArray::GetElemPtr(keys, index);
}

// Overwrites the key where it stands: a new time does not move it to another index, and what the
// old key owned is not disposed.
void auBeKey::SetKey(auBeKey* self, INT32 index, const void* key) {
  uArray* keys = beKeysOf(self);
  if (!keys || !key || index < 0 || index >= keys->numElems) return;
  std::memcpy(uArray::GetElemPtr(keys, index), key, static_cast<size_t>(beSharedBytes(self, keys)));
}

// The key goes right after the one found before its time: a prior index of 1 gives 2, and -1, no
// prior key, gives 0.
INT32 auBeKey::AddKey(auBeKey* self, const void* key) {
  const auBeKeyMethods* ops = self->KeyOps();
  const INT32 index = ops->GetPriorKeyIndex(self, -1, beKeyTime(key)) + 1;
  ops->InsertKey(self, -1, index, key);
  return index;
}

// Suits keys that arrive in time order, as ReadKeys ensures; AddKey is the one that looks for the
// place.
INT32 auBeKey::AppendKey(auBeKey* self, const void* key) {
  const auBeKeyMethods* ops = self->KeyOps();
  const INT32 index = ops->GetNumKeys(self);
  ops->InsertKey(self, -1, index, key);
  return index;
}

void auBeKey::ClearBehavior(auBeKey* self) {
  if (uArray* keys = beKeysOf(self)) keys->Ops()->Clear(keys);
}

// The search belongs to the engine track. Without one the answer is -1, which callers turn into
// index 0 by adding one.
INT32 auBeKey::GetPriorKeyIndex(auBeKey* self, INT32, REAL time) {
  BeKey* track = self->GetMdBeKey();
  return track ? track->Ops()->GetPriorKeyIndex(track, time) : -1;
}

// The setting lives only as a flag on the engine behavior, so there is no copy in the unit to keep
// in step.
BOOL auBeKey::GetInterp(auBeKey* self) {
  Behavior* b = self->GetMdBehavior();
  return b && b->BeGetFlag(BF_INTERP) ? TRUE : FALSE;
}

void auBeKey::SetInterp(auBeKey* self, BOOL on) {
  if (Behavior* b = self->GetMdBehavior()) {
    if (on)
      b->BeSetFlag(BF_INTERP);
    else
      b->BeResetFlag(BF_INTERP);
  }
}

BOOL auBeKey::IsCurve(auBeKey* self) {
  Behavior* b = self->GetMdBehavior();
  return b && b->BeGetFlag(BF_CURVE) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// The keys statement

void auBeKey::WriteKeys(auBeKey* self, WriteArgs* args) {
  // Writes two nested lists, the outer one holding the count and then the list of keys;
  // ReadKeysHead and ReadKeys expect exactly this nesting.
  trStruct* out = args->theFile;
  const auBeKeyMethods* ops = self->KeyOps();
  const INT32 count = ops->GetNumKeys(self);
  std::vector<UINT8> key = beKeyBuffer(self);
  out->vtbl->WriteName(out, "keys");
  out->vtbl->BeginList(out);
  out->vtbl->WriteInt(out, count);
  out->vtbl->BeginList(out);
  for (INT32 i = 0; i < count; ++i) {
    // Clearing for each key keeps bytes that GetKey does not fill from carrying over from the key
    // before.
    std::fill(key.begin(), key.end(), 0);
    ops->GetKey(self, i, key.data());
    ops->WriteKey(self, args, key.data());
  }
  out->vtbl->EndList(out);
  out->vtbl->EndList(out);
  out->vtbl->EndStatement(out);
}

// The count is returned as the text states it and only the reserve is cut: 1000 keys claimed with
// 600 characters left reserve 600 / 2 = 300. A stream that is no trText reserves the full count.
BOOL auBeKey::ReadKeysHead(trStruct* in, INT32* count, INT32* reserve) {
  in->vtbl->ExpectName(in, "keys");
  in->vtbl->ExpectListBegin(in);
  *count = 0;
  *reserve = 0;
  in->vtbl->ReadInt(in, count, TRUE);
  // A negative count is raised as a corrupt file before either value is used to size or loop.
  if (*count < 0) {
    exTHROW(exErrFileCorrupt);
    return FALSE;
  }
  *reserve = *count;
  // The characters left to read, where the stream is a text file's.
  if (in->vtbl.get() == trText::Methods())
    if (const Scanner* scanner = static_cast<trText*>(in)->scanner)
      *reserve = std::min(*reserve, std::max(0, scanner->length - scanner->position) / kBeMinKeyTextBytes);
  return TRUE;
}

// The room reserved is ReadKeysHead's, so a damaged count reserves nothing
// it cannot fill; keys that read nothing do not repeat.
void auBeKey::ReadKeys(auBeKey* self, ReadArgs* args) {
  trStruct* in = args->theFile;
  const auBeKeyMethods* ops = self->KeyOps();
  INT32 count = 0, reserve = 0;
  if (!ReadKeysHead(in, &count, &reserve)) return;
  BeKey* track = self->GetMdBeKey();
  // A track without an array reserves nothing here; its first AppendKey makes the array through
  // InsertKey.
  if (track && track->hKeys) track->hKeys = track->hKeys->Ops()->Resize(track->hKeys, reserve);
  in->vtbl->ExpectListBegin(in);
  std::vector<UINT8> key = beKeyBuffer(self);
  // Starting below zero lets a first key at time 0 pass the test. Times must then strictly
  // increase: 0, 0.5, 0.5, 0.3, 1 keeps 0, 0.5 and 1. A time that is not a number fails the
  // comparison and is dropped as well.
  REAL last = -1.0f;
  for (INT32 i = 0; i < count; ++i) {
    std::fill(key.begin(), key.end(), 0);
    const INT32 before = in->vtbl->GetPosition(in);
    ops->ReadKey(self, args, key.data());
    const REAL t = beKeyTime(key.data());
    if (t > last) {
      // The array takes the key's bytes and with them whatever the key owns, so an appended key
      // must not be disposed here.
      ops->AppendKey(self, key.data());
      last = t;
    } else {
      ops->DisposeKey(self, key.data());  // what a dropped key owns (a reference, a text) goes with it
    }
    // A key that reads nothing of the text is empty, and so is every key
    // after it: none of them is later than this one.
    if (in->vtbl->GetPosition(in) == before) break;
  }
  in->vtbl->ExpectListEnd(in);
  in->vtbl->ExpectListEnd(in);
  in->vtbl->ExpectStatementEnd(in);
}

// A plain key has no file form. With this ReadKey a nonzero count yields a single zeroed key
// before ReadKeys stops, and PasteKeys raises on the first key.
void auBeKey::ReadKey(auBeKey*, ReadArgs*, void*) {}
void auBeKey::WriteKey(auBeKey*, WriteArgs*, const void*) {}

// ---------------------------------------------------------------------------
// Keys by time

INT32 auBeKey::GetNearestKeyIndex(auBeKey* self, REAL time, REAL* error) {
  // The time is relative, and the error is signed: positive when the key lies before time,
  // negative when after. For keys at 0.25 and 0.75, time 0.625 gives index 1 and error -0.125.
  uArray* keys = beKeysOf(self);
  if (error) *error = 0.0f;
  if (!keys) return -1;
  INT32 best = -1;
  REAL bestDistance = 3.4028235e38f;
  for (INT32 i = 0; i < keys->numElems; ++i) {
    const REAL t = beKeyTime(uArray::GetElemPtr(keys, i));
    const REAL d = std::fabs(time - t);
    // The strict comparison gives a tie to the earlier key: time 0.5 between 0.25 and 0.75 answers
    // index 0.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (error) *error = time - t;
    }
  }
  return best;
}

REAL auBeKey::GetLastAbsTime(auBeKey* self, REAL time, REAL range) {
  // Time and range arrive absolute, while keys are stored relative to the time base, so both are
  // converted before the nearest key is sought.
  const REAL q = self->AbsToRelTime(time);
  const REAL r = self->AbsToRelTime(range);
  REAL error = 0.0f;
  const INT32 n = self->KeyOps()->GetNearestKeyIndex(self, q, &error);
  // -1 means no earlier key; it cannot be confused with a key at time 0.
  if (n < 0) return -1.0f;
  uArray* keys = beKeysOf(self);
  REAL best = -1.0f;
  BOOL found = FALSE;
  // A nearest key less than the range before time, or at or after it, counts as the present one,
  // and the search starts one key earlier. Where absolute and relative times agree, keys at 0.25,
  // 0.5 and 0.75 asked for time 0.75 with range 0.1 start at index 1 and answer 0.5.
  for (INT32 i = (error < r && n >= 1) ? n - 1 : n; i >= 0; --i) {
    const REAL a = self->RelToAbsTime(beKeyTime(uArray::GetElemPtr(keys, i)));
    if (a < time && (!found || a > best)) {
      best = a;
      found = TRUE;
    }
    if (a <= q - r) break;
  }
  return found ? best : -1.0f;
}

REAL auBeKey::GetNextAbsTime(auBeKey* self, REAL time, REAL range) {
  const REAL q = self->AbsToRelTime(time);
  const REAL r = self->AbsToRelTime(range);
  REAL error = 0.0f;
  const INT32 n = self->KeyOps()->GetNearestKeyIndex(self, q, &error);
  // 3600 is the answer when no later key is found, so callers cannot tell it from a key at that
  // very time.
  if (n < 0) return 3600.0f;
  uArray* keys = beKeysOf(self);
  REAL best = 3600.0f;
  BOOL found = FALSE;
  // Mirrors GetLastAbsTime: a nearest key less than the range after time is stepped over. With the
  // last of three keys at 0.75, time 0.7 and range 0.1 give error -0.05, the search starts at 3,
  // past the end, and the answer is 3600.
  for (INT32 i = error > -r ? n + 1 : n; i < keys->numElems; ++i) {
    const REAL a = self->RelToAbsTime(beKeyTime(uArray::GetElemPtr(keys, i)));
    if (a > time && (!found || a < best)) {
      best = a;
      found = TRUE;
    }
    if (a >= q + r) break;
  }
  return found ? best : 3600.0f;
}

REAL auBeKey::GetMaxAbsTime(auBeKey* self, BOOL) {
  uArray* keys = beKeysOf(self);
  if (!keys || keys->numElems <= 0) return 0.0f;
  // Takes the last element as the latest key, which holds only while the array is in time order.
  return self->RelToAbsTime(beKeyTime(uArray::GetElemPtr(keys, keys->numElems - 1)));
}

REAL auBeKey::GetNearestAbsTime(auBeKey* self, REAL time) {
  uArray* keys = beKeysOf(self);
  if (!keys || keys->numElems <= 0) return 0.0f;
  REAL error = 0.0f;
  // The clamp turns an index of -1, possible when no distance compares as smaller, into the first
  // key.
  const INT32 n = std::clamp(self->KeyOps()->GetNearestKeyIndex(self, self->AbsToRelTime(time), &error), 0,
                             keys->numElems - 1);
  return self->RelToAbsTime(beKeyTime(uArray::GetElemPtr(keys, n)));
}

void auBeKey::SelectAbsKey(auBeKey* self, REAL time, REAL range, frSelect* selection) {
  REAL error = 0.0f;
  const INT32 n = self->KeyOps()->GetNearestKeyIndex(self, self->AbsToRelTime(time), &error);
  // Both bounds are strict: a key exactly the range away is not selected, and a range of 0 selects
  // nothing.
  if (n >= 0 && selection && error > -range && error < range)
    selection->Select(self, kPartKey, n, kSelectAdd);
}

void auBeKey::SelectAbsRange(auBeKey* self, frSelect* selection, REAL start, REAL end) {
  uArray* keys = beKeysOf(self);
  if (!keys || !selection) return;
  const REAL from = self->AbsToRelTime(start);
  const REAL to = self->AbsToRelTime(end);
  for (INT32 i = 0; i < keys->numElems; ++i) {
    const REAL t = beKeyTime(uArray::GetElemPtr(keys, i));
    // Both ends of the range are included, and the scan visits all keys, so it does not depend on
    // their order.
    if (t < from || t > to) continue;
    // Looking the entry up first leaves keys that are already selected alone.
    const SelectKey entry{self, kPartKey, i, 0, 0};
    if (!selection->Find(entry)) selection->Select(self, kPartKey, i, kSelectAdd);
  }
}

// ---------------------------------------------------------------------------
// Set frame, delete frame, moving and scaling

void auBeKey::UISetFrame(auBeKey* self, INT32, INT32, KeyframeParms* parms) {
  // Takes the geometry's present state as a key at the given time. The geometry is found by the
  // track's geometry name under theGeom, and when either is missing nothing is recorded or
  // selected.
  frObject* root = parms->theGeom;
  if (!root) return;
  const auBeKeyMethods* ops = self->KeyOps();
  CHAR geomName[auBehaviorNameSize];
  ops->GetGeomName(self, geomName);
  frObject* found = root->Ops()->FindTypeByName(root, geomName, auGeometryClass(), nullptr);
  if (!found) return;
  std::vector<UINT8> key = beKeyBuffer(self);
  ops->GetGeomKey(self, static_cast<auGeometry*>(found), key.data());
  const REAL t = self->AbsToRelTime(parms->time);
  // The time must be set after GetGeomKey, which may fill the whole buffer and does clear all of
  // it in the plain version.
  beSetKeyTime(key.data(), t);
  REAL error = 0.0f;
  const INT32 n = ops->GetNearestKeyIndex(self, t, &error);
  INT32 index;
  if (n < 0) {
    index = 0;
    beRecordKeyEdit(self, key.data(), -1, index, TRUE);
  } else if (self->RelToAbsTime(std::fabs(error)) > parms->range) {
    // The sign of the error tells the side. With keys at 0 and 1, time 0.3 is nearest to key 0
    // with a positive error and goes in at 1; time 0.7 is nearest to key 1 with a negative error
    // and also goes in at 1, before it.
    index = error >= 0.0f ? n + 1 : n;
    beRecordKeyEdit(self, key.data(), -1, index, TRUE);
  } else {
    // Within the range, the limit included, the existing key is given the new value, so repeated
    // set frames at one time do not pile up keys.
    index = n;
    if (auto value = FrameEditRecorder().KeyValue) value(self, index, key.data());
  }
  beSelectInDocument(self, index);
}

void auBeKey::UIDelFrame(auBeKey* self, INT32, INT32, KeyframeParms* parms) {
  const auBeKeyMethods* ops = self->KeyOps();
  REAL error = 0.0f;
  const INT32 n = ops->GetNearestKeyIndex(self, self->AbsToRelTime(parms->time), &error);
  // Here the limit is excluded: a key exactly the range away is updated by UISetFrame but not
  // deleted by this.
  if (n >= 0 && self->RelToAbsTime(std::fabs(error)) < parms->range) ops->UIClearKey(self, n);
}

void auBeKey::UIClearKey(auBeKey* self, INT32 index) {
  const auBeKeyMethods* ops = self->KeyOps();
  if (index < 0 || index >= ops->GetNumKeys(self)) return;
  // The recorder gets the key's bytes along with its index, read before the removal is requested.
  std::vector<UINT8> key = beKeyBuffer(self);
  ops->GetKey(self, index, key.data());
  beRecordKeyEdit(self, key.data(), -1, index, FALSE);
}

void auBeKey::UITransformKey(auBeKey* self, INT32 index, XformKeyRec* rec) {
  if (index < 0 || index >= self->KeyOps()->GetNumKeys(self)) return;
  if (auto move = FrameEditRecorder().TransformKey) move(self, index, rec);
}

void auBeKey::UIScaleKey(auBeKey* self, INT32 index, ScaleKeyRec* rec) {
  const auBeKeyMethods* ops = self->KeyOps();
  if (index < 0 || index >= ops->GetNumKeys(self)) return;
  std::vector<UINT8> key = beKeyBuffer(self);
  ops->GetKey(self, index, key.data());
  const REAL t = self->RelToAbsTime(beKeyTime(key.data()));
  // A key at the anchor stays exactly where it is, and it is not snapped to the tick either.
  if (std::fabs(t - rec->anchorTime) < kBeScaleEpsilon) return;
  // Scaling is about the anchor in absolute time: with anchor 1 and scale 2, a key at 1.3 goes to
  // 1.6.
  REAL moved = rec->anchorTime + (t - rec->anchorTime) * rec->scale;
  // Rounds to the nearest multiple of the tick: 1.6 with a tick of 0.25 is 6.4 ticks, so 6 ticks
  // or 1.5.
  if (rec->tick > kBeScaleEpsilon) moved = std::floor(moved / rec->tick + 0.5f) * rec->tick;
  // The move is passed on as a difference, 1.5 - 1.3 = 0.2 in that case, so scaling goes through
  // the same recorded operation as dragging a key.
  XformKeyRec shift{rec->theGeom, -1, 0, moved - t, 0.0f};
  ops->UITransformKey(self, index, &shift);
}

// ---------------------------------------------------------------------------
// The key clip

// Another track's group is closed (its keys, then its block) before this
// track's block opens: its class name and geometry name, then its engine
// class name and time base, then the group of its keys.
void auBeKey::BeginCopyKey(auBeKey* self, CopyKeyRec* rec) {
  // theBehave remembers whose group is open in the clip. A group is closed here only when another
  // track begins, so the last one stays open for whoever finishes the clip.
  trStruct* out = rec->wr->theFile;
  if (rec->theBehave && rec->theBehave.get() != self) {
    out->vtbl->EndList(out);
    out->vtbl->EndBlock(out);
  }
  rec->theBehave = self;
  CHAR unitClass[kIdentSize] = "";
  CHAR engineClass[kIdentSize] = "";
  CHAR geomName[auBehaviorNameSize] = "";
  spClass* cls = self->GetClass();
  cls->vtbl->GetName(cls, unitClass);
  // Without an engine object the name stays empty but is still written, which keeps the order of
  // the fields fixed.
  if (spHandle* engine = self->itsMdObj) engine->GetClass()->vtbl->GetName(engine->GetClass(), engineClass);
  self->KeyOps()->GetGeomName(self, geomName);
  out->vtbl->BeginBlock(out, unitClass, geomName);
  out->vtbl->WriteString(out, engineClass);
  // The keys are written with relative times, which mean nothing without the time base they were
  // made in.
  out->vtbl->WriteReal(out, self->GetTimeBase());
  out->vtbl->BeginList(out);
}

void auBeKey::UICopyKey(auBeKey* self, INT32 index, CopyKeyRec* rec) {
  const auBeKeyMethods* ops = self->KeyOps();
  if (index < 0 || index >= ops->GetNumKeys(self)) return;
  // A group is opened only when the track changes, so the keys of one track should be copied in a
  // row; going from one track to another and back opens a second group for the first.
  if (rec->theBehave.get() != self) ops->BeginCopyKey(self, rec);
  std::vector<UINT8> key = beKeyBuffer(self);
  ops->GetKey(self, index, key.data());
  ops->WriteKey(self, rec->wr, key.data());
}

void auBeKey::UICopyKeys(auBeKey* self, CopyKeyRec* rec) {
  const auBeKeyMethods* ops = self->KeyOps();
  for (INT32 i = 0; i < ops->GetNumKeys(self); ++i) ops->UICopyKey(self, i, rec);
}

// A key that reads nothing of the group would never reach its end: the
// clip is damaged then (12).
void auBeKey::PasteKeys(auBeKey* self, ReadArgs* args, frSelect* selection, REAL delta, REAL copyBase) {
  trStruct* in = args->theFile;
  const auBeKeyMethods* ops = self->KeyOps();
  in->vtbl->ExpectListBegin(in);
  std::vector<UINT8> key = beKeyBuffer(self);
  CHAR token[kIdentSize];
  // Stops at the brace that closes the group or when no token is left; ExpectListEnd then checks
  // which it was.
  while (in->vtbl->PeekToken(in, token, sizeof token) && std::strcmp(token, "}") != 0) {
    const INT32 before = in->vtbl->GetPosition(in);
    std::fill(key.begin(), key.end(), 0);
    ops->ReadKey(self, args, key.data());
    if (in->vtbl->GetPosition(in) == before) {
      exTHROW(exErrFileCorrupt);
      return;
    }
    // A locked track still reads each key, so that the text is consumed up to the group's end, but
    // inserts none.
    if (self->locked) continue;
    // Clip times become absolute through the base they were copied with, then shift: 0.5 with
    // copyBase 4 and delta 1 gives 3. AbsToRelTime below fits the result to this track's own base.
    REAL t = beKeyTime(key.data()) * copyBase + delta;
    // Written as a negated test so that a time that is not a number also becomes 0, like a
    // negative one.
    if (!(t >= 0.0f)) t = 0.0f;
    t = self->AbsToRelTime(t);
    beSetKeyTime(key.data(), t);
    // The place is looked up afresh for each key, so pasted keys interleave with those already in
    // the track.
    const INT32 index = ops->GetPriorKeyIndex(self, -1, t) + 1;
    beRecordKeyEdit(self, key.data(), -1, index, TRUE);
    if (selection) selection->Select(self, kPartKey, index, kSelectAdd);
  }
  in->vtbl->ExpectListEnd(in);
}

spClass* auBeKeyClass() {
  static spClass* cls =
      auClass::Create(auBeKey::Methods(), "auBeKey", "auBehavior", "Behavior", sizeof(auBeKey));
  return cls;
}
