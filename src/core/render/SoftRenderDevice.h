// The software render device ("render.sw.32"): the engine's own rnRender. It
// draws into a 32-bit frame buffer (a pixel port) with a per-pixel info and
// depth buffer beside it, keeps one perspective or orthographic view, and
// copies finished frames rectangle by rectangle into a window. The record and
// the set-up, frame, background, object-buffer and state operations are in
// SoftRenderDevice.cpp; the view, projection and clipping in
// SoftRenderView.cpp; lines, circles and box outlines in SoftRenderLines.cpp;
// the info buffer and its tables in rnInfoBuffer.cpp; the polygon rasteriser
// in rnRaster.h.
//
// Meshes, the vertex arrays and the frame's lights are in
// SoftRenderMesh.cpp, texture binding in SoftRenderMaps.cpp, 3-D lines,
// markers and sprites in SoftRenderMarkers.cpp.
#pragma once

#include <cstddef>

#include "core/render/rnInfoBuffer.h"
#include "core/render/rnRender.h"

struct rnPort;
struct rnTexMap;
struct rnTexNode;
struct uArray;
struct spInstance;

// The view state (160 bytes): view rectangle, clip box against which
// primitives are classified, guard box (2 pixels inside the clip box) against
// which segments are clipped; hither and yon are view z values.
struct rnSoftView {
  INT32 updateMode;  // 0 full frames, 1 dirty rectangles (see SetUpdateMode)
  REAL left, top, hither, right, bottom, yon;
  REAL clipLeft, clipTop, clipHither, clipRight, clipBottom, clipYon;
  ptr32<uArray> dirtyList;  // rectangle list of the update mode
  REAL centerX, centerY;
  REAL viewDistance;  // d: the eye sits at z = -d
  BOOL orthographic;
  rnPlane planes[4];  // top, left, bottom, right (rnViewPlaneEnum)
  REAL guardLeft, guardTop, guardHither, guardRight, guardBottom, guardYon;
};
static_assert(sizeof(rnSoftView) == 160);

struct SoftRenderDevice;

// The device's table: the 112 slots of rnRender, then its own four.
struct SoftRenderDeviceMethods : rnRenderMethods {
  BOOL (*ClipProjectLine)(rnRender* self, rnLine* line);
  BOOL (*ClipPolygonToView)(rnRender* self, INT32 n, REAL* a, REAL* b);
  void (*ProjectToScreen)(rnRender* self, REAL* pt);
  void (*SetDeviceOptions)(rnRender* self, INT32 options);
};
constexpr INT32 kSoftRenderTableSlots = rnRenderTableSlots + 4;
static_assert(sizeof(SoftRenderDeviceMethods) == kSoftRenderTableSlots * 8);
SP_SLOT_LIST(SoftRenderDeviceMethods, rnRenderMethods, ClipProjectLine, ClipPolygonToView, ProjectToScreen,
             SetDeviceOptions);

// The memory-manager tag of a render device's block.
constexpr UINT32 kRenderDeviceTag = 89;
// renderStyle when no override is set.
constexpr INT32 kNoStyleOverride = mdMAT_MAX;

// Seeks a movie back image: the port and the time as SetBackImageTime got
// them. The authoring tool installs it (its movie textures); null: none, and
// SetBackImageTime does nothing. Answers the hook it replaces.
typedef void (*rnMovieTextureHook)(rnPort* port, REAL time);
rnMovieTextureHook SetMovieTextureHook(rnMovieTextureHook hook);

// The device record, in its fields' order (388 bytes). No file or peer reads
// it; the size is asserted so that the layout stays what the code expects.
struct SoftRenderDevice : rnRender {
  INT32 polyCount;          // triangles rasterised since ResetPolyCount
  UINT32 renderFlags;       // rnRenderFlagEnum
  UINT32 clipFlags;         // rnClipFlagsEnum of the primitive being drawn; ALL_CLIP between
  ptr32<rnPort> framePort;  // the 32-bit frame buffer
  rnInfoBuffer infoBuffer;  // its first word is the current object info word
  rnSoftView view;
  rnScreenMode screenMode;    // the last mode given to SetScreenMode
  BOOL clearBackground;       // ClearDisplay fills the background
  ptr32<rnPort> backImage;    // drawn behind the scene, or none (one reference)
  INT32 backOffset[2];        // where in backImage the view's origin lies
  ctColor lineColor;          // lines, markers and flat fills
  ptr32<void> lightList;      // lights of the current frame (none until lights are drawn)
  ptr32<UINT8> objectBuffer;  // the per-frame block "rObj"
  ptr32<UINT8> objectBase;    // objectBuffer while valid, none right after it moved
  INT32 objectUsed;           // bytes used in objectBuffer
  REAL lodMinPixel, lodCosMinAngle, lodMinDeflect, lodMaxLevels;
  INT32 cull;                   // -1, 0 or 1 for the batch being drawn
  ptr32<rnTexMap> maps[3];      // maps of the batch being drawn
  INT32 renderStyle;            // SetRenderStyle override, kNoStyleOverride = none
  ctColor outlineColor;         // outlines (from the model being rendered)
  INT32 blendTint, blendAlpha;  // the pair the tinted blend table was last built for
  REAL bumpScale;
  BOOL canAlpha;
  ptr32<void> textureList;   // textures that hold device data
  BOOL antiAlias, maskPass;  // state of the batch being drawn

