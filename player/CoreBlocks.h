// The host conventions of the version-5 core: the parameter blocks a host
// hands to the core instance's operations and the table of those 30
// operations. Every block begins with its own byte size; its fields are
// 32-bit little-endian words, and every pointer word names low memory (the
// host keeps its blocks, texts and objects below 2 GiB). The host owns each
// block; the core reads it during the call and writes only the fields
// marked "out".
#pragma once

#include <cstddef>

#include "generic/Types.h"
#include "generic/ptr32.h"

struct CoreInstance;
struct IShellSite;
struct IShellStream;
struct frEvent;

// CoreInstance::Start: at least 68 bytes; the shells pass 80.
struct CoreStartBlock {
  INT32 size;              // below 68: refused with 21
  UINT32 hostWord1;        // not read
  UINT32 palette;          // GDI palette handle or 0; the core owns it from now on
  UINT32 window;           // host window handle or 0
  UINT32 dc;               // a device context for the view's screen, or 0
  ptr32<IShellSite> site;  // the host site
  INT32 left, top, right, bottom;
  ptr32<const UINT8> background;  // 4 bytes: red, green, blue, 0; or 0
  ptr32<const CHAR> pageUrl;      // base location of content URLs
  ptr32<const CHAR> contentFile;  // local file of the fetched content, or 0
  UINT32 hostWord2;               // not read
  ptr32<const CHAR> contentUrl;   // resolved against the page URL
  ptr32<const CHAR> command;      // initial command queued to the view, or 0
  INT32 hardware;                 // 0 no, 1 yes, 2 when the content asks; out: 0 without window
  UINT32 hostWord3;               // not read
  ptr32<const void> contentData;  // memory copy of the content (read only when size > 76)
  UINT32 contentLength;           // its byte length (read only when size > 76)
};
static_assert(sizeof(CoreStartBlock) == 80);
static_assert(offsetof(CoreStartBlock, site) == 20 && offsetof(CoreStartBlock, background) == 40);
static_assert(offsetof(CoreStartBlock, contentUrl) == 56 && offsetof(CoreStartBlock, hardware) == 64);
static_assert(offsetof(CoreStartBlock, contentData) == 72);
constexpr INT32 kCoreStartMinSize = 68;
constexpr INT32 kCoreStartDataSize = 76;  // content data is read only from larger blocks

// CoreInstance::WindowMessage (the hosts pass 28 bytes).
struct WindowMessageBlock {
  INT32 size;     // not read
  INT32 handled;  // out: 1 when the window service made an engine event of it
  UINT32 window;
  UINT32 message;
  UINT32 wParam;
  UINT32 lParam;
  INT32 result;  // out: cleared before the message is handled
};
static_assert(sizeof(WindowMessageBlock) == 28);

// CoreInstance::Paint.
struct PaintBlock {
  INT32 size;  // not read
  INT32 left, top, right, bottom;
  UINT32 dc;      // or 0
  UINT32 window;  // used to get and release a context when dc is 0
};
static_assert(sizeof(PaintBlock) == 28);

// CoreInstance::GetLoadState.
struct LoadStateBlock {
  INT32 size;  // not read
  UINT32 stream;
  INT32 count;  // out
};
static_assert(sizeof(LoadStateBlock) == 12);

// CoreInstance::StreamData: at least 48 bytes.
struct StreamDataBlock {
  UINT32 size;                 // below 48 (unsigned): -1 at once
  UINT32 stream;               // the core's stream object; 0 does nothing
  ptr32<IShellStream> reader;  // the host's reader (reference counted)
  ptr32<const CHAR> url;       // final URL, with the first block
  INT32 length;                // bytes available from the reader now
  BOOL first, last, failed;
  INT32 bufferTime;  // pre-buffer milliseconds, with the first block when nonzero
  UINT32 hostWord;   // not read
  INT32 finished;    // out: 1 once the stream has ended
  UINT32 totalLength;
};
static_assert(sizeof(StreamDataBlock) == 48);
static_assert(offsetof(StreamDataBlock, finished) == 40);
constexpr UINT32 kStreamDataMinSize = 48;

