// The composition root's registration list: the engine's registration
// order, joining the rows each layer keeps (script/ScriptConfiguration.h,
// core/render/RenderConfiguration.h, core/sound/MediaConfiguration.h,
// core/scene/SceneConfiguration.h) with the root's own rows, and the
// placeholder descriptors of the classes whose modules come later.
//
// The root's own rows: the kernel's classes as the whole engine registers
// them, the render view and the authoring frame, units and builder.
//
// Every authoring-unit class has an auClass row whose engine class the
// class table resolves by name. The units not built yet take auObject's
// table, auGeometry's below auGeometry, or auActBox's, auModel's,
// auPoly's or auPolyBase's below those; auGeometry, auGroup, auActBox,
// auPolyBase, auPoly, auLayer, auMaterial, auModel, auProxy, auRnView,
// dgRnView, dgRnCamera, auGround and auScript have their own descriptors.
//
// The key-track units not built yet take auBeKey's table; auBehavior,
// auBeKey, auBeXform, auBeSound, auBeScript, auBeTexture, auBeCue,
// auBeCompound and auBeWarp have their own descriptors, as has the task
// unit auBeTask.
//
// Instance sizes: those of the classes' own declarations where stated, else
// summed from their field tables (4 bytes per handle, word or REAL):
// frObject, auObject, auGeometry, auLayer, auBehavior, auBeXform, auBeSound,
// auBeWarp and the builder items. The authoring units whose own fields are not
// counted here take their superclass's size: each unit's module states its
// size when it takes its row.
#include "engine/spClassRegistry.h"

#include <array>
#include <cstring>

#include "builder/blBeTask.h"
#include "builder/blBehavior.h"
#include "builder/blDoc.h"
#include "builder/blFile.h"
#include "builder/blGeometry.h"
#include "builder/blGroup.h"
#include "builder/blMaterial.h"
#include "builder/blMaterialIndex.h"
#include "builder/blPackage.h"
#include "builder/blPhoneme.h"
#include "builder/blScript.h"
#include "builder/blSound.h"
#include "core/files/Document.h"
#include "core/files/Package.h"
#include "core/kernel/auClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandle.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/ObjArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/render/RenderConfiguration.h"
#include "core/scene/SceneConfiguration.h"
#include "core/sound/MediaConfiguration.h"
#include "frame/DigiModel.h"
#include "frame/IKGeom.h"
#include "frame/auActBox.h"
#include "frame/auBBox.h"
#include "frame/auBeCompound.h"
#include "frame/auBeCue.h"
#include "frame/auBeKey.h"
#include "frame/auBeScript.h"
#include "frame/auBeSound.h"
#include "frame/auBeTask.h"
#include "frame/auBeTexture.h"
#include "frame/auBeWarp.h"
#include "frame/auBeXform.h"
#include "frame/auCube.h"
#include "frame/auCursor3.h"
#include "frame/auDeformer.h"
#include "frame/auGeometry.h"
#include "frame/auGroup.h"
#include "frame/auLayer.h"
#include "frame/auLight.h"
#include "frame/auLink.h"
#include "frame/auMaqBox.h"
#include "frame/auMaterial.h"
#include "frame/auModel.h"
#include "frame/auMorph.h"
#include "frame/auObject.h"
#include "frame/auParticle.h"
#include "frame/auPhoneme.h"
#include "frame/auPoly.h"
#include "frame/auPolyBase.h"
#include "frame/auProxy.h"
#include "frame/auRnView.h"
#include "frame/auScript.h"
#include "frame/auSound.h"
#include "frame/auSprite.h"
#include "frame/auSubMap.h"
#include "frame/auWing.h"
#include "frame/frObjectClass.h"
#include "script/ScriptConfiguration.h"
#include "view/cvRenderView.h"

