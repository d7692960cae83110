// Behavior's class: its descriptor and method table, the conversion between
// absolute and relative time, the search of a behaviour tree for a name
// handle, and the preroll walks that hand the tree's sound tracks their
// start time.
#include "core/scene/behaviors/Behavior.h"

#include <cmath>
#include <cstring>

#include "core/kernel/spClass.h"
#include "core/scene/behaviors/BeSound.h"
#include "core/scene/behaviors/BeStateLocal.h"
#include "core/scene/geometry/Geometry.h"

namespace {

// The sound track's Preroll and AbortPreroll, called only when the track's
// table carries them: the sound track class comes with its own module and
// until then is registered without it.
void BehaviorSoundPreroll(Behavior* sound, BeState* state, REAL startTime, Geometry* geom) {
  if (const auto* ops = BeTrackOps<BeSoundMethods>(sound, methNumBeSound))
    ops->Preroll(reinterpret_cast<BeSound*>(sound), state, startTime, geom);
}
void BehaviorSoundAbortPreroll(Behavior* sound) {
  if (const auto* ops = BeTrackOps<BeSoundMethods>(sound, methNumBeSound))
    ops->AbortPreroll(reinterpret_cast<BeSound*>(sound));
}

}  // namespace

BOOL IsBeSoundTrack(const spHandle* object) {
  if (!object) return FALSE;
  for (const spClass* c = object->GetClass(); c; c = c->superClass)
    if (c->className && std::strcmp(c->className.get(), "BeSound") == 0) return TRUE;
  return FALSE;
}

void Behavior::Init(spHandle* self) {
  auto* b = static_cast<Behavior*>(self);
  b->beFlags |= BF_INTERP;
  b->timeBase = 0.01f;
}

// The walk goes level by level down the first-child line: this object and
// its following siblings, then the first child of this object and its
// siblings, then that child's first child and its siblings, and so on.
Object* Behavior::HFindHandle(Object* self, strHandle handle, const CHAR* /*name*/, spClass* cls) {
  if (!handle) return nullptr;
  for (Object* level = self; level; level = level->hChild)
    for (Object* o = level; o; o = o->hNext)
      if (o->hName == handle && (!cls || o->IsA(cls))) return o;
  return nullptr;
}

// A duration that is not a positive finite number (loaded content) would
// give NaN or infinite times; such a behaviour counts as ended: every
// absolute time is relative time 1. A quotient that overflows counts as
// ended too.
REAL Behavior::AbsToRelTime(Behavior* self, REAL absTime) {
  if (!self->HasUsableTimeBase()) return 1.0f;
  REAL rel = absTime / self->timeBase;
  return std::isfinite(rel) ? rel : 1.0f;
}

// With an unusable duration the behaviour lasts no time: every relative
// time is absolute time 0.
REAL Behavior::RelToAbsTime(Behavior* self, REAL relTime) {
  if (!self->HasUsableTimeBase()) return 0.0f;
  REAL abs = relTime * self->timeBase;
  return std::isfinite(abs) ? abs : 0.0f;
}

// The same walk as HFindHandle one level lower: the children of this object
// and their siblings, then the children of the first child, and so on.
void Behavior::HPreroll(Behavior* self, REAL startTime, Geometry* geom) {
  BeState* state = geom ? geom->hBehaveState.get() : nullptr;
  for (Object* level = self->hChild; level; level = level->hChild)
    for (Object* o = level; o; o = o->hNext)
      if (IsBeSoundTrack(o)) BehaviorSoundPreroll(static_cast<Behavior*>(o), state, startTime, geom);
}

void Behavior::HAbortPreroll(Behavior* self) {
  for (Object* level = self->hChild; level; level = level->hChild)
    for (Object* o = level; o; o = o->hNext)
      if (IsBeSoundTrack(o)) BehaviorSoundAbortPreroll(static_cast<Behavior*>(o));
}

void Behavior::OnBehaveAttach(Behavior*, Geometry*) {}

void Behavior::OnBehaveDetach(Behavior*, Geometry*) {}

const BehaviorMethods* Behavior::Methods() {
  static const BehaviorMethods* table = [] {
    BehaviorMethods t{};
    static_cast<ObjectMethods&>(t) = *Object::Methods();
    t.Init = Init;
    t.HFindHandle = HFindHandle;
    t.AbsToRelTime = AbsToRelTime;
    t.RelToAbsTime = RelToAbsTime;
    t.HPreroll = HPreroll;
    t.HAbortPreroll = HAbortPreroll;
    t.OnBehaveAttach = OnBehaveAttach;
    t.OnBehaveDetach = OnBehaveDetach;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* BehaviorClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227A2, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Behavior::Methods()), "Behavior", "Object",
                               sizeof(Behavior), &kGuid);
    return self;
  }();
  return cls;
}
