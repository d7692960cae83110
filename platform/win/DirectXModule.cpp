// The built-in "ddraw.dll" as a module: its configuration table, the
// switches tests set, the trace of calls and the handles engine records
// keep.
#include <cstring>

#include "platform/win/DirectXShared.h"

namespace platform {

// Holds the one state record behind the built-in DirectDraw and Direct3D objects and the functions
// that read and change it under its recursive lock. Tests fill in the configuration and queue
// failure rules; calls ask DxFails whether to fail and report themselves to DxTrace while tracing
// is on. Objects enter a registry through DxRegister, which gives them a 32-bit handle, and leave
// through DxUnregister, which signals when the last one has gone. The remaining helpers turn
// flags, states and identifiers into text and touch no shared state.
DxModule& Dx() {
  // The initializer runs once, on first use, and fills in the default configuration before a
  // caller can see the record.
  static DxModule* module = [] {
    auto* m = new DxModule;  // kept for objects released at exit
    m->config = DefaultDirectDrawConfig();
    return m;
  }();
  return *module;
}

DDPIXELFORMAT DirectDrawRgbFormat(uint32_t bits, uint32_t red, uint32_t green, uint32_t blue,
                                  uint32_t alpha) {
  DDPIXELFORMAT f{};
  f.dwSize = sizeof(DDPIXELFORMAT);
  // An alpha mask of 0 means the format has no alpha, so the flag is left out as well.
  f.dwFlags = DDPF_RGB | (alpha ? DDPF_ALPHAPIXELS : 0);
  f.dwRGBBitCount = bits;
  f.dwRBitMask = red;
  f.dwGBitMask = green;
  f.dwBBitMask = blue;
  f.dwRGBAlphaBitMask = alpha;
  return f;
}

DDPIXELFORMAT DirectDrawZFormat(uint32_t depthBits, uint32_t stencilBits) {
  DDPIXELFORMAT f{};
  f.dwSize = sizeof(DDPIXELFORMAT);
  f.dwFlags = DDPF_ZBUFFER | (stencilBits ? DDPF_STENCILBUFFER : 0);
  f.dwRGBBitCount = depthBits + stencilBits;
  // A depth format reuses the colour mask fields: red holds the number of stencil bits, green the
  // depth mask and blue the stencil mask. For 24 and 8 bits that is a total of 32, then 8,
  // 0xFFFFFF and 0xFF000000.
  f.dwRBitMask = stencilBits;
  // Shifting a 32-bit value by 32 is undefined, so a full 32-bit depth gets its mask directly.
  f.dwGBitMask = depthBits >= 32 ? 0xFFFFFFFFu : (1u << depthBits) - 1;
  f.dwBBitMask = stencilBits ? ((1u << stencilBits) - 1) << depthBits : 0;
  return f;
}

D3DDEVICEDESC DefaultHardwareDeviceDesc() {
  D3DDEVICEDESC d{};
  d.dwSize = sizeof(D3DDEVICEDESC);
  d.dwFlags = D3DDD_ALL;
  d.dcmColorModel = D3DCOLOR_RGB;
  d.dwDevCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP |
                D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_HWRASTERIZATION;
  d.dtcTransformCaps = {8, 1};
  d.bClipping = TRUE;
  d.dlcLightingCaps = {16, 0, 0, 8};
  // Filled once and copied below to both lines and triangles, so the two report the same
  // abilities.
  D3DPRIMCAPS p{};
  p.dwSize = sizeof(D3DPRIMCAPS);
  p.dwRasterCaps =
      D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_SUBPIXEL | D3DPRASTERCAPS_ANISOTROPY;
  // Every depth comparison is offered, and the alpha test below gets the same full set.
  p.dwZCmpCaps = D3DPCMPCAPS_ALL;
  p.dwSrcBlendCaps = 0x3FF;
  p.dwDestBlendCaps = 0x3FF;
  p.dwAlphaCmpCaps = D3DPCMPCAPS_ALL;
  p.dwShadeCaps =
      D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
  p.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA |
                    D3DPTEXTURECAPS_TRANSPARENCY;
  p.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_MIPNEAREST |
                          D3DPTFILTERCAPS_MIPLINEAR | D3DPTFILTERCAPS_LINEARMIPNEAREST |
                          D3DPTFILTERCAPS_LINEARMIPLINEAR | D3DPTFILTERCAPS_MINFPOINT |
                          D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
                          D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                          D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
  p.dwTextureBlendCaps = D3DPTBLENDCAPS_MODULATE;
  p.dwTextureAddressCaps = D3DPTADDRESSCAPS_WRAP;
  d.dpcLineCaps = p;
  d.dpcTriCaps = p;
  d.dwDeviceRenderBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
  d.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
  d.dwMaxVertexCount = 65535;
  d.dwMinTextureWidth = d.dwMinTextureHeight = 1;
  // With the power-of-two flag set above, texture sides run from 1 to 4096 in powers of two.
  d.dwMaxTextureWidth = d.dwMaxTextureHeight = 4096;
  d.dwMaxTextureRepeat = 8192;
  d.dwMaxTextureAspectRatio = 4096;
  d.dwMaxAnisotropy = 16;
  d.dvGuardBandLeft = d.dvGuardBandTop = -8192.0f;
  d.dvGuardBandRight = d.dvGuardBandBottom = 8192.0f;
  d.dwFVFCaps = 2;  // two texture coordinate sets
  d.dwTextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                      D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_BLENDTEXTUREALPHA |
                      D3DTEXOPCAPS_BLENDCURRENTALPHA;
  // Stages and simultaneous textures match the two texture coordinate sets above; raise or lower
  // them together.
  d.wMaxTextureBlendStages = 2;
  d.wMaxSimultaneousTextures = 2;
  return d;
}

// Builds one driver without an identifier, holding one hardware device, plus the list of display
// modes. Tests can take this as a base, change parts and install it with SetDirectDrawConfig.
DirectDrawConfig DefaultDirectDrawConfig() {
  DirectDrawConfig c;
  DirectDrawDriverConfig driver{};
  driver.hasGuid = false;
  driver.description = "Display";
  driver.name = "display";
  driver.monitor = 0;
  driver.hardware.dwSize = sizeof(DDCAPS);
  driver.hardware.dwCaps = DDCAPS_3D | DDCAPS_BLT | DDCAPS_COLORKEY | DDCAPS_ZBLTS;
  driver.hardware.dwCaps2 = DDCAPS2_CANRENDERWINDOWED;
  driver.hardware.dwZBufferBitDepths = DDBD_16 | DDBD_24 | DDBD_32;
  // 32 MiB in total (33,554,432 bytes), with half of it free.
  driver.videoMemoryTotal = 32u << 20;
  driver.videoMemoryFree = 16u << 20;
  // The same figures are repeated in the capability record, so code that changes one place should
  // change the other.
  driver.hardware.dwVidMemTotal = driver.videoMemoryTotal;
  driver.hardware.dwVidMemFree = driver.videoMemoryFree;
  driver.emulation.dwSize = sizeof(DDCAPS);
  // The emulation layer copies and colour-keys but offers no 3D.
  driver.emulation.dwCaps = DDCAPS_BLT | DDCAPS_COLORKEY;
  driver.emulation.dwCaps2 = DDCAPS2_CANRENDERWINDOWED;
  DirectDrawDeviceConfig device{};
  device.guid = IID_IDirect3DHALDevice;
  device.description = "Direct3D HAL";
  device.name = "Direct3D HAL";
  device.hardware = DefaultHardwareDeviceDesc();
  // All zero but for its size: this device describes no software abilities.
  device.software = D3DDEVICEDESC{};
  device.software.dwSize = sizeof(D3DDEVICEDESC);
  // Two depth layouts: 24 bits alone, and 24 bits of depth with 8 of stencil in 32.
  device.zbufferFormats = {DirectDrawZFormat(24, 0), DirectDrawZFormat(24, 8)};
  // Four layouts by their masks: 32 bits with 8 for each channel, then 16 bits as 5-6-5 without
  // alpha, 5-5-5 with one alpha bit, and 4-4-4 with four. The order is the order of the list.
  device.textureFormats = {DirectDrawRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u),
                           DirectDrawRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0),
                           DirectDrawRgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000),
                           DirectDrawRgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000)};
  driver.devices.push_back(device);
  c.drivers.push_back(driver);
  // Depth is the outer loop, so the list holds the three sizes at 16 bits and then the same three
  // at 32, six modes in all.
  for (uint32_t bits : {16u, 32u})
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{640, 480}, {800, 600}, {1024, 768}})
      c.modes.push_back({w, h, bits, 60});
  // Equal to the last mode added above, so the desktop is itself one of the listed modes.
  c.desktop = {1024, 768, 32, 60};
  return c;
}

