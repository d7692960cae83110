// The core instance object's operations, the entry guard every host call
// runs in, and the library's module state with the thread's current
// instance.
#include "player/CoreInstance.h"

#include <cstdio>
#include <cstring>

#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spHandle.h"
#include "core/net/InetStream.h"
#include "core/net/inet.h"
#include "core/render/cvRender.h"
#include "core/render/rnPort.h"
#include "core/render/rnRender.h"
#include "core/sound/wave.h"
#include "platform/LowMemory.h"
#include "platform/win/Gdi.h"
#include "platform/win/ThreadStorage.h"
#include "player/PlayerDebug.h"
#include "player/PlayerStreams.h"
#include "player/PlayerTrace.h"
#include "player/PlayerView.h"
#include "player/PlayerWindow.h"
#include "shell/ShellSite.h"

namespace {

// One per loaded library.
struct CoreModule {
  HMODULE module = 0;
  // TLS_OUT_OF_INDEXES covers two states, not attached and no slot to be had; in both, SlotGet and
  // SlotSet use the fallback pointer.
  UINT32 tlsIndex = TLS_OUT_OF_INDEXES;
  PlayerInstance* fallback = nullptr;  // used only when there is no slot
};
CoreModule g_core;

// TlsGetValue gives null on a thread that has stored nothing, so a thread that never bound an
// instance has no current one.
spInstance* SlotGet() {
  if (g_core.tlsIndex == TLS_OUT_OF_INDEXES) return g_core.fallback;
  return static_cast<spInstance*>(TlsGetValue(g_core.tlsIndex));
}

// The slot is per thread, but the fallback is a single pointer: without a slot, a bind on one
// thread is what all threads then read. The cast is unchecked, so the host must be a
// PlayerInstance.
void SlotSet(spInstance* host) {
  if (g_core.tlsIndex == TLS_OUT_OF_INDEXES)
    g_core.fallback = static_cast<PlayerInstance*>(host);
  else
    TlsSetValue(g_core.tlsIndex, host);
}

// TlsSetValue touches only the calling thread, so this clears the slot of the thread the notice
// runs on, whatever kind of notice it is.
void ThreadNotice(platform::ThreadNotice) {
  if (g_core.tlsIndex != TLS_OUT_OF_INDEXES) TlsSetValue(g_core.tlsIndex, nullptr);
}

constexpr UINT32 WM_RBUTTONDOWN_ = 0x204;
// Two bits, 0x40000000 and 0x8. InputEvent wants both: modifiers of 0x8 alone leave a click an
// ordinary event.
constexpr UINT32 kCommandModifiers = 0x40000008;  // M_COMMAND
constexpr INT32 frCLICK_ = 5;

// The entry guard: binds the instance, arms a frame, runs the body; a raised
// error is reported (when `report`) and its code returned.
template <class Body>
INT32 Guarded(PlayerInstance* player, BOOL report, Body body) {
  // Bound before the frame is armed, so the body and the error calls below run with this player as
  // the thread's current instance. The binding is not undone on return; the player stays current.
  CoreBindInstance(player);
  INT32 code = 0;
  // The body is a callable, so a return inside it leaves only the body and the frame is still
  // popped here.
  exTRY {
    body();
    exPopTry(FALSE);
  }
  // An error raised with code exErrNone becomes exCaught_, since callers would take exErrNone for
  // success. With `report` off the code is still returned, just without a message to the host.
  exCATCH {
    code = exGetErrorCode();
    if (code == exErrNone) code = exCaught_;
    if (report && code != exErrNone) {
      // The message is fetched and reported before the frame is popped, while the error is still
      // the one being handled.
      CHAR text[256];
      exGetErrorMessage(text, sizeof text);
      PlayerInstance::ReportError(player, code, text);
    }
    exPopTry(FALSE);
  }
  exEND
  return code;
}

// Reports only when the thread's instance has an error service.
BOOL HasErrorService() { return exGetSys() != nullptr; }

cvRender* ViewOf(PlayerInstance* p) { return p ? p->GetView() : nullptr; }

// A port obtained here means the device's back port has been entered: the caller must leave it
// again with ExitBackPort, as Paint does itself and LockFrame leaves to UnlockFrame.
rnPort* BackPortOf(cvRender* view) {
  if (!view || !view->render) return nullptr;
  rnRender* device = view->render;
  return reinterpret_cast<rnPort*>(device->Ops()->EnterBackPort(device));
}

}  // namespace

