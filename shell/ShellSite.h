// The shell's site as the core sees it: IShellSite (36 operations) and its
// companions IShellRequest and IShellAllocator. The shells implement them
// (shell/ShellSiteInterface.cpp), the core calls them. Every object begins
// with a 32-bit word naming its method table, like the engine's own
// objects, so a host hands the core objects that live in low memory. The
// control's table ends after LoadText; the plug-in's adds TranslateFileUrl
// and PostUrl.
#pragma once

#include "generic/Types.h"
#include "generic/ptr32.h"

struct IShellSite;
struct IShellRequest;
struct IShellAllocator;
struct IShellTime;

constexpr GUID IID_IShellSite = {
    0x814376C1, 0xCF28, 0x11D3, {0xBD, 0xEE, 0x00, 0x50, 0xDA, 0x19, 0xC1, 0xC7}};
constexpr GUID IID_IShellRequest = {
    0x34016AE0, 0x479E, 0x11D4, {0x84, 0xC7, 0x00, 0x50, 0x04, 0x8A, 0x67, 0x8A}};
constexpr GUID IID_IShellAllocator = {
    0x6589A1C0, 0xCF23, 0x11D3, {0xBD, 0xEE, 0x00, 0x50, 0xDA, 0x19, 0xC1, 0xC7}};
constexpr GUID IID_IShellTime = {
    0xB37ADC60, 0x176B, 0x11D4, {0x84, 0xC7, 0x00, 0x50, 0x04, 0x8A, 0x67, 0x8A}};

// The site's operations in slot order; the reserved slots do nothing.
struct IShellSiteMethods {
  HRESULT (*QueryInterface)(IShellSite* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(IShellSite* self);
  UINT32 (*Release)(IShellSite* self);
  void (*Reserved1)(IShellSite* self);
  void (*Reserved2)(IShellSite* self);
  void (*Reserved3)(IShellSite* self);
  void (*Reserved4)(IShellSite* self);
  void (*Reserved5)(IShellSite* self);
  void (*Reserved6)(IShellSite* self);
  void (*SaveShellProfile)(IShellSite* self);
  void (*Reserved7)(IShellSite* self);
  void (*Reserved8)(IShellSite* self);
  const CHAR* (*GetSharedFolder)(IShellSite* self);
  void (*Reserved9)(IShellSite* self);
  INT32 (*GetSiteVersion)(IShellSite* self);
  INT32 (*RequestUrl)(IShellSite* self, const CHAR* url, void* request);
  void (*FireEvent)(IShellSite* self, const CHAR* text);
  void (*Navigate)(IShellSite* self, const CHAR* url, const CHAR* target);
  void (*SetStatusText)(IShellSite* self, const CHAR* text);
  BOOL (*MustAskBeforeDownload)(IShellSite* self);
  void (*SetDownloadWithoutAsking)(IShellSite* self, BOOL ask);
  void (*DropRequests)(IShellSite* self, void* request);  // reserved in the control
  void (*GetCoreFile)(IShellSite* self, CHAR* out);
  INT32 (*GetSiteKind)(IShellSite* self);
  INT32 (*GetFrameRate)(IShellSite* self);
  INT32 (*SetFrameRate)(IShellSite* self, INT32 rate);
  BOOL (*AskDownloadPermission)(IShellSite* self);
  void (*RequestRestart)(IShellSite* self);
  BOOL (*GetDownloadBase)(IShellSite* self, CHAR* out);
  const CHAR* (*GetUserFolder)(IShellSite* self);
  void (*DrawDownloadProgress)(IShellSite* self, UINT32 dc, const INT32* rect, INT32 percent);
  void (*Destroy)(IShellSite* self);
  INT32 (*ShowMessage)(IShellSite* self, INT32 id);
  INT32 (*LoadText)(IShellSite* self, INT32 id, CHAR* buffer, INT32 size);
  const CHAR* (*TranslateFileUrl)(IShellSite* self, const CHAR* url);
  BOOL (*PostUrl)(IShellSite* self, const void* postRecord);
};
static_assert(sizeof(IShellSiteMethods) == 36 * 8);
// The control's table: the slots up to LoadText.
constexpr size_t kControlSiteSlots = 34;
static_assert(offsetof(IShellSiteMethods, TranslateFileUrl) == kControlSiteSlots * 8);

struct IShellSite {
  ptr32<const IShellSiteMethods> vtbl;
};

// Site kinds (GetSiteKind).
enum ShellSiteKind : INT32 {
  shellKindControl = 1,
  shellKindPlugin = 2,
  shellKindQuickTime = 3,
  shellKindReal = 4
};

// The companion for URL requests made with a record.
struct IShellRequestMethods {
  HRESULT (*QueryInterface)(IShellRequest* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(IShellRequest* self);
  UINT32 (*Release)(IShellRequest* self);
  INT32 (*Query)(IShellRequest* self);                        // answers 1
  INT32 (*Capabilities)(IShellRequest* self, INT32* record);  // record: size, flags (out: 3)
  INT32 (*Request)(IShellRequest* self, const void* record);  // size >= 13, flags, url, request object
  INT32 (*Post)(IShellRequest* self, const void* record);     // size > 20, flags, url, body, length, object
};
static_assert(sizeof(IShellRequestMethods) == 7 * 8);

struct IShellRequest {
  ptr32<const IShellRequestMethods> vtbl;
};

// The request record of IShellRequest's request operation (13 bytes at least).
struct ShellRequestRecord {
  INT32 size;
  INT32 flags;  // bit 0: fetch fresh, bypassing the cache
  ptr32<const CHAR> url;
  ptr32<void> request;
};
static_assert(sizeof(ShellRequestRecord) == 16);
// The smallest request record that carries its request object's word.
constexpr INT32 kShellRequestRecordMinimum = 13;

// The post record (more than 20 bytes).
struct ShellPostRecord {
  INT32 size;
  INT32 flags;
  ptr32<const CHAR> url;
  ptr32<const void> body;
  INT32 bodyLength;
  ptr32<void> request;
};
static_assert(sizeof(ShellPostRecord) == 24);
// A post record must be larger than this.
constexpr INT32 kShellPostRecordAbove = 20;

// The capabilities record: size, then the flags (3 when size > 4).
struct ShellCapabilitiesRecord {
  INT32 size;
  INT32 flags;
};
static_assert(sizeof(ShellCapabilitiesRecord) == 8);
constexpr INT32 kShellCapRequests = 3;  // requests with records and posts

// The plug-in's allocator companion.
struct IShellAllocatorMethods {
  HRESULT (*QueryInterface)(IShellAllocator* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(IShellAllocator* self);
  UINT32 (*Release)(IShellAllocator* self);
  INT32 (*Query)(IShellAllocator* self);  // answers 1
  void* (*Allocate)(IShellAllocator* self, UINT32 size);
  INT32 (*Free)(IShellAllocator* self, void* block);  // answers 1
};
static_assert(sizeof(IShellAllocatorMethods) == 6 * 8);

struct IShellAllocator {
  ptr32<const IShellAllocatorMethods> vtbl;
};

// A host's clock companion (no shipped shell answers it).
struct IShellTimeMethods {
  HRESULT (*QueryInterface)(IShellTime* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(IShellTime* self);
  UINT32 (*Release)(IShellTime* self);
  INT32 (*Query)(IShellTime* self);     // answers 1
  UINT32 (*GetTime)(IShellTime* self);  // the current time in milliseconds
};
static_assert(sizeof(IShellTimeMethods) == 5 * 8);

struct IShellTime {
  ptr32<const IShellTimeMethods> vtbl;
};
