// The colour-table service (13): HSV to RGB in single floats, RGB to HSV in
// truncating integers, the system colour dialog with the process's custom
// colours, and its factory.
#include "core/render/ctab.h"

#include <algorithm>

#include "core/kernel/osWinSvc.h"
#include "core/kernel/spInstance.h"
#include "platform/win/CommonDialogs.h"

namespace {

// The 16 custom colours (0x00BBGGRR) that every colour dialog of the process
// shows and the user may change; they start white and keep the user's changes
// from one dialog to the next.
COLORREF ctabCustomColours[16] = {
    0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
    0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
};

// A component (1.0 full) times 255 as a byte: rounded toward zero to 32 bits,
// then its low byte, as the 32-bit machine stores it. Saturations and values
// beyond 0 to 100 give components outside 0 to 1; NaN and products beyond
// the 32-bit range give 0x80000000 (low byte 0) as the x86 conversion does,
// where converting them would be undefined in C++.
UINT8 ctabComponentByte(REAL component) {
  REAL scaled = component * 255.0f;
  if (!(scaled >= -2147483648.0f && scaled < 2147483648.0f)) return 0;
  return static_cast<UINT8>(static_cast<UINT32>(static_cast<INT32>(scaled)));
}

}  // namespace

BOOL ctab::ChooseColor(ctab* self, ctColor* colour) {
  spInstance* host = spService::GetInst(self);
  osWinSvc* windows = host ? host->GetOsWin() : nullptr;
  if (!windows) return 0;
  CHOOSECOLORA dialog{};
  dialog.lStructSize = sizeof(dialog);  // the record's natural size here, not the 20 bytes of 32-bit Windows
  dialog.hwndOwner = windows->Ops()->GetFrameWindow(windows);
  dialog.rgbResult = RGB(colour->red, colour->green, colour->blue);
  dialog.lpCustColors = ctabCustomColours;
  dialog.Flags = CC_FULLOPEN | CC_RGBINIT;
  if (!ChooseColorA(&dialog)) return 0;
  colour->red = GetRValue(dialog.rgbResult);
  colour->green = GetGValue(dialog.rgbResult);
  colour->blue = GetBValue(dialog.rgbResult);
  return 1;
}

void ctab::HsvToRgb(ctab*, INT32 hue, INT32 saturation, INT32 value, UINT8* out) {
  if (saturation == 0) {
    // Grey; the product wraps in 32 bits and the low byte is stored.
    UINT8 grey = static_cast<UINT8>(static_cast<INT32>(static_cast<UINT32>(value) * 255u) / 100);
    out[0] = out[1] = out[2] = grey;
    return;
  }
  INT32 degrees = hue % 360;  // the sign of hue
  // A negative hue lies in no sector and writes nothing: out keeps what it
  // held and the caller learns nothing of it. Doubtful, but that is how the
  // service answers; callers pass hues from 0 up. Truncating the fraction of
  // 60 toward zero would put -1 to -59 degrees into sector 0 with a negative
  // fraction, whose components wrap to arbitrary bytes: being negative hues,
  // they write nothing too.
  if (degrees < 0) return;
  REAL s = static_cast<REAL>(saturation) * 0.01f;
  REAL v = static_cast<REAL>(value) * 0.01f;
  REAL x = static_cast<REAL>(degrees) / 60.0f;
  INT32 sector = static_cast<INT32>(x);
  REAL f = x - static_cast<REAL>(sector);
  REAL p = v * (1.0f - s);
  REAL q = v * (1.0f - f * s);
  REAL t = v * (1.0f - (1.0f - f) * s);
  // clang-format off
  REAL red, green, blue;
  switch (sector) {
    //       red        green      blue
    case 0:  red = v;   green = t; blue = p; break;
    case 1:  red = q;   green = v; blue = p; break;
    case 2:  red = p;   green = v; blue = t; break;
    case 3:  red = p;   green = q; blue = v; break;
    case 4:  red = t;   green = p; blue = v; break;
    default: red = v;   green = p; blue = q; break;  // 5: degrees is below 360
  }
  // clang-format on
  out[0] = ctabComponentByte(red);
  out[1] = ctabComponentByte(green);
  out[2] = ctabComponentByte(blue);
}

void ctab::RgbToHsv(ctab*, const UINT8* rgb, INT32* hue, INT32* saturation, INT32* value) {
  INT32 red = rgb[0], green = rgb[1], blue = rgb[2];
  INT32 max = std::max({red, green, blue});
  INT32 min = std::min({red, green, blue});
  INT32 s = max != 0 ? (max - min) * 100 / max : 0;
  INT32 h = 0;
  if (s != 0) {
    INT32 d = max - min;  // above 0, since s is
    if (red == max)
      h = (green - blue) * 60 / d;
    else if (green == max)
      h = (blue - red) * 60 / d + 120;
    else
      h = (red - green) * 60 / d + 240;
    if (h < 0) h += 360;
  }
  *hue = h;
  *saturation = s;
  *value = max * 100 / 255;
}

// Picture files cannot be read yet, so no name is a palette picture: FALSE,
// and out is left as it was.
BOOL ctab::ReadPalettePicture(ctab*, const CHAR*, void*) { return FALSE; }

const ctabMethods* ctab::Methods() {
  static const ctabMethods* table = [] {
    ctabMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.ChooseColor = ChooseColor;
    m.HsvToRgb = HsvToRgb;
    m.RgbToHsv = RgbToHsv;
    m.ReadPalettePicture = ReadPalettePicture;
    return MakeStaticTable(m);
  }();
  return table;
}

INT32 CreateCtab(spInstance* host, void** out) {
  *out = NewService(host, sizeof(ctab), ctab::Methods());  // one reference
  return 0;
}