void CoreModuleAttach(HMODULE module) {
  g_core.module = module;
  // The module handle above is replaced on every call; the slot, the thread notice and the
  // engine's hooks are left as the first attach set them.
  if (g_core.tlsIndex != TLS_OUT_OF_INDEXES) return;  // attached already
  g_core.tlsIndex = TlsAlloc();
  if (g_core.tlsIndex != TLS_OUT_OF_INDEXES) TlsSetValue(g_core.tlsIndex, nullptr);
  platform::AddThreadNotice(ThreadNotice);
  // From here on the engine's own reads and binds of the current instance go through this
  // library's slot.
  exSetInstanceSlot(SlotGet, SlotSet);
}

// Takes things down before what they rely on: the engine lets go of the slot functions and the
// thread notice is removed before the slot index is freed, so neither can use a freed index.
void CoreModuleDetach() {
  RemovePlayerDebugLink();
  exSetInstanceSlot(nullptr, nullptr);
  platform::RemoveThreadNotice(ThreadNotice);
  if (g_core.tlsIndex != TLS_OUT_OF_INDEXES) TlsFree(g_core.tlsIndex);
  // Back to the unattached state, so that a later attach allocates a new slot.
  g_core.tlsIndex = TLS_OUT_OF_INDEXES;
  g_core.fallback = nullptr;
}

HMODULE CoreModuleHandle() { return g_core.module; }

void CoreBindInstance(PlayerInstance* player) { exBindInstance(player); }

// Null when nothing is bound to the calling thread. The cast relies on only player instances ever
// being bound.
PlayerInstance* CurrentPlayerInstance() { return static_cast<PlayerInstance*>(SlotGet()); }

INT32 CoreCreateInstance(CoreInstance** out) {
  if (!out) return 0;
  *out = nullptr;
  auto* self = static_cast<CoreInstance*>(platform::LowAlloc(sizeof(CoreInstance)));
  if (!self) return 0;
  // No constructor runs on this raw block. Zeroing makes `player` and `site` null before
  // PlayerInstance::Create is handed the half-built object.
  std::memset(static_cast<void*>(self), 0, sizeof *self);
  self->vtbl = CoreInstance::Methods();
  // This first reference belongs to the caller of the create call; one Release gives it up and
  // frees the object.
  self->refCount = 1;
  // An object without its player instance would answer every call with
  // nothing: it is freed, and the host finds null as for any failure.
  self->player = PlayerInstance::Create(self);
  if (!self->player) {
    platform::LowFree(self);
    return 0;
  }
  *out = self;
  return 0;
}

// Answers IID_IUnknown only, with a reference the caller must release. For any other identifier,
// or a null one, *out is left null.
HRESULT CoreInstance::QueryInterface(CoreInstance* self, const GUID* iid, void** out) {
  if (!out) return E_NOINTERFACE;
  *out = nullptr;
  if (iid && *iid == IID_IUnknown) {
    *out = self;
    AddRef(self);
    return S_OK;
  }
  return E_NOINTERFACE;
}

UINT32 CoreInstance::AddRef(CoreInstance* self) { return static_cast<UINT32>(++self->refCount); }

UINT32 CoreInstance::Release(CoreInstance* self) {
  INT32 n = --self->refCount;
  // Every release unbinds the calling thread, not just the last; the next operation binds its
  // player again.
  CoreBindInstance(nullptr);
  if (n != 0) return static_cast<UINT32>(n);
  if (PlayerInstance* p = self->player) {
    // A release without a stop stops first: the view and the content go
    // while the services they use still exist.
    if (p->GetView()) Stop(self);
    // Bound again because the player's own teardown needs it as the current instance; the unbind
    // after it keeps the slot from naming a player that may be gone.
    CoreBindInstance(p);
    p->vtbl->Release(p);
    self->player = nullptr;
  }
  CoreBindInstance(nullptr);
  PlayerCloseTraceLog();
  platform::LowFree(self);
  return 0;
}

