// The version-2.5 core as the control hosts it: the instance's table
// (`AxCoreInstance`), the 76-byte start block of its OpenPlayer, the
// 32-byte data block of its DataArrived and the callbacks the start block
// carries. Every field is a 32-bit little-endian word; pointer words name
// low memory (the control keeps its blocks, texts and itself below 2 GiB).
// The version-5 core's blocks are player/CoreBlocks.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "generic/Types.h"
#include "generic/ptr32.h"

struct AxCoreInstance;
struct AxCoreView;
struct IShellSite;

// Start block of AxCoreInstance::OpenPlayer (blocks below 64 bytes give 26).
struct AxStartBlock {
  INT32 size;                      // 76
  UINT32 owner;                    // the control, handed back to the callbacks
  UINT32 module;                   // the control library's module
  UINT32 window;                   // the container window
  INT32 left, top, right, bottom;  // the control rectangle in the container's client coordinates
  UINT8 background[4];             // red, green, blue, 0
  ptr32<const CHAR> pageUrl;
  ptr32<const CHAR> contentUrl;
  ptr32<const CHAR> contentFile;
  ptr32<IShellSite> site;
  UINT32 requestUrl;          // AxRequestUrlProc
  UINT32 event;               // AxEventProc
  INT32 hardware;             // 1 when Hardware is 1, else 0
  UINT32 windowInfo;          // AxWindowInfoProc
  ptr32<const CHAR> command;  // or none when the command property is empty
  UINT32 palette;             // the container's ambient palette, or none
};
static_assert(sizeof(AxStartBlock) == 76);
static_assert(offsetof(AxStartBlock, owner) == 4 && offsetof(AxStartBlock, module) == 8);
static_assert(offsetof(AxStartBlock, window) == 12 && offsetof(AxStartBlock, left) == 16);
static_assert(offsetof(AxStartBlock, bottom) == 28 && offsetof(AxStartBlock, background) == 32);
static_assert(offsetof(AxStartBlock, pageUrl) == 36 && offsetof(AxStartBlock, contentUrl) == 40);
static_assert(offsetof(AxStartBlock, contentFile) == 44 && offsetof(AxStartBlock, site) == 48);
static_assert(offsetof(AxStartBlock, requestUrl) == 52 && offsetof(AxStartBlock, event) == 56);
static_assert(offsetof(AxStartBlock, hardware) == 60 && offsetof(AxStartBlock, windowInfo) == 64);
static_assert(offsetof(AxStartBlock, command) == 68 && offsetof(AxStartBlock, palette) == 72);
constexpr INT32 kAxStartMinSize = 64;

// Data block of AxCoreInstance::DataArrived (blocks below 32 bytes give -1).
struct AxDataBlock {
  INT32 size;      // 32
  UINT32 request;  // the request object the core passed with its request
  ptr32<const CHAR> url;
  INT32 available;   // bytes available in total
  UINT32 stream;     // the download's stream, or kAxFailedStream
  UINT32 binding;    // the download's binding
  BOOL first, last;  // notification flags
};
static_assert(sizeof(AxDataBlock) == 32);
static_assert(offsetof(AxDataBlock, available) == 12 && offsetof(AxDataBlock, stream) == 16);
static_assert(offsetof(AxDataBlock, binding) == 20 && offsetof(AxDataBlock, first) == 24);
constexpr UINT32 kAxFailedStream = 0xFFFFFFFFu;  // -1: the download failed

// The callbacks of the start block. The owner word is the control.
typedef INT32 (*AxRequestUrlProc)(UINT32 owner, const CHAR* url, UINT32 request);  // 1 started, 0 failed
typedef void (*AxEventProc)(UINT32 owner, const CHAR* text);
// The window information: when the record is larger than 24 bytes, its
// words 1 to 6 receive the control's window (none when windowless), then
// the in-place site, data advise holder, OLE advise holder, client site and
// advise sink the control holds. Words beyond the record's stated size are
// never written.
typedef void (*AxWindowInfoProc)(UINT32 owner, UINT32* record);
constexpr INT32 kAxWindowInfoWords = 7;  // the size word and the six words
// A callback word names a cell in low memory that holds the function's
// address (code lies above 2 GiB, beyond a 32-bit word).
template <class Proc>
Proc AxCallbackOf(UINT32 word) {
  return word ? *reinterpret_cast<const Proc*>(static_cast<uintptr_t>(word)) : nullptr;
}

