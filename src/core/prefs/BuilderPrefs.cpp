// The builder preferences: defaults, reading "Builder.prf" by its key table,
// writing it in its order, the accessors, and the lookup of a host's
// preferences.
#include "core/prefs/BuilderPrefs.h"

#include <cstring>

#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/exSys.h"
#include "core/prefs/PrefsFile.h"
#include "core/text/Scanner.h"
#include "core/text/trText.h"

namespace {

const BuilderPrefsListAccess* g_builderPrefsLists = nullptr;

constexpr const CHAR* kBuilderFileName = "Builder.prf";
constexpr const CHAR* kBuilderKind = "BuilderPrefs";
constexpr UINT32 kBuilderLowestVersion = 1;
constexpr UINT32 kBuilderHighestVersion = 3;  // also the version written

// The plug-in window side given for 0 and by default.
constexpr INT32 kDefaultPluginWindowSide = 256;

// How a statement after the document is read.
enum class BuilderValue {
  kBool,          // TRUE|FALSE into a BOOL
  kUInt,          // an unsigned integer into an INT32
  kString,        // a string into a heap string
  kList,          // a braced list of strings, read by the recent list
  kIgnoreBool,    // read and dropped (keys of older files): TRUE|FALSE
  kIgnoreReal,    // a real
  kIgnoreUInt,    // an unsigned integer
  kIgnoreString,  // a string
  kKeyAlone,      // the key and ";", nothing between
  kSkip,          // any value, braced groups whole
};

struct BuilderStatement {
  const CHAR* key;
  BuilderValue kind;
  INT32 BuilderPrefs::*number;  // a BOOL or an integer
  CHAR* BuilderPrefs::*text;    // a heap string
  RecentMenuList* BuilderPrefs::*list;
};

// The statements a file may hold after the document; any other key ends
// reading.
#define BP_VALUE(member) &BuilderPrefs::member, nullptr, nullptr
#define BP_TEXT(member) nullptr, &BuilderPrefs::member, nullptr
#define BP_LIST(member) nullptr, nullptr, &BuilderPrefs::member
#define BP_NONE nullptr, nullptr, nullptr
// clang-format off
const BuilderStatement kBuilderStatements[] = {
  // key                    value                         member
  {"programs",            BuilderValue::kSkip,          BP_NONE},
  {"compress",            BuilderValue::kIgnoreBool,    BP_NONE},
  {"keepNames",           BuilderValue::kIgnoreBool,    BP_NONE},
  {"checkFiles",          BuilderValue::kIgnoreBool,    BP_NONE},
  {"propFileNames",       BuilderValue::kIgnoreBool,    BP_NONE},
  {"makeBsp",             BuilderValue::kIgnoreBool,    BP_NONE},
  {"makeVisLists",        BuilderValue::kIgnoreBool,    BP_NONE},
  {"compressWeb",         BuilderValue::kIgnoreBool,    BP_NONE},
  {"save41WebFiles",      BuilderValue::kIgnoreBool,    BP_NONE},
  {"realAudio",           BuilderValue::kIgnoreBool,    BP_NONE},
  {"multiFile",           BuilderValue::kKeyAlone,      BP_NONE},
  {"visSample",           BuilderValue::kIgnoreReal,    BP_NONE},
  {"targetAudience",      BuilderValue::kIgnoreUInt,    BP_NONE},
  {"scriptPath",          BuilderValue::kIgnoreString,  BP_NONE},
  {"debugWeb",            BuilderValue::kBool,          BP_VALUE(debugWeb)},
  {"scriptMap",           BuilderValue::kBool,          BP_VALUE(scriptMap)},
  {"scriptCollect",       BuilderValue::kBool,          BP_VALUE(scriptCollect)},
  {"save43SeekableFiles", BuilderValue::kBool,          BP_VALUE(save43SeekableFiles)},
  {"generateDefaultHtml", BuilderValue::kBool,          BP_VALUE(generateDefaultHtml)},
  {"saveWeb",             BuilderValue::kBool,          BP_VALUE(saveWeb)},
  {"mp3Option",           BuilderValue::kBool,          BP_VALUE(mp3Option)},
  {"warnSaveNewVersion",  BuilderValue::kBool,          BP_VALUE(warnSaveNewVersion)},
  {"pluginWindowWidth",   BuilderValue::kUInt,          BP_VALUE(pluginWindowWidth)},
  {"pluginWindowHeight",  BuilderValue::kUInt,          BP_VALUE(pluginWindowHeight)},
  {"logoCount",           BuilderValue::kUInt,          BP_VALUE(logoCount)},
  {"logoFlags",           BuilderValue::kUInt,          BP_VALUE(logoFlags)},
  {"logoFile",            BuilderValue::kString,        BP_TEXT(logoFile)},
  {"recentmenu",          BuilderValue::kList,          BP_LIST(recentmenu)},
  {"browseRecent",        BuilderValue::kList,          BP_LIST(browseRecent)},
};
// clang-format on
#undef BP_VALUE
#undef BP_TEXT
#undef BP_LIST
#undef BP_NONE

// One statement of the table, its key peeked. A member changes only when
// the whole statement was read.
void ReadBuilderStatement(trStruct* in, BuilderPrefs* p, const BuilderStatement& s) {
  if (s.kind == BuilderValue::kList) {
    RecentMenuList* list = p->*s.list;
    if (list && g_builderPrefsLists) {
      g_builderPrefsLists->Read(list, s.key, in);
    } else {
      // Without the lists their statements are passed over.
      in->vtbl->ExpectName(in, s.key);
      in->vtbl->SkipValue(in);
    }
    return;
  }
  if (s.kind == BuilderValue::kSkip) {
    prefs::SkipStatement(in);
    return;
  }
  in->vtbl->ExpectName(in, s.key);
  BOOL flag = FALSE;
  REAL real = 0.0f;
  INT32 number = 0;
  CHAR text[256];
  switch (s.kind) {
    case BuilderValue::kBool:
    case BuilderValue::kIgnoreBool:
      in->vtbl->ReadBool(in, &flag);
      break;
    case BuilderValue::kIgnoreReal:
      in->vtbl->ReadReal(in, &real);
      break;
    case BuilderValue::kUInt:
    case BuilderValue::kIgnoreUInt:
      in->vtbl->ReadInt(in, &number, FALSE);
      break;
    case BuilderValue::kString:
    case BuilderValue::kIgnoreString:
      in->vtbl->ReadString(in, text, sizeof text);
      break;
    case BuilderValue::kKeyAlone:
    case BuilderValue::kList:
    case BuilderValue::kSkip:
      break;
  }
  in->vtbl->ExpectStatementEnd(in);
  if (exGetErrorCode() != exErrNone) return;  // a raise that came back: the frame holds it
  if (s.kind == BuilderValue::kBool) p->*s.number = flag;
  if (s.kind == BuilderValue::kUInt) p->*s.number = number;
  if (s.kind == BuilderValue::kString) SetHeapString(&(p->*s.text), text);
}

// The file in its order; the stream is closed before the caller's frame is
// popped.
void WriteBuilderPrefsFile(BuilderPrefs* p) {
  trText out(p->host);
  out.OpenWrite(p->prefsPath, FourCC(".prf"));
  trStruct::WriteFileHeader(&out, kBuilderKind, kBuilderHighestVersion);
  prefs::WriteString(&out, "document", p->document);
  prefs::WriteBool(&out, "debugWeb", p->debugWeb);
  prefs::WriteBool(&out, "scriptMap", p->scriptMap);
  prefs::WriteBool(&out, "generateDefaultHtml", p->generateDefaultHtml);
  prefs::WriteUInt(&out, "pluginWindowWidth", static_cast<UINT32>(p->pluginWindowWidth));
  prefs::WriteUInt(&out, "pluginWindowHeight", static_cast<UINT32>(p->pluginWindowHeight));
  prefs::WriteBool(&out, "saveWeb", p->saveWeb);
  if (p->logoFile && p->logoFile[0]) {
    prefs::WriteString(&out, "logoFile", p->logoFile);
    prefs::WriteUInt(&out, "logoCount", static_cast<UINT32>(p->logoCount));
    prefs::WriteUInt(&out, "logoFlags", static_cast<UINT32>(p->logoFlags));
  }
  prefs::WriteBool(&out, "mp3Option", p->mp3Option);
  prefs::WriteBool(&out, "scriptCollect", p->scriptCollect);
  prefs::WriteBool(&out, "save43SeekableFiles", p->save43SeekableFiles);
  prefs::WriteBool(&out, "warnSaveNewVersion", p->warnSaveNewVersion);
  if (g_builderPrefsLists) {
    if (p->recentmenu) g_builderPrefsLists->Write(p->recentmenu, "recentmenu", &out);
    if (p->browseRecent) g_builderPrefsLists->Write(p->browseRecent, "browseRecent", &out);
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
      logoFile(nullptr),
      scriptFolder(nullptr),
      debugWeb(FALSE),
      scriptMap(FALSE),
      generateDefaultHtml(TRUE),
      pluginWindowWidth(kDefaultPluginWindowSide),
      pluginWindowHeight(kDefaultPluginWindowSide),
      saveWeb(TRUE),
      logoCount(1),
      logoFlags(0),
      mp3Option(TRUE),
      recentmenu(nullptr),
      browseRecent(nullptr),
      scriptCollect(FALSE),
      save43SeekableFiles(TRUE),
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
  for (CHAR** s : {&prefsPath, &author, &document, &logoFile, &scriptFolder}) SetHeapString(s, nullptr);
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
void BuilderPrefs::SetAuthor(const CHAR* name) { SetHeapString(&author, name ? name : ""); }
void BuilderPrefs::GetDocument(CHAR* buffer, INT32 size) const { GetHeapString(document, buffer, size); }
void BuilderPrefs::SetDocument(const CHAR* path) { SetHeapString(&document, path ? path : ""); }
void BuilderPrefs::GetLogoFile(CHAR* buffer, INT32 size) const { GetHeapString(logoFile, buffer, size); }
void BuilderPrefs::SetLogoFile(const CHAR* path) { SetHeapString(&logoFile, path ? path : ""); }
void BuilderPrefs::GetScriptPath(CHAR* buffer) const { GetHeapString(scriptFolder, buffer, 256); }
void BuilderPrefs::SetScriptPath(const CHAR* path) { SetHeapString(&scriptFolder, path ? path : ""); }

void BuilderPrefs::SetPluginWindowWidth(INT32 width) {
  pluginWindowWidth = width == 0 ? kDefaultPluginWindowSide : width;
}

void BuilderPrefs::SetPluginWindowHeight(INT32 height) {
  pluginWindowHeight = height == 0 ? kDefaultPluginWindowSide : height;
}

// Runs inside the constructor's error frame: a raise ends reading there.
// A file without a File header keeps the author "Anonymous".
void BuilderPrefs::Read() {
  SetHeapString(&author, kAnonymousAuthor);
  SetHeapString(&document, "");
  SetHeapString(&logoFile, "");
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
  CHAR key[kScanBufferSize];
  while (exGetErrorCode() == exErrNone && in.vtbl->PeekToken(&in, key, sizeof key)) {
    const BuilderStatement* known = nullptr;
    for (const BuilderStatement& s : kBuilderStatements)
      if (std::strcmp(key, s.key) == 0) known = &s;
    if (!known) break;  // an unknown key ends reading
    ReadBuilderStatement(&in, this, *known);
  }
}

// Only a host with an application writes; errors abandon the rest of the
// file without a message.
void BuilderPrefs::Write() {
  if (!prefsPath || !prefsPath[0] || !Authoring().ApplicationOf(host)) return;
  exTRY {
    WriteBuilderPrefsFile(this);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
}
