// blDoc, the project document: the root of a project tree (its packages and
// groups below it, the items inside the packages), kept in a text property
// file (.bld) and, while the project is open, in a scratch package file
// (.kep) beside it that holds the built objects. It saves the project,
// finds items, keeps the selection, adds and removes models and items made
// from files, merges other projects and reloads scripts edited outside the
// tool. Its web files are saved by blDocWeb.cpp.
#pragma once

#include "builder/blObject.h"
#include "core/render/ctColor.h"

struct blPackage;
struct blSaveWebParms;
struct KepFile;
struct spInstance;
struct trStruct;
struct uArray;
class frSelect;

// The project file: its header kind, the versions read and the one written.
constexpr const CHAR* blProjectKind = "Builder";
constexpr UINT32 blProjectLowestVersion = 201;
constexpr UINT32 blProjectVersion = 203;

// Flags of SaveProject.
enum blSaveFileFlags : UINT32 {
  blSaveCollect = 1,    // copy every source file into the project folder
  blSaveAll = 2,        // save every source file
  blScriptCollect = 4,  // also collect scripts from outside the project folder
};

// globalAntiAlias.
enum GlobalAAType : INT32 {
  GlobalAANone = 80,
  GlobalAAMedium = 81,
  GlobalAAHigh = 82,
};

// webVersion.
enum WebSaveVer : INT32 {
  WebSaveVers43 = 43,
  WebSaveVers50 = 50,
};

// The requested minimum player version.
struct blVerStruct {
  UINT8 major;
  UINT8 minor;
  UINT8 release;
  UINT8 build;
};
static_assert(sizeof(blVerStruct) == 4);

// Selection types of the project's selection list.
constexpr INT32 blSelectObject = 1;       // the whole object
constexpr INT32 blSelectKey = 5;          // behaviour keys
constexpr INT32 blSelectKeyRange = 10;    // behaviour keys
constexpr INT32 blUpdSelectChanged = 10;  // update: the object's selection changed
constexpr INT32 blUpdSelectBuild = 17;    // update: selected alone as the object to build
// A camera takes the project's window size kept within these, as a view's
// custom size is (4086, not 4096).
constexpr INT32 blViewSizeMin = 64;
constexpr INT32 blViewSizeMax = 4086;

// Asked before a project read from an older file version is saved over in
// the new one: FALSE refuses the save. Installed by the application (the
// tool answers yes unasked in batch mode); without one the save goes on.
using blSaveOverOldQuery = BOOL (*)(const CHAR* path);

// The host's script-source lookup: the path (blPathSize) of the script
// file that defines the class named; FALSE when it knows none. Installed by
// the authoring host.
using blScriptSourceLookup = BOOL (*)(spInstance* host, const CHAR* className, CHAR* path);

// The application's side of a build and of the project's phoneme sets:
// HandlePendingEvents lets the window service handle the events waiting,
// between built items; EditProperties opens the property editor on an
// object (flags 1 for a package); ChoosePhoneme answers the phoneme set the
// user chooses among the project's (dialog 363 "Select Phoneme Template"),
// null for none; OpenInEditor hands a file to the tool's window of a
// window type (blWindowScript for scripts), which gives it to the program
// set for the type; StreamWarning lists a stream's tracks that cannot be
// sought ("object\tclass" lines) in dialog 362 "Stream Warning:" and
// answers the button pressed (blStreamWarningContinue or
// blStreamWarningCancel). Installed by the application
// (blDoc::SetAppBuildAccess); a null table, or a null entry, does nothing
// (the first phoneme set is taken, no warning is shown).
struct blAppBuildAccess {
  void (*HandlePendingEvents)();
  void (*EditProperties)(frObject* object, INT32 flags);
  blObject* (*ChoosePhoneme)(blDoc* doc);
  void (*OpenInEditor)(UINT32 windowType, const CHAR* path);
  INT32 (*StreamWarning)(const CHAR* const* lines, INT32 count);
};
constexpr INT32 blStreamWarningContinue = 1;
constexpr INT32 blStreamWarningCancel = 2;

// The window type of the script editor: 'bScr' in memory order.
constexpr UINT32 blWindowScript = 0x72635362;

