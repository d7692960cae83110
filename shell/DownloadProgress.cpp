// The bar's geometry: W = the rectangle's width; W < 106 gives (W - 6) / 5
// segments of 5 pixels, a wider one 20. From the rectangle's left and
// bottom: a black box [0, 5s + 7) x [-16, +1), the text in
// [5s + 9, right + 2) x [-16, -1), a green frame around [1, 5s + 4) x
// [-15, -1), and block k filling [3 + 5k, 7 + 5k) x [-13, -2).
#include "shell/DownloadProgress.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "platform/win/Library.h"
#include "platform/win/Resources.h"
#include "shell/ShellObject.h"

namespace {

constexpr INT32 kSegmentPixels = 5;
constexpr INT32 kMostSegments = 100 / kSegmentPixels;
constexpr INT32 kFullWidth = 106;  // from here on the bar has all its segments

// String 2 of the shell's own strings, read on first use.
const CHAR* ProgressText() {
  static CHAR text[128];
  static std::once_flag once;
  std::call_once(once, [] { LoadStringA(platform::OwnModule(), shellTextDownloading, text, sizeof text); });
  return text;
}

}  // namespace

void DrawDownloadProgress(HDC dc, const RECT* rect, INT32 percent) {
  if (!rect) return;
  const int64_t width = int64_t{rect->right} - rect->left;
  const INT32 segments =
      width < kFullWidth ? static_cast<INT32>((width - 6) / kSegmentPixels) : kMostSegments;
  if (segments <= 0) return;
  const INT32 left = rect->left, bottom = rect->bottom;
  const INT32 barRight = left + kSegmentPixels * segments;

  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  const RECT box{left, bottom - 16, barRight + 7, bottom + 1};
  FillRect(dc, &box, black);
  DeleteObject(black);

  const COLORREF oldText = SetTextColor(dc, PALETTERGB(0, 0xFF, 0));
  const COLORREF oldBack = SetBkColor(dc, RGB(0, 0, 0));
  RECT textRect{barRight + 9, bottom - 16, rect->right + 2, bottom - 1};
  DrawTextA(dc, ProgressText(), -1, &textRect, DT_SINGLELINE | DT_BOTTOM);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);

  HPEN green = CreatePen(PS_SOLID, 1, RGB(0, 0xFF, 0));
  const HGDIOBJ oldPen = SelectObject(dc, green);
  const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, left + 1, bottom - 15, barRight + 4, bottom - 1);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(green);

  // A progress past its maximum never draws blocks beyond the frame.
  const INT32 blocks = std::clamp(percent, 0, 100) * segments / 100;
  HBRUSH fill = CreateSolidBrush(RGB(0, 0xFF, 0));
  for (INT32 k = 0; k < blocks; ++k) {
    const RECT block{left + 3 + kSegmentPixels * k, bottom - 13, left + 7 + kSegmentPixels * k, bottom - 2};
    FillRect(dc, &block, fill);
  }
  DeleteObject(fill);
}
