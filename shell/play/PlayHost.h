// kemra-play's host: it plays one content through the shell code the
// control and the plug-in share, hosting the core as the control does. The
// content (a path or an http:// URL) is copied into a temporary "kmr" file,
// whose header the shell object checks before the locator picks the core
// for its version; the core starts with the 80-byte start block on a
// top-level window of the content's size; the frame pump drives it; every
// URL the core requests comes back through the site as stream-data blocks
// read through the shell's reader (ShellReader.h); page events go to
// stdout, one a line, navigation and status texts to stderr.
//
// Headless (the default), the fake clock moves to each next tick of the
// pump (the sound feeder stepped with it), every download is delivered
// whole before each tick, and after each tick the window's pixels can be
// written as a PNG frame, so frames depend on the content alone. The window
// mode (--window) is run by a hook that the presenter installs.
//
// The host lives in low memory (the site keeps its owner in a 32-bit word).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "generic/Types.h"
#include "platform/win/User.h"
#include "player/CoreBlocks.h"
#include "shell/CoreDownload.h"
#include "shell/FramePump.h"
#include "shell/ShellObject.h"
#include "shell/ShellOwner.h"
#include "shell/play/PlayOptions.h"

// Exit statuses besides the engine's own error numbers.
enum PlayExit : INT32 {
  playExitLoaded = 0,          // "Load Main" fired
  playExitBadCommandLine = 4,  // or a mode this build lacks
  playExitCannotWrite = 6,     // a frame or the sound mix could not be written
  playExitDownloadFailed = 7,  // the content could not be downloaded
  playExitNotFound = 10,       // the content file is not there, or no regular file of at most 256 MB
  playExitHeaderRefused = 12,  // the content header was refused
  playExitNoMain = 13,         // "Fail Main", or no main scene in time
  playExitNoCore = 16          // no core plays the content's version
};

struct PlayDownload;

class PlayHost final : public ShellOwner, public FramePumpOwner, public CoreDownloadOwner {
 public:
  explicit PlayHost(const PlayOptions& options);
  ~PlayHost();
  PlayHost(const PlayHost&) = delete;
  PlayHost& operator=(const PlayHost&) = delete;

  // Copies the content, checks it, makes the window, finds and starts the
  // core and starts the frame pump (its first tick posted): 0, or the exit
  // status when that failed. The temporary copy is gone afterwards.
  INT32 Open();
  // Stops and releases the core, the pump, the window, the downloads and
  // the shell object; the temporary copy is gone afterwards.
  void Close();

  // Delivers every download to the core whole: http downloads are awaited
  // (taking only their notices) until they end or `timeoutMs` real
  // milliseconds passed; one that did not end in time counts as failed.
  void DeliverDownloads(UINT32 timeoutMs);
  // Sends the commands and clicks due before tick `tick`.
  void SendInputsBefore(INT32 tick);
  // Dispatches every message queued for this thread (the tick among them).
  void PumpMessages();
  // The fake clock moved on by `ms`, the threads that sleep under it (the
  // sound feeder) each come round to their next sleep first.
  void AdvanceClock(UINT32 ms);

  // A page command to the core (CoreInstance::Do): its result.
  INT32 Command(const std::string& text);
  // A left click at the client point, posted to the window: WM_MOUSEMOVE,
  // WM_LBUTTONDOWN, WM_LBUTTONUP.
  void Click(INT32 x, INT32 y);

  HWND Window() const { return window_; }
  CoreInstance* Core() const { return core_; }
  FramePump& Pump() { return pump_; }
  // Ticks that ran (DisplayScene calls).
  INT32 Ticks() const { return ticks_; }
  bool LoadedMain() const { return loadTick_ > 0; }
  bool Closed() const { return closed_; }
  // 0 after "Load Main"; else the first engine error; else 13.
  INT32 ExitStatus() const;
  // The window's client pixels as 8-bit RGB rows; false without a window.
  bool FramePixels(std::vector<UINT8>* rgb, INT32* width, INT32* height) const;

  // The window procedure's work for the host's window.
  LRESULT OnMessage(uint32_t message, WPARAM wParam, LPARAM lParam);

