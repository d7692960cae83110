// Reading and writing an authoring unit's records: the unit's own fields
// and its engine object's, and the geometry file a unit is saved as.
#include "frame/auObject.h"

spHandle* auObject::AllocModel(frObject*, spClass*) { return nullptr; }
INT32 auObject::Read(frObject* self, ReadArgs* args) { return frObject::Read(self, args); }
INT32 auObject::Write(frObject* self, WriteArgs* args) { return frObject::Write(self, args); }
INT32 auObject::WriteFileHandle(frObject*, WriteArgs*) { return 0; }
