// The authoring tool's preferences: defaults, reading and writing
// "Revuriz.prf".
#include "core/prefs/DigiPrefs.h"

#include <array>

#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/exSys.h"
#include "core/prefs/PrefsFile.h"
#include "core/text/trText.h"

namespace {

constexpr const CHAR* kDigiFileName = "Revuriz.prf";
constexpr const CHAR* kDigiKind = "DigiPrefs";
constexpr UINT32 kDigiLowestVersion = 3;
constexpr UINT32 kDigiHighestVersion = 4;  // also the version written

// The settings after the document, in the order they are written.
std::array<prefs::Setting, 3> Settings(DigiPrefs* p) {
  return {{{"undoLimit", &p->undoLimit, FALSE},
           {"exportAlpha", &p->exportAlpha, TRUE},
           {"hirezMaterials", &p->hirezMaterials, TRUE}}};
}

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

DigiPrefs* DigiPrefs::Of(spInstance* host) { return Authoring().DigiPrefsOf(host); }

BOOL HostAllowsHirezMaterials(spInstance* host) {
  DigiPrefs* prefs = DigiPrefs::Of(host);
  return prefs && prefs->hirezMaterials ? TRUE : FALSE;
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
  prefs::ProgramFolderPath(host, kDigiFileName, path);
  SetHeapString(&prefsPath, path);

  trText in(host);
  in.OpenRead(path);
  prefs::ReadHeader(&in, path, kDigiKind, kDigiLowestVersion, kDigiHighestVersion, TRUE, nullptr);
  prefs::ReadString(&in, "document", &document);
  prefs::ReadSettings(&in, Settings(this));
}

// Errors abandon the rest of the file without a message.
void DigiPrefs::Write() {
  prefs::WriteFile(host, prefsPath, kDigiKind, kDigiHighestVersion, document, Settings(this));
}
