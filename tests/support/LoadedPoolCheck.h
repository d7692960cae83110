// The rule every pool keeps once its image is loaded, checked from outside
// the loader: the fuzz targets that load pools run it on each pool they are
// given, and a unit test runs it on good and broken pools. A pool that has
// just been loaded (nothing has used it yet) keeps the rule when:
// - its roots are 0 or live blocks of the pool, roots 0 to 3 engine objects
//   of their classes (StrTable, spObjRefTable, ModelArray, scSymbol);
// - each engine object has a class and at least its class's instance size,
//   and every handle-offset entry of its class chain lies inside the block;
// - every word its layout marks as a pointer is 0 or the data address of a
//   live block of the pool; a temporary pointer (never saved) is 0, but
//   for the words a class's Load sets: a Bytecode's classRec names the class
//   its load made, and a temporary word may name a block of the object's
//   state that its Load made in the pool (a live block of the pool flagged
//   unsaved, which no image can set: a WingParticle's particle states);
// - an array's header keeps count, growth step and element size inside its
//   block, and the pointer words of its elements keep the same rule: the
//   first word of an ObjArray element, the model of a ModelArray element,
//   the owner of an spObjRefTable entry (whose target and package words,
//   bound only on use, are 0);
// - a string table passes its buffer table's check;
// - the words the engine uses as objects name engine objects: the tree links
//   of an Object name Objects, the models of a model array engine objects;
// - the object tree is consistent: a first child's parent is its parent,
//   sibling links agree both ways, siblings share their parent, and neither
//   the walk up the parents nor the walk along the siblings runs in a cycle.
#pragma once

#include <string>

struct Pool;

// The first break of the rule in a pool just loaded, as a text naming the
// block (its address, class or tag, size) and the word; empty when the pool
// keeps the rule. The check only reads words it has already found to lie in
// blocks of the pool, so a broken pool is reported, not followed.
std::string LoadedPoolFault(Pool* pool);

// For fuzz targets: prints the fault with `where` and aborts (so that the
// fuzzer records the input) when the pool breaks the rule.
void AbortOnLoadedPoolFault(Pool* pool, const char* where);
