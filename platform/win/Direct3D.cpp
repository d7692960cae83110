// The Direct3D side of the built-in "ddraw.dll": IDirect3D3 (an interface
// of the DirectDraw object), devices drawing pre-transformed vertices into
// 3-D device surfaces through OpenGL, viewports and materials.
#include "platform/win/Direct3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/win/DirectXShared.h"

namespace platform {
namespace {

// Implements the Direct3D half of the emulated DirectDraw object by turning each drawing call into
// fixed-function OpenGL. The object made by DxNewDirect3D hands out materials, viewports and
// devices; a device records render, light, stage and texture settings in plain arrays and touches
// OpenGL only when a scene is flushed, primitives are drawn or a viewport is cleared. A draw needs
// an open scene, converts the caller's vertices, then runs Prepare and SetStage to load the
// recorded state; a clear needs a viewport that was added to a device. Calls that touch shared
// state hold the one recursive lock in Dx(), and those that run caller callbacks copy their data
// first.
constexpr GLenum kDxColorSum = 0x8458;
constexpr GLenum kDxSecondaryColorArray = 0x845E;
constexpr GLenum kDxAlphaScale = 0x0D1C;
constexpr GLenum kDxSource2Rgb = 0x8582;
constexpr GLenum kDxSource2Alpha = 0x858A;
constexpr GLenum kDxOperand2Rgb = 0x8592;
constexpr GLenum kDxOperand2Alpha = 0x859A;
constexpr GLenum kDxTexture0 = 0x84C0;
constexpr GLenum kDxFirstVertexConvention = 0x8E4D;

struct DxViewport;
struct DxMaterial;

// ---- Materials ------------------------------------------------------------------

struct DxMaterial final : IDirect3DMaterial3 {
  uint32_t count = 1;
  D3DMATERIAL material{};
  // Viewports refer to a material by this number, not by pointer, so SetBackground and Clear look
  // it up through DirectXObjectOf. The destructor unregisters it, so a handle kept by a viewport
  // takes no part in the material's lifetime.
  uint32_t handle;
  DxMaterial() {
    material.dwSize = sizeof(D3DMATERIAL);
    handle = DxRegister(this, DirectXKind::kMaterial);
  }
  ~DxMaterial() { DxUnregister(handle); }
  HRESULT QueryInterface(const GUID*, void** out) override {
    // The caller's pointer is nulled before refusing, so it cannot go on to use a stale value.
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return DxAddRefCount(count); }
  uint32_t Release() override { return DxReleaseCount(this, count, "IDirect3DMaterial3"); }
  HRESULT SetMaterial(D3DMATERIAL* m) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    // The pattern of these methods: a nonzero result from DxFails comes first, then the arguments
    // are checked while hr is still zero, so the first failure is the one reported and nothing is
    // stored after it.
    HRESULT hr = DxFails("IDirect3DMaterial3::SetMaterial");
    if (!hr && (!m || m->dwSize != sizeof(D3DMATERIAL))) hr = DDERR_INVALIDPARAMS;
    // The whole struct is copied, so the caller may reuse its own. A viewport that has this
    // material as background shows the new diffuse colour at its next Clear, because Clear reads
    // the material afresh.
    if (!hr) material = *m;
    char text[160];
    std::snprintf(text, sizeof text, "IDirect3DMaterial3::SetMaterial(diffuse %g %g %g %g, ramp %u) = %s",
                  m ? m->diffuse.r : 0.0, m ? m->diffuse.g : 0.0, m ? m->diffuse.b : 0.0,
                  m ? m->diffuse.a : 0.0, m ? m->dwRampSize : 0u, DxHr(hr).c_str());
    if (DxTracing())
      DxTrace("IDirect3DMaterial3::SetMaterial",
              {m ? m->diffuse.r : 0.0, m ? m->diffuse.g : 0.0, m ? m->diffuse.b : 0.0, m ? m->diffuse.a : 0.0,
               static_cast<double>(m ? m->dwRampSize : 0)},
              text, hr);
    return hr;
  }
  HRESULT GetMaterial(D3DMATERIAL* out) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirect3DMaterial3::GetMaterial");
    if (!hr && !out) hr = DDERR_INVALIDPARAMS;
    if (!hr) *out = material;
    if (DxTracing())
      DxTrace("IDirect3DMaterial3::GetMaterial", {}, "IDirect3DMaterial3::GetMaterial() = " + DxHr(hr), hr);
    return hr;
  }
  HRESULT GetHandle(IDirect3DDevice3* device, D3DMATERIALHANDLE* out) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirect3DMaterial3::GetHandle");
    // The device is only checked for null: a material has one handle, the same for whichever
    // device asks.
    if (!hr && (!device || !out)) hr = DDERR_INVALIDPARAMS;
    if (!hr) *out = handle;
    if (DxTracing())
      DxTrace("IDirect3DMaterial3::GetHandle", {}, "IDirect3DMaterial3::GetHandle() = " + DxHr(hr), hr);
    return hr;
  }
};

// ---- Devices ------------------------------------------------------------------------

struct DxDevice final : IDirect3DDevice3 {
  uint32_t count = 1;
  uint32_t handle;
  DxSurface* target;  // one reference held
  D3DDEVICEDESC hardware{}, software{};
  std::vector<DDPIXELFORMAT> textureFormats;
  // Raw values indexed by state number. The setters bound the index (64 here, 16 for light states,
  // 2 by 32 for stage states), and the Direct3D...State readers at the end of the file repeat the
  // same limits, so a size change must be made in all these places.
  uint32_t renderStates[64] = {};
  uint32_t lightStates[16] = {};
  uint32_t stageStates[2][32] = {};
  DxSurface* textures[2] = {};         // one reference held each
  std::vector<DxViewport*> viewports;  // one reference held each
  // Null or one of the entries of `viewports`, with no reference of its own; DeleteViewport must
  // clear it before letting the viewport go, or Prepare would read a dead object.
  DxViewport* current = nullptr;
  bool inScene = false;

