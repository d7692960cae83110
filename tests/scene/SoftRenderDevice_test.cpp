// The software render device: its table and record, set-up and the screen
// mode, the view and projection, the clippers and the array classifier,
// render state, update modes and dirty rectangles copied into a window, the
// background (colour, tiled back image, panoramic offsets), the object
// buffer, saving the frame buffer, 2-D lines, and release. Expected numbers
// are the rules' own or soft_view_reference.py's.
#include "core/render/SoftRenderDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "core/render/BitmapExporter.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/rnPolyList.h"
#include "core/render/rnPortSvc.h"
#include "core/scene/geometry/Geometry.h"
#include "platform/win/Gdi.h"
#include "platform/win/User.h"
#include "support/EngineProbes.h"
#include "support/TestHost.h"
#include "support/TestView.h"
#include "support/TestWinSvc.h"

namespace {

// Drives a software render device through its method table, from creation to release, and checks
// the result in the device's record, in the frame port's pixels and in the pixels of a window. The
// fixture gives each device test a fresh host, pool and device, and the test calls Init before it
// uses the frame, the view or the render state. The layout test and the edge clipper test need no
// device and stand outside the fixture. Some tests point an object's vtbl at a local copy of its
// method table with one slot replaced, to count or record calls, and put the object's own table
// back afterwards. The functions put in those slots report through variables at namespace scope.
constexpr UINT32 kMarker = 0x00123456;  // a pixel no background here makes

// Answers 0 to whatever message arrives: the tests use the window for its pixels, not for its
// behaviour.
LRESULT SoftTestWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

// Live blocks of any tag, and the manager's free bytes.
INT32 LiveBlocks(mmSys* mm) {
  INT32 n = 0;
  // The walk yields block headers until null. A header whose refCount is zero is not counted, so
  // only blocks still held add to the number.
  mmBlockWalker walk(mm->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount) ++n;
  return n;
}

// Owns one host with its window service, one pool and one device per test, and optionally a window
// to draw into. Tests reach the device's public methods through ops(), its record through soft()
// and its frame buffer through port().
class SoftRender : public testing::Test {
 protected:
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    void* win = nullptr;
    ASSERT_EQ(CreateTestWinSvc(host_, &win), 0);
    host_->SetService(spSvcOSWIN, win);
    // The dirty list is an array of the class table's "uArray".
    spClassTable* classes = host_->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    mm_ = host_->GetMmSys();
    pool_ = mm_->vtbl->NewPool(mm_);
    // Both counts are taken after the host, classes and pool exist but before the device does.
    // Whatever differs after the device's release therefore comes from the device or from what the
    // test made with it.
    blocksBefore_ = LiveBlocks(mm_);
    gdiBefore_ = platform::GdiLiveObjects();
    ASSERT_EQ(CreateSoftwareRenderer(host_, &device_), 0);
    ASSERT_NE(device_, nullptr);
  }
  void TearDown() override {
    // A test may already have released the device; Release then left device_ null and nothing is
    // released twice.
    if (device_) Release();
    // The window's drawing device was created with pool_, so it has to go before the pool, and the
    // pool before the host.
    CloseWindow();
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }

  SoftRenderDevice* soft() const { return SoftRenderDevice::Of(device_); }
  const SoftRenderDeviceMethods* ops() const { return soft()->DeviceOps(); }
  rnPort* port() const { return soft()->framePort; }

  // Asks for a hardware mode of 2 bytes a pixel, which is not what the software device provides.
  // InitRender writes the values really in use back into mode_ (hardware 0, bpp 4), so a test can
  // tell that they were replaced. The answer is 0 on success and all bits set when the frame
  // buffer cannot be made.
  UINT32 Init(INT32 width = 320, INT32 height = 240) {
    const INT32 bounds[4] = {0, 0, width, height};
    mode_ = rnScreenMode{};
    mode_.structSize = sizeof mode_;
    mode_.size[0] = width;
    mode_.size[1] = height;
    mode_.hardware = TRUE;
    mode_.bpp = 2;
    return ops()->InitRender(device_, bounds, &mode_);
  }
  void Release() {
    device_->vtbl->Release(device_);
    // Cleared so that TearDown skips the device.
    device_ = nullptr;
  }

  // A window of the size, filled with kMarker, and a drawing device on it.
  void OpenWindow(INT32 width, INT32 height) {
    WNDCLASSA c{};
    c.lpfnWndProc = SoftTestWindowProc;
    c.lpszClassName = "SoftRenderTest";
    RegisterClassA(&c);
    window_ = CreateWindowExA(0, "SoftRenderTest", "", 0, 0, 0, width, height, 0, 0, 0, nullptr);
    ASSERT_NE(window_, 0u);
    dc_ = GetDC(window_);
    ASSERT_NE(dc_, 0u);
    windowDevice_ = CreateGdiDrawDevice(pool_, dc_);
    ASSERT_NE(windowDevice_, nullptr);
    platform::WindowPixelsView v{};
    ASSERT_TRUE(platform::WindowPixels(window_, &v));
    // Steps through width * height pixels of 4 bytes without looking at rowBytes, which relies on
    // the rows following each other without padding. The marker lets later checks tell a pixel
    // that was copied from one that was left alone.
    for (INT32 i = 0; i < width * height; ++i) std::memcpy(v.bits + 4 * i, &kMarker, 4);
  }
  // Undoes OpenWindow in reverse: the drawing device uses the DC, the DC belongs to the window,
  // and a window class can be unregistered only once its windows are gone. Each handle is tested
  // and then cleared, so the method also works for tests that opened no window, and there only the
  // unregister call runs.
  void CloseWindow() {
    if (windowDevice_) windowDevice_->vtbl->Release(windowDevice_);
    windowDevice_ = nullptr;
    if (dc_) ReleaseDC(window_, dc_);
    dc_ = 0;
    if (window_) DestroyWindow(window_);
    window_ = 0;
    UnregisterClassA("SoftRenderTest", 0);
  }
  UINT32 WindowPixel(INT32 x, INT32 y) const {
    platform::WindowPixelsView v{};
    platform::WindowPixels(window_, &v);
    UINT32 p;
    // Here the row is found through rowBytes, then 4 bytes for each pixel to its left. Copying
    // with memcpy avoids reading a byte buffer through a UINT32 pointer.
    std::memcpy(&p, v.bits + y * v.rowBytes + 4 * x, 4);
    return p;
  }
  // The pixel address is read only between LockPixels and UnlockPixels, and afresh on each call,
  // so no pointer into the frame outlives its lock.
  UINT32 FramePixel(INT32 x, INT32 y) const {
    rnPort* p = port();
    p->vtbl->LockPixels(p);
    UINT32 v;
    std::memcpy(&v, p->pixels + y * p->rowBytes + 4 * x, 4);
    p->vtbl->UnlockPixels(p);
    return v;
  }
  // Writes straight to the port, past the device's background colour, update mode and dirty list.
  // Tests use it to set a known content that a later clear must, or must not, replace.
  void FillFrame(UINT32 pixel) {
    const INT32 all[4] = {0, 0, port()->bounds[2], port()->bounds[3]};
    port()->vtbl->FillRect(port(), pixel, all);
  }
  void SetBackColor(UINT8 r, UINT8 g, UINT8 b) {
    const ctColor c{r, g, b, 255};
    ops()->SetBackColor(device_, &c);
  }

  spInstance* host_ = nullptr;
  mmSys* mm_ = nullptr;
  Pool* pool_ = nullptr;
  rnRender* device_ = nullptr;
  rnScreenMode mode_{};
  // Read by the release test, which expects both counts to return to these values.
  INT32 blocksBefore_ = 0;
  uint32_t gdiBefore_ = 0;
  HWND window_ = 0;
  HDC dc_ = 0;
  osDevice* windowDevice_ = nullptr;
};