// blDoc's operations after blObject's, in slot order.
struct blDocMethods : blObjectMethods {
  BOOL (*UpdateOneStatus)(blDoc* self);
  void (*UncheckPackages)(blDoc* self);
  BOOL (*SaveProject)(blDoc* self, const CHAR* path, UINT32 flags);
  BOOL (*SaveAsWeb)(blDoc* self, blSaveWebParms* parms);
  void (*CloseKep)(blDoc* self);
  blObject* (*MergeFile)(blDoc* self, trStruct* reader, blObject* previous);
  blPackage* (*GetMergePackage)(blDoc* self, blObject* previous);
  void (*GetBuildFileRoot)(blDoc* self, CHAR* out);
  void (*WriteBegin)(blDoc* self, trStruct* out);
  blPackage* (*FindPackage)(blDoc* self, const CHAR* name);
  blPackage* (*FindMainPackage)(blDoc* self);
  blPackage* (*FindChunkPackage)(blDoc* self, UINT32 chunkId);
  blObject* (*FindObjectName)(blDoc* self, spClass* cls, const CHAR* name);
  blObject* (*FindObjectId)(blDoc* self, UINT32 id);
  blObject* (*FindPrevious)(blDoc* self, blObject* item);
  blPackage* (*GetFirstPackage)(blDoc* self);
  void (*ClearSelect)(blDoc* self);
  void (*AddSelect)(blDoc* self, frObject* object, INT32 type, INT32 part, INT32 option);
  void (*AddSelectEx)(blDoc* self, frObject* object, INT32 type, INT32 part, INT32 option, BOOL update);
  void (*Deselect)(blDoc* self, frObject* object, INT32 type, INT32 part);
  void (*DeselectEx)(blDoc* self, const frSelectInfo* info, spClass* itsClass, BOOL update);
  BOOL (*IsObjectSelected)(blDoc* self, frObject* object);
  frObject* (*GetFirstSelectedObj)(blDoc* self, spClass* cls);
  void (*SelectBuildObject)(blDoc* self, blObject* item);
  void (*AddSelectList)(blDoc* self, frSelect* list);
  void (*GetStoredFilename)(blDoc* self, CHAR* out);
  void (*SetStoredFilename)(blDoc* self, const CHAR* path);
  blPackage* (*NewPackage)(blDoc* self, blObject* previous, const CHAR* name);
  blObject* (*AddFile)(blDoc* self, const CHAR* path, blPackage* package, blObject* previous);
  blObject* (*AddModel)(blDoc* self, spHandle* object);
  blObject* (*RemoveModel)(blDoc* self, spHandle* object);
  blObject* (*FindObject)(blDoc* self, spHandle* object);
  spHandle* (*LoadModel)(blDoc* self, spClass* cls, const CHAR* name);
  auObject* (*FindBehaviorFilename)(blDoc* self, const CHAR* path);
  void (*GetShortName)(blDoc* self, CHAR* out);
  void (*CleanupBehaviors)(blDoc* self, BOOL all);
  blObject* (*LoadScript)(blDoc* self, const CHAR* className);
  spClass* (*LoadScriptClass)(blDoc* self, const CHAR* name);
  void (*MarkUsedScripts)(blDoc* self);
  void (*GetHTMLFile)(blDoc* self, CHAR* out);
  void (*SetHTMLFile)(blDoc* self, const CHAR* path);
  void (*GetPhonemeFile)(blDoc* self, CHAR* out);
  void (*SetPhonemeFile)(blDoc* self, const CHAR* path);
  blObject* (*LoadPhonemeFile)(blDoc* self);
  blObject* (*UIFindPhoneme)(blDoc* self, const CHAR* geometryName);
  void (*DeselectBehaviorKeys)(blDoc* self);
  void (*UpdateCameraSizes)(blDoc* self);
  CHAR* (*MakeLoadPackageList)(blDoc* self, const CHAR* streamCmd);
  BOOL (*CompressComponent)(blDoc* self, const CHAR* componentPath, const CHAR* compressedPath);
  const CHAR* (*GetWebFolder)(blDoc* self, blSaveWebParms* parms);
  void (*CopyWebFolder)(blDoc* self, const CHAR* source, const CHAR* target, const CHAR* name);
};
constexpr INT32 methNumblDoc = methNumblObject + 51;
static_assert(sizeof(blDocMethods) == methNumblDoc * 8);
// Paths, names and native lists: native only.
SP_NATIVE_SLOT(blDocMethods, GetBuildFileRoot);
SP_NATIVE_SLOT(blDocMethods, GetStoredFilename);
SP_NATIVE_SLOT(blDocMethods, GetShortName);
SP_NATIVE_SLOT(blDocMethods, GetHTMLFile);
SP_NATIVE_SLOT(blDocMethods, GetPhonemeFile);
SP_NATIVE_SLOT(blDocMethods, GetWebFolder);
SP_NATIVE_SLOT(blDocMethods, AddSelectList);
SP_NATIVE_SLOT(blDocMethods, DeselectEx);
SP_SLOT_LIST(blDocMethods, blObjectMethods, UpdateOneStatus, UncheckPackages, SaveProject, SaveAsWeb,
             CloseKep, MergeFile, GetMergePackage, GetBuildFileRoot, WriteBegin, FindPackage, FindMainPackage,
             FindChunkPackage, FindObjectName, FindObjectId, FindPrevious, GetFirstPackage, ClearSelect,
             AddSelect, AddSelectEx, Deselect, DeselectEx, IsObjectSelected, GetFirstSelectedObj,
             SelectBuildObject, AddSelectList, GetStoredFilename, SetStoredFilename, NewPackage, AddFile,
             AddModel, RemoveModel, FindObject, LoadModel, FindBehaviorFilename, GetShortName,
             CleanupBehaviors, LoadScript, LoadScriptClass, MarkUsedScripts, GetHTMLFile, SetHTMLFile,
             GetPhonemeFile, SetPhonemeFile, LoadPhonemeFile, UIFindPhoneme, DeselectBehaviorKeys,
             UpdateCameraSizes, MakeLoadPackageList, CompressComponent, GetWebFolder, CopyWebFolder);

