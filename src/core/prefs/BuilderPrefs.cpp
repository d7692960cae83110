// The builder preferences: defaults, reading and writing "Builder.prf", the
// accessors, and the lookup of a host's preferences.
#include "core/prefs/BuilderPrefs.h"

#include <array>

#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/exSys.h"
#include "core/prefs/PrefsFile.h"
#include "core/text/trText.h"

namespace {

constexpr const CHAR* kBuilderFileName = "Builder.prf";
constexpr const CHAR* kBuilderKind = "BuilderPrefs";
constexpr UINT32 kBuilderLowestVersion = 1;
constexpr UINT32 kBuilderHighestVersion = 3;  // also the version written

// The settings after the document, in the order they are written.
std::array<prefs::Setting, 2> Settings(BuilderPrefs* p) {
  return {{{"debugWeb", &p->debugWeb, TRUE}, {"mp3Option", &p->mp3Option, TRUE}}};
}

}  // namespace

BuilderPrefs::BuilderPrefs(spInstance* owner)
    : host(owner),
      prefsPath(nullptr),
      author(nullptr),
      document(nullptr),
      scriptFolder(nullptr),
      debugWeb(FALSE),
      mp3Option(TRUE),
      scriptMap(FALSE) {
  // clang-format off
  exTRY
    Read();
    exPopTry(FALSE);
  exCATCH
    exPopTry(FALSE);
    SetHeapString(&author, kAnonymousAuthor);
    SetHeapString(&document, "");
  exEND
  // clang-format on
}

BuilderPrefs::~BuilderPrefs() {
  Write();
  for (CHAR** s : {&prefsPath, &author, &document, &scriptFolder}) SetHeapString(s, nullptr);
}

BuilderPrefs* BuilderPrefs::Of(spInstance* owner) { return Authoring().BuilderPrefsOf(owner); }

BOOL BuilderPrefs::DebugWeb(spInstance* owner) {
  BuilderPrefs* prefs = Of(owner);
  return prefs && prefs->debugWeb ? TRUE : FALSE;
}

BOOL BuilderPrefs::ScriptMap(spInstance* owner) {
  BuilderPrefs* prefs = Of(owner);
  return prefs && prefs->scriptMap ? TRUE : FALSE;
}

void BuilderPrefs::GetAuthor(CHAR* buffer, INT32 size) const { GetHeapString(author, buffer, size); }

void BuilderPrefs::GetScriptPath(CHAR* buffer) const { GetHeapString(scriptFolder, buffer, 256); }

void BuilderPrefs::SetDocument(const CHAR* path) { SetHeapString(&document, path); }

// Runs inside the constructor's error frame: a raise ends reading there.
// A file without a File header keeps the author "Anonymous".
void BuilderPrefs::Read() {
  SetHeapString(&author, kAnonymousAuthor);
  SetHeapString(&document, "");
  CHAR path[256];
  prefs::ProgramFolderPath(host, "Scripts", path);
  SetHeapString(&scriptFolder, path);
  prefs::ProgramFolderPath(host, kBuilderFileName, path);
  SetHeapString(&prefsPath, path);

  trText in(host);
  in.OpenRead(path);
  CHAR name[256];
  if (prefs::ReadHeader(&in, path, kBuilderKind, kBuilderLowestVersion, kBuilderHighestVersion, FALSE, name))
    SetHeapString(&author, name);
  prefs::ReadString(&in, "document", &document);
  prefs::ReadSettings(&in, Settings(this));
}

// Errors abandon the rest of the file without a message.
void BuilderPrefs::Write() {
  prefs::WriteFile(host, prefsPath, kBuilderKind, kBuilderHighestVersion, document, Settings(this));
}
