// The Direct3D render device of `directrender` ("render.hw.dx"): an rnRender
// on the platform's DirectDraw and Direct3D ("ddraw", platform/win/
// DirectDraw.h). The device projects in its own code and hands Direct3D
// transformed and lit vertices only; its frames go to a DDrawScreen
// (core/render/DDrawScreen.h), which shows them in the host window.
//
// Files: D3DRenderDevice.cpp (set-up, screen, device state, frame, overlay
// strip, release, the constant operations and the table), D3DRenderView.cpp
// (view, projection, state, object buffer, level of detail and lights),
// D3DRenderTextures.cpp (the texture table, texel conversion, binding, the
// light textures, the bump table), D3DLightPass.cpp (the light pass the bump
// and shade styles draw through), D3DRenderDraw.cpp (drawing: poly lists,
// loose triangles and sprites through the batch, D3DRenderDraw.h).
#pragma once

#include <cstddef>

#include "core/render/DDrawScreen.h"
#include "core/render/rnRender.h"

struct rnLightList;
struct rnTexMap;
struct mdMaterialAttrs;
struct Pool;

// The device's own operations after the interface's 112 slots.
struct D3DRenderDeviceMethods : rnRenderMethods {
  // The background colour from the colour's red, green and blue bytes.
  void (*SetClearColor)(rnRender* self, const ctColor* rgb);
  void (*Unused)(rnRender* self);
  void (*SetJitterPattern)(rnRender* self, BOOL high);
  BOOL (*InitScreen)(rnRender* self, const INT32* bounds, rnScreenMode* mode);
  HRESULT (*InitDeviceState)(rnRender* self);
};
constexpr INT32 kD3DRenderTableSlots = rnRenderTableSlots + 5;
static_assert(sizeof(D3DRenderDeviceMethods) == kD3DRenderTableSlots * 8);
SP_SLOT_LIST(D3DRenderDeviceMethods, rnRenderMethods, SetClearColor, Unused, SetJitterPattern, InitScreen,
             InitDeviceState);

// The device state word's bits.
enum D3DStateBits : UINT32 {
  dxsSoftwareAsked = 0x1,  // hardware rendering was not asked (not read)
  dxsOrthographic = 0x80,
  dxsClearBackground = 0x100,  // not read: ClearDisplay always clears
  dxsSecondMap = 0x4000,       // the poly list has a second map
  dxsClearLightTexture = 0x8000,
  dxsDivideCoords = 0x10000,  // texture coordinates divided by the weight after clipping
  dxsFacetShading = 0x20000,
};

// One texture table entry (20 bytes); the table is a block of the device's
// pool tagged 'FERM'. Entries 0 and 1 hold the light textures.
struct D3DTextureEntry {
  UINT32 texture;       // IDirect3DTexture2 handle, one reference
  UINT32 surface;       // IDirectDrawSurface4 handle, one reference
  ptr32<rnTexMap> map;  // not counted
  UINT8 alphaLevel;     // 255 = unchanged
  UINT8 tintLevel;
  UINT16 inUse;
  UINT32 mipChain;
};
static_assert(sizeof(D3DTextureEntry) == 20);

constexpr INT32 kDxTextureCapacity = 256;
constexpr UINT32 kDxTextureTableTag = FourCC("FERM");
constexpr UINT32 kDxObjectTag = FourCC("rObj");
constexpr UINT32 kDxObjectBlockBytes = 256;
// The vertex batch: 1024 triangles of 30 four-byte values, drawn at 1023.
constexpr UINT32 kDxBatchBytes = 122880;
constexpr INT32 kDxBatchTriangles = 1023;
// The bump offset table: 64 light directions x 16 x 16 offsets of two INT16.
constexpr INT32 kDxBumpAngles = 64;
constexpr INT32 kDxBumpPoints = 256;
// The overlay strip's default rows and the used width when only the
// progress bar is drawn.
constexpr INT32 kDxStripRows = 16;
constexpr INT32 kDxProgressWidth = 106;
// The size of the device block.
constexpr UINT32 kD3DDeviceBytes = 311836;