// CoreInstance::SetWindow.
struct WindowPlaceBlock {
  INT32 size;
  UINT32 dc;
  UINT32 window;
  INT32 x, y;
  INT32 left, top, right, bottom;
};
static_assert(sizeof(WindowPlaceBlock) == 36);

// CoreInstance::LockFrame and UnlockFrame: the core refuses a size below 24
// and writes all seven words, so hosts pass 28 bytes.
struct FrameLockBlock {
  INT32 size;
  INT32 bitsPerPixel;  // out
  INT32 width;         // out
  INT32 height;        // out
  INT32 rowBytes;      // out
  ptr32<void> pixels;  // out
  UINT32 port;         // out: the locked port, kept for the unlock
};
static_assert(sizeof(FrameLockBlock) == 28);
constexpr INT32 kFrameLockMinSize = 24;

// CoreInstance::SeekStream.
struct StreamSeekBlock {
  INT32 size;  // not read
  UINT32 stream;
  UINT32 time;  // milliseconds of stream time
};
static_assert(sizeof(StreamSeekBlock) == 12);

// The input event's smallest size (the engine's frEvent record).
constexpr UINT32 kInputEventMinSize = 36;

// The core instance's operations, in table order. Every operation takes the
// object first.
struct CoreInstanceMethods {
  HRESULT (*QueryInterface)(CoreInstance* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(CoreInstance* self);
  UINT32 (*Release)(CoreInstance* self);
  INT32 (*GetVersion)(CoreInstance* self);
  INT32 (*Start)(CoreInstance* self, CoreStartBlock* block);
  INT32 (*Stop)(CoreInstance* self);
  INT32 (*Idle)(CoreInstance* self);
  INT32 (*WindowMessage)(CoreInstance* self, WindowMessageBlock* block);
  INT32 (*Paint)(CoreInstance* self, PaintBlock* block);
  INT32 (*Do)(CoreInstance* self, const CHAR* command);
  INT32 (*GetLoadState)(CoreInstance* self, LoadStateBlock* block);
  INT32 (*StreamData)(CoreInstance* self, StreamDataBlock* block);
  void (*ReleaseStream)(CoreInstance* self, UINT32 stream);
  void (*NoOp)(CoreInstance* self, UINT32 word);
  INT32 (*SetDisplayBounds)(CoreInstance* self, const INT32* bounds);
  INT32 (*SetBounds)(CoreInstance* self, const INT32* render, const INT32* display);
  void (*SetRect)(CoreInstance* self, const INT32* rect);
  void (*SetWindow)(CoreInstance* self, const WindowPlaceBlock* block);
  INT32 (*LockFrame)(CoreInstance* self, FrameLockBlock* block);
  void (*UnlockFrame)(CoreInstance* self, FrameLockBlock* block);
  void* (*GetDebugControl)(CoreInstance* self);
  void (*SetDebugControl)(CoreInstance* self, void* control);
  INT32 (*GetSingleStep)(CoreInstance* self);
  void (*SetSingleStep)(CoreInstance* self, INT32 step);
  INT32 (*SetSite)(CoreInstance* self, IShellSite* site);
  INT32 (*InputEvent)(CoreInstance* self, frEvent* event);
  void (*MenuCommand)(CoreInstance* self, INT32 item);
  void (*PauseSound)(CoreInstance* self);
  void (*ResumeSound)(CoreInstance* self);
  void (*SeekStream)(CoreInstance* self, const StreamSeekBlock* block);
};
constexpr INT32 kCoreInstanceSlots = 30;
static_assert(sizeof(CoreInstanceMethods) == kCoreInstanceSlots * 8);

// A host sees no more of a core instance than its first word, which names
// the instance's table.
inline const CoreInstanceMethods* CoreInstanceOps(CoreInstance* core) {
  return *reinterpret_cast<const ptr32<const CoreInstanceMethods>*>(core);
}

// The library's one export.
typedef INT32 (*KemraCreateInstanceProc)(CoreInstance** out);
constexpr const char* kCoreCreateExport = "KemraCreateInstance";
