// The shell object `ShellSite`: one per control, plug-in or player instance.
// It owns the shell's folders, its profiles shell.prf and domain.prf, the
// content header's fields, the chosen core file, the download permission,
// and is the site the loaded core calls back (IShellSite, ShellSite.h).
// The shell-specific rows of the site go to its owner (ShellOwner.h).
//
// The object lives in the local heap (low memory, zero-filled): the core's
// start block carries the site as a 32-bit word. Its fields keep the order
// of the shell's record; the version-2.5 core reads the download-mode word
// directly, so that offset is fixed below.
#pragma once

#include "generic/Types.h"
#include "generic/ptr32.h"
#include "shell/ShellSite.h"

struct ShellOwner;
struct ShellRequestObject;
struct ShellAllocatorObject;

// Download modes (the second word of shell.prf).
enum ShellDownloadMode : INT32 {
  shellAskBeforeDownload = 0,
  shellDownloadWithoutAsking = 1,
  shellNoProfileYet = 2
};

// Write test states.
enum ShellWriteTest : INT32 { shellWriteNotRun = 0, shellWriteDenied = 1, shellWritable = 2 };

constexpr INT32 kShellPathSize = 256;
constexpr INT32 kShellCoreNameSize = 32;  // prefix and a decimal int32 fit

struct ShellSite {
  ptr32<const IShellSiteMethods> vtbl;  // IShellSite
  ptr32<ShellOwner> owner;              // the control, plug-in or player that made it
  ptr32<ShellRequestObject> request;    // the IShellRequest companion
  INT32 refCount;                       // interlocked; the last release destroys
  CHAR coreName[kShellCoreNameSize];    // core prefix + content version ("rudo224")
  CHAR coreFile[kShellPathSize];        // full path of the chosen core library
  INT32 contentVersion;
  UINT32 requiredCoreVersion;         // packed, most significant byte first; 0 when absent
  INT32 profileSize;                  // first word of shell.prf
  INT32 downloadMode;                 // ShellDownloadMode
  CHAR sharedFolder[kShellPathSize];  // ends with a backslash
  ptr32<CHAR> userFolder;             // ends with a backslash
  ptr32<CHAR> moduleFolder;           // the shell library's folder, with its backslash
  ptr32<CHAR> windowsFolder;          // the Windows folder + "\Kemra\"
  UINT32 window;                      // the page window (dialog parent), 0 when none
  UINT32 coreModule;                  // the loaded core library
  INT32 allowedThisSession;
  INT32 restartRequested;    // set through the site, consumed by the frame pump
  INT32 writeTest;           // ShellWriteTest
  ptr32<CHAR> downloadBase;  // cached download base
  ptr32<CHAR> progressText;  // cached string 2
  // Beyond the shell's record: what this implementation keeps besides.
  UINT32 headerFlags;                     // header flags (read, not used)
  ptr32<ShellAllocatorObject> allocator;  // the plug-in's IShellAllocator companion
  UINT32 textModule;  // the module whose strings and dialog the shell shows; 0: the shell's own

  // Compares two dotted versions of up to four parts (missing parts 0,
  // each a signed decimal): the first difference, or 0. A member, since
  // the engine's text helpers have their own.
  static INT32 CompareVersions(const CHAR* a, const CHAR* b);
};
static_assert(offsetof(ShellSite, coreName) == 16);
static_assert(offsetof(ShellSite, contentVersion) == 304);
static_assert(offsetof(ShellSite, downloadMode) == 316);  // read directly by the version-2.5 core
static_assert(offsetof(ShellSite, sharedFolder) == 320);
static_assert(offsetof(ShellSite, progressText) == 612);
static_assert(sizeof(ShellSite) == 628);

