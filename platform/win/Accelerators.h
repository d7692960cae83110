// Accelerator tables: key combinations bound to command ids, made from an
// array of ACCEL entries or loaded from a module's ACCELERATORS resource,
// and the translation of key messages into WM_COMMAND through them.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstddef>
#include <cstdint>

#include "platform/win/Library.h"
#include "platform/win/User.h"

typedef uint32_t HACCEL;

// ACCEL flags.
constexpr uint8_t FVIRTKEY = 0x01;  // the key is a virtual key; without it a character
constexpr uint8_t FNOINVERT = 0x02;
constexpr uint8_t FSHIFT = 0x04;
constexpr uint8_t FCONTROL = 0x08;
constexpr uint8_t FALT = 0x10;

// One binding: flag byte, key word, command word (6 bytes).
struct ACCEL {
  uint8_t fVirt;
  uint16_t key;
  uint16_t cmd;
};
static_assert(sizeof(ACCEL) == 6, "ACCEL entries are 6 bytes");

// A table with a copy of the entries; 0 for none or a count below 1.
HACCEL CreateAcceleratorTableA(const ACCEL* entries, int32_t count);
// The ACCELERATORS resource `name` of the module (0: the calling module);
// loading one resource again answers the same table. 0 when there is none.
HACCEL LoadAcceleratorsA(HMODULE module, const char* name);
// Copies up to `count` entries and answers the number copied; with a null
// array the number of entries in the table. 0 for an unknown table.
int32_t CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int32_t count);
// Ends a table (a loaded one after as many destroys as loads). Nonzero on success.
int32_t DestroyAcceleratorTable(HACCEL table);
// When the key message matches an entry of the table: a virtual-key entry
// matches WM_KEYDOWN or WM_SYSKEYDOWN of its key with exactly its Shift,
// Ctrl and Alt state; a character entry matches WM_CHAR (WM_SYSCHAR with
// FALT) of its character. A match sends the window WM_COMMAND with the
// command in the low word and 1 in the high word of wParam (lParam 0) and
// answers nonzero; when the command is an item of the window's menu bar,
// WM_INITMENU and WM_INITMENUPOPUP come first and a greyed item sends no
// command. A disabled window takes the key without a command. 0 when
// nothing matched.
int32_t TranslateAcceleratorA(HWND window, HACCEL table, const MSG* msg);

namespace platform {

// A table from the bytes of an ACCELERATORS resource: 8-byte entries (flag
// word, key word, command word, a zero word), the last marked by 0x80 in its
// flags; 0 when they hold no whole entry. LoadAcceleratorsA reads through it.
HACCEL AcceleratorsFromResource(const uint8_t* data, size_t size);

}  // namespace platform

KEMRA_PLATFORM_API_END
