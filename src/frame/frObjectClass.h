// frObjectClass: the class descriptor of frObject, a standard descriptor
// whose table goes on with the five readers of geometry (.mdl) and
// behaviour (.bvr) files: records of authoring objects nested in text
// property blocks, read into a pool and attached under a parent.
//
// A damaged or hostile file never leaves a tree half read: when a reader
// that was entered from outside a read raises, every object it attached is
// taken out again and disposed before the error goes on (with rfMakeMemos
// the caller's undo group holds them and undoing it takes them out).
// Records nested deeper than kGeometryMaxDepth raise 12.
#pragma once

#include "core/kernel/spClass.h"
#include "frame/frObject.h"

struct frObjectClass;
struct spClassTable;

// The five readers after the twelve standard descriptor operations, in
// slot order.
struct frObjectClassMethods : spClassMethods {
  frObject* (*ReadObjectList)(frObjectClass* self, ReadArgs* args);
  frObject* (*ReadObjectMemo)(frObjectClass* self, ReadArgs* args);
  frObject* (*ReadObjectTree)(frObjectClass* self, ReadArgs* args);
  frObject* (*ReadObject)(frObjectClass* self, ReadArgs* args);
  BOOL(*ReadFileStart)
  (frObjectClass* self, trStruct* stream, const CHAR* name, UINT32 minVersion, UINT32 maxVersion);
};
static_assert(sizeof(frObjectClassMethods) == (12 + 5) * 8);
SP_SLOT_LIST(frObjectClassMethods, spClassMethods, ReadObjectList, ReadObjectMemo, ReadObjectTree, ReadObject,
             ReadFileStart);

// File kinds: the header name and the versions written and accepted.
constexpr const CHAR* kGeometryFileKind = "Geometry";  // .mdl
constexpr UINT32 kGeometryFileVersion = 202;
constexpr UINT32 kGeometryFileLowestVersion = 200;
constexpr const CHAR* kBehaviorFileKind = "Behavior";  // .bvr
constexpr UINT32 kBehaviorFileVersion = 201;
constexpr UINT32 kBehaviorFileLowestVersion = 200;

struct frObjectClass : spClass {
  const frObjectClassMethods* Ops() const { return static_cast<const frObjectClassMethods*>(vtbl.get()); }

  // Reads records with ReadObjectMemo until the next token closes a block
  // or the text ends; answers the first object read (null: none).
  static frObject* ReadObjectList(frObjectClass* self, ReadArgs* args);
  // ReadObject; with rfMakeMemos the object's attachment is recorded in
  // the host's undo history (inside the caller's group); then its children
  // (ReadObjectTree under it) and the record's closing "};".
  static frObject* ReadObjectMemo(frObjectClass* self, ReadArgs* args);
  // Reads records with ReadObject until the next token closes a block, each
  // followed by its children (read the same way under it) and its "};";
  // answers the first object read.
  static frObject* ReadObjectTree(frObjectClass* self, ReadArgs* args);
  // Reads one record's head and body up to its children: tag and name,
  // "Class" statement, the object made, placed, initialised, named and read.
  // Null for a record that is skipped ("blPalette"; with rfScriptsOnly all
  // but "blPackage" and "blScript"). A tag without a registered frObject
  // class raises 22 with the tag as message and the file's line and name as
  // the error's position; a class named in the "Class" statement that is
  // missing is reported as a message line and the record read with a
  // fallback class.
  static frObject* ReadObject(frObjectClass* self, ReadArgs* args);
  // CheckFileHeader (name, minVersion, maxVersion): false when it fails;
  // else a window-layout record ("wifo") that follows is skipped; true.
  static BOOL ReadFileStart(frObjectClass* self, trStruct* stream, const CHAR* name, UINT32 minVersion,
                            UINT32 maxVersion);

  static const frObjectClassMethods* Methods();
};
static_assert(sizeof(frObjectClass) == sizeof(spClass));

// The descriptor of "frObject" (base "spHandle", 16 bytes) with frObject's
// method table, made on first use in the static region.
frObjectClass* frObjectClassDesc();
// The registry's row accessor for it.
spClass* frObjectClassAsClass();

// The read in progress on this thread, as a number no other read of the
// process had; 0 outside a read. What a reader learns of the files around it
// may be kept for the read that has this number.
UINT32 frReadSerial();
// The read in progress on this thread no longer counts o among the objects
// it made: a reader that releases an object it read itself (a material
// merged into one of the pool) keeps a failed read from disposing it again.
void frForgetRead(frObject* o);

// Writes a record's "Class" statement: the authoring class name and, for an
// authoring unit, the class name of its engine object (null: none).
void frWriteClassStatement(trStruct* out, const CHAR* authoringClass, const CHAR* engineClass);

// The messages of the fallback classes, as the application's output prints them.
constexpr const CHAR* kMissingClassMessage = "Missing class %s referenced in file\n";
constexpr const CHAR* kMissingModelClassMessage = "Missing model class %s referenced in file\n";