// Replaces the whole configuration. To change one setting, take a copy with GetDirectDrawConfig,
// edit it and pass it back.
void SetDirectDrawConfig(const DirectDrawConfig& config) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  Dx().config = config;
}

DirectDrawConfig GetDirectDrawConfig() {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  return Dx().config;
}

void AddDirectDrawFailure(const DirectDrawFailure& failure) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  // Rules are kept in the order they are added, and DxFails tries them in that order.
  Dx().failures.push_back(failure);
}

// Returns the result of the first rule that applies to this call, or 0 when none does. It uses up
// the rules' counters as it goes, so ask once for each real call.
HRESULT DxFails(const char* call, uint32_t caps) {
  DxModule& m = Dx();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  for (DirectDrawFailure& f : m.failures) {
    // A count of 0 marks a spent rule, which stays in the list but no longer applies.
    if (f.call != call || f.times == 0) continue;
    // The mask needs all its bits present in `caps`; a mask of 0 matches any call of that name.
    if (f.capsMask && (caps & f.capsMask) != f.capsMask) continue;
    // Lets the first matching calls through: with skip 2 and times 1, calls one and two pass, the
    // third fails and the fourth passes. Later rules are still tried while this one is skipping.
    if (f.skip > 0) {
      --f.skip;
      continue;
    }
    // A negative count is not reduced, so such a rule goes on failing without limit.
    if (f.times > 0) --f.times;
    return f.result;
  }
  return 0;
}

