// DigiPrefs: the authoring tool's own preferences of a host, kept in
// "Revuriz.prf" in the program's folder (a text property file of the kind
// "DigiPrefs"). Constructing it reads the file, deleting it writes it back.
// It holds the settings the engine reads: the undo history's limit
// (undoLimit), whether texture sides above 1024 are allowed
// (hirezMaterials) and whether BMP texture files keep 32 bits (exportAlpha).
//
// Revuriz.prf: the File header (kind "DigiPrefs", fileVersion 3 or 4;
// written as 4), then the statements
//   document "<path>";  the window layout block (wifo I0 { ... };);
//   savewinfo TRUE|FALSE;  undoLimit <int>;  exportAlpha TRUE|FALSE;
//   hirezMaterials TRUE|FALSE;  genGroundplane TRUE|FALSE;
// written in that order, document first. Reading stops at the first other
// key. The window layout block belongs to the authoring tool's
// application, reached through DigiPrefsLayoutAccess: with an application
// for the host it reads and writes the block; without one a block read is
// skipped and none is written.
#pragma once

#include "generic/Types.h"

struct spInstance;
struct trStruct;

// The tool's window layout lists as the preferences reach them (installed by
// the tool; until then, and for a host without an application, there are
// none).
struct DigiPrefsLayoutAccess {
  // Reads the block at the stream (its key "wifo..." peeked) into the host
  // application's lists; FALSE, consuming nothing, when the host has no
  // application. A malformed block raises 9 through the stream.
  BOOL (*Read)(spInstance* host, trStruct* in);
  // Writes the block (merging the application's current list into its
  // default list first when saveWindows is set); FALSE, writing nothing,
  // when the host has no application.
  BOOL (*Write)(spInstance* host, trStruct* out, BOOL saveWindows);
};
// Installs the access (null: none); answers the previous one.
const DigiPrefsLayoutAccess* SetDigiPrefsLayoutAccess(const DigiPrefsLayoutAccess* access);

class DigiPrefs {
 public:
  // Defaults, then the file. A missing, unreadable or malformed file never
  // fails outward: what was read before the fault stays, except that the
  // document becomes empty.
  explicit DigiPrefs(spInstance* host);
  // Writes Revuriz.prf (an error abandons the rest of the file silently).
  ~DigiPrefs();
  DigiPrefs(const DigiPrefs&) = delete;
  DigiPrefs& operator=(const DigiPrefs&) = delete;

  spInstance* host;
  CHAR* prefsPath;      // the program's folder and "Revuriz.prf"
  CHAR* document;       // a path kept and written back; "" when reading fails
  BOOL hirezMaterials;  // texture sides above 1024 allowed; default TRUE
  INT32 undoLimit;      // undo steps kept; default 5
  BOOL exportAlpha;     // BMP texture files keep 32 bits; default FALSE
  BOOL savewinfo;       // capture the window layout before writing; default TRUE
  BOOL genGroundplane;  // a new model document gets a ground plane; default TRUE

  // The preferences of an authoring host; null for any other host.
  static DigiPrefs* Of(spInstance* host);

 private:
  void Read();
  void Write();
};

// TRUE when host is an authoring host whose tool preferences allow texture
// sides above 1024 (hirezMaterials); FALSE for null, for any other host and
// for an authoring host without preferences.
BOOL HostAllowsHirezMaterials(spInstance* host);
