// blPackage, the project item of one engine Package: one chunk of the
// project's scratch package file, its status and web settings, its pool's
// nested loads and unloads, and its record written with the children
// grouped by kind.
#pragma once

#include "builder/blObject.h"

struct Package;
struct uArray;
struct blSaveWebParms;

// status.
enum blPkgStatus : UINT32 {
  blPkgUnchecked = 0,
  blPkgOutOfDate = 1,
  blPkgUpToDate = 2,
};

// pkgFlags.
enum blPkgFlags : UINT32 {
  blPkgfStream = 1,           // saved as a stream
  blPkgfCache = 2,            // the player may cache it
  blPkgfMain = 4,             // the main package
  blPkgfScriptDirty = 32768,  // its scripts must be recompiled
};

// One stream block's bit rates (rates).
struct blBitRateElem {
  INT32 msec;
  INT32 behaveBits;
  INT32 soundBits;
};
static_assert(sizeof(blBitRateElem) == 12);

// blPackage's operations after blObject's, in slot order.
struct blPackageMethods : blObjectMethods {
  void (*BuildPackage)(blPackage* self, BOOL* scriptsOk, BOOL* buildOk);
  blObject* (*FindPrevious)(blPackage* self, blObject* item);
  UINT32 (*CheckStatus)(blPackage* self);
  void (*ForceUnloadChunk)(blPackage* self);
  void (*SaveChunk)(blPackage* self);
  BOOL (*UIAddFile)(blPackage* self, blObject* item, const CHAR* path, blObject* previous);
  BOOL (*UIReplaceFile)(blPackage* self, blObject* item, const CHAR* path, blObject* old);
  void (*UINewGeometry)(blPackage* self);
  BOOL (*SaveAsWeb)(blPackage* self, const CHAR* name, blSaveWebParms* parms);
  BOOL (*SaveAsStream)(blPackage* self, const CHAR* name, blSaveWebParms* parms);
  void (*SaveSourceFiles)(blPackage* self, const CHAR* basePath, UINT32 flags);
  blObject* (*FindObjectName)(blPackage* self, spClass* cls, const CHAR* name);
  blObject* (*FindObjectId)(blPackage* self, UINT32 id);
  void (*ImportDXF)(blPackage* self, const CHAR* path);
  auObject* (*FindMaterialFile)(blPackage* self, const CHAR* path, auObject* ignore);
  void (*ChangeRefNames)(blPackage* self, blPackage* package, spClass* cls, const CHAR* oldName,
                         const CHAR* newName);
  UINT32 (*GetPackageSize)(blPackage* self);
  void (*UIToggleStream)(blPackage* self);
  void (*UIToggleCache)(blPackage* self);
  void (*UISetURL)(blPackage* self, const CHAR* url);
  const CHAR* (*GetURL)(blPackage* self);
  void (*UpdateWebSize)(blPackage* self);
  void (*UISaveWeb)(blPackage* self, BOOL compress);
  void (*FlattenBehaviors)(blPackage* self, Pool* pool);
  BOOL (*RecompileScripts)(blPackage* self, uArray* units, const CHAR* tempFolder);
  blObject* (*AddScript)(blPackage* self, const CHAR* folder, const CHAR* name, blObject* previous);
  void (*RemoveViews)(blPackage* self, Pool* pool);
  void (*RemoveObjects)(blPackage* self, Pool* pool, spClass* cls);
  BOOL (*BuildObject)(blPackage* self, blObject* item);
  BOOL (*CheckForNonSeekableTracks)(blPackage* self);
  void (*GatherComponents)(blPackage* self, Pool* pool);
};
constexpr INT32 methNumblPackage = methNumblObject + 31;
static_assert(sizeof(blPackageMethods) == methNumblPackage * 8);
// Flags and texts through native pointers: native only.
SP_NATIVE_SLOT(blPackageMethods, BuildPackage);
SP_NATIVE_SLOT(blPackageMethods, GetURL);
SP_SLOT_LIST(blPackageMethods, blObjectMethods, BuildPackage, FindPrevious, CheckStatus, ForceUnloadChunk,
             SaveChunk, UIAddFile, UIReplaceFile, UINewGeometry, SaveAsWeb, SaveAsStream, SaveSourceFiles,
             FindObjectName, FindObjectId, ImportDXF, FindMaterialFile, ChangeRefNames, GetPackageSize,
             UIToggleStream, UIToggleCache, UISetURL, GetURL, UpdateWebSize, UISaveWeb, FlattenBehaviors,
             RecompileScripts, AddScript, RemoveViews, RemoveObjects, BuildObject, CheckForNonSeekableTracks,
             GatherComponents);

