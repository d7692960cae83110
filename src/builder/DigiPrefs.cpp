// The authoring tool's preferences: defaults, reading and writing
// "Revuriz.prf".
#include "builder/DigiPrefs.h"

#include <cstring>

#include "builder/PrefsFile.h"
#include "core/exSys.h"
#include "core/trText.h"

namespace {

constexpr const CHAR* kFileName = "Revuriz.prf";
constexpr const CHAR* kKind = "DigiPrefs";
constexpr UINT32 kLowestVersion = 3;
constexpr UINT32 kHighestVersion = 4;  // also the version written

}  // namespace

DigiPrefs::DigiPrefs(spInstance* owner)
    : host(owner),
      prefsPath(nullptr),
      document(nullptr),
      hirezMaterials(TRUE),
      undoLimit(5),
      exportAlpha(FALSE) {
  // clang-format off
  exTRY
    Read();
    exPopTry(FALSE);
  exCATCH
    exPopTry(FALSE);
    SetHeapString(&document, "");
  exEND
  // clang-format on
}

DigiPrefs::~DigiPrefs() {
  Write();
  SetHeapString(&prefsPath, nullptr);
  SetHeapString(&document, nullptr);
}

// Runs inside the constructor's error frame: a raise ends reading there.
void DigiPrefs::Read() {
  SetHeapString(&document, "");
  CHAR path[256];
  prefs::ProgramFolderPath(host, kFileName, path);
  SetHeapString(&prefsPath, path);

  trText in(host);
  in.OpenRead(path);
  prefs::ReadHeader(&in, path, kKind, kLowestVersion, kHighestVersion, TRUE, nullptr);
  prefs::ReadString(&in, "document", &document);
  CHAR key[kScanBufferSize];
  while (in.vtbl->PeekToken(&in, key, sizeof key)) {
    if (std::strcmp(key, "hirezMaterials") == 0)
      prefs::ReadBool(&in, key, &hirezMaterials);
    else if (std::strcmp(key, "undoLimit") == 0)
      prefs::ReadInt(&in, key, &undoLimit);
    else if (std::strcmp(key, "exportAlpha") == 0)
      prefs::ReadBool(&in, key, &exportAlpha);
    else
      break;  // an unknown key ends reading
  }
}

// Errors abandon the rest of the file without a message.
void DigiPrefs::Write() {
  // clang-format off
  exTRY
    WriteFile();
    exPopTry(FALSE);
  exCATCH
    exPopTry(FALSE);
  exEND
  // clang-format on
}

void DigiPrefs::WriteFile() {
  if (!prefsPath || !*prefsPath) return;
  trText out(host);
  out.OpenWrite(prefsPath, FourCC(".prf"));
  trStruct::WriteFileHeader(&out, kKind, kHighestVersion);
  prefs::WriteString(&out, "document", document);
  prefs::WriteInt(&out, "undoLimit", undoLimit);
  prefs::WriteBool(&out, "exportAlpha", exportAlpha);
  prefs::WriteBool(&out, "hirezMaterials", hirezMaterials);
}
