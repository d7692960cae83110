// frObject, the base of every object the authoring tool edits (the units
// and the builder items): its records, its whole method table (the tree
// over virtual link accessors, names and files, the dirty flag, messages
// and updates, copies and disposal, the undoable edits), and the property
// descriptor of a field change.
#pragma once

#include <cstddef>
#include <memory>

#include "core/kernel/spHandle.h"
#include "generic/ptr32.h"

struct frObject;
struct auObject;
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
struct CopyArgs;
struct MarkArgs;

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

// Update reasons frObject sends.
constexpr INT32 frUpdDisposing = 2;     // the object is being disposed
constexpr INT32 frUpdWritten = 6;       // written to its file (and renamed)
constexpr INT32 frUpdDirtyChanged = 7;  // its dirty state (or file) changed
constexpr INT32 frUpdAttached = 11;     // put into its tree
constexpr INT32 frUpdDetaching = 12;    // about to be taken out

// Messages frObject answers (HandleMessage).
constexpr INT32 frMsgClear = 1;
constexpr INT32 frMsgCopy = 5;
constexpr INT32 frMsgDuplicate = 6;
constexpr INT32 frMsgMakeViewer = 29;
constexpr INT32 frMsgUpdate = 30;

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

// frObject's operations after spHandle's, in slot order.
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
  frObject* (*HCopy)(frObject* self, Pool* toPool, frObject* hAuParent, UINT32 options);
  frObject* (*GetParentWithTag)(frObject* self, spClass* tag);
  BOOL (*IsAncestorOf)(frObject* self, frObject* hObj);
  frObject* (*GetRoot)(frObject* self);
  void (*Detach)(frObject* self, attachInfo* info);
  void (*Attach)(frObject* self, attachInfo* info);
  void (*SendUpdate)(frObject* self, INT32 reason, INT32 parm);
  void (*ForceUniqueName)(frObject* self);
  frObject* (*FindTypeByName)(frObject* self, const CHAR* testName, spClass* type, frObject* hTestObj);
  frObject* (*FindTypeByFile)(frObject* self, const CHAR* testFileName, spClass* type, frObject* hTestObj);
  void (*HForceUniqueName)(frObject* self);
  void (*HSetDirtyFlag)(frObject* self, BOOL dirty);
  void (*UISetName)(frObject* self, const CHAR* theName);
  void (*UIAttach)(frObject* self, attachInfo* info);
  void (*UIMove)(frObject* self, attachInfo* info);
  void (*UIClearPart)(frObject* self, INT32 type, INT32 part);
  frObject* (*UIDuplicatePart)(frObject* self, INT32 type, INT32 part);
  void (*UICopyPart)(frObject* self, INT32 type, INT32 part, WriteArgs* wr);
  void (*UISetFilename)(frObject* self, const CHAR* fname);
  void (*HBind)(frObject* self);
  void (*HUnbind)(frObject* self);
  BOOL (*CollectFile)(frObject* self, trStruct* theFile, const CHAR* folder, const CHAR* local, CHAR* out);
  void (*UISetProp)(frObject* self, moPropId* id, const void* data, INT32 update);
  BOOL (*GetPropInfo)(frObject* self, const CHAR* propname, BOOL model, moPropId* id);
  BOOL (*UISetPropByName)(frObject* self, const CHAR* propname, BOOL model, const void* data, INT32 update);
};
constexpr INT32 methNumfrObject = methNumspHandle + 55;
static_assert(sizeof(frObjectMethods) == methNumfrObject * 8);
// A property change stores id->size bytes of data at the place the
// descriptor names, which a script's words cannot vouch for: native only.
SP_NATIVE_SLOT(frObjectMethods, UISetProp);
SP_NATIVE_SLOT(frObjectMethods, UISetPropByName);
SP_SLOT_LIST(frObjectMethods, spHandleMethods, AllocModel, Read, Write, HWrite, WriteFileHandle,
             HandleMessage, AttachChild, Bind, Unbind, SetDirtyFlag, MakeViewer, GetCRC, GetName, SetName,
             GetFilename, SetFilename, SetUpObj, SetDownObj, SetRightObj, SetLeftObj, GetUpObj, GetDownObj,
             GetRightObj, GetLeftObj, FilenameToName, HWriteList, WriteTagBegin, WriteTagEnd, WriteFile,
             HDispose, HCopy, GetParentWithTag, IsAncestorOf, GetRoot, Detach, Attach, SendUpdate,
             ForceUniqueName, FindTypeByName, FindTypeByFile, HForceUniqueName, HSetDirtyFlag, UISetName,
             UIAttach, UIMove, UIClearPart, UIDuplicatePart, UICopyPart, UISetFilename, HBind, HUnbind,
             CollectFile, UISetProp, GetPropInfo, UISetPropByName);

// Receives every update notice (the stand-in of the application object's
// broadcast to its windows); null: notices go nowhere.
using frUpdateSink = void (*)(frObject* object, INT32 reason, INT32 parm);

struct frObject : spHandle {
  UINT32 frameFlags;   // frFrameFlags
  UINT32 modTime;      // packed modification time of the object's file
  strHandle filename;  // in the string table of the object's own pool; 0 = none

