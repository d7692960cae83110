// frImageTip: a picture file under its name in a tip window.
#include "framework/frImageTip.h"

#include <algorithm>

#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/rnPortSvc.h"
#include "framework/frApp.h"

// Picture sizes the scaling aims between (pixels).
constexpr INT32 kImageTipSmall = 32;
constexpr INT32 kImageTipLarge = 256;

BOOL frImageTipScale(INT32* width, INT32* height) {
  INT32 w = *width, h = *height;
  if (w <= 0 || h <= 0) return FALSE;
  while ((h > kImageTipSmall && w > kImageTipLarge) || (w > kImageTipSmall && h > kImageTipLarge)) {
    w /= 2;
    h /= 2;
  }
  // Both stay at least 1 while halving (each is above 32 before a halving),
  // so doubling ends; a very thin picture stops before the other side
  // overflows.
  while ((h < kImageTipSmall || w < kImageTipSmall) && w < 0x20000000 && h < 0x20000000) {
    w *= 2;
    h *= 2;
  }
  *width = w;
  *height = h;
  return TRUE;
}

frImageTip::frImageTip(frWidget* ownerControl, const CHAR* fileName, const frPoint& point)
    : frTip(ownerControl, fileName, point, FALSE) {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  rnPortSvc* ports = host ? host->GetRnPort() : nullptr;
  if (ports) picture = ports->Ops()->ReadPicturePort(ports, host, fileName);
  if (!picture) {
    // A file whose size cannot be read is as unreadable as one whose pixels
    // cannot be.
    exSetErrorMessage(fileName);
    exTHROW(exErrFileMissing);
    return;
  }
  INT32 w = picture->bounds[2] - picture->bounds[0];
  INT32 h = picture->bounds[3] - picture->bounds[1];
  const frRect r = GetPlacedRect();
  INT32 width = r.right - r.left;
  INT32 height = r.bottom - r.top;
  if (frImageTipScale(&w, &h)) {
    pictureWidth = w;
    pictureHeight = h;
    width = std::max(width, w);
    height += h;
  }
  FitAndPlace(r.left, r.top, width, height);
  Show(TRUE);
}

frImageTip::~frImageTip() {
  if (picture) picture->vtbl->Release(picture);
  picture = nullptr;
}

UINT32 frImageTip::GetTag() { return kTagFimt; }

BOOL frImageTip::IsKindOf(UINT32 tag) { return tag == kTagFimt || frTip::IsKindOf(tag); }

frRect frImageTip::GetPictureArea() {
  if (!pictureWidth || !pictureHeight) return frRect{0, 0, 0, 0};
  const frRect local = GetLocalRect();
  return frRect{local.left, local.top + lineHeight + kImageTipGap, local.right, local.bottom};
}

frRect frImageTip::GetPictureRect() {
  const frRect area = GetPictureArea();
  if (!picture || area.right <= area.left || area.bottom <= area.top) return frRect{0, 0, 0, 0};
  frRect r = area;
  const INT32 w = picture->bounds[2] - picture->bounds[0];
  const INT32 h = picture->bounds[3] - picture->bounds[1];
  // Along an axis where the area is larger the picture keeps its size and
  // is centred; otherwise it is stretched to the area.
  if (area.right - area.left > w) {
    r.left = area.left + (area.right - area.left - w) / 2;
    r.right = r.left + w;
  }
  if (area.bottom - area.top > h) {
    r.top = area.top + (area.bottom - area.top - h) / 2;
    r.bottom = r.top + h;
  }
  return r;
}

void frImageTip::Draw() {
  osDevice* context = GetDrawContext();
  if (!context) return;
  INT32 local[4];
  frRectToInts(GetLocalRect(), local);
  context->vtbl->EraseRect(context, local);
  frTipForEachLine(text, [&](const CHAR* line, INT32 length) {
    if (line != text) return;
    context->vtbl->MoveTo(context, local[0] + 2, local[1] + lineHeight - descent);
    context->vtbl->TextOut(context, line, length);
  });
  const frRect target = GetPictureRect();
  if (picture && target.right > target.left) {
    INT32 t[4];
    frRectToInts(target, t);
    picture->vtbl->Blit(picture, context, picture->bounds, t);
  }
  ReleaseDrawContext(context);
}
