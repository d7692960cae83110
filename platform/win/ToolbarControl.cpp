// The toolbar "ToolbarWindow32" and its tool tip window (BarControls.h):
// buttons and image cells in a state record behind the window's extra
// word, the press that sends the command, the hot item with its notices and
// tip, the drawing, and the driver's view.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/win/BarControls.h"
#include "platform/win/Bitmaps.h"
#include "platform/win/CommonControlsShared.h"
#include "platform/win/ControlDrawing.h"
#include "platform/win/Input.h"
#include "platform/win/Resources.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace platform {
namespace {

constexpr int32_t kRowLeft = 4;  // the first button's left edge
constexpr int32_t kRowTop = 2;   // the row's top edge
// A separator's width when its record asks for none; see ItemWidth.
constexpr int32_t kSeparatorWidth = 8;
// Compared with cell pixels whose top byte AddBitmap has cleared, so this value must have a clear
// top byte too.
constexpr uint32_t kTransparent = 0xC0C0C0;  // image pixels that show the face
// The timer runs while an item is hot: SetHot starts and stops it, and WM_TIMER looks up where the
// pointer is.
constexpr uintptr_t kLeaveTimer = 1;
constexpr uint32_t kLeaveCheckMs = 100;
constexpr int32_t kTipBelowPointer = 20;
constexpr int32_t kTipPadding = 3;
// Bounds the button list and, in AddBitmap, the list of image cells as well.
constexpr size_t kMostButtons = 4096;
constexpr int32_t kMostCellSide = 256;

// A button as copied from the caller's TBBUTTON. For a button `image` is an index into
// ToolbarState::cells; for a separator it is the width in pixels.
struct ToolButton {
  int32_t image = 0;
  int32_t id = 0;
  uint8_t state = 0;
  uint8_t style = 0;
  uintptr_t data = 0;
};

// One toolbar's record. `pressed` and `hot` are positions in `buttons`, not command ids, so code
// that inserts or erases a button must shift or clear them in the same step.
struct ToolbarState {
  std::vector<ToolButton> buttons;
  std::vector<std::vector<uint32_t>> cells;  // each cellWidth x cellHeight, 0x00RRGGBB, top row first
  int32_t cellWidth = 16, cellHeight = 15;
  int32_t buttonWidth = 24, buttonHeight = 22;
  // Set from the button-down message until release, loss of capture, or the button being disabled
  // or deleted; it stays set while the pointer is dragged off the button.
  int32_t pressed = -1;  // the button held under a press, or -1
  // The button under the pointer as last told to the told window, or -1. It changes through
  // SetHot, apart from the shifts when buttons are inserted or deleted.
  int32_t hot = -1;
  HWND told = 0;  // TB_SETPARENT's window, 0 for the parent
  HWND tip = 0;
  bool placing = false;  // inside our own placement, whose WM_SIZE is ours
};

ToolbarState* ToolbarStateOf(HWND window) { return ControlStateOf<ToolbarState>(window); }

uint32_t ToolbarStyle(HWND window) { return static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)); }

HWND ToldWindow(HWND window, const ToolbarState& s) { return s.told ? s.told : GetParent(window); }

// Separators are skipped, so one whose id equals a command's cannot hide the button. With
// duplicate ids the first button wins; -1 when none matches.
int32_t IndexOfCommand(const ToolbarState& s, WPARAM id) {
  for (size_t i = 0; i < s.buttons.size(); ++i)
    if (s.buttons[i].style != TBSTYLE_SEP &&
        static_cast<uint32_t>(s.buttons[i].id) == static_cast<uint32_t>(id))
      return static_cast<int32_t>(i);
  return -1;
}

// A separator with image 12 is 12 pixels wide; with image 0 or less it takes the default of 8.
int32_t ItemWidth(const ToolbarState& s, const ToolButton& b) {
  if (b.style & TBSTYLE_SEP) return b.image > 0 ? b.image : kSeparatorWidth;
  return s.buttonWidth;
}

// The items' client rectangles; hidden ones are empty at the point they
// would stand.
std::vector<RECT> ItemRects(const ToolbarState& s) {
  // One rectangle per button in the same order, so positions in the result match positions in
  // `buttons`. With the default sizes a button, a plain separator and a button span x 4 to 28, 28
  // to 36 and 36 to 60, with y from 2 to 24.
  std::vector<RECT> out;
  int32_t x = kRowLeft;
  for (const ToolButton& b : s.buttons) {
    if (b.state & TBSTATE_HIDDEN) {
      out.push_back(RECT{x, kRowTop, x, kRowTop});
      continue;
    }
    const int32_t w = ItemWidth(s, b);
    out.push_back(RECT{x, kRowTop, x + w, kRowTop + s.buttonHeight});
    x += w;
  }
  return out;
}

