// What the authoring units ask of the builder, which lies above the frame in
// a row of its own: a unit's project document, the project's main package,
// a package's chunk lent and given back, a package marked for rebuilding,
// the project document's selection, and the builder items of the units'
// engine objects found, made and taken out. The builder fills the table and
// installs it (InstallBuilderFrameAccess); until then a unit has no project,
// a project has no main package and nothing is marked.
#pragma once

#include "generic/Types.h"

struct AcclaimBone;
struct BvhJoint;
struct Pool;
struct auBehavior;
struct auGeometry;
struct auObject;
struct blDoc;
struct blObject;
struct blPackage;
struct frObject;
class frSelect;
struct frSelectInfo;
struct spClass;
struct spHandle;
struct spInstance;
struct trStruct;

struct frBuilderAccess {
  // The project document of the package whose pool holds the unit, or null
  // when no package of a project holds it.
  blDoc* (*GetBlDoc)(auObject* unit);
  // The first package in the project tree flagged main, or null.
  blPackage* (*FindMainPackage)(blDoc* doc);
  // The pool of the package's chunk, loaded, with a reference for the
  // caller; UnloadChunk gives back what it took.
  Pool* (*LoadChunk)(blPackage* package);
  void (*UnloadChunk)(blPackage* package);
  // The package must be rebuilt because one of its scripts changed.
  void (*MarkScriptDirty)(blPackage* package);
  // The document's selection: the part (kind, index) of the object added
  // (option as blDoc::AddSelect takes it), and the entries that info
  // matches (kind 0 and index -1: any) of class itsClass (null: any)
  // removed, with an update notice when sendUpdate.
  void (*AddSelect)(blDoc* doc, frObject* object, INT32 kind, INT32 index, INT32 option);
  void (*DeselectEx)(blDoc* doc, const frSelectInfo* info, spClass* itsClass, BOOL sendUpdate);
  // The document's selection list (its head), or null.
  frSelect* (*GetSelection)(blDoc* doc);
  // The document's selection emptied, each object told; nothing while the
  // document's selection is locked.
  void (*ClearSelect)(blDoc* doc);
  // The script class of that name, loaded by the host's current project
  // document from the project's scripts when it is not registered yet;
  // null without a document or a script of that class. Null entry: none.
  spClass* (*LoadScriptClass)(spInstance* host, const CHAR* name);
  // The document's answers about a unit's engine object: the package whose
  // chunk is the pool; the object's builder item; a new builder item for it
  // (an existing one answered; null when no package holds its pool or its
  // class has no item kind); its item taken out of the project (deselected,
  // unbound, detached), answered for the caller to release, null when it
  // has none or removing is locked.
  blPackage* (*FindChunkPackage)(blDoc* doc, Pool* pool);
  blObject* (*FindObject)(blDoc* doc, spHandle* model);
  blObject* (*AddModel)(blDoc* doc, spHandle* model);
  blObject* (*RemoveModel)(blDoc* doc, spHandle* model);
  // A material's builder item: the file names of its texture maps (one per
  // map, index = map index): their count, name i into out (260 bytes,
  // empty when none), name i stored (the list grows to i + 1), a name
  // inserted at i and name i removed (at 0 the item's file name follows),
  // the item's check value (the files' packed times summed) and the
  // extension of a new picture of it. An item of another kind has no
  // names. A null entry: none.
  INT32 (*MaterialFileCount)(blObject* item);
  void (*GetMaterialFile)(blObject* item, INT32 index, CHAR* out);
  void (*SetMaterialFile)(blObject* item, INT32 index, const CHAR* name);
  void (*InsertMaterialFile)(blObject* item, INT32 index, const CHAR* name);
  void (*RemoveMaterialFile)(blObject* item, INT32 index);
  UINT32 (*MaterialCRC)(blObject* item);
  const CHAR* (*MaterialExtension)(blObject* item);
  // The application's locate-file dialog (dialog 209) for a missing file:
  // text is the question, types the extensions a new file may have
  // (separated by blanks), path (260 bytes) receives the new path with
  // answer 3 (blLocateFound); 0 cancel, 1 and 2 skip. -1 when there is no
  // application to ask (a null entry too).
  INT32 (*LocateFile)(const CHAR* text, const CHAR* types, CHAR* path);
  // The engine object of the class and name that the document finds among
  // its packages or loads from its project (a behaviour by its full name);
  // null when none. A null entry: none.
  spHandle* (*LoadModel)(blDoc* doc, spClass* cls, const CHAR* name);
  // The import side's motion-capture readers. BVH: the joint tree read
  // from a text stream whose first token ("HIERARCHY") was taken (null when
  // it is none), its joints bound to the geometry's parts by name with the
  // import flags (abUIFlagsEnum), its scale derived, the frames (Frames,
  // Frame Time) read from the stream into key tracks under the behaviour,
  // and the tree freed. Acclaim: the same for a skeleton's bone tree, whose
  // motion comes from a second stream (frames 1/30 s apart). A null entry:
  // no reader, nothing read.
  BvhJoint* (*ReadBvh)(trStruct* stream);
  void (*BvhBindTree)(BvhJoint* joint, auGeometry* geometry, auBehavior* behave, UINT32 flags);
  void (*BvhComputeScale)(BvhJoint* joint);
  void (*BvhReadMotion)(BvhJoint* joint, trStruct* stream, auBehavior* behave);
  void (*BvhFreeTree)(BvhJoint* joint);
  AcclaimBone* (*ReadAcclaimSkeleton)(trStruct* stream);
  void (*AcclaimBindTree)(AcclaimBone* bone, auGeometry* geometry, auBehavior* behave, UINT32 flags);
  void (*AcclaimComputeScale)(AcclaimBone* bone);
  void (*AcclaimReadMotion)(AcclaimBone* bone, trStruct* motion, auBehavior* behave);
  void (*AcclaimFreeTree)(AcclaimBone* bone);
  // What a motion import given no geometry takes: the selected object of
  // the host's current document when the document accepts it for the file,
  // else null. The behaviour window told of a behaviour an import made. A
  // null entry: none, nothing told.
  auGeometry* (*ImportTarget)(spInstance* host, const CHAR* file);
  void (*ShowBehavior)(spInstance* host, auBehavior* behave);
  // The document's builder item of an engine object of the class (or a
  // class derived from it) with that name, or null; its chunk is not
  // loaded. A null entry: none.
  blObject* (*FindObjectName)(blDoc* doc, spClass* cls, const CHAR* name);
};

// Installs the answers (null: none); answers the previous ones.
const frBuilderAccess* SetFrameBuilderAccess(const frBuilderAccess* access);
// The installed answers, or the "none" answers; never null.
const frBuilderAccess& FrameBuilderAccess();