// The operations of the version-2.5 core instance, at their slots of its
// table. Slots not listed are the core's own; the control calls only these.
// They keep the instance's relative order except Paint, which the table
// holds early (slot 8). The last three exist in cores for content 220 and
// later only: the version-2.5 core's table ends before them.
struct AxCoreInstanceMethods {
  void* reserved0[2];
  UINT32 (*Release)(AxCoreInstance* self);  // 2
  INT32 (*Init)(AxCoreInstance* self);      // 3: nonzero when the core can run
  // 4: the core's view object, through which the control hands it the clip
  // rectangle before each frame (null when it has none yet).
  AxCoreView* (*GetView)(AxCoreInstance* self);
  void* reserved5[3];
  INT32 (*Paint)(AxCoreInstance* self, UINT32 dc, const INT32* rect);  // 8
  void* reserved9[2];
  INT32 (*RunFrame)(AxCoreInstance* self);  // 11: one update and frame, 0 or an error
  void* reserved12[7];
  INT32 (*Do)(AxCoreInstance* self, const CHAR* command);  // 19
  void* reserved20[4];
  INT32 (*OpenPlayer)(AxCoreInstance* self, AxStartBlock* block);  // 24
  INT32 (*Stop)(AxCoreInstance* self);                             // 25
  // 26: the out word receives the handled flag; the result is the message's.
  INT32(*WindowMessage)
  (AxCoreInstance* self, UINT32 window, UINT32 message, UINT32 wParam, UINT32 lParam, INT32* handled);
  void* reserved27;
  INT32 (*DataArrived)(AxCoreInstance* self, AxDataBlock* block);                     // 28
  INT32 (*SetPosition)(AxCoreInstance* self, const INT32* rect);                      // 29
  INT32 (*SetSize)(AxCoreInstance* self, const INT32* render, const INT32* display);  // 30
  void* reserved31[2];
  INT32 (*WritePictureFile)(AxCoreInstance* self, CHAR* path);  // 33: path of MAX_PATH bytes
  void* reserved34;
  void* (*GetDebugControl)(AxCoreInstance* self);                // 35
  void (*SetDebugControl)(AxCoreInstance* self, void* control);  // 36
  void* reserved37;
  void (*SetSingleStep)(AxCoreInstance* self, INT32 step);  // 38
};
static_assert(offsetof(AxCoreInstanceMethods, Release) == 2 * 8);
static_assert(offsetof(AxCoreInstanceMethods, Init) == 3 * 8);
static_assert(offsetof(AxCoreInstanceMethods, Paint) == 8 * 8);
static_assert(offsetof(AxCoreInstanceMethods, RunFrame) == 11 * 8);
static_assert(offsetof(AxCoreInstanceMethods, Do) == 19 * 8);
static_assert(offsetof(AxCoreInstanceMethods, OpenPlayer) == 24 * 8);
static_assert(offsetof(AxCoreInstanceMethods, Stop) == 25 * 8);
static_assert(offsetof(AxCoreInstanceMethods, WindowMessage) == 26 * 8);
static_assert(offsetof(AxCoreInstanceMethods, DataArrived) == 28 * 8);
static_assert(offsetof(AxCoreInstanceMethods, SetPosition) == 29 * 8);
static_assert(offsetof(AxCoreInstanceMethods, SetSize) == 30 * 8);
static_assert(offsetof(AxCoreInstanceMethods, WritePictureFile) == 33 * 8);
static_assert(offsetof(AxCoreInstanceMethods, GetDebugControl) == 35 * 8);
static_assert(offsetof(AxCoreInstanceMethods, SetDebugControl) == 36 * 8);
static_assert(offsetof(AxCoreInstanceMethods, SetSingleStep) == 38 * 8);
static_assert(sizeof(AxCoreInstanceMethods) == 39 * 8);
constexpr INT32 kAxCoreSlots219 = 34;  // the version-2.5 core's table: up to WritePictureFile

// The old core's view as the control reaches it: its first operation takes
// the clip rectangle (left, top, right, bottom in the container window's
// client coordinates).
struct AxCoreViewMethods {
  void (*SetClipRect)(AxCoreView* self, const INT32* rect);
};
struct AxCoreView {
  ptr32<const AxCoreViewMethods> vtbl;
};

struct AxCoreInstance {
  ptr32<const AxCoreInstanceMethods> vtbl;
};

// The old core's library export.
typedef INT32 (*AxKemraCreateInstanceProc)(AxCoreInstance** out);
constexpr const CHAR* kAxCoreCreateExport = "AXKemraCreateInstance";
constexpr const CHAR* kAxCorePrefix = "AKemr";
// The first content version whose cores carry the debug link.
constexpr INT32 kAxDebugContentVersion = 220;