// The device block (311836 bytes, tagged 89). No file or peer reads it; the
// offsets are asserted so that the layout stays what the code expects.
struct D3DRenderDevice : rnRender {
  INT32 polyCount;      // 12: triangles since ResetPolyCount
  UINT32 renderFlags;   // 16: rnRenderFlagEnum
  UINT32 state;         // 20: D3DStateBits
  INT32 width, height;  // 24: view size in pixels
  ptr32<Pool> pool;     // 32: the pool that holds the block
  // The view bounds in GetViewBounds order.
  REAL left, top, hither, right, bottom, yon;  // 36
  REAL halfWidth, halfHeight;                  // 60: the centre cx, cy
  REAL viewDistance;                           // 68: d
  rnPlane planes[4];                           // 72: top, left, bottom, right
  HWND window;                                 // 136: the host window
  ctColor lineColor;                           // 140
  ctColor outlineColor;                        // 144: the drawn model's wireColor
  UINT32 lineColorWord;                        // 148: 0x00RRGGBB
  BOOL canAlpha;                               // 152
  ptr32<DDrawScreen> screen;                   // 156
  DDPIXELFORMAT textureFormats[2];             // 160: opaque, with alpha
  BOOL textureFormatFound[2];                  // 224
  UINT32 backMaterial;                         // 232: IDirect3DMaterial3 handle
  INT32 readiness;                             // 236: 2 once the device state is set
  ptr32<rnLightList> lightList;                // 240
  ptr32<UINT8> objectBlock;                    // 244: the object buffer ('rObj')
  ptr32<UINT8> objectBase;                     // 248: null while the block may move
  UINT32 objectUsed;                           // 252
  UINT32 objectSecond;                         // 256: cleared with the used size
  REAL lodMinPixel, lodCosMinAngle;            // 260: level of detail
  REAL lodMinDeflect, lodMaxLevels;            // 268
  ptr32<D3DTextureEntry> textures;             // 276: the texture table ('FERM')
  INT32 textureCapacity;                       // 280
  REAL bumpScale;                              // 284
  BOOL linearMip, anisotropy, subPixel;        // 288: capability flags
  // The batch's state (drawing).
  ptr32<UINT8> batchNext;        // 300: where the next vertex goes
  BOOL batchFlush;               // 304
  INT32 batchCount;              // 308
  ptr32<rnTexMap> batchMaps[3];  // 312
  INT32 cull;                    // 324
  BOOL maskMode;                 // 328
  ptr32<UINT16> lightBuffer;     // 332: the light textures' 16-bit buffer
  INT32 lightTextureSize[2];     // 336
  // Global anti-aliasing.
  REAL jitter[2];                                      // 344
  REAL jitterPattern[9][2];                            // 352
  REAL passWeights[9];                                 // 424
  INT32 passCount;                                     // 460
  BOOL recordingActive;                                // 464
  BOOL recordingEnabled;                               // 468
  ptr32<void> records;                                 // 472: the recorded batches
  HRESULT screenResult;                                // 476: what the screen's set-up last answered
  REAL facetShade;                                     // 480: the shade of flat-shaded faces
  UINT8 reserved[56];                                  // 484
  UINT8 batch[kDxBatchBytes];                          // 540: the vertex batch
  UINT8 batchCopy[kDxBatchBytes];                      // 123420: an untouched copy for multi-pass routines
  INT16 bumpOffsets[kDxBumpAngles][kDxBumpPoints][2];  // 246300

  const D3DRenderDeviceMethods* DeviceOps() const {
    return static_cast<const D3DRenderDeviceMethods*>(vtbl.get());
  }
  static D3DRenderDevice* Of(rnRender* self) { return static_cast<D3DRenderDevice*>(self); }
  static bool Orthographic(const D3DRenderDevice* self) { return (self->state & dxsOrthographic) != 0; }

  // D3DRenderDevice.cpp: set-up, screen, device state, frame, overlay strip,
  // release.
  static UINT32 Release(spService* self);
  static UINT32 InitRender(rnRender* self, const INT32* tbounds, rnScreenMode* mode);
  static BOOL InitScreen(rnRender* self, const INT32* bounds, rnScreenMode* mode);
  static HRESULT InitDeviceState(rnRender* self);
  static void SetClearColor(rnRender* self, const ctColor* rgb);
  static void SetBackColor(rnRender* self, const ctColor* color);
  static void ClearDisplay(rnRender* self);
  static void DisplayRender(rnRender* self, osDevice* device, const INT32* bounds, BOOL displayAll,
                            BOOL updateOverlay);
  static osDevice* EnterDevice(rnRender* self, osDevice** oldPort, osDevice** oldDevice);
  static void ExitDevice(rnRender* self, osDevice* oldPort, osDevice* oldDevice);
  static void SetScreenMode(rnRender* self, const rnScreenMode* mode);
  static INT32 GetScreenDepth(rnRender* self);
  static void GetScreenSize(rnRender* self, INT32* size);
  static void GetDeviceBounds(rnRender* self, INT32* bounds);
  static void SetJitterPattern(rnRender* self, BOOL high);

