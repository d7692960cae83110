// BuilderPrefs: the builder's preferences of an authoring host, kept in
// "Builder.prf" in the program's folder (a text property file of the kind
// "BuilderPrefs"). Constructing it reads the file; deleting it writes the
// file back, but only for a host that holds an application object (a tool
// without one reads the file and never writes it). It holds the author of
// every text file header, the last project, the script folder, the web
// publishing switches, the plug-in window size of new projects, the startup
// logo and the two recent lists: the projects opened (recentmenu) and the
// folders browsed (browseRecent).
//
// Builder.prf: the File header (kind "BuilderPrefs", fileVersion 1 to 3;
// written as 3) whose author is the author, then the statements, written in
// this order (B TRUE|FALSE, U an unsigned integer):
//   document "<path>"; debugWeb B; scriptMap B; generateDefaultHtml B;
//   pluginWindowWidth U; pluginWindowHeight U; saveWeb B;
//   logoFile "<path>"; logoCount U; logoFlags U;      (only with a logo file)
//   mp3Option B; scriptCollect B; save43SeekableFiles B; warnSaveNewVersion B;
//   recentmenu { "<path>", ... }; browseRecent { "<path>", ... };
// Reading takes them in any order after the document, reads over the keys
// of older files (BuilderPrefs.cpp's table) and stops at the first other key.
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
  // Writes Builder.prf when the host holds an application object (an error
  // abandons the rest of the file silently), then frees the strings and lists.
  ~BuilderPrefs();
  BuilderPrefs(const BuilderPrefs&) = delete;
  BuilderPrefs& operator=(const BuilderPrefs&) = delete;

  // The strings cut to the buffer (size bytes, terminated), and replaced.
  void GetAuthor(CHAR* buffer, INT32 size) const;
  void SetAuthor(const CHAR* name);
  void GetDocument(CHAR* buffer, INT32 size) const;
  // The path of the last opened project.
  void SetDocument(const CHAR* path);
  void GetLogoFile(CHAR* buffer, INT32 size) const;
  void SetLogoFile(const CHAR* path);
  // The script folder into 256 bytes; empty when there is none.
  void GetScriptPath(CHAR* buffer) const;
  void SetScriptPath(const CHAR* path);
  // The plug-in window size of new projects; 0 stores 256.
  void SetPluginWindowWidth(INT32 width);
  void SetPluginWindowHeight(INT32 height);

  // The builder preferences of an authoring host; null for any other host
  // and for an authoring host without preferences.
  static BuilderPrefs* Of(spInstance* host);
  // The debugWeb preference of a host; off for a host without preferences.
  static BOOL DebugWeb(spInstance* host);
  // The scriptMap preference of a host; off for a host without preferences.
  static BOOL ScriptMap(spInstance* host);

  // Fields, in declared order.
  spInstance* host;
  CHAR* prefsPath;               // the program's folder and "Builder.prf"
  CHAR* author;                  // from the file header; "Anonymous" when reading fails
  CHAR* document;                // the last project opened; "" when reading fails
  CHAR* logoFile;                // the startup logo bitmap; empty: none
  CHAR* scriptFolder;            // the program's folder and "Scripts"
  BOOL debugWeb;                 // web marking keeps the symbol table and debugging records; default FALSE
  BOOL scriptMap;                // a successful compile writes the type reference pages; default FALSE
  BOOL generateDefaultHtml;      // a project's save writes its default web page; default TRUE
  INT32 pluginWindowWidth;       // plug-in window width of new projects; default 256
  INT32 pluginWindowHeight;      // plug-in window height of new projects; default 256
  BOOL saveWeb;                  // saving a project saves its web files; default TRUE
  INT32 logoCount;               // images in the logo bitmap; default 1
  INT32 logoFlags;               // lofDouble: the logo at double size; default 0
  BOOL mp3Option;                // sounds are compressed with MP3 when a project is saved; default TRUE
  RecentMenuList* recentmenu;    // projects opened, first command 33501; null without the list access
  RecentMenuList* browseRecent;  // folders browsed, first command 33521; null without the list access
  BOOL scriptCollect;            // collect system scripts by default; default FALSE
  BOOL save43SeekableFiles;      // seekable streams saved in the 4.3 player's format; default TRUE
  BOOL warnSaveNewVersion;       // warn before saving over an older project; default TRUE

 private:
  void Read();
  void Write();
};