void SetDirectDrawStillDrawing(int32_t n) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  Dx().stillDrawing = n;
}

void SetDirectDrawAbsent(bool absent) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  Dx().absent = absent;
}

void SetDirectDrawExportMissing(const char* name, bool missing) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  auto& list = Dx().missingExports;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (*it == name) {
      // Erasing makes the iterator invalid, so the function returns at once. A name already listed
      // is not added again, so a single removal is enough to bring the export back.
      if (!missing) list.erase(it);
      return;
    }
  if (missing) list.push_back(name);
}

bool DirectDrawPresent() {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  return !Dx().absent;
}

void DirectDrawTraceStart() {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  // Calls left from an earlier trace are dropped, so the new one starts empty.
  Dx().trace.clear();
  Dx().traceOn = true;
}

std::vector<DirectDrawCall> DirectDrawTraceTake() {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  std::vector<DirectDrawCall> out;
  // Swapping empties the stored trace without touching the switch, so recording goes on and the
  // next take returns only newer calls.
  out.swap(Dx().trace);
  return out;
}

void DirectDrawTraceStop() {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  // Keeps what was recorded; it can still be taken after the stop.
  Dx().traceOn = false;
}

void DxTrace(const char* name, std::vector<double> args, std::string text, HRESULT result) {
  DxModule& m = Dx();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  // The arguments were already built by then; a caller can ask DxTracing first to avoid that work
  // when tracing is off.
  if (!m.traceOn) return;
  m.trace.push_back(DirectDrawCall{name, std::move(args), std::move(text), result});
}

bool DxTracing() {
  DxModule& m = Dx();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  return m.traceOn;
}

uint32_t DxRegister(IDirectXUnknown* object, DirectXKind kind) {
  DxModule& m = Dx();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  // Handles rise in steps of 4. 0 is passed over when the counter wraps, because DirectXHandleOf
  // returns 0 for no object.
  m.nextHandle += 4;
  if (m.nextHandle == 0) m.nextHandle = 4;
  m.handles[m.nextHandle] = {object, kind};
  // Registering the same address again points it at the newer handle; the older handle still leads
  // to the object.
  m.handleOf[object] = m.nextHandle;
  ++m.alive[static_cast<int>(kind)];
  return m.nextHandle;
}

