// The authoring tool's preferences: defaults, reading and writing
// "Revuriz.prf".
#include "core/prefs/DigiPrefs.h"

#include <array>
#include <cstring>

#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/exSys.h"
#include "core/prefs/PrefsFile.h"
#include "core/text/trText.h"

namespace {

constexpr const CHAR* kDigiFileName = "Revuriz.prf";
constexpr const CHAR* kDigiKind = "DigiPrefs";
constexpr UINT32 kDigiLowestVersion = 3;
constexpr UINT32 kDigiHighestVersion = 4;  // also the version written

const DigiPrefsLayoutAccess* g_layoutAccess = nullptr;

// The key of the window layout block: any word beginning with these four
// letters.
constexpr const CHAR* kLayoutKeyPrefix = "wifo";
constexpr size_t kLayoutKeyPrefixLength = 4;

// The settings after the window layout block, in the order they are written.
std::array<prefs::Setting, 5> Settings(DigiPrefs* p) {
  return {{{"savewinfo", &p->savewinfo, TRUE},
           {"undoLimit", &p->undoLimit, FALSE},
           {"exportAlpha", &p->exportAlpha, TRUE},
           {"hirezMaterials", &p->hirezMaterials, TRUE},
           {"genGroundplane", &p->genGroundplane, TRUE}}};
}

// The window layout block: the application's lists read it; without an
// application its key, its value and its braced body with ";" are skipped.
BOOL ReadDigiOtherKey(trStruct* in, const CHAR* key, void* owner) {
  if (std::strncmp(key, kLayoutKeyPrefix, kLayoutKeyPrefixLength) != 0) return FALSE;
  auto* self = static_cast<DigiPrefs*>(owner);
  if (g_layoutAccess && g_layoutAccess->Read(self->host, in)) return TRUE;
  CHAR word[kScanBufferSize];
  in->vtbl->ReadToken(in, word, sizeof word);
  in->vtbl->ReadToken(in, word, sizeof word);
  in->vtbl->SkipValue(in);
  return TRUE;
}

void WriteDigiLayouts(trStruct* out, void* owner) {
  auto* self = static_cast<DigiPrefs*>(owner);
  if (g_layoutAccess) g_layoutAccess->Write(self->host, out, self->savewinfo);
}

}  // namespace

const DigiPrefsLayoutAccess* SetDigiPrefsLayoutAccess(const DigiPrefsLayoutAccess* access) {
  const DigiPrefsLayoutAccess* previous = g_layoutAccess;
  g_layoutAccess = access;
  return previous;
}

DigiPrefs::DigiPrefs(spInstance* owner)
    : host(owner),
      prefsPath(nullptr),
      document(nullptr),
      hirezMaterials(TRUE),
      undoLimit(5),
      exportAlpha(FALSE),
      savewinfo(TRUE),
      genGroundplane(TRUE) {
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
  prefs::ReadSettings(&in, Settings(this), ReadDigiOtherKey, this);
}

// Errors abandon the rest of the file without a message.
void DigiPrefs::Write() {
  prefs::WriteFile(host, prefsPath, kDigiKind, kDigiHighestVersion, document, Settings(this),
                   WriteDigiLayouts, this);
}
