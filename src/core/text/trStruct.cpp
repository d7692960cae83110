// What trStruct does over its own table: arrays of values, the 12-real
// matrix, bytes, the file name, the File header block written, read and
// checked, and the heap strings of the tools' objects.
#include "core/text/trStruct.h"

#include <cstring>

#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/text/spString.h"

namespace {

// Any fixed line serves; readers ignore it.
constexpr const CHAR* kCopyright = "Copyright Kemra Entertainment";
constexpr INT32 kMatrixReals = 12;
constexpr UINT32 kFormatMajor = 5;  // the version statement: the format's own version
constexpr UINT32 kFormatMinor = 0;

// Peeking leaves the token in the stream, so a caller can test for an optional statement and still
// read it with ExpectName or ReadBlockBegin. The match is case-sensitive.
bool NextTokenIs(trStruct* self, const CHAR* text) {
  CHAR token[kScanBufferSize];
  return self->vtbl->PeekToken(self, token, sizeof token) && std::strcmp(token, text) == 0;
}

}  // namespace

void trStruct::WriteInts(trStruct* self, const INT32* values, INT32 count) {
  for (INT32 i = 0; i < count; ++i) self->vtbl->WriteInt(self, values[i]);
}

void trStruct::WriteUInts(trStruct* self, const UINT32* values, INT32 count) {
  for (INT32 i = 0; i < count; ++i) self->vtbl->WriteUInt(self, values[i]);
}

void trStruct::WriteBools(trStruct* self, const BOOL* values, INT32 count) {
  for (INT32 i = 0; i < count; ++i) self->vtbl->WriteBool(self, values[i]);
}

void trStruct::WriteReals(trStruct* self, const REAL* values, INT32 count) {
  for (INT32 i = 0; i < count; ++i) self->vtbl->WriteReal(self, values[i]);
}

// The list marks are written here because WriteReals puts out bare values; ReadMatrix expects the
// same marks around its 12 reals.
void trStruct::WriteMatrix(trStruct* self, const REAL* m) {
  self->vtbl->BeginList(self);
  WriteReals(self, m, kMatrixReals);
  self->vtbl->EndList(self);
}

void trStruct::ReadInts(trStruct* self, INT32* values, INT32 count, BOOL isSigned) {
  for (INT32 i = 0; i < count; ++i) self->vtbl->ReadInt(self, &values[i], isSigned);
}

void trStruct::ReadBools(trStruct* self, BOOL* values, INT32 count) {
  for (INT32 i = 0; i < count; ++i) self->vtbl->ReadBool(self, &values[i]);
}

void trStruct::ReadReals(trStruct* self, REAL* values, INT32 count) {
  for (INT32 i = 0; i < count; ++i) self->vtbl->ReadReal(self, &values[i]);
}

void trStruct::ReadMatrix(trStruct* self, REAL* m) {
  self->vtbl->ExpectListBegin(self);
  ReadReals(self, m, kMatrixReals);
  self->vtbl->ExpectListEnd(self);
}

void trStruct::WriteBytes(trStruct* self, const UINT8* bytes, INT32 count) {
  for (INT32 i = 0; i < count; ++i) self->vtbl->WriteUInt(self, bytes[i]);
}

void trStruct::ReadBytes(trStruct* self, UINT8* bytes, INT32 count) {
  for (INT32 i = 0; i < count; ++i) {
    // Set anew for each byte, so a ReadInt that stores nothing yields 0 and not the previous
    // value.
    INT32 value = 0;
    self->vtbl->ReadInt(self, &value, FALSE);
    // Larger numbers are cut, not refused: 300 is stored as 44.
    bytes[i] = static_cast<UINT8>(value & 0xFF);
  }
}

INT32 trStruct::GetWriteFileName(trStruct* self, CHAR* out) {
  StrCopy(out, self->fileName);
  // The count includes the terminator: "a.txt" answers 6.
  return StrLength(out) + 1;
}

// ---------------------------------------------------------------------------
// The File header block

void trStruct::WriteFileHeader(trStruct* self, const CHAR* kind, UINT32 version) {
  CHAR author[256];
  // This default stands when the host has no builder preferences.
  StrCopy(author, kAnonymousAuthor);
  if (BuilderPrefs* prefs = BuilderPrefs::Of(self->host)) prefs->GetAuthor(author, sizeof author);

  const trStructMethods* m = self->vtbl;
  m->BeginBlock(self, "File", kind);
  // Leaving out a 0 loses nothing, since ReadFileHeader answers 0 when the statement is missing.
  if (version != 0) {
    m->WriteName(self, "fileVersion");
    m->WriteUInt(self, version);
    m->EndStatement(self);
  }
  // Stored for 0 too, so the stream does not keep the version of an earlier header.
  self->fileVersion = version;
  m->WriteName(self, "version");
  m->BeginList(self);
  m->WriteUInt(self, kFormatMajor);
  m->WriteUInt(self, kFormatMinor);
  m->EndList(self);
  m->EndStatement(self);

  CHAR path[256];
  // The plain name is the fallback when the host has no file system to normalize it.
  StrCopy(path, self->fileName);
  if (fiSys* fs = self->host->GetFiSys()) fs->Ops()->NormalizePath(fs, self->fileName, path);
  const CHAR* strings[3][2] = {{"author", author}, {"copyright", kCopyright}, {"filename", path}};
  for (const auto& statement : strings) {
    m->WriteName(self, statement[0]);
    m->WriteString(self, statement[1]);
    m->EndStatement(self);
  }
  m->EndBlock(self);
}

