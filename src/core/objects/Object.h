// Object: the base of every named scene and asset object. It adds to
// spHandle a name (a string handle), links into a tree of siblings and
// children, object flags, the authoring unit, an id, and 27 operations: tree
// editing and searching, naming, attach and detach notifications (which
// register an overridden OnUpdate as an update task), commands in text form
// and copying of whole sibling lists.
#pragma once

#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spHandle.h"
// KeywordVal whole, wherever a slot list takes one: the argument gate checks
// a structure it sees whole as its bytes, and one it does not as an engine
// record, which no keyword record is.
#include "core/text/scKeywords.h"

struct Object;
struct Behavior;
struct InetStream;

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

// The record handed to every object's WriteStream for one block of a
// stream (28 bytes).
struct WriteStreamArgs {
  INT32 size;          // 28
  REAL start;          // block start, seconds
  REAL duration;       // block length, seconds
  ptr32<fiFile> file;  // the output stream
  INT32 soundBits;     // bits of sound data written for this block so far
  INT32 behaveBits;    // bits of behaviour data written for this block so far
  BOOL seekable;       // the stream gets a directory
};
static_assert(sizeof(WriteStreamArgs) == 28);

// The record handed to every object's ReadStream (48 bytes).
struct ReadStreamArgs {
  INT32 size;               // 48
  ptr32<const UINT8> data;  // the offered bytes
  INT32 count;              // byte count of data
  ptr32<InetStream> stream;
  BOOL first;
  BOOL seek;
  BOOL last;
  BOOL seekable;
  UINT32 extra[4];  // state the reader keeps between calls for one object
};
static_assert(sizeof(ReadStreamArgs) == 48);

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
SP_SLOT_LIST(ObjectMethods, spHandleMethods, OnAttach, OnDetach, OnUpdate, DoCommand, OnCommand, WriteStream,
             ReadStream, GetName, SetName, IsNamed, Root, Head, Tail, IsAncestorOf, Insert, Append, Attach,
             AttachList, Detach, ListFind, HFind, HFindId, HFindHandle, BeFind, BeFindTags, HDispose,
             ListCopy);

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
  // The action type of the authoring side is kept in flags bits 24..31
  // (shared with mdOBJ_LIGHTING, bit 25).
  UINT32 GetActionType() const { return flags >> kActionTypeShift; }
  void SetActionType(UINT32 type) {
    flags = (flags & ~kActionTypeMask) | (type << kActionTypeShift & kActionTypeMask);
  }
  // The symbol of an object is its name handle.
  strHandle GetSymbol() const { return hName; }
  void SetSymbol(strHandle symbol) { hName = symbol; }
  spHandle* GetAuObj() const { return itsAuObj; }
  void SetAuObj(spHandle* unit) { itsAuObj = unit; }
  UINT32 GetId() const { return id; }
  void SetId(UINT32 n) { id = n; }
  BOOL IsVisible() const { return (flags & (mdOBJ_INVISIBLE | mdOBJ_DIGI_INVISIBLE)) ? FALSE : TRUE; }

  static constexpr INT32 kActionTypeShift = 24;
  static constexpr UINT32 kActionTypeMask = 0xFF000000u;

  // Replaced operations of spHandle.
  // Init: the next id of the pool's file context (NextObjectId).
  static void Init(spHandle* self);
  // Copy: a copy made earlier in the same operation gets a reference and is
  // answered; else spHandle's copy with its tree links and authoring unit
  // cleared, the children copied too with spCOPYCHILDREN, and a new id.
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  // Mark: web and stream marks leave the authoring unit unmarked.
  static void Mark(spHandle* self, MarkArgs* args);

  // Operations in slot order.
  static void OnAttach(Object* self);
  static void OnDetach(Object* self);
  static BOOL OnUpdate(Object* self);
  static void DoCommand(Object* self, const CHAR* command);
  static BOOL OnCommand(Object* self, const CHAR* command, Package* package, KeywordVal* keyVals,
                        fiFile* stream);
  static BOOL WriteStream(Object* self, WriteStreamArgs* args);
  static INT32 ReadStream(Object* self, ReadStreamArgs* args);
  static BOOL GetName(Object* self, CHAR* ident);
  // Raises 4 for a text longer than 63 characters; 1 when the string table
  // cannot take it.
  static void SetName(Object* self, const CHAR* text);
  static BOOL IsNamed(Object* self, const CHAR* text);
  static Object* Root(Object* self);
  static Object* Head(Object* self);
  static Object* Tail(Object* self);
  static BOOL IsAncestorOf(Object* self, Object* object);
  // The tree edits move this object and its later siblings (Attach without
  // children at the parent: this object alone). Each raises 4 for a null
  // target or parent, and when the move would put an object below itself.
  static void Insert(Object* self, Object* target);
  static void Append(Object* self, Object* target);
  static void Attach(Object* self, Object* parent);
  static void AttachList(Object* self, Object* list);
  static void Detach(Object* self);
  static Object* ListFind(Object* self, const CHAR* name);
  static Object* HFind(Object* self, const CHAR* name, spClass* cls);
  static Object* HFindId(Object* self, UINT32 id);
  static Object* HFindHandle(Object* self, strHandle handle, const CHAR* name, spClass* cls);
  static Behavior* BeFind(Object* self, const CHAR* behaviorName, const CHAR* geometryName, spClass* cls);
  static Behavior* BeFindTags(Object* self, UINT32 behaviorTag, UINT32 geometryTag, spClass* cls);
  static void HDispose(Object* self);
  // Raises 1 when a copy comes back null; the copies made so far are disposed.
  static Object* ListCopy(Object* self, CopyArgs* args);

  // Object's table: spHandle's 17 operations with Init, Copy and Mark
  // replaced, then Object's 27.
  static const ObjectMethods* Methods();
};
static_assert(sizeof(Object) == 40);

// The descriptor of Object ({2EF227A1-11AA-11D2-BA3A-0060081AEDA8}, 40 bytes,
// super spHandle), built on first use.
spClass* ObjectClass();

// TRUE when the block is an engine object of class Object or a subclass
// (any block may be given: a non-object block answers FALSE).
BOOL IsObject(const spHandle* object);
// TRUE when the object is an Object whose method table carries Object's
// operations. The registered descriptors of classes whose modules come
// later share spHandle's table: their objects are Objects by class but
// cannot be called as such.
BOOL HasObjectOperations(const spHandle* object);

// The priority of the update task of an object whose class replaces OnUpdate.
constexpr UINT32 kObjectUpdatePriority = 0x18000;

// The update-task callback of such an object (its parameter is the object):
// calls the object's OnUpdate and answers what that answers, so an OnUpdate
// that answers FALSE ends its task.
spCallbackHandle ObjectUpdateCallback();

// The object id counter of the file context that owns the pool: the last id
// given to an object created in a pool of that context.
UINT32* ObjectIdCounter(Pool* pool);
// The next id of that counter: it is incremented and its new value is the
// id; after 0xFFFFFFFF it restarts at 1.
UINT32 NextObjectId(Pool* pool);

// The pool whose string table holds a name handle: the pool its bits 20..31
// name when that pool is live, else the holder's own pool.
Pool* NamePool(strHandle handle, Pool* holder);