// Pins the layout that other code indexes by position: four device slots, 112 to 115, follow slot
// 111, UnLoadMaps, and a slot is 8 bytes wide. The record's 388 bytes are not a multiple of 8, so
// its alignment is at most 4; a field that brought 8-byte alignment with it would change the size
// and fail here.
TEST(SoftRenderTable, DeviceSlotsFollowTheInterfaceAndTheRecordKeepsItsSize) {
  using L = spSlotList<SoftRenderDeviceMethods>;
  static_assert(L::kCount == 116);
  const spSlotInfo* infos = L::Infos();
  EXPECT_STREQ(infos[111].name, "UnLoadMaps");
  EXPECT_STREQ(infos[112].name, "ClipProjectLine");
  EXPECT_STREQ(infos[113].name, "ClipPolygonToView");
  EXPECT_STREQ(infos[114].name, "ProjectToScreen");
  EXPECT_STREQ(infos[115].name, "SetDeviceOptions");
  EXPECT_EQ(sizeof(SoftRenderDeviceMethods), 116u * 8);
  EXPECT_EQ(sizeof(SoftRenderDevice), 388u);
  EXPECT_EQ(sizeof(rnInfoBuffer), 56u);
  EXPECT_EQ(sizeof(rnSoftView), 160u);
}

// Compares the state that InitRender leaves behind with its fixed starting values: flags, style,
// level of detail, screen mode, object buffer and info buffer.
TEST_F(SoftRender, CreatedDeviceIsTaggedAndInitRenderSetsUpFrameViewAndState) {
  EXPECT_EQ(BlockHeader(device_)->tag, kRenderDeviceTag);
  EXPECT_EQ(device_->refCount, 1u);
  ASSERT_EQ(Init(), 0u);
  EXPECT_EQ(soft()->renderFlags, 7u);
  EXPECT_EQ(soft()->clipFlags, 63u);
  EXPECT_EQ(soft()->renderStyle, 21);
  EXPECT_EQ(soft()->bumpScale, 1.0f);
  EXPECT_TRUE(soft()->canAlpha);
  EXPECT_TRUE(soft()->clearBackground);
  REAL lod[4];
  ops()->GetLevelOfDetail(device_, &lod[0], &lod[1], &lod[2], &lod[3]);
  EXPECT_FLOAT_EQ(lod[0], 3.0f);
  // The minimum angle is kept as a cosine (lodCosMinAngle), so it comes back through an inverse
  // cosine and is compared with a tolerance, unlike the other three values.
  EXPECT_NEAR(lod[1], 2.0f, 1e-3);
  EXPECT_FLOAT_EQ(lod[2], 2.0f);
  EXPECT_FLOAT_EQ(lod[3], 5.0f);
  // These two were passed in as TRUE and 2 by Init; the device overwrites the caller's record.
  EXPECT_EQ(mode_.hardware, 0);
  EXPECT_EQ(mode_.bpp, 4);
  EXPECT_EQ(ops()->GetScreenDepth(device_), 32);
  INT32 size[2];
  ops()->GetScreenSize(device_, size);
  EXPECT_EQ(size[0], 320);
  EXPECT_EQ(size[1], 240);
  INT32 bounds[4];
  ops()->GetDeviceBounds(device_, bounds);
  EXPECT_EQ(bounds[2], 320);
  EXPECT_EQ(bounds[3], 240);
  // The object buffer starts with 256 bytes; the tests that allocate more than that rely on it to
  // make the buffer grow.
  EXPECT_EQ(BlockHeader(soft()->objectBuffer)->size, 256u);
  EXPECT_EQ(BlockHeader(soft()->objectBuffer)->tag, FourCC("rObj"));
  // The cells: (right + 2) x bottom, each clear, then the tables.
  const rnInfoBuffer& ib = soft()->infoBuffer;
  EXPECT_EQ(BlockHeader(ib.block.get())->tag, kInfoBufferTag);
  // For the 320 x 240 frame this is 322 * 240 = 77280 cells of 8 bytes, with the tables behind
  // them. The pitch is still 320, so a pixel's cell is found at y * 320 + x and the extra cells
  // lie past the last pixel.
  EXPECT_EQ(BlockHeader(ib.block.get())->size, 322u * 240 * 8 + kInfoTablesBytes);
  EXPECT_EQ(ib.pitch, 320);
  EXPECT_EQ(ib.cellSize, 8);
  UINT32 depthBits;
  // The last pixel's cell, index 76799. Its depth is compared as a bit pattern, since the clear
  // value is defined by its bits and not as a number.
  std::memcpy(&depthBits, &ib.cells[239 * 320 + 319].depth, 4);
  EXPECT_EQ(depthBits, kClearDepthBits);
  EXPECT_EQ(ib.cells[0].info, 0u);
  const INT32 inside[2] = {1, 1};
  // A cleared cell has info 0, which reads back as object 0.
  EXPECT_EQ(ops()->GetObjectInfo(device_, inside), 0);
  ops()->SetObjectInfo(device_, 5);
  // The current object number is kept shifted left by 20 bits, so 5 is held as 0x500000 and the
  // lower bits stay free of it.
  EXPECT_EQ(ib.info, 5u << 20);
}

// The projection follows the width: the centre is half the size, the distance four times the width
// (4 * 640 = 2560) and the hither minus seven eighths of the distance (-2240). The 320 x 240 frame
// elsewhere gives 1280 and -1120 by the same rule.
TEST_F(SoftRender, ScreenModeOf640By480SetsCentreDistanceAndHither) {
  ASSERT_EQ(Init(), 0u);
  rnScreenMode mode{};
  mode.size[0] = 640;
  mode.size[1] = 480;
  mode.hardware = TRUE;
  ops()->SetScreenMode(device_, &mode);
  REAL centre[2];
  ops()->GetViewOffset(device_, centre);
  EXPECT_EQ(centre[0], 320);
  EXPECT_EQ(centre[1], 240);
  EXPECT_EQ(ops()->GetViewDistance(device_), 2560);
  EXPECT_EQ(ops()->GetViewHither(device_), -2240);
  EXPECT_EQ(mode.hardware, 0);
  EXPECT_EQ(mode.bpp, 4);
  // A zero-width mode leaves the projection as it was.
  mode.size[0] = 0;
  ops()->SetScreenMode(device_, &mode);
  EXPECT_EQ(ops()->GetViewDistance(device_), 2560);
  EXPECT_EQ(ops()->GetViewHither(device_), -2240);
}

// A failed InitRender must undo what it had begun. The port count is compared with the one taken
// before the call, since other ports may be alive, while no info buffer may exist at all.
TEST_F(SoftRender, FailedFrameBufferAnswersMinusOneAndKeepsNothing) {
  const INT32 ports = LiveBlocksTagged(mm_, kPortTag);
  // Set just before Init so that the failure hits the creation of the frame buffer and nothing
  // earlier.
  platform::GdiFailNextDIB(8);
  EXPECT_EQ(Init(), static_cast<UINT32>(-1));
  EXPECT_EQ(soft()->framePort.get(), nullptr);
  EXPECT_EQ(soft()->objectBuffer.get(), nullptr);
  EXPECT_EQ(soft()->infoBuffer.block.get(), nullptr);
  EXPECT_EQ(LiveBlocksTagged(mm_, kPortTag), ports);
  EXPECT_EQ(LiveBlocksTagged(mm_, kInfoBufferTag), 0);
  // The message boxes are platform state outside the fixture and would outlast this test.
  platform::ClearMessageBoxes();
}

// Gives the device something of each kind to let go of, namely a back image, a dirty rectangle and
// a grown object buffer, and then releases it without detaching or emptying anything first.
TEST_F(SoftRender, ReleaseLeavesHeapBlocksAndGdiObjectsAsFound) {
  ASSERT_EQ(Init(), 0u);
  SetBackColor(1, 2, 3);
  const INT32 image[4] = {0, 0, 8, 8};
  rnPortSvc* ports = host_->GetRnPort();
  rnPort* back = ports->Ops()->CreatePort(ports, pool_, image, 4, 0, nullptr);
  ops()->SetBackImage(device_, back);
  // The test drops its own reference at once, so the device's is the last one and the image goes
  // only if the device's release gives it up.
  back->vtbl->Release(back);
  ops()->SetUpdateMode(device_, 1);
  const INT32 dirty[4] = {10, 10, 20, 20};
  ops()->InvalRect(device_, dirty);
  // More than the 256 bytes the buffer starts with, so the release has to free the replacement
  // block and not the first one.
  ops()->AllocObj(device_, 1000);
  Release();
  EXPECT_EQ(LiveBlocks(mm_), blocksBefore_);
  EXPECT_EQ(platform::GdiLiveObjects(), gdiBefore_);
}

