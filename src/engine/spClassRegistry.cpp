// The registration list of the authoring configuration and the placeholder
// descriptors of the classes whose modules come later.
//
// Instance sizes: those of the classes' own declarations where stated, else
// summed from their field tables (4 bytes per handle, word or REAL):
// Behavior and its tracks, BeState, BeTask, CharacterTask,
// frObject,
// auObject, auGeometry, auLayer, auBehavior, auBeXform, auBeWarp and the
// builder items. Extension classes without fields of their own take their
// superclass's size, and so do the authoring units whose own fields are not
// counted here: each unit's module states its size when it takes its row.
#include "engine/spClassRegistry.h"

#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "builder/blPhoneme.h"
#include "core/files/Document.h"
#include "core/files/Package.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/auClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spInstance.h"
#include "core/net/InetStream.h"
#include "core/objects/ModelArray.h"
#include "core/objects/ObjArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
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
#include "core/sound/Phoneme.h"
#include "core/sound/Sound.h"
#include "core/texture/rnTexMap.h"
#include "frame/auScript.h"
#include "script/Script.h"
#include "script/scSymbol.h"
#include "view/cvRenderView.h"

namespace {

constexpr UINT32 kBuiltinRuntime = spfBuiltin | spfRuntime;
constexpr UINT32 kRuntime = spfRuntime;
constexpr UINT32 kBuiltin = spfBuiltin;

// The texture map's descriptor is of its own kind; the row wants the base.
spClass* TexMapRegistryDescriptor() { return rnTexMapClassDesc(); }

// clang-format off
const spClassEntry kClassList[] = {
    // name             superclass        size identifier             edits         var    flags            descriptor
    // 1. built-in, run-time layout
    {"spHandle",        "",               4,   &CLSID_spHandle,       nullptr,      FALSE, kBuiltinRuntime, spHandleClass},
    {"Object",          "spHandle",       40,  &CLSID_Object,         nullptr,      FALSE, kBuiltinRuntime, ObjectClass},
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
    {"Sound",           "Object",         60,  &CLSID_Sound,          nullptr,      FALSE, kBuiltinRuntime, SoundClass},
    {"Script",          "Object",         44,  &CLSID_Script,         nullptr,      FALSE, kBuiltinRuntime, ScriptClass},
    {"Package",         "Object",         60,  &CLSID_Package,        nullptr,      FALSE, kBuiltinRuntime, PackageClass},
    {"Document",        "Object",         52,  &CLSID_Document,       nullptr,      FALSE, kBuiltinRuntime, DocumentClass},
    {"Light",           "Geometry",       292, &CLSID_Light,          nullptr,      FALSE, kBuiltinRuntime, LightClass},
    {"World",           "Geometry",       252, &CLSID_World,          nullptr,      FALSE, kBuiltinRuntime, WorldClass},
    {"MultiuserWorld",  "World",          288, &CLSID_MultiuserWorld, nullptr,      FALSE, kBuiltinRuntime, MultiuserWorldClass},
    {"uArray",          "spHandle",       12,  &CLSID_uArray,         nullptr,      TRUE,  kBuiltinRuntime, uArrayClassDesc},
    {"StrTable",        "spHandle",       8,   &CLSID_StrTable,       nullptr,      TRUE,  kBuiltinRuntime, StrTableClassDesc},
    {"spObjRefTable",   "uArray",         12,  &CLSID_spObjRefTable,  nullptr,      TRUE,  kBuiltinRuntime, spObjRefTableClassDesc},
    {"ModelArray",      "uArray",         12,  &CLSID_ModelArray,     nullptr,      TRUE,  kBuiltinRuntime, ModelArrayClassDesc},
    {"rnTexMap",        "spHandle",       28,  &CLSID_rnTexMap,       nullptr,      TRUE,  kBuiltinRuntime, TexMapRegistryDescriptor},
    {"cvRender",        "spHandle",       376, &CLSID_cvRender,       nullptr,      FALSE, kBuiltinRuntime, cvRenderClass},
    {"scSymbol",        "spHandle",       20,  nullptr,               nullptr,      TRUE,  kBuiltinRuntime, scSymbolClassDesc},
    {"Bytecode",        "spHandle",       92,  nullptr,               nullptr,      TRUE,  kBuiltinRuntime, BytecodeClassDesc},
    {"Debugcode",       "spHandle",       20,  nullptr,               nullptr,      TRUE,  kBuiltinRuntime, DebugcodeClassDesc},
    {"InetStream",      "spHandle",       156, &CLSID_InetStream,     nullptr,      FALSE, kBuiltinRuntime, InetStreamClass},
    {"SubMap",          "Box",            260, &CLSID_SubMap,         nullptr,      FALSE, kBuiltinRuntime, SubMapClass},
    {"Proxy",           "Box",            260, &CLSID_Proxy,          nullptr,      FALSE, kBuiltinRuntime, ProxyClass},
    {"BeTask",          "Object",         56,  &CLSID_BeTask,         nullptr,      FALSE, kBuiltinRuntime, BeTaskClass},
    // 2. run-time layout only (extension classes)
    {"PolyEx",          "Poly",           276, &CLSID_PolyEx,         nullptr,      FALSE, kRuntime,        PolyExClass},
    {"WorldEx",         "World",          252, &CLSID_WorldEx,        nullptr,      FALSE, kRuntime,        WorldExClass},
    {"CameraEx",        "Camera",         304, &CLSID_CameraEx,       nullptr,      FALSE, kRuntime,        CameraExClass},
    {"FollowCam",       "CameraEx",       316, &CLSID_FollowCam,      nullptr,      FALSE, kRuntime,        FollowCamClass},
    {"Character",       "PolyEx",         276, &CLSID_Character,      nullptr,      FALSE, kRuntime,        CharacterClass},
    {"GenericWorld",    "WorldEx",        252, &CLSID_GenericWorld,   nullptr,      FALSE, kRuntime,        GenericWorldClass},
    {"CharacterTask",   "BeTask",         60,  &CLSID_CharacterTask,  nullptr,      FALSE, kRuntime,        CharacterTaskClass},
    // 3. built-in, run-time layout
    {"BeCue",           "BeKey",          72,  &CLSID_BeCue,          nullptr,      FALSE, kBuiltinRuntime, BeCueClass},
    // 4. run-time layout only
    {"_Logo",           "Material",       56,  nullptr,               nullptr,      FALSE, kRuntime,        LogoClass},
    // 5. built-in, run-time layout
    {"Wing",            "Geometry",       512, &CLSID_Wing,           nullptr,      FALSE, kBuiltinRuntime, WingClass},
    {"Phoneme",         "Object",         52,  &CLSID_Phoneme,        nullptr,      FALSE, kBuiltinRuntime, PhonemeClass},
    {"WingParticle",    "Wing",           572, &CLSID_WingParticle,   nullptr,      FALSE, kBuiltinRuntime, WingParticleClass},
    {"Transform",       "Geometry",       364, &CLSID_Transform,      nullptr,      FALSE, kBuiltinRuntime, TransformClass},
    {"Ground",          "Geometry",       256, &CLSID_Ground,         nullptr,      FALSE, kBuiltinRuntime, GroundClass},
    {"Deformer",        "Geometry",       248, &CLSID_Deformer,       nullptr,      FALSE, kBuiltinRuntime, DeformerClass},
    {"Skindef",         "Deformer",       328, &CLSID_Skindef,        nullptr,      FALSE, kBuiltinRuntime, SkindefClass},
    // 6. run-time layout only (extension classes)
    {"GeoConstraint",   "PolyEx",         324, &CLSID_GeoConstraint,  nullptr,      FALSE, kRuntime,        GeoConstraintClass},
    {"IKEffector",      "GeoConstraint",  336, &CLSID_IKEffector,     nullptr,      FALSE, kRuntime,        IKEffectorClass},
    {"LinkConstraint",  "Link",           400, &CLSID_LinkConstraint, nullptr,      FALSE, kRuntime,        LinkConstraintClass},
    {"IKLink",          "LinkConstraint", 412, &CLSID_IKLink,         nullptr,      FALSE, kRuntime,        IKLinkClass},
    {"PedBase",         "Box",            248, &CLSID_PedBase,        nullptr,      FALSE, kRuntime,        PedBaseClass},
    {"BiPed",           "PedBase",        884, &CLSID_BiPed,          nullptr,      FALSE, kRuntime,        BiPedClass},
    // 7. built-in only: authoring frame, units, builder
    {"frObject",        "spHandle",       16,  nullptr,               nullptr,      FALSE, kBuiltin,        nullptr},
    {"auObject",        "frObject",       20,  nullptr,               "Object",     FALSE, kBuiltin,        nullptr},
    {"auGeometry",      "auObject",       284, nullptr,               "Geometry",   FALSE, kBuiltin,        nullptr},
    {"auLink",          "auGeometry",     284, nullptr,               "Link",       FALSE, kBuiltin,        nullptr},
    {"auSprite",        "auGeometry",     284, nullptr,               "mdSprite",   FALSE, kBuiltin,        nullptr},
    {"auParticle",      "auGeometry",     284, nullptr,               "Particle",   FALSE, kBuiltin,        nullptr},
    {"auActBox",        "auGeometry",     284, nullptr,               "Box",        FALSE, kBuiltin,        nullptr},
    {"auMaqBox",        "auActBox",       284, nullptr,               "Box",        FALSE, kBuiltin,        nullptr},
    {"auPolyBase",      "auGeometry",     284, nullptr,               "Geometry",   FALSE, kBuiltin,        nullptr},
    {"auPoly",          "auPolyBase",     284, nullptr,               "Poly",       FALSE, kBuiltin,        nullptr},
    {"auRnView",        "auGeometry",     284, nullptr,               "Camera",     FALSE, kBuiltin,        nullptr},
    {"auMorph",         "auGeometry",     284, nullptr,               "Morph",      FALSE, kBuiltin,        nullptr},
    {"auWing",          "auPolyBase",     284, nullptr,               "Wing",       FALSE, kBuiltin,        nullptr},
    {"auSubMap",        "auActBox",       284, nullptr,               "SubMap",     FALSE, kBuiltin,        nullptr},
    {"auGround",        "auGeometry",     284, nullptr,               "Ground",     FALSE, kBuiltin,        nullptr},
    {"auTransform",     "auGeometry",     284, nullptr,               "Transform",  FALSE, kBuiltin,        nullptr},
    {"auDeformer",      "auGeometry",     284, nullptr,               "Deformer",   FALSE, kBuiltin,        nullptr},
    {"auSkindef",       "auDeformer",     284, nullptr,               "Skindef",    FALSE, kBuiltin,        nullptr},
    {"auBehavior",      "auObject",       40,  nullptr,               "Behavior",   FALSE, kBuiltin,        nullptr},
    {"auBeKey",         "auBehavior",     40,  nullptr,               "Behavior",   FALSE, kBuiltin,        nullptr},
    {"auBeXform",       "auBeKey",        88,  nullptr,               "BeXform",    FALSE, kBuiltin,        nullptr},
    {"auBeSound",       "auBeKey",        40,  nullptr,               "BeSound",    FALSE, kBuiltin,        nullptr},
    {"auBeTexture",     "auBeKey",        40,  nullptr,               "BeTexture",  FALSE, kBuiltin,        nullptr},
    {"auBeCompound",    "auBeKey",        40,  nullptr,               "BeCompound", FALSE, kBuiltin,        nullptr},
    {"auBeWarp",        "auBeKey",        44,  nullptr,               "BeWarp",     FALSE, kBuiltin,        nullptr},
    {"auBeScript",      "auBeKey",        40,  nullptr,               "BeScript",   FALSE, kBuiltin,        nullptr},
    {"auBeCue",         "auBeKey",        40,  nullptr,               "BeCue",      FALSE, kBuiltin,        nullptr},
    {"auMaterial",      "auObject",       20,  nullptr,               "Material",   FALSE, kBuiltin,        nullptr},
    {"auModel",         "auGeometry",     284, nullptr,               "Geometry",   FALSE, kBuiltin,        nullptr},
    {"ObjArray",        "uArray",         12,  nullptr,               nullptr,      TRUE,  kBuiltin,        ObjArrayClassDesc},
    {"auSound",         "auObject",       20,  nullptr,               "Sound",      FALSE, kBuiltin,        nullptr},
    {"auScript",        "auObject",       24,  nullptr,               "Script",     FALSE, kBuiltin,        auScriptClass},
    {"auGroup",         "auGeometry",     284, nullptr,               "Geometry",   FALSE, kBuiltin,        nullptr},
    {"auBBox",          "auPoly",         284, nullptr,               "Poly",       FALSE, kBuiltin,        nullptr},
    {"auLight",         "auGeometry",     284, nullptr,               "Light",      FALSE, kBuiltin,        nullptr},
    {"dgRnView",        "auRnView",       284, nullptr,               "Camera",     FALSE, kBuiltin,        nullptr},
    {"dgRnCamera",      "dgRnView",       284, nullptr,               "Camera",     FALSE, kBuiltin,        nullptr},
    {"auLayer",         "auObject",       28,  nullptr,               "Object",     FALSE, kBuiltin,        nullptr},
    {"IKGeom",          "auGeometry",     284, nullptr,               "Geometry",   FALSE, kBuiltin,        nullptr},
    {"auProxy",         "auActBox",       284, nullptr,               "Proxy",      FALSE, kBuiltin,        nullptr},
    {"auBeTask",        "auObject",       20,  nullptr,               "BeTask",     FALSE, kBuiltin,        nullptr},
    {"auPhoneme",       "auObject",       20,  nullptr,               "Phoneme",    FALSE, kBuiltin,        nullptr},
    {"DigiModel",       "auModel",        284, nullptr,               "World",      FALSE, kBuiltin,        nullptr},
    {"auCube",          "auPoly",         284, nullptr,               "Poly",       FALSE, kBuiltin,        nullptr},
    {"auCursor3",       "auPoly",         284, nullptr,               "Poly",       FALSE, kBuiltin,        nullptr},
    {"blObject",        "frObject",       56,  nullptr,               nullptr,      FALSE, kBuiltin,        blObjectClass},
    {"blGroup",         "blObject",       56,  nullptr,               nullptr,      FALSE, kBuiltin,        blGroupClass},
    {"blBehavior",      "blObject",       64,  nullptr,               nullptr,      FALSE, kBuiltin,        nullptr},
    {"blDoc",           "blObject",       160, nullptr,               nullptr,      FALSE, kBuiltin,        blDocClass},
    {"blGeometry",      "blObject",       56,  nullptr,               nullptr,      FALSE, kBuiltin,        nullptr},
    {"blMaterial",      "blObject",       88,  nullptr,               nullptr,      FALSE, kBuiltin,        nullptr},
    {"blMaterialIndex", "spHandle",       12,  nullptr,               nullptr,      FALSE, kBuiltin,        nullptr},
    {"blPackage",       "blObject",       100, nullptr,               nullptr,      FALSE, kBuiltin,        blPackageClass},
    {"blSound",         "blObject",       72,  nullptr,               nullptr,      FALSE, kBuiltin,        nullptr},
    {"blScript",        "blObject",       72,  nullptr,               nullptr,      FALSE, kBuiltin,        nullptr},
    {"blBeTask",        "blObject",       56,  nullptr,               nullptr,      FALSE, kBuiltin,        nullptr},
    {"blFile",          "spHandle",       8,   nullptr,               nullptr,      FALSE, kBuiltin,        nullptr},
    {"blPhoneme",       "blObject",       56,  nullptr,               nullptr,      FALSE, kBuiltin,        blPhonemeClass},
};
// clang-format on
constexpr INT32 kClassCount = static_cast<INT32>(sizeof(kClassList) / sizeof(kClassList[0]));

// A descriptor made from a row, sharing spHandle's method table.
spClass* MakePlaceholder(const spClassEntry& e) {
  const void* methods = spHandleClass()->MethodTable();
  if (e.engineClass) return auClass::Create(methods, e.name, e.superName, e.engineClass, e.instanceSize);
  if (!e.variable) return spClass::Create(methods, e.name, e.superName, e.instanceSize, e.guid);
  auto* cls = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
  spClass::ConstructVariable(cls, spClass::Methods(), NewMethodVariable(methods), e.name, e.superName,
                             e.instanceSize, e.guid);
  return cls;
}

}  // namespace

const spClassEntry* AuthoringClassList(INT32* count) {
  if (count) *count = kClassCount;
  return kClassList;
}

spClass* AuthoringClassDescriptor(INT32 index) {
  static spClass* made[kClassCount];
  if (index < 0 || index >= kClassCount) return nullptr;
  const spClassEntry& e = kClassList[index];
  if (e.descriptor) return e.descriptor();
  if (!made[index]) made[index] = MakePlaceholder(e);
  return made[index];
}

void RegisterAuthoringClasses(spInstance* host) {
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  if (!table) return;
  for (INT32 i = 0; i < kClassCount; ++i) {
    spClass* cls = AuthoringClassDescriptor(i);
    cls->flags |= kClassList[i].flags;
    table->vtbl->AddClass(table, cls);
  }
  // The program's compiled layout records (its 'Info' resource, made from
  // the engine's declarations at build time) give the kernel classes their
  // reference fields before any symbol table is loaded. A program built
  // without them (the compiler that makes them) builds them from the
  // declarations it compiles.
  if (spClassTable::HasInfoResource(host)) table->vtbl->LoadInfoResource(table, host->pool);
}
