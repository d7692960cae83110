// World's class: its descriptor and method table, the start phase that
// checks the package's location and loads its models, the command verbs of
// the authoring configuration, and the mouse-ray records of each frame.
#include "core/scene/world/World.h"

#include <cstring>

#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/uArray.h"
#include "core/render/cvRender.h"
#include "core/render/rnRender.h"
#include "core/scene/behaviors/BeTask.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/world/WorldRawData.h"
#include "core/sound/Sound.h"
#include "core/sound/wave.h"
#include "core/text/scKeywords.h"
#include "core/text/spString.h"
#include "script/ScriptSvc.h"
#include "script/scSystem.h"

namespace {

constexpr INT32 kWorldRayHits = 4;       // records made with the array
constexpr INT32 kWorldRayHitGrowth = 4;  // room for this many more
constexpr REAL kWorldFarDepth = 3.4028235e38f;
constexpr UINT32 kWorldLoopForever = 0x7FFFFFFF;
// The listener word and the (range, floor volume, pan spread) the sound
// service gets when a world starts.
constexpr UINT32 kWorldSoundListener = 1;
constexpr REAL kWorldSoundInfo[3] = {0.0f, 0.5f, 0.0f};

spInstance* WorldHostOf(World* self) { return spHandle::GetSpInstance(self); }

cvRender* WorldViewOf(World* self) {
  spInstance* host = WorldHostOf(self);
  return host ? host->GetView() : nullptr;
}

// The object's name, compared without case; an unnamed object or no name
// matches nothing.
bool WorldNameIs(Object* o, const CHAR* name) {
  if (!name) return false;
  CHAR ident[kIdentSize] = {};
  if (!o->Ops()->GetName(o, ident)) return false;
  return CompareNoCase(ident, name) == 0;
}

const WorldPlayerCommands* g_worldPlayerCommands = nullptr;

}  // namespace

INT32 WorldYesNo(const CHAR* value) {
  if (!value) return -1;
  switch (value[0]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
      return 1;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
      return 0;
    default:
      return -1;
  }
}

bool WorldHasKeyword(const KeywordVal* list, const CHAR* keyword) {
  for (const KeywordVal* kv = list; kv && kv->keyword; ++kv)
    if (CompareNoCase(kv->keyword, keyword) == 0) return true;
  return false;
}

const WorldPlayerCommands* SetWorldPlayerCommands(const WorldPlayerCommands* ops) {
  const WorldPlayerCommands* previous = g_worldPlayerCommands;
  g_worldPlayerCommands = ops;
  return previous;
}

