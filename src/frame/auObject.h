// auObject, the base class of the authoring units: an frObject that edits
// one engine object and keeps its tree links and its name in it, so that the
// unit tree and the engine's object tree are one tree. Its method table is
// frObject's with the unit's replacements, followed by the unit's own
// operations (auObjectMethods).
#pragma once

#include <cstddef>

#include "core/kernel/spSlots.h"
#include "frame/frObject.h"

class frSelect;
struct Object;

// One transform step (16 bytes): how, a reference, when (for rendering),
// and where (a matrix, a distance or an increment, by xformHow).
struct XformRec {
  INT32 xformHow;  // howXForm
  ptr32<void> xformRef;
  INT32 xformInfo;  // infoXForm, for rendering
  ptr32<void> xformWhere;
};
static_assert(sizeof(XformRec) == 16);

enum howXForm : INT32 {
  howXForm_Matrix4 = 1,
  howXForm_Orient_Matrix4 = 2,
  howXForm_Norm = 3,
  howXForm_Pos2 = 4,
  howXForm_Time = 5,
  howXForm_DOFInc = 6,
};

enum infoXForm : INT32 {
  infoXForm_PreRender = 1,
  infoXForm_PostRender = 2,
  infoXForm_RolloverRender = 3,
};

// Find requests (HFind, Find).
enum FindHow : INT32 {
  FIND_OBJECT_NAME = 0,  // findData: the name sought
  FIND_SUBPART_BY_3D_POINT = 1,
  FIND_SUBPART_BY_BOUND = 2,
  FIND_SUBPART_BY_2D_POINT = 3,
};

// The unit settings word (GetLayer, SetLayer).
enum auLayerBits : UINT32 {
  auLayerVisible = 1,  // the engine object's mdOBJ_INVISIBLE is clear
  auLayerLocked = 2,   // geometry units: edit level geoLocked
};

// Settings bits to set or clear (message 19, IsSet).
struct mdObjSettings {
  UINT32 layer;  // auLayerBits
  BOOL setit;    // set the bits; FALSE: clear them
};
static_assert(sizeof(mdObjSettings) == 8);

// The action types a unit's engine object carries (GetActionType); names
// answered by GetActionTypeString.
constexpr INT32 auActionTypeCount = 19;

// Messages the unit handles beside frObject's.
constexpr INT32 auMsgTransformBegin = 2;
constexpr INT32 auMsgTransform = 3;
constexpr INT32 auMsgTransformEnd = 4;
constexpr INT32 auMsgRenderSelect = 11;
constexpr INT32 auMsgAttachUnder = 17;  // messageData: the new parent
constexpr INT32 auMsgSettings = 19;
constexpr INT32 auMsgUpdate = 30;
constexpr INT32 auMsgFlatten = 45;
// frObject's remove message (part kind 1: the object).
constexpr INT32 auMsgRemove = 1;

// auObject's operations after frObject's, in slot order. The operation
// after HFind is a second AttachChild taking two units; the declarations
// name it AttachChildUnit, since a method of the same name would take
// frObject's slot.
struct auObjectMethods : frObjectMethods {
  void (*HFind)(auObject* self, INT32 findHow, void* findData, INT32* findInfo, frSelect* theSelect);
  void (*AttachChildUnit)(auObject* self, auObject* child, auObject* right);
  void (*Reload)(auObject* self);
  void (*SetLayer)(auObject* self, UINT32 settings);
  void (*UIMarkChange)(auObject* self);
  void (*Find)(auObject* self, INT32 findHow, void* findData, INT32* findInfo, frSelect* theSelect);
  void (*RenderSelectPart)(auObject* self, INT32 subType, INT32 subPart, XformRec* xform);
  void (*UITransformPart)(auObject* self, INT32 subType, INT32 subPart, XformRec* xform);
  INT32 (*UITransformMemoPart)(auObject* self, INT32 subType, INT32 subPart);
  void (*UITransformEndPart)(auObject* self, INT32 subType, INT32 subPart);
  void (*UITransformPartialAxis)(auObject* self, INT32 subType, INT32 subPart, void* partXform);
  void (*UniqueName)(auObject* self);
  BOOL (*GetDescendentSelect)(auObject* self, frObject* hObj, frSelect* select);
  UINT32 (*GetLayer)(auObject* self);
  BOOL (*IsSet)(auObject* self, mdObjSettings* settings);
  void (*HUIRemoveObjectType)(auObject* self, spClass* tag, INT32 actionType);
  void (*HUIFlatten)(auObject* self, frObject* hAuRoot);
  void (*HReload)(auObject* self);
  void (*GetActionTypeString)(auObject* self, INT32 type, CHAR* str, INT32 maxsize);
  auObject* (*ChangeClasses)(auObject* self, spClass* newAuClass, spClass* newMdClass);
  blDoc* (*GetBlDoc)(auObject* self);
  blPackage* (*GetBlPackage)(auObject* self);
  blObject* (*GetBlObj)(auObject* self);
  blObject* (*GetRootBlObj)(auObject* self);
  blObject* (*AddBlObj)(auObject* self);
  UINT32 (*GetSize)(auObject* self);
  void (*OnAttach)(auObject* self);
  void (*OnDetach)(auObject* self);
  void (*UIClearRefs)(auObject* self);
};
constexpr INT32 methNumauObjectOwn = 29;
static_assert(sizeof(auObjectMethods) == sizeof(frObjectMethods) + methNumauObjectOwn * 8);
SP_SLOT_LIST(auObjectMethods, frObjectMethods, HFind, AttachChildUnit, Reload, SetLayer, UIMarkChange, Find,
             RenderSelectPart, UITransformPart, UITransformMemoPart, UITransformEndPart,
             UITransformPartialAxis, UniqueName, GetDescendentSelect, GetLayer, IsSet, HUIRemoveObjectType,
             HUIFlatten, HReload, GetActionTypeString, ChangeClasses, GetBlDoc, GetBlPackage, GetBlObj,
             GetRootBlObj, AddBlObj, GetSize, OnAttach, OnDetach, UIClearRefs);