  // D3DRenderTextures.cpp: the texture table ('FERM', entries 0 and 1 the
  // light textures), the maps' textures, the light textures and the bump
  // offset table.
  static void SetBumpScale(rnRender* self, REAL scale);
  static void UnLoadMaps(rnRender* self, Pool* pool);
  static void BindMap(rnRender* self, void* map);
  static void UnBindMap(rnRender* self, void* map);
  static void LightUpdateMap(rnRender* self, void* map, const mdMaterialAttrs* attrs, const REAL* pos);
  // The index of the highest set bit of n, at most 10 (0 for 0); a
  // texture's side for a map's side s (2^Log2Capped(s), doubled once when
  // still below s: at most 2048).
  static INT32 Log2Capped(UINT32 n);
  static INT32 TextureSide(INT32 side);
  // Creates the map's texture and table entry (dynamic: a sphere map
  // redrawn often); 0 without a screen.
  static HRESULT CreateTexture(D3DRenderDevice* self, rnTexMap* map, BOOL dynamic);
  // Writes the map's texels into the locked top level of the surface
  // described (then its mip levels): 1, or 0 when a level cannot be had.
  static BOOL ConvertTexels(D3DRenderDevice* self, rnTexMap* map, IDirectDrawSurface4* surface,
                            DDSURFACEDESC2* desc, BOOL dynamic, INT32 alphaLevel, INT32 tintLevel);
  // Sets the map's texture on the stage, made or refreshed first: the
  // result of SetTexture, or a failure (nothing drawn with it).
  static HRESULT BindTexture(D3DRenderDevice* self, rnTexMap* map, BOOL dynamic, BOOL alphaWanted,
                             BOOL tintWanted, UINT32 stage);
  // Sets light texture 1 (alpha) or 0 on the stage.
  static HRESULT BindLightTexture(D3DRenderDevice* self, BOOL alpha, UINT32 stage);
  static HRESULT CreateLightTexture(D3DRenderDevice* self, rnTexMap* map, BOOL alpha);
  // The shade values of a lit sphere map as the ramp's colours, into its
  // texture and mip levels.
  static HRESULT UploadLitMap(D3DRenderDevice* self, rnTexMap* map, const mdMaterialAttrs* attrs);
  static INT32 RegisterTexture(D3DRenderDevice* self, IDirect3DTexture2* texture,
                               IDirectDrawSurface4* surface, rnTexMap* map);
  static void ReleaseEntry(D3DRenderDevice* self, INT32 index);
  static void ReleaseMapEntry(D3DRenderDevice* self, INT32 index, Pool* pool);
  // An entry's texture and surface; null for a free or out-of-range index.
  static IDirect3DTexture2* EntryTexture(const D3DRenderDevice* self, INT32 index);
  static IDirectDrawSurface4* EntrySurface(const D3DRenderDevice* self, INT32 index);

  // D3DLightPass.cpp: the light texture of a bump or shade map's batch.
  // vertices: count vertices of the two-coordinate format (with or without
  // the diffuse colour), three per triangle; each gets its light texture
  // coordinates in its first pair (with twoCoords its old first pair moves to
  // the second first).
  static HRESULT RenderLightPass(D3DRenderDevice* self, rnTexMap* first, rnTexMap* second, UINT32 format,
                                 REAL* vertices, INT32 count, BOOL twoCoords);
  // light and second: the locked light texture and the second map's
  // texture; v: three vertices of `stride` values.
  static void RasterizeLightTriangle(D3DRenderDevice* self, const DDSURFACEDESC2& light, rnTexMap* map,
                                     const DDSURFACEDESC2& second, REAL* const v[3], INT32 stride,
                                     BOOL twoCoords);

