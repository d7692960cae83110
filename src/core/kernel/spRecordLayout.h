// Plain functions that apply a layout record (the class information record
// format: three words, handle-offset entries, swap runs) to a plain record
// in memory that is no engine object, such as the keys of script tracks:
// stamping, copying, enumerating and releasing its reference fields.
#pragma once

#include "core/kernel/spClass.h"

struct Pool;
struct spHandle;
struct EnumArgs;

// Every string-handle field whose index bits (0..19) are not 0 gets the
// pool's id in bits 20..31; other fields are untouched.
void StampStringHandles(Pool* pool, void* data, const spClassInfo* layout);

// Makes the record's references belong to the target pool: spObjRef fields
// that are not 0 become spObjRefTable::CopyRef (value, the target pool's
// table, owner) of the source pool's table (0 when either pool has no
// table); string handles whose index bits are not 0 become the handle of
// their text copied into the target pool's string table, the others 0.
// Pointer fields are untouched.
void CopyRefFields(Pool* from, Pool* to, void* data, const spClassInfo* layout, spHandle* owner);

// With mode 1 for each pointer entry, with mode 2 for each spObjRef entry:
// the field's address becomes args->field and the callback is called with
// args->object and args; a FALSE from it ends the walk with FALSE. Other
// modes call nothing. TRUE otherwise.
BOOL EnumRefFields(EnumArgs* args, void* data, const spClassInfo* layout);

// Each pointer field that is not null is released in its own block's pool
// (owned or not), and each spObjRef field that is not 0 in the pool's
// reference table; both are then 0. String handles are untouched.
void ReleaseRefFields(Pool* pool, void* data, const spClassInfo* layout);
