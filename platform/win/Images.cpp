// LoadImageA (Images.h): bitmap resources decoded and sized, icons as their
// resources, and the shared images LR_SHARED hands out again.
#include "platform/win/Images.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/win/Resources.h"

namespace platform {
namespace {

// The shared images by module, type, name (a resource id as "#n", a name in
// upper case) and size; each entry remembers the object its handle named,
// so a handle deleted and given to another object is not handed out again.
struct SharedImageKey {
  HMODULE module;
  uint32_t type;
  std::string name;
  // The size as asked, not as loaded: 0 and the resource's real width are separate entries.
  int32_t width, height;
  bool operator<(const SharedImageKey& o) const {
    return std::tie(module, type, name, width, height) <
           std::tie(o.module, o.type, o.name, o.width, o.height);
  }
};
struct SharedImage {
  HANDLE handle;
  std::weak_ptr<KernelObject> object;  // null for an icon, which is its resource
};

std::mutex gSharedImagesLock;
// The map is never destroyed, so it stays usable while other statics are torn down at exit. Use it
// with gSharedImagesLock held.
std::map<SharedImageKey, SharedImage>& SharedImages() {
  static auto* images = new std::map<SharedImageKey, SharedImage>;
  return *images;
}

std::string ImageNameKey(const char* name) {
  // An id is a small number in a pointer's place, so it must be told apart before the name is read
  // as text.
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

HANDLE LoadImageBitmap(HMODULE module, const char* name, int32_t width, int32_t height) {
  const HRSRC found = FindResourceA(module, name, RT_BITMAP);
  if (!found) return 0;
  return ImageBitmapFromDib(LockResource(LoadResource(module, found)), SizeofResource(module, found), width,
                            height);
}

}  // namespace

// The caller owns the bitmap returned. When stretching is needed, the decoded one is only an
// intermediate and is deleted here.
HBITMAP ImageBitmapFromDib(const void* data, size_t size, int32_t width, int32_t height) {
  HBITMAP bitmap = GdiBitmapFromDib(data, size);
  GdiBitmapView view{};
  if (!bitmap || !GdiBitmap(bitmap, &view)) return bitmap;
  // Each axis is settled alone: a 32 x 16 resource asked for as 64 x 0 becomes 64 x 16.
  const int32_t w = width > 0 ? width : view.width, h = height > 0 ? height : view.height;
  if (w == view.width && h == view.height) return bitmap;
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HBITMAP sized = CreateDIBSection(0, &info, DIB_RGB_COLORS, nullptr, 0, 0);
  // Each handle is made only if the one before it was, so a nonzero `to` means that all of them
  // exist.
  HDC from = sized ? CreateCompatibleDC(0) : 0;
  HDC to = from ? CreateCompatibleDC(0) : 0;
  if (to) {
    HGDIOBJ oldFrom = SelectObject(from, bitmap);
    HGDIOBJ oldTo = SelectObject(to, sized);
    StretchBlt(to, 0, 0, w, h, from, 0, 0, view.width, view.height, SRCCOPY);
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
  }
  if (to) DeleteDC(to);
  if (from) DeleteDC(from);
  DeleteObject(bitmap);
  // Without both contexts nothing was copied, so the blank bitmap is dropped and the call fails.
  if (!to && sized) {
    DeleteObject(sized);
    return 0;
  }
  return sized;
}

}  // namespace platform

HANDLE LoadImageA(HMODULE module, const char* name, uint32_t type, int32_t width, int32_t height,
                  uint32_t flags) {
  if (!name || (type != IMAGE_BITMAP && type != IMAGE_ICON)) return 0;
  // The return address must be taken in this function, since it identifies LoadImageA's own
  // caller. Resolving before the key is built lets module 0 and the same module named outright
  // share an entry.
  module = platform::ResolveModule(module, __builtin_return_address(0));
  if (type == IMAGE_ICON) return LoadIconA(module, name);
  // Negative sizes count as 0, so they find the same shared image.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (!(flags & LR_SHARED)) return platform::LoadImageBitmap(module, name, width, height);
  const platform::SharedImageKey key{module, type, platform::ImageNameKey(name), width, height};
  {
    std::lock_guard<std::mutex> g(platform::gSharedImagesLock);
    auto it = platform::SharedImages().find(key);
    if (it != platform::SharedImages().end()) {
      auto object = it->second.object.lock();
      // The entry holds only if its object still lives and the handle still names it; otherwise it
      // is erased and the image loaded anew.
      if (object && platform::FindHandle(it->second.handle) == object) return it->second.handle;
      platform::SharedImages().erase(it);
    }
  }
  const HANDLE image = platform::LoadImageBitmap(module, name, width, height);
  if (!image) return 0;
  std::lock_guard<std::mutex> g(platform::gSharedImagesLock);
  // Only a weak reference is kept, so the map does not prolong the bitmap's life.
  platform::SharedImages()[key] = platform::SharedImage{image, platform::FindHandle(image)};
  return image;
}