  DxDevice(DxSurface* t, const DirectDrawDeviceConfig& config);
  ~DxDevice();
  HRESULT QueryInterface(const GUID*, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return DxAddRefCount(count); }
  uint32_t Release() override { return DxReleaseCount(this, count, "IDirect3DDevice3"); }
  HRESULT GetCaps(D3DDEVICEDESC* hw, D3DDEVICEDESC* sw) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirect3DDevice3::GetCaps");
    // Either description may be left out by passing null, but one that is given must have its
    // dwSize filled in by the caller; a single bad size fails the call before anything is written.
    if (!hr && ((hw && hw->dwSize != sizeof(D3DDEVICEDESC)) || (sw && sw->dwSize != sizeof(D3DDEVICEDESC))))
      hr = DDERR_INVALIDPARAMS;
    if (!hr) {
      if (hw) *hw = hardware;
      if (sw) *sw = software;
    }
    if (DxTracing())
      DxTrace("IDirect3DDevice3::GetCaps", {}, "IDirect3DDevice3::GetCaps() = " + DxHr(hr), hr);
    return hr;
  }
  HRESULT AddViewport(IDirect3DViewport3* viewport) override;
  HRESULT DeleteViewport(IDirect3DViewport3* viewport) override;
  HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) override {
    HRESULT hr = DxFails("IDirect3DDevice3::EnumTextureFormats");
    if (!hr && !callback) hr = DDERR_INVALIDPARAMS;
    if (DxTracing())
      DxTrace("IDirect3DDevice3::EnumTextureFormats", {},
              "IDirect3DDevice3::EnumTextureFormats() = " + DxHr(hr), hr);
    if (hr) return hr;
    // The list is copied under the lock and the callbacks run after that lock is released, so the
    // loop does not depend on `textureFormats` staying unchanged while foreign code runs.
    std::vector<DDPIXELFORMAT> formats;
    {
      std::lock_guard<std::recursive_mutex> hold(Dx().lock);
      formats = textureFormats;
    }
    // The callback gets the address of a loop copy, so writing to it changes neither the device
    // nor the formats still to come.
    for (DDPIXELFORMAT f : formats)
      if (callback(&f, context) == D3DENUMRET_CANCEL) break;
    return D3D_OK;
  }
  HRESULT BeginScene() override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirect3DDevice3::BeginScene");
    // Scenes do not nest: a second BeginScene fails and leaves the first scene open. A lost target
    // also leaves `inScene` false, so the draws that follow are refused too.
    if (!hr && inScene) hr = D3DERR_SCENE_IN_SCENE;
    if (!hr && target->lost) hr = DDERR_SURFACELOST;
    if (!hr) inScene = true;
    if (DxTracing())
      DxTrace("IDirect3DDevice3::BeginScene", {}, "IDirect3DDevice3::BeginScene() = " + DxHr(hr), hr);
    return hr;
  }
  HRESULT EndScene() override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirect3DDevice3::EndScene");
    // Unlike BeginScene, this does not look at `target->lost`, so a scene whose surface was lost
    // midway can still be closed.
    if (!hr && !inScene) hr = D3DERR_SCENE_NOT_IN_SCENE;
    if (!hr) {
      inScene = false;
      DxGlScope scope;
      // The scene counts as ended even when no OpenGL context can be had; only the flush is
      // skipped.
      if (scope.ok) glFlush();
    }
    if (DxTracing())
      DxTrace("IDirect3DDevice3::EndScene", {}, "IDirect3DDevice3::EndScene() = " + DxHr(hr), hr);
    return hr;
  }
  HRESULT SetCurrentViewport(IDirect3DViewport3* viewport) override;
  HRESULT GetRenderTarget(IDirectDrawSurface4** out) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirect3DDevice3::GetRenderTarget");
    if (!hr && !out) hr = DDERR_INVALIDPARAMS;
    if (out) *out = nullptr;
    if (!hr) {
      // The caller receives a reference of its own and must release it; the device's reference in
      // `target` stays as it is.
      target->AddRef();
      *out = target;
    }
    if (DxTracing())
      DxTrace("IDirect3DDevice3::GetRenderTarget", {}, "IDirect3DDevice3::GetRenderTarget() = " + DxHr(hr),
              hr);
    return hr;
  }
  HRESULT SetRenderState(uint32_t state, uint32_t value) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirect3DDevice3::SetRenderState");
    if (!hr && state >= 64) hr = DDERR_INVALIDPARAMS;
    if (!hr) {
      // Values are stored unchecked, including states that nothing here acts on. Prepare and
      // SetStage read the array at each draw, so setting a state makes no OpenGL call and takes
      // effect with the next primitive.
      renderStates[state] = value;
      // The two legacy filter states set stage 0's filters.
      if (state == D3DRENDERSTATE_TEXTUREMAG)
        stageStates[0][D3DTSS_MAGFILTER] = value == D3DFILTER_NEAREST ? D3DTFG_POINT : D3DTFG_LINEAR;
      if (state == D3DRENDERSTATE_TEXTUREMIN) {
        const bool linear = value == D3DFILTER_LINEAR || value == D3DFILTER_LINEARMIPNEAREST ||
                            value == D3DFILTER_LINEARMIPLINEAR;
        stageStates[0][D3DTSS_MINFILTER] = linear ? D3DTFN_LINEAR : D3DTFN_POINT;
        stageStates[0][D3DTSS_MIPFILTER] =
            value == D3DFILTER_MIPNEAREST || value == D3DFILTER_LINEARMIPNEAREST ? D3DTFP_POINT
            : value == D3DFILTER_MIPLINEAR || value == D3DFILTER_LINEARMIPLINEAR ? D3DTFP_LINEAR
                                                                                 : D3DTFP_NONE;
      }
    }
    if (DxTracing())
      DxTrace(
          "IDirect3DDevice3::SetRenderState", {static_cast<double>(state), static_cast<double>(value)},
          "IDirect3DDevice3::SetRenderState(" + DxRenderStateName(state) + ", " + std::to_string(value) + ")",
          hr);
    return hr;
  }
  HRESULT SetLightState(uint32_t state, uint32_t value) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirect3DDevice3::SetLightState");
    if (!hr && state >= 16) hr = DDERR_INVALIDPARAMS;
    // Light states are only kept for Direct3DLightState to read back; vertices arrive already
    // transformed and coloured, and drawing does not consult them.
    if (!hr) lightStates[state] = value;
    if (DxTracing())
      DxTrace("IDirect3DDevice3::SetLightState", {static_cast<double>(state), static_cast<double>(value)},
              "IDirect3DDevice3::SetLightState(" + DxLightStateName(state) + ", " + DxHex(value) + ")", hr);
    return hr;
  }
  // The matrix is checked and traced but not stored, since DrawPrimitive accepts only vertices
  // that are already in screen coordinates. The trace notes whether it was the identity.
  HRESULT SetTransform(uint32_t state, D3DMATRIX* matrix) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirect3DDevice3::SetTransform");
    if (!hr && !matrix) hr = DDERR_INVALIDPARAMS;
    bool identity = matrix != nullptr;
    // Walks the 4 by 4 matrix as 16 numbers; the diagonal falls on indexes 0, 5, 10 and 15, the
    // multiples of 5, where 1 is expected, and 0 elsewhere. A null matrix skips the loop and keeps
    // `identity` false.
    for (int i = 0; matrix && i < 16; ++i)
      if (matrix->m[i / 4][i % 4] != (i % 5 == 0 ? 1.0f : 0.0f)) identity = false;
    if (DxTracing())
      DxTrace("IDirect3DDevice3::SetTransform", {static_cast<double>(state), identity ? 1.0 : 0.0},
              "IDirect3DDevice3::SetTransform(" +
                  std::string(state == D3DTRANSFORMSTATE_WORLD ? "D3DTRANSFORMSTATE_WORLD"
                                                               : std::to_string(state)) +
                  ", " + (identity ? "identity" : "matrix") + ")",
              hr);
    return hr;
  }
  HRESULT DrawPrimitive(uint32_t type, uint32_t format, void* vertices, uint32_t n, uint32_t flags) override;
  HRESULT SetTexture(uint32_t stage, IDirect3DTexture2* face) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirect3DDevice3::SetTexture");
    if (!hr && stage >= 2) hr = DDERR_INVALIDPARAMS;
    // The cast relies on the face being one of this library's own DxTextureFace objects, which
    // knows the surface it belongs to. A null face is valid and empties the stage.
    DxSurface* s = face ? static_cast<DxTextureFace*>(face)->surface : nullptr;
    if (!hr) {
      // The new surface is referenced before the old one is released. When the same texture is set
      // again, the other order could drop its last reference and leave the stage holding a
      // destroyed surface.
      if (s) s->AddRef();
      if (textures[stage]) textures[stage]->Release();
      textures[stage] = s;
    }
    if (DxTracing())
      DxTrace("IDirect3DDevice3::SetTexture",
              {static_cast<double>(stage), static_cast<double>(s ? s->textureHandle : 0)},
              "IDirect3DDevice3::SetTexture(" + std::to_string(stage) + ", " +
                  DxHex(s ? s->textureHandle : 0) + ")",
              hr);
    return hr;
  }
  HRESULT SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirect3DDevice3::SetTextureStageState");
    if (!hr && (stage >= 2 || state >= 32)) hr = DDERR_INVALIDPARAMS;
    // Filters written here and through the legacy render states share the same slots of stage 0,
    // so the later call wins.
    if (!hr) stageStates[stage][state] = value;
    if (DxTracing())
      DxTrace("IDirect3DDevice3::SetTextureStageState",
              {static_cast<double>(stage), static_cast<double>(state), static_cast<double>(value)},
              "IDirect3DDevice3::SetTextureStageState(" + std::to_string(stage) + ", " +
                  DxStageStateName(state) + ", " + std::to_string(value) + ")",
              hr);
    return hr;
  }

  // Binds the target and sets OpenGL's state from the device's; the
  // scope's context is current.
  void Prepare();
  void SetStage(int unit, uint32_t texCoordSets, const std::vector<float>* coords);
};

