// Stand-ins for the authoring frame and unit base classes frObject and
// auObject: their records and frObject's method slots up to HDispose laid
// out in full so that the authoring units can extend them, with only the
// operations the tree-edit undo commands and the script compile use filled
// in (the tree links and attach/detach with a position, the update notice,
// binding, the dirty flag, disposing a subtree; a unit's name, file and its
// file's CRC). The other slots stay empty until the authoring units are
// built.
#pragma once

#include <cstddef>
#include <memory>

#include "core/kernel/spHandle.h"
#include "generic/ptr32.h"

struct frObject;
struct blObject;
struct blDoc;
struct blPackage;
struct ReadArgs;
struct WriteArgs;
struct UndoHistory;
class UndoCommand;

// frameFlags bits.
enum frFrameFlags : UINT32 {
  ffFileWrite = 1,     // takes part in writing
  ffNameEditLock = 2,  // the name is not editable
  ffDirty = 4,         // changed since the last save
};

struct trStruct;
struct Pool;

// How an object reader works (ReadArgs::flags).
enum ReadFlags : UINT32 {
  rfMakeMemos = 1,    // record an undo command for every object read
  rfPropsOnly = 2,    // properties only: no tree binding
  rfScriptsOnly = 4,  // skip every record but packages and scripts
  rfReadEmbeds = 8,
};

// What an object reader reads from and where its objects go.
struct ReadArgs {
  ptr32<trStruct> theFile;  // the text property stream
  ptr32<Pool> pool;         // receives the objects
  ptr32<frObject> parent;   // the objects are attached under it; null: top level
  UINT32 flags;             // ReadFlags
};
static_assert(sizeof(ReadArgs) == 16);

// How an object writer works (WriteArgs::flags).
enum WriteFlags : UINT32 {
  wfEmbedFiles = 1,
  wfCollectFiles = 2,    // copy referenced media files next to the written file
  wfNoSetFilenames = 4,  // the written path does not become the object's file name
  wfNoExternalViews = 8,
};

// What an object writer writes to.
struct WriteArgs {
  ptr32<trStruct> theFile;  // the text property stream
  UINT32 flags;             // WriteFlags
  UINT32 writeParity;       // the clock reading of this write pass, bit for bit
};
static_assert(sizeof(WriteArgs) == 12);

// A place in a tree: under `up`, before `right` (null: last).
struct attachInfo {
  ptr32<frObject> up;
  ptr32<frObject> right;
};
static_assert(sizeof(attachInfo) == 8);

// A selection record: one part of an object (part kind `type`, part index
// `part`; kind 5 with a key's index selects one key of a key-track unit).
struct frSelectInfo {
  ptr32<frObject> object;
  INT32 type;
  INT32 part;
};
static_assert(sizeof(frSelectInfo) == 12);
constexpr INT32 frSelectKey = 5;

// Update reasons the tree edits send.
constexpr INT32 frUpdAttached = 11;   // put into its tree
constexpr INT32 frUpdDetaching = 12;  // about to be taken out

// The kind of value a property descriptor names.
enum moPropType : INT32 {
  moptSimple = 0,  // plain bytes
  moptHandle = 1,
  moptObjRef = 2,  // a reference number of the pool's object-reference table
  moptString = 3,  // a string handle of the pool's string table
  moptLast = 4,
};

// A property descriptor: one field of an object for a property change. The
// value lies at handle + offset or, when arrayOffset is not 0, at offset
// inside the block whose pointer lies at handle + arrayOffset (a dynamic
// array, uArray). 24 bytes, as the declarations lay it out.
struct moPropId {
  ptr32<void> handle;  // the data block
  UINT32 arrayOffset;  // 0, or where the pointer to the holding block lies in handle
  UINT32 offset;       // byte offset of the value
  UINT32 size;         // byte size of the value
  INT32 index;         // element index (the property list leaves it 0)
  INT32 type;          // moPropType
};
static_assert(sizeof(moPropId) == 24);
static_assert(offsetof(moPropId, offset) == 8 && offsetof(moPropId, type) == 20);

// Update reasons of property changes; the descriptor of the change travels
// as the notice's parameter (its low address, moPropIdOfUpdate).
constexpr INT32 frUpdChanged = 3;  // the object changed
constexpr INT32 frUpdElementsInserted = 13;
constexpr INT32 frUpdElementsRemoved = 14;
constexpr INT32 frUpdPropChanged = 15;  // a field changed through UISetProp or the property editor

