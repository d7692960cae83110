// The builder preferences: defaults, reading and writing "Builder.prf", the
// accessors, and the lookup of a host's preferences.
#include "core/prefs/BuilderPrefs.h"

#include <array>
#include <cstring>

#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/exSys.h"
#include "core/prefs/PrefsFile.h"
#include "core/text/Scanner.h"
#include "core/text/trText.h"

namespace {

const BuilderPrefsListAccess* g_builderPrefsLists = nullptr;
constexpr const CHAR* kRecentProjectsKey = "recentmenu";
constexpr const CHAR* kRecentFoldersKey = "browseRecent";

constexpr const CHAR* kBuilderFileName = "Builder.prf";
constexpr const CHAR* kBuilderKind = "BuilderPrefs";
constexpr UINT32 kBuilderLowestVersion = 1;
constexpr UINT32 kBuilderHighestVersion = 3;  // also the version written

// The settings after the document, in the order they are written.
std::array<prefs::Setting, 3> Settings(BuilderPrefs* p) {
  return {{{"debugWeb", &p->debugWeb, TRUE},
           {"mp3Option", &p->mp3Option, TRUE},
           {"warnSaveNewVersion", &p->warnSaveNewVersion, TRUE}}};
}

// The recent lists' statements; without the lists their values are skipped.
BOOL ReadRecentList(trStruct* in, const CHAR* key, void* owner) {
  auto* p = static_cast<BuilderPrefs*>(owner);
  RecentMenuList* list = nullptr;
  if (std::strcmp(key, kRecentProjectsKey) == 0)
    list = p->recentmenu;
  else if (std::strcmp(key, kRecentFoldersKey) == 0)
    list = p->browseRecent;
  else
    return FALSE;
  if (list && g_builderPrefsLists) {
    g_builderPrefsLists->Read(list, key, in);
  } else {
    in->vtbl->ExpectName(in, key);
    in->vtbl->SkipValue(in);
  }
  return TRUE;
}

// The file proper; the stream is closed before the caller's frame is popped.
void WriteBuilderPrefsFile(BuilderPrefs* p) {
  trText out(p->host);
  out.OpenWrite(p->prefsPath, FourCC(".prf"));
  trStruct::WriteFileHeader(&out, kBuilderKind, kBuilderHighestVersion);
  prefs::WriteString(&out, "document", p->document);
  for (const prefs::Setting& s : Settings(p)) prefs::WriteBool(&out, s.name, *s.value);
  if (g_builderPrefsLists) {
    if (p->recentmenu) g_builderPrefsLists->Write(p->recentmenu, kRecentProjectsKey, &out);
    if (p->browseRecent) g_builderPrefsLists->Write(p->browseRecent, kRecentFoldersKey, &out);
  }
  out.Close();
}

}  // namespace

const BuilderPrefsListAccess* SetBuilderPrefsListAccess(const BuilderPrefsListAccess* access) {
  const BuilderPrefsListAccess* previous = g_builderPrefsLists;
  g_builderPrefsLists = access;
  return previous;
}

BuilderPrefs::BuilderPrefs(spInstance* owner)
    : host(owner),
      prefsPath(nullptr),
      author(nullptr),
      document(nullptr),
      scriptFolder(nullptr),
      debugWeb(FALSE),
      mp3Option(TRUE),
      scriptMap(FALSE),
      recentmenu(nullptr),
      browseRecent(nullptr),
      warnSaveNewVersion(TRUE) {
  if (const BuilderPrefsListAccess* a = g_builderPrefsLists) {
    recentmenu = a->Create(host, a->menuIndex, a->projectsSubmenu, a->projectsFirstCommand);
    browseRecent = a->Create(host, a->menuIndex, a->foldersSubmenu, a->foldersFirstCommand);
  }
  exTRY {
    Read();
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
    SetHeapString(&author, kAnonymousAuthor);
    SetHeapString(&document, "");
  }
  exEND
}

BuilderPrefs::~BuilderPrefs() {
  Write();
  for (CHAR** s : {&prefsPath, &author, &document, &scriptFolder}) SetHeapString(s, nullptr);
  if (g_builderPrefsLists) {
    for (RecentMenuList* list : {recentmenu, browseRecent})
      if (list) g_builderPrefsLists->Delete(list);
  }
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
  prefs::ReadSettings(&in, Settings(this), ReadRecentList, this);
}

// Errors abandon the rest of the file without a message.
void BuilderPrefs::Write() {
  if (!prefsPath || !prefsPath[0]) return;
  exTRY {
    WriteBuilderPrefsFile(this);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
}