INT32 CoreInstance::GetVersion(CoreInstance*) { return 5; }

// Returns 21 for a missing or short block, 1 when there is no player or its Init fails, and
// otherwise 0 or the code of the error raised while starting.
INT32 CoreInstance::Start(CoreInstance* self, CoreStartBlock* block) {
  if (!block || block->size < kCoreStartMinSize) return 21;
  PlayerInstance* p = self->player;
  if (!p) return 1;
  // The player gets its site before Init, so the site is already known while the services are
  // being made.
  SetSite(self, block->site);
  CoreBindInstance(p);
  // A start while started closes the old content; the engine is made once.
  if (p->numServices < 1) {
    if (!p->Init(PlayerFactoryTable())) return 1;
  } else if (p->GetView()) {
    Stop(self);
  }
  return Guarded(p, TRUE, [&] {
    // Handed over a second time now that Init or Stop has run, and this time inside the guard,
    // where a raised error is caught and reported.
    SetSite(self, block->site);
    p->SetAppInstance(reinterpret_cast<void*>(static_cast<uintptr_t>(CoreModuleHandle())));
    HWND top = block->window;
    // Climbs to the outermost window: for a window C inside B inside A, `top` ends as A. A null
    // window stays null. GetParent also answers a popup's owner, so the climb crosses owners too.
    for (HWND up = top ? GetParent(top) : 0; up; up = GetParent(up)) top = up;
    PlayerSetWindowService(p, CoreModuleHandle(), block->palette, top);
    if (wave* w = p->GetWave()) w->Ops()->Control(w, 0, 0);
    if (inet* net = p->GetInet()) net->Ops()->SetBaseUrl(net, block->pageUrl);
    INT32 r = p->Ops()->Start(p, block);
    // A failure returned by the player is raised as an error, so it takes the same path as one
    // thrown deeper down: Guarded reports it with the content file as its message and returns its
    // code.
    if (r != 0) {
      exSetErrorMessage(block->contentFile);
      exThrow(r, exNoWhere);
    }
  });
}

// Also used by Start, for a restart, and by the last Release. The debug control is dropped even if
// the player was never started; errors while stopping are returned but not reported to the host.
INT32 CoreInstance::Stop(CoreInstance* self) {
  SetDebugControl(self, nullptr);
  PlayerInstance* p = self->player;
  if (!p || p->numServices < 1) return 0;
  return Guarded(p, FALSE, [&] {
    PlayerDeletePalette(p);
    PlayerDropStartRequests(p);
    p->Ops()->Stop(p);
  });
}

INT32 CoreInstance::Idle(CoreInstance* self) {
  PlayerInstance* p = self->player;
  if (!p || p->numServices < 1) return 0;
  return Guarded(p, TRUE, [&] {
    // Keys are read before the refresh, so the refresh works with their current state.
    if (osSupSvc* sup = p->GetOsSup()) sup->Ops()->ReadKeyState(sup);
    p->Ops()->Refresh(p);
  });
}

INT32 CoreInstance::WindowMessage(CoreInstance* self, WindowMessageBlock* block) {
  PlayerInstance* p = self->player;
  if (!p || !block) return 0;
  // Tested before the service count, so the menu opens even on a player that has not started.
  // `result` and `handled` keep whatever the host put there.
  if (block->message == WM_RBUTTONDOWN_) {
    // Each half is sign-extended, since a captured mouse can lie left of or above the window:
    // lParam 0x0032FFF6 gives x = -10 and y = 50.
    INT32 x = static_cast<INT16>(block->lParam & 0xFFFF);
    INT32 y = static_cast<INT16>(block->lParam >> 16);
    PlayerInstance::ShowContextMenu(p, x, y);
    return 0;
  }
  if (p->numServices < 1) return 0;
  // HasErrorService() is evaluated before Guarded is entered, so the player must be bound here
  // already or the question would be asked of another instance.
  CoreBindInstance(p);
  INT32 code = Guarded(p, HasErrorService(), [&] {
    block->result = 0;
    block->handled = PlayerHandleWindowMessage(p, block->window, block->message, block->wParam, block->lParam,
                                               &block->result);
  });
  // An error can leave the body before `handled` is assigned; clearing it stops the host from
  // reading a stale value as "handled".
  if (code != exErrNone) block->handled = 0;
  return code;
}