void DxUnregister(uint32_t handle) {
  DxModule& m = Dx();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  auto it = m.handles.find(handle);
  // An unknown handle is ignored, so removing one twice does not lower the live count twice.
  if (it == m.handles.end()) return;
  --m.alive[static_cast<int>(it->second.kind)];
  // The way back is removed only if it still names this handle; an address registered again since
  // then keeps its newer one.
  if (auto back = m.handleOf.find(it->second.object); back != m.handleOf.end() && back->second == handle)
    m.handleOf.erase(back);
  m.handles.erase(it);
  // Runs with the lock still held, once the last handle is gone.
  if (m.handles.empty()) DxModuleEmpty();
}

uint32_t DirectXHandleOf(IDirectXUnknown* object) {
  if (!object) return 0;
  DxModule& m = Dx();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  auto it = m.handleOf.find(object);
  return it == m.handleOf.end() ? 0 : it->second;
}

IDirectXUnknown* DirectXObjectOf(uint32_t handle, DirectXKind kind) {
  DxModule& m = Dx();
  std::lock_guard<std::recursive_mutex> hold(m.lock);
  auto it = m.handles.find(handle);
  // The kind must match too, so a handle to one sort of object is not returned as another. The
  // pointer comes back without a reference added.
  if (it == m.handles.end() || it->second.kind != kind) return nullptr;
  return it->second.object;
}

int DirectXObjectsAlive(DirectXKind kind) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  return Dx().alive[static_cast<int>(kind)];
}

int DirectXObjectsAlive() {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  // The total is the size of the handle table, so an object registered twice counts twice, as it
  // does in the count by kind.
  return static_cast<int>(Dx().handles.size());
}

std::string DxHex(uint32_t value) {
  // Enough for the longest text: two characters of prefix, eight digits and the ending zero make
  // 11.
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Made unsigned first, so that a failure code, negative as an HRESULT, prints as its usual hex
// digits, such as 0x80004005.
std::string DxHr(HRESULT result) { return DxHex(static_cast<uint32_t>(result)); }

std::string DxGuidText(const GUID* g) {
  if (!g) return "null";
  // The braced form takes 38 characters and an ending zero, so 48 is enough.
  char text[48];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g->Data1, g->Data2,
                g->Data3, g->Data4[0], g->Data4[1], g->Data4[2], g->Data4[3], g->Data4[4], g->Data4[5],
                g->Data4[6], g->Data4[7]);
  return text;
}

