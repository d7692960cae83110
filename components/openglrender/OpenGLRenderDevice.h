// The OpenGL render device of `openglrender` ("render.hw.ogl"): its own
// rnRender that draws through OpenGL 1.1 (platform/win/Gl.h) into the
// player's window (platform/win/Wgl.h). The device projects and clips in
// its own code and hands OpenGL screen-space vertices with a depth in 0..1
// under a 2-D orthographic projection.
//
// Files: OpenGLRenderDevice.cpp (set-up, frame, overlay strip, refined
// frames, release, the empty operations and the table); the view,
// projection, state, object buffer and lights, and the textures, have their
// own sources beside it.
#pragma once

#include <cstddef>

#include "core/render/rnRender.h"
#include "platform/win/Gl.h"
#include "platform/win/User.h"
#include "platform/win/Wgl.h"

struct rnPort;
struct rnTexMap;
struct rnLightList;
struct spInstance;

// The device's own operations after the interface's 112 slots.
struct OpenGLRenderDeviceMethods : rnRenderMethods {
  BOOL (*SetDeviceOptions)(rnRender* self, const INT32* bounds, const rnScreenMode* mode);
  void (*SetJitterPattern)(rnRender* self, BOOL high);
  BOOL (*ClipPolygon)(rnRender* self, INT32 n, REAL* a, REAL* b);
  void (*SetClearColor)(rnRender* self, REAL red, REAL green, REAL blue, REAL alpha);
};
constexpr INT32 kOpenGLRenderTableSlots = rnRenderTableSlots + 4;
static_assert(sizeof(OpenGLRenderDeviceMethods) == kOpenGLRenderTableSlots * 8);
SP_SLOT_LIST(OpenGLRenderDeviceMethods, rnRenderMethods, SetDeviceOptions, SetJitterPattern, ClipPolygon,
             SetClearColor);

// The state word's bits.
enum OpenGLStateBits : UINT32 {
  glsOrthographic = 1,       // the view is orthographic
  glsClearBackground = 2,    // ClearDisplay clears the colour buffer too
  glsBatchBegun = 4,         // a triangle batch is open
  glsPerspectiveCoords = 8,  // texture coordinates are divided by w
  glsOrientationShade = 16,  // the batch shades by the triangles' orientation
  glsLightmapPresent = 32,   // a light map was bound this frame
  glsCompositeNew = 64,      // set at every batch begin: the next Composite clears its buffer and mask
  glsHalfTransparent = 128,  // the batch's colours cover what lies behind them by half
};

// One entry of the texture slot table (16 bytes). Slots 0 and 1 are the
// device's own textures (compositing and overlay strip); maps use 2 to 255.
struct OpenGLTextureSlot {
  ptr32<UINT8> data;    // the converted texels, or none
  ptr32<rnTexMap> map;  // the map the slot holds
  UINT8 alphaLevel;     // the alpha level it was converted with, 255 = none
  UINT8 tintLevel;      // the tint level likewise
  UINT8 inUse;
  UINT8 mipmapped;
  INT32 rampTexels;  // data holds a light map's ramp colours (LightUpdateMap), not its own texels
};
static_assert(sizeof(OpenGLTextureSlot) == 16);

constexpr INT32 kGlTextureNames = 256;
constexpr INT32 kGlTextureSlots = 256;
constexpr INT32 kGlFirstMapSlot = 2;
constexpr GLuint kGlCompositeTexture = 0;  // index into the names: the compositing texture
constexpr GLuint kGlStripTexture = 1;      // the overlay strip's texture
// The bump offset table: 64 angles x 256 grid points of two 16-bit offsets.
constexpr INT32 kGlBumpAngles = 64;
constexpr INT32 kGlBumpPoints = 256;
// The triangle batch: 245760 bytes, two halves of 122880, up to 1023 triangles.
constexpr UINT32 kGlBatchBytes = 245760;
constexpr UINT32 kGlBatchHalfBytes = 122880;
constexpr INT32 kGlBatchTriangles = 1023;
// The overlay strip's rows.
constexpr INT32 kGlStripRows = 16;
// The used width of the strip when only the progress bar is drawn.
constexpr INT32 kGlProgressWidth = 106;
// The object buffer's blocks and their tag.
constexpr UINT32 kGlObjectBlockBytes = 256;
constexpr UINT32 kGlObjectTag = FourCC("rObj");
// The size of the device block.
constexpr UINT32 kOpenGLDeviceBytes = 70120;

// What lives outside the device block: the block keeps the interface words,
// the state, the slot table and the bump offset table inline; the 256
// texture names and the multitexture entry points do not fit beside them and
// live in this side block (host pool), made at InitRender.
// Pool blocks are aligned to 4 bytes: the entry points are kept at that
// alignment.
typedef PFNGLACTIVETEXTUREARBPROC GlActiveTextureEntry __attribute__((aligned(4)));
typedef PFNGLCLIENTACTIVETEXTUREARBPROC GlClientActiveTextureEntry __attribute__((aligned(4)));
struct OpenGLDeviceSide {
  GLuint textureNames[kGlTextureNames];
  GlActiveTextureEntry activeTexture;  // null when withheld
  GlClientActiveTextureEntry clientActiveTexture;
};
static_assert(alignof(OpenGLDeviceSide) == 4);