namespace {

constexpr UINT32 kBuiltinRuntime = spfBuiltin | spfRuntime;
constexpr UINT32 kBuiltin = spfBuiltin;

// clang-format off
const spClassEntry kRootRows[] = {
    // name             superclass        size identifier             edits         var    flags            descriptor
    {"spHandle",        "",               4,   &CLSID_spHandle,       nullptr,      FALSE, kBuiltinRuntime, spHandleClass},
    {"Object",          "spHandle",       40,  &CLSID_Object,         nullptr,      FALSE, kBuiltinRuntime, ObjectClass},
    {"Package",         "Object",         60,  &CLSID_Package,        nullptr,      FALSE, kBuiltinRuntime, PackageClass},
    {"Document",        "Object",         52,  &CLSID_Document,       nullptr,      FALSE, kBuiltinRuntime, DocumentClass},
    {"uArray",          "spHandle",       12,  &CLSID_uArray,         nullptr,      TRUE,  kBuiltinRuntime, uArrayClassDesc},
    {"StrTable",        "spHandle",       8,   &CLSID_StrTable,       nullptr,      TRUE,  kBuiltinRuntime, StrTableClassDesc},
    {"spObjRefTable",   "uArray",         12,  &CLSID_spObjRefTable,  nullptr,      TRUE,  kBuiltinRuntime, spObjRefTableClassDesc},
    {"ModelArray",      "uArray",         12,  &CLSID_ModelArray,     nullptr,      TRUE,  kBuiltinRuntime, ModelArrayClassDesc},
    {"cvRender",        "spHandle",       376, &CLSID_cvRender,       nullptr,      FALSE, kBuiltinRuntime, cvRenderClass},
    {"frObject",        "spHandle",       16,  nullptr,               nullptr,      FALSE, kBuiltin,        frObjectClassAsClass},
    {"auObject",        "frObject",       20,  nullptr,               "Object",     FALSE, kBuiltin,        nullptr},
    {"auGeometry",      "auObject",       284, nullptr,               "Geometry",   FALSE, kBuiltin,        auGeometryClass},
    {"auLink",          "auGeometry",     356, nullptr,               "Link",       FALSE, kBuiltin,        auLinkClass},
    {"auSprite",        "auGeometry",     284, nullptr,               "mdSprite",   FALSE, kBuiltin,        auSpriteClass},
    {"auParticle",      "auGeometry",     376, nullptr,               "Particle",   FALSE, kBuiltin,        auParticleClass},
    {"auActBox",        "auGeometry",     388, nullptr,               "Box",        FALSE, kBuiltin,        auActBoxClass},
    {"auMaqBox",        "auActBox",       392, nullptr,               "Box",        FALSE, kBuiltin,        auMaqBoxClass},
    {"auPolyBase",      "auGeometry",     320, nullptr,               "Geometry",   FALSE, kBuiltin,        auPolyBaseClass},
    {"auPoly",          "auPolyBase",     336, nullptr,               "Poly",       FALSE, kBuiltin,        auPolyClass},
    {"auRnView",        "auGeometry",     300, nullptr,               "Camera",     FALSE, kBuiltin,        auRnViewClass},
    {"auMorph",         "auGeometry",     284, nullptr,               "Morph",      FALSE, kBuiltin,        auMorphClass},
    {"auWing",          "auPolyBase",     332, nullptr,               "Wing",       FALSE, kBuiltin,        auWingClass},
    {"auSubMap",        "auActBox",       388, nullptr,               "SubMap",     FALSE, kBuiltin,        auSubMapClass},
    {"auGround",        "auGeometry",     284, nullptr,               "Ground",     FALSE, kBuiltin,        auGroundClass},
    {"auTransform",     "auGeometry",     284, nullptr,               "Transform",  FALSE, kBuiltin,        auTransformClass},
    {"auDeformer",      "auGeometry",     284, nullptr,               "Deformer",   FALSE, kBuiltin,        auDeformerClass},
    {"auSkindef",       "auDeformer",     284, nullptr,               "Skindef",    FALSE, kBuiltin,        auSkindefClass},
    {"auBehavior",      "auObject",       40,  nullptr,               "Behavior",   FALSE, kBuiltin,        auBehaviorClass},
    {"auBeKey",         "auBehavior",     40,  nullptr,               "Behavior",   FALSE, kBuiltin,        auBeKeyClass},
    {"auBeXform",       "auBeKey",        88,  nullptr,               "BeXform",    FALSE, kBuiltin,        auBeXformClass},
    {"auBeSound",       "auBeKey",        44,  nullptr,               "BeSound",    FALSE, kBuiltin,        auBeSoundClass},
    {"auBeTexture",     "auBeKey",        40,  nullptr,               "BeTexture",  FALSE, kBuiltin,        auBeTextureClass},
    {"auBeCompound",    "auBeKey",        40,  nullptr,               "BeCompound", FALSE, kBuiltin,        auBeCompoundClass},
    {"auBeWarp",        "auBeKey",        44,  nullptr,               "BeWarp",     FALSE, kBuiltin,        auBeWarpClass},
    {"auBeScript",      "auBeKey",        40,  nullptr,               "BeScript",   FALSE, kBuiltin,        auBeScriptClass},
    {"auBeCue",         "auBeKey",        40,  nullptr,               "BeCue",      FALSE, kBuiltin,        auBeCueClass},
    {"auMaterial",      "auObject",       56,  nullptr,               "Material",   FALSE, kBuiltin,        auMaterialClass},
    {"auModel",         "auGeometry",     360, nullptr,               "Geometry",   FALSE, kBuiltin,        auModelClass},
    {"ObjArray",        "uArray",         12,  nullptr,               nullptr,      TRUE,  kBuiltin,        ObjArrayClassDesc},
    {"auSound",         "auObject",       24,  nullptr,               "Sound",      FALSE, kBuiltin,        auSoundClass},
    {"auScript",        "auObject",       24,  nullptr,               "Script",     FALSE, kBuiltin,        auScriptClass},
    {"auGroup",         "auGeometry",     284, nullptr,               "Geometry",   FALSE, kBuiltin,        auGroupClass},
    {"auBBox",          "auPoly",         344, nullptr,               "Poly",       FALSE, kBuiltin,        auBBoxClass},
    {"auLight",         "auGeometry",     284, nullptr,               "Light",      FALSE, kBuiltin,        auLightClass},
    {"dgRnView",        "auRnView",       300, nullptr,               "Camera",     FALSE, kBuiltin,        dgRnViewClass},
    {"dgRnCamera",      "dgRnView",       300, nullptr,               "Camera",     FALSE, kBuiltin,        dgRnCameraClass},
    {"auLayer",         "auObject",       28,  nullptr,               "Object",     FALSE, kBuiltin,        auLayerClass},
    {"IKGeom",          "auGeometry",     296, nullptr,               "Geometry",   FALSE, kBuiltin,        IKGeomClass},
    {"auProxy",         "auActBox",       388, nullptr,               "Proxy",      FALSE, kBuiltin,        auProxyClass},
    {"auBeTask",        "auObject",       20,  nullptr,               "BeTask",     FALSE, kBuiltin,        auBeTaskClass},
    {"auPhoneme",       "auObject",       20,  nullptr,               "Phoneme",    FALSE, kBuiltin,        auPhonemeClass},
    {"DigiModel",       "auModel",        388, nullptr,               "World",      FALSE, kBuiltin,        DigiModelClass},
    {"auCube",          "auPoly",         336, nullptr,               "Poly",       FALSE, kBuiltin,        auCubeClass},
    {"auCursor3",       "auPoly",         336, nullptr,               "Poly",       FALSE, kBuiltin,        auCursor3Class},
    {"blObject",        "frObject",       56,  nullptr,               nullptr,      FALSE, kBuiltin,        blObjectClass},
    {"blGroup",         "blObject",       56,  nullptr,               nullptr,      FALSE, kBuiltin,        blGroupClass},
    {"blBehavior",      "blObject",       64,  nullptr,               nullptr,      FALSE, kBuiltin,        blBehaviorClass},
    {"blDoc",           "blObject",       160, nullptr,               nullptr,      FALSE, kBuiltin,        blDocClass},
    {"blGeometry",      "blObject",       56,  nullptr,               nullptr,      FALSE, kBuiltin,        blGeometryClass},
    {"blMaterial",      "blObject",       88,  nullptr,               nullptr,      FALSE, kBuiltin,        blMaterialClass},
    {"blMaterialIndex", "spHandle",       12,  nullptr,               nullptr,      FALSE, kBuiltin,        blMaterialIndexClass},
    {"blPackage",       "blObject",       100, nullptr,               nullptr,      FALSE, kBuiltin,        blPackageClass},
    {"blSound",         "blObject",       72,  nullptr,               nullptr,      FALSE, kBuiltin,        blSoundClass},
    {"blScript",        "blObject",       72,  nullptr,               nullptr,      FALSE, kBuiltin,        blScriptClass},
    {"blBeTask",        "blObject",       56,  nullptr,               nullptr,      FALSE, kBuiltin,        blBeTaskClass},
    {"blFile",          "spHandle",       8,   nullptr,               nullptr,      FALSE, kBuiltin,        blFileClass},
    {"blPhoneme",       "blObject",       56,  nullptr,               nullptr,      FALSE, kBuiltin,        blPhonemeClass},
};

// The engine's registration order, in its registration groups. The class
// table's indices and the order the program's layout records ('Info') follow
// come from it: a row goes where its class has always gone.
const CHAR* const kRegistrationOrder[] = {
    // 1. built-in, run-time layout
    "spHandle", "Object", "Geometry", "Link", "mdSprite", "Particle", "Camera", "Box", "Poly", "Morph",
    "Behavior", "BeKey", "BeXform", "BeSound", "BeTexture", "BeCompound", "BeWarp", "BeScript", "BeState",
    "Material", "Sound", "Script", "Package", "Document", "Light", "World", "MultiuserWorld", "uArray",
    "StrTable", "spObjRefTable", "ModelArray", "rnTexMap", "cvRender", "scSymbol", "Bytecode", "Debugcode",
    "InetStream", "SubMap", "Proxy", "BeTask",
    // 2. run-time layout only (extension classes)
    "PolyEx", "WorldEx", "CameraEx", "FollowCam", "Character", "GenericWorld", "CharacterTask",
    // 3. built-in, run-time layout
    "BeCue",
    // 4. run-time layout only
    "_Logo",
    // 5. built-in, run-time layout
    "Wing", "Phoneme", "WingParticle", "Transform", "Ground", "Deformer", "Skindef",
    // 6. run-time layout only (extension classes)
    "GeoConstraint", "IKEffector", "LinkConstraint", "IKLink", "PedBase", "BiPed",
    // 7. built-in only: authoring frame, units, builder
    "frObject", "auObject", "auGeometry", "auLink", "auSprite", "auParticle", "auActBox", "auMaqBox",
    "auPolyBase", "auPoly", "auRnView", "auMorph", "auWing", "auSubMap", "auGround", "auTransform",
    "auDeformer", "auSkindef", "auBehavior", "auBeKey", "auBeXform", "auBeSound", "auBeTexture",
    "auBeCompound", "auBeWarp", "auBeScript", "auBeCue", "auMaterial", "auModel", "ObjArray", "auSound",
    "auScript", "auGroup", "auBBox", "auLight", "dgRnView", "dgRnCamera", "auLayer", "IKGeom", "auProxy",
    "auBeTask", "auPhoneme", "DigiModel", "auCube", "auCursor3", "blObject", "blGroup", "blBehavior",
    "blDoc", "blGeometry", "blMaterial", "blMaterialIndex", "blPackage", "blSound", "blScript", "blBeTask",
    "blFile", "blPhoneme",
};
// clang-format on
constexpr INT32 kClassCount = static_cast<INT32>(sizeof(kRegistrationOrder) / sizeof(kRegistrationOrder[0]));

// Every layer's rows and the root's, each found by its name in the order.
const std::array<spClassEntry, kClassCount>& JoinedRows() {
  static const std::array<spClassEntry, kClassCount> joined = [] {
    const spClassRows parts[] = {
        {kRootRows, static_cast<INT32>(sizeof(kRootRows) / sizeof(kRootRows[0]))},
        KernelStreamClassRows(),
        ScriptClassRows(),
        RenderClassRows(),
        SoundClassRows(),
        SceneClassRows(),
    };
    std::array<spClassEntry, kClassCount> rows{};
    for (INT32 i = 0; i < kClassCount; ++i)
      for (const spClassRows& part : parts)
        for (INT32 r = 0; r < part.count; ++r)
          if (std::strcmp(part.rows[r].name, kRegistrationOrder[i]) == 0) rows[i] = part.rows[r];
    return rows;
  }();
  return joined;
}

// Whether the row's class lies below the class named ancestor, by its
// rows' superclass names.
BOOL IsBelow(const spClassEntry& e, const CHAR* ancestor) {
  const std::array<spClassEntry, kClassCount>& rows = JoinedRows();
  const CHAR* super = e.superName;
  for (INT32 depth = 0; super && super[0] && depth < kClassCount; ++depth) {
    if (std::strcmp(super, ancestor) == 0) return TRUE;
    const CHAR* next = nullptr;
    for (const spClassEntry& row : rows)
      if (row.name && std::strcmp(row.name, super) == 0) next = row.superName;
    super = next;
  }
  return FALSE;
}

// A descriptor made from a row, sharing spHandle's method table; a unit
// class's (a row naming an engine class) is an auClass with auObject's
// table, or auGeometry's for a class below auGeometry, until its unit
// module gives it a table and descriptor of its own.
spClass* MakePlaceholder(const spClassEntry& e) {
  if (e.engineClass) {
    const void* unitMethods = IsBelow(e, "auActBox")     ? static_cast<const void*>(auActBox::Methods())
                              : IsBelow(e, "auModel")    ? static_cast<const void*>(auModel::Methods())
                              : IsBelow(e, "auPoly")     ? static_cast<const void*>(auPoly::Methods())
                              : IsBelow(e, "auPolyBase") ? static_cast<const void*>(auPolyBase::Methods())
                              : IsBelow(e, "auGeometry") ? static_cast<const void*>(auGeometry::Methods())
                              : IsBelow(e, "auBeKey")    ? static_cast<const void*>(auBeKey::Methods())
                                                         : static_cast<const void*>(auObject::Methods());
    return auClass::Create(unitMethods, e.name, e.superName, e.engineClass, e.instanceSize);
  }
  const void* methods = spHandleClass()->MethodTable();
  if (!e.variable) return spClass::Create(methods, e.name, e.superName, e.instanceSize, e.guid);
  auto* cls = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
  spClass::ConstructVariable(cls, spClass::Methods(), NewMethodVariable(methods), e.name, e.superName,
                             e.instanceSize, e.guid);
  return cls;
}

}  // namespace

const spClassEntry* AuthoringClassList(INT32* count) {
  if (count) *count = kClassCount;
  return JoinedRows().data();
}

spClass* AuthoringClassDescriptor(INT32 index) {
  static spClass* made[kClassCount];
  if (index < 0 || index >= kClassCount) return nullptr;
  const spClassEntry& e = JoinedRows()[index];
  if (e.descriptor) return e.descriptor();
  if (!made[index]) made[index] = MakePlaceholder(e);
  return made[index];
}

void RegisterAuthoringClasses(spInstance* host) {
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  if (!table) return;
  const std::array<spClassEntry, kClassCount>& rows = JoinedRows();
  for (INT32 i = 0; i < kClassCount; ++i) {
    spClass* cls = AuthoringClassDescriptor(i);
    cls->flags |= rows[i].flags;
    table->vtbl->AddClass(table, cls);
  }
  // The program's compiled layout records (its 'Info' resource, made from
  // the engine's declarations at build time) give the classes their
  // reference fields before any symbol table is loaded.
  LoadProgramClassLayouts(host);
}
