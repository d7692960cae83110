// Stand-ins for the builder's project items blObject and blGroup: they hold
// the least that the authoring host and the tree-edit undo commands call
// (the project tree links, a name, the file name, the `used` setting, the
// chunk of the item and its authoring unit). The builder extends them; the
// records keep the sizes the class registry gives them.
#pragma once

#include "frame/frObject.h"

struct blObject;
struct blPackage;
struct spClass;

// Name buffers of builder items: up to 63 characters and the terminator.
constexpr INT32 blNameSize = 64;

// What the stand-ins tell a test about their calls ("ClearSelect",
// "SelectBuildObject", "UpdateCameraSizes", "BuildPackage"), with the object
// concerned; null: calls are not reported.
using blCallSink = void (*)(const CHAR* call, blObject* object);

struct blObject : frObject {
  ptr32<frObject> up;  // the project tree links
  ptr32<frObject> down;
  ptr32<frObject> right;
  ptr32<frObject> left;
  strHandle name;           // in the string table of the item's own pool; 0 = none
  BOOL used;                // takes part in the build
  ptr32<auObject> unit;     // the item's authoring unit, or null
  UINT32 builderFields[3];  // the builder's own fields; unused by the stand-in

  // Tree links, name and file name in their slots.
  static const frObjectMethods* Methods();

  static void GetName(frObject* self, CHAR* name);
  // The name cut to 63 characters.
  static void SetName(frObject* self, const CHAR* name);
  static void GetFilename(frObject* self, CHAR* name);
  static void SetFilename(frObject* self, const CHAR* name);

  // The pool of the item's chunk, loaded when needed: the chunk of the
  // package the item lies in, else the item's own pool. The caller holds a
  // reference to it, given back through the pool's package file
  // (KepFile::ReleasePool) or by releasing the pool.
  static Pool* LoadChunk(blObject* self);
  // The item's authoring unit, or null.
  static auObject* GetAuObject(blObject* self);

  // Kind tests by class, as the class table knows them.
  static BOOL IsItem(const frObject* object);

  // Where the stand-ins report their calls.
  static void SetCallSink(blCallSink sink);
  static void ReportCall(const CHAR* call, blObject* object);
};
static_assert(sizeof(blObject) == 56);

// A folder of items in the project tree.
struct blGroup : blObject {
  static BOOL IsGroup(const frObject* object);
};
static_assert(sizeof(blGroup) == 56);

// The descriptors of the stand-ins ("blObject" under "frObject", "blGroup"
// under "blObject"), built on first use; the class registry names them.
spClass* blObjectClass();
spClass* blGroupClass();
