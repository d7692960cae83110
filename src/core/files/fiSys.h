// The platform service fiSys (service 6): the one place where the engine
// touches the file system. It answers questions about files and folders,
// composes and converts path names (joining, splitting, relative paths,
// extensions, the colon form), searches folders and folder trees, resolves
// shell links and makes numbered and temporary names. Its stream slots, the
// scrambler slots and the scrambled inflate are the stream module's
// (fiFile*.cpp); the asynchronous request slots are the request queue's.
//
// Paths are engine paths of at most 255 characters plus the terminator
// (FILENAME); output buffers are 256 bytes. A path longer than that is
// refused: the operation fails (or yields an empty output) instead of
// writing past a buffer.
#pragma once

#include "core/kernel/spService.h"

struct fiSys;
struct fiFile;
struct fiRequest;  // the request record of the asynchronous reads
struct uArray;

typedef CHAR FILENAME[256];
constexpr INT32 fiMaxPath = 255;  // characters of a path, terminator not counted

// A folder search: a platform handle word, 0 for none.
typedef UINT32 fiFindHandle;

// Called by WalkFolderTree with each file's full path; 0 stops the walk.
typedef INT32 (*fiWalkCallback)(const CHAR* path, void* user);

// The operations after the 18 of spService, in slot order.
struct fiSysMethods : spServiceMethods {
  fiFile* (*OpenFile)(fiSys* self, const CHAR* path, INT32 mode, INT32 unused);
  BOOL (*DeleteFile)(fiSys* self, const CHAR* path);
  BOOL (*MoveFile)(fiSys* self, const CHAR* from, const CHAR* to);
  BOOL (*CopyFile)(fiSys* self, const CHAR* from, const CHAR* to);
  BOOL (*IsFile)(fiSys* self, const CHAR* path);
  BOOL (*IsReadOnly)(fiSys* self, const CHAR* path);
  BOOL (*SetReadOnly)(fiSys* self, const CHAR* path, BOOL flag);
  UINT32 (*GetFileTime)(fiSys* self, const CHAR* path);
  BOOL (*PathExists)(fiSys* self, const CHAR* path);
  fiFile* (*OpenMemoryStream)(fiSys* self, UINT32 memoryHandle, INT32 size, INT32 mode);
  BOOL (*IsShellLink)(fiSys* self, const CHAR* path);
  BOOL (*ResolveShellLink)(fiSys* self, const CHAR* path, CHAR* out);
  void (*ResolveIfLink)(fiSys* self, CHAR* path);
  INT32 (*ComparePaths)(fiSys* self, const CHAR* a, const CHAR* b);
  INT32 (*SplitPath)(fiSys* self, const CHAR* path, CHAR* folder, CHAR* name);
  void (*JoinPath)(fiSys* self, CHAR* out, const CHAR* folder, const CHAR* name);
  BOOL (*MakeRelativePath)(fiSys* self, const CHAR* path, const CHAR* base, CHAR* out);
  void (*NormalizePath)(fiSys* self, const CHAR* path, CHAR* out);
  void (*ConvertColonPath)(fiSys* self, const CHAR* colonPath, CHAR* out);
  void (*SetExtension)(fiSys* self, CHAR* name, const CHAR* extension);
  BOOL (*ForceExtension)(fiSys* self, CHAR* name, const CHAR* extension);
  BOOL (*MakeTempFileName)(fiSys* self, CHAR* out);
  CHAR* (*FindExtension)(fiSys* self, const CHAR* name);
  BOOL (*SetCurrentFolder)(fiSys* self, const CHAR* path);
  void (*GetCurrentFolder)(fiSys* self, CHAR* out);
  INT32 (*GetProgramFolder)(fiSys* self, CHAR* out);
  fiFindHandle (*FindFirstFile)(fiSys* self, UINT32 extension, CHAR* out);
  BOOL (*FindNextFile)(fiSys* self, fiFindHandle search, CHAR* out);
  fiFindHandle (*FindFirstFolder)(fiSys* self, CHAR* out);
  BOOL (*FindNextFolder)(fiSys* self, fiFindHandle search, CHAR* out);
  void (*FindClose)(fiSys* self, fiFindHandle search);
  void (*EnumFiles)(fiSys* self, uArray** array, const CHAR* folder, UINT32 extension);
  BOOL (*IsFolder)(fiSys* self, const CHAR* path);
  BOOL (*CreateFolders)(fiSys* self, const CHAR* path);
  BOOL (*RemoveFolder)(fiSys* self, const CHAR* path);
  void (*EnumFolders)(fiSys* self, uArray** array, const CHAR* folder);
  BOOL (*IsLocalDrive)(fiSys* self, const CHAR* root);
  BOOL (*GetVolumeInfo)(fiSys* self, const CHAR* root, CHAR* out);
  BOOL (*FindFileInTree)(fiSys* self, CHAR* out, const CHAR* folder, const CHAR* name);
  BOOL (*FindPathInTree)(fiSys* self, const CHAR* folder, const CHAR* path);
  INT32 (*WalkFolderTree)(fiSys* self, const CHAR* folder, fiWalkCallback callback, void* user);
  INT32 (*QueueAsyncRead)(fiSys* self, fiRequest* request);
  INT32 (*PollRequests)(fiSys* self);
  void (*LockQueue)(fiSys* self);
  void (*UnlockQueue)(fiSys* self);
  void (*FlushRequests)(fiSys* self, BOOL wait);
  void (*CancelRequest)(fiSys* self, fiRequest* request);
  void (*PauseWorker)(fiSys* self, BOOL wait);
  INT32 (*ResumeWorker)(fiSys* self);
  BOOL (*IsAsyncBusy)(fiSys* self);
  BOOL (*NumberedNameExists)(fiSys* self, const CHAR* name);
  INT32 (*GetNameNumber)(fiSys* self, const CHAR* name);
  void (*AppendNameNumber)(fiSys* self, CHAR* name, INT32 number);
  INT32 (*IncrementNameNumber)(fiSys* self, CHAR* name);
  INT32 (*MakeUniqueName)(fiSys* self, const CHAR* name);
  void* (*CreateScrambler)(fiSys* self, const CHAR* name, UINT32 value);
  void (*DestroyScrambler)(fiSys* self, void* scrambler);
  void (*Scramble)(fiSys* self, void* scrambler, void* buffer, INT32 length);
  void (*Unscramble)(fiSys* self, void* scrambler, void* buffer, INT32 length);
  BOOL (*Inflate)(fiSys* self, void* source, UINT32 sourceLength, void* dest, UINT32 destLength);
  UINT32 (*StartAsyncWorker)(fiSys* self);
  INT32 (*GetFullPath)(fiSys* self, const CHAR* path, CHAR* out);
};
// WalkFolderTree takes a native callback.
SP_NATIVE_SLOT(fiSysMethods, WalkFolderTree);
SP_SLOT_LIST(fiSysMethods, spServiceMethods, OpenFile, DeleteFile, MoveFile, CopyFile, IsFile, IsReadOnly,
             SetReadOnly, GetFileTime, PathExists, OpenMemoryStream, IsShellLink, ResolveShellLink,
             ResolveIfLink, ComparePaths, SplitPath, JoinPath, MakeRelativePath, NormalizePath,
             ConvertColonPath, SetExtension, ForceExtension, MakeTempFileName, FindExtension,
             SetCurrentFolder, GetCurrentFolder, GetProgramFolder, FindFirstFile, FindNextFile,
             FindFirstFolder, FindNextFolder, FindClose, EnumFiles, IsFolder, CreateFolders, RemoveFolder,
             EnumFolders, IsLocalDrive, GetVolumeInfo, FindFileInTree, FindPathInTree, WalkFolderTree,
             QueueAsyncRead, PollRequests, LockQueue, UnlockQueue, FlushRequests, CancelRequest, PauseWorker,
             ResumeWorker, IsAsyncBusy, NumberedNameExists, GetNameNumber, AppendNameNumber,
             IncrementNameNumber, MakeUniqueName, CreateScrambler, DestroyScrambler, Scramble, Unscramble,
             Inflate, StartAsyncWorker, GetFullPath);