// frObject's operations after spHandle's, in slot order up to HDispose.
struct frObjectMethods : spHandleMethods {
  spHandle* (*AllocModel)(frObject* self, spClass* modelClass);
  INT32 (*Read)(frObject* self, ReadArgs* args);
  INT32 (*Write)(frObject* self, WriteArgs* args);
  INT32 (*HWrite)(frObject* self, WriteArgs* args);
  INT32 (*WriteFileHandle)(frObject* self, WriteArgs* args);
  INT32 (*HandleMessage)(frObject* self, INT32 messageType, INT32 subType, INT32 subPart, void* messageData);
  void (*AttachChild)(frObject* self, frObject* child, frObject* right);
  void (*Bind)(frObject* self);
  void (*Unbind)(frObject* self);
  void (*SetDirtyFlag)(frObject* self, BOOL dirty);
  void (*MakeViewer)(frObject* self);
  UINT32 (*GetCRC)(frObject* self);
  void (*GetName)(frObject* self, CHAR* name);
  void (*SetName)(frObject* self, const CHAR* name);
  void (*GetFilename)(frObject* self, CHAR* name);
  void (*SetFilename)(frObject* self, const CHAR* name);
  void (*SetUpObj)(frObject* self, frObject* up);
  void (*SetDownObj)(frObject* self, frObject* down);
  void (*SetRightObj)(frObject* self, frObject* right);
  void (*SetLeftObj)(frObject* self, frObject* left);
  frObject* (*GetUpObj)(frObject* self);
  frObject* (*GetDownObj)(frObject* self);
  frObject* (*GetRightObj)(frObject* self);
  frObject* (*GetLeftObj)(frObject* self);
  void (*FilenameToName)(frObject* self, const CHAR* filename, CHAR* name);
  INT32 (*HWriteList)(frObject* self, WriteArgs* args);
  INT32 (*WriteTagBegin)(frObject* self, WriteArgs* args);
  INT32 (*WriteTagEnd)(frObject* self, WriteArgs* args);
  INT32 (*WriteFile)(frObject* self, const CHAR* path, WriteArgs* args);
  void (*HDispose)(frObject* self);
};
constexpr INT32 methNumfrObjectStandIn = methNumspHandle + 30;
static_assert(sizeof(frObjectMethods) == methNumfrObjectStandIn * 8);
SP_SLOT_LIST(frObjectMethods, spHandleMethods, AllocModel, Read, Write, HWrite, WriteFileHandle,
             HandleMessage, AttachChild, Bind, Unbind, SetDirtyFlag, MakeViewer, GetCRC, GetName, SetName,
             GetFilename, SetFilename, SetUpObj, SetDownObj, SetRightObj, SetLeftObj, GetUpObj, GetDownObj,
             GetRightObj, GetLeftObj, FilenameToName, HWriteList, WriteTagBegin, WriteTagEnd, WriteFile,
             HDispose);

// Receives every update notice (the stand-in of the application object's
// broadcast to its windows); null: notices go nowhere.
using frUpdateSink = void (*)(frObject* object, INT32 reason, INT32 parm);

struct frObject : spHandle {
  UINT32 frameFlags;   // frFrameFlags
  UINT32 modTime;      // packed modification time of the object's file
  strHandle filename;  // in the string table of the object's own pool; 0 = none

  const frObjectMethods* Ops() const { return static_cast<const frObjectMethods*>(vtbl.get()); }
  BOOL IsDirty() const { return (frameFlags & ffDirty) != 0; }

  // frObject's own table: spHandle's operations, the tree operations below
  // in their slots, every other slot empty.
  static const frObjectMethods* Methods();

  // Filled slots (base behaviour).
  static void AttachChild(frObject* self, frObject* child, frObject* right);
  static void Bind(frObject* self);
  static void Unbind(frObject* self);
  static void SetDirtyFlag(frObject* self, BOOL dirty);
  static void SetLinkNone(frObject* self, frObject* link);
  static frObject* GetLinkNone(frObject* self);
  static void HDispose(frObject* self);
  // The object has no name of its own: an empty text (64 bytes at most).
  static void GetName(frObject* self, CHAR* name);
  static void SetName(frObject* self, const CHAR* name);
  // The file path (256 bytes) in the string table of the object's pool;
  // empty when the object has no file.
  static void GetFilename(frObject* self, CHAR* name);
  static void SetFilename(frObject* self, const CHAR* name);
  // Reading and writing the object's records (frObjectFile.cpp): Read reads
  // the "Properties" statement and clears the dirty flag; Write writes the
  // "Class" and "Properties" statements; HWrite the record with its subtree;
  // HWriteList this object and its right siblings; WriteTagBegin/End open
  // and close the record; WriteFileHandle writes nothing in frObject;
  // WriteFile saves the object to its own file.
  static INT32 Read(frObject* self, ReadArgs* args);
  static INT32 Write(frObject* self, WriteArgs* args);
  static INT32 HWrite(frObject* self, WriteArgs* args);
  static INT32 WriteFileHandle(frObject* self, WriteArgs* args);
  static INT32 HWriteList(frObject* self, WriteArgs* args);
  static INT32 WriteTagBegin(frObject* self, WriteArgs* args);
  static INT32 WriteTagEnd(frObject* self, WriteArgs* args);
  static INT32 WriteFile(frObject* self, const CHAR* path, WriteArgs* args);