// The right and bottom edges lie outside, so a point on the border of two neighbours belongs to
// the right one alone, and the empty rectangle of a hidden button contains no point.
bool InsideRect(const RECT& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The index of the button under the client point, -1 - a separator's
// index, or -1 - the count.
int32_t ToolbarHitTest(const ToolbarState& s, int32_t x, int32_t y) {
  // A hit is 0 or more and anything else is negative. With three items, a separator at index 1
  // gives -2 and a miss gives -4; a separator at index 0 gives -1, so callers test the sign and
  // not for -1.
  const std::vector<RECT> rects = ItemRects(s);
  for (size_t i = 0; i < rects.size(); ++i) {
    if (!InsideRect(rects[i], x, y)) continue;
    const int32_t index = static_cast<int32_t>(i);
    return (s.buttons[i].style & TBSTYLE_SEP) ? -1 - index : index;
  }
  return -1 - static_cast<int32_t>(s.buttons.size());
}

// The tip window: a text in a frame, sized to it.
LRESULT TipProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCHITTEST:
      // The tip claims no point for itself, so the pointer over it still counts as being over the
      // window beneath.
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      // Reported as erased because WM_PAINT draws the framed box over the whole client area.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(window, &ps);
      if (dc) {
        RECT r{};
        GetClientRect(window, &r);
        DrawFramedBox(dc, r, GetSysColorBrush(COLOR_INFOBK), GetSysColor(COLOR_WINDOWFRAME));
        HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        const std::string text = ControlText(window);
        // One pixel of frame plus the padding; ShowTip sizes the window with the same margin on
        // both sides, so the two must change together.
        TextOutA(dc, kTipPadding + 1, kTipPadding + 1, text.c_str(), static_cast<int32_t>(text.size()));
        SelectObject(dc, old);
      }
      // Runs even when no device context was given, to pair with BeginPaint.
      EndPaint(window, &ps);
      return 0;
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

void HideTip(ToolbarState& s) {
  if (s.tip && IsWindowVisible(s.tip)) ShowWindow(s.tip, SW_HIDE);
}

// Asks the told window for the text of button `index` and shows it under
// the pointer; an empty answer shows nothing.
void ShowTip(HWND window, ToolbarState& s, int32_t index) {
  // There is no tip window unless the toolbar had TBSTYLE_TOOLTIPS when it was created.
  if (!s.tip) return;
  NMTTDISPINFOA ask{};
  ask.hdr =
      NMHDR{s.tip, static_cast<uintptr_t>(static_cast<uint32_t>(s.buttons[static_cast<size_t>(index)].id)),
            TTN_NEEDTEXTA};
  // The told window answers by filling in `ask` during the send. Three forms are read below: a
  // string resource id in lpszText, a pointer to text, or text written into szText. An untouched
  // record has a null lpszText and an empty szText, which ends as no tip.
  SendMessageA(ToldWindow(window, s), WM_NOTIFY, ask.hdr.idFrom, reinterpret_cast<LPARAM>(&ask));
  std::string text;
  if (ask.lpszText && IS_INTRESOURCE(ask.lpszText)) {
    // Zeroed first, so a missing module or a failed load leaves an empty text and the tip is
    // hidden.
    char loaded[256] = {};
    if (ask.hinst)
      LoadStringA(ask.hinst, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ask.lpszText)), loaded,
                  sizeof loaded);
    text = loaded;
  } else if (ask.lpszText && ask.lpszText != ask.szText) {
    text = ask.lpszText;
  } else {
    // The length is bounded by the buffer, since a handler may fill szText to the end without a
    // terminating null.
    text.assign(ask.szText, strnlen(ask.szText, sizeof ask.szText));
  }
  // The tip may still be showing the previous button's text, so it has to be hidden and not just
  // left alone.
  if (text.empty()) {
    HideTip(s);
    return;
  }
  SetWindowTextA(s.tip, text.c_str());
  HDC dc = GetDC(s.tip);
  SIZE extent{};
  if (dc) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int32_t>(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(s.tip, dc);
  }
  POINT at{};
  GetCursorPos(&at);
  // Padding and frame on both sides: 2 * (3 + 1) = 8, so a text of 50 by 13 pixels gets a window
  // of 58 by 21.
  const int32_t side = 2 * (kTipPadding + 1);
  SetWindowPos(s.tip, HWND_TOP, at.x, at.y + kTipBelowPointer, extent.cx + side, extent.cy + side,
               SWP_NOACTIVATE);
  // Shown without being activated, so the window the user works in keeps the activation.
  ShowWindow(s.tip, SW_SHOWNA);
  // A tip that was already visible at the same size would otherwise keep the old text on screen.
  InvalidateRect(s.tip, nullptr, 1);
}

