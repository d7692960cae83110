// What the two preference files share: paths in the program's folder, the
// File header check, statements of one value, written and read through the
// text property stream, and the layout of a whole file: the File header, the
// document statement, then settings of TRUE|FALSE or an integer.
#pragma once

#include <span>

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

// The value of a statement whose name was peeked, and its ";"; the member
// changes only when the whole statement was read. A string goes into a heap
// string member.
void ReadString(trStruct* in, const CHAR* name, CHAR** member);
void ReadBool(trStruct* in, const CHAR* name, BOOL* value);
void ReadInt(trStruct* in, const CHAR* name, INT32* value);

// A setting stated after the document: its key and the member that keeps it.
struct Setting {
  const CHAR* name;
  INT32* value;  // a BOOL member when isBool is set
  BOOL isBool;   // written and read as TRUE|FALSE rather than an integer
};

// A key that is no setting, handed to the file's owner: answers TRUE when
// it read the statement or block, FALSE (nothing consumed) when the key ends
// reading.
typedef BOOL (*OtherKeyReader)(trStruct* in, const CHAR* key, void* owner);

// Statements of the settings, in any order, up to the first other key (an
// unknown key ends reading); other keys go to `other` first when given.
void ReadSettings(trStruct* in, std::span<const Setting> settings, OtherKeyReader other = nullptr,
                  void* owner = nullptr);

// What an owner writes right after the document statement.
typedef void (*AfterDocumentWriter)(trStruct* out, void* owner);

// Writes the file at path (nothing when path is null or empty): the File
// header of kind and version, the document statement, then the settings in
// their order. An error abandons the rest of the file without a message.
// afterDocument, when given, writes its own statements or blocks between the
// document and the settings.
void WriteFile(spInstance* host, const CHAR* path, const CHAR* kind, UINT32 version, const CHAR* document,
               std::span<const Setting> settings, AfterDocumentWriter afterDocument = nullptr,
               void* owner = nullptr);

}  // namespace prefs
