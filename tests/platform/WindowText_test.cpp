// A window's text and font through their messages (WM_SETTEXT, WM_GETTEXT,
// WM_SETFONT, WM_GETFONT), its placement and MoveWindow, and the font faces
// CreateFontA maps ("MS Sans Serif" and faces the table lacks draw with the
// Sans rows) at the screen's 96 pixels per inch.
#include "platform/win/WindowPlacement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/WindowTree.h"

namespace {

std::vector<uint32_t> g_textMessages;
bool g_shout = false;  // WM_SETTEXT keeps the text in capitals

LRESULT TextProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT || message == WM_GETTEXT) g_textMessages.push_back(message);
  if (message == WM_SETTEXT && g_shout && lParam) {
    std::string loud(reinterpret_cast<const char*>(lParam));
    for (char& ch : loud) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return DefWindowProcA(window, message, wParam, reinterpret_cast<LPARAM>(loud.c_str()));
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

class WindowTextTest : public testing::Test {
 protected:
  WindowTextTest() {
    WNDCLASSA c{};
    c.lpfnWndProc = TextProc;
    c.lpszClassName = "WindowTextTest";
    RegisterClassA(&c);
    g_textMessages.clear();
    g_shout = false;
  }
  ~WindowTextTest() override {
    for (HWND w : made_)
      if (IsWindow(w)) DestroyWindow(w);
    UnregisterClassA("WindowTextTest", 0);
  }
  HWND Make(uint32_t style, HWND parent = 0, int32_t x = 30, int32_t y = 40) {
    made_.push_back(CreateWindowExA(0, "WindowTextTest", "first", style, x, y, 120, 80, parent, 0, 0, nullptr));
    return made_.back();
  }
  std::vector<HWND> made_;
};

TEST_F(WindowTextTest, TextGoesThroughItsMessages) {
  const HWND w = Make(WS_POPUP);
  g_textMessages.clear();
  EXPECT_TRUE(SetWindowTextA(w, "Hello, world"));
  char buffer[64];
  EXPECT_EQ(GetWindowTextA(w, buffer, sizeof buffer), 12);
  EXPECT_STREQ(buffer, "Hello, world");
  EXPECT_EQ(g_textMessages, (std::vector<uint32_t>{WM_SETTEXT, WM_GETTEXT}));
  // Cut to the buffer: size - 1 bytes and a zero.
  struct Cut {
    int32_t size;
    int32_t copied;
    const char* text;
  };
  for (const Cut& c : {Cut{6, 5, "Hello"}, Cut{1, 0, ""}, Cut{13, 12, "Hello, world"}, Cut{200, 12, "Hello, world"}}) {
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(SendMessageA(w, WM_GETTEXT, static_cast<WPARAM>(c.size), reinterpret_cast<LPARAM>(buffer)), c.copied)
        << c.size;
    EXPECT_STREQ(buffer, c.text);
  }
  EXPECT_EQ(GetWindowTextA(w, buffer, 0), 0);
  EXPECT_EQ(GetWindowTextLengthA(w), 12);
  // A procedure that changes WM_SETTEXT changes what is kept.
  g_shout = true;
  EXPECT_TRUE(SetWindowTextA(w, "quiet"));
  GetWindowTextA(w, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "QUIET");
  EXPECT_EQ(SendMessageA(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("")), 1);
  EXPECT_EQ(GetWindowTextA(w, buffer, sizeof buffer), 0);
  EXPECT_EQ(GetWindowTextA(0x7FFF0000u, buffer, sizeof buffer), 0);
}

TEST_F(WindowTextTest, FontIsKeptForGetFont) {
  const HWND w = Make(WS_POPUP);
  EXPECT_EQ(SendMessageA(w, WM_GETFONT, 0, 0), 0);
  HFONT font = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  SendMessageA(w, WM_SETFONT, font, 0);
  EXPECT_EQ(static_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0)), font);
  SendMessageA(w, WM_SETFONT, 0, 1);
  EXPECT_EQ(SendMessageA(w, WM_GETFONT, 0, 0), 0);
  DeleteObject(font);
}

