// Paths, header check, one-value statements and the settings of the
// preference files.
#include "core/prefs/PrefsFile.h"

#include <cstring>

#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/text/trText.h"

namespace prefs {

void ProgramFolderPath(spInstance* host, const CHAR* name, CHAR* out) {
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
  BOOL present = trStruct::ReadFileHeader(in, found, sizeof found, &version, author, author ? 256 : 0);
  if (present ? std::strcmp(found, kind) != 0 || version < lowest || version > highest : required) {
    exSetErrorMessage(path);
    exTHROW(exErrBadHeader);
  }
  return present;
}

void WriteString(trStruct* out, const CHAR* name, const CHAR* value) {
  out->vtbl->WriteName(out, name);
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

void ReadString(trStruct* in, const CHAR* name, CHAR** member) {
  CHAR value[256];
  in->vtbl->ExpectName(in, name);
  in->vtbl->ReadString(in, value, sizeof value);
  in->vtbl->ExpectStatementEnd(in);
  SetHeapString(member, value);
}

void ReadBool(trStruct* in, const CHAR* name, BOOL* value) {
  BOOL read = FALSE;
  in->vtbl->ExpectName(in, name);
  in->vtbl->ReadBool(in, &read);
  in->vtbl->ExpectStatementEnd(in);
  *value = read;
}

void ReadInt(trStruct* in, const CHAR* name, INT32* value) {
  INT32 read = 0;
  in->vtbl->ExpectName(in, name);
  in->vtbl->ReadInt(in, &read, TRUE);
  in->vtbl->ExpectStatementEnd(in);
  *value = read;
}

void ReadSettings(trStruct* in, std::span<const Setting> settings, OtherKeyReader other, void* owner) {
  CHAR key[kScanBufferSize];
  while (in->vtbl->PeekToken(in, key, sizeof key)) {
    const Setting* known = nullptr;
    for (const Setting& s : settings)
      if (std::strcmp(key, s.name) == 0) known = &s;
    if (!known) {
      if (other && other(in, key, owner)) continue;
      break;  // an unknown key ends reading
    }
    if (known->isBool)
      ReadBool(in, key, known->value);
    else
      ReadInt(in, key, known->value);
  }
}

namespace {

// The file's statements; the stream is closed before the caller's frame is
// popped.
void WriteStatements(spInstance* host, const CHAR* path, const CHAR* kind, UINT32 version,
                     const CHAR* document, std::span<const Setting> settings,
                     AfterDocumentWriter afterDocument, void* owner) {
  trText out(host);
  out.OpenWrite(path, FourCC(".prf"));
  trStruct::WriteFileHeader(&out, kind, version);
  WriteString(&out, "document", document);
  if (afterDocument) afterDocument(&out, owner);
  for (const Setting& s : settings) {
    if (s.isBool)
      WriteBool(&out, s.name, *s.value);
    else
      WriteInt(&out, s.name, *s.value);
  }
}

}  // namespace

void WriteFile(spInstance* host, const CHAR* path, const CHAR* kind, UINT32 version, const CHAR* document,
               std::span<const Setting> settings, AfterDocumentWriter afterDocument, void* owner) {
  if (!path || !*path) return;
  exTRY {
    WriteStatements(host, path, kind, version, document, settings, afterDocument, owner);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
}

}  // namespace prefs