  // The packed modification time of the object's file (fiSys::GetFileTime);
  // 0 when the object has no file or its status cannot be read.
  static UINT32 GetCRC(frObject* self);

  // Operations of later slots, called directly until the table reaches them.
  static void Detach(frObject* self, attachInfo* info);
  static void Attach(frObject* self, attachInfo* info);
  static void SendUpdate(frObject* self, INT32 reason, INT32 parm);
  static void HBind(frObject* self);
  static void HUnbind(frObject* self);

  // Where SendUpdate hands its notices.
  static void SetUpdateSink(frUpdateSink sink);
  static frUpdateSink GetUpdateSink();

  // Property changes. UISetProp: in one group of the undo history a
  // SetPropCommand holding the object, the descriptor and a copy of the
  // value's id->size bytes is applied once and recorded (undo applies it
  // again); update is the reason the command sends. Without a history the
  // command is applied and dropped. Errors of the change pass to the
  // caller's error frame with the group closed. Dispatched through the
  // object's class (SetUISetPropHandler) so that a unit can store its own
  // way; the base is UISetPropBase, which the authoring row's edit recorder
  // carries out (frEditRecorder.h; nothing changes without one).
  static void UISetProp(frObject* self, moPropId* id, const void* data, INT32 update);
  static void UISetPropBase(frObject* self, moPropId* id, const void* data, INT32 update);
  // Describes the field named propname of the object (with model and a
  // unit: of the unit's engine object) through its class's type model:
  // handle, offset, size and type; FALSE with id cleared when the class or
  // the member is not found.
  static BOOL GetPropInfo(frObject* self, const CHAR* propname, BOOL model, moPropId* id);
  // GetPropInfo, then UISetProp when the field was found.
  static BOOL UISetPropByName(frObject* self, const CHAR* propname, BOOL model, const void* data,
                              INT32 update);
  // True when self is other or one of its ancestors.
  static BOOL IsAncestorOf(frObject* self, frObject* other);
  static frObject* GetRoot(frObject* self);

  // The undo history that UISetProp and the property editor record into:
  // the one installed by SetEditHistory when there is one (a private
  // history of an editor working on a copy, which drops it on close), else
  // the authoring host's of the object's pool (as the edit recorder finds
  // it); null when there is none.
  static UndoHistory* EditHistoryOf(frObject* self);
  // Installs a history for every following edit (null: the host's again);
  // answers the one it replaces.
  static UndoHistory* SetEditHistory(UndoHistory* history);
  // Applies an edit's command once and records it in EditHistoryOf (self)
  // as a group of its own, through the edit recorder; without a history it
  // is applied and dropped, without a recorder only dropped. A null command
  // (no memory) raises 1. The group closes whatever the command raises; the
  // error goes on.
  static void ApplyEdit(frObject* self, std::unique_ptr<UndoCommand> command);
};
static_assert(sizeof(frObject) == 16);

// A unit class's own UISetProp (auPoly stores its engine object's fields its
// own way): installed per class descriptor; frObject::UISetProp calls the
// handler of the object's class or of its nearest base that has one.
using frUISetPropHandler = void (*)(frObject* self, moPropId* id, const void* data, INT32 update);
void SetUISetPropHandler(spClass* cls, frUISetPropHandler handler);

// The descriptor a property-change notice (update 3 or 15 from SetPropCommand,
// 13 or 14 from ArrayElementsCommand) carries as its parameter; null for 0.
inline const moPropId* moPropIdOfUpdate(INT32 parm) {
  return FromLowWord<const moPropId>(static_cast<UINT32>(parm));
}

// The authoring units' base class, for the callers that reach it through
// this header.
#include "frame/auObject.h"  // IWYU pragma: export