  // ShellOwner: GetSiteKind 0.
  INT32 SiteKind() override { return 0; }
  const CHAR* PageUrl() override { return pageUrl_.c_str(); }
  INT32 RequestUrl(const CHAR* url, void* request, BOOL fresh) override;
  BOOL PostUrl(const ShellPostRecord* record) override;
  void FireEvent(const CHAR* text) override;
  void Navigate(const CHAR* url, const CHAR* target) override;
  void SetStatusText(const CHAR* text) override;
  void DropRequests(void*) override {}
  INT32 GetFrameRate() override { return frameRate_; }
  INT32 SetFrameRate(INT32 rate) override;

  // FramePumpOwner: one DisplayScene.
  void Tick() override;
  BOOL RestartRequested() override { return site_ && site_->restartRequested; }
  void SetFrameRateProperty(INT32 rate) override { frameRate_ = rate; }

  // CoreDownloadOwner (a missing core downloaded with --allow-download).
  void WaitForCore() override {}
  void StopWaitingForCore() override {}
  void StartDownloadedCore(void* instance, const CHAR* createExport) override;
  void ShowDownloadProgress(INT32) override {}

 private:
  INT32 CopyContent();       // into the temporary file: 0 or an exit status
  INT32 OfferOneRenderer();  // --renderer: a private user folder whose manifest names one: 0 or a status
  INT32 StartContent();      // copy, header, core, start: 0 or an exit status
  INT32 CreateCore();        // the locator (and the download when allowed)
  INT32 InitCore();          // the start block and the pump
  void ShutdownCore();
  void RemoveContentFile();
  void DisplayScene();
  void NoteResult(INT32 result);
  void Deliver(PlayDownload* d);
  const CHAR* LowText(const std::string& text);

  PlayOptions options_;
  ShellSite* site_ = nullptr;
  CoreInstance* core_ = nullptr;
  std::unique_ptr<CoreLoader> loader_;
  HWND window_ = 0;
  INT32 width_ = 320, height_ = 240;
  RECT rect_{};  // the rectangle the core last heard of
  FramePump pump_;
  INT32 frameRate_ = 15;
  std::string contentFile_;     // the temporary copy (engine path), empty once removed
  std::string rendererFolder_;  // --renderer's user folder (Linux path), removed on Close
  std::string contentUrl_;
  std::string pageUrl_;
  std::vector<std::unique_ptr<PlayDownload>> downloads_;
  std::vector<void*> lowTexts_;
  INT32 tick_ = 0;  // the tick being prepared or run
  INT32 ticks_ = 0;
  INT32 loadTick_ = 0;  // the tick in which "Load Main" fired
  bool failMain_ = false;
  INT32 firstError_ = 0;
  bool closed_ = false;
  UINT32 clockSleepers_ = 0;
};

// The headless run after Open: `frames` ticks on the fake clock, each frame
// handed to `frame` (tick number from 1) when it is set. Answers the host's
// exit status.
typedef std::function<void(INT32 tick)> PlayFrameSink;
INT32 RunPlayHeadless(PlayHost* host, const PlayOptions& options, const PlayFrameSink& frame);

// Writes the window's pixels as outDir/frame-%04d.png of the tick (from 1);
// false, with a message on stderr, when that fails.
bool WritePlayFrame(const PlayHost* host, const std::string& outDir, INT32 tick);

// Copies the local content file `from` into `to` (engine paths): `to` is an
// existing file, the temporary copy made private to the user, and keeps its
// permissions. Only a regular file of at most `most` bytes is taken (a
// folder, a FIFO or a device is not). False when it is not one, when it
// grows past `most` or when reading or writing fails; `to` is deleted then.
bool CopyLocalContent(const std::string& from, const std::string& to, UINT32 most);

// The window mode, installed by the presenter: runs an opened host until
// its window closes and answers the exit status.
typedef INT32 (*PlayWindowHook)(PlayHost* host, const PlayOptions& options);
void SetPlayWindowHook(PlayWindowHook hook);

// The whole program after its command line: 0 or an exit status. Frames go
// to options.outDir as PNG files, the mix to options.wav.
INT32 RunPlay(const PlayOptions& options);
