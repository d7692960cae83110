// The display device probe over configurations of the "ddraw" stand-in: one
// table of machines (no device, devices the player's filter refuses, each of
// the filter's requirements missing, the reference rasteriser, 8-bit modes,
// the default mode, hardware before software, secondary drivers, video
// memory and windowed rendering), the module's absence, and the list being
// replaced rather than piled up.
#include "core/render/DisplayProbe.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win/Direct3D.h"
#include "platform/win/Library.h"

namespace {

using platform::DirectDrawConfig;
using platform::DirectDrawDeviceConfig;
using platform::DirectDrawDriverConfig;

// {11111111-2222-3333-4444-555555555555}: a secondary display driver.
constexpr GUID kSecondaryDriver = {
    0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

// Returns a reference into the configuration, so a row's change edits it in place. It needs at
// least one driver holding at least one device, and it dangles once either list is replaced or
// grows.
DirectDrawDeviceConfig& Hal(DirectDrawConfig& c) { return c.drivers[0].devices[0]; }

// A software device of the RGB colour model: no hardware description.
DirectDrawDeviceConfig SoftwareDevice(const GUID& guid, const char* name) {
  // Starting from a copy of the default device keeps everything but the edits below the same as
  // the hardware device, so a row's outcome turns on the device being software.
  DirectDrawDeviceConfig d = platform::DefaultDirectDrawConfig().drivers[0].devices[0];
  d.guid = guid;
  d.name = d.description = name;
  // The capabilities have to be copied across before the hardware description is emptied a few
  // lines down; the other order would leave both descriptions blank.
  d.software = d.hardware;
  d.software.dwDevCaps &= ~D3DDEVCAPS_HWRASTERIZATION;
  d.hardware = D3DDEVICEDESC{};
  // The emptied description still carries its own size, as DirectX structures do; the other fields
  // stay zero.
  d.hardware.dwSize = sizeof(D3DDEVICEDESC);
  return d;
}

// What the probe must answer for one row. A null device means nothing may be selected, and
// windowed is then not compared.
struct Expect {
  HRESULT result;
  const char* device;  // the selected device's name, or null
  BOOL windowed;
};

// One row of the table: a change made to a fresh default configuration, the outcome to expect, and
// further checks on the records for rows where the outcome says too little.
struct Case {
  const char* what;
  std::function<void(DirectDrawConfig&)> change;
  Expect expect;
  std::function<void(const DisplayProbeState&)> check;  // optional
};

class DisplayProbeTest : public testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before the load because another test may leave the module marked absent, and
    // the load would then return 0.
    platform::ResetDirectDraw();
    module_ = LoadLibraryA("ddraw");
    ASSERT_NE(module_, 0u);
  }
  void TearDown() override {
    // TearDown also runs after the assertion in SetUp has failed; the handle is 0 then and there
    // is nothing to free.
    if (module_) FreeLibrary(module_);
    // The probe's records live outside the fixture, so they would otherwise carry over into the
    // next test.
    DisplayProbeClear();
    platform::ResetDirectDraw();
  }
  HMODULE module_ = 0;
};

