// The scene layer's rows, hooks and configuration.
//
// Instance sizes: those of the classes' own declarations where stated, else
// summed from their field tables (4 bytes per handle, word or REAL):
// Behavior and its tracks, BeState, BeTask, CharacterTask. Extension classes
// without fields of their own take their superclass's size.
#include "core/scene/SceneConfiguration.h"

#include "core/kernel/spClassIds.h"
#include "core/kernel/spConfiguration.h"
#include "core/net/InetStream.h"
#include "core/physics/mdPhysSvc.h"
#include "core/scene/behaviors/BeCompound.h"
#include "core/scene/behaviors/BeCue.h"
#include "core/scene/behaviors/BeScript.h"
#include "core/scene/behaviors/BeSound.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeTask.h"
#include "core/scene/behaviors/BeTexture.h"
#include "core/scene/behaviors/BeWarp.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/scene/behaviors/InetStreamBehaviors.h"
#include "core/scene/characters/BiPed.h"
#include "core/scene/characters/Character.h"
#include "core/scene/characters/CharacterTask.h"
#include "core/scene/characters/FollowCam.h"
#include "core/scene/characters/GenericWorld.h"
#include "core/scene/characters/GeoConstraint.h"
#include "core/scene/characters/IKEffector.h"
#include "core/scene/characters/RuntimeBases.h"
#include "core/scene/geometry/Box.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/geometry/Transform.h"
#include "core/scene/meshes/Deformer.h"
#include "core/scene/meshes/Link.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/Morph.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/Skindef.h"
#include "core/scene/meshes/SubMap.h"
#include "core/scene/meshes/Wing.h"
#include "core/scene/meshes/WingParticle.h"
#include "core/scene/world/Camera.h"
#include "core/scene/world/Ground.h"
#include "core/scene/world/Light.h"
#include "core/scene/world/MultiuserWorld.h"
#include "core/scene/world/Particle.h"
#include "core/scene/world/Proxy.h"
#include "core/scene/world/World.h"
#include "core/scene/world/mdSprite.h"
#include "core/sound/MediaConfiguration.h"
#include "core/sound/Sound.h"
#include "core/sound/wave.h"
#include "script/ScriptConfiguration.h"

