// Finding, waiting for and downloading the core that plays an instance's
// content. One core download runs per process at a time (the process-wide
// download mark); instances that need a core meanwhile wait and search again
// on every tick of their frame pump (period 500 ms). Between processes, and
// between threads of one browser, the named mutex "KemraPlayerDownloadMutex"
// guards the core search, the start of a download and the creation of a
// core. A downloaded core package is unpacked and its library checked against
// its detached signature before it takes the core file's name
// (CorePackage.h).
#pragma once

#include "generic/Types.h"
#include "shell/ShellDownload.h"
#include "shell/ShellObject.h"

constexpr const CHAR* kCoreDownloadMutexName = "KemraPlayerDownloadMutex";
constexpr UINT32 kCoreDownloadLockWaitMs = 5000;
constexpr INT32 kCoreWaitPeriodMs = 500;  // the frame period of an instance waiting for a core

// The process-wide download mark: set while an instance downloads a core.
BOOL CoreDownloadInProgress();

// The named mutex, made on first use (not owned) and kept for the process's
// life. Taking it waits at most 5000 ms; a holder that died leaves it to
// the next taker. FALSE when it was not obtained.
BOOL TakeCoreDownloadLock();
void ReleaseCoreDownloadLock();
// Gives the mutex's handle back (a shell library that unloads); the next
// taking makes it again.
void CloseCoreDownloadLock();

// Download base + core name + ".kwn" into out (`size` bytes); FALSE when
// there is no download base or the text does not fit.
BOOL BuildCoreDownloadUrl(ShellSite* site, CHAR* out, INT32 size);

// What an instance that needs a core gives its loader: the control, the
// plug-in or the player.
struct CoreDownloadOwner {
  // Another instance downloads the core: the frame period becomes 500 ms and
  // the frame pump starts; each of its ticks calls CreateCore again.
  virtual void WaitForCore() = 0;
  // The download waited for could not even start (message 65 was shown):
  // the instance stops waiting and stays without core.
  virtual void StopWaitingForCore() = 0;
  // The downloaded core made its instance through `createExport`: start it.
  virtual void StartDownloadedCore(void* instance, const CHAR* createExport) = 0;
  // Progress of the core package, 0 to 100: the shell draws its progress
  // bar over the instance's window.
  virtual void ShowDownloadProgress(INT32 percent) = 0;

 protected:
  ~CoreDownloadOwner() = default;
};

// What a start of the core gave.
enum CoreStartResult : INT32 {
  coreStartFailed = 0,       // no core and no download (message 65 when a download could not start)
  coreStartCreated = 1,      // *instance holds the core made by *createExport
  coreStartWaiting = 2,      // another instance's download runs; the pump retries
  coreStartDownloading = 3,  // this instance's download runs
  coreStartRefused = 4,      // the user refused the download: no message
  coreStartBusy = 5          // the lock was not obtained: nothing happened
};

// The core search, wait, download and creation of one instance.
class CoreLoader final : ShellDownloadSink {
 public:
  CoreLoader(ShellSite* site, ShellKind kind, CoreDownloadOwner* owner);
  // A running download is abandoned (its mark cleared), a wait ended.
  ~CoreLoader();
  CoreLoader(const CoreLoader&) = delete;
  CoreLoader& operator=(const CoreLoader&) = delete;

  // The start of a core: the lock; waiting while another download runs; the
  // search and creation; else the mark, the permission step and the
  // download. `required` is the page's required core version text (or null).
  CoreStartResult CreateCore(const CHAR* required, void** instance, const CHAR** createExport);

  BOOL Waiting() const { return waiting_; }
  BOOL Downloading() const { return download_ != nullptr; }
  // The local file of the running download, as its first progress named it.
  const CHAR* CacheFile() const { return cacheFile_; }

  // Every waiting instance stops waiting with message 65 (a download that
  // could not start); the mark is already clear.
  static void EndWaits();

 private:
  void OnDownloadProgress(UINT32 progress, UINT32 progressMax, const CHAR* cacheFile) override;
  void OnDownloadComplete(BOOL ok) override;
  BOOL Complete(BOOL ok);  // completion steps 1 and 2: whether a core instance was made
  void JoinWaiting();
  void LeaveWaiting();
  void Fail();  // message 65, the window invalidated

  ShellSite* site_;
  ShellKind kind_;
  CoreDownloadOwner* owner_;
  BOOL waiting_ = FALSE;
  ShellDownload* download_ = nullptr;
  CHAR cacheFile_[kShellPathSize] = {};
  void* made_ = nullptr;
  const CHAR* madeBy_ = nullptr;
};
