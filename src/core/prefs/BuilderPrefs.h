// BuilderPrefs: the builder's preferences of an authoring host, kept in
// "Builder.prf" in the program's folder (a text property file of the kind
// "BuilderPrefs"). Constructing it reads the file, deleting it writes the
// file back. It holds the settings the kernel reads: the author of every
// text file header, the script folder, the last project, whether web
// packages keep their debugging records (debugWeb) and whether sounds are
// compressed with MP3 (mp3Option).
//
// Builder.prf: the File header (kind "BuilderPrefs", fileVersion 1 to 3;
// written as 3) whose author is the author, then the statements
//   document "<path>";  debugWeb TRUE|FALSE;  mp3Option TRUE|FALSE;
// document first. Reading stops at the first other key.
#pragma once

#include "generic/Types.h"

struct spInstance;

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

 private:
  void Read();
  void Write();
};
