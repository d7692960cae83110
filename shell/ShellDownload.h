// An asynchronous download of one location into a local file for a shell,
// over the platform's HTTP client: a worker thread fetches it (and, when
// asked, the detached signature beside it, the location + ".sig"), and its
// progress and its end come as messages to a hidden notice window of the
// thread that started it, so the sink runs on that (UI) thread while it
// takes its messages. Downloads are bounded in size (the downloads' 32 MiB)
// and in time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "generic/Types.h"

// What the starting thread hears of a download.
struct ShellDownloadSink {
  // `progress` bytes of `progressMax` (0 when the length is not known) have
  // arrived. The first notice also carries the local file that receives the
  // download (`cacheFile`, an engine path); later ones carry null.
  virtual void OnDownloadProgress(UINT32 progress, UINT32 progressMax, const CHAR* cacheFile) = 0;
  // The download ended: `ok` when the whole body of a 2xx answer arrived.
  // The signature, when one was asked for, is there or empty.
  virtual void OnDownloadComplete(BOOL ok) = 0;

 protected:
  ~ShellDownloadSink() = default;
};

class ShellDownload {
 public:
  // The message numbers of the notice window.
  static constexpr UINT32 kProgressNotice = 0x400 + 3;  // WM_USER+3
  static constexpr UINT32 kCompleteNotice = 0x400 + 4;  // WM_USER+4
  static constexpr UINT32 kMaxBytes = 32u << 20;        // the longest body taken

  // Starts the download; null when it cannot start (no local file, no
  // notice window, no thread).
  static ShellDownload* Start(const CHAR* url, bool withSignature, ShellDownloadSink* sink);

  // Ends the download for its starter: no notice follows, the local file is
  // removed (by the worker when it still runs), and the object is freed.
  void Release();

  // As the library holding this code unloads: the calling thread's notice
  // window goes, and the notice class is unregistered when no window of it
  // is left (a window of a class whose code went would call into nothing).
  static void Detach();

  const std::string& CacheFile() const { return cacheFile_; }
  // The signature's bytes as they arrived (empty when there was none).
  const std::vector<UINT8>& Signature() const;

  struct Shared;

 private:
  ShellDownload() = default;
  ~ShellDownload() = default;

  std::shared_ptr<Shared> shared_;
  std::string cacheFile_;
};