  // D3DRenderView.cpp: view, projection, state, object buffer, level of
  // detail and lights.
  static void SetViewProject(rnRender* self, BOOL orthographic, REAL viewDistance);
  static void GetViewProject(rnRender* self, BOOL* orthographic, REAL* viewDistance);
  static void SetViewHither(rnRender* self, REAL hither);
  static REAL GetViewHither(rnRender* self);
  static void SetViewYon(rnRender* self, REAL yon);
  static REAL GetViewYon(rnRender* self);
  static void SetViewClearBackground(rnRender* self, BOOL on);
  static void GetViewPlanes(rnRender* self, rnPlane* planes);
  static void GetViewBounds(rnRender* self, REAL* bounds);
  static REAL GetViewDistance(rnRender* self);
  static void GetViewOffset(rnRender* self, REAL* offset);
  static void ProjectPointNoClip(rnRender* self, INT32 dim, REAL depth, const REAL* srcPt, REAL* dstPt);
  static BOOL ProjectPoint(rnRender* self, INT32 dim, REAL depth, const REAL* srcPt, REAL* dstPt);
  static void ProjectVerts(rnRender* self, INT32 n, INT32 dim, INT32 depth, const REAL* src, REAL* dst);
  static BOOL ProjectandClipVerts(rnRender* self, INT32 n, INT32 dim, INT32 depth, const REAL* src,
                                  REAL* dst);
  static void UnProjectPoint(rnRender* self, const REAL* srcPt, REAL* dstPt);
  static void SetRenderFlag(rnRender* self, INT32 flag, BOOL setIt);
  static BOOL GetRenderFlag(rnRender* self, INT32 flag);
  static void SetLineColor(rnRender* self, const ctColor* theColor, ctColor* oldColor);
  static void SetCanAlpha(rnRender* self, BOOL canAlpha);
  static void ResetPolyCount(rnRender* self);
  static INT32 GetPolyCount(rnRender* self);
  static INT32 GetPixelCount(rnRender* self);
  static UINT32 AllocObj(rnRender* self, UINT32 size);
  static rnObj* GetObjPtr(rnRender* self, UINT32 offset);
  static UINT32 AllocPolylist(rnRender* self, UINT32 numPolys, UINT32 numVerts, UINT32 numShadeInfo);
  static void BeginSortGroup(rnRender* self);
  static void EndSortGroup(rnRender* self);
  static void SetLevelOfDetail(rnRender* self, REAL minPixel, REAL minAngle, REAL minDeflect, REAL maxLevels);
  static void GetLevelOfDetail(rnRender* self, REAL* minPixel, REAL* minAngle, REAL* minDeflect,
                               REAL* maxLevels);
  static void LightObjBind(rnRender* self, const mdLightAttributes* attrs, const fxMat4* mat);
  static void LightViewBind(rnRender* self, const mdLightModelAttributes* attrs);
  // The view planes after a change of the view (SetViewHither, SetViewYon).
  static void ComputeViewPlanes(D3DRenderDevice* self);
};
static_assert(sizeof(D3DRenderDevice) == kD3DDeviceBytes);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(D3DRenderDevice, polyCount) == 12 && offsetof(D3DRenderDevice, pool) == 32 &&
              offsetof(D3DRenderDevice, left) == 36 && offsetof(D3DRenderDevice, yon) == 56 &&
              offsetof(D3DRenderDevice, halfWidth) == 60 && offsetof(D3DRenderDevice, planes) == 72 &&
              offsetof(D3DRenderDevice, window) == 136 && offsetof(D3DRenderDevice, screen) == 156 &&
              offsetof(D3DRenderDevice, textureFormats) == 160 &&
              offsetof(D3DRenderDevice, backMaterial) == 232 && offsetof(D3DRenderDevice, lightList) == 240 &&
              offsetof(D3DRenderDevice, objectBlock) == 244 && offsetof(D3DRenderDevice, textures) == 276 &&
              offsetof(D3DRenderDevice, linearMip) == 288 && offsetof(D3DRenderDevice, batchNext) == 300 &&
              offsetof(D3DRenderDevice, jitter) == 344 && offsetof(D3DRenderDevice, passCount) == 460 &&
              offsetof(D3DRenderDevice, batch) == 540 && offsetof(D3DRenderDevice, batchCopy) == 123420 &&
              offsetof(D3DRenderDevice, bumpOffsets) == 246300);
#pragma GCC diagnostic pop

// The device's table (D3DRenderDevice.cpp).
const D3DRenderDeviceMethods* D3DRenderMethods();

// The library flags the device filter sets from the device it chooses: the
// drawing omits the diffuse colour from textured vertices, and it textures
// in two stages.
struct D3DLibraryFlags {
  BOOL noDiffuse;
  BOOL twoStage;
};
D3DLibraryFlags& DxLibraryFlags();
