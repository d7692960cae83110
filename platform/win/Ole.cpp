// The few functions of the embedding interfaces: storage media and colours.
#include "platform/win/Ole.h"

#include "platform/win/GlobalMemory.h"

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  switch (medium->tymed) {
    case TYMED_HGLOBAL:
      if (medium->hGlobal) GlobalFree(medium->hGlobal);
      break;
    case TYMED_FILE:
      CoTaskMemFree(medium->lpszFileName);
      break;
    case TYMED_ISTREAM:
      if (medium->pstm) medium->pstm->Release();
      break;
    default:
      break;
  }
  if (medium->pUnkForRelease) medium->pUnkForRelease->Release();
  medium->tymed = TYMED_NULL;
  medium->pstm = nullptr;
  medium->pUnkForRelease = nullptr;
}

namespace {

// The system colours a container's ambient colour may name (0x800000nn),
// 0x00BBGGRR, as the classic scheme has them.
constexpr COLORREF kSystemColours[] = {
    0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF,
    0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4, 0x808080, 0x808080, 0x000000, 0xC8D0D4,
    0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000, 0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0,
};

}  // namespace

HRESULT OleTranslateColor(OLE_COLOR color, HPALETTE, COLORREF* out) {
  const uint32_t kind = color >> 24;
  COLORREF rgb;
  if (kind == 0x80) {
    const uint32_t index = color & 0xFFFFFF;
    if (index >= sizeof kSystemColours / sizeof kSystemColours[0]) return E_INVALIDARG;
    rgb = kSystemColours[index];
  } else if (kind == 0 || kind == 1 || kind == 2) {
    rgb = color & 0xFFFFFF;  // a plain colour, a palette index or a palette-relative colour
  } else {
    return E_INVALIDARG;
  }
  if (out) *out = rgb;
  return S_OK;
}