INT32 CoreInstance::Paint(CoreInstance* self, PaintBlock* block) {
  PlayerInstance* p = self->player;
  cvRender* view = ViewOf(p);
  if (!block || !view || !view->render) return 0;
  CoreBindInstance(p);
  rnPort* port = BackPortOf(view);
  if (!port) return 0;
  rnRender* device = view->render;
  // Bounds hold left, top, right, bottom: {10, 20, 330, 260} is 320 wide and 240 high.
  INT32 width = port->bounds[2] - port->bounds[0];
  INT32 height = port->bounds[3] - port->bounds[1];
  HDC dc = block->dc;
  BOOL got = FALSE;
  // A DC given by the host stays the host's; only one fetched here is released at the end.
  if (dc == 0) {
    dc = GetDC(block->window);
    got = TRUE;
  }
  port->vtbl->LockPixels(port);
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // a top-down image
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<uint16_t>(device->Ops()->GetScreenDepth(device));
  info.bmiHeader.biCompression = BI_RGB;
  // GDI works out the row length from width and depth, rounded up to 4 bytes, and not from this
  // size, so the port's rowBytes must agree with that. At 320 pixels of 32 bits a row is 1280
  // bytes, and 240 rows make 307200.
  info.bmiHeader.biSizeImage = static_cast<uint32_t>(port->rowBytes * height);
  info.bmiHeader.biXPelsPerMeter = 400;
  info.bmiHeader.biYPelsPerMeter = 400;
  // The whole port is scaled into the block's rectangle. The pixel address is read here, between
  // lock and unlock.
  StretchDIBits(dc, block->left, block->top, block->right - block->left, block->bottom - block->top, 0, 0,
                width, height, port->pixels, &info, DIB_RGB_COLORS, SRCCOPY);
  port->vtbl->UnlockPixels(port);
  // The back port entered above is left again, as UnlockFrame leaves it.
  device->Ops()->ExitBackPort(device);
  if (got) ReleaseDC(block->window, dc);
  return 0;
}

INT32 CoreInstance::Do(CoreInstance* self, const CHAR* command) {
  PlayerInstance* p = self->player;
  if (!p || p->numServices < 1) return 0;
  return Guarded(p, TRUE, [&] { p->Ops()->Do(p, command); });
}

INT32 CoreInstance::GetLoadState(CoreInstance* self, LoadStateBlock* block) {
  if (!block) return 0;
  // The answer for an unknown stream or one that is not a pull stream: a count large enough not to
  // hold the host back.
  block->count = 0x0FFFFFFF;
  PlayerInstance* p = self->player;
  if (!p) return 0;
  CoreBindInstance(p);
  InetStream* stream = PlayerFindStream(p, block->stream);
  if (!stream || !stream->IsPull()) return 0;
  block->count = stream->Ops()->WriteReady(stream);
  // A stalled stream still holds input it could not deliver. Feeding it no bytes lets it retry
  // with what it has, which may free room, so the count is asked for again.
  if (block->count != 0 || !stream->IsStalled()) return 0;
  return Guarded(p, TRUE, [&] {
    BOOL ok = PlayerFeedStream(stream, 0, nullptr, FALSE, FALSE);
    block->count = ok ? stream->Ops()->WriteReady(stream) : 0x0FFFFFFF;
  });
}

INT32 CoreInstance::StreamData(CoreInstance* self, StreamDataBlock* block) {
  if (!block || block->size < kStreamDataMinSize) return -1;
  // Set before the player is checked, so a host whose player is gone or not started is told the
  // stream is finished. A bad block returns -1 untouched.
  block->finished = 1;
  PlayerInstance* p = self->player;
  if (!p || p->numServices < 1) return 0;
  INT32 result = 0;
  INT32 code = Guarded(p, TRUE, [&] { result = PlayerStreamData(p, self, block); });
  // A raised error outranks the stream's own result, which keeps its initial 0 if the body was cut
  // short.
  return code != exErrNone ? code : result;
}

