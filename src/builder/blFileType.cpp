// The file type detection: the extension rule for scripts, the header of a
// text property file, the picture readers' probe, then the probes of the
// binary kinds in a fixed order.
#include "builder/blFileType.h"

#include <cstring>

#include "builder/DxfReader.h"
#include "core/files/FileTable.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/picture/Picture.h"
#include "core/sound/MidiFileReader.h"
#include "core/sound/SoundFiles.h"
#include "core/text/spString.h"

namespace file_type {

// Script sources are known by their extension alone (compared without
// case); all three are compiled as ".ksc".
constexpr const CHAR* kScriptExtensions[] = {".tav", ".ksc", ".sym"};

// The kinds of a text property file's header (compared exactly) and their codes.
struct HeaderKind {
  const CHAR* kind;
  trFileType type;
};
constexpr HeaderKind kHeaderKinds[] = {
    {"Geometry", FourCC(".mdl")},      // models
    {"Builder", FourCC(".bld")},       // projects
    {"BuilderPrefs", FourCC(".prf")},  // the builder's preferences
    {"Behavior", FourCC(".bvr")},      // behaviours
    {"BeTask", FourCC(".tsk")},        // tasks
    {"Phoneme", FourCC(".phn")},       // phoneme sets
};

bool IsScriptName(fiSys* fs, const CHAR* path) {
  const CHAR* extension = fs->Ops()->FindExtension(fs, path);
  if (!extension) return false;
  for (const CHAR* script : kScriptExtensions)
    if (CompareNoCase(extension, script) == 0) return true;
  return false;
}

// The code of the file's header kind, 0 when the file is no text property
// file of a known kind. Whatever the reading raises (no file, an empty one,
// bytes that are no text) means no text kind.
trFileType HeaderType(spInstance* host, const CHAR* path) {
  CHAR kind[trKindSize] = {};
  BOOL hasHeader = FALSE;
  exTRY {
    trText in(host);
    in.OpenRead(path);
    UINT32 version = 0;
    hasHeader = trStruct::ReadFileHeader(&in, kind, sizeof kind, &version, nullptr, 0);
    exPopTry(FALSE);
  }
  exCATCH {
    hasHeader = FALSE;
    exPopTry(FALSE);
  }
  exEND
  if (!hasHeader) return 0;
  for (const HeaderKind& k : kHeaderKinds)
    if (std::strcmp(kind, k.kind) == 0) return k.type;
  return 0;
}

// The binary probes in their order: the first that takes the stream gives
// the code. A WAVE file is taken before the AVI probe, whatever its name.
trFileType BinaryType(spInstance* host, fiFile* s) {
  FileTable* packages = host->GetFiletbl();
  if (packages && packages->Ops()->IsPackageFile(packages, s)) return FourCC(".kep");
  if (IsAiffFile(s)) return FourCC(".aif");
  if (IsWaveFile(s)) return FourCC(".wav");
  if (IsMp3File(s)) return FourCC(".mp3");
  if (IsMidiFile(s)) return FourCC(".mid");
  if (IsQuickTimeFile(s)) return FourCC(".mov");
  if (IsAviFile(s)) return FourCC(".avi");
  if (IsDxfFile(s)) return FourCC(".dxf");
  return 0;
}

// Whether the file's first bytes could begin a text property file: a
// control character other than tab, line feed or carriage return (a
// binary file's header: a size word, a picture's or sound's magic) cannot,
// and the text reader (which maps the whole file) is then not asked. The
// stream is left at its start.
bool MayBeText(fiFile* s) {
  UINT8 head[16];
  INT32 done = 0;
  s->vtbl->Read(s, head, sizeof head, &done);
  s->vtbl->Seek(s, 0);
  for (INT32 i = 0; i < done; ++i)
    if ((head[i] < 0x20 && head[i] != '\t' && head[i] != '\n' && head[i] != '\r') || head[i] == 0x7F)
      return false;
  return true;
}

}  // namespace file_type

trFileType DetectFileType(spInstance* host, const CHAR* path) {
  fiSys* fs = host ? host->GetFiSys() : nullptr;
  if (!fs || !path || !path[0]) return 0;
  if (file_type::IsScriptName(fs, path)) return FourCC(".ksc");
  fiFile* s = fs->Ops()->OpenFile(fs, path, fiModeRead, 0);
  if (!s) return 0;
  trFileType type = file_type::MayBeText(s) ? file_type::HeaderType(host, path) : 0;
  if (!type && IsPictureFile(host, path)) type = FourCC(".ras");
  if (!type) {
    s->vtbl->Seek(s, 0);
    type = file_type::BinaryType(host, s);
  }
  s->vtbl->Release(s);
  return type;
}
