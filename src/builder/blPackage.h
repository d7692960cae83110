// Stand-in for the builder's package item blPackage: it holds the least that
// the authoring host, the tree-edit undo commands and the reference binding
// call (its engine Package, its flags and URL, loading its chunk, building
// it). BuildPackage does not build: it reports the call and gives the
// outcome a test set. The builder extends it; the record keeps the size the
// class registry gives it.
#pragma once

#include "builder/blObject.h"

struct Package;

// pkgFlags.
enum blPkgFlags : UINT32 {
  blPkgfStream = 1,           // the package is streamed
  blPkgfMain = 4,             // the main package
  blPkgfScriptDirty = 32768,  // must be rebuilt because a script changed
};

// The stand-in's build outcomes (buildOutcome bits).
enum blBuildOutcome : UINT32 {
  blBuildScriptsFail = 1,  // BuildPackage clears scriptsOk
  blBuildFail = 2,         // BuildPackage clears buildOk
};

struct blPackage : blObject {
  ptr32<Package> mdpkg;     // the engine Package; its pool's model array lists the models
  UINT32 pkgFlags;          // blPkgFlags
  strHandle myurl;          // the package's URL in the item's own pool; 0 = none
  UINT32 buildOutcome;      // stand-in: blBuildOutcome bits BuildPackage applies
  INT32 buildError;         // stand-in: an error code BuildPackage raises (0: none)
  UINT32 builderFields[6];  // the builder's own fields; unused by the stand-in

  // The URL (in the item's pool), or null when the package has none.
  static const CHAR* GetURL(blPackage* self);
  // Builds the package: clears *scriptsOk or *buildOk when its scripts or
  // its build fail; never sets either. The stand-in reports the call,
  // raises buildError when set, then applies buildOutcome.
  static void BuildPackage(blPackage* self, BOOL* scriptsOk, BOOL* buildOk);
  // The pool of the engine Package (loaded, with a reference for the
  // caller); without one, the item's own pool with a reference.
  static Pool* LoadChunk(blPackage* self);
  // Gives back what LoadChunk took.
  static void UnloadChunk(blPackage* self);

  static BOOL IsPackage(const frObject* object);
};
static_assert(sizeof(blPackage) == 100);

// The descriptor ("blPackage" under "blObject"), built on first use.
spClass* blPackageClass();