  const SoftRenderDeviceMethods* DeviceOps() const {
    return static_cast<const SoftRenderDeviceMethods*>(vtbl.get());
  }
  static SoftRenderDevice* Of(rnRender* self) { return static_cast<SoftRenderDevice*>(self); }
  static const SoftRenderDeviceMethods* Methods();
  // The player configuration's table (SoftRenderPlayer.cpp): 4-byte depth
  // cells, and the differences of the software render component.
  static const SoftRenderDeviceMethods* PlayerMethods();

  // SoftRenderDevice.cpp: set-up, screen mode, frames, background, object
  // buffer, counters, state and release.
  static UINT32 Release(spService* self);
  static UINT32 InitRender(rnRender* self, const INT32* tbounds, rnScreenMode* mode);
  static void SetScreenMode(rnRender* self, const rnScreenMode* mode);
  static INT32 GetScreenDepth(rnRender* self);
  static rnStretchMode GetStretchMode(rnRender* self);
  static void GetScreenSize(rnRender* self, INT32* size);
  static void BeginScreenMode(rnRender* self);
  static void EndScreenMode(rnRender* self);
  static void SetUpdateMode(rnRender* self, BOOL useUpdate);
  static BOOL GetUpdateMode(rnRender* self);
  static void InvalRect(rnRender* self, const INT32* bounds);
  static BOOL BeginUpdate(rnRender* self);
  static void EndUpdate(rnRender* self);
  static void ClearDisplay(rnRender* self);
  static void DisplayRender(rnRender* self, osDevice* device, const INT32* bounds, BOOL displayAll,
                            BOOL updateOverlay);
  static void PerformUpdateRender(rnRender* self, void* model, void* parms);
  static void PerformRender(rnRender* self);
  static void SetBackImageOffset(rnRender* self, const INT32* offset);
  static void SetBackImage(rnRender* self, void* imageH);
  static void* GetBackImage(rnRender* self);
  static void SetBackgroundView(rnRender* self, const fxMat4* headMat, const REAL* scale, const REAL* center);
  static void SetBackColor(rnRender* self, const ctColor* theColor);
  static void SetViewClearBackground(rnRender* self, BOOL on);
  static rnBackPort* EnterBackPort(rnRender* self);
  static void ExitBackPort(rnRender* self);
  static void GetDeviceBounds(rnRender* self, INT32* bounds);
  static osDevice* EnterDevice(rnRender* self, osDevice** oldPort, osDevice** oldDevice);
  static void ExitDevice(rnRender* self, osDevice* oldPort, osDevice* oldDevice);
  static void SaveBackPort(rnRender* self, BitmapExporter* exporter);
  static UINT32 AllocObj(rnRender* self, UINT32 size);
  static rnObj* GetObjPtr(rnRender* self, UINT32 offset);
  static UINT32 AllocPolylist(rnRender* self, UINT32 numPolys, UINT32 numVerts, UINT32 numShadeInfo);
  static void BeginSortGroup(rnRender* self);
  static void EndSortGroup(rnRender* self);
  static void ResetPolyCount(rnRender* self);
  static INT32 GetPolyCount(rnRender* self);
  static INT32 GetPixelCount(rnRender* self);
  static void GetTextureCount(rnRender* self, INT32* pNumTextures, INT32* pNumTexturesDumped);
  static void SetRenderFlag(rnRender* self, INT32 flag, BOOL setIt);
  static BOOL GetRenderFlag(rnRender* self, INT32 flag);
  static void SetRenderStyle(rnRender* self, INT32 style);
  static void SetLineColor(rnRender* self, const ctColor* theColor, ctColor* oldColor);
  static void SetCanAlpha(rnRender* self, BOOL canAlpha);
  static void SetBumpScale(rnRender* self, REAL scale);
  static void SetLevelOfDetail(rnRender* self, REAL minPixel, REAL minAngle, REAL minDeflect, REAL maxLevels);
  static void GetLevelOfDetail(rnRender* self, REAL* minPixel, REAL* minAngle, REAL* minDeflect,
                               REAL* maxLevels);
  static void SetDeviceOptions(rnRender* self, INT32 options);

