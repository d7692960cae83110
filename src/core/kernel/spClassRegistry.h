// The registration list of the authoring configuration: every class of the
// engine, the authoring units and the builder, in registration order with the
// flags of its group, and the class identifiers of the engine classes.
//
// The list is one table (spClassRegistry.cpp). A class whose module exists
// names its descriptor accessor in its row; every other row is a placeholder
// descriptor made from the row (name, superclass, instance size, identifier)
// that shares spHandle's method table. A later module takes its place by
// putting its accessor into its row.
#pragma once

#include "core/kernel/spClass.h"

struct spInstance;

// Class identifiers. Most engine classes carry {2EF227xx-11AA-11D2-BA3A-
// 0060081AEDA8}, differing only in the first byte xx.
constexpr GUID KemraClassGuid(UINT8 xx) {
  return GUID{0x2EF22700u | xx, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
}
constexpr GUID CLSID_spHandle = KemraClassGuid(0xA0);
constexpr GUID CLSID_Object = KemraClassGuid(0xA1);
constexpr GUID CLSID_Behavior = KemraClassGuid(0xA2);
constexpr GUID CLSID_BeKey = KemraClassGuid(0xA3);
constexpr GUID CLSID_BeXform = KemraClassGuid(0xA4);
constexpr GUID CLSID_BeWarp = KemraClassGuid(0xA5);
constexpr GUID CLSID_BeSound = KemraClassGuid(0xA6);
constexpr GUID CLSID_BeTexture = KemraClassGuid(0xA7);
constexpr GUID CLSID_BeCompound = KemraClassGuid(0xA9);
constexpr GUID CLSID_BeState = KemraClassGuid(0xAA);
constexpr GUID CLSID_Geometry = KemraClassGuid(0xAB);
constexpr GUID CLSID_Box = KemraClassGuid(0xAC);
constexpr GUID CLSID_Camera = KemraClassGuid(0xAD);
constexpr GUID CLSID_Link = KemraClassGuid(0xAE);
constexpr GUID CLSID_Particle = KemraClassGuid(0xAF);
constexpr GUID CLSID_Poly = KemraClassGuid(0xB0);
constexpr GUID CLSID_mdSprite = KemraClassGuid(0xB1);
constexpr GUID CLSID_Material = KemraClassGuid(0xB2);
constexpr GUID CLSID_uArray = KemraClassGuid(0xB3);
constexpr GUID CLSID_ModelArray = KemraClassGuid(0xB4);
constexpr GUID CLSID_Package = KemraClassGuid(0xB5);
constexpr GUID CLSID_spObjRefTable = KemraClassGuid(0xB6);
constexpr GUID CLSID_Sound = KemraClassGuid(0xB8);
constexpr GUID CLSID_Document = KemraClassGuid(0xBA);
constexpr GUID CLSID_Light = KemraClassGuid(0xBB);
constexpr GUID CLSID_rnTexMap = KemraClassGuid(0xBD);
constexpr GUID CLSID_cvRender = KemraClassGuid(0xBE);
constexpr GUID CLSID_StrTable = KemraClassGuid(0xBF);
constexpr GUID CLSID_Script = KemraClassGuid(0xC0);
constexpr GUID CLSID_InetStream = KemraClassGuid(0xC1);
constexpr GUID CLSID_World = KemraClassGuid(0xC2);
constexpr GUID CLSID_PolyEx = KemraClassGuid(0xC3);
constexpr GUID CLSID_WorldEx = KemraClassGuid(0xC4);
constexpr GUID CLSID_CameraEx = KemraClassGuid(0xC5);
constexpr GUID CLSID_Character = KemraClassGuid(0xC6);
constexpr GUID CLSID_FollowCam = KemraClassGuid(0xC7);
constexpr GUID CLSID_GenericWorld = KemraClassGuid(0xC8);
constexpr GUID CLSID_BeScript = KemraClassGuid(0xC9);
constexpr GUID CLSID_Morph = KemraClassGuid(0xCA);
constexpr GUID CLSID_WingParticle = CLSID_Box;  // the same identifier: a search finds Box
constexpr GUID CLSID_BeCue = {0x28B02D80, 0x15A8, 0x11D3, {0x84, 0xE8, 0x93, 0x5D, 0x93, 0xB6, 0xF3, 0x34}};
constexpr GUID CLSID_BeTask = {0xBCE907A0, 0x1838, 0x11D3, {0xBD, 0xF1, 0x00, 0x90, 0x27, 0x2A, 0x6D, 0x8E}};
constexpr GUID CLSID_CharacterTask = {
    0xE498D460, 0x18D8, 0x11D3, {0x84, 0xE8, 0xB0, 0x97, 0x88, 0xB2, 0xFD, 0x34}};
constexpr GUID CLSID_Phoneme = {0x2D44EC60, 0xFF4E, 0x11D3, {0x84, 0xC7, 0x00, 0x50, 0x04, 0x8A, 0x67, 0x8A}};
constexpr GUID CLSID_Proxy = {0xC57311C0, 0x0494, 0x11D3, {0x84, 0xE8, 0xAA, 0x96, 0x94, 0xE9, 0x83, 0x34}};
constexpr GUID CLSID_SubMap = {0xCC4BBE61, 0xA56D, 0x11D2, {0xAB, 0xA1, 0x00, 0xAA, 0x00, 0x68, 0xCF, 0x53}};
constexpr GUID CLSID_MultiuserWorld = {
    0xB96EEA50, 0xEB18, 0x11D4, {0xB3, 0x95, 0x00, 0x50, 0x04, 0x87, 0xCD, 0x8F}};
constexpr GUID CLSID_GeoConstraint = {
    0xC66A6D82, 0x3A08, 0x11D4, {0x98, 0x0C, 0x00, 0x50, 0xDA, 0x1F, 0xF4, 0x42}};
constexpr GUID CLSID_IKEffector = {
    0x2A95D981, 0x3A08, 0x11D4, {0x98, 0x0C, 0x00, 0x50, 0xDA, 0x1F, 0xF4, 0x42}};
constexpr GUID CLSID_BiPed = {0x988C9FE0, 0x722B, 0x11D4, {0x96, 0x3C, 0x00, 0x00, 0x86, 0xD4, 0xEE, 0xA5}};
constexpr GUID CLSID_PedBase = {0x4D48E918, 0xB793, 0x459E, {0x87, 0x50, 0xA8, 0x87, 0x9D, 0x77, 0x42, 0x9C}};
constexpr GUID CLSID_Deformer = {
    0x34AEFE18, 0x5F81, 0x4517, {0x96, 0x8F, 0xAB, 0x0F, 0xD8, 0x5A, 0xE8, 0x5F}};
constexpr GUID CLSID_Skindef = {0x4F07C820, 0x7699, 0x4FD7, {0x84, 0x58, 0x35, 0x68, 0xD7, 0x01, 0xCD, 0x5A}};
constexpr GUID CLSID_Ground = {0x8CA94939, 0x8C74, 0x40C4, {0xBC, 0xEC, 0x22, 0x8C, 0xDD, 0xCA, 0x01, 0x23}};
constexpr GUID CLSID_IKLink = {0xC376C6DB, 0x69C0, 0x4DC9, {0xB3, 0xA8, 0xEF, 0x64, 0x38, 0xD4, 0x03, 0x81}};
constexpr GUID CLSID_LinkConstraint = {
    0x9DBCF232, 0xCFBB, 0x4811, {0x8A, 0x41, 0xAB, 0x35, 0x5B, 0x67, 0x9B, 0xFF}};
constexpr GUID CLSID_Transform = {
    0x6E8FD17F, 0x018C, 0x4CC7, {0xBD, 0xDC, 0xA9, 0x35, 0xF6, 0x6E, 0x17, 0x53}};
constexpr GUID CLSID_Wing = {0x0F95AB11, 0x508A, 0x4D93, {0xB0, 0xB1, 0x10, 0xE2, 0x0D, 0x8A, 0x6F, 0xC2}};

// One row of the registration list.
struct spClassEntry {
  const CHAR* name;
  const CHAR* superName;     // empty for spHandle
  UINT32 instanceSize;       // bytes; the placeholder's
  const GUID* guid;          // null: the class has no identifier
  const CHAR* engineClass;   // authoring units: the engine class edited; null for other classes
  BOOL variable;             // the placeholder is a variable-size descriptor (spfVariable)
  UINT32 flags;              // spClassFlagsEnum bits of the class's registration group
  spClass* (*descriptor)();  // the implementing module's accessor; null: a placeholder is made
};

// The rows in registration order; *count receives their number.
const spClassEntry* AuthoringClassList(INT32* count);

// The descriptor of row index: the module's, or the row's placeholder, made
// on first use. Null for an index outside the list.
spClass* AuthoringClassDescriptor(INT32 index);

// Sets each row's group flags on its descriptor and adds it to the host's
// class table, in list order. An error of the table (4 for a superclass that
// is not registered) is passed on.
void RegisterAuthoringClasses(spInstance* host);