// Walks the header in the fixed order WriteFileHeader uses. Only fileVersion and filename are
// optional, and each is peeked at before it is consumed; the other statements are demanded through
// the Expect operations.
BOOL trStruct::ReadFileHeader(trStruct* self, CHAR* kind, INT32 kindSize, UINT32* version, CHAR* author,
                              INT32 authorSize) {
  const trStructMethods* m = self->vtbl;
  *version = 0;
  // Cleared before the first test, so a FALSE answer leaves an empty kind and version 0; author is
  // left untouched then. A kindSize of 0 must not write even the terminator.
  if (kindSize > 0) kind[0] = 0;
  if (!NextTokenIs(self, "File")) return FALSE;
  m->ReadBlockBegin(self, "File", kind, kindSize);

  INT32 value = 0;
  if (NextTokenIs(self, "fileVersion")) {
    m->ExpectName(self, "fileVersion");
    m->ReadInt(self, &value, FALSE);
    m->ExpectStatementEnd(self);
  }
  self->fileVersion = static_cast<UINT32>(value);
  *version = self->fileVersion;

  // Both numbers have to be present, but they are not compared with kFormatMajor and kFormatMinor,
  // so another format version does not stop the reading.
  INT32 formatVersion[2];
  m->ExpectName(self, "version");
  m->ExpectListBegin(self);
  m->ReadInt(self, &formatVersion[0], TRUE);
  m->ReadInt(self, &formatVersion[1], TRUE);
  m->ExpectListEnd(self);
  m->ExpectStatementEnd(self);

  // Takes the values the caller did not ask for: their statements must still be consumed to reach
  // the next one.
  CHAR scratch[256];
  m->ExpectName(self, "author");
  if (author)
    m->ReadString(self, author, authorSize);
  else
    m->ReadString(self, scratch, sizeof scratch);
  m->ExpectStatementEnd(self);

  m->ExpectName(self, "copyright");
  m->ReadString(self, scratch, sizeof scratch);
  m->ExpectStatementEnd(self);

  // Without this statement the stream keeps the file name it already had.
  if (NextTokenIs(self, "filename")) {
    m->ExpectName(self, "filename");
    m->ReadString(self, scratch, sizeof scratch);
    // Turns the stored form back into an engine path. Without a file system the text is taken as
    // it stands; scratch and fileName are both 256 bytes, so it fits.
    if (fiSys* fs = self->host->GetFiSys())
      fs->Ops()->ConvertColonPath(fs, scratch, self->fileName);
    else
      StrCopy(self->fileName, scratch);
    m->ExpectStatementEnd(self);
  }
  m->ReadBlockEnd(self);
  return TRUE;
}

// Both ends of the range are allowed, and a lowest of 0 also accepts a header without fileVersion.
// On a wrong kind or version the header has already been consumed, unlike the FALSE for a missing
// one. A kind longer than 63 characters can never match, because found is cut to that length.
BOOL trStruct::CheckFileHeader(trStruct* self, const CHAR* kind, UINT32 lowest, UINT32 highest) {
  CHAR found[trKindSize];
  UINT32 version = 0;
  if (!ReadFileHeader(self, found, sizeof found, &version, nullptr, 0)) return FALSE;
  return std::strcmp(found, kind) == 0 && version >= lowest && version <= highest;
}

// ---------------------------------------------------------------------------
// Heap strings

void SetHeapString(CHAR** member, const CHAR* text) {
  // The old string goes before text is read, so text must not point into the member's own string.
  if (*member) platform::LowFree(*member);
  *member = nullptr;
  if (!text) return;
  size_t n = std::strlen(text) + 1;
  CHAR* copy = static_cast<CHAR*>(platform::LowAlloc(n));
  // The member is already null at this point, so a raise leaves it unset and not pointing at freed
  // memory.
  if (!copy) {
    exTHROW(exErrOutOfMemory);
    return;
  }
  std::memcpy(copy, text, n);
  *member = copy;
}

void GetHeapString(const CHAR* member, CHAR* buffer, INT32 size) {
  if (size <= 0) return;
  // StrCatFit appends to what the buffer holds, so it must start as an empty string. With size 5,
  // "abcdef" arrives as "abcd".
  buffer[0] = 0;
  if (member) StrCatFit(buffer, size, member);
}