TEST_F(SoftRender, FreshViewAndItsHitherYonAndProjectionRules) {
  ASSERT_EQ(Init(), 0u);
  REAL centre[2];
  ops()->GetViewOffset(device_, centre);
  EXPECT_EQ(centre[0], 160);
  EXPECT_EQ(centre[1], 120);
  EXPECT_EQ(ops()->GetViewDistance(device_), 1280);
  EXPECT_EQ(ops()->GetViewHither(device_), -1120);
  EXPECT_EQ(ops()->GetViewYon(device_), 16384);
  REAL bounds[6];
  ops()->GetViewBounds(device_, bounds);
  // The order is left, top, hither, right, bottom, yon: the near corner and then the far one.
  const REAL expected[6] = {0, 0, -1120, 320, 240, 16384};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bounds[i], expected[i]) << i;

  // Depth is scaled by d / (d + z), which has no value at z = -1280. A hither of -1270 is
  // therefore held back to -1240, 40 units short of that point, and the clip and guard copies have
  // to follow it.
  ops()->SetViewHither(device_, -1270);
  EXPECT_EQ(ops()->GetViewHither(device_), -1240);
  EXPECT_EQ(soft()->view.clipHither, -1240);
  EXPECT_EQ(soft()->view.guardHither, -1240);
  ops()->SetViewHither(device_, 10);
  // The hither was just moved to 10, and the yon has to stay beyond it: 5 is raised to 11, one
  // unit past the hither. Setting the two in the other order would not test this.
  ops()->SetViewYon(device_, 5);
  EXPECT_EQ(ops()->GetViewYon(device_), 11);
  EXPECT_EQ(soft()->view.guardYon, 11);

  // In orthographic mode the distance passed is not the one kept: 50 goes in and 14000 reads back.
  ops()->SetViewProject(device_, TRUE, 50);
  BOOL ortho = FALSE;
  REAL d = 0;
  ops()->GetViewProject(device_, &ortho, &d);
  EXPECT_TRUE(ortho);
  EXPECT_EQ(d, 14000);

  // The same arguments again leave the planes alone.
  ops()->SetViewProject(device_, FALSE, 1000);
  // A value no calculation here would give. If it survives the next call, the planes were not
  // computed again; the change of distance to 1001 must then overwrite it.
  soft()->view.planes[0].offset = 12345;
  ops()->SetViewProject(device_, FALSE, 1000);
  EXPECT_EQ(soft()->view.planes[0].offset, 12345);
  ops()->SetViewProject(device_, FALSE, 1001);
  EXPECT_NE(soft()->view.planes[0].offset, 12345);

  // Distances that are not positive finite numbers change nothing.
  for (REAL bad :
       {0.0f, -5.0f, std::numeric_limits<REAL>::quiet_NaN(), std::numeric_limits<REAL>::infinity()}) {
    ops()->SetViewProject(device_, FALSE, bad);
    EXPECT_EQ(ops()->GetViewDistance(device_), 1001) << bad;
  }
}

// A side plane follows from the edge's distance e to the centre: the normal is made of d and e
// over sqrt(d * d + e * e), and the offset is d * e over the same root. For the top edge e = 120,
// so the root is 1285.61, the normal (0, -0.9956, 0.0933) and the offset 119.476. The planes come
// in the order top, left, bottom, right.
TEST_F(SoftRender, ViewPlanesMatchTheReferenceForTheViewAndAClipRectangle) {
  ASSERT_EQ(Init(), 0u);
  // soft_view_reference.py: normal x, y, z and offset.
  const REAL whole[4][4] = {{0, -0.995634258f, 0.0933407098f, 119.476112f},
                            {0.99227792f, 0, 0.12403474f, 158.764465f},
                            {0, 0.995634258f, 0.0933407098f, 119.476112f},
                            {-0.99227792f, 0, 0.12403474f, 158.764465f}};
  const REAL clipped[4][4] = {{0, -0.997537196f, 0.0701393336f, 89.7783508f},
                              {0.995634258f, 0, 0.0933407098f, 119.476112f},
                              {0, 0.999793768f, -0.0203083102f, -25.9946384f},
                              {-0.999044359f, 0, -0.0437081903f, -55.9464836f}};
  auto check = [&](const REAL(*want)[4], const char* what) {
    rnPlane planes[4];
    ops()->GetViewPlanes(device_, planes);
    for (int p = 0; p < 4; ++p) {
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(planes[p].normal[i], want[p][i], 1e-6) << what << p;
      EXPECT_NEAR(planes[p].offset, want[p][3], 1e-3) << what << p;
    }
  };
  check(whole, "view ");
  // The centre (160, 120) lies right of and below this rectangle. The right edge at 104 and the
  // bottom edge at 94 are thus 56 and 26 units on the far side of it, which turns the z part and
  // the offset of their planes negative, while the top and left ones stay positive.
  const INT32 r[4] = {40, 30, 104, 94};
  SoftRenderDevice::SetClipRect(soft(), r);
  check(clipped, "clip ");
}

// Each point is scaled by s = d / (d + z): screen x = 160 + x * s, y = 120 - y * s and depth z *
// s. For (100, 50, 1280) s is 0.5, which gives (210, 95, 640). A point outside the box is still
// written, clamped to it, and answers FALSE; one before the hither is projected as if it stood on
// it, so z = -1200 gives -1120 * 8 = -8960.
TEST_F(SoftRender, ProjectionTable) {
  ASSERT_EQ(Init(), 0u);
  struct Case {
    const char* name;
    INT32 dim;
    // Stands in for z when a point has only two floats: with depth 1280, (64, 32) lands at (160 +
    // 32, 120 - 16). With three floats the point's own z counts.
    REAL depth;
    REAL src[3];
    BOOL inside;
    REAL dst[3];
  };
  // d 1280, centre (160, 120), clip box (0, 0, 320, 240), hither -1120.
  // clang-format off
  const Case cases[] = {
      {"origin",            3, 0,    {0, 0, 0},           TRUE,  {160, 120, 0}},
      {"depth halves",      3, 0,    {100, 50, 1280},     TRUE,  {210, 95, 640}},
      {"left of the box",   3, 0,    {-400, 0, 0},        FALSE, {0, 120, 0}},
      {"below the box",     3, 0,    {0, -200, 0},        FALSE, {160, 240, 0}},
      {"before the hither", 3, 0,    {0, 0, -1200},       FALSE, {160, 120, -8960}},
      {"two floats",        2, 1280, {64, 32, 0},         TRUE,  {192, 104, 0}},
  };
  // clang-format on
  for (const Case& c : cases) {
    REAL dst[3] = {0, 0, 0};
    EXPECT_EQ(ops()->ProjectPoint(device_, c.dim, c.depth, c.src, dst), c.inside) << c.name;
    // Compares only the floats the case has; a two-float point leaves dst[2] alone.
    for (int i = 0; i < c.dim; ++i) EXPECT_NEAR(dst[i], c.dst[i], 1e-3) << c.name << i;
  }
  // Only the first needs no clamp here, so the array answers TRUE; with all
  // clamped FALSE.
  REAL src[6] = {0, 0, 0, -400, 0, 0}, dst[6];
  // Two vertices of three floats each, so dst[3] is the second one's x: 160 - 400 = -240, clamped
  // to 0.
  EXPECT_TRUE(ops()->ProjectandClipVerts(device_, 2, 3, 0, src, dst));
  EXPECT_EQ(dst[3], 0);
  REAL outside[6] = {-400, 0, 0, 900, 0, 0};
  EXPECT_FALSE(ops()->ProjectandClipVerts(device_, 2, 3, 0, outside, dst));
  // 160 + 900 = 1060, clamped to the right edge.
  EXPECT_EQ(dst[3], 320);

  // UnProjectPoint inverts ProjectPointNoClip.
  for (const REAL* p : {cases[1].src, cases[2].src, cases[0].src}) {
    REAL screen[3], back[3];
    // The unclamped form is needed for the way back: the second point of the loop lands at x =
    // -240, and clamping it to 0 would lose its position.
    ops()->ProjectPointNoClip(device_, 3, 0, p, screen);
    ops()->UnProjectPoint(device_, screen, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], 1e-2) << i;
  }
  // Orthographic: no scaling.
  ops()->SetViewProject(device_, TRUE, 0);
  REAL o[3];
  const REAL far[3] = {10, 20, 5000};
  ops()->ProjectPointNoClip(device_, 3, 0, far, o);
  // With s fixed at 1, x = 160 + 10, y = 120 - 20 and the depth passes through, however far away
  // the point is.
  EXPECT_EQ(o[0], 170);
  EXPECT_EQ(o[1], 100);
  EXPECT_EQ(o[2], 5000);
}

