// The platform service: its method table and factory, the file questions
// and operations, shell links, temporary names, the current and the
// program's folder and the drives. Path texts are in fiSysPaths.cpp, folder
// searches and trees in fiSysFolders.cpp.
#include "core/files/fiSys.h"

#include "core/files/fiSysLocal.h"
#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/ScriptRuns.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/text/spString.h"
#include "core/text/spSystem.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"
#include "platform/win/Module.h"
#include "platform/win/ShellLinks.h"

namespace fiLocal {

// Reads at most 256 bytes, so the terminator must sit at index 255 or earlier: 255 characters
// pass, 256 do not. Null fails and an empty text passes, so a caller that needs a name must test
// for that itself. The 256-byte copies in this file rely on this test.
bool Fits(const CHAR* text) {
  if (!text) return false;
  for (INT32 i = 0; i < 256; ++i)
    if (text[i] == 0) return true;
  return false;
}

// out must hold 256 bytes. It ends up terminated either way: a text that does not fit leaves it
// empty, never cut short.
bool CopyPath(CHAR* out, const CHAR* text) {
  if (!Fits(text)) {
    out[0] = 0;
    return false;
  }
  if (out != text) {
    // The detour through a local copy lets text point into out, for instance at its fourth
    // character, where a direct copy would read bytes it had already overwritten.
    CHAR copy[256];
    StrCopy(copy, text);
    StrCopy(out, copy);
  }
  return true;
}

// path and out must be separate buffers, because out is emptied before path is read.
bool AbsolutePath(const CHAR* path, CHAR* out) {
  out[0] = 0;
  if (!Fits(path) || !*path) return false;
  UINT32 n = GetFullPathNameA(path, 256, out, nullptr);
  // On success the call answers the length without the terminator; when the buffer is too small it
  // answers the size needed, and out then holds no usable path. Both zero and a too large number
  // therefore end here.
  if (n == 0 || n > fiMaxPath) {
    out[0] = 0;
    return false;
  }
  // "C:\" has length 3 and a colon at index 1 and keeps its separator, since "C:" alone means the
  // current folder of that drive. "C:\data\" becomes "C:\data".
  bool root = n == 3 && out[1] == ':';
  if (!root && (out[n - 1] == '\\' || out[n - 1] == '/')) out[n - 1] = 0;
  return true;
}

bool ChildPath(const CHAR* folder, const CHAR* name, CHAR* out) {
  INT32 f = StrLength(folder);
  INT32 n = StrLength(name);
  bool sep = f > 0 && (folder[f - 1] == '\\' || folder[f - 1] == '/');
  // The length is checked before anything is written, so joined cannot overflow and a refusal
  // leaves out as it was. "C:\a" and "b.txt" count 4 + 1 + 5 = 10. Since the result is built in
  // joined, out may be the same buffer as folder or name.
  if (f + (sep ? 0 : 1) + n > fiMaxPath) return false;
  CHAR joined[256];
  StrCopy(joined, folder);
  if (!sep) StrAppend(joined, "\\");
  StrAppend(joined, name);
  StrCopy(out, joined);
  return true;
}

bool HasLinkExtension(const CHAR* name) {
  const CHAR* dot = FindLastChar(name, '.');
  return dot && CompareNoCase(dot, ".lnk") == 0;
}

namespace {
// The innermost fiEngineWrites of this thread: whether there is one, and
// the script method innermost when it began.
thread_local bool t_fiEngineWrites = false;
// Compared by address only. It ties the permission to one script method, so that a method started
// inside the scope does not inherit it.
thread_local const ScriptRun* t_fiEngineWritesRun = nullptr;
}  // namespace

// Writing is allowed when no script method runs, when the innermost fiEngineWrites began under the
// method that is innermost now, or when the host is an authoring one. If the engine opens a scope
// under method A and A's work then starts method B, a write from B fails the second test. A
// refusal raises with the path as its message.
bool WriteAllowed(fiSys* self, const CHAR* path) {
  if (!scRunningMethods || (t_fiEngineWrites && t_fiEngineWritesRun == scRunningMethods.innermost))
    return true;
  spInstance* host = self ? spService::GetInst(self) : nullptr;
  if (host && Authoring().IsAuthoringHost(host)) return true;
  // A null or overlong path gives an empty message. The false after the raise still matters: a
  // raise can come back to its caller, and the callers then skip the write.
  exSetErrorMessage(Fits(path) ? path : "");
  exTHROW(exErrBadAddress);
  return false;
}

}  // namespace fiLocal

