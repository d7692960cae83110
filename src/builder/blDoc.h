// Stand-in for the builder's project document blDoc: the root of the project
// tree (its packages and other items are units below it), named after its
// file, with the selection and camera calls the authoring host's build makes;
// the stand-in reports those calls so that their order can be seen. The
// builder extends it; the record keeps the size the class registry gives it.
#pragma once

#include "builder/blObject.h"

struct blPackage;
struct spInstance;

struct blDoc : blObject {
  UINT32 builderFields[26];  // the builder's own fields; unused by the stand-in

  // A document in a pool of its own made in the host, with path as its
  // file name and the path's file name part as its name; null when memory
  // runs out.
  static blDoc* Create(spInstance* host, const CHAR* path);
  // Disposes the document's tree and gives back its pool.
  static void Release(blDoc* self);

  static void ClearSelect(blDoc* self);
  static void SelectBuildObject(blDoc* self, blObject* object);
  static void UpdateCameraSizes(blDoc* self);
  // Removes the selection that info describes (of class itsClass, or of
  // any with null); sendUpdate FALSE: no update notice. Through the
  // authoring units' operation table (auUnitOps.h).
  static void DeselectEx(blDoc* self, const frSelectInfo* info, spClass* itsClass, BOOL sendUpdate);
  // The first package of a depth-first walk over the project tree whose
  // pkgFlags carry blPkgfMain; null when none.
  static blPackage* FindMainPackage(blDoc* self);

  static BOOL IsDoc(const frObject* object);
};
static_assert(sizeof(blDoc) == 160);

// The descriptor ("blDoc" under "blObject"), built on first use.
spClass* blDocClass();
