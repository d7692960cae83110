// Paths, the header check and one-value statements of the preference files.
#include "core/prefs/PrefsFile.h"

#include <cstring>

#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/text/Scanner.h"
#include "core/text/trText.h"

namespace prefs {

void ProgramFolderPath(spInstance* host, const CHAR* name, CHAR* out) {
  // The result is emptied first, so both early exits below, a host without the service and an
  // unknown folder, leave an empty string instead of stale bytes.
  out[0] = 0;
  fiSys* fs = host->GetFiSys();
  CHAR folder[256];
  if (!fs || fs->Ops()->GetProgramFolder(fs, folder) == 0) return;
  fs->Ops()->JoinPath(fs, out, folder, name);
}

BOOL ReadHeader(trStruct* in, const CHAR* path, const CHAR* kind, UINT32 lowest, UINT32 highest,
                BOOL required, CHAR* author) {
  CHAR found[trKindSize];
  UINT32 version = 0;
  // Without an author buffer the capacity passed is 0, so the 256 bytes are promised only when the
  // caller supplied them.
  BOOL present = trStruct::ReadFileHeader(in, found, sizeof found, &version, author, author ? 256 : 0);
  // With a header present, kind and version decide; without one, only required does. For
  // "DigiPrefs" and 3..4, a version 5 raises even when required is FALSE, while a file with no
  // header then just answers FALSE.
  if (present ? std::strcmp(found, kind) != 0 || version < lowest || version > highest : required) {
    exSetErrorMessage(path);
    exTHROW(exErrBadHeader);
  }
  return present;
}

void WriteString(trStruct* out, const CHAR* name, const CHAR* value) {
  out->vtbl->WriteName(out, name);
  // A null value is written as "", which keeps the statement complete and readable by ReadString.
  out->vtbl->WriteString(out, value ? value : "");
  out->vtbl->EndStatement(out);
}

void WriteBool(trStruct* out, const CHAR* name, BOOL value) {
  out->vtbl->WriteName(out, name);
  out->vtbl->WriteBool(out, value);
  out->vtbl->EndStatement(out);
}

void WriteInt(trStruct* out, const CHAR* name, INT32 value) {
  out->vtbl->WriteName(out, name);
  out->vtbl->WriteInt(out, value);
  out->vtbl->EndStatement(out);
}

void WriteUInt(trStruct* out, const CHAR* name, UINT32 value) {
  out->vtbl->WriteName(out, name);
  out->vtbl->WriteUInt(out, value);
  out->vtbl->EndStatement(out);
}

void ReadString(trStruct* in, const CHAR* name, CHAR** member) {
  CHAR value[256];
  in->vtbl->ExpectName(in, name);
  in->vtbl->ReadString(in, value, sizeof value);
  in->vtbl->ExpectStatementEnd(in);
  SetHeapString(member, value);
}

void SkipStatement(trStruct* in) {
  CHAR token[kScanBufferSize];
  in->vtbl->ReadToken(in, token, sizeof token);
  // The loop also ends on a pending error, so a fault inside SkipList cannot keep it running.
  while (exGetErrorCode() == exErrNone) {
    ScanState at;
    in->vtbl->SaveState(in, &at);
    CHAR* longText = nullptr;
    const INT32 kind = in->vtbl->NextToken(in, token, &longText);
    Scanner::FreeText(longText);
    if (kind == tokEndOfFile) {
      in->vtbl->RestoreState(in, at);
      in->vtbl->ExpectStatementEnd(in);  // raises: the statement has no end
      return;
    }
    if (kind == tokPunctuator && std::strcmp(token, ";") == 0) return;
    if (kind == tokPunctuator && std::strcmp(token, "{") == 0) {
      // The brace is put back because SkipList reads the group from its opening brace. A ";"
      // inside the group is consumed there, so in `wifo 2 { a; b; };` only the last one ends the
      // statement.
      in->vtbl->RestoreState(in, at);
      in->vtbl->SkipList(in);
    }
  }
}

}  // namespace prefs
