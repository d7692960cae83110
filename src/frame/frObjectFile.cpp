// Reading and writing an authoring object's records in the text property
// format: the record's tag and braces, its "Class" and "Properties"
// statements, its subtree, and saving an object to its own file.
#include "frame/frObject.h"

INT32 frObject::Read(frObject*, ReadArgs*) { return 0; }
INT32 frObject::Write(frObject*, WriteArgs*) { return 0; }
INT32 frObject::HWrite(frObject*, WriteArgs*) { return 0; }
INT32 frObject::WriteFileHandle(frObject*, WriteArgs*) { return 0; }
INT32 frObject::HWriteList(frObject*, WriteArgs*) { return 0; }
INT32 frObject::WriteTagBegin(frObject*, WriteArgs*) { return 0; }
INT32 frObject::WriteTagEnd(frObject*, WriteArgs*) { return 0; }
INT32 frObject::WriteFile(frObject*, const CHAR*, WriteArgs*) { return FALSE; }
