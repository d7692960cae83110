// DigiPrefs: the authoring tool's own preferences of a host, kept in
// "Revuriz.prf" in the program's folder (a text property file of the kind
// "DigiPrefs"; an older installation's "digi.prf" is read when there is no
// Revuriz.prf). Constructing it reads the file, deleting it writes it back
// (always as Revuriz.prf), but only for a host that holds an application
// object: a tool without one reads the file and never writes it.
//
// Revuriz.prf: the File header (kind "DigiPrefs", fileVersion 3 or 4;
// written as 4), then the statements in this order:
//   document "<path>";
//   programs { <kind> "<name>" "<program>" ... };     the application's
//   digitizer B; scoreIncrement R; curveConvertAll B; polhemus B;
//   polhemusScale R; materialViewBy I;
//   wifo I0 { ... };                                  the application's
//   savewinfo B;  BePanelWidths { n, w1, ..., wn};    (only when n > 0)
//   scoreControlRate R; scoreShiftRate R; brushSet "s"; brush I;
//   colorPalette "s"; colorModel I; undoLimit I; exportAlpha B;
//   keyboard { n, command, flags, key, ...};          the window service's
//   beMinSec B; beSnap B; hirezMaterials B; scoreAutoScroll B;
//   autoCheckUpdate B; lastUpdateCheck U; genGroundplane B; jpegQuality I;
// (B TRUE|FALSE, R a real, I an integer, U an unsigned integer). Reading takes the statements in
// any order after the document and stops at the first unknown key.
// jpegQuality was once read but never written, so the quality chosen in the
// preferences dialog was lost at exit: it is written last. lastUpdateCheck
// is written unsigned, as it is read: a value past 2^31 - 1 written with a
// sign would end the reading there and lose the settings after it.
//
// The programs block, the window layout block and the keyboard table belong
// to the authoring tool's application, reached through access tables the
// tool installs: with an application for the host they read and write their
// statements; without one a statement read is skipped and none is written.
#pragma once

#include "generic/Types.h"
#include "platform/win/Accelerators.h"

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

// The application's editor program list (its `programs` statement).
struct DigiPrefsProgramsAccess {
  // Reads the statement at the stream (its key "programs" peeked) into the
  // host application's list; FALSE, consuming nothing, when the host has no
  // application. A malformed statement raises through the stream.
  BOOL (*Read)(spInstance* host, trStruct* in);
  // Writes the statement; FALSE, writing nothing, without an application.
  BOOL (*Write)(spInstance* host, trStruct* out);
};
const DigiPrefsProgramsAccess* SetDigiPrefsProgramsAccess(const DigiPrefsProgramsAccess* access);

// The window-system service's current accelerator table (the `keyboard`
// statement). Entries are the platform's 6-byte ACCEL form.
struct DigiPrefsKeyboardAccess {
  // TRUE when the host has an application whose window-system service takes
  // a table read from the file; FALSE: the statement is skipped.
  BOOL (*Accepts)(spInstance* host);
  // Makes the count entries the service's current table (a copy is taken).
  void (*Install)(spInstance* host, const ACCEL* entries, INT32 count);
  // Copies up to capacity entries of the current table into entries (may be
  // null with capacity 0) and answers the table's number of entries; -1
  // when the host has no window-system service (nothing is written then).
  INT32 (*Current)(spInstance* host, ACCEL* entries, INT32 capacity);
};
const DigiPrefsKeyboardAccess* SetDigiPrefsKeyboardAccess(const DigiPrefsKeyboardAccess* access);

class DigiPrefs {
 public:
  // Defaults, then the file. A missing, unreadable or malformed file never
  // fails outward: what was read before the fault stays, except that the
  // document becomes empty and the width array is dropped.
  explicit DigiPrefs(spInstance* host);
  // Writes Revuriz.prf when the host holds an application object (an error
  // abandons the rest of the file silently).
  ~DigiPrefs();
  DigiPrefs(const DigiPrefs&) = delete;
  DigiPrefs& operator=(const DigiPrefs&) = delete;

  // Copies the document into buffer (size bytes, terminated); replaces it.
  void GetDocument(CHAR* buffer, INT32 size) const;
  void SetDocument(const CHAR* path);
  void SetColorPalette(const CHAR* path);
  // Replaces the widths by a copy of count values (the array is made anew
  // only when the count changes; count <= 0 drops it).
  void SetBePanelWidths(const INT32* values, INT32 count);
  // Copies up to capacity widths into out. When fewer are stored the rest
  // of out is filled with -1 and -1 is answered; else the number copied.
  INT32 GetBePanelWidths(INT32* out, INT32 capacity) const;

  // Fields, in declared order.
  spInstance* host;
  CHAR* prefsPath;          // the program's folder and "Revuriz.prf"
  CHAR* document;           // a path kept and written back; "" when reading fails
  BOOL digitizer;           // use the 3D digitizer; default FALSE
  BOOL polhemus;            // use a Polhemus tracker; default FALSE
  REAL polhemusScale;       // scale of the tracker's positions; default 6.0
  REAL scoreIncrement;      // time step of the behaviour score in seconds; default 0.1
  BOOL curveConvertAll;     // curve conversion applies to all keys; default FALSE
  INT32 materialViewBy;     // view mode of the material list; default 0
  INT32* bePanelWidths;     // column widths of the behaviour panel, or null
  INT32 bePanelWidthCount;  // number of widths
  REAL scoreControlRate;    // timeline rate with Ctrl; default 0.5
  REAL scoreShiftRate;      // timeline rate with Shift; default 0.25
  CHAR* brushSet;           // current brush set; default "default"
  INT32 brush;              // current brush; default 0
  CHAR* colorPalette;       // colour palette file; default ""
  INT32 colorModel;         // colour model of the colour palette; default 0
  BOOL hirezMaterials;      // texture sides above 1024 allowed; default TRUE
  INT32 undoLimit;          // undo steps kept; default 5
  BOOL exportAlpha;         // BMP texture files keep 32 bits; default FALSE
  BOOL savewinfo;           // capture the window layout before writing; default TRUE
  BOOL beMinSec;            // timeline shows minutes and seconds; default FALSE
  BOOL beSnap;              // timeline snapping; default FALSE
  INT32 jpegQuality;        // JPEG quality of saved textures, 1 to 100; default 100
  BOOL scoreAutoScroll;     // timeline scrolls with play; default FALSE
  BOOL autoCheckUpdate;     // check for a newer version at start; default TRUE
  INT32 lastUpdateCheck;    // time of the last update check; default 0
  BOOL genGroundplane;      // a new model document gets a ground plane; default TRUE

  // The preferences of an authoring host; null for any other host.
  static DigiPrefs* Of(spInstance* host);

 private:
  void Read();
  void Write();
};

// The streams an open preferences file is read through and written through
// (null while none is open), so that the application's blocks can reach the
// same file.
trStruct* DigiPrefsReadStream();
trStruct* DigiPrefsWriteStream();

// The keyboard statement at the stream (its key peeked): keyboard { count,
// then count triples command, flags, key }; The table goes to the keyboard
// access's Install only when the whole statement was read. A negative
// count, fewer triples than the count, or a command or key above 0xFFFF or
// flags above 0xFF raise 12 and install nothing; other syntax raises 9.
void DigiPrefsReadKeyboard(trStruct* in, spInstance* host);

// TRUE when host is an authoring host whose tool preferences allow texture
// sides above 1024 (hirezMaterials); FALSE for null, for any other host and
// for an authoring host without preferences.
BOOL HostAllowsHirezMaterials(spInstance* host);