TEST_F(DisplayProbeTest, ConfigurationTable) {
  // Wraps an edit of one capability into a change of the whole configuration. The inner lambda
  // captures strip by value because the parameter is gone by the time the loop calls it.
  auto refuse = [](std::function<void(D3DDEVICEDESC&)> strip) {
    return [strip](DirectDrawConfig& c) { strip(Hal(c).hardware); };
  };
  const Case cases[] = {
      {"the default: the hardware device, windowed",
       [](DirectDrawConfig&) {},
       {S_OK, "Direct3D HAL", TRUE},
       [](const DisplayProbeState& s) {
         ASSERT_EQ(s.drivers.size(), 1u);
         EXPECT_EQ(s.primaryDriver, 0);
         const DisplayDeviceRecord& d = s.drivers[0].devices[0];
         EXPECT_TRUE(d.hardware);
         EXPECT_TRUE(d.worksOnDesktop);
         // Asserted rather than expected, since the next line uses the value as an index; a
         // failure leaves only this lambda, and the table goes on.
         ASSERT_GE(d.defaultMode, 0);
         EXPECT_STREQ(d.modes[d.defaultMode].label, "640 x 480 x 16");
         EXPECT_EQ(d.modes.size(), 6u);
       }},
      {"no driver at all", [](DirectDrawConfig& c) { c.drivers.clear(); }, {kProbeNoDevice, nullptr, FALSE}},
      {"only the null device, which is never considered",
       [](DirectDrawConfig& c) { Hal(c).guid = IID_IDirect3DNullDevice; },
       {kProbeNoDevice, nullptr, FALSE}},
      {"no 16-bit targets",
       refuse([](D3DDEVICEDESC& d) { d.dwDeviceRenderBitDepth = DDBD_32; }),
       {kProbeNoUsableDevice, nullptr, FALSE}},
      {"no source-alpha source blend",
       refuse([](D3DDEVICEDESC& d) { d.dpcTriCaps.dwSrcBlendCaps &= ~0x10u; }),
       {kProbeNoUsableDevice, nullptr, FALSE}},
      {"no destination-colour source blend",
       refuse([](D3DDEVICEDESC& d) { d.dpcTriCaps.dwSrcBlendCaps &= ~0x100u; }),
       {kProbeNoUsableDevice, nullptr, FALSE}},
      {"no zero destination blend",
       refuse([](D3DDEVICEDESC& d) { d.dpcTriCaps.dwDestBlendCaps &= ~0x1u; }),
       {kProbeNoUsableDevice, nullptr, FALSE}},
      {"no source-colour destination blend",
       refuse([](D3DDEVICEDESC& d) { d.dpcTriCaps.dwDestBlendCaps &= ~0x4u; }),
       {kProbeNoUsableDevice, nullptr, FALSE}},
      {"no inverse-source-alpha destination blend",
       refuse([](D3DDEVICEDESC& d) { d.dpcTriCaps.dwDestBlendCaps &= ~0x20u; }),
       {kProbeNoUsableDevice, nullptr, FALSE}},
      {"no transformed and lit vertices",
       refuse([](D3DDEVICEDESC& d) { d.dwDevCaps &= ~0x400u; }),
       {kProbeNoUsableDevice, nullptr, FALSE}},
      {"no texture coordinate set",
       refuse([](D3DDEVICEDESC& d) { d.dwFVFCaps = 0x10000; }),
       {kProbeNoUsableDevice, nullptr, FALSE}},
      {"the reference rasteriser seen, nothing usable",
       [](DirectDrawConfig& c) {
         DirectDrawDeviceConfig ref = SoftwareDevice(IID_IDirect3DRefDevice, "Reference");
         ref.software.dwDeviceRenderBitDepth = DDBD_32;  // refused by the filter
         // The reference device replaces the hardware one. As it is the only device and is
         // refused, the answer differs from the plain "no usable device" of the rows above.
         c.drivers[0].devices = {ref};
       },
       {kProbeReferenceOnly, nullptr, FALSE}},
      {"8-bit modes dropped; without 640 x 480 x 16 the first mode kept is the default",
       [](DirectDrawConfig& c) {
         // The 320 x 200 x 8 mode goes, which moves 800 x 600 x 32 to index 0. The 640 x 480 mode
         // left has 32 bits, not 16, so it does not become the default.
         c.modes = {{320, 200, 8, 60}, {800, 600, 32, 60}, {640, 480, 32, 60}};
       },
       {S_OK, "Direct3D HAL", TRUE},
       [](const DisplayProbeState& s) {
         const DisplayDeviceRecord& d = s.drivers[0].devices[0];
         ASSERT_EQ(d.modes.size(), 2u);
         EXPECT_STREQ(d.modes[0].label, "800 x 600 x 32");
         EXPECT_EQ(d.defaultMode, 0);
       }},
      {"only 8-bit modes: the device has none and its driver is dropped",
       [](DirectDrawConfig& c) {
         // A device was found but keeps no mode, so the answer is "no usable device" rather than
         // "no device", and no empty driver record stays behind.
         c.modes = {{640, 480, 8, 60}};
       },
       {kProbeNoUsableDevice, nullptr, FALSE},
       [](const DisplayProbeState& s) { EXPECT_TRUE(s.drivers.empty()); }},
      {"32-bit modes need 32-bit targets; modes of other depths stay",
       [](DirectDrawConfig& c) {
         Hal(c).hardware.dwDeviceRenderBitDepth = DDBD_16;
         c.modes = {{640, 480, 32, 60}, {640, 480, 16, 60}, {640, 480, 15, 60}};
         // The desktop is set to 16 bits, a depth that survives the filter, because windowed
         // rendering needs a kept mode at the desktop's depth.
         c.desktop = {1024, 768, 16, 60};
       },
       {S_OK, "Direct3D HAL", TRUE},
       [](const DisplayProbeState& s) {
         const DisplayDeviceRecord& d = s.drivers[0].devices[0];
         ASSERT_EQ(d.modes.size(), 2u);
         EXPECT_STREQ(d.modes[0].label, "640 x 480 x 16");
         EXPECT_STREQ(d.modes[1].label, "640 x 480 x 15");
       }},
      {"hardware before software",
       [](DirectDrawConfig& c) {
         // Inserted at the front so that the software device is enumerated first; taking the first
         // device found would select "RGB" and fail the row.
         c.drivers[0].devices.insert(c.drivers[0].devices.begin(),
                                     SoftwareDevice(IID_IDirect3DRGBDevice, "RGB"));
       },
       {S_OK, "Direct3D HAL", TRUE},
       [](const DisplayProbeState& s) { EXPECT_EQ(s.drivers[0].devices.size(), 2u); }},
      {"a software device alone is taken in the windowed software pass",
       [](DirectDrawConfig& c) { c.drivers[0].devices = {SoftwareDevice(IID_IDirect3DRGBDevice, "RGB")}; },
       {S_OK, "RGB", TRUE}},
      {"a software device of a secondary driver is never considered",
       [](DirectDrawConfig& c) {
         // The driver is copied before the list is replaced by it, so the primary driver is gone
         // and only the secondary one can be considered.
         DirectDrawDriverConfig second = c.drivers[0];
         second.hasGuid = true;
         second.guid = kSecondaryDriver;
         second.devices = {SoftwareDevice(IID_IDirect3DRGBDevice, "RGB")};
         c.drivers = {second};
       },
       {kProbeNoUsableDevice, nullptr, FALSE}},
      {"a secondary driver's hardware device is kept; no primary",
       [](DirectDrawConfig& c) {
         // Having a GUID is what makes the driver secondary. It is still selected, at index 0,
         // while the primary index stays -1.
         c.drivers[0].hasGuid = true;
         c.drivers[0].guid = kSecondaryDriver;
       },
       {S_OK, "Direct3D HAL", TRUE},
       [](const DisplayProbeState& s) { EXPECT_EQ(s.primaryDriver, -1); }},
      {"less than 4 MB of free video memory: full screen only",
       [](DirectDrawConfig& c) {
         // One byte under the limit. The driver's own figure and the one in its capabilities are
         // kept equal, so the row does not depend on which of them the probe reads.
         c.drivers[0].videoMemoryFree = kProbeWindowedVideoMemory - 1;
         c.drivers[0].hardware.dwVidMemFree = kProbeWindowedVideoMemory - 1;
       },
       {S_OK, "Direct3D HAL", FALSE}},
      {"exactly 4 MB is enough",
       [](DirectDrawConfig& c) {
         // Together with the row above this fixes the comparison as inclusive: the limit itself
         // still allows a window.
         c.drivers[0].videoMemoryFree = kProbeWindowedVideoMemory;
         c.drivers[0].hardware.dwVidMemFree = kProbeWindowedVideoMemory;
       },
       {S_OK, "Direct3D HAL", TRUE}},
      {"a driver that cannot render windowed: full screen",
       [](DirectDrawConfig& c) { c.drivers[0].hardware.dwCaps2 = 0; },
       {S_OK, "Direct3D HAL", FALSE},
       [](const DisplayProbeState& s) { EXPECT_FALSE(s.drivers[0].devices[0].worksOnDesktop); }},
      {"no kept mode at the desktop's depth: full screen",
       [](DirectDrawConfig& c) {
         c.desktop = {1024, 768, 24, 60};
       },
       {S_OK, "Direct3D HAL", FALSE}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each row starts from the defaults again, so one row's change cannot leak into the next.
    DirectDrawConfig config = platform::DefaultDirectDrawConfig();
    k.change(config);
    platform::SetDirectDrawConfig(config);
    EXPECT_EQ(DisplayProbe(module_, PlayerDeviceFilter), k.expect.result);
    const DisplayProbeState& s = DisplayProbeRecords();
    if (k.expect.device) {
      // A failed assertion here ends the whole test, not just the row, which keeps -1 from being
      // used as an index below.
      ASSERT_GE(s.selectedDriver, 0);
      const DisplayDeviceRecord& d = s.drivers[s.selectedDriver].devices[s.selectedDevice];
      EXPECT_STREQ(d.name, k.expect.device);
      EXPECT_EQ(d.windowed, k.expect.windowed);
    } else {
      EXPECT_EQ(s.selectedDriver, -1);
    }
    if (k.check) k.check(s);
  }
}

TEST_F(DisplayProbeTest, WithoutTheModuleOrItsEnumeration) {
  EXPECT_EQ(DisplayProbe(0, PlayerDeviceFilter), kProbeNoDirectDraw);
  // The export is marked missing before the second load, and the probe is given that new handle
  // rather than the fixture's.
  platform::SetDirectDrawExportMissing("DirectDrawEnumerateExA", true);
  HMODULE lacking = LoadLibraryA("ddraw");
  ASSERT_NE(lacking, 0u);
  EXPECT_EQ(DisplayProbe(lacking, PlayerDeviceFilter), kProbeNoDirectDraw);
  FreeLibrary(lacking);
  platform::SetDirectDrawExportMissing("DirectDrawEnumerateExA", false);
  // The fixture's handle, loaded earlier, is still held at this point and is freed in TearDown.
  platform::SetDirectDrawAbsent(true);
  EXPECT_EQ(LoadLibraryA("ddraw"), 0u);
}

// A failing DirectDraw call of one driver skips that driver only.
TEST_F(DisplayProbeTest, AFailingDriverIsSkipped) {
  DirectDrawConfig config = platform::DefaultDirectDrawConfig();
  DirectDrawDriverConfig second = config.drivers[0];
  second.hasGuid = true;
  second.guid = kSecondaryDriver;
  // The copy has the same capabilities and passes the filter just as well; the name is what tells
  // the two devices apart afterwards.
  second.devices[0].name = "Second HAL";
  config.drivers.push_back(second);
  platform::SetDirectDrawConfig(config);
  platform::AddDirectDrawFailure({"DirectDrawCreate", DDERR_GENERIC, 0, 1, 0});
  EXPECT_EQ(DisplayProbe(module_, PlayerDeviceFilter), S_OK);
  const DisplayProbeState& s = DisplayProbeRecords();
  // A size of 1 shows that the failed driver leaves no empty record, so the second driver moves up
  // to index 0.
  ASSERT_EQ(s.drivers.size(), 1u);
  EXPECT_STREQ(s.drivers[0].devices[0].name, "Second HAL");
}

// Each probe replaces the list: asking again keeps one set, and the stand-in
// is left with no object alive.
TEST_F(DisplayProbeTest, TheListIsReplacedNotPiledUp) {
  // Were the records appended, three probes would leave three drivers instead of one.
  for (INT32 i = 0; i < 3; ++i) EXPECT_EQ(DisplayProbe(module_, PlayerDeviceFilter), S_OK);
  EXPECT_EQ(DisplayProbeRecords().drivers.size(), 1u);
  EXPECT_EQ(DisplayProbeRecords().drivers[0].devices.size(), 1u);
  // Counted before the records are cleared, so the zero shows that the probe itself releases its
  // objects and the list holds none.
  EXPECT_EQ(platform::DirectXObjectsAlive(), 0);
  DisplayProbeClear();
  EXPECT_TRUE(DisplayProbeRecords().drivers.empty());
}

}  // namespace
