// The framework window object as the window-system service reaches it: a
// stand-in that declares only what the service calls of a window (its tag,
// Move, Close, Activate, Draw and the floating palette's pin) and keeps its
// platform window record. The framework's window classes replace it; until
// then it records each call, so the program and its tests see what the
// service told its windows.
#pragma once

#include "core/kernel/piCom.h"

struct frWindow;
struct osDevice;
struct osPlatformWindow;
struct Pool;

// Class tags: four characters in memory order ('Edit' is 0x74696445).
constexpr UINT32 MakeTag(const char (&t)[5]) {
  return static_cast<UINT32>(static_cast<UINT8>(t[0])) | static_cast<UINT32>(static_cast<UINT8>(t[1])) << 8 |
         static_cast<UINT32>(static_cast<UINT8>(t[2])) << 16 |
         static_cast<UINT32>(static_cast<UINT8>(t[3])) << 24;
}
constexpr UINT32 kTagEdit = MakeTag("Edit");
constexpr UINT32 kTagFrame = MakeTag("Fram");
constexpr UINT32 kTagAuth = MakeTag("Auth");

struct frWindowMethods {
  UINT32 (*GetTag)(frWindow* self);
  // The window's new client rectangle (left, top, right, bottom) after a
  // native move or resize; the window updates its scroll bars.
  void (*Move)(frWindow* self, const INT32* rect);
  void (*Close)(frWindow* self);
  void (*Activate)(frWindow* self);
  // Draws the window and its views into the port.
  void (*Draw)(frWindow* self, osDevice* port);
  // A click on a floating palette's pin box: flips the pinned flag.
  void (*Pin)(frWindow* self);
};
static_assert(sizeof(frWindowMethods) == 6 * 8);

// The stand-in's data, in the host's pool. The counters are what it saw.
struct frWindow {
  ptr32<const frWindowMethods> vtbl;
  ptr32<osPlatformWindow> platformWindow;  // set by CreatePlatformWindow
  UINT32 tag;
  BOOL pinned;
  INT32 moves;
  INT32 movedTo[4];
  INT32 closes;
  INT32 activations;
  INT32 draws;
  INT32 pins;

  static const frWindowMethods* Methods();
};
static_assert(sizeof(frWindow) == 52);

// A new stand-in window of the tag from the pool (zeroed), or null.
frWindow* NewStandInWindow(Pool* pool, UINT32 tag);
// Releases the window's record (destroying its native window) and the window.
void DestroyStandInWindow(frWindow* window);