// Scopes nest like a stack: each keeps the outer state in its own members and the destructor puts
// it back. They must therefore end in reverse order, on the thread that began them.
fiEngineWrites::fiEngineWrites()
    : outerActive_(fiLocal::t_fiEngineWrites), outerRun_(fiLocal::t_fiEngineWritesRun) {
  fiLocal::t_fiEngineWrites = true;
  fiLocal::t_fiEngineWritesRun = scRunningMethods.innermost;
}
fiEngineWrites::~fiEngineWrites() {
  fiLocal::t_fiEngineWrites = outerActive_;
  fiLocal::t_fiEngineWritesRun = outerRun_;
}

using fiLocal::Fits;
using fiLocal::WriteAllowed;

// Files.

// A link is deleted as a link: clearing a read-only attribute first would
// change the file it leads to.
BOOL fiSys::DeleteFile(fiSys* self, const CHAR* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // The path is tested first, so a null or overlong one answers FALSE without raising, even under
  // a script method.
  if (!Fits(path) || !WriteAllowed(self, path)) return FALSE;
  if (GetFileAttributesExA(path, GetFileExInfoStandard, &data) &&
      (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return DeleteFileA(path) != 0;
  return DeleteFileForce(path);
}

BOOL fiSys::MoveFile(fiSys* self, const CHAR* from, const CHAR* to) {
  return Fits(from) && Fits(to) && WriteAllowed(self, to) && MoveFileA(from, to) != 0;
}

BOOL fiSys::CopyFile(fiSys* self, const CHAR* from, const CHAR* to) {
  // The last argument makes the copy fail when the target already exists.
  return Fits(from) && Fits(to) && WriteAllowed(self, to) && CopyFileA(from, to, 1) != 0;
}

namespace {
// Unusable paths and missing files give the same value, which has every bit set. Callers must
// compare with it before testing a single bit, or a missing file would look like a read-only
// folder.
UINT32 AttributesOf(const CHAR* path) {
  return Fits(path) ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
}
}  // namespace

BOOL fiSys::IsFile(fiSys*, const CHAR* path) {
  UINT32 a = AttributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL fiSys::IsReadOnly(fiSys*, const CHAR* path) {
  // Folders are not excluded here, which is why fiSafeWrite asks IsFile first.
  UINT32 a = AttributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

BOOL fiSys::SetReadOnly(fiSys* self, const CHAR* path, BOOL flag) {
  UINT32 a = AttributesOf(path);
  if (a == INVALID_FILE_ATTRIBUTES || !WriteAllowed(self, path)) return FALSE;
  // Starts from the attributes just read, so the others are kept.
  a = flag ? a | FILE_ATTRIBUTE_READONLY : a & ~FILE_ATTRIBUTE_READONLY;
  return SetFileAttributesA(path, a) != 0;
}

// Packed time: bits 0-5 seconds, 6-11 minutes, 12-16 hours, 17-21 day of
// month (1-31), 22-25 month (0-11), 26-31 the year minus 1980 modulo 64.
UINT32 fiSys::GetFileTime(fiSys*, const CHAR* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  SYSTEMTIME t;
  if (!Fits(path) || !GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
      !FileTimeToSystemTime(&data.ftLastWriteTime, &t))
    return 0;
  // 2024 gives 44, 2044 wraps to 0 and 1979 gives 63, so packed times compare in order only within
  // one span of 64 years.
  UINT32 year = static_cast<UINT32>(static_cast<INT32>(t.wYear) - 1980) & 63;
  // 15 March 2024, 10:30:20 UTC packs as 20, 30 << 6, 10 << 12, 15 << 17, 2 << 22 and 44 << 26,
  // together 0xB09EA794. The day is at least 1, so a real time never equals the 0 that reports
  // failure.
  return t.wSecond | static_cast<UINT32>(t.wMinute) << 6 | static_cast<UINT32>(t.wHour) << 12 |
         static_cast<UINT32>(t.wDay) << 17 | static_cast<UINT32>(t.wMonth - 1) << 22 | year << 26;
}

BOOL fiSys::PathExists(fiSys*, const CHAR* path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

BOOL fiSys::IsFolder(fiSys*, const CHAR* path) {
  UINT32 a = AttributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The system's temporary name may be up to 259 characters: a name that does
// not fit the 256-byte output is given up (its file deleted) rather than
// written past the buffer.
BOOL fiSys::MakeTempFileName(fiSys* self, CHAR* out) {
  CHAR name[MAX_PATH];
  out[0] = 0;
  // Permission is asked before the system makes the file. No path is known yet, so a refusal
  // carries an empty message.
  if (!WriteAllowed(self, nullptr) || !::MakeTempFileName(name)) return FALSE;
  if (!fiLocal::CopyPath(out, name)) {
    DeleteFileA(name);
    return FALSE;
  }
  return TRUE;
}

// Shell links: a symbolic link stands for a link file (platform/win/ShellLinks.h).

BOOL fiSys::IsShellLink(fiSys*, const CHAR* path) {
  if (!Fits(path)) return FALSE;
  // The extension alone decides here, without a look at the disk. Any other name is tested as the
  // link file of that name with ".lnk" added.
  if (fiLocal::HasLinkExtension(path)) return TRUE;
  CHAR link[MAX_PATH];
  StrCopy(link, path);
  StrAppend(link, ".lnk");  // at most 259 characters
  SHFILEINFOA info{};
  // With SHGFI_ATTR_SPECIFIED this field is also an input: it names the attributes wanted, and the
  // answer comes back in the same field.
  info.dwAttributes = SFGAO_LINK;
  return SHGetFileInfoA(link, 0, &info, sizeof info, SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED) != 0 &&
         (info.dwAttributes & SFGAO_LINK);
}

// The owner window of Resolve would be the window service's main window;
// resolving shows no window here, so none is passed.
BOOL fiSys::ResolveShellLink(fiSys* self, const CHAR* path, CHAR* out) {
  if (!Fits(path)) {
    out[0] = 0;
    return FALSE;
  }
  CHAR target[MAX_PATH];
  platform::ShellLink link;
  // Load answers 0 for success. The path is tried as given first, and only then with ".lnk" added.
  BOOL ok = link.Load(path, 0) == 0;
  if (!ok) {
    CHAR withExtension[MAX_PATH];
    StrCopy(withExtension, path);
    StrAppend(withExtension, ".lnk");
    ok = link.Load(withExtension, 0) == 0;
  }
  ok = ok && link.Resolve(0, SLR_ANY_MATCH) == 0 && link.GetPath(target, MAX_PATH, SLGP_SHORTPATH) == 0;
  if (!ok) {
    out[0] = 0;
    return FALSE;
  }
  return GetFullPath(self, target, out) > 0;
}

void fiSys::ResolveIfLink(fiSys* self, CHAR* path) {
  // A separate buffer, because a failed resolve empties its output and path must then stay
  // unchanged. path needs room for 256 bytes, as the target may be longer than the link's own
  // name.
  CHAR target[256];
  if (IsShellLink(self, path) && ResolveShellLink(self, path, target)) StrCopy(path, target);
}

// The current and the program's folder.

BOOL fiSys::SetCurrentFolder(fiSys*, const CHAR* path) {
  return Fits(path) && SetCurrentDirectoryA(path) != 0;
}

void fiSys::GetCurrentFolder(fiSys*, CHAR* out) {
  UINT32 n = GetCurrentDirectoryA(256, out);
  if (n == 0 || n > fiMaxPath) out[0] = 0;
}

INT32 fiSys::GetProgramFolder(fiSys*, CHAR* out) {
  CHAR file[MAX_PATH];
  out[0] = 0;
  UINT32 n = GetModuleFileNameA(0, file, MAX_PATH);
  // A name cut to fit the buffer is reported with the full buffer size, so that value counts as
  // failure.
  if (n == 0 || n >= MAX_PATH) return 0;
  CHAR* slash = FindLastChar(file, '\\');
  if (!slash) return 0;
  *slash = 0;
  // "C:\App\run.exe" leaves "C:\App" and the answer 6. The module path may be longer than out can
  // hold, and CopyPath then refuses it.
  if (!fiLocal::CopyPath(out, file)) return 0;
  return StrLength(out);
}

// Drives.

BOOL fiSys::IsLocalDrive(fiSys*, const CHAR* root) {
  if (!Fits(root)) return FALSE;
  UINT32 kind = GetDriveTypeA(root);
  // Network drives, optical drives and roots that do not exist all answer FALSE.
  return kind == DRIVE_REMOVABLE || kind == DRIVE_FIXED || kind == DRIVE_RAMDISK;
}

BOOL fiSys::GetVolumeInfo(fiSys*, const CHAR* root, CHAR* out) {
  out[0] = 0;
  if (!Fits(root) || !GetVolumeInformationA(root, out, 256, nullptr, nullptr, nullptr, nullptr, 0)) {
    // Emptied again, since a failed call may have written part of a name.
    out[0] = 0;
    return FALSE;
  }
  return TRUE;
}

// The table and the factory; the factory starts the request queue's worker.
const fiSysMethods* fiSys::Methods() {
  static const fiSysMethods* table = [] {
    fiSysMethods t{};
    // The inherited entries go in first; assigned later, they would replace this service's own
    // Release, which stops the worker at the last reference. A new slot needs its own line below,
    // because one left out stays null.
    static_cast<spServiceMethods&>(t) = spService::BaseMethods();
    t.Release = Release;
    t.OpenFile = OpenFile;
    t.DeleteFile = DeleteFile;
    t.MoveFile = MoveFile;
    t.CopyFile = CopyFile;
    t.IsFile = IsFile;
    t.IsReadOnly = IsReadOnly;
    t.SetReadOnly = SetReadOnly;
    t.GetFileTime = GetFileTime;
    t.PathExists = PathExists;
    t.OpenMemoryStream = OpenMemoryStream;
    t.IsShellLink = IsShellLink;
    t.ResolveShellLink = ResolveShellLink;
    t.ResolveIfLink = ResolveIfLink;
    t.ComparePaths = ComparePaths;
    t.SplitPath = SplitPath;
    t.JoinPath = JoinPath;
    t.MakeRelativePath = MakeRelativePath;
    t.NormalizePath = NormalizePath;
    t.ConvertColonPath = ConvertColonPath;
    t.SetExtension = SetExtension;
    t.ForceExtension = ForceExtension;
    t.MakeTempFileName = MakeTempFileName;
    t.FindExtension = FindExtension;
    t.SetCurrentFolder = SetCurrentFolder;
    t.GetCurrentFolder = GetCurrentFolder;
    t.GetProgramFolder = GetProgramFolder;
    t.FindFirstFile = FindFirstFile;
    t.FindNextFile = FindNextFile;
    t.FindFirstFolder = FindFirstFolder;
    t.FindNextFolder = FindNextFolder;
    t.FindClose = FindClose;
    t.EnumFiles = EnumFiles;
    t.IsFolder = IsFolder;
    t.CreateFolders = CreateFolders;
    t.RemoveFolder = RemoveFolder;
    t.EnumFolders = EnumFolders;
    t.IsLocalDrive = IsLocalDrive;
    t.GetVolumeInfo = GetVolumeInfo;
    t.FindFileInTree = FindFileInTree;
    t.FindPathInTree = FindPathInTree;
    t.WalkFolderTree = WalkFolderTree;
    t.QueueAsyncRead = QueueAsyncRead;
    t.PollRequests = PollRequests;
    t.LockQueue = LockQueue;
    t.UnlockQueue = UnlockQueue;
    t.FlushRequests = FlushRequests;
    t.CancelRequest = CancelRequest;
    t.PauseWorker = PauseWorker;
    t.ResumeWorker = ResumeWorker;
    t.IsAsyncBusy = IsAsyncBusy;
    t.NumberedNameExists = NumberedNameExists;
    t.GetNameNumber = GetNameNumber;
    t.AppendNameNumber = AppendNameNumber;
    t.IncrementNameNumber = IncrementNameNumber;
    t.MakeUniqueName = MakeUniqueName;
    t.CreateScrambler = CreateScrambler;
    t.DestroyScrambler = DestroyScrambler;
    t.Scramble = Scramble;
    t.Unscramble = Unscramble;
    t.Inflate = Inflate;
    t.StartAsyncWorker = StartAsyncWorker;
    t.GetFullPath = GetFullPath;
    return MakeStaticTable(t);
  }();
  return table;
}

INT32 CreateFiSys(spInstance* host, void** out) {
  fiSys* svc = static_cast<fiSys*>(NewService(host, sizeof(fiSys), fiSys::Methods()));
  if (!svc) return 1;
  // These fields must be set before the worker starts: StartAsyncWorker returns at once if worker
  // is not 0, and the new thread reads the queue's head and flags.
  svc->worker = 0;
  svc->workEvent = 0;
  svc->queueMutex = 0;
  svc->idleEvent = 0;
  svc->lockCount = 0;
  svc->head = nullptr;
  svc->paused = FALSE;
  svc->rest = FALSE;
  svc->quit = FALSE;
  fiSys::StartAsyncWorker(svc);  // without a worker, asynchronous requests are refused
  *out = svc;
  return 0;
}
