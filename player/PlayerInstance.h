// The player instance: the engine host instance of the player configuration.
// It owns the engine services of one playing page, the render view and the
// window service's screen, and adds the player's own operations: attach the
// view with the hardware policy, start and stop content, page commands,
// content URLs by kind, posts after a permission check, the context menu,
// the host site, the download throttle and deferred reference loads. The
// core instance object (CoreInstance.h) is its only caller from outside; the
// engine reaches it as the thread's current instance.
#pragma once

#include <cstddef>

#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spInstance.h"
#include "player/CoreBlocks.h"
#include "script/scSystem.h"

struct CoreInstance;
struct IShellSite;
struct KepFile;
struct Package;
struct Pool;
struct spHandle;
struct frEvent;
struct PlayerInstance;

// The core.prf settings, int32 each, zeroed at construction.
struct ProfileSettings {
  INT32 Hardware;     // 1 always, 2 when the content asks (default), 3 never
  INT32 Trace;        // 0 off, 1 rewrite the log, 2 append
  INT32 Security;     // posts: 0 ask, 1 own site without asking, 2 never
  INT32 ForceUpdate;  // read by the component manager
  INT32 Test;
};
static_assert(sizeof(ProfileSettings) == 20);

// The download throttle, zeroed at construction.
struct BandwidthThrottle {
  INT32 rate;       // bytes per second (Bandwidth / 10); 0 = no limit
  INT32 streams;    // live streams
  INT32 budget;     // bytes left in the current second
  INT32 share;      // budget / streams
  REAL nextRefill;  // time in seconds of the next refill
};
static_assert(sizeof(BandwidthThrottle) == 20);

// The start record, zeroed when a start makes it. Both texts are C-heap
// copies that the instance's release frees.
struct StartRecord {
  ptr32<void> master;  // the main package's master record
  INT32 bannerOn;
  ptr32<CHAR> bannerText;
  INT32 bannerLength;
  INT32 bannerWidth;
  ptr32<CHAR> banner2Text;
  INT32 banner2Length;
  INT32 banner2Width;
  REAL nextScroll;
  INT32 scrollOffset;
  INT32 hover;
};
static_assert(sizeof(StartRecord) == 44);

// A deferred reference load ('prfp' record of the instance pool).
struct PendingLoad {
  ptr32<PendingLoad> next;
  ptr32<Package> package;
  UINT32 value;
};
static_assert(sizeof(PendingLoad) == 12);

// The input hook: (value, event, user data).
typedef void (*PlayerEventHook)(INT32 value, frEvent* event, UINT32 data);

// The player's operations after the nine of spInstance, in slot order.
struct PlayerInstanceMethods : spInstanceMethods {
  INT32 (*AttachView)(PlayerInstance* self, CoreStartBlock* block, KepFile* package);
  INT32 (*Refresh)(PlayerInstance* self);
  INT32 (*Stop)(PlayerInstance* self);
  INT32 (*Start)(PlayerInstance* self, CoreStartBlock* block);
  void (*CloseContent)(PlayerInstance* self);
  KepFile* (*OpenPackage)(PlayerInstance* self, const CHAR* url, const CHAR* file, const void* data,
                          UINT32 length);
  void (*ReleasePackageFile)(PlayerInstance* self, KepFile* file);
  void (*HandleInput)(PlayerInstance* self, INT32 value, frEvent* event);
  PlayerInstance* (*SetEventHook)(PlayerInstance* self, spCallbackHandle hook, UINT32 data);
  INT32 (*Do)(PlayerInstance* self, const CHAR* command);
  Package* (*OpenUrl)(PlayerInstance* self, const CHAR* url, spHandle* notify, UINT32 notifyData,
                      UINT32 flags);
  INT32 (*ShowSettings)(PlayerInstance* self);
  INT32 (*ShowAbout)(PlayerInstance* self);
  INT32 (*ShowCredits)(PlayerInstance* self);
  INT32 (*SetSite)(PlayerInstance* self, IShellSite* site);
  void (*ReadCoreProfile)(PlayerInstance* self);
  void (*WriteCoreProfile)(PlayerInstance* self);
  void (*MenuCommand)(PlayerInstance* self, INT32 item);
  void (*CloseDialogs)(PlayerInstance* self);
  Package* (*PostUrl)(PlayerInstance* self, const CHAR* url, const void* postData, spHandle* notify,
                      UINT32 notifyData, UINT32 flags);
};
constexpr INT32 kPlayerInstanceSlots = 29;
static_assert(sizeof(PlayerInstanceMethods) == kPlayerInstanceSlots * 8);
SP_SLOT_LIST(PlayerInstanceMethods, spInstanceMethods, AttachView, Refresh, Stop, Start, CloseContent,
             OpenPackage, ReleasePackageFile, HandleInput, SetEventHook, Do, OpenUrl, ShowSettings, ShowAbout,
             ShowCredits, SetSite, ReadCoreProfile, WriteCoreProfile, MenuCommand, CloseDialogs, PostUrl);