// Makes `index` (-1: none) the hot item: tells the told window, shows or
// hides the tip, and runs the timer that watches for the pointer leaving.
void SetHot(HWND window, ToolbarState& s, int32_t index) {
  // Mouse moves within one button end here, so they send no further notice and do not ask for the
  // tip's text again.
  if (index == s.hot) return;
  const int32_t old = s.hot;
  // Stored before the notice goes out, so a handler that sends TB_GETHOTITEM already gets the new
  // item.
  s.hot = index;
  // No item is told as id 0. The old index is looked up as well, so it must still name its button:
  // TB_DELETEBUTTON therefore calls SetHot before it erases.
  auto idOf = [&](int32_t i) { return i < 0 ? 0 : s.buttons[static_cast<size_t>(i)].id; };
  NMTBHOTITEM notice{};
  notice.hdr =
      NMHDR{window, static_cast<uintptr_t>(static_cast<uint16_t>(GetDlgCtrlID(window))), TBN_HOTITEMCHANGE};
  notice.idOld = idOf(old);
  notice.idNew = idOf(index);
  // Going from no item to the button with id 101 tells idOld 0 and idNew 101; going back tells 101
  // and 0 with the leaving flag.
  notice.dwFlags = HICF_MOUSE | (index < 0 ? HICF_LEAVING : 0);
  if (index >= 0)
    SetTimer(window, kLeaveTimer, kLeaveCheckMs, nullptr);
  else
    KillTimer(window, kLeaveTimer);
  SendMessageA(ToldWindow(window, s), WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
  if (index >= 0)
    ShowTip(window, s, index);
  else
    HideTip(s);
}

// The hot item under the client point: a shown button, or -1.
int32_t HotAt(const ToolbarState& s, int32_t x, int32_t y) {
  // Separators and misses both become -1. A disabled button can still be hot, so its tip is shown
  // too.
  const int32_t hit = ToolbarHitTest(s, x, y);
  return hit >= 0 ? hit : -1;
}

// Changes to an existing button's state go through here, from messages and from the mouse alike,
// so that the press, the hot item and the picture stay in step with it. An unchanged state costs
// no repaint.
void SetToolState(HWND window, ToolbarState& s, int32_t index, uint8_t state) {
  ToolButton& b = s.buttons[static_cast<size_t>(index)];
  if (b.state == state) return;
  const bool shown = (b.state & TBSTATE_HIDDEN) != (state & TBSTATE_HIDDEN);
  b.state = state;
  // Disabling the held button cancels the press. `pressed` is cleared before the capture is
  // released, because the release can send WM_CAPTURECHANGED back into ToolbarProc, which must
  // then find no press to undo.
  if (!(state & TBSTATE_ENABLED) && s.pressed == index) {
    s.pressed = -1;
    if (GetCapture() == window) ReleaseCapture();
  }
  // Hiding or showing a button moves those after it, so the hot item may no longer lie under the
  // pointer; the next mouse move finds the right one.
  if (shown && s.hot >= 0) SetHot(window, s, -1);
  InvalidateRect(window, nullptr, 1);
}

// Sets or clears `bit` of the button with command `id`.
LRESULT ChangeBit(HWND window, ToolbarState& s, WPARAM id, LPARAM on, uint8_t bit) {
  // The low word of `on` alone decides: 1 sets the bit, while 0x10000 clears it. The result is 0
  // when no button has the id, and 1 otherwise, even if the bit already had that value.
  const int32_t i = IndexOfCommand(s, id);
  if (i < 0) return 0;
  const uint8_t state = s.buttons[static_cast<size_t>(i)].state;
  SetToolState(window, s, i, static_cast<uint8_t>((on & 0xFFFF) ? state | bit : state & ~bit));
  return 1;
}

// An unknown id and a clear bit both answer 0; TB_GETSTATE, with its -1, can tell them apart.
LRESULT StateBit(const ToolbarState& s, WPARAM id, uint8_t bit) {
  const int32_t i = IndexOfCommand(s, id);
  return i < 0 ? 0 : (s.buttons[static_cast<size_t>(i)].state & bit) ? 1 : 0;
}

// Cuts the bitmap into cells of the current size, `count` of them at most
// (0: as many as it holds). The first new cell, or -1.
LRESULT AddBitmap(ToolbarState& s, WPARAM count, const TBADDBITMAP* source) {
  if (!source) return -1;
  // With a module, nID is a resource id and the bitmap loaded here belongs to this function, which
  // deletes it at the end. Without one, nID is the caller's own bitmap handle, which is read and
  // left alone.
  HBITMAP bitmap = source->hInst
                       ? LoadBitmapA(source->hInst, MAKEINTRESOURCEA(static_cast<uint16_t>(source->nID)))
                       : static_cast<HBITMAP>(source->nID);
  GdiBitmapView view{};
  // Pixels are read as 32-bit words below, so a bitmap of another depth is refused with -1.
  const bool read = bitmap && GdiBitmap(bitmap, &view) && view.bits && view.bitsPerPixel == 32;
  LRESULT first = -1;
  if (read && s.cellWidth > 0 && s.cellHeight > 0 && view.height >= s.cellHeight) {
    // A partial cell at the right edge is dropped: a bitmap 70 pixels wide holds four cells of 16.
    // A count of 3 would take the first three.
    size_t cells = static_cast<size_t>(view.width / s.cellWidth);
    if (count > 0) cells = std::min(cells, static_cast<size_t>(count));
    // Taken before anything is appended, so it is the offset to add to image numbers that count
    // from this bitmap's first cell.
    first = static_cast<LRESULT>(s.cells.size());
    for (size_t c = 0; c < cells && s.cells.size() < kMostButtons; ++c) {
      std::vector<uint32_t> cell(static_cast<size_t>(s.cellWidth) * static_cast<size_t>(s.cellHeight));
      for (int32_t y = 0; y < s.cellHeight; ++y) {
        // A bottom-up bitmap stores its last row first: at height 15, the cell's row 0 is read
        // from stored row 14. Cells are thus kept top row first whichever way the source runs.
        const int32_t row = view.topDown ? y : view.height - 1 - y;
        const auto* src =
            reinterpret_cast<const uint32_t*>(view.bits + static_cast<size_t>(row) * view.rowBytes);
        // The top byte is cleared so that a pixel can be compared with kTransparent whatever the
        // source held there.
        for (int32_t x = 0; x < s.cellWidth; ++x)
          cell[static_cast<size_t>(y) * s.cellWidth + x] = src[c * s.cellWidth + x] & 0xFFFFFF;
      }
      s.cells.push_back(std::move(cell));
    }
  }
  // The cells are copies of the pixels, so the loaded bitmap is no longer needed.
  if (bitmap && source->hInst) DeleteObject(bitmap);
  return first;
}

// Puts a copy of `b` before position `at`; a position past the end appends. The image number is
// stored unchecked, and CellPixel deals with one that has no cell. False when the toolbar is full.
bool InsertButton(HWND window, ToolbarState& s, size_t at, const TBBUTTON& b) {
  if (s.buttons.size() >= kMostButtons) return false;
  ToolButton made;
  made.image = b.iBitmap;
  made.id = b.idCommand;
  made.state = b.fsState;
  made.style = b.fsStyle;
  made.data = b.dwData;
  at = std::min(at, s.buttons.size());
  s.buttons.insert(s.buttons.begin() + static_cast<ptrdiff_t>(at), made);
  // The held and hot buttons keep their identity: after an insertion at 2, index 3 becomes 4 and
  // index 1 stays. The value -1 is below any position, so it is not shifted.
  if (s.pressed >= static_cast<int32_t>(at)) ++s.pressed;
  if (s.hot >= static_cast<int32_t>(at)) ++s.hot;
  InvalidateRect(window, nullptr, 1);
  return true;
}

// CCS_TOP or CCS_BOTTOM without CCS_NORESIZE or CCS_NOPARENTALIGN: across
// the parent's top or bottom, button height + 4 high.
void PlaceToolbar(HWND window, ToolbarState& s) {
  const uint32_t style = ToolbarStyle(window);
  if (style & (CCS_NORESIZE | CCS_NOPARENTALIGN)) return;
  // The low two bits hold the side as one value, and the bits of CCS_TOP are part of CCS_BOTTOM,
  // so the sides are compared whole and not tested bit by bit.
  const uint32_t side = style & 3;
  if (side != CCS_TOP && side != CCS_BOTTOM) return;
  RECT parent{};
  if (!GetClientRect(GetParent(window), &parent)) return;
  // With the default button height this is 22 + 2 * 2 = 26, so at the bottom of a parent 400
  // pixels high the toolbar starts at 374.
  const int32_t height = s.buttonHeight + 2 * kRowTop;
  const int32_t top = side == CCS_TOP ? 0 : parent.bottom - height;
  // MoveWindow sends WM_SIZE before it returns and is itself asked to repaint; the flag spares the
  // WM_SIZE case a second invalidation.
  s.placing = true;
  MoveWindow(window, 0, top, parent.right, height, 1);
  s.placing = false;
}

// `x` and `y` must lie inside the current cell size. That also fits the stored cells, because
// TB_SETBITMAPSIZE refuses to change the size once a cell exists. An image number without a cell
// gives plain face.
uint32_t CellPixel(const ToolbarState& s, const ToolButton& b, int32_t x, int32_t y, uint32_t face) {
  if (b.image < 0 || static_cast<size_t>(b.image) >= s.cells.size()) return face;
  const uint32_t p = s.cells[static_cast<size_t>(b.image)][static_cast<size_t>(y) * s.cellWidth + x];
  if (p == kTransparent) return face;
  // Tested after transparency, so a disabled button shows its image's outline filled with the grey
  // text colour and not a solid block.
  if (!(b.state & TBSTATE_ENABLED)) return GdiPixelTo32(GdiPixelOf(GetSysColor(COLOR_GRAYTEXT), 32), 32);
  return p;
}

// Draws the whole cell as an opaque block, with `faceColour` standing in for the transparent
// pixels. It must therefore be the colour already painted behind the image, or a rectangle would
// show around it.
void DrawImage(HDC dc, const ToolbarState& s, const ToolButton& b, int32_t left, int32_t top,
               COLORREF faceColour) {
  // The system colour is brought into the pixel layout of the cells.
  const uint32_t face = GdiPixelTo32(GdiPixelOf(faceColour, 32), 32) & 0xFFFFFF;
  std::vector<uint32_t> pixels(static_cast<size_t>(s.cellWidth) * s.cellHeight);
  for (int32_t y = 0; y < s.cellHeight; ++y)
    for (int32_t x = 0; x < s.cellWidth; ++x)
      pixels[static_cast<size_t>(y) * s.cellWidth + x] = CellPixel(s, b, x, y, face);
  BITMAPINFO info{};
  // The negative height marks the rows as running from the top down, the order in which cells are
  // kept.
  info.bmiHeader = BITMAPINFOHEADER{40, s.cellWidth, -s.cellHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  StretchDIBits(dc, left, top, s.cellWidth, s.cellHeight, 0, 0, s.cellWidth, s.cellHeight, pixels.data(),
                &info, DIB_RGB_COLORS, SRCCOPY);
}

// Handed to HandleCommonControlMessage as the toolbar's drawing routine. The background is filled
// even without a state record; the items are then drawn over it from the same rectangles that hit
// testing uses.
void PaintToolbar(HWND window, HDC dc) {
  RECT client{};
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  ToolbarState* state = ToolbarStateOf(window);
  if (!state) return;
  const ToolbarState& s = *state;
  const std::vector<RECT> rects = ItemRects(s);
  for (size_t i = 0; i < s.buttons.size(); ++i) {
    const ToolButton& b = s.buttons[i];
    const RECT r = rects[i];
    // Hidden buttons have an empty rectangle and are passed over.
    if (r.right <= r.left) continue;
    if (b.style & TBSTYLE_SEP) {
      // A one-pixel line in the middle: a separator from 28 to 36 gets it at x 32.
      const int32_t mid = (r.left + r.right) / 2;
      const RECT line{mid, r.top, mid + 1, r.bottom};
      FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
      continue;
    }
    const bool down = (b.state & (TBSTATE_PRESSED | TBSTATE_CHECKED)) != 0;
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    // A checked button that is not being pressed gets a lighter face. `face` changes with it so
    // that DrawImage fills the transparent pixels to match.
    if ((b.state & TBSTATE_CHECKED) && !(b.state & TBSTATE_PRESSED)) {
      const RECT inside{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
      FillRect(dc, &inside, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
      face = GetSysColor(COLOR_BTNHIGHLIGHT);
    }
    if (down)
      DrawControlFrame(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    else
      DrawControlFrame(dc, r, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    // A button that is down has its frame colours swapped and its image moved one pixel right and
    // down.
    const int32_t shift = down ? 1 : 0;
    // With the default sizes the margins are (24 - 16) / 2 = 4 and (22 - 15) / 2 = 3, so the first
    // button's image starts at 8, 5, or at 9, 6 when down.
    DrawImage(dc, s, b, r.left + (r.right - r.left - s.cellWidth) / 2 + shift,
              r.top + (r.bottom - r.top - s.cellHeight) / 2 + shift, face);
  }
}

// Each half is read as signed: under capture the pointer can be left of or above the client area,
// and 0xFFFF then means -1.
int32_t LowWordX(LPARAM lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
int32_t HighWordY(LPARAM lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }

LRESULT ToolbarProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  LRESULT made = 0;
  // The tip has no parent or owner that would take it down, so it is destroyed here. This comes
  // before ControlStateLifetime, which manages the record holding its handle.
  if (message == WM_NCDESTROY) {
    if (ToolbarState* s = ToolbarStateOf(window); s && s->tip) DestroyWindow(s->tip);
  }
  if (ControlStateLifetime<ToolbarState>(window, message, wParam, lParam, &made)) return made;
  ToolbarState* state = ToolbarStateOf(window);
  // Messages can arrive while the window has no record; they get the default handling.
  if (!state) return DefWindowProcA(window, message, wParam, lParam);
  ToolbarState& s = *state;
  const int32_t count = static_cast<int32_t>(s.buttons.size());
  // Meaningful for messages that pass a position in wParam. Those that pass a command id go
  // through IndexOfCommand instead.
  const int32_t index = static_cast<int32_t>(wParam);
  const bool inRange = index >= 0 && index < count;
  switch (message) {
    case WM_CREATE:
      if (ToolbarStyle(window) & TBSTYLE_TOOLTIPS)
        s.tip = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASSA, "", WS_POPUP, 0, 0, 1, 1,
                                0, 0, 0, nullptr);
      PlaceToolbar(window, s);
      return 0;
    case TB_ENABLEBUTTON:
      return ChangeBit(window, s, wParam, lParam, TBSTATE_ENABLED);
    case TB_CHECKBUTTON:
      return ChangeBit(window, s, wParam, lParam, TBSTATE_CHECKED);
    case TB_PRESSBUTTON:
      return ChangeBit(window, s, wParam, lParam, TBSTATE_PRESSED);
    case TB_HIDEBUTTON:
      return ChangeBit(window, s, wParam, lParam, TBSTATE_HIDDEN);
    case TB_ISBUTTONENABLED:
      return StateBit(s, wParam, TBSTATE_ENABLED);
    case TB_ISBUTTONCHECKED:
      return StateBit(s, wParam, TBSTATE_CHECKED);
    case TB_ISBUTTONPRESSED:
      return StateBit(s, wParam, TBSTATE_PRESSED);
    case TB_ISBUTTONHIDDEN:
      return StateBit(s, wParam, TBSTATE_HIDDEN);
    case TB_SETSTATE: {
      const int32_t i = IndexOfCommand(s, wParam);
      if (i < 0) return 0;
      // Replaces the whole state byte, unlike the messages above, which change one bit.
      SetToolState(window, s, i, static_cast<uint8_t>(lParam));
      return 1;
    }
    case TB_GETSTATE: {
      const int32_t i = IndexOfCommand(s, wParam);
      // An unknown id gives -1, which no state byte can equal.
      return i < 0 ? -1 : s.buttons[static_cast<size_t>(i)].state;
    }
    case TB_ADDBITMAP:
      return AddBitmap(s, wParam, reinterpret_cast<const TBADDBITMAP*>(lParam));
    case TB_ADDBUTTONSA: {
      const auto* list = reinterpret_cast<const TBBUTTON*>(lParam);
      if (!list && wParam) return 0;
      // Buttons are appended one at a time; if the limit is reached midway the answer is 0, but
      // those already added stay.
      for (WPARAM i = 0; i < wParam; ++i)
        if (!InsertButton(window, s, s.buttons.size(), list[i])) return 0;
      return 1;
    }
    case TB_INSERTBUTTONA: {
      const auto* b = reinterpret_cast<const TBBUTTON*>(lParam);
      if (!b || index < 0) return 0;
      return InsertButton(window, s, static_cast<size_t>(index), *b) ? 1 : 0;
    }
    case TB_DELETEBUTTON:
      if (!inRange) return 0;
      // Done while the button still exists, because the notice carries its id. The press is
      // dropped next, then the button is erased, and the remaining indices above it move down by
      // one.
      if (s.hot == index) SetHot(window, s, -1);
      if (s.pressed == index) {
        s.pressed = -1;
        if (GetCapture() == window) ReleaseCapture();
      }
      s.buttons.erase(s.buttons.begin() + index);
      if (s.hot > index) --s.hot;
      if (s.pressed > index) --s.pressed;
      InvalidateRect(window, nullptr, 1);
      return 1;
    case TB_GETBUTTON: {
      auto* out = reinterpret_cast<TBBUTTON*>(lParam);
      if (!inRange || !out) return 0;
      const ToolButton& b = s.buttons[static_cast<size_t>(index)];
      *out = TBBUTTON{};
      out->iBitmap = b.image;
      out->idCommand = b.id;
      out->fsState = b.state;
      out->fsStyle = b.style;
      out->dwData = b.data;
      return 1;
    }
    case TB_BUTTONCOUNT:
      return count;
    case TB_COMMANDTOINDEX:
      return IndexOfCommand(s, wParam);
    case TB_GETITEMRECT:
    case TB_GETRECT: {
      auto* out = reinterpret_cast<RECT*>(lParam);
      // TB_GETRECT names the button by command id, TB_GETITEMRECT by position. A hidden button has
      // no rectangle to report and gives 0.
      const int32_t i = message == TB_GETRECT ? IndexOfCommand(s, wParam) : index;
      if (i < 0 || i >= count || !out || (s.buttons[static_cast<size_t>(i)].state & TBSTATE_HIDDEN)) return 0;
      *out = ItemRects(s)[static_cast<size_t>(i)];
      return 1;
    }
    // The size is not kept: button records are read with the layout of TBBUTTON as compiled here.
    case TB_BUTTONSTRUCTSIZE:
      return 0;
    case TB_SETBUTTONSIZE:
    case TB_SETBITMAPSIZE: {
      // Width in the low word and height in the high word: 0x00160018 asks for 24 by 22.
      const int32_t w = static_cast<int32_t>(lParam & 0xFFFF),
                    h = static_cast<int32_t>((lParam >> 16) & 0xFFFF);
      if (w <= 0 || h <= 0) return 0;
      if (message == TB_SETBUTTONSIZE) {
        s.buttonWidth = w;
        s.buttonHeight = h;
      } else {
        // Cells already cut keep their size; later bitmaps are cut anew.
        if (w > kMostCellSide || h > kMostCellSide || !s.cells.empty()) return 0;
        // Reached only while no cell has been cut. Drawing indexes the cells with this size, so
        // changing it later would read them with the wrong row length.
        s.cellWidth = w;
        s.cellHeight = h;
      }
      InvalidateRect(window, nullptr, 1);
      return 1;
    }
    case TB_GETBUTTONSIZE:
      return static_cast<LRESULT>(static_cast<uint16_t>(s.buttonWidth) |
                                  static_cast<uint32_t>(static_cast<uint16_t>(s.buttonHeight)) << 16);
    case TB_AUTOSIZE:
      PlaceToolbar(window, s);
      return 0;
    case TB_GETTOOLTIPS:
      return static_cast<LRESULT>(s.tip);
    case TB_SETPARENT: {
      const HWND before = ToldWindow(window, s);
      // Passing 0 makes the parent the told window again.
      s.told = static_cast<HWND>(wParam);
      return static_cast<LRESULT>(before);
    }
    case TB_HITTEST: {
      const auto* p = reinterpret_cast<const POINT*>(lParam);
      // A null point is answered like a miss.
      return p ? ToolbarHitTest(s, p->x, p->y) : -1 - count;
    }
    case TB_GETHOTITEM:
      return s.hot;
    case WM_SIZE:
      if (!s.placing) InvalidateRect(window, nullptr, 1);
      return 0;
    case WM_LBUTTONDOWN:
    // A double click arrives in place of the second button-down, so it starts a press too;
    // otherwise every other quick click would be lost.
    case WM_LBUTTONDBLCLK: {
      const int32_t hit = ToolbarHitTest(s, LowWordX(lParam), HighWordY(lParam));
      if (hit < 0 || !(s.buttons[static_cast<size_t>(hit)].state & TBSTATE_ENABLED)) return 0;
      s.pressed = hit;
      // Captured so that moves and the release still arrive when the pointer is dragged off the
      // toolbar.
      SetCapture(window);
      SetToolState(window, s, hit, s.buttons[static_cast<size_t>(hit)].state | TBSTATE_PRESSED);
      return 0;
    }
    case WM_MOUSEMOVE: {
      const int32_t x = LowWordX(lParam), y = HighWordY(lParam);
      // While a button is held it comes up when the pointer leaves it and goes down again on
      // return. No other button reacts, and the hot item stays as it was.
      if (s.pressed >= 0) {
        const bool over = ToolbarHitTest(s, x, y) == s.pressed;
        const uint8_t st = s.buttons[static_cast<size_t>(s.pressed)].state;
        SetToolState(window, s, s.pressed,
                     static_cast<uint8_t>(over ? st | TBSTATE_PRESSED : st & ~TBSTATE_PRESSED));
        return 0;
      }
      SetHot(window, s, HotAt(s, x, y));
      return 0;
    }
    case WM_LBUTTONUP: {
      // A release without a press begun on this toolbar does nothing.
      if (s.pressed < 0) return 0;
      const int32_t i = s.pressed;
      // Cleared before the capture is released below, so that WM_CAPTURECHANGED does not treat
      // this release as a cancelled press.
      s.pressed = -1;
      ToolButton& b = s.buttons[static_cast<size_t>(i)];
      const bool over = ToolbarHitTest(s, LowWordX(lParam), HighWordY(lParam)) == i;
      uint8_t st = static_cast<uint8_t>(b.state & ~TBSTATE_PRESSED);
      // A check button toggles when released over itself; dragging off first leaves it unchanged.
      if (over && (b.style & TBSTYLE_CHECK)) st ^= TBSTATE_CHECKED;
      // Copied out because the calls below can run other handlers, and a change to the button list
      // would invalidate `b`.
      const int32_t id = b.id;
      SetToolState(window, s, i, st);
      if (GetCapture() == window) ReleaseCapture();
      // The command goes out last, after the button's state and the capture are settled, so its
      // handler sees a finished click. It carries the low 16 bits of the id, which keeps the high
      // word 0.
      if (over && (st & TBSTATE_ENABLED))
        SendMessageA(ToldWindow(window, s), WM_COMMAND, static_cast<WPARAM>(static_cast<uint16_t>(id)),
                     static_cast<LPARAM>(window));
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the press ends without a command. A change that names
      // this same window is ignored, as the press goes on.
      if (s.pressed >= 0 && static_cast<HWND>(lParam) != window) {
        const int32_t i = s.pressed;
        s.pressed = -1;
        SetToolState(window, s, i,
                     static_cast<uint8_t>(s.buttons[static_cast<size_t>(i)].state & ~TBSTATE_PRESSED));
      }
      return 0;
    case WM_TIMER: {
      if (wParam != kLeaveTimer) return 0;
      // Mouse moves stop arriving once the pointer is outside the toolbar, so its position is
      // polled. If another window covers that point, `still` stays -1 and the hot item is cleared,
      // about 100 ms after the pointer left at the earliest timer tick.
      POINT at{};
      GetCursorPos(&at);
      int32_t still = -1;
      if (WindowFromPoint(at) == window) {
        ScreenToClient(window, &at);
        still = HotAt(s, at.x, at.y);
      }
      if (still != s.hot) SetHot(window, s, still);
      return 0;
    }
    default: {
      LRESULT result = 0;
      if (HandleCommonControlMessage(window, message, wParam, lParam, PaintToolbar, &result)) return result;
      return DefWindowProcA(window, message, wParam, lParam);
    }
  }
}

// Compares without regard to case, as window class names are matched. A longer name is cut to 31
// characters, which is still longer than the toolbar's class name.
bool IsClass(HWND window, const char* name) {
  char got[32] = {};
  return GetClassNameA(window, got, sizeof got) && strcasecmp(got, name) == 0;
}

}  // namespace

void RegisterStatusBarClass();

void RegisterBarControlClasses() {
  WNDCLASSA c{};
  c.lpfnWndProc = ToolbarProc;
  // Room for the pointer to ToolbarState. The tip class below asks for none, since its window text
  // is all it keeps.
  c.cbWndExtra = static_cast<int32_t>(sizeof(LONG_PTR));
  c.lpszClassName = TOOLBARCLASSNAMEA;
  RegisterClassA(&c);
  WNDCLASSA tip{};
  tip.lpfnWndProc = TipProc;
  tip.lpszClassName = TOOLTIPS_CLASSA;
  RegisterClassA(&tip);
  RegisterStatusBarClass();
}

// The class is checked before the extra word is read, because another class could keep something
// else there. On failure `out` is left untouched.
bool ReadToolbar(HWND window, ToolbarView* out) {
  if (!out || !IsClass(window, TOOLBARCLASSNAMEA)) return false;
  ToolbarState* s = ToolbarStateOf(window);
  if (!s) return false;
  *out = ToolbarView{};
  const std::vector<RECT> rects = ItemRects(*s);
  for (size_t i = 0; i < s->buttons.size(); ++i) {
    // Positions are given in screen coordinates. Hidden buttons are listed too, with empty
    // rectangles, so that `hot` is a valid position in `items`.
    POINT a{rects[i].left, rects[i].top}, b{rects[i].right, rects[i].bottom};
    ClientToScreen(window, &a);
    ClientToScreen(window, &b);
    const ToolButton& button = s->buttons[i];
    out->items.push_back(ToolbarView::Item{button.id, button.state, button.style, RECT{a.x, a.y, b.x, b.y}});
  }
  out->hot = s->hot;
  // The tip's text outlives its hiding, so it is reported only while the tip can be seen.
  if (s->tip && IsWindowVisible(s->tip)) out->tip = ControlText(s->tip);
  return true;
}

}  // namespace platform
