// Stand-in for the builder's project document blDoc: the root of the project
// tree (its packages and other items are units below it), named after its
// file, with the selection and camera calls the authoring host's build makes;
// the stand-in reports those calls so that their order can be seen. The
// builder extends it; the record keeps the size the class registry gives it.
#pragma once

#include "builder/blObject.h"

struct blPackage;
struct spInstance;
class frSelect;

// Flags of SaveProject.
enum blSaveFileFlags : UINT32 {
  blSaveCollect = 1,    // copy every source file into the project folder
  blSaveAll = 2,        // save every source file
  blScriptCollect = 4,  // also collect scripts from outside the project folder
};

// Asked before a project read from an older file version is saved over in
// the new one: FALSE refuses the save. Installed by the application (the
// tool answers yes unasked in batch mode); without one the save goes on.
using blSaveOverOldQuery = BOOL (*)(const CHAR* path);

struct blDoc : blObject {
  UINT32 fileVersion;         // the version the project file was read with; 203 for a new document
  UINT32 saveCount;           // stand-in: how often the project file was saved (kept in the file)
  ptr32<frSelect> selection;  // the project's selection list (a head node), made on first use
  UINT32 builderFields[23];   // the builder's own fields; unused by the stand-in

  // A document in a pool of its own made in the host, with path as its
  // file name and the path's file name part as its name; null when memory
  // runs out.
  static blDoc* Create(spInstance* host, const CHAR* path);
  // Disposes the document's tree and gives back its pool.
  static void Release(blDoc* self);

  // Empties the selection list (and reports the call).
  static void ClearSelect(blDoc* self);
  // Selects the part (kind, index) of the object in the project's selection
  // list (frSelect::Select, adding; the stand-in takes every option so).
  static void AddSelect(blDoc* self, frObject* object, INT32 kind, INT32 index, INT32 option);
  // TRUE when an entry of the selection list has the object.
  static BOOL IsObjectSelected(blDoc* self, frObject* object);
  static void SelectBuildObject(blDoc* self, blObject* object);
  static void UpdateCameraSizes(blDoc* self);
  // Removes the selection that info describes (of class itsClass, or of
  // any with null; info as a pattern of frSelect::MatchEntry) from the
  // selection list; sendUpdate FALSE: no update notice. Then through the
  // authoring units' operation table (auUnitOps.h).
  static void DeselectEx(blDoc* self, const frSelectInfo* info, spClass* itsClass, BOOL sendUpdate);
  // The first package of a depth-first walk over the project tree whose
  // pkgFlags carry blPkgfMain; null when none.
  static blPackage* FindMainPackage(blDoc* self);

  static BOOL IsDoc(const frObject* object);

  // Saves the project under path (null: its own file name, which a path
  // given replaces): the stand-in writes the project file (the header, the
  // saves count, then the packages) to "tempFile.bld" in the project's
  // folder and renames it over the project file in one step, so that the
  // file is always whole, the old project or the new. Every save counts
  // once in saveCount. FALSE, nothing written, when the project file is
  // read-only ("File %s is locked, cannot save.", shown), when the rename
  // fails ("Can't rename to %s, saved file is in %s") or when the project
  // came from an older file version, warnSaveNewVersion is on and the
  // query refuses. Write errors delete the temporary file and are raised.
  // flags: blSaveFileFlags (the stand-in has no source files to save).
  static BOOL SaveProject(blDoc* self, const CHAR* path, UINT32 flags);
  // The project's path without its extension into out (256 bytes); empty
  // when the document has no file name.
  static void GetBuildFileRoot(blDoc* self, CHAR* out);
  // Installs the query asked before saving over an older project (null:
  // none); answers the previous one.
  static blSaveOverOldQuery SetSaveOverOldQuery(blSaveOverOldQuery query);
};
static_assert(sizeof(blDoc) == 160);

// The descriptor ("blDoc" under "blObject"), built on first use.
spClass* blDocClass();
