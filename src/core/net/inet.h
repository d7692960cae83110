// The URL service inet (service 20): questions about locations (scheme,
// host, file name, extension, same site), resolving relative locations
// against a remembered base, drive letters of file locations, the connected
// state, and one background download at a time into the internet cache. The
// hooks to a hosting page (FireEvent, Navigate, SetStatusText) do nothing in
// this configuration.
//
// Locations are zero-terminated byte strings; scheme tests compare a prefix
// without regard to case.
#pragma once

#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spService.h"
#include "platform/win/User.h"

struct inet;
struct inetDownload;

// Receives a finished download on the thread of the window-system service's
// main window: the location, the path of the cached file (null when the
// download failed) and the user value given to StartDownload.
typedef void (*inetDownloadCallback)(const CHAR* location, const CHAR* path, UINT32 user);

// The message the worker posts to the main window when a download has
// ended; lParam is the download record.
constexpr UINT32 inetDownloadDone = WM_USER + 1;  // 1025

// Operations after the 18 of spService (whose Release it replaces), in slot order.
struct inetMethods : spServiceMethods {
  void (*GetUrlFileName)(inet* self, const CHAR* location, CHAR* out, INT32 size);
  void (*GetUrlExtension)(inet* self, const CHAR* location, CHAR* out, INT32 size);
  void (*SetBaseUrl)(inet* self, const CHAR* location);
  CHAR* (*ResolveUrl)(inet* self, const CHAR* base, const CHAR* location);
  CHAR* (*ResolveAgainstBase)(inet* self, const CHAR* location);
  BOOL (*IsFileUrl)(inet* self, const CHAR* location);
  BOOL (*IsWebLocation)(inet* self, const CHAR* location);
  BOOL (*UrlHasPrefix)(inet* self, const CHAR* location, const CHAR* prefix);
  BOOL (*IsSameSite)(inet* self, const CHAR* a, const CHAR* b);
  BOOL (*UrlEquals)(inet* self, const CHAR* a, const CHAR* b);
  INT32 (*RequestUrl)(inet* self, const CHAR* location, void* object);
  void (*FireEvent)(inet* self, const CHAR* text);
  void (*Navigate)(inet* self, const CHAR* location, const CHAR* targetFrame);
  void (*SetStatusText)(inet* self, const CHAR* text);
  BOOL (*IsLocalDriveUrl)(inet* self, const CHAR* location);
  BOOL (*IsCdUrl)(inet* self, const CHAR* location);
  void (*GetHost)(inet* self, const CHAR* location, CHAR* out);
  BOOL (*GetUrlVolumeInfo)(inet* self, const CHAR* location, CHAR* out);
  BOOL (*CanHostPost)(inet* self);
  BOOL (*IsRtspLocation)(inet* self, const CHAR* location);
};
SP_SLOT_LIST(inetMethods, spServiceMethods, GetUrlFileName, GetUrlExtension, SetBaseUrl, ResolveUrl,
             ResolveAgainstBase, IsFileUrl, IsWebLocation, UrlHasPrefix, IsSameSite, UrlEquals, RequestUrl,
             FireEvent, Navigate, SetStatusText, IsLocalDriveUrl, IsCdUrl, GetHost, GetUrlVolumeInfo,
             CanHostPost, IsRtspLocation);
constexpr INT32 inetNumMethods = spServiceNumMethods + 20;
static_assert(sizeof(inetMethods) == inetNumMethods * 8);

// A download record, in order. The worker fills the result and the path;
// everything else is set when the download starts. Each download has its
// own record, freed once its completion has been delivered (or by the
// service's last Release when it never was), so a new download never
// overwrites one whose completion is still on its way.
struct inetDownload {
  HWND window;  // receives the completion; 0 when there was no main window
  ptr32<inet> service;
  HRESULT result;             // of the download; negative on failure
  spCallbackHandle callback;  // an inetDownloadCallback
  UINT32 user;
  CHAR location[256];
  CHAR path[256];  // the cached file's engine path
};
static_assert(sizeof(inetDownload) == 532);

