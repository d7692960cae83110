// What the two preference files share: paths in the program's folder, the
// File header check, and statements of one value, written and read through
// the text property stream.
#pragma once

#include "core/text/trStruct.h"

namespace prefs {

// The program's folder joined with name into 256 bytes; empty when the host
// has no platform service or the program's folder is unknown.
void ProgramFolderPath(spInstance* host, const CHAR* name, CHAR* out);

// Reads the header; raises 15 (message: path) when there is one whose kind
// is not kind or whose fileVersion lies outside lowest..highest, and also
// when there is none and required is set. Answers whether a header was read;
// its author goes to author (256 bytes) when given.
BOOL ReadHeader(trStruct* in, const CHAR* path, const CHAR* kind, UINT32 lowest, UINT32 highest,
                BOOL required, CHAR* author);

// One statement: the name, the value, ";".
void WriteString(trStruct* out, const CHAR* name, const CHAR* value);
void WriteBool(trStruct* out, const CHAR* name, BOOL value);
void WriteInt(trStruct* out, const CHAR* name, INT32 value);
void WriteUInt(trStruct* out, const CHAR* name, UINT32 value);

// The value of a statement whose name was peeked, and its ";"; the member
// changes only when the whole statement was read.
void ReadString(trStruct* in, const CHAR* name, CHAR** member);

// Passes over a statement whose key was peeked: the key, then any value up
// to the statement's ";", braced groups read whole. The end of the file
// before the ";" raises 9.
void SkipStatement(trStruct* in);

}  // namespace prefs