void CoreInstance::ReleaseStream(CoreInstance* self, UINT32 stream) {
  PlayerInstance* p = self->player;
  if (!p) return;
  CoreBindInstance(p);
  // An id that matches no stream is ignored, so the host may release one that has already gone.
  if (InetStream* s = PlayerFindStream(p, stream)) PlayerDropHostReference(s);
}

// Does nothing, but fills a slot of the method table so that the operations after it keep their
// positions.
void CoreInstance::NoOp(CoreInstance*, UINT32) {}

INT32 CoreInstance::SetDisplayBounds(CoreInstance* self, const INT32* bounds) {
  PlayerInstance* p = self->player;
  cvRender* view = ViewOf(p);
  if (!view || !bounds) return 0;
  return Guarded(p, TRUE, [&] { view->Ops()->SetDisplayBounds(view, bounds); });
}

INT32 CoreInstance::SetBounds(CoreInstance* self, const INT32* render, const INT32* display) {
  PlayerInstance* p = self->player;
  cvRender* view = ViewOf(p);
  if (!view || !render || !display) return 0;
  return Guarded(p, TRUE, [&] { view->Ops()->SetBounds(view, render, display); });
}

void CoreInstance::SetRect(CoreInstance* self, const INT32* rect) {
  PlayerInstance* p = self->player;
  if (!p || !p->screen || !rect) return;
  CoreBindInstance(p);
  PlayerSetScreenClip(p, rect);
}

void CoreInstance::SetWindow(CoreInstance* self, const WindowPlaceBlock* block) {
  PlayerInstance* p = self->player;
  if (!p || !block || p->numServices < 1) return;
  CoreBindInstance(p);
  PlayerPlaceWindow(p, block);
}

// Returns 1 with the back port entered and its pixels locked; the host must then pass the same
// block to UnlockFrame. A return of 0 leaves the block unfilled.
INT32 CoreInstance::LockFrame(CoreInstance* self, FrameLockBlock* block) {
  if (!block || block->size < kFrameLockMinSize) return 0;
  PlayerInstance* p = self->player;
  cvRender* view = ViewOf(p);
  if (!view || !view->render) return 0;
  CoreBindInstance(p);
  rnPort* port = BackPortOf(view);
  if (!port) return 0;
  // The port travels through the host as a 32-bit word, from which UnlockFrame rebuilds the
  // pointer.
  block->port = LowWord(port);
  block->bitsPerPixel = port->bytesPerPixel * 8;
  block->width = port->bounds[2] - port->bounds[0];
  block->height = port->bounds[3] - port->bounds[1];
  block->rowBytes = port->rowBytes;
  // Locked first, because the pixel address handed to the host is meant for use under the lock.
  port->vtbl->LockPixels(port);
  block->pixels = port->pixels.get();
  return 1;
}

// Undoes LockFrame in reverse: pixels unlocked, then the back port left.
void CoreInstance::UnlockFrame(CoreInstance* self, FrameLockBlock* block) {
  if (!block || block->size < kFrameLockMinSize) return;
  PlayerInstance* p = self->player;
  if (p) CoreBindInstance(p);
  if (block->port) {
    rnPort* port = FromLowWord<rnPort>(block->port);
    port->vtbl->UnlockPixels(port);
  }
  // Cleared so that the same block cannot unlock the port's pixels twice.
  block->port = 0;
  cvRender* view = ViewOf(p);
  if (view && view->render) view->render->Ops()->ExitBackPort(view->render);
}

void* CoreInstance::GetDebugControl(CoreInstance* self) {
  return self->player ? self->player->debugControl.get() : nullptr;
}

void CoreInstance::SetDebugControl(CoreInstance* self, void* control) {
  PlayerSetDebugControl(self->player, control);
}

