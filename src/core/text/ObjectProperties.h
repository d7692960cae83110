// The "Properties" statement of an engine object: one statement whose value
// is a list holding the object's members, written and read field by field
// through the declarations of the object's class (trTyped.h). The authoring
// units write it after their "Class" statement and read it back.
//
//   Properties { frameFlags, 0, modTime, 0, filename, "", visible, TRUE, locked, FALSE } ;
#pragma once

#include "core/kernel/piCom.h"

struct TypeModel;
struct spHandle;
struct Pool;
struct trStruct;

// The type model is the caller's: it is the model of the object's class
// (the host's shared one for an engine class, the compiled class's own for
// a script class) and is not released here.
//
// Reads "Properties", "{", the members up to "}", then ";". The class type
// is the type named as the object's class: error 4 when there is none or it
// is neither a struct nor a class; error 18 when the class's instance size
// is smaller than the type's. Syntax errors are the stream's (9).
void ReadObjectProperties(spHandle* object, Pool* pool, trStruct* stream, TypeModel* types);
// Writes the statement; the list stays empty when the type carries aNoWrite.
// Strings and references are those of the object's own pool. Error 4 as above.
void WriteObjectProperties(spHandle* object, trStruct* stream, TypeModel* types);
