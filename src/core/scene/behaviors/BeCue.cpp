// The cue track's class: its descriptor and method table. Finding and
// running cues belongs to the script classes that replace FindCue and
// EvalCue; the cue texts are the authoring unit's.
#include "core/scene/behaviors/BeCue.h"

#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spHandle.h"
#include "core/objects/uArray.h"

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