// ClipEdgeAxis keeps the part at or above c and moves a; ClipEdgeAxisMax keeps the part at or
// below c and moves b. In each row a's coordinate is not above b's. An edge lying exactly on c is
// kept by both, and a rejected edge leaves its ends as they were.
TEST(SoftRenderClip, EdgeAxisTable) {
  struct Case {
    const char* name;
    bool max;  // ClipEdgeAxisMax
    REAL a[3], b[3];
    REAL c;
    BOOL kept;
    REAL wantA[3], wantB[3];
  };
  // Coordinate k = 2 against c; the others follow linearly.
  // clang-format off
  const Case cases[] = {
      {"both on c",       false, {1, 2, 5},  {3, 4, 5},   5,  TRUE,  {1, 2, 5},  {3, 4, 5}},
      {"both on c, max",  true,  {1, 2, 5},  {3, 4, 5},   5,  TRUE,  {1, 2, 5},  {3, 4, 5}},
      {"crossing",        false, {0, 0, 0},  {10, 20, 10}, 5, TRUE,  {5, 10, 5}, {10, 20, 10}},
      {"crossing, max",   true,  {0, 0, 0},  {10, 20, 10}, 5, TRUE,  {0, 0, 0},  {5, 10, 5}},
      {"wholly out",      false, {0, 0, 0},  {1, 1, 4},   5,  FALSE, {0, 0, 0},  {1, 1, 4}},
      {"wholly out, max", true,  {0, 0, 6},  {1, 1, 9},   5,  FALSE, {0, 0, 6},  {1, 1, 9}},
      {"wholly in",       false, {0, 0, 6},  {1, 1, 9},   5,  TRUE,  {0, 0, 6},  {1, 1, 9}},
  };
  // clang-format on
  for (const Case& c : cases) {
    REAL a[3], b[3];
    std::memcpy(a, c.a, sizeof a);
    std::memcpy(b, c.b, sizeof b);
    // For the crossing rows the cut is at (5 - 0) / (10 - 0) = 0.5, so the other two coordinates
    // are halfway as well: (5, 10).
    const BOOL kept = c.max ? SoftRenderDevice::ClipEdgeAxisMax(3, a, b, 2, c.c)
                            : SoftRenderDevice::ClipEdgeAxis(3, a, b, 2, c.c);
    EXPECT_EQ(kept, c.kept) << c.name;
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(a[i], c.wantA[i]) << c.name << " a" << i;
      EXPECT_FLOAT_EQ(b[i], c.wantB[i]) << c.name << " b" << i;
    }
  }
}

// With HITHER_CLIP the ends are taken as view space, cut by the depth planes and then projected;
// without it they are taken as screen positions already. The side flags cut against the guard box,
// 2 pixels inside the frame. Every float of the vertex is interpolated at a cut, and a rejected
// edge is left untouched.
TEST_F(SoftRender, ClipPolygonToViewFlagTable) {
  ASSERT_EQ(Init(), 0u);
  // Vertices of six floats: x, y, z, s, t, w. Guard box (2, 2, 318, 238),
  // hither -1120, d 1280, centre (160, 120).
  struct Case {
    const char* name;
    UINT32 flags;
    REAL a[6], b[6];
    BOOL kept;
    REAL wantA[6], wantB[6];
  };
  // clang-format off
  const Case cases[] = {
      {"view space, projected", HITHER_CLIP,
       {0, 0, 0, 1, 1, 7},      {100, 50, 1280, 1, 1, 7},   TRUE,
       {160, 120, 0, 1, 1, 7},  {210, 95, 640, 1, 1, 7}},
      {"hither cuts a", HITHER_CLIP,
       {0, 0, -1200, 0, 0, 1},  {0, 0, 0, 0, 0, 1},         TRUE,
       {160, 120, -8960, 0, 0, 1}, {160, 120, 0, 0, 0, 1}},
      {"wholly before the hither", HITHER_CLIP,
       {0, 0, -1200, 0, 0, 1},  {0, 0, -1130, 0, 0, 1},     FALSE,
       {0, 0, -1200, 0, 0, 1},  {0, 0, -1130, 0, 0, 1}},
      {"yon cuts b", HITHER_CLIP | YON_CLIP,
       {0, 0, 0, 0, 0, 1},      {0, 0, 32768, 0, 0, 1},     TRUE,
       {160, 120, 0, 0, 0, 1},  {160, 120, 16384.0f * 1280 / 17664, 0, 0, 1}},
      {"sts projected with w", HITHER_CLIP | PROJECT_STS,
       {0, 0, 1280, 4, 8, 9},   {0, 0, 0, 4, 8, 9},         TRUE,
       {160, 120, 640, 2, 4, 0.5f}, {160, 120, 0, 4, 8, 1}},
      {"projected sts times w", PROJECT_STS,
       {10, 10, 0, 4, 8, 0.5f}, {20, 20, 0, 4, 8, 2},       TRUE,
       {10, 10, 0, 2, 4, 0.5f}, {20, 20, 0, 8, 16, 2}},
      {"left side", LEFT_CLIP,
       {-8, 10, 0, 0, 0, 1},    {12, 30, 0, 0, 0, 1},       TRUE,
       {2, 20, 0, 0, 0, 1},     {12, 30, 0, 0, 0, 1}},
      {"top side", TOP_CLIP,
       {10, -18, 0, 0, 0, 1},   {30, 22, 0, 0, 0, 1},       TRUE,
       {20, 2, 0, 0, 0, 1},     {30, 22, 0, 0, 0, 1}},
      {"right side", RIGHT_CLIP,
       {308, 0, 0, 0, 0, 1},    {328, 20, 0, 0, 0, 1},      TRUE,
       {308, 0, 0, 0, 0, 1},    {318, 10, 0, 0, 0, 1}},
      {"bottom side", BOTTOM_CLIP,
       {0, 228, 0, 0, 0, 1},    {20, 248, 0, 0, 0, 1},      TRUE,
       {0, 228, 0, 0, 0, 1},    {10, 238, 0, 0, 0, 1}},
      {"wholly right", LEFT_CLIP | RIGHT_CLIP,
       {320, 0, 0, 0, 0, 1},    {330, 5, 0, 0, 0, 1},       FALSE,
       {320, 0, 0, 0, 0, 1},    {330, 5, 0, 0, 0, 1}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Written straight into the record, so that each row runs only the steps it names. With
    // PROJECT_STS, s and t are multiplied by w: for z = 1280 w becomes 0.5 and (4, 8) becomes (2,
    // 4), while without HITHER_CLIP the w already in the vertex is used. With neither flag
    // combination asking for it, w stays as given, like the 7 in the first row.
    soft()->clipFlags = c.flags;
    REAL a[6], b[6];
    std::memcpy(a, c.a, sizeof a);
    std::memcpy(b, c.b, sizeof b);
    EXPECT_EQ(ops()->ClipPolygonToView(device_, 6, a, b), c.kept) << c.name;
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(a[i], c.wantA[i], 1e-2) << c.name << " a" << i;
      EXPECT_NEAR(b[i], c.wantB[i], 1e-2) << c.name << " b" << i;
    }
  }
}