struct blDoc : blObject {
  ptr32<KepFile> outFile;     // the open scratch package file; null when the project is closed
  ptr32<frSelect> selected;   // the selection list (a head node)
  strHandle storedFilename;   // the path the project was last saved under
  UINT32 fileVersion;         // the version of the file read (201 to 203); 203 for a new one
  strHandle htmlFile;         // the project's web page file
  strHandle phonemeFile;      // a phoneme template to turn into a phoneme item
  UINT32 diskSize;            // answered by GetDiskSize
  BOOL needsWebSave;          // the web files are out of date
  BOOL selectLocked;          // selection changes are ignored
  BOOL removeLocked;          // RemoveModel is refused
  BOOL fileStateLocked;       // the dirty flag does not change
  BOOL untitled;              // not yet saved or read under its own name
  strHandle title;            // title of the presentation
  strHandle authorName;       //
  strHandle authorCopyright;  //
  strHandle authorCredits;    //
  INT32 windowWidth;          // the player window in the web page; 0 in either: the preferences'
  INT32 windowHeight;
  ctColor bgColor;            // the player window's background
  BOOL hardware;              // the hardware renderer where available
  INT32 globalAntiAlias;      // GlobalAAType
  blVerStruct playerVersion;  // the requested minimum player version
  BOOL useNativeSound;        // the built-in sound driver only
  BOOL use32BitPlayer;        // the main web file is .kw3 instead of .kwc
  strHandle components;       // the project's component list
  INT32 webVersion;           // WebSaveVer

  const blDocMethods* DocOps() const { return static_cast<const blDocMethods*>(vtbl.get()); }

  static const blDocMethods* Methods();

  // A document in a pool of its own made in the host (no scratch package
  // file), with path as its file name and stored file name and the path's
  // file name part as its name; null when memory runs out.
  static blDoc* Create(spInstance* host, const CHAR* path);
  // Closes the project: an open one through CloseKep (its scratch package
  // file closed with every pool and deleted), one made by Create by
  // disposing its tree and giving back its pool.
  static void Release(blDoc* self);

  // Overrides. Init: a new selection list, outFile from the pool's package
  // file, clean, needsWebSave and untitled set, the window size from the
  // builder preferences, globalAntiAlias 80, webVersion 50, fileVersion 203.
  // Dispose frees the selection list. Read: the base reading; the file name
  // is the path being read; htmlFile and phonemeFile resolved; selectLocked
  // and untitled cleared; a window size with 0 in either taken from the
  // preferences. SetDirtyFlag: ignored while fileStateLocked, else on a
  // change the base and update 7. UISetProp: the base, then
  // UpdateCameraSizes for windowWidth or windowHeight.
  static void Init(spHandle* self);
  static void Dispose(spHandle* self);
  static INT32 Read(frObject* self, ReadArgs* args);
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  static void SetDirtyFlag(frObject* self, BOOL dirty);
  static void UISetProp(frObject* self, moPropId* id, const void* data, INT32 update);
  static UINT32 GetDiskSize(blObject* self);
  // Writes the project file at path: header and tree into a temporary
  // file of a unique name in the project's folder, renamed over the project
  // file in one step; the old file stays whole until then. FALSE when the
  // project file is locked ("File %s is locked, cannot save.", shown) or
  // the final rename fails ("Can't rename to %s, saved file is in %s");
  // a write error passes on with the temporary file deleted.
  static INT32 WriteFile(frObject* self, const CHAR* path, WriteArgs* args);