struct blPackage : blObject {
  UINT32 instanceSize;     // cached sum of the items' buildSize; 0 = not computed
  UINT32 diskSize;         // size of the last web file or stream written
  UINT32 status;           // blPkgStatus
  UINT32 pkgFlags;         // blPkgFlags
  ptr32<Package> mdpkg;    // the engine Package in the document pool
  strHandle myurl;         // URL text of the package's web file; 0 = none
  INT32 maxBehaveBitRate;  // bit rates of the last stream written
  INT32 avgBehaveBitRate;
  INT32 maxSoundBitRate;
  ptr32<uArray> rates;   // blBitRateElem per stream block
  strHandle components;  // component list gathered from the scripts

  const blPackageMethods* PkgOps() const { return static_cast<const blPackageMethods*>(vtbl.get()); }

  static const blPackageMethods* Methods();

  // Init: the name "Package%d" from a counter shared by every package,
  // raised past the names of the project's packages; a new engine Package
  // of that name in the item's pool; with a scratch package file, a new
  // empty pool added as its chunk and given to the Package, marked changed.
  static void Init(spHandle* self);
  // The chunk goes out of the scratch package file and its pool is let go.
  static void Dispose(spHandle* self);
  // The base reading; rates emptied, clean, unchecked; the engine Package
  // takes the name and, for the main package, the main flag.
  static INT32 Read(frObject* self, ReadArgs* args);
  // The record with the children grouped by kind, each group in tree
  // order: sounds, materials, tasks, phoneme sets, models and behaviours,
  // scripts (the rest after them).
  static INT32 HWrite(frObject* self, WriteArgs* args);
  // A dirty package is out of date with no disk size; then the base.
  static void SetDirtyFlag(frObject* self, BOOL dirty);
  // The engine Package joins the project's engine Document, then the base;
  // Unbind: it leaves it, then BreakDepends.
  static void Bind(frObject* self);
  static void Unbind(frObject* self);
  static UINT32 GetDiskSize(blObject* self);
  // The application's property editor on the package.
  static void EditProperties(blObject* self);
  // The engine Package's pool, loaded when needed; loads nest, each
  // UnloadChunk gives back one. Null without an engine Package.
  static Pool* LoadChunk(blObject* self);
  static void UnloadChunk(blObject* self);
  // The same through the package's slots, for callers that hold a package
  // (the frame's builder access).
  static Pool* LoadChunk(blPackage* self) { return self->BlOps()->LoadChunk(self); }
  static void UnloadChunk(blPackage* self) { self->BlOps()->UnloadChunk(self); }

