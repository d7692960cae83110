// The event record the render view hands to the geometry under the mouse or
// with the focus (Geometry::OnEvent's event word points at one), and its
// event types. The window systems of the tools and the player build these
// records; the values are shared with them and with scripts.
#pragma once

#include <cstddef>

#include "core/kernel/piCom.h"

// The event types (frEventType, a 32-bit word).
enum frEventType : INT32 {
  frNULL = 0,
  frKEY = 1,
  frMENU = 2,
  frMENUINIT = 3,
  frUPDATE = 4,
  frCLICK = 5,
  frUNCLICK = 6,
  frDRAG = 7,
  frDOUBLE = 8,
  frROLLOVER = 9,
  frIDLE = 10,
  frNOTIFY = 11,
  frTIP = 12,
  frOPENDOCUMENT = 13,
  frSUSPEND = 14,
  frRESUME = 15,
  frSELECT = 16,
  frENTER_TOOL = 17,
  frEXIT_TOOL = 18,
  frDROP_DRAG = 19,
  frDROP_EXIT = 20,
  frDROP = 21,
  frKEYUP = 22,
  frDRAG_WINDOW = 23,
  frDROP_WINDOW = 24,
  frLAST = -1,
};

// One event (36 bytes).
struct frEvent {
  UINT32 size;       // 0 in the events the window systems build
  INT32 type;        // frEventType
  UINT32 value;      // key value, command id, or a pointer, by type
  UINT32 modifiers;  // modifier bits, 0 when none
  INT16 mouseX;      // mouse point in the coordinates of the view's window
  INT16 mouseY;
  UINT32 osEvent[4];  // the window message: window, message, wParam, lParam
};
static_assert(sizeof(frEvent) == 36);
static_assert(offsetof(frEvent, type) == 4 && offsetof(frEvent, value) == 8 &&
              offsetof(frEvent, modifiers) == 12 && offsetof(frEvent, mouseX) == 16 &&
              offsetof(frEvent, mouseY) == 18 && offsetof(frEvent, osEvent) == 20);
