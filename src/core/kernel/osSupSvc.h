// The support service (service 5): a snapshot of the keys taken once per
// tick in the engine's key codes, the mouse buttons and cursor position, the
// double-click test, the cursor shapes, and the program's strings and bitmap
// sizes. The application supplies it (CreateOsSupSvc, entered with
// SetService); the engine has no factory of its own for it.
#pragma once

#include <cstddef>

#include "core/kernel/spService.h"

struct osSupSvc;

// The engine's key codes. Special keys are K_KEY with one bit each,
// modifiers K_MODIFIER with one bit each, other keys K_VIRTUAL plus their
// virtual-key number; plain characters are their lower-case codes.
enum KeyVals : UINT32 {
  // clang-format off
  K_VIRTUAL  = 0x20000000,
  K_MODIFIER = 0x40000000,
  M_SHIFT    = 0x40000001,
  M_OPTION   = 0x40000002,
  M_CONTROL  = 0x40000004,
  M_COMMAND  = 0x40000008,
  M_LBUTTON  = 0x40000010,
  K_KEY      = 0x80000000,
  K_BACK     = 0x80000001,
  K_TAB      = 0x80000002,
  K_RETURN   = 0x80000004,
  K_ESCAPE   = 0x80000008,
  K_PREV     = 0x80000010,
  K_NEXT     = 0x80000020,
  K_END      = 0x80000040,
  K_HOME     = 0x80000080,
  K_LEFT     = 0x80000100,
  K_UP       = 0x80000200,
  K_RIGHT    = 0x80000400,
  K_DOWN     = 0x80000800,
  K_INSERT   = 0x80001000,
  K_DELETE   = 0x80002000,
  K_F1       = 0x80004000,
  K_F2       = 0x80008000,
  K_F3       = 0x80010000,
  K_F4       = 0x80020000,
  K_F5       = 0x80040000,
  K_F6       = 0x80080000,
  K_F7       = 0x80100000,
  K_F8       = 0x80200000,
  K_F9       = 0x80400000,
  K_F10      = 0x80800000,
  K_F11      = 0x81000000,
  K_F12      = 0x82000000,
  // clang-format on
};

// The operations after the 18 of spService, in slot order.
struct osSupSvcMethods : spServiceMethods {
  BOOL (*IsKeyDown)(osSupSvc* self, INT32 key);
  BOOL (*IsKeyDownNow)(osSupSvc* self, INT32 key);
  UINT32 (*GetKeys)(osSupSvc* self, UINT32* special, UINT32* modifier);
  UINT32 (*GetPreviousKeys)(osSupSvc* self, UINT32* special, UINT32* modifier);
  void (*ReadKeyState)(osSupSvc* self);
  void (*PressKey)(osSupSvc* self, INT32 key);
  UINT32 (*KeyCode)(osSupSvc* self, INT32 key);
  INT32 (*VirtualKeyOf)(osSupSvc* self, UINT32 code);
  BOOL (*IsShiftDown)(osSupSvc* self);
  BOOL (*IsControlDown)(osSupSvc* self);
  BOOL (*IsAltDown)(osSupSvc* self);
  BOOL (*IsMouseButtonDown)(osSupSvc* self);
  BOOL (*IsPrimaryButtonDown)(osSupSvc* self);
  BOOL (*IsSecondaryButtonDown)(osSupSvc* self);
  void (*GetCursorPosition)(osSupSvc* self, INT32* point);
  BOOL (*IsDoubleClick)(osSupSvc* self, REAL t, REAL t0, const INT32* p, const INT32* p0);
  void (*PlayDefaultSound)(osSupSvc* self);
  void (*SetCursorShape)(osSupSvc* self, INT32 shape);
  INT32 (*LoadString)(osSupSvc* self, UINT32 id, CHAR* buffer, INT32 length);
  void (*GetBitmapSize)(osSupSvc* self, UINT32 id, INT32* rect);
  BOOL (*WasCursorSet)(osSupSvc* self);
  void (*ClearCursorSet)(osSupSvc* self);
  void (*SetDragCursor)(osSupSvc* self, BOOL copy, const UINT32* pair);
};
SP_SLOT_LIST(osSupSvcMethods, spServiceMethods, IsKeyDown, IsKeyDownNow, GetKeys, GetPreviousKeys,
             ReadKeyState, PressKey, KeyCode, VirtualKeyOf, IsShiftDown, IsControlDown, IsAltDown,
             IsMouseButtonDown, IsPrimaryButtonDown, IsSecondaryButtonDown, GetCursorPosition, IsDoubleClick,
             PlayDefaultSound, SetCursorShape, LoadString, GetBitmapSize, WasCursorSet, ClearCursorSet,
             SetDragCursor);
