// The core instance object: the thin host-facing wrapper a shell drives
// through 30 operations (CoreBlocks.h). Each operation makes its player
// instance the thread's current engine instance, arms an engine error frame,
// forwards to the player instance, the render view or the sound service, and
// turns a raised engine error into a report to the host and a returned code.
// The object lives in low memory: its first word names its method table.
#pragma once

#include "platform/win/Library.h"
#include "player/CoreBlocks.h"
#include "player/PlayerInstance.h"

struct CoreInstance {
  ptr32<const CoreInstanceMethods> vtbl;
  INT32 refCount;
  ptr32<PlayerInstance> player;
  ptr32<IShellSite> site;  // the site last handed to SetSite (not counted here)

  static HRESULT QueryInterface(CoreInstance* self, const GUID* iid, void** out);
  static UINT32 AddRef(CoreInstance* self);
  static UINT32 Release(CoreInstance* self);
  static INT32 GetVersion(CoreInstance* self);
  static INT32 Start(CoreInstance* self, CoreStartBlock* block);
  static INT32 Stop(CoreInstance* self);
  static INT32 Idle(CoreInstance* self);
  static INT32 WindowMessage(CoreInstance* self, WindowMessageBlock* block);
  static INT32 Paint(CoreInstance* self, PaintBlock* block);
  static INT32 Do(CoreInstance* self, const CHAR* command);
  static INT32 GetLoadState(CoreInstance* self, LoadStateBlock* block);
  static INT32 StreamData(CoreInstance* self, StreamDataBlock* block);
  static void ReleaseStream(CoreInstance* self, UINT32 stream);
  static void NoOp(CoreInstance* self, UINT32 word);
  static INT32 SetDisplayBounds(CoreInstance* self, const INT32* bounds);
  static INT32 SetBounds(CoreInstance* self, const INT32* render, const INT32* display);
  static void SetRect(CoreInstance* self, const INT32* rect);
  static void SetWindow(CoreInstance* self, const WindowPlaceBlock* block);
  static INT32 LockFrame(CoreInstance* self, FrameLockBlock* block);
  static void UnlockFrame(CoreInstance* self, FrameLockBlock* block);
  static void* GetDebugControl(CoreInstance* self);
  static void SetDebugControl(CoreInstance* self, void* control);
  static INT32 GetSingleStep(CoreInstance* self);
  static void SetSingleStep(CoreInstance* self, INT32 step);
  static INT32 SetSite(CoreInstance* self, IShellSite* site);
  static INT32 InputEvent(CoreInstance* self, frEvent* event);
  static void MenuCommand(CoreInstance* self, INT32 item);
  static void PauseSound(CoreInstance* self);
  static void ResumeSound(CoreInstance* self);
  static void SeekStream(CoreInstance* self, const StreamSeekBlock* block);

  static const CoreInstanceMethods* Methods();
};
static_assert(sizeof(CoreInstance) == 16);

// The library's state, one per loaded core: its module handle (the instance
// handle of its own resources) and the current-instance slot. The library's
// create export attaches (again: the module handle is kept, the slot made
// once), its unload detaches; a program that carries the core in itself
// attaches with module 0.
void CoreModuleAttach(HMODULE module);
void CoreModuleDetach();
HMODULE CoreModuleHandle();
// Makes the player instance the calling thread's current instance (its
// thread-local slot, or the fallback pointer when there is no slot).
void CoreBindInstance(PlayerInstance* player);

// KemraCreateInstance's body: always 0; *out receives the object or null.
// The player's configuration must be installed (InstallPlayerConfiguration,
// the program's or the library's composition root).
INT32 CoreCreateInstance(CoreInstance** out);