// The device block (70120 bytes, tagged 89). No file or peer reads it; the
// offsets are asserted so that the layout stays what the code expects.
struct OpenGLRenderDevice : rnRender {
  ptr32<spInstance> host;  // 12: the host instance InitRender was given
  UINT32 renderFlags;      // rnRenderFlagEnum
  UINT32 state;            // OpenGLStateBits
  // The view (InitRender and the view operations).
  INT32 width, height;               // 24: view size in pixels
  REAL left, top, right, bottom;     // 32: view bounds
  REAL halfWidth, halfHeight;        // 48: W2, H2, the view centre
  REAL viewDistance, hither, yon;    // 56: d, h, y
  rnPlane planes[4];                 // 68: top, left, bottom, right
  INT32 polyCount;                   // 132: triangles since ResetPolyCount
  ctColor lineColor;                 // 136
  ctColor outlineColor;              // 140: the world's wireColor
  BOOL canAlpha;                     // 144
  REAL clearColor[4];                // 148: red, green, blue, alpha
  REAL lodMinPixel, lodCosMinAngle;  // 164: level of detail
  REAL lodMinDeflect, lodMaxLevels;  // 172
  ptr32<UINT8> objectBuffer;         // 180: the object buffer ('rObj')
  ptr32<UINT8> objectSpare;          // 184: the second block made at start
  UINT32 objectUsed;                 // 188: bytes used in objectBuffer
  INT32 sortGroup[2];                // 192
  ptr32<rnLightList> lightList;      // 200
  // The OpenGL resources.
  HWND window;                   // 204
  HDC dc;                        // 208
  HGLRC context;                 // 212
  RECT clientRect;               // 216
  ptr32<OpenGLDeviceSide> side;  // 232: texture names, entry points
  // The triangle batch (drawing).
  ptr32<UINT8> batchBuffer;      // 236: kGlBatchBytes
  ptr32<UINT8> batchNext;        // 240: where the next vertex goes
  INT32 batchCount;              // 244: triangles in the batch
  BOOL batchFlush;               // 248
  ptr32<rnTexMap> batchMaps[2];  // 252
  INT32 batchRoutine;            // 260: the routine chosen by the style
  INT32 cullSense;               // 264: 0, 1, or 2 = none
  BOOL maskMode;                 // 268: near-black texels are transparent
  REAL orientShade;              // 272: the orientation shade of the triangle
  ptr32<UINT8> compositeBuffer;  // 276: the compositing buffer, made at first use
  ptr32<UINT8> compositeMask;    // 280: its depth mask
  // Extensions.
  BOOL anisotropic;    // 284: GL_EXT_texture_filter_anisotropic
  REAL maxAnisotropy;  // 288
  BOOL envCombine;     // 292: GL_EXT_texture_env_combine and the unit entry points
  // The overlay strip.
  ptr32<rnPort> stripPort;   // 296: view width x 16, 4 bytes per pixel
  ptr32<UINT8> stripTexels;  // 300: texture width x 16 RGBA
  INT32 stripTexelsWidth;    // 304: the texture width stripTexels holds
  INT32 stripTextureWidth;   // 308: the width texture name 1 was made with (0: none)
  // Global anti-aliasing.
  REAL jitter[2];                            // 312: added to every batched vertex
  REAL jitterPattern[9][2];                  // 320
  REAL passWeights[9];                       // 392
  INT32 passCount;                           // 428
  BOOL refining;                             // 432: the refined passes are running
  ptr32<UINT8> accumPixels;                  // 436: the refined frame's buffers
  ptr32<UINT8> passPixels;                   // 440
  REAL bumpScale;                            // 444
  ptr32<UINT8> batchCopy;                    // 448: the pool copy of the batch during a flush, else none
  ptr32<UINT8> compositeSource;              // 452: map 1's RGBA copy during a Composite, else none
  UINT8 reserved[32];                        // 456
  OpenGLTextureSlot slots[kGlTextureSlots];  // 488
  INT16 bumpOffsets[kGlBumpAngles][kGlBumpPoints][2];  // 4584

  const OpenGLRenderDeviceMethods* DeviceOps() const {
    return static_cast<const OpenGLRenderDeviceMethods*>(vtbl.get());
  }
  static OpenGLRenderDevice* Of(rnRender* self) { return static_cast<OpenGLRenderDevice*>(self); }
  static bool Orthographic(const OpenGLRenderDevice* self) { return (self->state & glsOrthographic) != 0; }
  GLuint TextureName(INT32 index) const { return side ? side->textureNames[index] : 0; }