  // SoftRenderView.cpp: the view, projection and clipping.
  // The view takes bounds (at InitRender): centre, distance 4 x width,
  // hither, yon 16384, clip and guard boxes; the dirty list is emptied (or
  // made in pool), the update mode becomes 0.
  static void SetViewportRect(SoftRenderDevice* self, Pool* pool, const INT32* bounds);
  // The view rectangle, clip and guard boxes, centre and default projection
  // of a (0, 0, width, height) screen; the dirty list, update mode and
  // orthographic flag stay.
  static void SetScreenView(SoftRenderDevice* self, INT32 width, INT32 height);
  // The clip box takes r (REAL), the guard box r clamped to the view
  // rectangle inset by 2; then the planes are recomputed.
  static void SetClipRect(SoftRenderDevice* self, const INT32* r);
  static void ComputeViewPlanes(SoftRenderDevice* self);
  static void SetViewProject(rnRender* self, BOOL orthographic, REAL viewDistance);
  static void GetViewProject(rnRender* self, BOOL* orthographic, REAL* viewDistance);
  static void SetViewHither(rnRender* self, REAL hither);
  static REAL GetViewHither(rnRender* self);
  static void SetViewYon(rnRender* self, REAL yon);
  static REAL GetViewYon(rnRender* self);
  static void GetViewPlanes(rnRender* self, rnPlane* planes);
  static void GetViewBounds(rnRender* self, REAL* bounds);
  static REAL GetViewDistance(rnRender* self);
  static void GetViewOffset(rnRender* self, REAL* offset);
  static void ProjectPointNoClip(rnRender* self, INT32 dim, REAL depth, const REAL* srcPt, REAL* dstPt);
  static void ProjectVerts(rnRender* self, INT32 n, INT32 dim, INT32 depth, const REAL* src, REAL* dst);
  static BOOL ProjectPoint(rnRender* self, INT32 dim, REAL depth, const REAL* srcPt, REAL* dstPt);
  static BOOL ProjectandClipVerts(rnRender* self, INT32 n, INT32 dim, INT32 depth, const REAL* src,
                                  REAL* dst);
  static void UnProjectPoint(rnRender* self, const REAL* srcPt, REAL* dstPt);
  static void ProjectToScreen(rnRender* self, REAL* pt);
  static BOOL ClipProjectLine(rnRender* self, rnLine* line);
  static BOOL ClipPolygonToView(rnRender* self, INT32 n, REAL* a, REAL* b);
  // Keep the part of segment ab (n floats per vertex) whose coordinate k is
  // at least c (ClipEdgeAxis), respectively at most c (ClipEdgeAxisMax);
  // FALSE when nothing remains.
  static BOOL ClipEdgeAxis(INT32 n, REAL* a, REAL* b, INT32 k, REAL c);
  static BOOL ClipEdgeAxisMax(INT32 n, REAL* a, REAL* b, INT32 k, REAL c);
  // Classifies a vertex array of count vertices stride floats apart (the
  // last float of each is w) and projects it when it lies wholly between
  // hither and yon; sets the six clip bits of *clipFlags. FALSE when nothing
  // can be visible.
  static BOOL ProjectClassifyArray(SoftRenderDevice* self, INT32 stride, INT32 count, REAL* verts,
                                   UINT32* clipFlags);

  // rnInfoBuffer.cpp: the per-pixel buffer and its tables (8-byte cells).
  static INT32 InitInfoBuffer(rnRender* self, Pool* pool, rnInfoBuffer* iBuffer, const INT32* bounds);
  static void DisposeInfoBuffer(rnRender* self, rnInfoBuffer* iBuffer);
  static void SetInfoBuffer(rnRender* self, rnInfoBuffer* iBuffer, const INT32* bounds);
  static void ClearInfoBuffer(rnRender* self, rnInfoBuffer* iBuffer);
  static void SetObjectInfo(rnRender* self, INT16 info);
  static INT16 GetObjectInfo(rnRender* self, const INT32* point);
  static INT32 GetZDepth(rnRender* self, const INT32* point);
  static INT32 GetRenderInfo(rnRender* self, const INT32* point);