namespace {

struct Named {
  uint32_t value;
  const char* name;
};

// The first entry with an equal value wins; a value that is not in the table comes out as a
// decimal number, so a trace still shows it.
std::string NameOf(const Named* table, size_t n, uint32_t value) {
  for (size_t i = 0; i < n; ++i)
    if (table[i].value == value) return table[i].name;
  return std::to_string(value);
}

const Named kRenderStates[] = {
    {D3DRENDERSTATE_TEXTUREPERSPECTIVE, "D3DRENDERSTATE_TEXTUREPERSPECTIVE"},
    {D3DRENDERSTATE_ZENABLE, "D3DRENDERSTATE_ZENABLE"},
    {D3DRENDERSTATE_FILLMODE, "D3DRENDERSTATE_FILLMODE"},
    {D3DRENDERSTATE_SHADEMODE, "D3DRENDERSTATE_SHADEMODE"},
    {D3DRENDERSTATE_ZWRITEENABLE, "D3DRENDERSTATE_ZWRITEENABLE"},
    {D3DRENDERSTATE_ALPHATESTENABLE, "D3DRENDERSTATE_ALPHATESTENABLE"},
    {D3DRENDERSTATE_TEXTUREMAG, "D3DRENDERSTATE_TEXTUREMAG"},
    {D3DRENDERSTATE_TEXTUREMIN, "D3DRENDERSTATE_TEXTUREMIN"},
    {D3DRENDERSTATE_SRCBLEND, "D3DRENDERSTATE_SRCBLEND"},
    {D3DRENDERSTATE_DESTBLEND, "D3DRENDERSTATE_DESTBLEND"},
    {D3DRENDERSTATE_CULLMODE, "D3DRENDERSTATE_CULLMODE"},
    {D3DRENDERSTATE_ZFUNC, "D3DRENDERSTATE_ZFUNC"},
    {D3DRENDERSTATE_ALPHAREF, "D3DRENDERSTATE_ALPHAREF"},
    {D3DRENDERSTATE_ALPHAFUNC, "D3DRENDERSTATE_ALPHAFUNC"},
    {D3DRENDERSTATE_DITHERENABLE, "D3DRENDERSTATE_DITHERENABLE"},
    {D3DRENDERSTATE_ALPHABLENDENABLE, "D3DRENDERSTATE_ALPHABLENDENABLE"},
    {D3DRENDERSTATE_SPECULARENABLE, "D3DRENDERSTATE_SPECULARENABLE"},
    {D3DRENDERSTATE_COLORKEYENABLE, "D3DRENDERSTATE_COLORKEYENABLE"},
};

const Named kStageStates[] = {
    {D3DTSS_COLOROP, "D3DTSS_COLOROP"},
    {D3DTSS_COLORARG1, "D3DTSS_COLORARG1"},
    {D3DTSS_COLORARG2, "D3DTSS_COLORARG2"},
    {D3DTSS_ALPHAOP, "D3DTSS_ALPHAOP"},
    {D3DTSS_ALPHAARG1, "D3DTSS_ALPHAARG1"},
    {D3DTSS_ALPHAARG2, "D3DTSS_ALPHAARG2"},
    {D3DTSS_TEXCOORDINDEX, "D3DTSS_TEXCOORDINDEX"},
    {D3DTSS_ADDRESS, "D3DTSS_ADDRESS"},
    {D3DTSS_MAGFILTER, "D3DTSS_MAGFILTER"},
    {D3DTSS_MINFILTER, "D3DTSS_MINFILTER"},
    {D3DTSS_MIPFILTER, "D3DTSS_MIPFILTER"},
    {D3DTSS_MAXANISOTROPY, "D3DTSS_MAXANISOTROPY"},
};

const Named kLightStates[] = {
    {D3DLIGHTSTATE_MATERIAL, "D3DLIGHTSTATE_MATERIAL"},
    {D3DLIGHTSTATE_AMBIENT, "D3DLIGHTSTATE_AMBIENT"},
};

// Single flags, named without their prefix. DxCapsText walks them from the top, so this order sets
// the order of the names in the text.
const Named kCaps[] = {
    {DDSCAPS_ALPHA, "ALPHA"},
    {DDSCAPS_BACKBUFFER, "BACKBUFFER"},
    {DDSCAPS_COMPLEX, "COMPLEX"},
    {DDSCAPS_FLIP, "FLIP"},
    {DDSCAPS_FRONTBUFFER, "FRONTBUFFER"},
    {DDSCAPS_OFFSCREENPLAIN, "OFFSCREENPLAIN"},
    {DDSCAPS_PRIMARYSURFACE, "PRIMARYSURFACE"},
    {DDSCAPS_SYSTEMMEMORY, "SYSTEMMEMORY"},
    {DDSCAPS_TEXTURE, "TEXTURE"},
    {DDSCAPS_3DDEVICE, "3DDEVICE"},
    {DDSCAPS_VIDEOMEMORY, "VIDEOMEMORY"},
    {DDSCAPS_ZBUFFER, "ZBUFFER"},
    {DDSCAPS_MIPMAP, "MIPMAP"},
};

}  // namespace

std::string DxRenderStateName(uint32_t state) {
  // The entry count is worked out from the array, so a new row in the table needs no change here.
  return NameOf(kRenderStates, sizeof kRenderStates / sizeof kRenderStates[0], state);
}
std::string DxStageStateName(uint32_t state) {
  return NameOf(kStageStates, sizeof kStageStates / sizeof kStageStates[0], state);
}
std::string DxLightStateName(uint32_t state) {
  return NameOf(kLightStates, sizeof kLightStates / sizeof kLightStates[0], state);
}

std::string DxCapsText(uint32_t caps) {
  std::string text;
  for (const Named& n : kCaps)
    if (caps & n.value) {
      if (!text.empty()) text += '|';
      text += n.name;
      // Each named flag is cleared from the local copy, so what remains after the loop is just the
      // bits that have no name here.
      caps &= ~n.value;
    }
  // Unnamed bits are added as one hex number, so no flag is lost: a texture with a mipmap flag and
  // such bits reads TEXTURE|MIPMAP|0x and their digits.
  if (caps) {
    if (!text.empty()) text += '|';
    text += DxHex(caps);
  }
  // Empty text can only mean that no bit was set.
  return text.empty() ? "0" : text;
}

}  // namespace platform