// Classifies a whole vertex array in one call, with four possible outcomes: it crosses the hither,
// lies wholly before it, is projected in place, or lies wholly outside one side. TRUE means there
// is something to draw, and flags then says which clipping is still needed.
TEST_F(SoftRender, ProjectClassifyArrayCrossingBehindAndInside) {
  ASSERT_EQ(Init(), 0u);
  // Four floats a vertex: x, y, z, w.
  {
    REAL v[12] = {0, 0, -1200, 5, 10, 0, 0, 5, 0, 10, 100, 5};
    UINT32 flags = PROJECT_W;
    // The first vertex is before the hither at -1120 and the other two are behind it. Projection
    // has to wait until the edges are cut, so the positions stay in view space, every clip bit is
    // set and w becomes 1.
    EXPECT_TRUE(SoftRenderDevice::ProjectClassifyArray(soft(), 4, 3, v, &flags));
    EXPECT_EQ(flags, ALL_CLIP | PROJECT_W);
    EXPECT_EQ(v[2], -1200);  // unprojected
    EXPECT_EQ(v[4], 10);
    EXPECT_EQ(v[3], 1.0f);
    EXPECT_EQ(v[11], 1.0f);
  }
  {
    REAL v[8] = {0, 0, -1200, 5, 10, 0, -1150, 5};
    UINT32 flags = 0;
    // Both depths, -1200 and -1150, lie before the hither, so nothing remains to draw.
    EXPECT_FALSE(SoftRenderDevice::ProjectClassifyArray(soft(), 4, 2, v, &flags));
  }
  {
    // Inside: projected in place, w = d/(d+z), side bits from the bounds.
    REAL v[12] = {0, 0, 0, 9, -200, 0, 0, 9, 0, 50, 1280, 9};
    UINT32 flags = PROJECT_W;
    EXPECT_TRUE(SoftRenderDevice::ProjectClassifyArray(soft(), 4, 3, v, &flags));
    // The second vertex lands at x = 160 - 200 = -40, left of the box, and that alone sets
    // LEFT_CLIP. The third is halved by its depth: y = 120 - 25 = 95, z = 640 and w = 0.5.
    EXPECT_EQ(flags, PROJECT_W | LEFT_CLIP);
    EXPECT_EQ(v[0], 160);
    EXPECT_EQ(v[4], -40);
    EXPECT_FLOAT_EQ(v[9], 95);
    EXPECT_FLOAT_EQ(v[10], 640);
    EXPECT_FLOAT_EQ(v[11], 0.5f);
    EXPECT_EQ(v[3], 1.0f);
  }
  {
    REAL v[8] = {-2000, 0, 0, 0, -1900, 0, 0, 0};
    UINT32 flags = 0;
    // In front of the viewer but at x = -1840 and -1740: both vertices miss the same side, so the
    // array is rejected without cutting.
    EXPECT_FALSE(SoftRenderDevice::ProjectClassifyArray(soft(), 4, 2, v, &flags));
  }
}

TEST_F(SoftRender, StateSetters) {
  ASSERT_EQ(Init(), 0u);
  struct ColorCase {
    ctColor in;
    BOOL canAlpha;
    UINT8 alpha;
  };
  // An alpha of 0 is taken as opaque, and so is any value while alpha is switched off; otherwise
  // the given alpha is kept.
  const ColorCase colors[] = {
      {{10, 20, 30, 0}, TRUE, 255}, {{10, 20, 30, 40}, TRUE, 40}, {{10, 20, 30, 40}, FALSE, 255}};
  for (const ColorCase& c : colors) {
    ops()->SetCanAlpha(device_, c.canAlpha);
    ctColor old{};
    ops()->SetLineColor(device_, &c.in, &old);
    EXPECT_EQ(soft()->lineColor.red, 10);
    EXPECT_EQ(soft()->lineColor.alpha, c.alpha);
  }
  // Pairs of the style asked for and the style kept: values are held within 0 to 21.
  const INT32 styles[][2] = {{-1, 0}, {40, 21}, {5, 5}};
  for (const auto& s : styles) {
    ops()->SetRenderStyle(device_, s[0]);
    EXPECT_EQ(soft()->renderStyle, s[1]) << s[0];
  }
  ops()->SetLevelOfDetail(device_, 2.5f, 60.0f, 1.5f, 3.0f);
  REAL lod[4];
  ops()->GetLevelOfDetail(device_, &lod[0], &lod[1], &lod[2], &lod[3]);
  // The angle is stored as its cosine: 60 degrees becomes 0.5.
  EXPECT_FLOAT_EQ(soft()->lodCosMinAngle, 0.5f);
  EXPECT_FLOAT_EQ(lod[0], 2.5f);
  EXPECT_NEAR(lod[1], 60.0f, 1e-3);
  EXPECT_FLOAT_EQ(lod[2], 1.5f);
  EXPECT_FLOAT_EQ(lod[3], 3.0f);
  ops()->SetRenderFlag(device_, rlFlags_NEED_SHADING | rlFlags_OUTLINE, TRUE);
  EXPECT_TRUE(ops()->GetRenderFlag(device_, rlFlags_OUTLINE));
  ops()->SetRenderFlag(device_, rlFlags_OUTLINE, FALSE);
  EXPECT_FALSE(ops()->GetRenderFlag(device_, rlFlags_OUTLINE));
  // A mask of several bits answers TRUE when one of them is set: OUTLINE was just cleared,
  // NEED_SHADING is still there.
  EXPECT_TRUE(ops()->GetRenderFlag(device_, rlFlags_NEED_SHADING | rlFlags_OUTLINE));
  // Started at 9 so that the zeros below must have been written by the call.
  INT32 textures = 9, dumped = 9;
  ops()->GetTextureCount(device_, &textures, &dumped);
  EXPECT_EQ(textures + dumped, 0);
  EXPECT_EQ(ops()->GetPixelCount(device_), 0);
}

TEST_F(SoftRender, UpdateModesAndTheDirtyList) {
  ASSERT_EQ(Init(), 0u);
  const INT32 r[4] = {10, 10, 50, 50};
  // After InitRender the device redraws whole frames, so a dirty rectangle is not recorded and
  // BeginUpdate answers TRUE regardless.
  ops()->InvalRect(device_, r);
  EXPECT_EQ(soft()->view.dirtyList->GetNumElements(), 0);
  EXPECT_TRUE(ops()->BeginUpdate(device_));
  ops()->EndUpdate(device_);

  ops()->SetUpdateMode(device_, 1);
  EXPECT_EQ(ops()->GetUpdateMode(device_), 1);
  EXPECT_FALSE(ops()->GetRenderFlag(device_, rlFlags_ANTI_ALIAS));
  const INT32 outside[4] = {400, 10, 500, 50};
  ops()->InvalRect(device_, outside);
  EXPECT_EQ(soft()->view.dirtyList->GetNumElements(), 0);
  // In mode 1 an empty list means there is nothing to redraw, and BeginUpdate says so. The
  // rectangle just passed lay wholly right of the frame and was dropped.
  EXPECT_FALSE(ops()->BeginUpdate(device_));
  ops()->EndUpdate(device_);
  const INT32 partly[4] = {300, 200, 400, 300};
  ops()->InvalRect(device_, partly);
  ops()->InvalRect(device_, r);
  ASSERT_EQ(soft()->view.dirtyList->GetNumElements(), 2);
  const INT32* kept =
      static_cast<const INT32*>(soft()->view.dirtyList->Ops()->GetElemPtr(soft()->view.dirtyList, 0));
  // The first entry is the partly visible rectangle, cut at the frame's right and bottom edges to
  // (300, 200, 320, 240).
  EXPECT_EQ(kept[2], 320);
  EXPECT_EQ(kept[3], 240);
  EXPECT_TRUE(ops()->BeginUpdate(device_));
  // The clip box is the union, the guard box the union inside the view's inset.
  EXPECT_EQ(soft()->view.clipLeft, 10);
  EXPECT_EQ(soft()->view.clipBottom, 240);
  // The union is (10, 10, 320, 240) and the view's own guard box ends 2 pixels inside the frame.
  // The tighter limit wins on each side: 238 at the bottom, but 10 and not 2 at the left.
  EXPECT_EQ(soft()->view.guardBottom, 238);
  EXPECT_EQ(soft()->view.guardLeft, 10);
  ops()->SetUpdateMode(device_, 2);
  EXPECT_TRUE(ops()->GetRenderFlag(device_, rlFlags_ANTI_ALIAS));
  // Going back to whole frames empties the list and widens the clip and guard boxes to the full
  // view again. Otherwise the next frame would still be cut to the old union.
  ops()->SetUpdateMode(device_, 0);
  EXPECT_EQ(soft()->view.dirtyList->GetNumElements(), 0);
  EXPECT_FALSE(ops()->GetRenderFlag(device_, rlFlags_ANTI_ALIAS));
  EXPECT_EQ(soft()->view.clipRight, 320);
  EXPECT_EQ(soft()->view.guardRight, 318);
  ops()->SetUpdateMode(device_, -1);
  EXPECT_TRUE(ops()->GetRenderFlag(device_, rlFlags_ANTI_ALIAS));
}