  const frObjectMethods* Ops() const { return static_cast<const frObjectMethods*>(vtbl.get()); }

  // Non-virtual accessors.
  // SendUpdate (reason, 0) through the object's slot.
  void Inval(INT32 reason) { Ops()->SendUpdate(this, reason, 0); }
  void SetFrameFlags(UINT32 flags) { frameFlags = flags; }
  UINT32 GetFrameFlags() const { return frameFlags; }
  BOOL IsDirty() const { return (frameFlags & ffDirty) != 0; }
  // FindTypeByName over every class.
  frObject* FindByName(const CHAR* testName, frObject* hTestObj);
  void SetModTime(UINT32 time) { modTime = time; }
  // The file service's packed time of now.
  void SetModTimeNow();
  UINT32 GetModTime() const { return modTime; }

  // frObject's own table: spHandle's operations with Init, Dispose, Copy
  // and Mark overridden, then the base behaviour of every frObject slot.
  static const frObjectMethods* Methods();

  // spHandle overrides. Init: frameFlags = ffFileWrite. Dispose: the
  // object's selection entries leave the host's current project document
  // (no update), update 2. Copy: the handle
  // copy with frameFlags = ffFileWrite and modTime 0. Mark: the handle
  // fields are marked for MarkArgs of type 0 only.
  static void Init(spHandle* self);
  static void Dispose(spHandle* self);
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  static void Mark(spHandle* self, MarkArgs* args);