// Preload flags of a content request: the script module's (prufShowProgress,
// prufRootRelative, prufGet) and the permission to carry data.
constexpr UINT32 prufPermitData = 0x8000;  // the request may carry post data or a query

// Content kinds by extension; bit 0x10000000 marks the streamed kinds.
enum PlayerContentKind : UINT32 {
  pckRaw = 0,
  pckWebFile = 1,
  pckComponent = 4,
  pckStream = 0x10000002,
  pckMp3 = 0x10000003,
  pckStreamedBit = 0x10000000,
};

struct PlayerInstance : spInstance {
  INT32 screenRect[4];         // left, top, right, bottom of the screen the view is shown in
  ptr32<void> screen;          // the window service's screen object, or none
  spCallbackHandle eventHook;  // a PlayerEventHook, or 0
  UINT32 hookData;
  ptr32<IShellSite> site;  // counted reference, or none
  ptr32<ProfileSettings> settings;
  ptr32<BandwidthThrottle> throttle;
  ptr32<StartRecord> startRecord;
  ptr32<CoreInstance> coreObject;
  UINT32 dialogWindow;  // the open player dialog, or 0
  INT32 menuOpen;       // 1 while the context menu or a dialog is up
  ptr32<CHAR> linearStreamCommand;
  ptr32<PendingLoad> pendingLoads;
  ptr32<void> debugControl;
  INT32 singleStep;
  ptr32<CHAR> dialogText;
  INT32 hardwareKnown;

  const PlayerInstanceMethods* Ops() const { return static_cast<const PlayerInstanceMethods*>(vtbl.get()); }

  // Operations in slot order (the base's first nine where replaced).
  static UINT32 Release(spInstance* self);
  static INT32 GetAppType(spInstance* self);
  static INT32 AttachView(PlayerInstance* self, CoreStartBlock* block, KepFile* package);
  static INT32 Refresh(PlayerInstance* self);
  static INT32 Stop(PlayerInstance* self);
  static INT32 Start(PlayerInstance* self, CoreStartBlock* block);
  static void CloseContent(PlayerInstance* self);
  static KepFile* OpenPackage(PlayerInstance* self, const CHAR* url, const CHAR* file, const void* data,
                              UINT32 length);
  static void ReleasePackageFile(PlayerInstance* self, KepFile* file);
  static void HandleInput(PlayerInstance* self, INT32 value, frEvent* event);
  static PlayerInstance* SetEventHook(PlayerInstance* self, spCallbackHandle hook, UINT32 data);
  static INT32 Do(PlayerInstance* self, const CHAR* command);
  static Package* OpenUrl(PlayerInstance* self, const CHAR* url, spHandle* notify, UINT32 notifyData,
                          UINT32 flags);
  static INT32 ShowSettings(PlayerInstance* self);
  static INT32 ShowAbout(PlayerInstance* self);
  static INT32 ShowCredits(PlayerInstance* self);
  static INT32 SetSite(PlayerInstance* self, IShellSite* site);
  static void ReadCoreProfile(PlayerInstance* self);
  static void WriteCoreProfile(PlayerInstance* self);
  static void MenuCommand(PlayerInstance* self, INT32 item);
  static void CloseDialogs(PlayerInstance* self);
  static Package* PostUrl(PlayerInstance* self, const CHAR* url, const void* postData, spHandle* notify,
                          UINT32 notifyData, UINT32 flags);

