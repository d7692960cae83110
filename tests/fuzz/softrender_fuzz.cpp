// libFuzzer target for the software render device: the input is a program
// of device operations with their arguments taken from the bytes as content
// hands them over (view distances, hither and yon, screen modes, dirty
// rectangles, back-image offsets and panoramic view matrices, mesh counts
// for the object buffer, points, segments and vertex arrays for the
// projection and the clippers, lines, circles and box outlines). Each input
// runs on a fresh 64 x 48 device with a 7 x 5 back image, then releases it.
// Errors the operations raise are refusals; a crash, a sanitizer report, a
// projection that answers outside what it was given, or a heap that does
// not come back to its live blocks is a fault.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPortSvc.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestHost.h"

namespace {

// Reads words from the input; zeros once it is used up.
struct SoftFuzzReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool Done() const { return at >= size; }
  UINT8 Byte() { return at < size ? data[at++] : 0; }
  UINT32 Word() {
    UINT32 w = 0;
    for (int i = 0; i < 4; ++i) w |= static_cast<UINT32>(Byte()) << (8 * i);
    return w;
  }
  INT32 Int() { return static_cast<INT32>(Word()); }
  // Small coordinates most of the time, now and then any word.
  INT32 Coord() {
    const UINT8 kind = Byte();
    return kind < 200 ? static_cast<INT32>(Byte()) - 64 : Int();
  }
  REAL Real() {
    const UINT8 kind = Byte();
    if (kind < 160) return static_cast<REAL>(static_cast<INT8>(Byte())) * 16.0f;
    const UINT32 w = Word();
    REAL r;
    std::memcpy(&r, &w, sizeof r);
    return r;
  }
};

// A size or count from a file: small (below mask) most of the time, or a
// word with its top bit set, which every size check must refuse before it
// allocates (so a run never asks for gigabytes it would be granted).
UINT32 SoftFuzzCount(SoftFuzzReader& in, UINT32 mask) {
  const UINT32 w = in.Word();
  return (w & 0x80000000u) ? w : (w & mask);
}

