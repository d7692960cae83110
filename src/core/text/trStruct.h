// trStruct: the interface through which every editable text file of the
// engine and the tools (projects, geometry, behaviours, preferences) is
// written and read, value by value. trText (trText.h) implements it on text
// property files; other writers may implement the same table. The file
// header block (File, its kind, fileVersion, version, author, copyright,
// filename) is written and checked here over the table's operations.
#pragma once

#include "core/kernel/piCom.h"
#include "core/text/Scanner.h"

struct trStruct;

// The mode word.
enum trMode : INT32 {
  trModeWrite = 0,
  trModeRead = 1,
};

// The operations in slot order; every one takes the stream first. Writing
// operations act only in writing mode, reading operations only in reading
// mode. SkipValue and ReadBlockEnd hold two slots each.
struct trStructMethods {
  void (*NewLine)(trStruct* self);
  void (*WriteComment)(trStruct* self, const CHAR* text);
  void (*WriteInt)(trStruct* self, INT32 value);
  void (*WriteUInt)(trStruct* self, UINT32 value);
  void (*WriteBool)(trStruct* self, BOOL value);
  void (*WriteReal)(trStruct* self, REAL value);
  void (*WriteToken)(trStruct* self, const CHAR* text);
  void (*WriteString)(trStruct* self, const CHAR* text);
  void (*BeginList)(trStruct* self);
  void (*EndList)(trStruct* self);
  void (*BeginClass)(trStruct* self, const CHAR* className);
  void (*EndClass)(trStruct* self);
  void (*WriteName)(trStruct* self, const CHAR* name);
  void (*EndStatement)(trStruct* self);
  INT32 (*BeginBlock)(trStruct* self, const CHAR* keyword, const CHAR* name);  // the new block depth
  void (*EndBlock)(trStruct* self);
  void (*BeginEmbed)(trStruct* self, const CHAR* name, INT32* dataPosition);
  void (*EndEmbed)(trStruct* self, INT32 dataPosition);
  void (*ReadByte)(trStruct* self, CHAR* out);
  void (*UnreadByte)(trStruct* self);
  void (*ReadInt)(trStruct* self, INT32* out, BOOL isSigned);
  void (*ReadBool)(trStruct* self, BOOL* out);
  void (*ReadReal)(trStruct* self, REAL* out);
  void (*ReadIdentifier)(trStruct* self, CHAR* buffer, INT32 size);
  void (*ReadString)(trStruct* self, CHAR* buffer, INT32 size);
  BOOL (*PeekToken)(trStruct* self, CHAR* buffer, INT32 size);
  void (*ReadToken)(trStruct* self, CHAR* buffer, INT32 size);
  void (*ExpectListBegin)(trStruct* self);
  void (*ExpectListEnd)(trStruct* self);
  void (*SkipList)(trStruct* self);
  void (*Unused3)(trStruct* self);
  void (*Unused4)(trStruct* self);
  void (*ExpectName)(trStruct* self, const CHAR* name);
  void (*ExpectStatementEnd)(trStruct* self);
  void (*SkipValue)(trStruct* self);
  void (*ReadBlockBegin)(trStruct* self, const CHAR* keyword, CHAR* name, INT32 size);
  void (*ReadBlockEnd)(trStruct* self);
  void (*SkipValue2)(trStruct* self);  // a second entry of SkipValue
  void (*ReadEmbed)(trStruct* self, INT32* length);
  void (*ReadBlockEnd2)(trStruct* self);  // a second entry of ReadBlockEnd, closing an Embed block
  void (*SaveState)(trStruct* self, ScanState* out);
  void (*RestoreState)(trStruct* self, ScanState state);
  void (*SyntaxError)(trStruct* self, const CHAR* text, const CHAR* detail);
  void (*WriteDirective)(trStruct* self, const CHAR* text);
  INT32 (*NextToken)(trStruct* self, CHAR* buffer, CHAR** longText);  // buffer: kScanBufferSize
  void (*ReadLine)(trStruct* self, CHAR* buffer, INT32 size);
  void (*ReadDirective)(trStruct* self, CHAR* buffer, INT32 size);
  void (*SkipLine)(trStruct* self);
  INT32 (*GetPosition)(trStruct* self);
  INT32 (*GetLine)(trStruct* self);  // 0 when not reading
  void (*SetPosition)(trStruct* self, INT32 position);
  void (*Fail)(trStruct* self, INT32 code);
};
// RestoreState takes the scanner state by value.
SP_NATIVE_SLOT(trStructMethods, RestoreState);
SP_SLOT_LIST(trStructMethods, spNoSlots, NewLine, WriteComment, WriteInt, WriteUInt, WriteBool, WriteReal,
             WriteToken, WriteString, BeginList, EndList, BeginClass, EndClass, WriteName, EndStatement,
             BeginBlock, EndBlock, BeginEmbed, EndEmbed, ReadByte, UnreadByte, ReadInt, ReadBool, ReadReal,
             ReadIdentifier, ReadString, PeekToken, ReadToken, ExpectListBegin, ExpectListEnd, SkipList,
             Unused3, Unused4, ExpectName, ExpectStatementEnd, SkipValue, ReadBlockBegin, ReadBlockEnd,
             SkipValue2, ReadEmbed, ReadBlockEnd2, SaveState, RestoreState, SyntaxError, WriteDirective,
             NextToken, ReadLine, ReadDirective, SkipLine, GetPosition, GetLine, SetPosition, Fail);
