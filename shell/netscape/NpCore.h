// The plug-in's core object: the core adapter that drives a "rudo" core
// (a version-5 or version-4.3 core, through its CoreInstance) with the
// browser's streams, or an "NPKemr" core that would take the same calls
// itself (no such core is part of the system). Both answer one table of 20
// operations in this slot order; the plug-in calls only through it.
//
// The init record and the pending request records stay inside the library
// and take their natural 64-bit sizes: they are never handed to a core of
// another build, never saved and never live in engine data. The start
// block the adapter hands the core is the core's 80-byte layout
// (player/CoreBlocks.h).
#pragma once

#include "generic/Types.h"
#include "shell/netscape/NpApi.h"

struct NpCore;
struct ShellSite;
struct CoreInstance;

// The init record (60 bytes in a 32-bit build): every text a copy the
// plug-in keeps (in low memory) for the instance's life, or null.
struct NpInitRecord {
  INT32 size;
  NPP instance;
  UINT16 mode;
  ShellSite* site;
  void* unused;
  const CHAR* name;
  const CHAR* src;
  const CHAR* width;
  const CHAR* height;
  const CHAR* framerate;
  const CHAR* bgcolor;
  const CHAR* buffertime;
  const CHAR* pageUrl;
  const CHAR* hardware;
  const CHAR* command;
};
constexpr INT32 kNpInitRecordSize = 60;  // the size word the record carries

struct NpCoreMethods {
  HRESULT (*QueryInterface)(NpCore* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(NpCore* self);
  UINT32 (*Release)(NpCore* self);
  INT32 (*Init)(NpCore* self, const NpInitRecord* record);
  INT32 (*SetWindow)(NpCore* self, NPWindow* window);
  void (*Print)(NpCore* self, NPPrint* print);
  INT32 (*Do)(NpCore* self, const CHAR* text);
  NPError (*NewStream)(NpCore* self, NPMIMEType type, NPStream* stream, BOOL seekable, UINT16* stype);
  void (*StreamAsFile)(NpCore* self, NPStream* stream, const char* fileName);
  // The content collected in memory (a copy is kept) and the URL it came from.
  INT32 (*ContentInMemory)(NpCore* self, const UINT8* bytes, UINT32 count, const char* url);
  INT32 (*WriteReady)(NpCore* self, NPStream* stream);
  INT32 (*Write)(NpCore* self, NPStream* stream, INT32 offset, INT32 length, void* buffer);
  NPError (*DestroyStream)(NpCore* self, NPStream* stream, NPReason reason);
  void (*URLNotify)(NpCore* self, const char* url, NPReason reason, void* notifyData);
  // The final block of the pending request at `index` (failed or not), which
  // is then removed.
  void (*FinishRequest)(NpCore* self, INT32 index, BOOL failed);
  // The index of the pending request a stream belongs to, or -1.
  INT32 (*FindRequest)(NpCore* self, NPStream* stream);
  // A pending request for the core's request object and URL: its record
  // (the notification data of the browser request), or null.
  void* (*AddRequest)(NpCore* self, UINT32 request, const CHAR* url);
  void (*RemoveRequest)(NpCore* self, UINT32 request);
  // Drops the pending requests of a request object (all of them for 0).
  void (*PurgeRequests)(NpCore* self, UINT32 key);
  void (*RemoveRequestAt)(NpCore* self, INT32 index);
};
static_assert(sizeof(NpCoreMethods) == 20 * 8);

struct NpCore {
  const NpCoreMethods* vtbl;
};

// An "NPKemr" core's create export ("NPKemraCreateInstance").
typedef INT32 (*NpCoreCreateFn)(NpCore** out);

// Makes a core adapter around a "rudo" core's create export
// ("KemraCreateInstance"); its count is 1. Null when memory runs out.
NpCore* NpCoreAdapter_Create(void* createExport, BOOL urlNotify, INT32 browserMinor);
// The adapters alive in the library (the frame timer's share).
INT32 NpCoreAdapter_Live();
// The adapter's core instance (null before its start or after a failed one).
CoreInstance* NpCoreAdapter_Instance(NpCore* core);
// Whether a core object is an adapter of this library.
bool NpCoreIsAdapter(NpCore* core);
// The adapter's frame timer: running, and its period.
bool NpCoreAdapter_TimerRunning(NpCore* core);
INT32 NpCoreAdapter_FrameRate(NpCore* core);
INT32 NpCoreAdapter_SetFrameRate(NpCore* core, INT32 rate);
// The result a start or a tick kept (drawn in the window), 0 for none.
INT32 NpCoreAdapter_KeptResult(NpCore* core);
// Queues a page command for the window procedure (WM_COMMAND 5001 takes
// the queued texts in order).
void NpCoreAdapter_QueueCommand(NpCore* core, const CHAR* text, UINT32 length);
// The adapter's window (0 before the first window).
UINT32 NpCoreAdapter_Window(NpCore* core);
// The pending requests (at most 16).
INT32 NpCoreAdapter_PendingCount(NpCore* core);
constexpr INT32 kNpPendingRequests = 16;
constexpr INT32 kNpCommandId = 5001;
constexpr INT32 kNpFrameTimerId = 1;
constexpr const CHAR* kNpWindowProperty = "KemraPtr";