  // Operations in slot order.
  // Builds the scripts, then (when they all built) the materials, sounds
  // and phoneme sets, the DigiModel models without object and every other
  // item. Clears *scriptsOk (and *buildOk) when a script fails, *buildOk
  // when another item fails; never sets either.
  static void BuildPackage(blPackage* self, BOOL* scriptsOk, BOOL* buildOk);
  // The child before item, the package for its first child; null when the
  // item is not a child of the package.
  static blObject* FindPrevious(blPackage* self, blObject* item);
  // The stored status unless unchecked; else up to date when every child's
  // modTime is its current GetCRC. Stored.
  static UINT32 CheckStatus(blPackage* self);
  // Lets go of the pool however often it was loaded, or of the copy cached
  // under the chunk id.
  static void ForceUnloadChunk(blPackage* self);
  // Marks the loaded pool changed (the scratch file writes changed pools).
  static void SaveChunk(blPackage* self);
  // Adds item for the file at path as the package's last child, in one
  // undo group: it takes the path and the name made from it and is built;
  // built, it gets a unique name and stays (as an undo step; a script keeps
  // its pool loaded instead); not built, it is taken out and let go. An
  // engine error of the build counts as a failed build and is passed on
  // once the group is closed and the pool unloaded. TRUE when built.
  static BOOL UIAddFile(blPackage* self, blObject* item, const CHAR* path, blObject* previous);
  // The same with item put beside old, which is deleted as an undo step
  // once item has built (old stays when it has not).
  static BOOL UIReplaceFile(blPackage* self, blObject* item, const CHAR* path, blObject* old);
  // The package's "Geometry" model, made when there is none, shown: the
  // application is told to open it and its viewer opens.
  static void UINewGeometry(blPackage* self);
  // The DXF file read (ReadDxf) into the package's "Geometry" model as one
  // undo group, with the pool loaded and the wait cursor shown; the units
  // it made become the document's selection, and the model is told update
  // 4 and shown. An error raised on the way is passed on once the group is
  // closed, the cursor restored and the pool unloaded. Nothing happens when
  // the file cannot be opened.
  static void ImportDXF(blPackage* self, const CHAR* path);
  // Every child saves its source under basePath + the package's name.
  static void SaveSourceFiles(blPackage* self, const CHAR* basePath, UINT32 flags);
  static blObject* FindObjectName(blPackage* self, spClass* cls, const CHAR* name);
  static blObject* FindObjectId(blPackage* self, UINT32 id);
  static auObject* FindMaterialFile(blPackage* self, const CHAR* path, auObject* ignore);
  static void ChangeRefNames(blPackage* self, blPackage* package, spClass* cls, const CHAR* oldName,
                             const CHAR* newName);
  static UINT32 GetPackageSize(blPackage* self);
  static void UIToggleStream(blPackage* self);
  static void UIToggleCache(blPackage* self);
  static void UISetURL(blPackage* self, const CHAR* url);
  // The URL text, or null.
  static const CHAR* GetURL(blPackage* self);
  // The pool's script symbol table released and every script item built
  // again in tree order, up to the first that fails; all built, the pool is
  // marked changed and blPkgfScriptDirty cleared. TRUE without a pool.
  static BOOL RecompileScripts(blPackage* self, uArray* units, const CHAR* tempFolder);
  // A script item for name + ".ksc" (else ".tav") found in folder's tree,
  // the script folder's tree or the program's folder (the last two put it on
  // the script path), added with UIAddFile; null when found nowhere or not
  // built.
  static blObject* AddScript(blPackage* self, const CHAR* folder, const CHAR* name, blObject* previous);
  // Selects the item alone and builds it; a failure is written to the
  // message window and answers FALSE.
  static BOOL BuildObject(blPackage* self, blObject* item);

  // The web files (blPackageWeb.cpp, blPackageStream.cpp).
  // Writes the package as a web package to name: "KWN2" when its extension
  // is ".kwn", else "KWC2". FALSE (with its message) when nothing was written.
  static BOOL SaveAsWeb(blPackage* self, const CHAR* name, blSaveWebParms* parms);
  // Writes the package as a stream file ("KWS2") to name; seekable exactly
  // when it is parms->streamPkg.
  static BOOL SaveAsStream(blPackage* self, const CHAR* name, blSaveWebParms* parms);
  // Warns about the stream's tracks that cannot be sought; TRUE to go on.
  static BOOL CheckForNonSeekableTracks(blPackage* self);
  // Measures the package's web size (written to a temporary file).
  static void UpdateWebSize(blPackage* self);
  // Saves the package as a web file the user picks.
  static void UISaveWeb(blPackage* self, BOOL compress);
  // The clean-up of a pool before it is written for the web.
  static void FlattenBehaviors(blPackage* self, Pool* pool);
  static void RemoveViews(blPackage* self, Pool* pool);
  static void RemoveObjects(blPackage* self, Pool* pool, spClass* cls);
  static void GatherComponents(blPackage* self, Pool* pool);

  static BOOL IsPackage(const frObject* object);
};
static_assert(sizeof(blPackage) == 100);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(blPackage, mdpkg) == 72 && offsetof(blPackage, components) == 96);
// Where pkgFlags lies, for the property changes of the toggles.
constexpr UINT32 blPkgFlagsOffset = offsetof(blPackage, pkgFlags);
#pragma GCC diagnostic pop

// The descriptor ("blPackage" under "blObject"), built on first use.
spClass* blPackageClass();