constexpr INT32 fiSysNumMethods = spServiceNumMethods + 62;
static_assert(sizeof(fiSysMethods) == fiSysNumMethods * 8);

struct fiSys : spService {
  // The asynchronous request state, in order; cleared by the factory and
  // run by the request queue.
  UINT32 worker;     // the worker (a handle of the queue's worker object)
  UINT32 workEvent;  // manual reset, initially not signalled
  UINT32 queueMutex;
  UINT32 idleEvent;  // manual reset, initially signalled
  INT32 lockCount;   // nesting of LockQueue
  ptr32<fiRequest> head;
  BOOL paused;
  BOOL rest;  // set by FlushRequests
  BOOL quit;

  const fiSysMethods* Ops() const { return static_cast<const fiSysMethods*>(vtbl.get()); }

  // Files.
  static BOOL DeleteFile(fiSys* self, const CHAR* path);
  static BOOL MoveFile(fiSys* self, const CHAR* from, const CHAR* to);
  static BOOL CopyFile(fiSys* self, const CHAR* from, const CHAR* to);
  static BOOL IsFile(fiSys* self, const CHAR* path);
  static BOOL IsReadOnly(fiSys* self, const CHAR* path);
  static BOOL SetReadOnly(fiSys* self, const CHAR* path, BOOL flag);
  static UINT32 GetFileTime(fiSys* self, const CHAR* path);
  static BOOL PathExists(fiSys* self, const CHAR* path);
  static BOOL IsFolder(fiSys* self, const CHAR* path);
  static BOOL MakeTempFileName(fiSys* self, CHAR* out);

