// auScript: the authoring unit of a script source, the editing counterpart
// of the engine class Script. Its compile (ReadScriptFile) reads the source
// into the unit's Script object through the compile driver; Reload marks the
// unit's builder package for rebuilding when the source changed since the
// last successful compile, and Recompile compiles the source again.
#pragma once

#include "core/files/fiSys.h"
#include "frame/frObject.h"

struct Pool;
struct Script;

struct auScript : auObject {
  UINT32 loc;  // the SymTokLoc of the last compile

  // auObject's table with HWrite (which writes nothing) and Reload.
  // ReadScriptFile and Recompile, the unit's own operations, are called
  // directly until the script unit's table lays them out.
  static const auObjectMethods* Methods();
  static INT32 HWrite(frObject* self, WriteArgs* args);

  // Compiles filename into the scope theLoc, with mainPool's table as the
  // Global scope of a Local compile, into the unit's Script object (its
  // previous classes are released first); a success keeps the source's CRC
  // in modTime. Raises 4 (answering FALSE) when the engine object is no
  // Script.
  static BOOL ReadScriptFile(auScript* self, const CHAR* filename, UINT32 theLoc, Pool* mainPool);
  // Marks the unit's builder package for rebuilding (blPkgfScriptDirty,
  // through the builder's answers, frBuilderAccess.h) when the source's CRC
  // differs from modTime; nothing without a builder package.
  static void Reload(auScript* self);
  // Disposes the Script's classes and compiles the unit's file again with
  // loc, the project's main package lending its pool through the builder's
  // answers (none without a project document or a main package).
  static BOOL Recompile(auScript* self);

  // The Script the unit edits, or null.
  static Script* ScriptOf(auScript* self);
};
static_assert(sizeof(auScript) == 24);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auScript, loc) == 20);
#pragma GCC diagnostic pop

// The descriptor ("auScript" under "auObject", editing "Script", 24 bytes),
// built on first use; the class registry names it.
spClass* auScriptClass();