  // SoftRenderLines.cpp: 2-D lines, circles and box outlines.
  static BOOL RenderLine(rnRender* self, const rnLine* line);
  static void RenderCircle(rnRender* self, const REAL* center, REAL radius);
  static void RenderBounds(rnRender* self, const fxMat4* mat, const fxCubeBounds* cube);
  static void Render3Bounds(rnRender* self, const fxMat4* mat, const fxCubeBounds* cube);

  // SoftRenderMesh.cpp: poly lists, vertex arrays, lights.
  static void RenderPolyList(rnRender* self, rnStyle style, rnPolyList* list);
  // Sorts, assembles and draws a list's triangles, then its boundary edges
  // when anti-aliasing or outlining asks for them. A list that fails
  // PolyListDrawable draws nothing.
  static void SortTriangles(SoftRenderDevice* self, rnStyle style, rnPolyList* list);
  static void RenderPolys(rnRender* self, rnStyle style, REAL* polys, INT32 vertSize, INT32 nPolys,
                          ptr32<rnTexMap>* maps);
  static void RenderEdges(rnRender* self, rnStyle style, REAL* edges, INT32 vertSize, INT32 nEdges,
                          ptr32<rnTexMap>* maps);
  static void LightObjBind(rnRender* self, const mdLightAttributes* attrs, const fxMat4* mat);
  static void LightViewBind(rnRender* self, const mdLightModelAttributes* attrs);
  static void LightUpdateMap(rnRender* self, void* map, const mdMaterialAttrs* attrs, const REAL* pos);

  // SoftRenderMaps.cpp: texture binding.
  static void BindMap(rnRender* self, void* map);
  static void UnBindMap(rnRender* self, void* map);
  static void UnLoadMaps(rnRender* self, Pool* pool);
  // Takes the node out of the list, clears the txRef of its map when that
  // is still a live map referring to it (marking it for a rebuild), frees it.
  static void UnlinkTextureNode(SoftRenderDevice* self, rnTexNode* node);
  // The side plane from the texels' top bytes (width x height bytes).
  static void ExtractSidePlane(SoftRenderDevice* self, rnTexMap* map);
  // The side plane's heights become packed normal codes.
  static void ConvertBumpMap(SoftRenderDevice* self, rnTexMap* map);
  // The box-filtered levels in the map's node (made when the map has none
  // of this device), while antiAlias is set.
  static void BuildMapLevels(SoftRenderDevice* self, rnTexMap* map);

  // SoftRenderMarkers.cpp: 3-D lines, axes, markers, the selection
  // triangle, sprites and (not drawn) particles.
  static void Render3Line(rnRender* self, const rnLine* line, const ctColor* color);
  static void RenderAxis(rnRender* self, const fxMat4* mat);
  static void Render3Axis(rnRender* self, const fxMat4* mat);
  static void RenderVert(rnRender* self, const REAL* vert);
  static void RenderVerts(rnRender* self, rnPolyList* list);
  static void RenderSelectVert(rnRender* self, const REAL* vert);
  static void RenderCenter(rnRender* self, const REAL* vert);
  static void RenderSelectPoly(rnRender* self, const REAL* verts);
  static void RenderSprite(rnRender* self, void* hMap, const REAL* srcPt, INT32 style);
  static void RenderParticle(rnRender* self, const REAL* lastPos, const REAL* pos, const INT32* srcBounds,
                             INT32 style, const ctColor* color, void* map);
  static pVOID BeginParticleSystem(rnRender* self, void* map, INT32 style);
  static void EndParticleSystem(rnRender* self, pVOID info);
};
static_assert(sizeof(SoftRenderDevice) == 388);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(SoftRenderDevice, polyCount) == 12 && offsetof(SoftRenderDevice, infoBuffer) == 28 &&
              offsetof(SoftRenderDevice, view) == 84 && offsetof(SoftRenderDevice, screenMode) == 244 &&
              offsetof(SoftRenderDevice, lineColor) == 300 && offsetof(SoftRenderDevice, objectUsed) == 316 &&
              offsetof(SoftRenderDevice, renderStyle) == 352 && offsetof(SoftRenderDevice, antiAlias) == 380);
#pragma GCC diagnostic pop

// Makes a zeroed device in the host's pool with the device's table and one
// reference, tagged kRenderDeviceTag, into *out; answers 0 (1 with *out none
// when memory runs out).
INT32 CreateSoftwareRenderer(spInstance* host, rnRender** out);
// The same device in its player configuration (the software render
// component's): its table is PlayerMethods().
INT32 CreatePlayerSoftwareRenderer(spInstance* host, rnRender** out);