namespace {

// Gathers the scene classes into one constant table and offers it, with the physics factory and a
// few hooks, to the program that starts the engine. InstallSceneConfiguration hands the kernel a
// configuration made of a factory table and a registration function, then installs the hooks of
// the script, media and scene layers. Registration works later on a given host: the media layer's
// classes, then the rows here, then the layout records. The factory table grows the same way, from
// a copy of the media layer's. The configuration and the factory table are built once, on first
// use, and live until the program ends.
constexpr UINT32 kBuiltinRuntime = spfBuiltin | spfRuntime;
// For rows that lack the built-in bit. The choice is made per row and does not follow the
// superclass: Poly carries both bits, while PolyEx, derived from it, carries this one alone.
constexpr UINT32 kRuntime = spfRuntime;

// clang-format off
const spClassEntry kSceneRows[] = {
    // name             superclass        size identifier             edits         var    flags            descriptor
    {"Geometry",        "Object",         244, &CLSID_Geometry,       nullptr,      FALSE, kBuiltinRuntime, GeometryClass},
    {"Link",            "Geometry",       352, &CLSID_Link,           nullptr,      FALSE, kBuiltinRuntime, LinkClass},
    {"mdSprite",        "Geometry",       256, &CLSID_mdSprite,       nullptr,      FALSE, kBuiltinRuntime, mdSpriteClass},
    {"Particle",        "Geometry",       356, &CLSID_Particle,       nullptr,      FALSE, kBuiltinRuntime, ParticleClass},
    {"Camera",          "Geometry",       304, &CLSID_Camera,         nullptr,      FALSE, kBuiltinRuntime, CameraClass},
    {"Box",             "Geometry",       248, &CLSID_Box,            nullptr,      FALSE, kBuiltinRuntime, BoxClass},
    {"Poly",            "Geometry",       276, &CLSID_Poly,           nullptr,      FALSE, kBuiltinRuntime, PolyClass},
    {"Morph",           "Geometry",       248, &CLSID_Morph,          nullptr,      FALSE, kBuiltinRuntime, MorphClass},
    {"Behavior",        "Object",         60,  &CLSID_Behavior,       nullptr,      FALSE, kBuiltinRuntime, BehaviorClass},
    {"BeKey",           "Behavior",       64,  &CLSID_BeKey,          nullptr,      FALSE, kBuiltinRuntime, BeKeyClass},
    {"BeXform",         "BeKey",          84,  &CLSID_BeXform,        nullptr,      FALSE, kBuiltinRuntime, BeXformClass},
    {"BeSound",         "BeKey",          72,  &CLSID_BeSound,        nullptr,      FALSE, kBuiltinRuntime, BeSoundClass},
    {"BeTexture",       "BeKey",          68,  &CLSID_BeTexture,      nullptr,      FALSE, kBuiltinRuntime, BeTextureClass},
    {"BeCompound",      "BeKey",          68,  &CLSID_BeCompound,     nullptr,      FALSE, kBuiltinRuntime, BeCompoundClass},
    {"BeWarp",          "BeKey",          68,  &CLSID_BeWarp,         nullptr,      FALSE, kBuiltinRuntime, BeWarpClass},
    {"BeScript",        "BeKey",          72,  &CLSID_BeScript,       nullptr,      FALSE, kBuiltinRuntime, BeScriptClass},
    {"BeState",         "spHandle",       112, &CLSID_BeState,        nullptr,      FALSE, kBuiltinRuntime, BeStateClass},
    {"Material",        "Object",         48,  &CLSID_Material,       nullptr,      FALSE, kBuiltinRuntime, MaterialClass},
    {"Light",           "Geometry",       292, &CLSID_Light,          nullptr,      FALSE, kBuiltinRuntime, LightClass},
    {"World",           "Geometry",       252, &CLSID_World,          nullptr,      FALSE, kBuiltinRuntime, WorldClass},
    {"MultiuserWorld",  "World",          288, &CLSID_MultiuserWorld, nullptr,      FALSE, kBuiltinRuntime, MultiuserWorldClass},
    {"SubMap",          "Box",            260, &CLSID_SubMap,         nullptr,      FALSE, kBuiltinRuntime, SubMapClass},
    {"Proxy",           "Box",            260, &CLSID_Proxy,          nullptr,      FALSE, kBuiltinRuntime, ProxyClass},
    {"BeTask",          "Object",         56,  &CLSID_BeTask,         nullptr,      FALSE, kBuiltinRuntime, BeTaskClass},
    {"PolyEx",          "Poly",           276, &CLSID_PolyEx,         nullptr,      FALSE, kRuntime,        PolyExClass},
    {"WorldEx",         "World",          252, &CLSID_WorldEx,        nullptr,      FALSE, kRuntime,        WorldExClass},
    {"CameraEx",        "Camera",         304, &CLSID_CameraEx,       nullptr,      FALSE, kRuntime,        CameraExClass},
    {"FollowCam",       "CameraEx",       316, &CLSID_FollowCam,      nullptr,      FALSE, kRuntime,        FollowCamClass},
    {"Character",       "PolyEx",         276, &CLSID_Character,      nullptr,      FALSE, kRuntime,        CharacterClass},
    {"GenericWorld",    "WorldEx",        252, &CLSID_GenericWorld,   nullptr,      FALSE, kRuntime,        GenericWorldClass},
    {"CharacterTask",   "BeTask",         60,  &CLSID_CharacterTask,  nullptr,      FALSE, kRuntime,        CharacterTaskClass},
    {"BeCue",           "BeKey",          72,  &CLSID_BeCue,          nullptr,      FALSE, kBuiltinRuntime, BeCueClass},
    {"_Logo",           "Material",       56,  nullptr,               nullptr,      FALSE, kRuntime,        LogoClass},
    {"Wing",            "Geometry",       512, &CLSID_Wing,           nullptr,      FALSE, kBuiltinRuntime, WingClass},
    {"WingParticle",    "Wing",           572, &CLSID_WingParticle,   nullptr,      FALSE, kBuiltinRuntime, WingParticleClass},
    {"Transform",       "Geometry",       364, &CLSID_Transform,      nullptr,      FALSE, kBuiltinRuntime, TransformClass},
    {"Ground",          "Geometry",       256, &CLSID_Ground,         nullptr,      FALSE, kBuiltinRuntime, GroundClass},
    {"Deformer",        "Geometry",       248, &CLSID_Deformer,       nullptr,      FALSE, kBuiltinRuntime, DeformerClass},
    {"Skindef",         "Deformer",       328, &CLSID_Skindef,        nullptr,      FALSE, kBuiltinRuntime, SkindefClass},
    {"GeoConstraint",   "PolyEx",         324, &CLSID_GeoConstraint,  nullptr,      FALSE, kRuntime,        GeoConstraintClass},
    {"IKEffector",      "GeoConstraint",  336, &CLSID_IKEffector,     nullptr,      FALSE, kRuntime,        IKEffectorClass},
    {"LinkConstraint",  "Link",           400, &CLSID_LinkConstraint, nullptr,      FALSE, kRuntime,        LinkConstraintClass},
    {"IKLink",          "LinkConstraint", 412, &CLSID_IKLink,         nullptr,      FALSE, kRuntime,        IKLinkClass},
    {"PedBase",         "Box",            248, &CLSID_PedBase,        nullptr,      FALSE, kRuntime,        PedBaseClass},
    {"BiPed",           "PedBase",        884, &CLSID_BiPed,          nullptr,      FALSE, kRuntime,        BiPedClass},
};
// clang-format on

const spConfiguration& SceneConfiguration() {
  // Built on the first call, which also builds the factory table it points to. That table is a
  // static of its own, so the pointer stays good. RegisterSceneClasses is only stored here; no
  // class is added until it is called with a host.
  static const spConfiguration configuration = {.factories = &SceneFactoryTable(),
                                                .RegisterClasses = RegisterSceneClasses};
  return configuration;
}

// The sound service's reader of a track object's place: a live geometry's
// world position (the translation row of its world transform).
BOOL GeometryTrackPosition(spInstance* host, spHandle* track, REAL* position) {
  // The class check must come before the cast below: the track arrives as a plain spHandle, and
  // absMat exists only in a Geometry. On FALSE the position is left untouched, so a caller must
  // not read it then.
  if (!SoundIsObjectOf(host, track, SoundGeometryClass(host))) return FALSE;
  // Rows count from 0, so this is the fourth. The pointer leads into the geometry's own matrix,
  // which is read as it stands; nothing here brings it up to date first.
  const REAL* at = static_cast<Geometry*>(track)->absMat.Row(3);
  // The caller provides room for three REALs. A geometry whose row 3 begins 2, 0, -5 yields
  // exactly those three numbers; the row's remaining element is not passed on.
  position[0] = at[0];
  position[1] = at[1];
  position[2] = at[2];
  return TRUE;
}

}  // namespace