namespace {

// Frees a parameter list. The list of a package's arrival is the data its
// requester gave, which a script chooses: only a live text block of this
// host's heap is released, never an address that merely claims to be one.
void WorldFreeList(World* self, void* list) {
  if (!list || !InHeapSegments(list)) return;
  spInstance* host = WorldHostOf(self);
  mmSys* mm = host ? host->GetMmSys() : nullptr;
  mmBlockHeader* h = mm ? FindLiveBlock(mm->heap, list) : nullptr;
  if (!h || h->tag != kStrTag || (h->flags & mmfObject)) return;
  Pool* pool = PoolOf(list);
  pool->vtbl->ReleaseBlock(pool, list);
}

// The hostname part of a URL copied into buf, which is cut in place:
// protocol = buf up to the first ':'. Answers null when there is no ':' (no
// location to ask about); otherwise the host text, which for "http" and
// "https" skips one or two leading '/' and ends before the next '/'.
const CHAR* WorldSplitUrl(CHAR* buf) {
  CHAR* colon = std::strchr(buf, ':');
  if (!colon) return nullptr;
  *colon = 0;
  CHAR* host = colon + 1;
  if (*host && (CompareNoCase(buf, "http") == 0 || CompareNoCase(buf, "https") == 0)) {
    for (INT32 i = 0; i < 2 && *host == '/'; ++i) ++host;
    if (CHAR* slash = std::strchr(host, '/')) *slash = 0;
  }
  return host;
}

// The location check of the start phase. The URL is content: a URL the
// script stack cannot hold, or a host without a script stack, counts as
// refused rather than unchecked. An error raised by AssetValid is raised
// again once the buffer is given back.
BOOL WorldAssetAllowed(World* self, const CHAR* url) {
  if (!std::strchr(url, ':')) return TRUE;
  spInstance* host = WorldHostOf(self);
  ScriptSvc* svc = host ? host->GetScriptSvc() : nullptr;
  if (!svc) return FALSE;
  const UINT32 bytes = static_cast<UINT32>(std::strlen(url)) + 1;
  CHAR* buf = nullptr;
  exTRY {
    buf = static_cast<CHAR*>(svc->vtbl->Push(svc, bytes));
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  if (!buf) return FALSE;
  std::memcpy(buf, url, bytes);
  const CHAR* hostname = WorldSplitUrl(buf);
  BOOL ok = FALSE;
  exTRY {
    ok = self->Ops()->AssetValid(self, buf, hostname, url);
    exPopTry(FALSE);
  }
  exCATCH {
    svc->vtbl->Pop(svc, bytes);
    exRethrow();
    return FALSE;
  }
  exEND
  svc->vtbl->Pop(svc, bytes);
  return ok;
}

// The mouse ray of the frame: the mouse point through the device's view
// volume, in view space, from the hither to the yon plane.
void WorldRecordMouseRay(World* self, RenderArgs* args, rnRender* device) {
  REAL ray[8];
  const REAL px = static_cast<REAL>(args->mousePt[0]), py = static_cast<REAL>(args->mousePt[1]);
  GeometryViewRay(device, px, py, ray);
  ray[6] = px;
  ray[7] = py;
  World::SetRayHit(self, ray, 0);
}

// The "set" verb: anti-aliasing (with its quality) or outlines.
void WorldSetCommand(World* self, KeywordVal* params) {
  spInstance* host = WorldHostOf(self);
  cvRender* view = WorldViewOf(self);
  if (!view) return;
  rnRender* device = view->render;
  RenderArgs* rargs = view->rargs;
  const rnRenderMethods* ops = device ? device->Ops() : nullptr;
  if (const CHAR* aa = KvalFind(host, params, "AntiAlias")) {
    const INT32 on = WorldYesNo(aa);
    if (on == 1) {
      if (rargs) rargs->motion = TRUE;
      if (!ops) return;
      ops->SetRenderFlag(device, rlFlags_ANTI_ALIAS, TRUE);
      const CHAR* quality = KvalFind(host, params, "quality");
      const CHAR q = quality ? quality[0] : 'M';
      if (q == 'H' || q == 'h') {
        ops->SetRenderFlag(device, rlFlags_GLOBAL_AA_HIGH, TRUE);
        ops->SetRenderFlag(device, rlFlags_GLOBAL_AA_MEDIUM, FALSE);
      } else if (q == 'M' || q == 'm') {
        ops->SetRenderFlag(device, rlFlags_GLOBAL_AA_MEDIUM, TRUE);
        ops->SetRenderFlag(device, rlFlags_GLOBAL_AA_HIGH, FALSE);
      }
    } else if (on == 0) {
      if (rargs) rargs->motion = FALSE;
      if (!ops) return;
      ops->SetRenderFlag(device, rlFlags_ANTI_ALIAS | rlFlags_GLOBAL_AA_MEDIUM | rlFlags_GLOBAL_AA_HIGH,
                         FALSE);
    }
    return;
  }
  const INT32 outline = WorldYesNo(KvalFind(host, params, "Outline"));
  if (ops && outline >= 0) ops->SetRenderFlag(device, rlFlags_OUTLINE, outline == 1);
}

}  // namespace

// --- Replaced operations --------------------------------------------------------

void World::Mark(spHandle* self, MarkArgs* args) {
  Object::Mark(self, args);
  auto* world = static_cast<World*>(self);
  uArray* hits = world->hitHandle;
  world->hitHandle = nullptr;
  if (hits) hits->vtbl->Release(hits);
}

void World::OnPreload(spHandle* self, Package* pkg, BOOL success, void* parms, fiFile* stream) {
  auto* world = static_cast<World*>(self);
  if (g_worldPlayerCommands && g_worldPlayerCommands->OnPreload(world, pkg, success, parms, stream)) return;
  auto* list = static_cast<KeywordVal*>(parms);
  exTRY {
    if (pkg && pkg->Ops()->GetRawData(pkg)) ConvertRawData(world, pkg, list, stream);
    if (list && success) {
      spInstance* host = WorldHostOf(world);
      if (const CHAR* cmd = KvalFind(host, list, "cmd")) {
        world->Ops()->OnCommand(world, cmd, pkg, list, stream);
        const CHAR* tail = KvalFindTail(host, list, FALSE);
        cvRender* view = WorldViewOf(world);
        if (tail && view) view->Ops()->AddCommand(view, tail);
      }
    }
    exPopTry(FALSE);
  }
  exCATCH {
    WorldFreeList(world, list);
    exRethrow();
    return;
  }
  exEND
  WorldFreeList(world, list);
}

void World::DoCommand(Object* self, const CHAR* command) {
  auto* world = static_cast<World*>(self);
  if (g_worldPlayerCommands && g_worldPlayerCommands->DoCommand(world, command)) return;
  KeywordVal* list = KvalParse(PoolOf(world), command);
  if (!list) return;
  if (WorldHasKeyword(list, "pkg")) {
    WorldFreeList(world, list);
    return;
  }
  world->Ops()->OnPreload(world, nullptr, TRUE, list, nullptr);
}

BOOL World::OnCommand(Object* self, const CHAR* command, Package* pkg, KeywordVal* params, fiFile* stream) {
  auto* world = static_cast<World*>(self);
  BOOL result = FALSE;
  if (g_worldPlayerCommands && g_worldPlayerCommands->OnCommand(world, command, pkg, params, stream, &result))
    return result;
  spInstance* host = WorldHostOf(world);
  if (auto* task = reinterpret_cast<spHandle*>(world->Ops()->GetTask(world))) {
    if (const BeTaskMethods* ops = BeTaskOpsOf(task)) {
      auto* t = reinterpret_cast<BeTask*>(task);
      if (ops->OnCommand(t, command, pkg, params, stream)) return TRUE;
    }
  }
  if (!command) return FALSE;
  if (CompareNoCase(command, "load") == 0) {
    world->Ops()->DoLoad(world, pkg, params);
    return TRUE;
  }
  if (CompareNoCase(command, "remove") == 0) {
    world->Ops()->DoRemove(world, pkg, params);
    return TRUE;
  }
  if (CompareNoCase(command, "DumpTree") == 0) {
    if (scSystem* sys = host ? host->GetSystemSvc() : nullptr) sys->Ops()->DumpTree(sys, world);
    return FALSE;
  }
  if (CompareNoCase(command, "ShowPerf") == 0) {
    if (cvRender* view = WorldViewOf(world)) view->flags ^= cvfShowPerformance;
    return FALSE;
  }
  if (CompareNoCase(command, "UnloadTextures") == 0) {
    cvRender* view = WorldViewOf(world);
    if (rnRender* device = view ? view->render.get() : nullptr) device->Ops()->UnLoadMaps(device, nullptr);
    return FALSE;
  }
  // A command for a named geometry goes to it. The world itself, whether
  // named "World" or by its own name, keeps the command: forwarding to
  // itself would come straight back here.
  const CHAR* obj = KvalFind(host, params, "obj");
  if (obj && std::strcmp(obj, "World") != 0) {
    Object* found = world->Ops()->HFind(world, obj, GeometryClass());
    if (!found) return FALSE;
    if (found != world) {
      auto* g = static_cast<Geometry*>(found);
      return GeometryOpsOf(g)->OnCommand(g, command, pkg, params, stream);
    }
  }
  if (CompareNoCase(command, "play") == 0) return world->Ops()->DoPlay(world, pkg, params, stream);
  if (CompareNoCase(command, "set") == 0) WorldSetCommand(world, params);
  return FALSE;
}

void World::Render(Geometry* self, RenderArgs* args) {
  auto* world = static_cast<World*>(self);
  rnRender* device = args ? args->renderH.get() : nullptr;
  if (device && args->isActiveView) WorldRecordMouseRay(world, args, device);
  if (device) device->Ops()->BeginSortGroup(device);
  Geometry::Render(self, args);
  if (device) device->Ops()->EndSortGroup(device);
}

void World::SetCommand(World* self, KeywordVal* params) { WorldSetCommand(self, params); }

void World::FreeCommandList(World* self, void* list) { WorldFreeList(self, list); }

BOOL World::OnRollStart(Geometry*, INT32, INT32) { return TRUE; }
BOOL World::OnRollStop(Geometry*, INT32, INT32) { return TRUE; }

// --- Operations -------------------------------------------------------------------

void World::DoPhase(World* self, INT32 phase) {
  if (phase != wpStart) return;
  self->lastRolloverGeom = nullptr;
  Package* pkg = self->vtbl->GetPackage(self);
  if (!pkg) return;
  if (const CHAR* url = pkg->Ops()->GetURL(pkg))
    if (!WorldAssetAllowed(self, url)) return;
  self->Ops()->DoLoad(self, pkg, nullptr);
  spInstance* host = WorldHostOf(self);
  if (wave* sound = host ? host->GetWave() : nullptr)
    sound->Ops()->SetSoundInfo(sound, FromLowWord<spHandle>(kWorldSoundListener), kWorldSoundInfo);
}

BOOL World::OnPreEvent(World*, INT32, EventArgs*) { return FALSE; }

void World::DoLoad(World* self, Package* pkg, KeywordVal* params) {
  if (!pkg) return;
  spInstance* host = WorldHostOf(self);
  const CHAR* imageName = "Background";
  const CHAR* soundName = "BackgroundSound";
  if (params) {
    imageName = KvalFind(host, params, "image");
    soundName = KvalFind(host, params, "sound");
  }
  // The array is read afresh for every entry: attaching a model may grow it.
  for (INT32 i = 0;; ++i) {
    ModelArray* models = Package::GetModelArray(pkg);
    if (!models || i >= models->GetNumElements()) break;
    spHandle* model = static_cast<PkgModel*>(models->Ops()->GetElemPtr(models, i))->hModel;
    if (!model) continue;
    if (IsGeometry(model)) {
      if (model != self) pkg->Ops()->AttachModel(pkg, model, self);
    } else if (model->IsA(SoundClass())) {
      auto* sound = static_cast<Sound*>(model);
      if (!WorldNameIs(sound, soundName)) continue;
      WavePlayRec parms{};
      parms.loops = static_cast<INT32>(kWorldLoopForever);
      sound->Ops()->PlayEx(sound, &parms);
    } else if (model->IsA(MaterialClass())) {
      auto* material = static_cast<Material*>(model);
      cvRender* view = WorldViewOf(self);
      if (view && WorldNameIs(material, imageName)) view->Ops()->SetBackground(view, material);
    }
  }
}

void World::DoRemove(World* self, Package*, KeywordVal* params) {
  const CHAR* name = KvalFind(WorldHostOf(self), params, "obj");
  if (!name) return;
  if (Object* o = self->Ops()->HFind(self, name, nullptr)) o->Ops()->Detach(o);
}

BOOL World::AssetValid(World*, const CHAR*, const CHAR*, const CHAR*) { return TRUE; }

Geometry* World::GetLastRolloverGeom(World* self) { return self->lastRolloverGeom; }

void World::SetLastRolloverGeom(World* self, Geometry* theGeom) { self->lastRolloverGeom = theGeom; }

// --- Ray hits -----------------------------------------------------------------------

void World::GetNthRayHit(World* self, INT32 n, RayHit* rayRec) {
  if (!rayRec) return;
  uArray* hits = self->hitHandle;
  if (!hits || n < 0 || n >= hits->GetNumElements()) {
    *rayRec = RayHit{};
    return;
  }
  std::memcpy(rayRec, hits->Ops()->GetElemPtr(hits, n), sizeof(RayHit));
}

void World::SetRayHit(World* self, const REAL* ray, INT32 n) {
  if (!ray) return;
  if (!self->hitHandle) {
    uArray* hits =
        NewArray(uArrayClassDesc(), PoolOf(self), kWorldRayHitGrowth, sizeof(RayHit), kWorldRayHits);
    if (!hits) return;
    for (INT32 i = 0; i < kWorldRayHits; ++i)
      std::memset(hits->Ops()->GetElemPtr(hits, i), 0, sizeof(RayHit));
    self->hitHandle = hits;
  }
  uArray* hits = self->hitHandle;
  if (n < 0 || n >= hits->GetNumElements()) return;
  auto* rec = static_cast<RayHit*>(hits->Ops()->GetElemPtr(hits, n));
  *rec = RayHit{};
  std::memcpy(rec->ray, ray, sizeof rec->ray);
  rec->screenPt[0] = ray[6];
  rec->screenPt[1] = ray[7];
  for (GeomHit& hit : rec->hitRecs) hit.depth = kWorldFarDepth;
  rec->active = TRUE;
}

void World::ClearRayHit(World* self) {
  uArray* hits = self->hitHandle;
  if (!hits) return;
  for (INT32 i = 0; i < hits->GetNumElements(); ++i)
    static_cast<RayHit*>(hits->Ops()->GetElemPtr(hits, i))->active = FALSE;
}

void World::ConvertRawData(World* self, Package* pkg, KeywordVal* params, fiFile* stream) {
  WorldConvertRawData(self, pkg, params, stream);
}

// --- Table and descriptor -------------------------------------------------------------

const WorldMethods* World::Methods() {
  static const WorldMethods* table = [] {
    WorldMethods t{};
    static_cast<GeometryMethods&>(t) = *Geometry::Methods();
    t.Mark = Mark;
    t.OnPreload = OnPreload;
    t.DoCommand = DoCommand;
    t.OnCommand = OnCommand;
    t.Render = Render;
    t.OnRollStart = OnRollStart;
    t.OnRollStop = OnRollStop;
    t.DoPhase = DoPhase;
    t.OnPreEvent = OnPreEvent;
    t.DoLoad = DoLoad;
    t.DoRemove = DoRemove;
    t.AssetValid = AssetValid;
    t.GetLastRolloverGeom = GetLastRolloverGeom;
    t.SetLastRolloverGeom = SetLastRolloverGeom;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* WorldClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227C2, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(World::Methods()), "World", "Geometry", sizeof(World),
                               &kGuid);
    return self;
  }();
  return cls;
}

const WorldMethods* WorldOpsOf(const spHandle* object) {
  if (!object || !object->IsA(WorldClass())) return nullptr;
  const void* table = object->vtbl.get();
  UINT32 slots = 0;
  if (!MethodTableSlots(table, &slots) || slots < static_cast<UINT32>(methNumWorld)) return nullptr;
  return static_cast<const WorldMethods*>(table);
}