  // Base behaviour of the slots, in slot order.
  static spHandle* AllocModel(frObject* self, spClass* modelClass);  // null: no engine object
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
  // Message 1 UIClearPart, 5 UICopyPart (messageData the WriteArgs), 6
  // UIDuplicatePart, 29 MakeViewer, 30 SendUpdate (messageData as the
  // reason); others are ignored. Answers 0.
  static INT32 HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData);
  // Links child under self before right (null: last).
  static void AttachChild(frObject* self, frObject* child, frObject* right);
  static void Bind(frObject* self);
  static void Unbind(frObject* self);
  // Sets ffDirty and marks the pool changed, or clears ffDirty; update 7
  // when the state changed.
  static void SetDirtyFlag(frObject* self, BOOL dirty);
  static void MakeViewer(frObject* self);
  // The packed modification time of the object's file (fiSys::GetFileTime);
  // 0 when the object has no file or its status cannot be read.
  static UINT32 GetCRC(frObject* self);
  // The object has no name of its own: an empty text (64 bytes at most).
  static void GetName(frObject* self, CHAR* name);
  static void SetName(frObject* self, const CHAR* name);
  // The file path (256 bytes) in the string table of the object's pool;
  // empty when the object has no file.
  static void GetFilename(frObject* self, CHAR* name);
  // Stores the path (empty or null: none) and sets modTime to GetCRC.
  static void SetFilename(frObject* self, const CHAR* name);
  static void SetLinkNone(frObject* self, frObject* link);
  static frObject* GetLinkNone(frObject* self);
  // The file part of the path without folder and extension, cut to 63
  // characters (64 bytes).
  static void FilenameToName(frObject* self, const CHAR* filename, CHAR* name);
  static INT32 HWriteList(frObject* self, WriteArgs* args);
  static INT32 WriteTagBegin(frObject* self, WriteArgs* args);
  static INT32 WriteTagEnd(frObject* self, WriteArgs* args);
  static INT32 WriteFile(frObject* self, const CHAR* path, WriteArgs* args);
  // Releases the object, its subtree and its right siblings, each subtree
  // before its object.
  static void HDispose(frObject* self);
  // CopyObject (toPool, options | 1); the copy is attached last under
  // hAuParent (when given) and bound, then each child is copied under the
  // copy in order. The copy, or null.
  static frObject* HCopy(frObject* self, Pool* toPool, frObject* hAuParent, UINT32 options);
  // The nearest ancestor (never self) whose class is a kind of tag, or null.
  static frObject* GetParentWithTag(frObject* self, spClass* tag);
  // True when self is other or one of its ancestors.
  static BOOL IsAncestorOf(frObject* self, frObject* other);
  static frObject* GetRoot(frObject* self);
  // Unlinks self; info (when given) keeps the place for Attach.
  static void Detach(frObject* self, attachInfo* info);
  // Links self at info's place; without a parent there, self's links are
  // cleared.
  static void Attach(frObject* self, attachInfo* info);
  // Hands (self, reason, parm) to the update sink.
  static void SendUpdate(frObject* self, INT32 reason, INT32 parm);
  static void ForceUniqueName(frObject* self);
  // The first object of the subtree (self included) of class type (null:
  // any) other than hTestObj whose name equals testName exactly, or whose
  // file name equals testFileName without regard to case; with a null
  // name the first object of the class.
  static frObject* FindTypeByName(frObject* self, const CHAR* testName, spClass* type, frObject* hTestObj);
  static frObject* FindTypeByFile(frObject* self, const CHAR* testFileName, spClass* type,
                                  frObject* hTestObj);
  // ForceUniqueName and SetDirtyFlag over the subtree, self first.
  static void HForceUniqueName(frObject* self);
  static void HSetDirtyFlag(frObject* self, BOOL dirty);
  // The undoable edits, through the authoring row's edit recorder
  // (frEditRecorder.h; without one nothing changes). UISetName,
  // UISetFilename, UIAttach and UIMove each record one group. UIClearPart
  // (type 1 only) records into the caller's open group: without one the
  // object is taken out for good. UIDuplicatePart (type 1 only, else null)
  // copies the object under its parent in one group and selects the copy.
  // UICopyPart (type 1) writes the object (HWrite) and records nothing.
  static void UISetName(frObject* self, const CHAR* theName);
  static void UIAttach(frObject* self, attachInfo* info);
  static void UIMove(frObject* self, attachInfo* info);
  static void UIClearPart(frObject* self, INT32 type, INT32 part);
  static frObject* UIDuplicatePart(frObject* self, INT32 type, INT32 part);
  static void UICopyPart(frObject* self, INT32 type, INT32 part, WriteArgs* wr);
  static void UISetFilename(frObject* self, const CHAR* fname);
  // Bind and Unbind over the subtree, self first.
  static void HBind(frObject* self);
  static void HUnbind(frObject* self);
  // Where a media file named local is collected when the object is written
  // with wfCollectFiles: beside the folder that holds the stream's file
  // (its parent), in folder when one is given (made while the stream
  // writes), under local's file part; into filename (260 bytes). folder is
  // one plain component: one with '\', '/' or ':', or "." or "..", is
  // refused (FALSE, filename empty), so that a collected file never lands
  // outside the written file's parent folder.
  static BOOL CollectFile(frObject* self, trStruct* theFile, const CHAR* folder, const CHAR* local,
                          CHAR* filename);

  // Where SendUpdate hands its notices.
  static void SetUpdateSink(frUpdateSink sink);
  static frUpdateSink GetUpdateSink();

  // Property changes. UISetProp: in one group of the undo history a
  // SetPropCommand holding the object, the descriptor and a copy of the
  // value's id->size bytes is applied once and recorded (undo applies it
  // again); update is the reason the command sends. Without a history the
  // command is applied and dropped. Errors of the change pass to the
  // caller's error frame with the group closed. The authoring row's edit
  // recorder carries it out (frEditRecorder.h; nothing changes without
  // one); a unit that stores some fields its own way (auPoly) replaces the
  // slot and calls this for the others.
  static void UISetProp(frObject* self, moPropId* id, const void* data, INT32 update);
  // Describes the field named propname of the object (with model and a
  // unit: of the unit's engine object) through its class's type model:
  // handle, offset, size and type; FALSE with id cleared when the class or
  // the member is not found.
  static BOOL GetPropInfo(frObject* self, const CHAR* propname, BOOL model, moPropId* id);
  // GetPropInfo, then UISetProp when the field was found.
  static BOOL UISetPropByName(frObject* self, const CHAR* propname, BOOL model, const void* data,
                              INT32 update);

  // The undo history that UISetProp and the property editor record into:
  // the one installed by SetEditHistory when there is one (a private
  // history of an editor working on a copy, which drops it on close), else
  // the authoring host's of the object's pool (as the edit recorder finds
  // it); null when there is none.
  static UndoHistory* EditHistoryOf(frObject* self);
  // Installs a history for every following edit (null: the host's again);
  // answers the one it replaces.
  static UndoHistory* SetEditHistory(UndoHistory* history);
  // Applies an edit's command once and records it in EditHistoryOf (self),
  // in the caller's open group or else a group of its own, through the edit
  // recorder (the units' undo protocol); without a history it
  // is applied and dropped, without a recorder only dropped. A null command
  // (no memory) raises 1. The group closes whatever the command raises; the
  // error goes on.
  static void ApplyEdit(frObject* self, std::unique_ptr<UndoCommand> command);
  // Records a memo command (created holding the state before a change the
  // caller makes itself) unapplied in EditHistoryOf (self): in the open
  // group, else in a group of its own. Without a history it is dropped; a
  // null command raises 1.
  static void RecordMemo(frObject* self, std::unique_ptr<UndoCommand> command);
};
static_assert(sizeof(frObject) == 16);

// A reader that appends children one after another names the child it
// attached last under `parent`, so that appending the next one does not walk
// every sibling: the next AttachChild that appends under `parent` takes the
// hint (once) when it still is `parent`'s last child, and walks otherwise.
// Nulls clear it; the reader clears it before the hinted object can go.
void frSetAppendHint(frObject* parent, frObject* last);

// The descriptor a property-change notice (update 3 or 15 from SetPropCommand,
// 13 or 14 from ArrayElementsCommand) carries as its parameter; null for 0.
inline const moPropId* moPropIdOfUpdate(INT32 parm) {
  return FromLowWord<const moPropId>(static_cast<UINT32>(parm));
}

// The authoring units' base class, for the callers that reach it through
// this header.
#include "frame/auObject.h"  // IWYU pragma: export