// ---- Viewports ------------------------------------------------------------------------

struct DxViewport final : IDirect3DViewport3 {
  uint32_t count = 1;
  uint32_t handle;
  // Set by AddViewport, cleared by DeleteViewport and by the device's destructor. It holds no
  // reference: the device references the viewport, and a reference back would keep both alive
  // forever.
  DxDevice* device = nullptr;  // the device it was added to
  // All zero until SetViewport2; DxScissor takes a zero width or height as the whole target.
  D3DVIEWPORT2 area{};
  D3DMATERIALHANDLE background = 0;
  DxViewport() { handle = DxRegister(this, DirectXKind::kViewport); }
  ~DxViewport() { DxUnregister(handle); }
  HRESULT QueryInterface(const GUID*, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return DxAddRefCount(count); }
  uint32_t Release() override { return DxReleaseCount(this, count, "IDirect3DViewport3"); }
  HRESULT SetViewport2(D3DVIEWPORT2* v) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirect3DViewport3::SetViewport2");
    if (!hr && (!v || v->dwSize != sizeof(D3DVIEWPORT2))) hr = DDERR_INVALIDPARAMS;
    // A viewport must be added to a device before its area can be set, so the order is
    // CreateViewport, AddViewport, SetViewport2.
    if (!hr && !device) hr = D3DERR_VIEWPORTHASNODEVICE;
    if (!hr) area = *v;
    char text[200];
    std::snprintf(text, sizeof text,
                  "IDirect3DViewport3::SetViewport2(%u, %u, %u, %u, clip %g %g %g %g, z %g %g) = %s",
                  v ? v->dwX : 0u, v ? v->dwY : 0u, v ? v->dwWidth : 0u, v ? v->dwHeight : 0u,
                  v ? v->dvClipX : 0.0, v ? v->dvClipY : 0.0, v ? v->dvClipWidth : 0.0,
                  v ? v->dvClipHeight : 0.0, v ? v->dvMinZ : 0.0, v ? v->dvMaxZ : 0.0, DxHr(hr).c_str());
    if (DxTracing())
      DxTrace("IDirect3DViewport3::SetViewport2",
              {static_cast<double>(v ? v->dwX : 0), static_cast<double>(v ? v->dwY : 0),
               static_cast<double>(v ? v->dwWidth : 0), static_cast<double>(v ? v->dwHeight : 0)},
              text, hr);
    return hr;
  }
  HRESULT SetBackground(D3DMATERIALHANDLE material) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirect3DViewport3::SetBackground");
    // Handle 0 is accepted and means no background material. Any other number must name a live
    // material now, but no reference is taken, so Clear looks it up again.
    if (!hr && material && !DirectXObjectOf(material, DirectXKind::kMaterial)) hr = DDERR_INVALIDPARAMS;
    if (!hr) background = material;
    if (DxTracing())
      DxTrace("IDirect3DViewport3::SetBackground", {static_cast<double>(material)},
              "IDirect3DViewport3::SetBackground(" + DxHex(material) + ") = " + DxHr(hr), hr);
    return hr;
  }
  HRESULT Clear(uint32_t n, D3DRECT* rects, uint32_t flags) override;
};