// String resources of the shells (shell/ShellText.krc).
enum ShellText : INT32 {
  shellTextDownloadBase = 1,
  shellTextDownloading = 2,
  shellTextCannotInstall = 3,
  shellTextCaption = 64,
  shellTextDownloadFailed = 65
};
constexpr INT32 kShellPermissionDialog = 1000;
constexpr INT32 kShellPermissionCheckBox = 1000;

// The site version and kinds the shells answer.
constexpr INT32 kShellSiteVersion = 4;

// Making and releasing (the site's reference count starts at 1).
ShellSite* ShellSite_Create(ShellOwner* owner);
UINT32 ShellSite_AddRef(ShellSite* site);
UINT32 ShellSite_Release(ShellSite* site);

// Frees one of the object's texts and clears its field.
void FreeShellText(ptr32<CHAR>* field);

// Folders and profiles.
void InitShellFolders(ShellSite* site);
void ReadShellProfile(ShellSite* site);
void SaveShellProfile(ShellSite* site);
// The download base (up to 256 characters) into out (256 bytes): 1, or 0
// when there is none.
BOOL GetDownloadBase(ShellSite* site, CHAR* out);
BOOL MustAskBeforeDownload(ShellSite* site);
void SetDownloadWithoutAsking(ShellSite* site, BOOL ask);
BOOL AskDownloadPermission(ShellSite* site);
BOOL CheckCoreFolderWritable(ShellSite* site);
INT32 ShowMessage(ShellSite* site, INT32 id);
INT32 LoadText(ShellSite* site, INT32 id, CHAR* buffer, INT32 size);

// Content header and core locator.
constexpr INT32 kFirstRudoContentVersion = 221;  // from here on the cores are "rudo" ones
// A little-endian 32-bit word of a file's bytes.
inline UINT32 ShellLoadWord(const UINT8* p) {
  return static_cast<UINT32>(p[0]) | static_cast<UINT32>(p[1]) << 8 | static_cast<UINT32>(p[2]) << 16 |
         static_cast<UINT32>(p[3]) << 24;
}
constexpr UINT32 kShellContentMagic = 0x4B454E43u;  // 'KENC' as a value: the bytes "CNEK" in the file
constexpr INT32 kContentHeaderBytes = 132;
BOOL ReadContentHeaderFile(ShellSite* site, const CHAR* path);
// `size` bytes of a header; bytes missing up to 132 count as 0.
BOOL ParseContentHeader(ShellSite* site, const UINT8* bytes, INT32 size);
// The required core version as dotted text (the page's text when given,
// else the header's word, else empty) into out (32 bytes).
void RequiredVersionText(ShellSite* site, const CHAR* pageVersion, CHAR* out);
BOOL FindCoreModule(ShellSite* site, const CHAR* folder, const CHAR* prefix, const CHAR* required);
BOOL FindCoreInFolders(ShellSite* site, const CHAR* prefix, const CHAR* required);
BOOL SelectCoreModule(ShellSite* site, const CHAR* required);
// Loads the core file and answers the named export, or null.
void* LoadCoreLibrary(ShellSite* site, const CHAR* exportName);

// Which core a shell loads for the site's content version: the locator's
// search and the create export's name (null when no core fits).
enum ShellKind : INT32 { shellControl = 1, shellPlugin = 2 };
const CHAR* ChooseCore(ShellSite* site, ShellKind kind, const CHAR* required);

// Parsing helpers shared with the tools: the decimal reading of the
// locator (optional '-', digits up to the first non-digit); a string 10
// split into its file version and content range (false when it lacks the
// two ';').
INT32 ReadDecimal(const CHAR* text);
struct CoreVersionLine {
  CHAR fileVersion[kShellPathSize + 4];
  INT32 lowest;
  INT32 highest;
};
bool SplitCoreVersionLine(const CHAR* text, CoreVersionLine* out);
// Whether domain.prf text names a host of the download host's domain, and
// the base it then gives (into out, 256 bytes); false keeps the base.
bool ApplyDomainText(const CHAR* base, const CHAR* domainText, CHAR* out);