INT32 CoreInstance::GetSingleStep(CoreInstance* self) { return self->player ? self->player->singleStep : 0; }

void CoreInstance::SetSingleStep(CoreInstance* self, INT32 step) {
  if (self->player) self->player->singleStep = step;
}

INT32 CoreInstance::SetSite(CoreInstance* self, IShellSite* site) {
  // Kept even when there is no player to pass it on to.
  self->site = site;
  PlayerInstance* p = self->player;
  if (!p) return 0;
  CoreBindInstance(p);
  return p->Ops()->SetSite(p, site);
}

INT32 CoreInstance::InputEvent(CoreInstance* self, frEvent* event) {
  if (!event || event->size < kInputEventMinSize) return 4;
  PlayerInstance* p = self->player;
  if (!p) return 0;
  // As with the right button in WindowMessage, the menu comes before the service count and so
  // works on a player that has not started.
  if (event->type == frCLICK_ && (event->modifiers & kCommandModifiers) == kCommandModifiers) {
    PlayerInstance::ShowContextMenu(p, event->mouseX, event->mouseY);
    return 0;
  }
  if (p->numServices < 1) return 0;
  CoreBindInstance(p);
  return Guarded(p, HasErrorService(), [&] { p->Ops()->HandleInput(p, 0, event); });
}

void CoreInstance::MenuCommand(CoreInstance* self, INT32 item) {
  PlayerInstance* p = self->player;
  if (item == 0 || !p) return;
  CoreBindInstance(p);
  p->Ops()->MenuCommand(p, item);
}

void CoreInstance::PauseSound(CoreInstance* self) {
  PlayerInstance* p = self->player;
  if (!p || p->numServices < 1) return;
  CoreBindInstance(p);
  // The operation returns nothing, so a raised error reaches the host only as a report.
  Guarded(p, HasErrorService(), [&] {
    if (wave* w = p->GetWave()) w->Ops()->Pause(w, nullptr);
  });
}

void CoreInstance::ResumeSound(CoreInstance* self) {
  PlayerInstance* p = self->player;
  if (!p || p->numServices < 1) return;
  CoreBindInstance(p);
  Guarded(p, HasErrorService(), [&] {
    if (wave* w = p->GetWave()) w->Ops()->Resume(w, nullptr);
  });
}

void CoreInstance::SeekStream(CoreInstance* self, const StreamSeekBlock* block) {
  PlayerInstance* p = self->player;
  if (!p || !block) return;
  CoreBindInstance(p);
  InetStream* stream = PlayerFindStream(p, block->stream);
  // Only pull streams can seek; others are ignored. The time is in milliseconds: the stream
  // reader's OnSeek turns 2500 into 2.5 seconds.
  if (stream && stream->IsPull()) stream->Ops()->OnSeek(stream, static_cast<INT32>(block->time));
}

// The initialisers are positional, so their order is the order of the host's slots. Swapping two
// with the same signature, such as PauseSound and ResumeSound, would still compile and send host
// calls to the wrong one. The table is built on the first call and shared by all objects.
const CoreInstanceMethods* CoreInstance::Methods() {
  static const CoreInstanceMethods* table = MakeStaticTable(CoreInstanceMethods{QueryInterface,
                                                                                AddRef,
                                                                                Release,
                                                                                GetVersion,
                                                                                Start,
                                                                                Stop,
                                                                                Idle,
                                                                                WindowMessage,
                                                                                Paint,
                                                                                Do,
                                                                                GetLoadState,
                                                                                StreamData,
                                                                                ReleaseStream,
                                                                                NoOp,
                                                                                SetDisplayBounds,
                                                                                SetBounds,
                                                                                SetRect,
                                                                                SetWindow,
                                                                                LockFrame,
                                                                                UnlockFrame,
                                                                                GetDebugControl,
                                                                                SetDebugControl,
                                                                                GetSingleStep,
                                                                                SetSingleStep,
                                                                                SetSite,
                                                                                InputEvent,
                                                                                MenuCommand,
                                                                                PauseSound,
                                                                                ResumeSound,
                                                                                SeekStream});
  return table;
}
