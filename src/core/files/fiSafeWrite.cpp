// The safe save: a temporary file beside the target, written, flushed to
// the disk and renamed over the target.
#include "core/files/fiSafeWrite.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/text/spString.h"
#include "platform/FileSync.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "platform/win/LastError.h"

namespace {

constexpr INT32 kTempNameTries = 64;
std::atomic<UINT32> g_fiSafeWriteNames{0};

// The target's folder part with its separator ("" for a bare name) into out
// (256 bytes); false when it leaves no room for the temporary name.
bool FolderOf(const CHAR* target, CHAR* out) {
  const CHAR* end = target;
  for (const CHAR* p = target; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') end = p + 1;
  const size_t n = static_cast<size_t>(end - target);
  if (n + 14 > fiMaxPath) return false;  // "~" + 8 digits + ".tmp"
  std::memcpy(out, target, n);
  out[n] = 0;
  return true;
}

// A new empty file in the folder under a name nobody uses, made exclusively
// (CREATE_NEW), so that no other file is ever overwritten; its path goes to
// out. The names start from the clock and a counter of this process, so
// two savers in one folder do not try the same names in turn.
bool MakeTemporaryFile(const CHAR* folder, CHAR* out) {
  const UINT32 start = static_cast<UINT32>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (INT32 i = 0; i < kTempNameTries; ++i) {
    const UINT32 number = (start ^ (g_fiSafeWriteNames.fetch_add(1) * 0x9E3779B9u));
    CHAR name[16];
    std::snprintf(name, sizeof name, "~%08X.tmp", number);
    out[0] = 0;
    StrCatFit(out, 256, folder);
    StrCatFit(out, 256, name);
    HANDLE h = CreateFileA(out, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return true;
    }
    if (GetLastError() == static_cast<UINT32>(ERROR_FILE_NOT_FOUND)) break;  // no such folder
  }
  out[0] = 0;
  return false;
}

void RaiseWith(INT32 code, const CHAR* message) {
  exSetErrorMessage(message);
  exTHROW(code);
}

}  // namespace

void fiSafeWrite(fiSys* fs, const CHAR* target, fiSafeWriter write, void* user) {
  if (fs->Ops()->IsFile(fs, target) && fs->Ops()->IsReadOnly(fs, target)) {
    RaiseWith(exErrReadOnlyFile, target);
    return;
  }
  CHAR folder[256];
  CHAR temp[256];
  if (!FolderOf(target, folder) || !MakeTemporaryFile(folder, temp)) {
    RaiseWith(exErrOpenFailed, target);
    return;
  }
  fiFile* out = nullptr;
  exTRY {
    out = fs->Ops()->OpenFile(fs, temp, fiModeReadWrite, 0);
    if (!out) RaiseWith(exErrOpenFailed, temp);
    write(out, user);
    const BOOL flushed = out->vtbl->Flush(out);
    fiFile* closing = out;
    out = nullptr;
    closing->vtbl->Release(closing);  // raises 6 when the close fails
    // On the disk before the rename makes it the file: a crash never leaves
    // a target whose contents are lost.
    if (!flushed || !platform::FlushToDisk(temp)) RaiseWith(exErrWriteFailed, temp);
    if (!MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING)) RaiseWith(exErrRenameFailed, target);
    platform::FlushToDisk(folder[0] ? folder : ".");  // the rename itself; the file is saved either way
    exPopTry(FALSE);
  }
  exCATCH {
    // A failed release here raises into this frame, which already holds the
    // error, and returns.
    if (out) out->vtbl->Release(out);
    fs->Ops()->DeleteFile(fs, temp);
    exRethrow();
  }
  exEND
}