// Counts the task service's timer runs (in place of its own RunTimers).
INT32 softTimerRuns = 0;
// A method table slot is a plain function pointer that can carry no state, so the count is kept
// outside the function.
void SoftCountTimers(taskSvc*) { ++softTimerRuns; }

TEST_F(SoftRender, DirtyRectanglesAreClearedAndCopiedAloneAtTheDisplayOffset) {
  ASSERT_EQ(Init(), 0u);
  // Larger than the area shown on all sides, which leaves a border of marker pixels to prove that
  // nothing is drawn outside it.
  OpenWindow(360, 280);
  SetBackColor(0x11, 0x22, 0x33);
  FillFrame(0x00ABCDEF);
  ops()->SetUpdateMode(device_, 1);
  const INT32 a[4] = {10, 20, 30, 40};
  const INT32 b[4] = {100, 100, 164, 164};
  ops()->InvalRect(device_, a);
  ops()->InvalRect(device_, b);

  taskSvc* tasks = host_->GetTask();
  ASSERT_NE(tasks, nullptr);
  // A copy of the whole table, so that the other task service calls keep working and only
  // RunTimers is replaced.
  taskSvcMethods counting = *tasks->Ops();
  counting.RunTimers = SoftCountTimers;
  const auto* own = tasks->vtbl.get();
  tasks->vtbl = reinterpret_cast<const spServiceMethods*>(&counting);
  softTimerRuns = 0;
  ASSERT_TRUE(ops()->BeginUpdate(device_));
  // The timers run once for each dirty rectangle that is cleared, and below once for each one that
  // is copied.
  EXPECT_EQ(softTimerRuns, 2);
  EXPECT_EQ(FramePixel(10, 20), 0x112233u);
  EXPECT_EQ(FramePixel(163, 163), 0x112233u);
  // Right and bottom edges are exclusive: the first rectangle covers x 10 to 29 and y 20 to 39, so
  // (9, 20) and (30, 40) keep the old content.
  EXPECT_EQ(FramePixel(9, 20), 0x00ABCDEFu);
  EXPECT_EQ(FramePixel(30, 40), 0x00ABCDEFu);

  softTimerRuns = 0;
  // 320 x 240, the size of the frame, so the pixels are moved but not stretched.
  const INT32 shown[4] = {20, 10, 340, 250};
  ops()->DisplayRender(device_, windowDevice_, shown, FALSE, FALSE);
  EXPECT_EQ(softTimerRuns, 2);
  // The counting table is a local of this test, so the service must have its own back before the
  // test ends and the host is released.
  tasks->vtbl = own;
  struct Probe {
    INT32 x, y;
    UINT32 want;
  };
  // Frame (x, y) lands at window (x + 20, y + 10).
  const Probe probes[] = {{30, 30, 0x112233},  {49, 49, 0x112233},   {29, 30, kMarker},
                          {50, 49, kMarker},   {120, 110, 0x112233}, {183, 173, 0x112233},
                          {184, 173, kMarker}, {0, 0, kMarker},      {200, 200, kMarker}};
  for (const Probe& p : probes) EXPECT_EQ(WindowPixel(p.x, p.y), p.want) << p.x << "," << p.y;
  ops()->EndUpdate(device_);
  EXPECT_EQ(soft()->view.dirtyList->GetNumElements(), 0);

  // A whole frame: everything, stretched to the bounds.
  ops()->SetUpdateMode(device_, 0);
  ops()->DisplayRender(device_, windowDevice_, shown, FALSE, FALSE);
  // The frame's corner (0, 0) lay in neither dirty rectangle and was not cleared, so the old fill
  // colour appears, now that the whole frame is copied.
  EXPECT_EQ(WindowPixel(20, 10), 0x00ABCDEFu);
  EXPECT_EQ(WindowPixel(339, 249), 0x00ABCDEFu);
  EXPECT_EQ(WindowPixel(19, 10), kMarker);
}

// What HRenderGeom received: the clip box's view bounds and the left plane.
struct SoftGeomCall {
  REAL bounds[6];
  rnPlane left;
};
std::vector<SoftGeomCall> softGeomCalls;
void SoftRecordGeom(cvRender*, Geometry*, RenderArgs* args) {
  SoftGeomCall c;
  // The values are copied and args is not kept, so the calls can be compared afterwards even if
  // one record served them all.
  std::memcpy(c.bounds, args->viewBounds, sizeof c.bounds);
  c.left = args->viewPlanes[rnLEFT];
  softGeomCalls.push_back(c);
}

TEST_F(SoftRender, PerformUpdateRenderDrawsOncePerDirtyRectangleWithItsPlanes) {
  ASSERT_EQ(Init(), 0u);
  RenderArgs args{};
  // Without a view nothing is drawn.
  softGeomCalls.clear();
  ops()->PerformUpdateRender(device_, nullptr, &args);
  // Connects a view to the host and the device; its HRenderGeom is then replaced, so the test sees
  // each drawing pass without any geometry.
  TestView view(host_, pool_, device_);
  cvRenderMethods table = *view.view()->Ops();
  table.HRenderGeom = SoftRecordGeom;
  const auto* own = view.view()->vtbl.get();
  view.view()->vtbl = reinterpret_cast<const spHandleMethods*>(&table);
  ops()->PerformUpdateRender(device_, nullptr, &args);
  // In whole-frame mode there is a single pass, with the full view's bounds.
  ASSERT_EQ(softGeomCalls.size(), 1u);
  EXPECT_EQ(softGeomCalls[0].bounds[3], 320);

  softGeomCalls.clear();
  ops()->SetUpdateMode(device_, 1);
  const INT32 a[4] = {40, 30, 104, 94};
  const INT32 b[4] = {200, 100, 220, 120};
  ops()->InvalRect(device_, a);
  ops()->InvalRect(device_, b);
  ops()->PerformUpdateRender(device_, nullptr, &args);
  // Put back before the checks that may leave the test, and needed at its end too: table is
  // declared after view and so is destroyed before the view is.
  view.view()->vtbl = own;
  ASSERT_EQ(softGeomCalls.size(), 2u);
  // The view bounds are the view's; the planes follow each rectangle.
  EXPECT_EQ(softGeomCalls[0].bounds[0], 0);
  EXPECT_NEAR(softGeomCalls[0].left.normal[0], 0.995634258f, 1e-6);  // soft_view_reference.py
  EXPECT_NEAR(softGeomCalls[0].left.offset, 119.476112f, 1e-3);
  // The second rectangle's left edge at 200 is 40 pixels beyond the centre, so e = -40 and the
  // offset is about -39.98. The first one's edge at 40 gives e = 120, as in the view plane test.
  EXPECT_NEAR(softGeomCalls[1].left.offset, 1280.0f * -40 / std::sqrt(1280.0f * 1280 + 1600), 1e-3);
}

