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

// Reads "Properties", "{", the members up to "}", then ";". The class type
// is the type named as the object's class: error 4 when there is none or it
// is neither a struct nor a class; error 18 when the class's instance size
// is smaller than the type's. Syntax errors are the stream's (9). The type
// model is the one GetTypeModel gives for the object, released at the end;
// an object without one (its host is no authoring host, or has not loaded
// its script types) reads an empty list and raises 4 at a list with fields,
// which it cannot read.
void ReadObjectProperties(spHandle* object, Pool* pool, trStruct* stream);
// Writes the statement; the list stays empty when the type carries aNoWrite.
// Strings and references are those of the object's own pool. Error 4 as
// above, and when GetTypeModel gives no model: nothing is written then.
void WriteObjectProperties(spHandle* object, trStruct* stream);

// The same over a type model the caller holds (the model of the object's
// class) and keeps: it is not released here.
void ReadObjectProperties(spHandle* object, Pool* pool, trStruct* stream, TypeModel* types);
void WriteObjectProperties(spHandle* object, trStruct* stream, TypeModel* types);