static_assert(sizeof(osSupSvcMethods) == (spServiceNumMethods + 23) * 8);

// 304 bytes in the host's pool.
struct osSupSvc {
  ptr32<const osSupSvcMethods> vtbl;
  UINT32 refCount;
  ptr32<IKemraComponent> component;
  UINT32 special;      // the current snapshot: special-key bits (K_KEY taken off),
  UINT32 modifier;     // modifier bits (K_MODIFIER taken off)
  UINT32 key;          // and the key's code
  UINT32 lastSpecial;  // the same three of the previous snapshot
  UINT32 lastModifier;
  UINT32 lastKey;
  UINT8 keyState[256];  // the snapshot of every virtual key: top bit down, low bit toggled
  BOOL cursorSet;       // raised by every SetCursorShape
  INT32 cursorShape;    // the current shape
  INT32 cursorLock;     // while above 0, SetCursorShape keeps the current shape

  spService* AsService() { return reinterpret_cast<spService*>(this); }
  const osSupSvcMethods* Ops() const { return vtbl; }

  // The snapshot's pressed bit of the key (its number modulo 256).
  static BOOL IsKeyDown(osSupSvc* self, INT32 key);
  static BOOL IsKeyDownNow(osSupSvc* self, INT32 key);
  // The key word; the special and modifier words through the pointers given.
  static UINT32 GetKeys(osSupSvc* self, UINT32* special, UINT32* modifier);
  static UINT32 GetPreviousKeys(osSupSvc* self, UINT32* special, UINT32* modifier);
  // The current words become the previous ones and a new snapshot is read;
  // when the keyboard cannot be read the current words stay clear.
  static void ReadKeyState(osSupSvc* self);
  // Marks the key (number modulo 256) pressed and merges its code.
  static void PressKey(osSupSvc* self, INT32 key);
  // The code of a virtual key; 0 for none and for numbers outside 0 to 127.
  static UINT32 KeyCode(osSupSvc* self, INT32 key);
  // The first virtual key whose code equals the code's low byte, else 0.
  static INT32 VirtualKeyOf(osSupSvc* self, UINT32 code);
  static BOOL IsShiftDown(osSupSvc* self);
  static BOOL IsControlDown(osSupSvc* self);
  static BOOL IsAltDown(osSupSvc* self);
  // Answers as IsSecondaryButtonDown.
  static BOOL IsMouseButtonDown(osSupSvc* self);
  static BOOL IsPrimaryButtonDown(osSupSvc* self);
  static BOOL IsSecondaryButtonDown(osSupSvc* self);
  // The cursor in screen coordinates into point[0], point[1].
  static void GetCursorPosition(osSupSvc* self, INT32* point);
  // Clicks at t and t0 (seconds) and points p and p0 (x, y) make a double
  // click when they lie within the system's double-click width, height and time.
  static BOOL IsDoubleClick(osSupSvc* self, REAL t, REAL t0, const INT32* p, const INT32* p0);
  // The system's default sound, played synchronously.
  static void PlayDefaultSound(osSupSvc* self);
  static void SetCursorShape(osSupSvc* self, INT32 shape);
  // String id of the program into buffer (length bytes, always terminated
  // when length is positive); answers the characters copied.
  static INT32 LoadString(osSupSvc* self, UINT32 id, CHAR* buffer, INT32 length);
  // (0, 0, width, height) of the program's bitmap id into rect; all zero
  // when the program has no such bitmap.
  static void GetBitmapSize(osSupSvc* self, UINT32 id, INT32* rect);
  static BOOL WasCursorSet(osSupSvc* self);
  static void ClearCursorSet(osSupSvc* self);
  // Shape 5 for a move; for a copy 6 when the pair's two values are equal,
  // else 7.
  static void SetDragCursor(osSupSvc* self, BOOL copy, const UINT32* pair);

  static const osSupSvcMethods* Methods();
};
static_assert(sizeof(osSupSvc) == 304);
static_assert(offsetof(osSupSvc, special) == 12);
static_assert(offsetof(osSupSvc, lastSpecial) == 24);
static_assert(offsetof(osSupSvc, keyState) == 36);
static_assert(offsetof(osSupSvc, cursorSet) == 292);
static_assert(offsetof(osSupSvc, cursorLock) == 300);

// The application's factory of service 5: stores the new service (one
// reference, an empty snapshot, no shape, unlocked) in *out and answers 0.
INT32 CreateOsSupSvc(spInstance* host, void** out);