  // Outside the table.
  static Package* LoadUrl(PlayerInstance* self, const CHAR* url, spCallbackHandle callback, UINT32 data,
                          UINT32 flags);
  static void ShowContextMenu(PlayerInstance* self, INT32 x, INT32 y);
  static void ReportError(PlayerInstance* self, INT32 code, const CHAR* text);
  static void QueueReferenceLoad(PlayerInstance* self, Package* package, UINT32 value);
  static void RunPendingLoads(PlayerInstance* self);
  static void ThrottleAddStream(PlayerInstance* self);
  static void ThrottleRemoveStream(PlayerInstance* self);
  static INT32 ThrottleGrant(PlayerInstance* self, INT32 wanted);
  // The view's banner (PlayerView.cpp): on, both texts copies of string id
  // (up to 512 bytes), the old texts freed.
  static void SetBanner(PlayerInstance* self, UINT32 id);
  // The POOL resource id of the core library read as a saved pool and bound
  // to the view's package file; null when it is missing or does not load.
  static Pool* LoadPoolResource(PlayerInstance* self, UINT32 id);
  // String id (the maker's page) opened by the script system module's
  // Navigate with the target "_new" (PlayerMessages.cpp).
  static void OpenUrlInNewWindow(PlayerInstance* self, UINT32 id);
  // The POST permission prompt (PlayerDialogs.cpp) for the target host in
  // the dialog text, owned by the host's top-level window: 1 Yes, 0 No.
  static INT32 AskPostPermission(PlayerInstance* self);

  static const PlayerInstanceMethods* Methods();
  // A new instance in low memory: one reference, everything cleared, its
  // settings and throttle records allocated. Null when memory runs out.
  static PlayerInstance* Create(CoreInstance* core);
};
static_assert(sizeof(PlayerInstance) == 124);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(PlayerInstance, screenRect) == 44 && offsetof(PlayerInstance, hardwareKnown) == 120);
#pragma GCC diagnostic pop

// The words of a content request that carry a caller's completion routine
// (PlayerInstance::LoadUrl: an oftPreloadCallback handle) and its data word.
// The stream that loads the URL calls the routine with the request when it
// ends, before the package hears of it (the request's pool holds what was
// read, frqSucceeded tells success).
constexpr INT32 kPreloadRoutineWord = 2;
constexpr INT32 kPreloadRoutineDataWord = 3;

// The site's interface version (GetSiteVersion); 0 for no site.
INT32 PlayerSiteVersion(IShellSite* site);

// The player instance bound to the calling thread (CoreInstance.cpp), or null.
PlayerInstance* CurrentPlayerInstance();

// Opens a content URL by its kind (flags: the preload flags): the package
// that loads it, or none for a refused URL or a raised error.
Package* PreloadContentUrl(PlayerInstance* self, const CHAR* url, const void* postData, spHandle* notify,
                           spCallbackHandle callback, UINT32 notifyData, UINT32 flags);
// The view's hardware use: the host's request (0, 1, 2: when header flag
// bit 0 asks for it) under the Hardware setting (1 always, 3 never).
INT32 PlayerHardwareDecision(INT32 setting, INT32 request, UINT32 headerFlags);
// The display rectangle of a width x height view centred in the screen
// rectangle, offsets cleared of their low two bits.
void PlayerCentreDisplay(const INT32* screen, INT32 width, INT32 height, INT32* display);

// Whether a content request is refused before anything is looked up: a
// query or post data without prufPermitData, or a "file:/" URL unless the
// page is itself a local file and the extension one the player opens.
BOOL PlayerRefusesUrl(const CHAR* pageUrl, const CHAR* url, const void* postData, UINT32 flags);

// Puts the player's reference load into the reference table class: the
// reference's URL (resolved against its package unless flagged absolute) is
// opened with the table notified; a reference that cannot be opened is
// flagged failed (PlayerUrls.cpp).
void InstallPlayerReferenceLoads();

// The kind of a URL's extension (compared without regard to case).
UINT32 PlayerContentKind(const CHAR* extension);
// Whether a "file:/" URL's extension is one the player opens from disk.
BOOL PlayerLocalFileAllowed(const CHAR* url);

// The player configuration's service factory table: the authoring table with
// the player forms of the window, support, URL, allocator, time and file
// services and the content cache (PlayerConfiguration.cpp).
const spFactoryTable& PlayerFactoryTable();