  // OpenGLRenderDevice.cpp: set-up, frame, overlay strip, refined frames,
  // release, and the operations the device leaves empty.
  static UINT32 Release(spService* self);
  static UINT32 InitRender(rnRender* self, const INT32* tbounds, rnScreenMode* mode);
  static BOOL SetDeviceOptions(rnRender* self, const INT32* bounds, const rnScreenMode* mode);
  static void SetScreenMode(rnRender* self, const rnScreenMode* mode);
  static INT32 GetScreenDepth(rnRender* self);
  static void GetScreenSize(rnRender* self, INT32* size);
  static void GetDeviceBounds(rnRender* self, INT32* bounds);
  static void ClearDisplay(rnRender* self);
  static void DisplayRender(rnRender* self, osDevice* device, const INT32* bounds, BOOL displayAll,
                            BOOL updateOverlay);
  static osDevice* EnterDevice(rnRender* self, osDevice** oldPort, osDevice** oldDevice);
  static void ExitDevice(rnRender* self, osDevice* oldPort, osDevice* oldDevice);
  static void PerformUpdateRender(rnRender* self, void* model, void* parms);
  static void SetJitterPattern(rnRender* self, BOOL high);
  static void SetClearColor(rnRender* self, REAL red, REAL green, REAL blue, REAL alpha);
  // Whether `name` is listed in GL_EXTENSIONS of the current context as a
  // whole word; a name with a blank, or an empty one, never is.
  static BOOL ExtensionSupported(const char* extensions, const char* name);

  // OpenGLRenderView.cpp: view, projection, state, object buffer, level of
  // detail and lights.
  static void SetViewProject(rnRender* self, BOOL orthographic, REAL viewDistance);
  static void GetViewProject(rnRender* self, BOOL* orthographic, REAL* viewDistance);
  static void SetViewHither(rnRender* self, REAL hither);
  static REAL GetViewHither(rnRender* self);
  static void SetViewYon(rnRender* self, REAL yon);
  static REAL GetViewYon(rnRender* self);
  static void SetViewClearBackground(rnRender* self, BOOL on);
  static void ComputeViewPlanes(OpenGLRenderDevice* self);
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
  static void SetBackColor(rnRender* self, const ctColor* theColor);
  static void ResetPolyCount(rnRender* self);
  static INT32 GetPolyCount(rnRender* self);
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
  // Creates the light list (InitRender) and clears it after a shaded frame.
  static void CreateLightList(OpenGLRenderDevice* self);
  static void ClearLights(OpenGLRenderDevice* self);

  // OpenGLRenderMaps.cpp: the texture slots.
  static void BindMap(rnRender* self, void* map);
  static void UnBindMap(rnRender* self, void* map);
  static void UnLoadMaps(rnRender* self, Pool* pool);
  static void SetBumpScale(rnRender* self, REAL scale);
  static void LightUpdateMap(rnRender* self, void* map, const mdMaterialAttrs* attrs, const REAL* pos);
  static BOOL PrepareMap(OpenGLRenderDevice* self, rnTexMap* map, BOOL isSigned);
  static BOOL BindTexture(OpenGLRenderDevice* self, rnTexMap* map, BOOL isSigned, BOOL useAlpha,
                          BOOL useTint);
  static BOOL UploadMap(OpenGLRenderDevice* self, rnTexMap* map, BOOL isSigned, INT32 alphaLevel,
                        INT32 tintLevel);
  static void ReleaseSlot(OpenGLRenderDevice* self, INT32 slot, Pool* pool);
};
static_assert(sizeof(OpenGLRenderDevice) == kOpenGLDeviceBytes);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(
    offsetof(OpenGLRenderDevice, host) == 12 && offsetof(OpenGLRenderDevice, width) == 24 &&
    offsetof(OpenGLRenderDevice, left) == 32 && offsetof(OpenGLRenderDevice, planes) == 68 &&
    offsetof(OpenGLRenderDevice, polyCount) == 132 && offsetof(OpenGLRenderDevice, clearColor) == 148 &&
    offsetof(OpenGLRenderDevice, objectBuffer) == 180 && offsetof(OpenGLRenderDevice, lightList) == 200 &&
    offsetof(OpenGLRenderDevice, window) == 204 && offsetof(OpenGLRenderDevice, side) == 232 &&
    offsetof(OpenGLRenderDevice, batchBuffer) == 236 && offsetof(OpenGLRenderDevice, maskMode) == 268 &&
    offsetof(OpenGLRenderDevice, anisotropic) == 284 && offsetof(OpenGLRenderDevice, stripPort) == 296 &&
    offsetof(OpenGLRenderDevice, jitter) == 312 && offsetof(OpenGLRenderDevice, passCount) == 428 &&
    offsetof(OpenGLRenderDevice, bumpScale) == 444 && offsetof(OpenGLRenderDevice, batchCopy) == 448 &&
    offsetof(OpenGLRenderDevice, compositeSource) == 452 && offsetof(OpenGLRenderDevice, slots) == 488 &&
    offsetof(OpenGLRenderDevice, bumpOffsets) == 4584);
#pragma GCC diagnostic pop

// The device's table (OpenGLRenderDevice.cpp). The operations of the view,
// state and texture sources are entered by name from their own headers.
const OpenGLRenderDeviceMethods* OpenGLRenderMethods();
