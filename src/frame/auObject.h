// auObject, the base class of the authoring units: an frObject that edits
// one engine object and keeps its name in it.
#pragma once

#include "frame/frObject.h"

// The base class of the authoring units: an frObject with its engine object.
struct auObject : frObject {
  ptr32<spHandle> itsMdObj;  // the unit's engine object

  // frObject's table with the name of the engine object as the unit's name.
  static const frObjectMethods* Methods();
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

  // The engine object's name (an Object's; empty otherwise), 64 bytes.
  static void GetName(frObject* self, CHAR* name);
  // Names the engine object when it is an Object; raises as Object::SetName.
  static void SetName(frObject* self, const CHAR* name);

  // The project document that holds the unit's builder objects (through the
  // authoring units' operation table, auUnitOps.h), and the builder package
  // whose pool holds the unit. Without units reached by a project, there is
  // none.
  static blDoc* GetBlDoc(auObject* self);
  static blPackage* GetBlPackage(auObject* self);

  // Told after a move attached the unit at its new place; nothing yet.
  static void OnAttach(auObject* self);
  // TRUE for an object whose class is auObject or derives from it.
  static BOOL IsUnit(const frObject* object);
};
static_assert(sizeof(auObject) == 20);

// The builder item of an authoring unit, or null. Units do not know their
// builder items until the authoring units come, so every unit has none yet.
blObject* GetBlObj(spHandle* unit);