constexpr INT32 trStructNumMethods = 52;
static_assert(sizeof(trStructMethods) == trStructNumMethods * 8);

constexpr INT32 trKindSize = 64;  // the kind buffer of CheckFileHeader

struct trStruct {
  ptr32<const trStructMethods> vtbl;
  ptr32<spInstance> host;
  INT32 mode;          // trMode
  UINT32 fileVersion;  // read from or written to the header
  CHAR fileName[256];

  // One value each, through WriteInt, WriteUInt, WriteBool, WriteReal.
  static void WriteInts(trStruct* self, const INT32* values, INT32 count);
  static void WriteUInts(trStruct* self, const UINT32* values, INT32 count);
  static void WriteBools(trStruct* self, const BOOL* values, INT32 count);
  static void WriteReals(trStruct* self, const REAL* values, INT32 count);
  static void WriteMatrix(trStruct* self, const REAL* m);  // 12 reals as one list
  static void ReadInts(trStruct* self, INT32* values, INT32 count, BOOL isSigned);
  static void ReadBools(trStruct* self, BOOL* values, INT32 count);
  static void ReadReals(trStruct* self, REAL* values, INT32 count);
  static void ReadMatrix(trStruct* self, REAL* m);                          // 12 reals from one list
  static void WriteBytes(trStruct* self, const UINT8* bytes, INT32 count);  // as unsigned integers
  static void ReadBytes(trStruct* self, UINT8* bytes, INT32 count);         // low 8 bits kept
  // Copies the file name into 256 bytes; answers its length plus one.
  static INT32 GetWriteFileName(trStruct* self, CHAR* out);

  // The header block: kind (bare or quoted), fileVersion (left out when 0),
  // version { 5, 0}, the author of the builder preferences, a copyright line
  // and the file name in colon notation. The stream keeps the version.
  static void WriteFileHeader(trStruct* self, const CHAR* kind, UINT32 version);
  // False, consuming nothing, when the next token is not File. Otherwise the
  // kind (cut to kindSize - 1), the version (0 when the header has none) and
  // the author (when a buffer is given) are stored; a filename statement
  // becomes the stream's file name. Syntax errors raise 9.
  static BOOL ReadFileHeader(trStruct* self, CHAR* kind, INT32 kindSize, UINT32* version, CHAR* author,
                             INT32 authorSize);
  // True only when a header was read, its kind equals kind exactly and
  // lowest <= fileVersion <= highest.
  static BOOL CheckFileHeader(trStruct* self, const CHAR* kind, UINT32 lowest, UINT32 highest);
};
static_assert(sizeof(trStruct) == 272);

// Heap-allocated string members of the tools' objects (low heap). Set
// replaces the member with a copy of text (null clears it); raises 1 when
// memory runs out. Get copies the member into buffer (size bytes, always
// terminated; empty when unset); nothing when size <= 0.
void SetHeapString(CHAR** member, const CHAR* text);
void GetHeapString(const CHAR* member, CHAR* buffer, INT32 size);
