// Object: the base of every named scene and asset object. Here its data
// layout (a name handle, tree links, flags, the authoring unit, an id), its
// method table in slot order, its descriptor, and the name searches the
// model arrays and walkers use. Tree editing, naming, commands and copying
// fill their slots with the rest of the class.
#pragma once

#include "core/spHandle.h"

struct Object;
struct Behavior;
struct KeywordVal;
struct WriteStreamArgs;
struct ReadStreamArgs;

enum ObjFlagsEnum : UINT32 {
  mdOBJ_INITED = 1,
  mdOBJ_SHOWVERTS = 2,
  mdOBJ_HIERBOUNDS = 4,
  mdOBJ_INVISIBLE = 8,
  mdOBJ_TREE_INVISIBLE = 16,
  mdOBJ_NO_COLLISION = 32,
  mdOBJ_TREE_NO_COLLISION = 64,
  mdOBJ_CUBE_COLLISION = 128,
  mdOBJ_FACING = 256,
  mdOBJ_STATIC = 512,
  mdOBJ_KEEPNAME = 1024,
  mdOBJ_ACTION_SET_VIS = 2048,
  mdOBJ_ALWAYS_INVISIBLE = 4096,
  mdOBJ_PHYSICS = 8192,
  mdOBJ_ABSMAT = 16384,
  mdOBJ_CHKCOLLISION = 32768,
  mdOBJ_HIDER_INVISIBLE = 65536,
  mdOBJ_DIGI_INVISIBLE = 131072,
  mdOBJ_ACTION_INVISIBLE = 262144,
  mdOBJ_NEEDS_UPDATE = 524288,
  mdOBJ_LIGHTING = 33554432,
};

// Object's 27 operations after the 17 of spHandle, in slot order.
struct ObjectMethods : spHandleMethods {
  void (*OnAttach)(Object* self);
  void (*OnDetach)(Object* self);
  BOOL (*OnUpdate)(Object* self);
  void (*DoCommand)(Object* self, const CHAR* command);
  BOOL (*OnCommand)(Object* self, const CHAR* command, Package* package, KeywordVal* keyVals, fiFile* stream);
  BOOL (*WriteStream)(Object* self, WriteStreamArgs* args);
  INT32 (*ReadStream)(Object* self, ReadStreamArgs* args);
  BOOL (*GetName)(Object* self, CHAR* ident);
  void (*SetName)(Object* self, const CHAR* text);
  BOOL (*IsNamed)(Object* self, const CHAR* text);
  Object* (*Root)(Object* self);
  Object* (*Head)(Object* self);
  Object* (*Tail)(Object* self);
  BOOL (*IsAncestorOf)(Object* self, Object* object);
  void (*Insert)(Object* self, Object* target);
  void (*Append)(Object* self, Object* target);
  void (*Attach)(Object* self, Object* parent);
  void (*AttachList)(Object* self, Object* list);
  void (*Detach)(Object* self);
  Object* (*ListFind)(Object* self, const CHAR* name);
  Object* (*HFind)(Object* self, const CHAR* name, spClass* cls);
  Object* (*HFindId)(Object* self, UINT32 id);
  Object* (*HFindHandle)(Object* self, strHandle handle, const CHAR* name, spClass* cls);
  Behavior* (*BeFind)(Object* self, const CHAR* behaviorName, const CHAR* geometryName, spClass* cls);
  Behavior* (*BeFindTags)(Object* self, UINT32 behaviorTag, UINT32 geometryTag, spClass* cls);
  void (*HDispose)(Object* self);
  Object* (*ListCopy)(Object* self, CopyArgs* args);
};
constexpr INT32 methNumObject = 44;
static_assert(sizeof(ObjectMethods) == methNumObject * 8);

// The object (40 bytes). Siblings form a doubly linked list through
// hPrev/hNext, a parent points at its first child and every child at its
// parent; the links are not counted references.
struct Object : spHandle {
  strHandle hName;              // the object's name, 0 when unnamed
  ptr32<Object> hPrev;          // previous sibling
  ptr32<Object> hNext;          // next sibling
  ptr32<Object> hChild;         // first child
  ptr32<Object> hParent;        // parent
  UINT32 flags;                 // ObjFlagsEnum
  ptr32<spHandle> itsAuObj;     // the authoring unit that edits the object, or null
  UINT32 id;                    // object id
  ptr32<spHandle> patchObject;  // reference kept for object patching

  const ObjectMethods* Ops() const { return static_cast<const ObjectMethods*>(vtbl.get()); }

  // Inline accessors.
  Object* GetPrev() const { return hPrev; }
  Object* GetNext() const { return hNext; }
  Object* GetChild() const { return hChild; }
  Object* GetParent() const { return hParent; }
  void SetPrev(Object* o) { hPrev = o; }
  void SetNext(Object* o) { hNext = o; }
  void SetChild(Object* o) { hChild = o; }
  void SetParent(Object* o) { hParent = o; }
  UINT32 GetFlag(UINT32 flag) const { return flags & flag; }
  void SetFlag(UINT32 flag) { flags |= flag; }
  void ResetFlag(UINT32 flag) { flags &= ~flag; }
  spHandle* GetAuObj() const { return itsAuObj; }
  void SetAuObj(spHandle* unit) { itsAuObj = unit; }
  UINT32 GetId() const { return id; }
  void SetId(UINT32 n) { id = n; }

  // Operations implemented so far, in slot order.
  static BOOL GetName(Object* self, CHAR* ident);
  static BOOL IsNamed(Object* self, const CHAR* text);
  static Object* HFindId(Object* self, UINT32 id);
  static Object* HFindHandle(Object* self, strHandle handle, const CHAR* name, spClass* cls);

  // Object's table: spHandle's 17 operations (Init, Copy and Mark are
  // still spHandle's), then Object's; the slots of the operations that are
  // not built yet are empty.
  static const ObjectMethods* Methods();
};
static_assert(sizeof(Object) == 40);

// The descriptor of Object ({2EF227A1-11AA-11D2-BA3A-0060081AEDA8}, 40 bytes,
// super spHandle), built on first use.
spClass* ObjectClass();

// TRUE when the object is an engine object of class Object or a subclass.
BOOL IsObject(const spHandle* object);

// The pool whose string table holds a name handle: the pool its bits 20..31
// name when that pool is live, else the holder's own pool.
Pool* NamePool(strHandle handle, Pool* holder);
