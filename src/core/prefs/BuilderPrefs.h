// BuilderPrefs: the builder's preferences of an authoring host, kept in
// "Builder.prf" in the program's folder (a text property file of the kind
// "BuilderPrefs"). Constructing it reads the file, deleting it writes the
// file back. It holds the settings the kernel reads: the author of every
// text file header, the script folder, the last project, whether web
// packages keep their debugging records (debugWeb) and whether sounds are
// compressed with MP3 (mp3Option).
//
// It also holds the warning before saving over a project of an older
// version (warnSaveNewVersion) and the two recent lists: the projects opened
// (recentmenu) and the folders browsed (browseRecent).
//
// Builder.prf: the File header (kind "BuilderPrefs", fileVersion 1 to 3;
// written as 3) whose author is the author, then the statements
//   document "<path>";  debugWeb TRUE|FALSE;  mp3Option TRUE|FALSE;
//   warnSaveNewVersion TRUE|FALSE;  recentmenu { "<path>", ... };
//   browseRecent { "<path>", ... };
// written in that order, document first. Reading stops at the first other
// key.
#pragma once

#include "generic/Types.h"

struct spInstance;
struct trStruct;
class RecentMenuList;

// How the preferences make, read, write and delete their recent lists (the
// list class lies in the builder, above them). Installed by the authoring
// host before it makes its preferences; without it there are no lists and
// their statements are skipped when read.
struct BuilderPrefsListAccess {
  RecentMenuList* (*Create)(spInstance* host, INT32 menuIndex, INT32 submenuIndex, UINT32 firstCommand);
  void (*Delete)(RecentMenuList* list);
  // The list's statement at the stream, its key peeked; syntax errors raise 9.
  void (*Read)(RecentMenuList* list, const CHAR* key, trStruct* in);
  void (*Write)(const RecentMenuList* list, const CHAR* key, trStruct* out);
  // The lists' places: menu, submenus and first command ids.
  INT32 menuIndex;
  INT32 projectsSubmenu;
  UINT32 projectsFirstCommand;
  INT32 foldersSubmenu;
  UINT32 foldersFirstCommand;
};
// Installs the access (null: none); answers the previous one.
const BuilderPrefsListAccess* SetBuilderPrefsListAccess(const BuilderPrefsListAccess* access);

// The author of files written while no author is set.
constexpr const CHAR* kAnonymousAuthor = "Anonymous";

class BuilderPrefs {
 public:
  // Defaults, then the file. A missing, unreadable or malformed file never
  // fails outward: what was read before the fault stays, except that the
  // author becomes "Anonymous" and the document empty.
  explicit BuilderPrefs(spInstance* host);
  // Writes Builder.prf (an error abandons the rest of the file silently).
  ~BuilderPrefs();
  BuilderPrefs(const BuilderPrefs&) = delete;
  BuilderPrefs& operator=(const BuilderPrefs&) = delete;

  // The author name cut to the buffer (size bytes, terminated).
  void GetAuthor(CHAR* buffer, INT32 size) const;
  // The script folder into 256 bytes; empty when there is none.
  void GetScriptPath(CHAR* buffer) const;
  // The path of the last opened project.
  void SetDocument(const CHAR* path);

  // The builder preferences of an authoring host; null for any other host
  // and for an authoring host without preferences.
  static BuilderPrefs* Of(spInstance* host);
  // The debugWeb preference of a host; off for a host without preferences.
  static BOOL DebugWeb(spInstance* host);
  // The scriptMap preference of a host; off for a host without preferences.
  static BOOL ScriptMap(spInstance* host);

  spInstance* host;
  CHAR* prefsPath;     // the program's folder and "Builder.prf"
  CHAR* author;        // from the file header; "Anonymous" when reading fails
  CHAR* document;      // the last project opened; "" when reading fails
  CHAR* scriptFolder;  // the program's folder and "Scripts"
  BOOL debugWeb;       // web marking keeps the symbol table and debugging records; default FALSE
  BOOL mp3Option;      // sounds are compressed with MP3 when a project is saved; default TRUE
  // A successful compile writes the type reference pages; default FALSE.
  // Kept in memory only: Builder.prf holds no scriptMap statement yet, and
  // reading stops at one.
  BOOL scriptMap;
  RecentMenuList* recentmenu;    // projects opened, first command 33501; null without the list access
  RecentMenuList* browseRecent;  // folders browsed, first command 33521; null without the list access
  BOOL warnSaveNewVersion;       // warn before saving over an older project; default TRUE

 private:
  void Read();
  void Write();
};