TEST_F(SoftRender, BackgroundColourClearingOffAndTheTiledBackImage) {
  ASSERT_EQ(Init(), 0u);
  SetBackColor(0xFE, 0x80, 0x01);
  EXPECT_EQ(static_cast<UINT32>(port()->reserved1), 0x00FE8001u);  // red << 16 | green << 8 | blue
  FillFrame(kMarker);
  EXPECT_TRUE(ops()->BeginUpdate(device_));
  EXPECT_EQ(FramePixel(0, 0), 0x00FE8001u);
  EXPECT_EQ(FramePixel(319, 239), 0x00FE8001u);

  FillFrame(kMarker);
  // With clearing off, ClearDisplay leaves the pixels alone as long as there is no back image. It
  // is not switched on again below, so the image cases also show that an image is drawn in spite
  // of it.
  ops()->SetViewClearBackground(device_, FALSE);
  ops()->ClearDisplay(device_);
  EXPECT_EQ(FramePixel(5, 5), kMarker);

  // A 5 x 3 image whose pixel (x, y) is 0x100 y + x, tiled from the offset.
  rnPortSvc* ports = host_->GetRnPort();
  const INT32 size[4] = {0, 0, 5, 3};
  std::vector<UINT32> texels;
  for (UINT32 y = 0; y < 3; ++y)
    for (UINT32 x = 0; x < 5; ++x) texels.push_back(0x100 * y + x);
  // The row length of 20 bytes is 5 pixels of 4 bytes. As no two texels are equal, a pixel read
  // back names the place it came from.
  rnPort* image = ports->Ops()->CreatePort(ports, pool_, size, 4, 20, texels.data());
  ops()->SetBackImage(device_, image);
  EXPECT_EQ(ops()->GetBackImage(device_), image);
  // One reference is the test's and one the device's; after the release below the device alone
  // keeps the image alive.
  EXPECT_EQ(BlockHeader(image)->refCount, 2);
  image->vtbl->Release(image);
  struct Case {
    INT32 offset[2];
    INT32 x, y;
    UINT32 want;
  };
  // Pixel (x, y) shows image ((x + ox) mod 5, (y + oy) mod 3), across the
  // whole frame, which is far larger than the image.
  const Case cases[] = {{{8, 0}, 0, 0, 3},         {{8, 0}, 1, 0, 4},       {{8, 0}, 2, 0, 0},
                        {{0, 0}, 319, 239, 0x204}, {{-1, -1}, 0, 0, 0x204}, {{2, 4}, 100, 50, 0x002}};
  for (const Case& c : cases) {
    // The remainder must not be negative: an offset of -1 shows column 4 and row 2, texel 0x204,
    // where C++'s % would give -1. For (2, 4) at (100, 50), 102 mod 5 = 2 and 54 mod 3 = 0 give
    // 0x002.
    ops()->SetBackImageOffset(device_, c.offset);
    // Refilled for each case, so a pixel left by the case before cannot pass for a new one.
    FillFrame(kMarker);
    ops()->ClearDisplay(device_);
    EXPECT_EQ(FramePixel(c.x, c.y), c.want)
        << c.offset[0] << "," << c.offset[1] << " at " << c.x << "," << c.y;
  }
  ops()->SetBackImage(device_, nullptr);
  EXPECT_EQ(ops()->GetBackImage(device_), nullptr);
}

// Turns a camera matrix, a scale and a centre into the offset at which the back image is tiled,
// which SetBackgroundView stores in backOffset. Without a back image there is no size to wrap by,
// and the offset stays 0.
TEST_F(SoftRender, BackgroundViewOffsetsMatchTheReference) {
  ASSERT_EQ(Init(), 0u);
  fxMat4 m{};
  const REAL scale[2] = {1, 1}, center[2] = {180, 180};
  ops()->SetBackgroundView(device_, &m, scale, center);  // no image: nothing
  EXPECT_EQ(soft()->backOffset[0], 0);
  rnPortSvc* ports = host_->GetRnPort();
  const INT32 size[4] = {0, 0, 256, 128};
  rnPort* image = ports->Ops()->CreatePort(ports, pool_, size, 4, 0, nullptr);
  ops()->SetBackImage(device_, image);
  image->vtbl->Release(image);
  struct Case {
    const char* name;
    REAL m[12];
    REAL scale[2];
    REAL center[2];
    INT32 want[2];
  };
  // soft_view_reference.py, 256 x 128 image, 320 x 240 view.
  // clang-format off
  const Case cases[] = {
      {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {1, 1}, {180, 180}, {224, 72}},
      {"yaw 30", {0.866025388f, 0, -0.5f, 0, 1, 0, 0.5f, 0, 0.866025388f, 0, 0, 0}, {1, 1}, {180, 180}, {245, 72}},
      {"yaw 130", {-0.642787635f, 0, -0.766044438f, 0, 1, 0, 0.766044438f, 0, -0.642787635f, 0, 0, 0}, {1, 1}, {180, 180}, {60, 72}},
      {"pitch 20", {1, 0, 0, 0, 0.939692616f, 0.342020154f, 0, -0.342020154f, 0.939692616f, 0, 0, 0}, {1, 1}, {200, 170}, {238, 75}},
      {"pitch 100", {1, 0, 0, 0, -0.173648179f, 0.98480773f, 0, -0.98480773f, -0.173648179f, 0, 0, 0}, {2, 0.5f}, {90, 270}, {160, 25}},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::memcpy(&m, c.m, sizeof m);
    ops()->SetBackgroundView(device_, &m, c.scale, c.center);
    EXPECT_EQ(soft()->backOffset[0], c.want[0]) << c.name;
    EXPECT_EQ(soft()->backOffset[1], c.want[1]) << c.name;
  }
  // NaN and huge values stay defined: offsets within the image.
  const REAL nan = std::numeric_limits<REAL>::quiet_NaN();
  const REAL wild[2] = {nan, 3e38f};
  // Converting NaN or an out-of-range float to an integer is undefined in C++, so the device has
  // to catch these before it converts. The exact result is left open here; only the range that
  // tiling needs is required.
  ops()->SetBackgroundView(device_, &m, wild, wild);
  EXPECT_GE(soft()->backOffset[0], 0);
  EXPECT_LT(soft()->backOffset[0], 256);
  EXPECT_GE(soft()->backOffset[1], 0);
  EXPECT_LT(soft()->backOffset[1], 128);
}

// AllocObj hands out byte offsets and not addresses, because growing the buffer can move it. Sizes
// are rounded up to 4, so two requests for one byte yield 0 and 4 and leave 8 bytes used.
TEST_F(SoftRender, ObjectBufferOffsetsGrowthPolyListsAndSortGroups) {
  ASSERT_EQ(Init(), 0u);
  EXPECT_EQ(ops()->AllocObj(device_, 1), 0u);
  EXPECT_EQ(ops()->AllocObj(device_, 1), 4u);
  EXPECT_EQ(ops()->GetObjPtr(device_, 8), nullptr);  // at the used size: none
  // 8 + 300 = 308 bytes no longer fit in the first 256, so the buffer grows. The earlier offsets
  // stay valid, but an address taken before this call might not.
  const UINT32 far = ops()->AllocObj(device_, 300);
  EXPECT_EQ(far, 8u);
  // An offset in the middle of an allocation is accepted too; only the used size is the limit.
  auto* p = reinterpret_cast<UINT8*>(ops()->GetObjPtr(device_, 300));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, soft()->objectBuffer + 300);
  EXPECT_GE(BlockHeader(soft()->objectBuffer)->size, 308u);

  ops()->BeginSortGroup(device_);
  // Starting a sort group discards what was allocated before, so offsets start from 0 again.
  EXPECT_EQ(soft()->objectUsed, 0);
  const UINT32 at = ops()->AllocPolylist(device_, 2, 5, 0);
  EXPECT_EQ(at, 0u);
  // The list needs 342 bytes, which its size field records as it is, while the buffer advances by
  // the rounded 344.
  EXPECT_EQ(soft()->objectUsed, 344);
  auto* list = reinterpret_cast<rnPolyList*>(ops()->GetObjPtr(device_, at));
  EXPECT_EQ(list->size, 342u);
  EXPECT_EQ(list->numPolys, 2u);
  EXPECT_EQ(list->numVerts, 5u);
  EXPECT_EQ(list->numShadeInfo, 0u);
  const UINT32* words = reinterpret_cast<const UINT32*>(list);
  for (int i = 0; i < 33; ++i) {
    // The header comes back cleared although the buffer held other data. The four words skipped
    // are those the call fills in.
    if (i != 1 && i != 5 && i != 6 && i != 7) EXPECT_EQ(words[i], 0u) << i;
  }
  ops()->EndSortGroup(device_);
  // Ending the group empties the buffer as well, so the next offset is 0.
  EXPECT_EQ(ops()->AllocObj(device_, 4), 0u);

  // Counts beyond the largest block raise 4 and change nothing.
  const INT32 used = soft()->objectUsed;
  UINT8* buffer = soft()->objectBuffer;
  // Such counts would overflow a 32-bit size and could end up as a small allocation. They must be
  // refused before the used size or the buffer is touched, which the two checks after this
  // confirm.
  EXPECT_EQ(RaisedCode([&] { ops()->AllocPolylist(device_, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu); }),
            exErrInvalidParam);
  EXPECT_EQ(RaisedCode([&] { ops()->AllocObj(device_, 0xFFFFFFFFu); }), exErrInvalidParam);
  EXPECT_EQ(soft()->objectUsed, used);
  EXPECT_EQ(soft()->objectBuffer.get(), buffer);
}