void SoftFuzzProgram(rnRender* device, SoftFuzzReader& in) {
  const rnRenderMethods* ops = device->Ops();
  auto* soft = SoftRenderDevice::Of(device);
  for (int step = 0; step < 64 && !in.Done(); ++step) {
    const UINT8 op = in.Byte() % 22;
    switch (op) {
      case 0:
        ops->SetViewProject(device, in.Byte() & 1, in.Real());
        break;
      case 1:
        ops->SetViewHither(device, in.Real());
        break;
      case 2:
        ops->SetViewYon(device, in.Real());
        break;
      case 3: {
        rnScreenMode mode{};
        mode.size[0] = in.Coord();
        mode.size[1] = in.Coord();
        ops->SetScreenMode(device, &mode);
        break;
      }
      case 4:
        ops->SetUpdateMode(device, static_cast<INT8>(in.Byte()) % 3);
        break;
      case 5: {
        const INT32 r[4] = {in.Coord(), in.Coord(), in.Coord(), in.Coord()};
        ops->InvalRect(device, r);
        break;
      }
      case 6:
        if (ops->BeginUpdate(device)) {
          ops->PerformRender(device);
        }
        ops->EndUpdate(device);
        break;
      case 7: {
        const INT32 offset[2] = {in.Int(), in.Int()};
        ops->SetBackImageOffset(device, offset);
        ops->ClearDisplay(device);
        break;
      }
      case 8: {
        fxMat4 m;
        REAL* f = &m.mXX;
        for (int i = 0; i < 12; ++i) f[i] = in.Real();
        const REAL scale[2] = {in.Real(), in.Real()}, center[2] = {in.Real(), in.Real()};
        ops->SetBackgroundView(device, &m, scale, center);
        FuzzCheck(soft->backOffset[0] >= 0 && soft->backOffset[0] <= 7 && soft->backOffset[1] >= 0 &&
                      soft->backOffset[1] <= 5,
                  "back offset within the image");
        ops->ClearDisplay(device);
        break;
      }
      case 9:
        RaisedCode([&] { ops->AllocObj(device, SoftFuzzCount(in, 0xFFFFF)); });
        break;
      case 10: {
        const UINT32 polys = SoftFuzzCount(in, 0xFFF), verts = SoftFuzzCount(in, 0xFFF);
        const UINT32 shades = SoftFuzzCount(in, 0xFFF);
        RaisedCode([&] { ops->AllocPolylist(device, polys, verts, shades); });
        break;
      }
      case 11: {
        const UINT32 offset = in.Word();
        if (rnObj* p = ops->GetObjPtr(device, offset)) *reinterpret_cast<volatile UINT8*>(p) = 1;
        break;
      }
      case 12:
        ops->BeginSortGroup(device);
        break;
      case 13: {
        const REAL src[3] = {in.Real(), in.Real(), in.Real()};
        REAL dst[3] = {0, 0, 0};
        const BOOL inside = ops->ProjectPoint(device, 2 + (in.Byte() & 1), in.Real(), src, dst);
        if (inside && !std::isnan(dst[0]))
          FuzzCheck(dst[0] >= soft->view.clipLeft && dst[0] <= soft->view.clipRight,
                    "projected x in the box");
        REAL back[3];
        ops->UnProjectPoint(device, dst, back);
        break;
      }
      case 14: {
        std::vector<REAL> v(3 * 4);
        for (REAL& r : v) r = in.Real();
        std::vector<REAL> out(v.size());
        ops->ProjectandClipVerts(device, 4, 3, in.Int(), v.data(), out.data());
        break;
      }
      case 15: {
        REAL a[6], b[6];
        for (REAL& r : a) r = in.Real();
        for (REAL& r : b) r = in.Real();
        soft->clipFlags = in.Word();
        soft->DeviceOps()->ClipPolygonToView(device, 3 + in.Byte() % 4, a, b);
        soft->clipFlags = ALL_CLIP;
        break;
      }
      case 16: {
        const INT32 count = in.Byte() % 6;
        const INT32 stride = 3 + in.Byte() % 4;
        std::vector<REAL> v(static_cast<size_t>(count * stride));
        for (REAL& r : v) r = in.Real();
        UINT32 flags = in.Word();
        SoftRenderDevice::ProjectClassifyArray(soft, stride, count, v.data(), &flags);
        break;
      }
      case 17: {
        rnLine line;
        for (REAL& r : line.pt1) r = in.Real();
        for (REAL& r : line.pt2) r = in.Real();
        ops->RenderLine(device, &line);
        break;
      }
      case 18: {
        const REAL c[3] = {in.Real(), in.Real(), in.Real()};
        ops->RenderCircle(device, c, in.Real());
        break;
      }
      case 19: {
        fxMat4 m;
        REAL* f = &m.mXX;
        for (int i = 0; i < 12; ++i) f[i] = in.Real();
        fxCubeBounds cube;
        REAL* c = &cube.minx;
        for (int i = 0; i < 6; ++i) c[i] = in.Real();
        ops->RenderBounds(device, &m, &cube);
        break;
      }
      case 20: {
        const ctColor color{in.Byte(), in.Byte(), in.Byte(), in.Byte()};
        ops->SetBackColor(device, &color);
        ops->SetViewClearBackground(device, in.Byte() & 1);
        break;
      }
      default: {
        const INT32 r[4] = {in.Coord(), in.Coord(), in.Coord(), in.Coord()};
        ops->SetInfoBuffer(device, &soft->infoBuffer, r);
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Runner().Run([&] {
    FuzzEngine& engine = TheFuzzEngine("softrender", ".bin");
    spInstance* host = engine.host;
    mmSys* mm = host->GetMmSys();
    const INT32 before = LiveBlocks(mm);
    rnRender* device = nullptr;
    FuzzCheck(CreateSoftwareRenderer(host, &device) == 0 && device, "device made");
    const INT32 bounds[4] = {0, 0, 64, 48};
    rnScreenMode mode{};
    mode.size[0] = 64;
    mode.size[1] = 48;
    FuzzCheck(device->Ops()->InitRender(device, bounds, &mode) == 0, "device set up");
    rnPortSvc* ports = host->GetRnPort();
    const INT32 image[4] = {0, 0, 7, 5};
    rnPort* back = ports->Ops()->CreatePort(ports, host->pool, image, 4, 0, nullptr);
    device->Ops()->SetBackImage(device, back);
    back->vtbl->Release(back);
    SoftFuzzReader in{data, size};
    RaisedCode([&] { SoftFuzzProgram(device, in); });
    device->vtbl->Release(device);
    FuzzCheck(LiveBlocks(mm) == before, "the device's blocks all released");
  });
  return 0;
}