DxDevice::DxDevice(DxSurface* t, const DirectDrawDeviceConfig& config)
    : target(t), hardware(config.hardware), software(config.software), textureFormats(config.textureFormats) {
  // Matched by the Release in the destructor; the surface outlives the device even if the program
  // releases its own reference first.
  target->AddRef();
  handle = DxRegister(this, DirectXKind::kDevice);
  renderStates[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = 1;
  // Depth testing starts on only when the target already has a z-buffer at creation. Attaching one
  // later does not change this state, though Prepare looks at `target->zbuffer` afresh for each
  // draw.
  renderStates[D3DRENDERSTATE_ZENABLE] = target->zbuffer ? 1 : 0;
  // In Prepare's terms this fills polygons (2 would draw lines), and the shade mode below is
  // smooth (1 would be flat).
  renderStates[D3DRENDERSTATE_FILLMODE] = 3;
  renderStates[D3DRENDERSTATE_SHADEMODE] = 2;
  renderStates[D3DRENDERSTATE_ZWRITEENABLE] = 1;
  // Written straight into the array, so SetRenderState's copying to the stage filters does not
  // happen; the loop below sets matching point filters itself.
  renderStates[D3DRENDERSTATE_TEXTUREMAG] = D3DFILTER_NEAREST;
  renderStates[D3DRENDERSTATE_TEXTUREMIN] = D3DFILTER_NEAREST;
  renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
  renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
  renderStates[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
  renderStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
  renderStates[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
  // Stage 0 starts by multiplying the texture with the current colour, which in the first stage is
  // the vertex colour, and takes alpha from the texture. Stage 1 starts disabled, and each stage
  // reads the coordinate set of its own number.
  for (uint32_t s = 0; s < 2; ++s) {
    stageStates[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    stageStates[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    stageStates[s][D3DTSS_COLORARG2] = D3DTA_CURRENT;
    stageStates[s][D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    stageStates[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    stageStates[s][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    stageStates[s][D3DTSS_TEXCOORDINDEX] = s;
    stageStates[s][D3DTSS_ADDRESS] = 1;  // wrap
    stageStates[s][D3DTSS_MAGFILTER] = D3DTFG_POINT;
    stageStates[s][D3DTSS_MINFILTER] = D3DTFN_POINT;
    stageStates[s][D3DTSS_MIPFILTER] = D3DTFP_NONE;
    stageStates[s][D3DTSS_MAXANISOTROPY] = 1;
  }
}

DxDevice::~DxDevice() {
  for (DxSurface*& t : textures)
    if (t) t->Release();
  for (DxViewport* v : viewports) {
    // The program may still hold references to these viewports, so their back pointers are cleared
    // before the release; afterwards their SetViewport2 and Clear answer
    // D3DERR_VIEWPORTHASNODEVICE instead of using a dead device.
    v->device = nullptr;
    v->Release();
  }
  target->Release();
  DxUnregister(handle);
}

HRESULT DxDevice::AddViewport(IDirect3DViewport3* face) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  auto* v = static_cast<DxViewport*>(face);
  HRESULT hr = DxFails("IDirect3DDevice3::AddViewport");
  if (!hr && !v) hr = DDERR_INVALIDPARAMS;
  // A viewport belongs to one device at a time. Adding it again, even to the same device, fails,
  // so `viewports` has no duplicates and one DeleteViewport is enough to detach it.
  if (!hr && v->device) hr = DDERR_INVALIDPARAMS;
  if (!hr) {
    v->AddRef();
    v->device = this;
    viewports.push_back(v);
  }
  if (DxTracing())
    DxTrace("IDirect3DDevice3::AddViewport", {static_cast<double>(v ? v->handle : 0)},
            "IDirect3DDevice3::AddViewport(" + DxHex(v ? v->handle : 0) + ") = " + DxHr(hr), hr);
  return hr;
}

HRESULT DxDevice::DeleteViewport(IDirect3DViewport3* face) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  auto* v = static_cast<DxViewport*>(face);
  HRESULT hr = DxFails("IDirect3DDevice3::DeleteViewport");
  // Only the pointer value is compared, so a null or foreign viewport is simply not found and
  // fails below without being dereferenced.
  auto it = std::find(viewports.begin(), viewports.end(), v);
  if (!hr && it == viewports.end()) hr = DDERR_INVALIDPARAMS;
  if (!hr) {
    viewports.erase(it);
    if (current == v) current = nullptr;
    v->device = nullptr;
    // The release comes last because it may destroy the viewport, whose `device` field is written
    // just before.
    v->Release();
  }
  if (DxTracing())
    DxTrace("IDirect3DDevice3::DeleteViewport", {}, "IDirect3DDevice3::DeleteViewport() = " + DxHr(hr), hr);
  return hr;
}

HRESULT DxDevice::SetCurrentViewport(IDirect3DViewport3* face) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  auto* v = static_cast<DxViewport*>(face);
  HRESULT hr = DxFails("IDirect3DDevice3::SetCurrentViewport");
  // Only a viewport already added can become current. This also refuses null, so the current
  // viewport is unset only by deleting it.
  if (!hr && std::find(viewports.begin(), viewports.end(), v) == viewports.end()) hr = DDERR_INVALIDPARAMS;
  if (!hr) current = v;
  if (DxTracing())
    DxTrace("IDirect3DDevice3::SetCurrentViewport", {static_cast<double>(v ? v->handle : 0)},
            "IDirect3DDevice3::SetCurrentViewport(" + DxHex(v ? v->handle : 0) + ") = " + DxHr(hr), hr);
  return hr;
}

// Maps a comparison state to OpenGL's function by using it as the index. Valid values run from 1
// to 8, for example D3DCMP_LESSEQUAL, 4, gives GL_LEQUAL; entry 0 only fills the gap, and values
// past the table let everything pass.
GLenum DxGlCompare(uint32_t f) {
  static const GLenum table[] = {GL_NEVER,   GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f <= 8 ? table[f] : GL_ALWAYS;
}

// The same scheme for blend factors, numbered from 1: D3DBLEND_ZERO is 1 and gives GL_ZERO,
// D3DBLEND_ONE is 2 and gives GL_ONE. Entry 0 and values above 10 give GL_ONE.
GLenum DxGlBlend(uint32_t b) {
  static const GLenum table[] = {GL_ONE,
                                 GL_ZERO,
                                 GL_ONE,
                                 GL_SRC_COLOR,
                                 GL_ONE_MINUS_SRC_COLOR,
                                 GL_SRC_ALPHA,
                                 GL_ONE_MINUS_SRC_ALPHA,
                                 GL_DST_ALPHA,
                                 GL_ONE_MINUS_DST_ALPHA,
                                 GL_DST_COLOR,
                                 GL_ONE_MINUS_DST_COLOR};
  return b <= 10 ? table[b] : GL_ONE;
}

// The viewport rectangle as a scissor box (the target's rows run from the
// top, as the framebuffer's do).
void DxScissor(const DxViewport* v, const DxSurface* target, RECT r) {
  // Starts from the whole target and narrows to the viewport once it has a size, so drawing works
  // before SetViewport2 or with no current viewport.
  RECT area{0, 0, static_cast<int32_t>(target->width), static_cast<int32_t>(target->height)};
  if (v && v->area.dwWidth && v->area.dwHeight)
    area = RECT{static_cast<int32_t>(v->area.dwX), static_cast<int32_t>(v->area.dwY),
                static_cast<int32_t>(v->area.dwX + v->area.dwWidth),
                static_cast<int32_t>(v->area.dwY + v->area.dwHeight)};
  // Intersects the requested rectangle with that area. For example, a request of 0, 0, 640, 480
  // against a viewport at 100, 50 of 200 by 100 gives left 100, top 50, right 300, bottom 150, so
  // a box of 200 by 100.
  r.left = std::max(r.left, area.left);
  r.top = std::max(r.top, area.top);
  r.right = std::min(r.right, area.right);
  r.bottom = std::min(r.bottom, area.bottom);
  glEnable(GL_SCISSOR_TEST);
  // Rectangles that do not overlap give a negative width or height, which glScissor rejects,
  // keeping its previous box; clamping to 0 makes the box empty so that nothing is drawn. Callers
  // switch the scissor test off again when done.
  glScissor(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
}

void DxDevice::Prepare() {
  target->BindFramebuffer();
  const GLsizei w = static_cast<GLsizei>(target->width), h = static_cast<GLsizei>(target->height);
  // Covers the whole target rather than the Direct3D viewport, because the vertices are already in
  // target pixels; the current viewport only clips, through DxScissor below.
  glViewport(0, 0, w, h);
  glDepthRange(0.0, 1.0);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Pixel centres on integer coordinates: x = -0.5 is the left edge of
  // column 0; y runs down the rows as the framebuffer's rows do; z 0..1.
  glOrtho(-0.5, w - 0.5, -0.5, h - 0.5, 0.0, -1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  DxScissor(current, target, RECT{0, 0, w, h});
  const uint32_t* rs = renderStates;
  if (target->zbuffer && rs[D3DRENDERSTATE_ZENABLE]) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(DxGlCompare(rs[D3DRENDERSTATE_ZFUNC]));
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  // Set for each draw, because the mask persists in the context and a z-buffer clear turns it on.
  // The write state is separate from the test, but OpenGL writes no depth while the depth test is
  // disabled.
  glDepthMask(target->zbuffer && rs[D3DRENDERSTATE_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  if (rs[D3DRENDERSTATE_ALPHABLENDENABLE]) {
    glEnable(GL_BLEND);
    glBlendFunc(DxGlBlend(rs[D3DRENDERSTATE_SRCBLEND]), DxGlBlend(rs[D3DRENDERSTATE_DESTBLEND]));
  } else {
    glDisable(GL_BLEND);
  }
  // Clockwise on the screen (rows down) is counter-clockwise in the
  // framebuffer's numbers, which OpenGL takes as front-facing.
  if (rs[D3DRENDERSTATE_CULLMODE] == D3DCULL_CW || rs[D3DRENDERSTATE_CULLMODE] == D3DCULL_CCW) {
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(rs[D3DRENDERSTATE_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
  } else {
    glDisable(GL_CULL_FACE);
  }
  if (rs[D3DRENDERSTATE_DITHERENABLE])
    glEnable(GL_DITHER);
  else
    glDisable(GL_DITHER);
  glShadeModel(rs[D3DRENDERSTATE_SHADEMODE] == 1 ? GL_FLAT : GL_SMOOTH);
  // Flat shading takes a primitive's first vertex's colour, as here.
  if (DxGlEntries().provokingVertex) DxGlEntries().provokingVertex(kDxFirstVertexConvention);
  glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRENDERSTATE_FILLMODE] == 2 ? GL_LINE : GL_FILL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] ? GL_NICEST : GL_FASTEST);
  // Switched off first because a colour-keyed draw before this one may have left it on; SetStage
  // may turn it on again, so it has to run after Prepare.
  glDisable(GL_ALPHA_TEST);
  if (rs[D3DRENDERSTATE_ALPHATESTENABLE]) {
    glEnable(GL_ALPHA_TEST);
    // Only the low byte of the reference counts, scaled to OpenGL's 0 to 1 range: 128 becomes
    // about 0.502.
    glAlphaFunc(DxGlCompare(rs[D3DRENDERSTATE_ALPHAFUNC]),
                static_cast<float>(rs[D3DRENDERSTATE_ALPHAREF] & 0xFF) / 255.0f);
  }
}

// Turns a texture argument into a combiner source; the low four bits choose it. The current colour
// becomes OpenGL's previous source, which on unit 0 is the vertex colour.
GLenum DxGlArg(uint32_t arg, bool rgb) {
  (void)rgb;
  switch (arg & 0xF) {
    case D3DTA_DIFFUSE:
      return GL_PRIMARY_COLOR_EXT;
    case D3DTA_TEXTURE:
      return GL_TEXTURE;
    default:
      return GL_PREVIOUS_EXT;
  }
}

// One stage's operation as texture-environment combine: rgb (or alpha).
void DxCombine(uint32_t op, uint32_t arg1, uint32_t arg2, bool rgb) {
  const GLenum mode = rgb ? GL_COMBINE_RGB_EXT : GL_COMBINE_ALPHA_EXT;
  const GLenum src0 = rgb ? GL_SOURCE0_RGB_EXT : GL_SOURCE0_ALPHA_EXT;
  const GLenum src1 = rgb ? GL_SOURCE1_RGB_EXT : GL_SOURCE1_ALPHA_EXT;
  const GLenum src2 = rgb ? kDxSource2Rgb : kDxSource2Alpha;
  const GLenum operand0 = rgb ? GL_OPERAND0_RGB_EXT : GL_OPERAND0_ALPHA_EXT;
  const GLenum operand1 = rgb ? GL_OPERAND1_RGB_EXT : GL_OPERAND1_ALPHA_EXT;
  const GLenum operand2 = rgb ? kDxOperand2Rgb : kDxOperand2Alpha;
  const GLint colour = rgb ? GL_SRC_COLOR : GL_SRC_ALPHA;
  glTexEnvi(GL_TEXTURE_ENV, operand0, colour);
  glTexEnvi(GL_TEXTURE_ENV, operand1, colour);
  // The third operand is the blend factor of the interpolating operations, so it reads alpha in
  // the colour combiner too.
  glTexEnvi(GL_TEXTURE_ENV, operand2, GL_SRC_ALPHA);
  // The scale persists in the unit's environment, so it is written for every operation; otherwise
  // a doubling would carry over to the next draw. With MODULATE2X, 0.5 times 0.5 doubled gives
  // 0.5.
  glTexEnvf(GL_TEXTURE_ENV, rgb ? GL_RGB_SCALE_EXT : kDxAlphaScale, op == D3DTOP_MODULATE2X ? 2.0f : 1.0f);
  switch (op) {
    case D3DTOP_SELECTARG2:
      glTexEnvi(GL_TEXTURE_ENV, mode, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, src0, static_cast<GLint>(DxGlArg(arg2, rgb)));
      break;
    case D3DTOP_MODULATE:
    case D3DTOP_MODULATE2X:
      glTexEnvi(GL_TEXTURE_ENV, mode, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, src0, static_cast<GLint>(DxGlArg(arg1, rgb)));
      glTexEnvi(GL_TEXTURE_ENV, src1, static_cast<GLint>(DxGlArg(arg2, rgb)));
      break;
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
      // arg1 · alpha + arg2 · (1 − alpha), alpha the texture's or the
      // current colour's.
      glTexEnvi(GL_TEXTURE_ENV, mode, GL_INTERPOLATE_EXT);
      glTexEnvi(GL_TEXTURE_ENV, src0, static_cast<GLint>(DxGlArg(arg1, rgb)));
      glTexEnvi(GL_TEXTURE_ENV, src1, static_cast<GLint>(DxGlArg(arg2, rgb)));
      // Chooses whose alpha is the weight. With arg1 1.0, arg2 0.2 and alpha 0.25 the result is
      // 0.25 + 0.15 = 0.4.
      glTexEnvi(GL_TEXTURE_ENV, src2, op == D3DTOP_BLENDTEXTUREALPHA ? GL_TEXTURE : GL_PREVIOUS_EXT);
      break;
    case D3DTOP_DISABLE:
      glTexEnvi(GL_TEXTURE_ENV, mode, GL_REPLACE);
      // Passes the incoming value through. This matters when only the alpha operation is disabled:
      // the unit still computes colour and must leave alpha as the stage before it produced it.
      glTexEnvi(GL_TEXTURE_ENV, src0, GL_PREVIOUS_EXT);
      break;
    default:  // select argument 1, and operations the stand-in does not carry
      glTexEnvi(GL_TEXTURE_ENV, mode, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, src0, static_cast<GLint>(DxGlArg(arg1, rgb)));
      break;
  }
}

// Loads one stage into the texture unit of the same number. `coords` holds the unpacked coordinate
// sets, `texCoordSets` of them filled; OpenGL keeps pointers into them, so they must stay alive
// until the draw is done.
void DxDevice::SetStage(int unit, uint32_t texCoordSets, const std::vector<float>* coords) {
  const DxGl& gl = DxGlEntries();
  // OpenGL has two selectors: the first directs texture and environment calls, the second the
  // coordinate array. Both must name this unit or the settings would land on different ones.
  gl.activeTexture(kDxTexture0 + unit);
  gl.clientActiveTexture(kDxTexture0 + unit);
  const uint32_t* ss = stageStates[unit];
  // A disabled stage ends the cascade; so does stage 1 after a disabled 0.
  bool on =
      ss[D3DTSS_COLOROP] != D3DTOP_DISABLE && (unit == 0 || stageStates[0][D3DTSS_COLOROP] != D3DTOP_DISABLE);
  DxSurface* t = textures[unit];
  DxSurface* top = t ? t->top : nullptr;
  // Colour keying needs both the render state and a key on the texture; only then is the keyed
  // form of the texture bound instead of the plain one.
  const bool keyed = top && renderStates[D3DRENDERSTATE_COLORKEYENABLE] && top->hasKey;
  // The texture reaches OpenGL here, at its first draw after its texels
  // were written.
  const GLuint name = !on || !top ? 0 : keyed ? top->Keyed() : top->GlTexture();
  // No name means the stage is off, has no texture, or none could be supplied. A unit with
  // texturing disabled passes its input on, so a draw without textures shows plain vertex colours.
  if (!name) {
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    return;
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, name);
  if (keyed) {
    glEnable(GL_ALPHA_TEST);
    // Drops the texels that carry no alpha, as the keyed form needs. It replaces the comparison
    // Prepare may have set, for the whole draw and not just for this unit.
    glAlphaFunc(GL_GREATER, 0.0f);
  }
  const uint32_t mag = ss[D3DTSS_MAGFILTER], min = ss[D3DTSS_MINFILTER], mip = ss[D3DTSS_MIPFILTER];
  const bool minLinear = min == D3DTFN_LINEAR || min == D3DTFN_ANISOTROPIC;
  GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
  // Mipmap filters are used only when there is more than one level: OpenGL treats a texture whose
  // chain is incomplete under such a filter as if texturing were off.
  if (top->mipCount > 1 && mip == D3DTFP_POINT)
    minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  if (top->mipCount > 1 && mip == D3DTFP_LINEAR)
    minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  // These parameters belong to the texture object, not to the unit, so they are written at each
  // bind; the same texture may have been drawn last with other filters.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag == D3DTFG_POINT ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  if (gl.anisotropy) {
    const bool aniso = min == D3DTFN_ANISOTROPIC || mag == D3DTFG_ANISOTROPIC;
    // The requested amount is raised to at least 1 and capped at the driver's limit: a request of
    // 16 with a limit of 8 gives 8, and a request of 0 gives 1. Without an anisotropic filter 1.0
    // is written, undoing what an earlier draw set on this texture.
    const float amount =
        aniso ? std::min(gl.maxAnisotropy, static_cast<float>(std::max(1u, ss[D3DTSS_MAXANISOTROPY]))) : 1.0f;
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, amount);
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_EXT);
  DxCombine(ss[D3DTSS_COLOROP], ss[D3DTSS_COLORARG1], ss[D3DTSS_COLORARG2], true);
  DxCombine(ss[D3DTSS_ALPHAOP], ss[D3DTSS_ALPHAARG1], ss[D3DTSS_ALPHAARG2], false);
  // The low 16 bits name the coordinate set, so both stages may share one. A set the vertex format
  // does not contain must not be used as a pointer, since its vector is empty; the array is
  // switched off instead.
  const uint32_t set = ss[D3DTSS_TEXCOORDINDEX] & 0xFFFF;
  if (set < texCoordSets) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, coords[set].data());
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

const char* DxPrimitiveName(uint32_t type) {
  switch (type) {
    case D3DPT_POINTLIST:
      return "D3DPT_POINTLIST";
    case D3DPT_LINELIST:
      return "D3DPT_LINELIST";
    case D3DPT_LINESTRIP:
      return "D3DPT_LINESTRIP";
    case D3DPT_TRIANGLELIST:
      return "D3DPT_TRIANGLELIST";
    case D3DPT_TRIANGLESTRIP:
      return "D3DPT_TRIANGLESTRIP";
    case D3DPT_TRIANGLEFAN:
      return "D3DPT_TRIANGLEFAN";
    default:
      return "?";
  }
}

HRESULT DxDevice::DrawPrimitive(uint32_t type, uint32_t format, void* vertices, uint32_t n, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  HRESULT hr = DxFails("IDirect3DDevice3::DrawPrimitive");
  // The number of coordinate sets sits in bits 8 to 11 of the vertex format. It is checked against
  // 2 below, before it is used to index the two-element `coords`.
  const uint32_t texCoordSets = (format >> 8) & 0xF;
  if (!hr && (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN)) hr = D3DERR_INVALIDPRIMITIVETYPE;
  // The position must be the transformed kind with rhw, and 0xFC4 leaves room only for that bit,
  // diffuse, specular and the set count. Any other bit, such as a normal, would shift the fields
  // that follow and is refused.
  if (!hr && ((format & 0xE) != D3DFVF_XYZRHW || (format & ~0xFC4u) || texCoordSets > 2))
    hr = D3DERR_INVALIDVERTEXFORMAT;
  if (!hr && !vertices && n) hr = DDERR_INVALIDPARAMS;
  if (!hr && !inScene) hr = D3DERR_SCENE_NOT_IN_SCENE;
  if (!hr && target->lost) hr = DDERR_SURFACELOST;
  if (DxTracing())
    DxTrace("IDirect3DDevice3::DrawPrimitive",
            {static_cast<double>(type), static_cast<double>(format), static_cast<double>(n),
             static_cast<double>(flags)},
            "IDirect3DDevice3::DrawPrimitive(" + std::string(DxPrimitiveName(type)) + ", " + DxHex(format) +
                ", " + std::to_string(n) + ") = " + DxHr(hr),
            hr);
  // An empty draw goes through the same checks as a real one, so it still fails outside a scene,
  // and then succeeds without needing OpenGL. Null vertices are allowed only in this case.
  if (hr || n == 0) return hr;
  DxGlScope scope;
  if (!scope.ok) return DDERR_GENERIC;
  // The vertices: x, y, z, rhw; diffuse; specular; the coordinate sets.
  const bool diffuse = format & D3DFVF_DIFFUSE, specular = format & D3DFVF_SPECULAR;
  // Bytes per vertex: the format 0x1C4 has position, diffuse, specular and one coordinate set, so
  // 16 + 4 + 4 + 8 = 32. The reading loop below must consume exactly these fields in this order.
  const uint32_t stride = 16 + (diffuse ? 4 : 0) + (specular ? 4 : 0) + 8 * texCoordSets;
  std::vector<float> positions(4 * static_cast<size_t>(n));
  std::vector<uint8_t> colours(diffuse ? 4 * static_cast<size_t>(n) : 0),
      speculars(specular ? 4 * static_cast<size_t>(n) : 0);
  std::vector<float> coords[2];
  for (uint32_t s = 0; s < texCoordSets; ++s) coords[s].resize(2 * static_cast<size_t>(n));
  const auto* base = static_cast<const uint8_t*>(vertices);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* v = base + static_cast<size_t>(i) * stride;
    float xyzw[4];
    // Copied out rather than read through a float pointer, as the caller's buffer comes without a
    // promise of alignment.
    std::memcpy(xyzw, v, 16);
    // Sent as (x, y, z, 1) / rhw, so that OpenGL's w is the depth that
    // perspective-correct interpolation divides by.
    const float w = xyzw[3] != 0.0f && std::isfinite(xyzw[3]) ? 1.0f / xyzw[3] : 1.0f;
    positions[4 * i] = xyzw[0] * w;
    positions[4 * i + 1] = xyzw[1] * w;
    positions[4 * i + 2] = xyzw[2] * w;
    positions[4 * i + 3] = w;
    size_t at = 16;
    if (diffuse) {
      uint32_t c;
      std::memcpy(&c, v + at, 4);
      // Direct3D packs alpha, red, green and blue from the high byte down, while OpenGL is given
      // bytes in the order red, green, blue, alpha: 0x80FF4020 becomes FF, 40, 20, 80.
      colours[4 * i] = static_cast<uint8_t>(c >> 16);
      colours[4 * i + 1] = static_cast<uint8_t>(c >> 8);
      colours[4 * i + 2] = static_cast<uint8_t>(c);
      colours[4 * i + 3] = static_cast<uint8_t>(c >> 24);
      at += 4;
    }
    if (specular) {
      uint32_t c;
      std::memcpy(&c, v + at, 4);
      // Only red, green and blue are taken. The fourth byte of each entry stays 0 and is stepped
      // over by the stride of 4 given to OpenGL.
      speculars[4 * i] = static_cast<uint8_t>(c >> 16);
      speculars[4 * i + 1] = static_cast<uint8_t>(c >> 8);
      speculars[4 * i + 2] = static_cast<uint8_t>(c);
      at += 4;
    }
    for (uint32_t s = 0; s < texCoordSets; ++s) {
      float uv[2];
      std::memcpy(uv, v + at, 8);
      at += 8;
      // OpenGL interpolates them perspective-correct by the position's w.
      coords[s][2 * i] = uv[0];
      coords[s][2 * i + 1] = uv[1];
    }
  }
  Prepare();
  const DxGl& gl = DxGlEntries();
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(4, GL_FLOAT, 0, positions.data());
  if (diffuse) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data());
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
    // Without a diffuse field the vertices count as white, so modulating leaves the texture's
    // colours unchanged; otherwise the current colour left by earlier drawing would tint them.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  }
  // The secondary colour is added after texturing, and only when the vertices carry it and the
  // state asks for it. The other branch switches it off explicitly, because it persists from draw
  // to draw.
  if (specular && renderStates[D3DRENDERSTATE_SPECULARENABLE]) {
    glEnable(kDxColorSum);
    glEnableClientState(kDxSecondaryColorArray);
    gl.secondaryColorPointer(3, GL_UNSIGNED_BYTE, 4, speculars.data());
  } else {
    glDisable(kDxColorSum);
    glDisableClientState(kDxSecondaryColorArray);
  }
  // Follows Prepare, whose alpha test a colour key overrides. Counting down leaves unit 0 selected
  // at the end, the unit that code unaware of multitexturing works on.
  for (int unit = 1; unit >= 0; --unit) SetStage(unit, texCoordSets, coords);
  static const GLenum modes[] = {GL_POINTS,    GL_POINTS,          GL_LINES,       0x0003 /* line strip */,
                                 GL_TRIANGLES, 0x0005 /* strip */, GL_TRIANGLE_FAN};
  // `type` was checked to lie between 1 and 6, the entries of `modes` in use. `n` counts vertices,
  // not primitives, in both interfaces.
  glDrawArrays(modes[type], 0, static_cast<GLsizei>(n));
  // The arrays point into vectors that are freed when this method returns, so they are disabled at
  // once; a later draw with one still enabled would read freed memory.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(kDxSecondaryColorArray);
  // Undoes what SetStage enabled on both units, so that other OpenGL work in the same context
  // starts without textures or coordinate arrays; the scissor test is dropped below for the same
  // reason.
  for (int unit = 1; unit >= 0; --unit) {
    gl.activeTexture(kDxTexture0 + unit);
    gl.clientActiveTexture(kDxTexture0 + unit);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
  }
  glDisable(GL_SCISSOR_TEST);
  return D3D_OK;
}

HRESULT DxViewport::Clear(uint32_t n, D3DRECT* rects, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  HRESULT hr = DxFails("IDirect3DViewport3::Clear");
  // Checked first, because the tests and the clearing below reach the target through `device`. No
  // open scene is required, so a program may clear before BeginScene.
  if (!hr && !device) hr = D3DERR_VIEWPORTHASNODEVICE;
  if (!hr && n && !rects) hr = DDERR_INVALIDPARAMS;
  if (!hr && device->target->lost) hr = DDERR_SURFACELOST;
  std::string text = "IDirect3DViewport3::Clear(" + std::to_string(n);
  // The trace lists at most the first four rectangles to stay short; `n` itself is still written
  // in full.
  for (uint32_t i = 0; rects && i < n && i < 4; ++i)
    text += ", (" + std::to_string(rects[i].x1) + ", " + std::to_string(rects[i].y1) + ", " +
            std::to_string(rects[i].x2) + ", " + std::to_string(rects[i].y2) + ")";
  if (DxTracing())
    DxTrace("IDirect3DViewport3::Clear", {static_cast<double>(n), static_cast<double>(flags)},
            text + ", " + DxHex(flags) + ") = " + DxHr(hr), hr);
  if (hr) return hr;
  DxGlScope scope;
  if (!scope.ok) return DDERR_GENERIC;
  DxSurface* target = device->target;
  target->BindFramebuffer();
  // Transparent black is used when no background is set or its handle no longer finds a material,
  // for instance because the material was released after SetBackground.
  D3DCOLORVALUE c{0, 0, 0, 0};
  if (auto* m = static_cast<DxMaterial*>(DirectXObjectOf(background, DirectXKind::kMaterial)))
    c = m->material.diffuse;
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) {
    glClearColor(c.r, c.g, c.b, c.a);
    // glClear obeys the write masks, so they are opened first; the depth mask below may well be
    // off from the last Prepare.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  // A depth clear on a target without a z-buffer is ignored rather than refused. The value 1.0 is
  // the far end, so the default less-or-equal test lets the next geometry pass.
  if ((flags & D3DCLEAR_ZBUFFER) && target->zbuffer) {
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  // Each rectangle is clipped to the viewport and cleared through the scissor box, as glClear
  // takes no rectangle itself. With no rectangles, or no buffer left in the mask, nothing is
  // cleared and the call still succeeds.
  for (uint32_t i = 0; i < n && mask; ++i) {
    DxScissor(this, target, RECT{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
    glClear(mask);
  }
  glDisable(GL_SCISSOR_TEST);
  return D3D_OK;
}

// ---- IDirect3D3 -------------------------------------------------------------------------

struct DxD3DImpl final : IDirect3D3 {
  // The object has no reference count: QueryInterface, AddRef and Release all go to this
  // DirectDraw object, as both are faces of one object. Release does not delete it;
  // DxDeleteDirect3D does.
  DxDirectDraw* owner;
  uint32_t handle = 0;

  HRESULT QueryInterface(const GUID* iid, void** out) override {
    return owner->first.QueryInterface(iid, out);
  }
  uint32_t AddRef() override { return owner->AddRef(); }
  uint32_t Release() override {
    // The count is kept in a local and no member is read afterwards, so the trace still works
    // should the last release have taken this object with it.
    const uint32_t n = owner->Release();
    if (DxTracing()) DxTrace("IDirect3D3::Release", {}, "IDirect3D3::Release() = " + std::to_string(n), 0);
    return n;
  }

  // The devices of the object's driver.
  std::vector<DirectDrawDeviceConfig> Devices() {
    // Returns a copy made under the lock, so callers can walk it and run callbacks without holding
    // the lock. CreateDevice calls this while already holding it, which works because the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    const DirectDrawConfig& c = Dx().config;
    // A driver number outside the configuration gives an empty list: EnumDevices then succeeds
    // with no callbacks, and the searches answer that nothing was found.
    if (owner->driver < 0 || owner->driver >= static_cast<int>(c.drivers.size())) return {};
    return c.drivers[owner->driver].devices;
  }

  HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) override {
    HRESULT hr = DxFails("IDirect3D3::EnumDevices");
    if (!hr && !callback) hr = DDERR_INVALIDPARAMS;
    if (DxTracing()) DxTrace("IDirect3D3::EnumDevices", {}, "IDirect3D3::EnumDevices() = " + DxHr(hr), hr);
    if (hr) return hr;
    // Each device is a copy, because the callback receives writable pointers to its strings and
    // descriptions; they are valid only during the call.
    for (DirectDrawDeviceConfig d : Devices())
      if (callback(&d.guid, d.description.data(), d.name.data(), &d.hardware, &d.software, context) ==
          D3DENUMRET_CANCEL)
        break;
    return D3D_OK;
  }

  HRESULT CreateMaterial(IDirect3DMaterial3** out, void* outer) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirect3D3::CreateMaterial");
    if (!hr && !out) hr = DDERR_INVALIDPARAMS;
    if (!hr && outer) hr = DDERR_NOAGGREGATION;
    // The result is nulled before the outcome is known, so a failed call leaves null there. On
    // success the caller owns the single reference the new object starts with.
    if (out) *out = nullptr;
    if (!hr) *out = new DxMaterial;
    if (DxTracing())
      DxTrace("IDirect3D3::CreateMaterial", {}, "IDirect3D3::CreateMaterial() = " + DxHr(hr), hr);
    return hr;
  }

  HRESULT CreateViewport(IDirect3DViewport3** out, void* outer) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    HRESULT hr = DxFails("IDirect3D3::CreateViewport");
    if (!hr && !out) hr = DDERR_INVALIDPARAMS;
    if (!hr && outer) hr = DDERR_NOAGGREGATION;
    if (out) *out = nullptr;
    if (!hr) *out = new DxViewport;
    if (DxTracing())
      DxTrace("IDirect3D3::CreateViewport", {}, "IDirect3D3::CreateViewport() = " + DxHr(hr), hr);
    return hr;
  }

  HRESULT FindDevice(D3DFINDDEVICESEARCH* search, D3DFINDDEVICERESULT* result) override {
    HRESULT hr = DxFails("IDirect3D3::FindDevice");
    if (!hr && (!search || !result || result->dwSize != sizeof(D3DFINDDEVICERESULT)))
      hr = DDERR_INVALIDPARAMS;
    if (!hr) {
      // Not found is the starting answer, replaced at the first device that passes every filter.
      // `result` is written only then, and its dwSize is left alone.
      hr = DDERR_NOTFOUND;
      for (const DirectDrawDeviceConfig& d : Devices()) {
        // A device counts as hardware when its hardware description has any flags; that also
        // decides which description the colour model is compared with.
        const bool hardware = d.hardware.dwFlags != 0;
        const D3DDEVICEDESC& desc = hardware ? d.hardware : d.software;
        if ((search->dwFlags & D3DFDS_GUID) && !(search->guid == d.guid)) continue;
        // Each criterion applies only when its flag is set, so a search without flags finds the
        // first device. The wanted value is compared with 0 first, so that any nonzero bHardware
        // means yes.
        if ((search->dwFlags & D3DFDS_HARDWARE) && (search->bHardware != 0) != hardware) continue;
        if ((search->dwFlags & D3DFDS_COLORMODEL) && !(search->dcmColorModel & desc.dcmColorModel)) continue;
        result->guid = d.guid;
        result->ddHwDesc = d.hardware;
        result->ddSwDesc = d.software;
        hr = D3D_OK;
        break;
      }
    }
    if (DxTracing())
      DxTrace("IDirect3D3::FindDevice", {static_cast<double>(search ? search->dwFlags : 0)},
              "IDirect3D3::FindDevice(" + DxHex(search ? search->dwFlags : 0) + ", " +
                  DxGuidText(search ? &search->guid : nullptr) + ") = " + DxHr(hr),
              hr);
    return hr;
  }

  HRESULT CreateDevice(const GUID* guid, IDirectDrawSurface4* face, IDirect3DDevice3** out,
                       void* outer) override {
    std::lock_guard<std::recursive_mutex> hold(Dx().lock);
    auto* target = static_cast<DxSurface*>(face);
    HRESULT hr = DxFails("IDirect3D3::CreateDevice");
    if (out) *out = nullptr;
    if (!hr && (!guid || !out || !target)) hr = DDERR_INVALIDPARAMS;
    if (!hr && outer) hr = DDERR_NOAGGREGATION;
    // The target must be a 3-D device surface (or a flipping primary's back buffer).
    if (!hr && target->kind != DxSurfaceKind::kDevice) hr = D3DERR_INVALID_DEVICE;
    const DirectDrawDeviceConfig* found = nullptr;
    // Must stay alive until the device is built, since `found` points into it; DxDevice copies
    // what it needs.
    std::vector<DirectDrawDeviceConfig> devices = Devices();
    for (const DirectDrawDeviceConfig& d : devices)
      if (guid && d.guid == *guid) found = &d;
    if (!hr && !found) hr = D3DERR_INVALID_DEVICE;
    DxDevice* made = nullptr;
    if (!hr) {
      // The device takes its own reference on the target and starts with one reference, which goes
      // to the caller.
      made = new DxDevice(target, *found);
      *out = made;
    }
    if (DxTracing())
      DxTrace("IDirect3D3::CreateDevice", {static_cast<double>(target ? target->handle : 0)},
              "IDirect3D3::CreateDevice(" + DxGuidText(guid) + ", " + DxHex(target ? target->handle : 0) +
                  ") = " + DxHr(hr),
              hr);
    return hr;
  }

  HRESULT EnumZBufferFormats(const GUID* guid, LPD3DENUMPIXELFORMATSCALLBACK callback,
                             void* context) override {
    HRESULT hr = DxFails("IDirect3D3::EnumZBufferFormats");
    if (!hr && (!guid || !callback)) hr = DDERR_INVALIDPARAMS;
    // Filled before any callback runs. A device that exists but lists no formats still succeeds,
    // while an unknown guid answers DDERR_NOTFOUND.
    std::vector<DDPIXELFORMAT> formats;
    if (!hr) {
      hr = DDERR_NOTFOUND;
      for (const DirectDrawDeviceConfig& d : Devices())
        if (d.guid == *guid) {
          formats = d.zbufferFormats;
          hr = D3D_OK;
        }
    }
    if (DxTracing())
      DxTrace("IDirect3D3::EnumZBufferFormats", {},
              "IDirect3D3::EnumZBufferFormats(" + DxGuidText(guid) + ") = " + DxHr(hr), hr);
    if (hr) return hr;
    for (DDPIXELFORMAT f : formats)
      if (callback(&f, context) == D3DENUMRET_CANCEL) break;
    return D3D_OK;
  }

  // Only the call and its result are recorded; no texture is touched.
  HRESULT EvictManagedTextures() override {
    HRESULT hr = DxFails("IDirect3D3::EvictManagedTextures");
    if (DxTracing())
      DxTrace("IDirect3D3::EvictManagedTextures", {}, "IDirect3D3::EvictManagedTextures() = " + DxHr(hr), hr);
    return hr;
  }
};

// An unchecked cast, valid for devices made by CreateDevice; callers test for null first.
DxDevice* DxAsDevice(IDirect3DDevice3* d) { return static_cast<DxDevice*>(d); }

}  // namespace

// Keeps `owner` without adding a reference, so the owner must outlive the result, which is to be
// freed with DxDeleteDirect3D and not through Release.
IDirect3D3* DxNewDirect3D(DxDirectDraw* owner) {
  auto* d = new DxD3DImpl;
  d->owner = owner;
  return d;
}

void DxDeleteDirect3D(IDirect3D3* d3d) { delete static_cast<DxD3DImpl*>(d3d); }

// Reads back the recorded value, including the defaults set by the constructor. A null device or a
// state out of range gives 0, which a caller cannot tell from a stored 0.
uint32_t Direct3DRenderState(IDirect3DDevice3* device, uint32_t state) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  return device && state < 64 ? DxAsDevice(device)->renderStates[state] : 0;
}

uint32_t Direct3DLightState(IDirect3DDevice3* device, uint32_t state) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  return device && state < 16 ? DxAsDevice(device)->lightStates[state] : 0;
}

// Stage 0's filters show what the legacy filter render states put there, not only what
// SetTextureStageState wrote.
uint32_t Direct3DStageState(IDirect3DDevice3* device, uint32_t stage, uint32_t state) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  return device && stage < 2 && state < 32 ? DxAsDevice(device)->stageStates[stage][state] : 0;
}

IDirect3DTexture2* Direct3DStageTexture(IDirect3DDevice3* device, uint32_t stage) {
  std::lock_guard<std::recursive_mutex> hold(Dx().lock);
  if (!device || stage >= 2 || !DxAsDevice(device)->textures[stage]) return nullptr;
  // Returns the texture face of the bound surface without adding a reference, so the pointer is
  // good only while something, such as the stage itself, keeps that surface alive.
  return &DxAsDevice(device)->textures[stage]->texture;
}

}  // namespace platform
