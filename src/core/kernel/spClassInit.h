// The last step of making an object of a class (spClass::New) or of
// changing an object's class (spHandle::ChangeClass): the Inits of the
// classes below `base`.
#pragma once

struct spClass;
struct spHandle;
struct Pool;

// Runs the Inits of self's classes below base on object, a block of pool.
// An Init that fails frees the block and passes the error on; where that
// raise returns here (the innermost frame already holds an error) the Inits
// run in a frame of their own and a failure answers null, the block
// released if the Init left it.
spHandle* spInitOrRelease(spClass* self, spHandle* object, spClass* base, Pool* pool);