  // Shell links.
  static BOOL IsShellLink(fiSys* self, const CHAR* path);
  static BOOL ResolveShellLink(fiSys* self, const CHAR* path, CHAR* out);
  static void ResolveIfLink(fiSys* self, CHAR* path);

  // Path names (fiSysPaths.cpp).
  static INT32 ComparePaths(fiSys* self, const CHAR* a, const CHAR* b);
  static INT32 SplitPath(fiSys* self, const CHAR* path, CHAR* folder, CHAR* name);
  static void JoinPath(fiSys* self, CHAR* out, const CHAR* folder, const CHAR* name);
  static BOOL MakeRelativePath(fiSys* self, const CHAR* path, const CHAR* base, CHAR* out);
  static void NormalizePath(fiSys* self, const CHAR* path, CHAR* out);
  static void ConvertColonPath(fiSys* self, const CHAR* colonPath, CHAR* out);
  static void SetExtension(fiSys* self, CHAR* name, const CHAR* extension);
  static BOOL ForceExtension(fiSys* self, CHAR* name, const CHAR* extension);
  static CHAR* FindExtension(fiSys* self, const CHAR* name);
  static INT32 GetFullPath(fiSys* self, const CHAR* path, CHAR* out);

  // Numbered names (fiSysPaths.cpp).
  static BOOL NumberedNameExists(fiSys* self, const CHAR* name);
  static INT32 GetNameNumber(fiSys* self, const CHAR* name);
  static void AppendNameNumber(fiSys* self, CHAR* name, INT32 number);
  static INT32 IncrementNameNumber(fiSys* self, CHAR* name);
  static INT32 MakeUniqueName(fiSys* self, const CHAR* name);

  // The current and the program's folder, drives.
  static BOOL SetCurrentFolder(fiSys* self, const CHAR* path);
  static void GetCurrentFolder(fiSys* self, CHAR* out);
  static INT32 GetProgramFolder(fiSys* self, CHAR* out);
  static BOOL IsLocalDrive(fiSys* self, const CHAR* root);
  static BOOL GetVolumeInfo(fiSys* self, const CHAR* root, CHAR* out);

  // Folder searches and trees (fiSysFolders.cpp).
  static fiFindHandle FindFirstFile(fiSys* self, UINT32 extension, CHAR* out);
  static BOOL FindNextFile(fiSys* self, fiFindHandle search, CHAR* out);
  static fiFindHandle FindFirstFolder(fiSys* self, CHAR* out);
  static BOOL FindNextFolder(fiSys* self, fiFindHandle search, CHAR* out);
  static void FindClose(fiSys* self, fiFindHandle search);
  static void EnumFiles(fiSys* self, uArray** array, const CHAR* folder, UINT32 extension);
  static void EnumFolders(fiSys* self, uArray** array, const CHAR* folder);
  static BOOL CreateFolders(fiSys* self, const CHAR* path);
  static BOOL RemoveFolder(fiSys* self, const CHAR* path);
  static BOOL FindFileInTree(fiSys* self, CHAR* out, const CHAR* folder, const CHAR* name);
  static BOOL FindPathInTree(fiSys* self, const CHAR* folder, const CHAR* path);
  static INT32 WalkFolderTree(fiSys* self, const CHAR* folder, fiWalkCallback callback, void* user);