  // Operations in slot order.
  // Saves the source files, the chunks and the project file at path (null:
  // its own), then its web files (SaveAsWeb with a zeroed record) when the
  // builder preferences' saveWeb is on, else marks them out of date. FALSE
  // when nothing was saved, and when an item's source failed to save: that
  // item and the document stay dirty (the project file is written all the
  // same).
  static BOOL SaveProject(blDoc* self, const CHAR* path, UINT32 flags);
  // Saves the project's web files (blDocWeb.cpp): every package as a web
  // package or stream file into the web folder beside the project file, the
  // web page and the main web file. FALSE (with its message) on failure.
  static BOOL SaveAsWeb(blDoc* self, blSaveWebParms* parms);
  // Tells the application that the project closes, clears the selection,
  // closes the scratch package file and deletes it; frees the selection list.
  static void CloseKep(blDoc* self);
  // Merges the objects of another project file read from reader, as one
  // undo group; answers the last merged object.
  static blObject* MergeFile(blDoc* self, trStruct* reader, blObject* previous);
  static blPackage* GetMergePackage(blDoc* self, blObject* previous);
  // The scratch package file's path without extension into out (256
  // bytes); empty without one.
  static void GetBuildFileRoot(blDoc* self, CHAR* out);
  // The header block "File" of kind "Builder", fileVersion 203.
  static void WriteBegin(blDoc* self, trStruct* out);
  static blPackage* FindPackage(blDoc* self, const CHAR* name);
  // The first package in tree order flagged blPkgfMain; null when none.
  static blPackage* FindMainPackage(blDoc* self);
  static blPackage* FindChunkPackage(blDoc* self, UINT32 chunkId);
  static blObject* FindObjectName(blDoc* self, spClass* cls, const CHAR* name);
  static blObject* FindObjectId(blDoc* self, UINT32 id);
  static blObject* FindPrevious(blDoc* self, blObject* item);
  static blPackage* GetFirstPackage(blDoc* self);
  static void ClearSelect(blDoc* self);
  static void AddSelect(blDoc* self, frObject* object, INT32 type, INT32 part, INT32 option);
  // Selecting a whole item (type 1) also selects its unit and a whole unit
  // its item; the World item is not paired.
  static void AddSelectEx(blDoc* self, frObject* object, INT32 type, INT32 part, INT32 option, BOOL update);
  static void Deselect(blDoc* self, frObject* object, INT32 type, INT32 part);
  // Removes the entries that info describes (of class itsClass, or of any
  // with null; info as a pattern of frSelect::MatchEntry), then through the
  // authoring units' operation table (auUnitOps.h).
  static void DeselectEx(blDoc* self, const frSelectInfo* info, spClass* itsClass, BOOL update);
  static BOOL IsObjectSelected(blDoc* self, frObject* object);
  static frObject* GetFirstSelectedObj(blDoc* self, spClass* cls);
  static void SelectBuildObject(blDoc* self, blObject* item);
  static void AddSelectList(blDoc* self, frSelect* list);
  static void GetStoredFilename(blDoc* self, CHAR* out);
  static void SetStoredFilename(blDoc* self, const CHAR* path);
  static blPackage* NewPackage(blDoc* self, blObject* previous, const CHAR* name);
  static blObject* AddModel(blDoc* self, spHandle* object);
  static blObject* RemoveModel(blDoc* self, spHandle* object);
  static blObject* FindObject(blDoc* self, spHandle* object);
  static spHandle* LoadModel(blDoc* self, spClass* cls, const CHAR* name);
  // The project file's name without folder ("Untitled" without one), ending
  // in ".bld".
  static void GetShortName(blDoc* self, CHAR* out);
  static void GetHTMLFile(blDoc* self, CHAR* out);
  static void SetHTMLFile(blDoc* self, const CHAR* path);
  static void GetPhonemeFile(blDoc* self, CHAR* out);
  static void SetPhonemeFile(blDoc* self, const CHAR* path);
  static void DeselectBehaviorKeys(blDoc* self);
  static void UpdateCameraSizes(blDoc* self);
  // Copies every file under source + name, except web files (.kwc, .kws,
  // .kw3), to the same place under target + name; existing files stay.
  static void CopyWebFolder(blDoc* self, const CHAR* source, const CHAR* target, const CHAR* name);
  // The web folder's name: "WebSeekable" when parms->streamPkg is set, else "Web".
  static const CHAR* GetWebFolder(blDoc* self, blSaveWebParms* parms);
  // A newly allocated copy of the stream command, which further load items
  // join with ";"; the caller frees it with delete[].
  static CHAR* MakeLoadPackageList(blDoc* self, const CHAR* streamCmd);
  // Compresses a component file into a web package (".kwn": "KWN2").
  static BOOL CompressComponent(blDoc* self, const CHAR* componentPath, const CHAR* compressedPath);
  // The checks of a save for the 4.3 player (version 223); 224 passes.
  static BOOL CheckWebFileVersion(blDoc* self, INT32 version);
  static BOOL Check43Scripts(blDoc* self, blPackage* package, Pool* pool);
  static BOOL Check43Objects(blDoc* self, blPackage* package, Pool* pool);