spClassRows SceneClassRows() {
  // The count follows the array, so a new row needs no other change here. The division works only
  // because kSceneRows is a true array in this scope; through a pointer it would give a wrong
  // count.
  return {kSceneRows, static_cast<INT32>(sizeof(kSceneRows) / sizeof(kSceneRows[0]))};
}

// Writes the one slot indexed by spSvcPHYS, replacing whatever it held, and leaves the other
// services as they were. The table must exist already, since t is not checked.
void AddSceneFactories(spFactoryTable* t) { t->factory[spSvcPHYS] = CreatePhysSvc; }

const spFactoryTable& SceneFactoryTable() {
  static const spFactoryTable table = [] {
    // A copy by value: adding physics changes this table and not the media layer's, which programs
    // without the scene layer can go on using.
    spFactoryTable t = MediaFactoryTable();
    AddSceneFactories(&t);
    return t;
  }();
  return table;
}

void AddSceneClasses(spInstance* host) {
  // The layers below come first because rows here name superclasses that are not in this table,
  // such as Object and spHandle.
  AddMediaClasses(host);
  // Within the table, a superclass listed there stands above its subclasses: Camera, then
  // CameraEx, then FollowCam. Keep that order when adding a row.
  AddClassRows(host, SceneClassRows());
}

void RegisterSceneClasses(spInstance* host) {
  AddSceneClasses(host);
  // Comes last, so that the scene's classes and those below are already in the host's table when
  // the layouts are loaded. A caller with further classes to add can use AddSceneClasses and load
  // the layouts itself afterwards.
  LoadProgramClassLayouts(host);
}

void InstallSceneLayer() {
  // This accessor is called at once and its result handed over, whereas the two hooks below pass
  // the functions themselves, to be called later.
  SetInetStreamBehaviorAccess(InetStreamBehaviors());  // kernel: the stream target's behaviours
  // The reader is local to this file, so this pointer is the way the sound code reaches it,
  // without having to know Geometry's layout.
  SetWaveTrackPositionReader(GeometryTrackPosition);   // media: a track object's place
  SetPolyLinkDisplay(LinkPolyDisplay);                 // scene: a mesh's links skinned into its polys
}

void InstallSceneConfiguration() {
  // Passes the address of a static, so it stays valid after this function returns. Evaluating the
  // argument also builds the factory table, the media layer's part included, before the hooks
  // below are installed.
  SetConfiguration(&SceneConfiguration());
  InstallScriptLayer();
  InstallMediaLayer();
  // The hooks go in from the lowest layer up. A program with its own configuration can call
  // InstallSceneLayer alone, but must then install the script and media layers itself.
  InstallSceneLayer();
}