  // Streams (fiFile.cpp), the scrambler entries and the scrambled inflate
  // (fiFileCompressed.cpp).
  static fiFile* OpenFile(fiSys* self, const CHAR* path, INT32 mode, INT32 unused);
  static fiFile* OpenMemoryStream(fiSys* self, UINT32 memoryHandle, INT32 size, INT32 mode);
  static void* CreateScrambler(fiSys* self, const CHAR* name, UINT32 value);
  static void DestroyScrambler(fiSys* self, void* scrambler);
  static void Scramble(fiSys* self, void* scrambler, void* buffer, INT32 length);
  static void Unscramble(fiSys* self, void* scrambler, void* buffer, INT32 length);
  static BOOL Inflate(fiSys* self, void* source, UINT32 sourceLength, void* dest, UINT32 destLength);

  // The asynchronous request queue (fiRequest.cpp). The callbacks run on the
  // thread that polls (or queues an immediate request, or cancels), never on
  // the worker. Release stops the worker before the service is freed.
  static UINT32 Release(spService* self);
  static INT32 QueueAsyncRead(fiSys* self, fiRequest* request);
  static INT32 PollRequests(fiSys* self);
  static void LockQueue(fiSys* self);
  static void UnlockQueue(fiSys* self);
  static void FlushRequests(fiSys* self, BOOL wait);
  static void CancelRequest(fiSys* self, fiRequest* request);
  // Cancels every queued request that match answers true for (done or not,
  // waiting for the one being read as CancelRequest does), each called back
  // as cancelled on this thread. Used before a stream the queue may name is
  // released. Not a slot of the table; not with the queue locked.
  typedef bool fiRequestMatch(const fiRequest* request, const void* user);
  static void CancelRequestsWhere(fiSys* self, fiRequestMatch* match, const void* user);
  // CancelRequestsWhere for the requests that read the stream.
  static void CancelStreamRequests(fiSys* self, const fiFile* stream);
  static void PauseWorker(fiSys* self, BOOL wait);
  static INT32 ResumeWorker(fiSys* self);
  static BOOL IsAsyncBusy(fiSys* self);
  static UINT32 StartAsyncWorker(fiSys* self);

  // The table: spService's 18 operations, then the 62 above in slot order.
  static const fiSysMethods* Methods();
};
static_assert(sizeof(fiSys) == 48);

// The factory of service 6: the service block from the host's pool with the
// table above, one reference and a cleared request state.
INT32 CreateFiSys(spInstance* host, void** out);

// The write side's gate. A content script may read through the engine but
// not make it change the file system: while a script method runs on this
// thread (ScriptRuns.h), for a host that is not an authoring host (the
// authoring tool's scripts are its author's own), OpenFile for writing,
// DeleteFile, MoveFile, CopyFile, SetReadOnly, MakeTempFileName,
// CreateFolders and RemoveFolder set the path as the error message, raise 17
// (as the machine does for a script's refused store) and fail. Every writer
// of the engine (texture and list writers, object, text and package writers,
// profiles) reaches the file system through these, so each is refused the
// same way.
// For its life, writes on this thread are the engine's own and pass the
// gate: files whose names and folder the engine makes itself (the content
// cache's entries and index, the component manager's folder probe, manifest
// and libraries), whichever script's call made it store them. A script
// method that starts meanwhile (a callback) is refused again: the pass holds
// only while the innermost running method is the one that was running when
// it began.
struct ScriptRun;
class fiEngineWrites {
 public:
  fiEngineWrites();
  ~fiEngineWrites();
  fiEngineWrites(const fiEngineWrites&) = delete;
  fiEngineWrites& operator=(const fiEngineWrites&) = delete;

 private:
  bool outerActive_;
  const ScriptRun* outerRun_;
};

// Whether a name taken from content (a package's name, a component manifest's
// file name) may stand as a file name inside a folder: not empty, without
// "\", "/" or ":", and without "..". Every name that content gives for a file
// passes this before it is joined to a folder.
bool IsPlainName(const CHAR* name);
