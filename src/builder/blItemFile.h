// What the media and model items share when they build: the test of a
// file's kind by its contents, and the read of a unit file (a text property
// file of the authoring frame) into a package's pool, its errors caught.
#pragma once

#include "builder/blObject.h"
#include "core/text/trText.h"

// Whether the file at path holds the kind whose code is that of the dotted
// extension type (".mdl", ".ras" ...), as DetectFileType tells it.
BOOL blIsFileOfType(blObject* self, const CHAR* path, trFileType type);

// The engine object of the first unit read from the file at path, a file of
// kind between the versions, into pool (the units join the pool's list of
// top-level objects). Null when the header is of another kind or version,
// when the first record is no unit with an engine object, or when the read
// raised: the error is caught here and what the read made is gone. *unit
// receives the unit (null with the answer null).
spHandle* blReadItemFile(blObject* self, const CHAR* path, Pool* pool, const CHAR* kind, UINT32 lowest,
                         UINT32 highest, auObject** unit = nullptr);

// The file name of a path (after its last '\\', '/' or ':').
const CHAR* blLeafOf(const CHAR* path);
// folder + "\\" + the file name of path into out (blPathSize), cut to fit.
void blJoinLeaf(CHAR* out, const CHAR* folder, const CHAR* path);

// An engine object read from a file carries the id the file gave it; its
// item finds it by that id among the models of its pool. An id of 0, or one
// that another model of the pool answers to, is replaced by a new id of the
// pool, so that the item finds its own object.
void blMakeIdFindable(spHandle* engine);

// The host of the item's pool, and its file service; null without one.
spInstance* blHostOf(frObject* item);
fiSys* blFilesOf(frObject* item);

// Calls visit with every package of the project of item, in tree order
// (those in groups too).
void blForEachPackage(blObject* item, void (*visit)(blPackage* package, void* data), void* data);
