// The system's common dialogs in the shape the engine calls them. There is
// no screen: each dialog is recorded and answered from a queue a test
// fills (cancelled when it is empty).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <vector>

#include "platform/win/Gdi.h"

// ChooseColorA's flags.
constexpr uint32_t CC_RGBINIT = 0x00000001;  // start at rgbResult
constexpr uint32_t CC_FULLOPEN = 0x00000002;  // custom colour part opened

// The colour dialog's record: the fields the engine fills and reads.
struct CHOOSECOLORA {
  uint32_t lStructSize;
  HWND hwndOwner;
  COLORREF rgbResult;      // the starting colour in, the chosen one out
  COLORREF* lpCustColors;  // 16 custom colours, which the user may change
  uint32_t Flags;
};

// Nonzero when the user chose a colour (rgbResult holds it), 0 when the
// dialog was cancelled.
int32_t ChooseColorA(CHOOSECOLORA* dialog);

namespace platform {

// What a test answers the next colour dialog: chosen (with the colour and,
// when given, custom colours to leave in the record's array) or cancelled.
struct ColorDialogAnswer {
  bool ok;
  COLORREF color;
  bool setCustom;
  COLORREF custom[16];
};
void QueueColorDialogAnswer(const ColorDialogAnswer& answer);
// Each colour dialog shown, as the record stood when it opened.
struct ColorDialogShown {
  HWND owner;
  COLORREF start;
  uint32_t flags;
  COLORREF custom[16];
};
const std::vector<ColorDialogShown>& ColorDialogsShown();
void ClearColorDialogs();

}  // namespace platform

KEMRA_PLATFORM_API_END
