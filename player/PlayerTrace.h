// The player's trace log "kemra.log": one file per process in the current
// directory, shared by every player instance, written only while the
// calling thread's current instance has Trace set (1 rewrites, 2 appends;
// the first writer of the process decides). Each line starts with the
// millisecond clock as "%8u: ".
#pragma once

#include "generic/Types.h"

void PlayerLogF(const CHAR* format, ...) __attribute__((format(printf, 1, 2)));
// Closes the log (the final release of any core instance object does); the
// next line opens it again.
void PlayerCloseTraceLog();

struct Object;
// Whether the calling thread's current instance traces (Trace nonzero).
BOOL PlayerTracing();
// The object tree below `root` (root first, depth first, children in list
// order), one line per object: "|    " once per level below the root, the
// class name, the object's name and its address in hexadecimal. Only while
// tracing; the walk stops descending at the scene's tree depth limit.
void PlayerDumpTree(Object* root);