TEST_F(WindowTextTest, PlacementAndMoveWindow) {
  const HWND top = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  const HWND child = Make(WS_CHILD | WS_VISIBLE, top, 5, 6);
  WINDOWPLACEMENT p{};
  p.length = sizeof p;
  struct Case {
    HWND window;
    int32_t show;  // ShowWindow before, -1 for none
    uint32_t showCmd;
    RECT normal;
  };
  const Case cases[] = {
      {top, -1, SW_SHOWNORMAL, {30, 40, 150, 120}},
      {top, SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED, {30, 40, 150, 120}},
      {top, SW_MINIMIZE, SW_SHOWMINIMIZED, {30, 40, 150, 120}},
      {top, SW_RESTORE, SW_SHOWNORMAL, {30, 40, 150, 120}},
      {child, -1, SW_SHOWNORMAL, {5, 6, 125, 86}},  // the parent's client coordinates
  };
  for (const Case& c : cases) {
    if (c.show >= 0) ShowWindow(c.window, c.show);
    ASSERT_TRUE(GetWindowPlacement(c.window, &p));
    EXPECT_EQ(p.showCmd, c.showCmd);
    EXPECT_EQ(p.rcNormalPosition.left, c.normal.left);
    EXPECT_EQ(p.rcNormalPosition.top, c.normal.top);
    EXPECT_EQ(p.rcNormalPosition.right, c.normal.right);
    EXPECT_EQ(p.rcNormalPosition.bottom, c.normal.bottom);
  }
  // MoveWindow places the whole rectangle; the placement follows.
  EXPECT_TRUE(MoveWindow(child, 10, 12, 50, 30, 1));
  ASSERT_TRUE(GetWindowPlacement(child, &p));
  EXPECT_EQ(p.rcNormalPosition.left, 10);
  EXPECT_EQ(p.rcNormalPosition.right, 60);
  EXPECT_EQ(p.rcNormalPosition.bottom, 42);
  RECT client{};
  GetClientRect(child, &client);
  EXPECT_EQ(client.right, 50);
  // Failures: a wrong length, no record, no window.
  p.length = 40;
  EXPECT_FALSE(GetWindowPlacement(top, &p));
  EXPECT_FALSE(GetWindowPlacement(top, nullptr));
  p.length = sizeof p;
  DestroyWindow(child);
  EXPECT_FALSE(GetWindowPlacement(child, &p));
  EXPECT_FALSE(MoveWindow(child, 0, 0, 1, 1, 1));
}

// The pixels a face draws "Kemra 96" with, at height 16.
std::vector<uint32_t> TextPixels(const char* face, int32_t height, int32_t weight = FW_NORMAL) {
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 90, -24, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  uint32_t* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(0, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), 0, 0);
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HFONT font = CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
  HGDIOBJ oldFont = SelectObject(dc, font);
  TextOutA(dc, 1, 1, "Kemra 96", 8);
  std::vector<uint32_t> out(bits, bits + 90 * 24);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(font);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return out;
}

TEST(Fonts, SansSerifFacesDrawWithTheSansRows) {
  // The screen has 96 pixels per inch: 9 points are 12 pixels.
  HDC screen = GetDC(0);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  EXPECT_EQ(-(9 * GetDeviceCaps(screen, LOGPIXELSY)) / 72, -12);
  ReleaseDC(0, screen);
  // "MS Sans Serif" and a face the table lacks draw as "Arial" (the Sans
  // rows), not as the serif or fixed faces.
  const std::vector<uint32_t> sans = TextPixels("Arial", 16);
  EXPECT_EQ(TextPixels("MS Sans Serif", 16), sans);
  EXPECT_EQ(TextPixels("ms sans serif", 16), sans);
  EXPECT_EQ(TextPixels("No Such Face 1998", 16), sans);
  EXPECT_EQ(TextPixels(nullptr, 16), sans);
  EXPECT_NE(TextPixels("MS Serif", 16), sans);
  EXPECT_NE(TextPixels("Courier", 16), sans);
  EXPECT_NE(TextPixels("MS Sans Serif", 16, FW_BOLD), sans);
  EXPECT_EQ(TextPixels("MS Sans Serif", -12, FW_BOLD), TextPixels("Arial", -12, FW_BOLD));
}

}  // namespace