// An exporter that keeps what it was handed, and one that raises.
struct SoftKeepingExporter : BitmapExporter {
  INT32 words[4] = {};
  const void* pixels = nullptr;
  bool finished = false;
  bool raise = false;
};
void SoftExporterSetPicture(BitmapExporter* self, INT32 bits, INT32 width, INT32 height, INT32 rowBytes,
                            const void* pixels) {
  // The device knows the object only as a BitmapExporter; the cast is valid because this table is
  // put only into SoftKeepingExporter objects.
  auto* e = static_cast<SoftKeepingExporter*>(self);
  e->words[0] = bits;
  e->words[1] = width;
  e->words[2] = height;
  e->words[3] = rowBytes;
  e->pixels = pixels;
  // Raised after the arguments are stored, in the middle of the device's save, to show how the
  // device leaves the port when an exporter fails.
  if (e->raise) exTHROW(exErrFileMissing);
}
INT32 SoftExporterWrite(BitmapExporter* self) {
  static_cast<SoftKeepingExporter*>(self)->finished = true;
  return 1;
}
// Built once, on first use, and shared by the exporters of the test. The base service methods are
// filled in first, so that the inherited slots are not null, and then the two slots replaced here.
const BitmapExporterMethods* SoftExporterMethods() {
  static const BitmapExporterMethods* table = [] {
    BitmapExporterMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.SetPicture = SoftExporterSetPicture;
    m.Write = SoftExporterWrite;
    return MakeStaticTable(m);
  }();
  return table;
}

TEST_F(SoftRender, SaveBackPortHandsThePixelsAndPassesAnExportersError) {
  ASSERT_EQ(Init(40, 30), 0u);
  SoftKeepingExporter e;
  e.vtbl = SoftExporterMethods();
  ops()->SaveBackPort(device_, &e);
  EXPECT_EQ(e.words[0], 32);
  EXPECT_EQ(e.words[1], 40);
  EXPECT_EQ(e.words[2], 30);
  // 40 pixels of 4 bytes.
  EXPECT_EQ(e.words[3], 160);
  // The exporter is given the frame's own bits and not a copy, so the address is good only while
  // the port lives.
  EXPECT_EQ(e.pixels, port()->holder->bits.get());
  EXPECT_TRUE(e.finished);

  SoftKeepingExporter raising;
  raising.vtbl = SoftExporterMethods();
  raising.raise = true;
  EXPECT_EQ(RaisedCode([&] { ops()->SaveBackPort(device_, &raising); }), exErrFileMissing);
  // The error reaches the caller unchanged, and Write is not called once SetPicture has raised.
  EXPECT_FALSE(raising.finished);
  // The port was let go: it locks, fills and saves again.
  FillFrame(0x00010203);
  SoftKeepingExporter again;
  again.vtbl = SoftExporterMethods();
  ops()->SaveBackPort(device_, &again);
  EXPECT_TRUE(again.finished);
  UINT32 first;
  // Reads through the address the exporter kept, which still points into the living frame, so it
  // shows the pixel just filled in.
  std::memcpy(&first, again.pixels, 4);
  EXPECT_EQ(first, 0x00010203u);
}

// Counts the frame port's lines and keeps their ends.
struct SoftLine {
  INT32 from[2], to[2];
};
std::vector<SoftLine> softLines;
// Replaces the port's DrawLine: nothing is drawn and the end points are copied for comparison.
void SoftRecordLine(rnPort*, const INT32* from, const INT32* to, const ctColor*) {
  softLines.push_back({{from[0], from[1]}, {to[0], to[1]}});
}

TEST_F(SoftRender, LinesCirclesAndBoxOutlines) {
  ASSERT_EQ(Init(), 0u);
  SetBackColor(0, 0, 0);
  ops()->ClearDisplay(device_);
  const ctColor white{255, 255, 255, 255};
  ops()->SetLineColor(device_, &white, nullptr);

  // Wholly before the hither: FALSE, nothing drawn.
  rnLine before = {{0, 0, -1200}, {50, 50, -1130}};
  // Both ends, at depths -1200 and -1130, lie before the hither at -1120. The sampled pixels must
  // all still be background.
  EXPECT_FALSE(ops()->RenderLine(device_, &before));
  for (INT32 y = 0; y < 240; y += 7)
    for (INT32 x = 0; x < 320; x += 7) ASSERT_EQ(FramePixel(x, y), 0u);
  rnLine line = {{0, 0, 0}, {100, 0, 0}};
  EXPECT_TRUE(ops()->RenderLine(device_, &line));
  // RenderLine works on the caller's record: the end point now holds its screen position, 160 +
  // 100. A caller that needs the view-space line afterwards has to keep a copy.
  EXPECT_EQ(line.pt2[0], 260);  // left projected
  EXPECT_EQ(FramePixel(200, 120), 0xFFFFFFu & 0x00FFFFFF);

  // The copied table must stay in place until the box is drawn as well; own goes back before the
  // test reads its results.
  rnPortMethods counting = *port()->vtbl;
  counting.DrawLine = SoftRecordLine;
  const rnPortMethods* own = port()->vtbl;
  port()->vtbl = &counting;
  softLines.clear();
  const REAL center[3] = {0, 0, 0};
  ops()->RenderCircle(device_, center, 20);
  // The circle is drawn as 72 chords of 5 degrees each, beginning at the rightmost point, 160 +
  // 20. Each chord starts at the very pixel where the last one ended, and the last one closes the
  // ring, so rounding leaves no gap.
  ASSERT_EQ(softLines.size(), 72u);
  EXPECT_EQ(softLines.front().from[0], 180);
  EXPECT_EQ(softLines.front().from[1], 120);
  EXPECT_EQ(softLines.back().to[0], softLines.front().from[0]);
  EXPECT_EQ(softLines.back().to[1], softLines.front().from[1]);
  for (size_t i = 1; i < softLines.size(); ++i) {
    EXPECT_EQ(softLines[i].from[0], softLines[i - 1].to[0]);
    EXPECT_EQ(softLines[i].from[1], softLines[i - 1].to[1]);
  }

  // The identity box: the faces z = min, y = max and x = max.
  softLines.clear();
  const fxMat4 identity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const fxCubeBounds cube = {-10, -20, 0, 30, 40, 1280};
  ops()->RenderBounds(device_, &identity, &cube);
  port()->vtbl = own;
  // Projected corners: z = 0 keeps x and y, z = 1280 halves them.
  auto corner = [](INT32 c) {
    const REAL x = (c & 1) ? 30 : -10, y = (c & 2) ? 40 : -20;
    const REAL s = (c & 4) ? 0.5f : 1.0f;
    // Corner 7, for example, has x = 160 + 30 * 0.5 = 175 and y = 120 - 40 * 0.5 = 100. The
    // corners all come out whole, so the cast to an integer drops nothing.
    return std::pair<INT32, INT32>{static_cast<INT32>(160 + x * s), static_cast<INT32>(120 - y * s)};
  };
  // Corners as bit sets (1 max x, 2 max y, 4 max z): c0 0, c1 1, c2 3, c3 2,
  // c4 4, c5 5, c6 7, c7 6. Edges e0, e1, e2, e3, e5, e6, e9, e10, e11.
  const INT32 edges[9][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {5, 7}, {7, 6}, {5, 1}, {7, 3}, {6, 2}};
  ASSERT_EQ(softLines.size(), 9u);
  for (int e = 0; e < 9; ++e) {
    EXPECT_EQ(std::make_pair(softLines[e].from[0], softLines[e].from[1]), corner(edges[e][0])) << e;
    EXPECT_EQ(std::make_pair(softLines[e].to[0], softLines[e].to[1]), corner(edges[e][1])) << e;
  }
}

}  // namespace
