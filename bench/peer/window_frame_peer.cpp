// window_frame_peer OUT.png: the start-up benchmark's peer of
// "revuriz --screenshot": the platform's headless window system alone, with
// no engine, drawing a frame like the authoring tool's first one and writing
// it as a PNG. A 1024 x 768 frame window captioned "Kemra Revuriz" with the
// tool's ten menus, a grey work area, a strip of 20 tool buttons down its
// left side and two owned palettes; every window painted through the
// window system's messages and GDI, then the frame and its palettes copied
// into one picture as the tool copies them, deflated with zlib.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/win/Gdi.h"
#include "platform/win/Menus.h"
#include "platform/win/User.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr int32_t kButtons = 20, kButtonSize = 23;

// The work area: the tool strip's buttons on the work area's grey.
LRESULT FrameProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcA(window, message, wParam, lParam);
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  RECT client{};
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_APPWORKSPACE));
  const RECT strip{8, 8, 8 + kButtonSize + 6, 8 + kButtons * kButtonSize + 6};
  FillRect(dc, &strip, GetSysColorBrush(COLOR_BTNFACE));
  HBRUSH ink = CreateSolidBrush(RGB(0, 0, 128));
  HGDIOBJ old = SelectObject(dc, ink);
  for (int32_t i = 0; i < kButtons; ++i) {
    const int32_t top = strip.top + 3 + i * kButtonSize;
    Rectangle(dc, strip.left + 3, top, strip.left + 3 + kButtonSize - 2, top + kButtonSize - 2);
  }
  SelectObject(dc, old);
  DeleteObject(ink);
  EndPaint(window, &paint);
  return 0;
}

// A palette: its face and a line of text.
LRESULT PaletteProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcA(window, message, wParam, lParam);
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  RECT client{};
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  TextOutA(dc, 4, 4, "Browser", 7);
  EndPaint(window, &paint);
  return 0;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// PNG of the RGB rows: one IDAT of unfiltered rows.
bool WritePng(const char* path, int32_t width, int32_t height, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
  for (int32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + static_cast<size_t>(y) * width * 3,
               rgb.begin() + static_cast<size_t>(y + 1) * width * 3);
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return false;
  packed.resize(packedSize);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&out](const char* type, const std::vector<uint8_t>& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    const size_t from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, static_cast<uint32_t>(crc32(0, out.data() + from, static_cast<uInt>(out.size() - from))));
  };
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no interlace
  chunk("IHDR", header);
  chunk("IDAT", packed);
  chunk("IEND", {});
  std::FILE* file = std::fopen(path, "wb");
  return file && std::fwrite(out.data(), 1, out.size(), file) == out.size() && std::fclose(file) == 0;
}

// The window's pixels (BGRA) into the picture at its place on the frame.
void CopyPixels(HWND window, int32_t left, int32_t top, std::vector<uint8_t>* rgb) {
  platform::WindowPixelsView v{};
  if (!platform::WindowFramePixels(window, &v) || !v.bits) return;
  for (int32_t y = 0; y < v.height; ++y) {
    if (top + y < 0 || top + y >= kHeight) continue;
    for (int32_t x = 0; x < v.width; ++x) {
      if (left + x < 0 || left + x >= kWidth) continue;
      const uint8_t* s = v.bits + static_cast<size_t>(y) * v.rowBytes + x * 4;
      uint8_t* d = &(*rgb)[(static_cast<size_t>(top + y) * kWidth + left + x) * 3];
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: window_frame_peer OUT.png\n", stderr);
    return 2;
  }
  WNDCLASSA frameClass{};
  frameClass.lpfnWndProc = FrameProc;
  frameClass.lpszClassName = "PeerFrame";
  WNDCLASSA paletteClass{};
  paletteClass.lpfnWndProc = PaletteProc;
  paletteClass.lpszClassName = "PeerPalette";
  if (!RegisterClassA(&frameClass) || !RegisterClassA(&paletteClass)) return 1;
  HWND frame = CreateWindowExA(0, "PeerFrame", "Kemra Revuriz", WS_OVERLAPPEDWINDOW, 0, 0, kWidth, kHeight, 0,
                               0, 0, nullptr);
  if (!frame) return 1;
  HMENU bar = CreateMenu();
  for (const char* name : {"&File", "&Edit", "&Project", "&Geometry", "&Render", "&View", "&Materials",
                           "&Behaviors", "&Window", "&Help"})
    AppendMenuA(bar, MF_POPUP, CreateMenu(), name);
  SetMenu(frame, bar);
  ShowWindow(frame, SW_SHOWNORMAL);
  const RECT palettes[] = {{40, 380, 450, 510}, {40, 380, 322, 690}};
  std::vector<HWND> owned;
  for (const RECT& r : palettes)
    owned.push_back(CreateWindowExA(WS_EX_TOOLWINDOW, "PeerPalette", "Browser",
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, r.left, r.top,
                                    r.right - r.left, r.bottom - r.top, frame, 0, 0, nullptr));
  UpdateWindow(frame);
  for (HWND w : owned) UpdateWindow(w);
  MSG msg;
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  RECT at{};
  GetWindowRect(frame, &at);
  CopyPixels(frame, 0, 0, &rgb);
  for (HWND w : owned) {
    RECT r{};
    GetWindowRect(w, &r);
    CopyPixels(w, r.left - at.left, r.top - at.top, &rgb);
  }
  if (!WritePng(argv[1], kWidth, kHeight, rgb)) {
    std::fprintf(stderr, "window_frame_peer: cannot write %s\n", argv[1]);
    return 1;
  }
  for (HWND w : owned) DestroyWindow(w);
  DestroyWindow(frame);
  return 0;
}