// A unit's table as T's: its own when it holds at least T's slots, else
// fallback (the class's T table), for a unit of a class whose table stops
// short of T's.
template <class T>
const T* auTableAtLeast(const void* table, const T* fallback) {
  UINT32 slots = 0;
  MethodTableInfos(table, &slots);
  return slots >= spSlotList<T>::kCount ? static_cast<const T*>(table) : fallback;
}

// The base class of the authoring units: an frObject with its engine object.
struct auObject : frObject {
  ptr32<spHandle> itsMdObj;  // the unit's engine object; the unit holds one reference to it

  // The unit's table as auObject's: its own when it holds auObject's slots,
  // else auObject's (a unit class whose table stops at frObject's slots).
  const auObjectMethods* UnitOps() const;

  // auObject's table: frObject's with the replacements below, then the
  // unit's own operations.
  static const auObjectMethods* Methods();

  // Non-virtual accessors. The engine object as an Object (null when it is
  // none); its flags and action type (0 without one); its name handle.
  Object* GetMdObj() const;
  void SetObjFlags(UINT32 flags);
  UINT32 GetObjFlags() const;
  void SetActionType(UINT32 type);
  UINT32 GetActionType() const;
  strHandle GetSymbol() const;

  // Replaced operations of spHandle. Dispose: Unbind, then the engine
  // object leaves its list and is released. Copy: frObject's, then the
  // engine object is copied into the target pool (option 1) and linked with
  // the copy, its tree links cleared. Unload: the unit's selection entries
  // leave its document's selection.
  static void Dispose(spHandle* self);
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  static void Unload(spHandle* self);

  // Reading and writing a unit's records (auObjectFile.cpp): AllocModel
  // allocates the engine object of a class in the unit's pool and links the
  // two both ways; Read reads the unit's and the engine object's
  // "Properties"; Write writes the "Class" statement with both class names
  // and the two "Properties" statements; WriteFileHandle writes the
  // "Geometry" header and the unit's record.
  static spHandle* AllocModel(frObject* self, spClass* modelClass);
  static INT32 Read(frObject* self, ReadArgs* args);
  static INT32 Write(frObject* self, WriteArgs* args);
  static INT32 WriteFileHandle(frObject* self, WriteArgs* args);