  // The project's items made from files, scripts and phoneme sets.
  // AddFile: as one undo group with the selection cleared, the item the
  // file's type (DetectFileType) asks for added to package (UIAddFile); a
  // script of a name the project has answers its item; ".bld" files and
  // unknown types are refused with their message; a DXF file is imported
  // into the package, answering the first selected model item.
  static blObject* AddFile(blDoc* self, const CHAR* path, blPackage* package, blObject* previous);
  // The behaviour item of that file (without regard to case), its unit
  // answered with the chunk loaded.
  static auObject* FindBehaviorFilename(blDoc* self, const CHAR* path);
  // RemoveUnlinkedTracks on every behaviour item (all), or on the selected
  // ones.
  static void CleanupBehaviors(blDoc* self, BOOL all);
  // A script for the class added last to the main package (AddScript).
  static blObject* LoadScript(blDoc* self, const CHAR* className);
  // The registered class of that name; else the script file the host's
  // lookup names is loaded (LoadScript) and its first class answered.
  static spClass* LoadScriptClass(blDoc* self, const CHAR* name);
  // Every script item's used cleared, then marked (with its imports) for
  // each object of a class it compiled, and for keep.
  static void MarkUsedScripts(blDoc* self);
  // The phoneme template file becomes a phoneme item of the main package,
  // an addition that cannot be undone; phonemeFile cleared.
  static blObject* LoadPhonemeFile(blDoc* self);
  // The project's phoneme item: the only one, the one the application
  // chooses among several, or a new phoneme set named after the geometry
  // (+ "Phonemes") in the main package.
  static blObject* UIFindPhoneme(blDoc* self, const CHAR* geometryName);
  // Reloads the changed sources of one unchecked package (its sounds,
  // phoneme sets, scripts and materials) through their units and marks it
  // up to date; TRUE while unchecked packages follow.
  static BOOL UpdateOneStatus(blDoc* self);
  // Every package unchecked, its script-dirty flag cleared.
  static void UncheckPackages(blDoc* self);
  // After scripts changed outside the tool: the objects of script classes
  // go out to temporary files, the script-dirty packages (all that hold
  // scripts when the main package is) compile again, and the objects come
  // back. A failure is shown, and leaves every chunk unloaded and the
  // scripts outside the main package taken as built. Only the temporary
  // folder made here is removed, after a failure too.
  static void FinishReload(blDoc* self);

  static BOOL IsDoc(const frObject* object);

  // Installs the query asked before saving over an older project (null:
  // none); answers the previous one.
  static blSaveOverOldQuery SetSaveOverOldQuery(blSaveOverOldQuery query);
  // Installs the application's side of a build (null: none); answers the
  // previous one.
  static const blAppBuildAccess* SetAppBuildAccess(const blAppBuildAccess* access);
  static const blAppBuildAccess* AppBuildAccess();
  // Installs the script-source lookup of LoadScriptClass; answers the
  // previous one.
  static blScriptSourceLookup SetScriptSourceLookup(blScriptSourceLookup lookup);
};
static_assert(sizeof(blDoc) == 160);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(blDoc, outFile) == 56 && offsetof(blDoc, fileVersion) == 68 &&
              offsetof(blDoc, windowWidth) == 120 && offsetof(blDoc, webVersion) == 156);
#pragma GCC diagnostic pop

// Makes the World unit named "World" in the main package's pool and adds its
// engine object to the project (AddModel); the chunk is saved and unloaded.
// Raises 12 when the package has no pool.
void blDocMakeWorld(blDoc* self, blPackage* main);

// The package of the document whose engine Package holds pool loaded (its
// chunk's pool); null when none does.
blPackage* blDocPackageOfPool(blDoc* self, Pool* pool);

// The descriptor ("blDoc" under "blObject"), built on first use.
spClass* blDocClass();