struct inet : spService {
  ptr32<CHAR> baseUrl;  // a 'Str ' block of the service's pool; null until set

  const inetMethods* Ops() const { return static_cast<const inetMethods*>(vtbl.get()); }

  // Frees the base location and waits for a running download on the last release.
  static UINT32 Release(spService* self);

  // The last path component (after the scheme's ":/" and "/"), without query
  // or fragment, at most size - 1 characters; empty for a size below 2.
  static void GetUrlFileName(inet* self, const CHAR* location, CHAR* out, INT32 size);
  // The last path component's extension from its last "." up to the first
  // "#", "=" or "?", at most size - 1 characters; empty when it has no ".".
  static void GetUrlExtension(inet* self, const CHAR* location, CHAR* out, INT32 size);
  // Remembers a copy (null forgets the base).
  static void SetBaseUrl(inet* self, const CHAR* location);
  // A new 'Str ' block of the service's pool with the absolute location, or
  // null when "../" climbs above the base's root; the caller owns it.
  static CHAR* ResolveUrl(inet* self, const CHAR* base, const CHAR* location);
  static CHAR* ResolveAgainstBase(inet* self, const CHAR* location);
  static BOOL IsFileUrl(inet* self, const CHAR* location);      // "file:/"
  static BOOL IsWebLocation(inet* self, const CHAR* location);  // "http:/" or "https:/"
  static BOOL UrlHasPrefix(inet* self, const CHAR* location, const CHAR* prefix);
  // Two file locations, or two web (or two rtsp) locations whose host names
  // are equal without regard to case.
  static BOOL IsSameSite(inet* self, const CHAR* a, const CHAR* b);
  // Equal without regard to case, "\" and "/" alike.
  static BOOL UrlEquals(inet* self, const CHAR* a, const CHAR* b);
  // The player's request of a location; answers 0 here.
  static INT32 RequestUrl(inet* self, const CHAR* location, void* object);
  // The hooks to the hosting page: there is none in this configuration.
  static void FireEvent(inet* self, const CHAR* text);
  static void Navigate(inet* self, const CHAR* location, const CHAR* targetFrame);
  static void SetStatusText(inet* self, const CHAR* text);
  // True when the drive named after "://" is removable, fixed or a RAM drive.
  static BOOL IsLocalDriveUrl(inet* self, const CHAR* location);
  static BOOL IsCdUrl(inet* self, const CHAR* location);  // "cd:/"
  // The text after "://" up to the next "/" (empty without "://"); out
  // holds 256 bytes, so at most 255 characters are written.
  static void GetHost(inet* self, const CHAR* location, CHAR* out);
  // The volume name (out: 256 bytes) of the drive named after "://"; false
  // without a drive.
  static BOOL GetUrlVolumeInfo(inet* self, const CHAR* location, CHAR* out);
  // Whether the hosting page accepts posted data; answers 0 here.
  static BOOL CanHostPost(inet* self);
  static BOOL IsRtspLocation(inet* self, const CHAR* location);  // "rtsp:/"

  // Outside the method table.
  // True when the machine reports itself connected to the internet.
  static BOOL IsInternetConnected(inet* self);
  // Starts the background download of one location into the internet cache;
  // false while a download runs, for a null or a longer than 255-character
  // location, or when the worker cannot start. The completion is posted to
  // the window-system service's main window (none without the service: the
  // download is then never delivered).
  static BOOL StartDownload(inet* self, const CHAR* location, inetDownloadCallback callback, UINT32 user);
  // Delivers a finished download to its callback and frees its record;
  // called by the main window's procedure for inetDownloadDone. A record
  // that is not a finished, undelivered download is ignored.
  static void CompleteDownload(inetDownload* record);
  // Waits until a running download's worker has ended; the download itself
  // ends by its deadline (platform::InternetLimits), so the wait is bounded.
  static void WaitForDownload(inet* self);

  static const inetMethods* Methods();
};
static_assert(sizeof(inet) == 16);

// The factory of service 20.
INT32 CreateInet(spInstance* host, void** out);
