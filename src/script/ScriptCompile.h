// The compile of a script source or a declaration file: the source read by
// a SourceReader, parsed into a package of its own in the type model, every
// method body checked and generated into class images, the images kept by
// the engine Script object, and everything reported through the host's
// message output. A System compile also writes the class layouts
// ("system.ifo") and the symbol table ("system.sm2"); with the builder
// preference scriptMap on, a compile writes the type reference pages
// (TypeReference.h), a System compile in place of those two files. The
// authoring unit auScript, the tests and the front end call the same
// function.
#pragma once

#include "generic/Types.h"
#include "script/TypeReference.h"

struct Pool;
struct Script;
struct spHandle;

// What a compile works for.
struct ScriptCompileTarget {
  Pool* pool;        // the reader's pool, new symbols and the images: the Script object's pool
  const CHAR* name;  // the package's name (the authoring unit's name)
  Script* script;    // receives the compiled classes; null: they are released when the compile ends
  spHandle* unit;    // the authoring unit named in the debugging records, or null
};

// Compiles filename into the scope theLoc (SymTokLoc), with mainPool's
// table as the Global scope of a Local compile. Answers TRUE when the source
// compiled without an error. Before the classes are generated the Script's
// previous classes are released, so a class compiled again is registered
// once; a compile that fails after generating releases what it made.
// Messages: "Unable to open script file : %s\n", the reader's error lines,
// "%s ok\n" (quiet) with the source's file name, "Error %d in %s\n" for an
// engine error while checking or generating, and the messages of the
// System files. A raise outside those steps (making the reader, parsing)
// passes on to the caller after everything is cleaned up.
BOOL CompileScriptSource(const ScriptCompileTarget& target, const CHAR* filename, UINT32 theLoc,
                         Pool* mainPool);