  // Replaced operations of frObject.
  // Messages 2, 3, 4 (a drag), 11 (the selection drawn, unless hidden), 19
  // (settings, recorded), 30 (update), 45 (flatten); others go to frObject.
  static INT32 HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData);
  // Only for a unit without parent or under a DigiModel: Bind adds its
  // builder item, Unbind removes it and takes the engine object out of the
  // pool's list of top-level objects.
  static void Bind(frObject* self);
  static void Unbind(frObject* self);
  // Setting also dirties the unit's file root (below its model) and that
  // root's builder item.
  static void SetDirtyFlag(frObject* self, BOOL dirty);
  // The engine object's name (64 bytes; empty without an engine Object).
  static void GetName(frObject* self, CHAR* name);
  // Names the engine object; a changed name dirties the unit and, when it
  // has a builder item, clears its file name (but for sounds and materials)
  // and names the item too. Raises as Object::SetName.
  static void SetName(frObject* self, const CHAR* name);
  // A changed file name (no regard to case) dirties the unit; the builder
  // item takes the same file name.
  static void SetFilename(frObject* self, const CHAR* name);
  // The tree links through the engine object: its hParent, hChild, hNext
  // and hPrev's units.
  static void SetUpObj(frObject* self, frObject* up);
  static void SetDownObj(frObject* self, frObject* down);
  static void SetRightObj(frObject* self, frObject* right);
  static void SetLeftObj(frObject* self, frObject* left);
  static frObject* GetUpObj(frObject* self);
  static frObject* GetDownObj(frObject* self);
  static frObject* GetRightObj(frObject* self);
  static frObject* GetLeftObj(frObject* self);
  // Out of the tree: the place is kept in info when given; without a
  // parent the engine object leaves the pool's list of top-level objects;
  // then the engine object leaves its list (Object::Detach).
  static void Detach(frObject* self, attachInfo* info);
  // Renames the unit until no other unit of its pool has its name: the
  // number at the end of the name (1 to 3 digits) plus 1, else 1; after a
  // full turn (every number to 1000 taken) the number above the largest in
  // use. Behaviour units keep their names.
  static void ForceUniqueName(frObject* self);

  // auObject's own operations, in slot order.
  // Find on the unit and each right sibling that is not hidden, then HFind
  // on each one's first child (hidden or not).
  static void HFind(auObject* self, INT32 findHow, void* findData, INT32* findInfo, frSelect* theSelect);
  // The child under the unit before right (null: last), on the engine
  // objects' links.
  static void AttachChildUnit(auObject* self, auObject* child, auObject* right);
  static void Reload(auObject* self);
  // Bit 0 shows or hides the engine object; a geometry unit's edit level
  // follows bit 1 (locked).
  static void SetLayer(auObject* self, UINT32 settings);
  // Records the unit's present state (a snapshot exchanged by a
  // MarkChangeCommand) before a change without a command of its own.
  static void UIMarkChange(auObject* self);
  // FIND_OBJECT_NAME only: the unit whose name equals findData's
  // (case-sensitive) becomes the entry of theSelect (kind 1, index -1) and
  // the name is cleared, which ends the search.
  static void Find(auObject* self, INT32 findHow, void* findData, INT32* findInfo, frSelect* theSelect);
  // Geometry units draw and transform parts; a unit does nothing.
  static void RenderSelectPart(auObject* self, INT32 subType, INT32 subPart, XformRec* xform);
  static void UITransformPart(auObject* self, INT32 subType, INT32 subPart, XformRec* xform);
  static INT32 UITransformMemoPart(auObject* self, INT32 subType, INT32 subPart);
  static void UITransformEndPart(auObject* self, INT32 subType, INT32 subPart);
  static void UITransformPartialAxis(auObject* self, INT32 subType, INT32 subPart, void* partXform);
  // Names the unit "%s%d": its engine object's class name and the next
  // value of the name counter all units share.
  static void UniqueName(auObject* self);
  // TRUE when an entry of select has hObj or an object below it.
  static BOOL GetDescendentSelect(auObject* self, frObject* hObj, frSelect* select);
  static UINT32 GetLayer(auObject* self);
  // TRUE when the record's layer bits share one with GetLayer, or are 0.
  static BOOL IsSet(auObject* self, mdObjSettings* settings);
  // Children first; then a unit of exactly class tag with action type
  // actionType hands its children to its parent (message 17) and removes
  // itself (message 1).
  static void HUIRemoveObjectType(auObject* self, spClass* tag, INT32 actionType);
  // Moves the unit directly under hAuRoot (message 17) when that is not its
  // parent, then every child that is not a link unit.
  static void HUIFlatten(auObject* self, frObject* hAuRoot);
  static void HReload(auObject* self);
  // The action type's name ("" for 0, 18 and types out of range) into str
  // of maxsize bytes, cut to maxsize - 1 characters and terminated.
  static void GetActionTypeString(auObject* self, INT32 type, CHAR* str, INT32 maxsize);
  // The engine object takes newMdClass and the unit newAuClass when they
  // differ; answers the unit, which may have moved.
  static auObject* ChangeClasses(auObject* self, spClass* newAuClass, spClass* newMdClass);
  // The unit's project: the document of the package whose pool holds the
  // unit, that package, the engine object's builder item, the item of the
  // nearest engine ancestor that has one, and a new item for the engine
  // object; null when the unit is in no project.
  static blDoc* GetBlDoc(auObject* self);
  static blPackage* GetBlPackage(auObject* self);
  static blObject* GetBlObj(auObject* self);
  static blObject* GetRootBlObj(auObject* self);
  static blObject* AddBlObj(auObject* self);
  // Bytes of the engine object's block and its owned blocks, and of every
  // child's.
  static UINT32 GetSize(auObject* self);
  // Told after a move attached the unit at its new place, or before one
  // takes it out: passed on to every child unit.
  static void OnAttach(auObject* self);
  static void OnDetach(auObject* self);
  // In every package of the unit's document (its chunk lent by the
  // builder), each reference field whose entry names the engine object and
  // is bound to it, or not bound yet, is set to the null reference through
  // the unit's UISetProp (update 15).
  static void UIClearRefs(auObject* self);

  // The next value of the name counter all units share (from 1), and the
  // last one given.
  static INT32 NextNameCount();
  static INT32 GetNameCounter();

  // TRUE for an object whose class is auObject or derives from it.
  static BOOL IsUnit(const frObject* object);
};
static_assert(sizeof(auObject) == 20);

// The engine object enters, or leaves, the list of top-level objects of its
// pool (the pool's model array, made when it has none). Raises 1 when the
// list cannot grow.
void auPoolAddTopLevel(spHandle* object);
void auPoolRemoveTopLevel(spHandle* object);

// The builder item of an authoring unit (GetBlObj through its table), or
// null for any other object.
blObject* GetBlObj(spHandle* unit);
