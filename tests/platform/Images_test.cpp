// LoadImageA: bitmaps from the program's resources (by id and by name),
// sized, shared with LR_SHARED, icons, missing images; and a loaded bitmap
// given to a menu item with SetMenuItemBitmaps, drawn in its popup.
#include "platform/win/Images.h"

#include <gtest/gtest.h>

#include "platform/win/Menus.h"
#include "platform/win/WindowTree.h"

namespace {

// Menus_test.krc: bitmap 1017 and "Named" hold a 3 x 2 picture whose rows
// are red, green, blue; icon 1 the same bytes.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

uint32_t PixelOf(HBITMAP bitmap, int32_t x, int32_t y) {
  platform::GdiBitmapView v{};
  if (!platform::GdiBitmap(bitmap, &v)) return 0xDEAD;
  return reinterpret_cast<const uint32_t*>(v.bits + (v.topDown ? y : v.height - 1 - y) * v.rowBytes)[x] & 0xFFFFFF;
}

TEST(Images, BitmapsLoadAtTheirSizeOrTheSizeAsked) {
  HANDLE plain = LoadImageA(0, MAKEINTRESOURCEA(1017), IMAGE_BITMAP, 0, 0, LR_DEFAULTSIZE);
  ASSERT_NE(plain, 0u);
  BITMAP b{};
  ASSERT_EQ(GetObjectA(plain, sizeof b, &b), static_cast<int32_t>(sizeof b));
  EXPECT_EQ(b.bmWidth, 3);
  EXPECT_EQ(b.bmHeight, 2);
  EXPECT_EQ(PixelOf(plain, 0, 0), kRed);
  EXPECT_EQ(PixelOf(plain, 2, 1), kBlue);

  // 6 x 4 by nearest pixel: columns 0 0 1 1 2 2 of the resource.
  HANDLE sized = LoadImageA(0, MAKEINTRESOURCEA(1017), IMAGE_BITMAP, 6, 4, 0);
  ASSERT_NE(sized, 0u);
  ASSERT_EQ(GetObjectA(sized, sizeof b, &b), static_cast<int32_t>(sizeof b));
  EXPECT_EQ(b.bmWidth, 6);
  EXPECT_EQ(b.bmHeight, 4);
  const uint32_t row[6] = {kRed, kRed, kGreen, kGreen, kBlue, kBlue};
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(PixelOf(sized, x, y), row[x]) << x << "," << y;
  // One side asked, the other kept.
  HANDLE wide = LoadImageA(0, "named", IMAGE_BITMAP, 9, 0, 0);
  ASSERT_EQ(GetObjectA(wide, sizeof b, &b), static_cast<int32_t>(sizeof b));
  EXPECT_EQ(b.bmWidth, 9);
  EXPECT_EQ(b.bmHeight, 2);
  EXPECT_TRUE(DeleteObject(plain));
  EXPECT_TRUE(DeleteObject(sized));
  EXPECT_TRUE(DeleteObject(wide));

  // Missing images, other types and no name answer none.
  EXPECT_EQ(LoadImageA(0, MAKEINTRESOURCEA(1099), IMAGE_BITMAP, 0, 0, LR_SHARED | LR_DEFAULTSIZE), 0u);
  EXPECT_EQ(LoadImageA(0, MAKEINTRESOURCEA(1017), 2, 0, 0, 0), 0u);
  EXPECT_EQ(LoadImageA(0, nullptr, IMAGE_BITMAP, 0, 0, 0), 0u);
}

TEST(Images, SharedImagesAreLoadedOnce) {
  const uint32_t flags = LR_SHARED | LR_DEFAULTSIZE;
  HANDLE first = LoadImageA(0, MAKEINTRESOURCEA(1017), IMAGE_BITMAP, 0, 0, flags);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(LoadImageA(0, MAKEINTRESOURCEA(1017), IMAGE_BITMAP, 0, 0, flags), first);
  // The same name in another case is the same image; another size is another.
  HANDLE named = LoadImageA(0, "NAMED", IMAGE_BITMAP, 0, 0, flags);
  EXPECT_EQ(LoadImageA(0, "Named", IMAGE_BITMAP, 0, 0, flags), named);
  EXPECT_NE(LoadImageA(0, MAKEINTRESOURCEA(1017), IMAGE_BITMAP, 4, 4, flags), first);
  // Without LR_SHARED each load is a bitmap of its own.
  HANDLE own = LoadImageA(0, MAKEINTRESOURCEA(1017), IMAGE_BITMAP, 0, 0, LR_DEFAULTSIZE);
  EXPECT_NE(own, first);
  DeleteObject(own);
  // A shared image deleted after all is loaded afresh, never its stale handle.
  HANDLE other = LoadImageA(0, MAKEINTRESOURCEA(1017), IMAGE_BITMAP, 2, 2, flags);
  ASSERT_TRUE(DeleteObject(other));
  HANDLE again = LoadImageA(0, MAKEINTRESOURCEA(1017), IMAGE_BITMAP, 2, 2, flags);
  ASSERT_NE(again, 0u);
  BITMAP b{};
  EXPECT_EQ(GetObjectA(again, sizeof b, &b), static_cast<int32_t>(sizeof b));
  EXPECT_EQ(b.bmWidth, 2);

  // Icons are their resources, as LoadIconA answers them.
  const HANDLE icon = LoadImageA(0, MAKEINTRESOURCEA(1), IMAGE_ICON, 0, 0, flags);
  EXPECT_NE(icon, 0u);
  EXPECT_EQ(icon, LoadIconA(0, MAKEINTRESOURCEA(1)));
  EXPECT_EQ(LoadImageA(0, MAKEINTRESOURCEA(2), IMAGE_ICON, 0, 0, flags), 0u);
}

// The bitmap of the item's state replaces the check mark in its popup.
TEST(Images, MenuItemBitmapsAreShown) {
  WNDCLASSA c{};
  c.lpfnWndProc = DefWindowProcA;
  c.lpszClassName = "ImagesTestOwner";
  RegisterClassA(&c);
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 40017, "E&xit");
  AppendMenuA(file, MF_STRING | MF_CHECKED, 40018, "Checked");
  AppendMenuA(file, MF_STRING, 40019, "Plain");
  AppendMenuA(bar, MF_POPUP, file, "&File");
  HWND owner =
      CreateWindowExA(0, "ImagesTestOwner", "o", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, 0, bar, 0, nullptr);
  HANDLE picture = LoadImageA(0, MAKEINTRESOURCEA(1017), IMAGE_BITMAP, 16, 16, LR_SHARED);
  ASSERT_NE(picture, 0u);
  EXPECT_TRUE(SetMenuItemBitmaps(file, 0, MF_BYPOSITION, picture, picture));
  EXPECT_TRUE(SetMenuItemBitmaps(file, 40018, MF_BYCOMMAND, 0, picture));
  EXPECT_TRUE(SetMenuItemBitmaps(file, 40019, MF_BYCOMMAND, picture, 0));
  EXPECT_FALSE(SetMenuItemBitmaps(file, 7, MF_BYPOSITION, picture, picture));
  CheckMenuItem(file, 40019, MF_BYCOMMAND | MF_CHECKED);  // its checked bitmap is none
  ASSERT_TRUE(platform::OpenMenuBarPopup(owner, 0));
  platform::MenuShown shown;
  ASSERT_TRUE(platform::OpenMenuShown(&shown));
  ASSERT_EQ(shown.items.size(), 3u);
  EXPECT_EQ(shown.items[0].bitmap, picture);
  EXPECT_EQ(shown.items[1].bitmap, picture);
  EXPECT_EQ(shown.items[2].bitmap, 0u);
  // Drawn in the check mark's column: the 16 x 16 picture's columns are red
  // (0 to 5), green (6 to 10) and blue (11 to 15), from 2 pixels in.
  RECT item{};
  ASSERT_TRUE(platform::MenuItemScreenRect(40017, &item));
  POINT origin{0, 0};
  ClientToScreen(shown.window, &origin);
  platform::WindowPixelsView v{};
  ASSERT_TRUE(platform::WindowPixels(shown.window, &v));
  const int32_t y = (item.top + item.bottom) / 2 - origin.y;
  auto at = [&](int32_t x) {
    return reinterpret_cast<const uint32_t*>(v.bits + y * v.rowBytes)[item.left - origin.x + 2 + x] & 0xFFFFFF;
  };
  EXPECT_EQ(at(0), kRed);
  EXPECT_EQ(at(8), kGreen);
  EXPECT_EQ(at(15), kBlue);
  platform::CancelMenu();
  DestroyWindow(owner);
  UnregisterClassA("ImagesTestOwner", 0);
}

}  // namespace
