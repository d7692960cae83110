// The colour-table service (service 13, authoring configuration only):
// conversions between RGB and HSV, the system colour dialog, and the colour
// table of a palette picture.
#pragma once

#include "core/kernel/spService.h"
#include "core/render/ctColor.h"

struct ctab;

// The operations after the 18 of spService, in slot order. Colours in and
// out of the conversions are three bytes, red, green, blue (a ctColor's first
// three bytes, so a ctColor may be passed; its alpha is neither read nor
// written). Hue is in degrees, saturation and value in percent.
struct ctabMethods : spServiceMethods {
  BOOL (*ChooseColor)(ctab* self, ctColor* colour);                                             // 18
  void (*HsvToRgb)(ctab* self, INT32 hue, INT32 saturation, INT32 value, UINT8* out);           // 19
  void (*RgbToHsv)(ctab* self, const UINT8* rgb, INT32* hue, INT32* saturation, INT32* value);  // 20
  BOOL (*ReadPalettePicture)(ctab* self, const CHAR* name, void* out);                          // 21
};
static_assert(sizeof(ctabMethods) == 22 * 8);
SP_SLOT_LIST(ctabMethods, spServiceMethods, ChooseColor, HsvToRgb, RgbToHsv, ReadPalettePicture);

// 12 bytes in the host's pool: the service's fields only.
struct ctab : spService {
  const ctabMethods* Ops() const { return static_cast<const ctabMethods*>(vtbl.get()); }

  // The system colour dialog, fully opened, owned by the main window of the
  // host's window-system service and starting at the colour's red, green and
  // blue; the 16 custom colours are one array for the whole process that
  // starts all white and keeps what the user made of it. On OK the colour's
  // red, green and blue become the chosen ones (alpha stays) and the answer
  // is 1; cancelled, or without a window-system service, 0 and the colour is
  // unchanged.
  static BOOL ChooseColor(ctab* self, ctColor* colour);
  // Writes the three bytes of the colour of hue (degrees, any multiple of
  // 360 apart is the same), saturation and value (percent).
  static void HsvToRgb(ctab* self, INT32 hue, INT32 saturation, INT32 value, UINT8* out);
  // The hue (0 to 359), saturation and value (percent) of three bytes, in
  // integers, truncated.
  static void RgbToHsv(ctab* self, const UINT8* rgb, INT32* hue, INT32* saturation, INT32* value);
  // The colour table of an 8-bit picture file; FALSE while no picture
  // reader exists.
  static BOOL ReadPalettePicture(ctab* self, const CHAR* name, void* out);

  static const ctabMethods* Methods();
};
static_assert(sizeof(ctab) == 12);

// The factory of service 13: always succeeds and answers 0.
INT32 CreateCtab(spInstance* host, void** out);
