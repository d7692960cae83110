// The render device interface `rnRender`: the one service through which the
// engine draws. The render view, the scene's geometry and the authoring views
// talk only to this table; every device (the software device, the component
// devices, the recording device of the tests) fills it. The 18 service slots
// come first, then the 94 render operations in their binding order (slots 18
// to 111); a device may append operations of its own after slot 111.
//
// View space: the camera looks along +z and the eye sits at z = -d, d being
// the view distance; a point (x, y, z) projects to
// (cx + x·d/(d+z), cy - y·d/(d+z)), (cx, cy) the screen centre, and its
// projected depth is z·d/(d+z). An orthographic view drops the d/(d+z) factor.
#pragma once

#include "core/kernel/spService.h"
#include "core/math/fxCubeBounds.h"
#include "core/math/fxMat4.h"
#include "core/render/ctColor.h"
#include "platform/win/Handles.h"

struct rnRender;
struct Pool;
struct osDevice;
struct rnTexMap;
// Records whose layout each device defines: callers obtain them from the
// device and pass them back.
struct rnPolyList;
struct rnObj;
struct rnInfoBuffer;
struct rnBackPort;
// The caller's picture writer of SaveBackPort.
struct BitmapExporter;
// Light and material records of the scene model.
struct mdLightAttributes;
struct mdLightModelAttributes;
struct mdMaterialAttrs;

// A count kept in the declarations; it is not the length of the table
// (rnRenderTableSlots is).
constexpr INT32 rnRenderNumMethods = 89;
// Slots of the table: the 18 service slots and the 94 render operations.
constexpr INT32 rnRenderTableSlots = 112;

enum rnStretchMode : INT32 {
  rnStretchNone = 0,
  rnStretchDouble = 1,
  rnStretchMax = -1,
};

// The order of the four view planes (GetViewPlanes).
enum rnViewPlaneEnum : INT32 {
  rnTOP = 0,
  rnLEFT = 1,
  rnBOTTOM = 2,
  rnRIGHT = 3,
};

// Device render flags (SetRenderFlag, GetRenderFlag).
enum rnRenderFlagEnum : INT32 {
  rlFlags_SHOW_MDLINKS = 1,
  rlFlags_SHOW_AXIS = 2,
  rlFlags_SHOW_VERTS = 4,
  rlFlags_NEED_SHADING = 8,
  rlFlags_PIXEL_SHADING = 16,
  rlFlags_VIZ_SHADING = 32,
  rlFlags_TEXFILTER_POINT = 64,
  rlFlags_TEXFILTER_BILINEAR = 128,
  rlFlags_TEXFILTER_TRILINEAR = 256,
  rlFlags_TEXFILTER_ANISOTROPIC = 512,
  rlFlags_NEEDS_SORT = 0x10000,
  rlFlags_FORWARD_SORT = 0x20000,
  rlFlags_PRE_SORT = 0x40000,
  rlFlags_ST_NORMALS = 0x80000,
  rlFlags_ANTI_ALIAS = 0x100000,
  rlFlags_OUTLINE = 0x200000,
  rlFlags_ONLY_PROGRESS = 0x400000,
  rlFlags_GLOBAL_AA_MEDIUM = 0x800000,
  rlFlags_GLOBAL_AA_HIGH = 0x1000000,
};

// Per-primitive clip and vertex-format flags.
enum rnClipFlagsEnum : INT32 {
  TOP_CLIP = 1,
  LEFT_CLIP = 2,
  BOTTOM_CLIP = 4,
  RIGHT_CLIP = 8,
  HITHER_CLIP = 16,
  YON_CLIP = 32,
  ALL_CLIP = 63,
  PROJECT_STS = 128,
  NORMAL_MAP = 256,
  PROJECT_W = 512,
  LIGHT_POLY = 1024,
  LIGHT_VERTS = 2048,
  ORIENT_COLOR = 4096,
};

// The material render style word: the low five bits select the fill, the
// bits above are edge and cull flags.
typedef INT32 rnStyle;
enum : INT32 {
  mdMAT_FLATSHADE = 0,
  mdMAT_MAP = 1,
  mdMAT_PROJ = 2,
  mdMAT_MASK_MAP = 3,
  mdMAT_MASK_PROJ = 4,
  mdMAT_WIREFRAME = 5,
  mdMAT_UNUSED1 = 6,
  mdMAT_UNUSED2 = 7,
  mdMAT_UNUSED3 = 8,
  mdMAT_UNUSED4 = 9,
  mdMAT_UNUSED5 = 10,
  mdMAT_UNUSED6 = 11,
  mdMAT_ORIENTSHADE = 12,
  mdMAT_TRANSSHADE = 13,
  mdMAT_LIGHT_SHADE = 14,
  mdMAT_VIZ_SHADE = 15,
  mdMAT_SPHERE_FLATSHADE = 16,
  mdMAT_SPHERE_MAP = 17,
  mdMAT_SPHERE_PROJ = 18,
  mdMAT_SPHERE_MASK_MAP = 19,
  mdMAT_SPHERE_MASK_PROJ = 20,
  mdMAT_MAX = 21,
  mdMAT_RENDER_MASK = 0x1F,
  mdMAT_ANTIALIAS = 0x20,
  mdMAT_OUTLINE = 0x40,
  mdMAT_SHADE = 0x80,
  mdMAT_FRONT_CULL = 0x100,
  mdMAT_BACK_CULL = 0x200,
  mdMAT_EDGE_MASK = 0x1E0,
};

// A view-space segment.
struct rnLine {
  fxVect3 pt1;
  fxVect3 pt2;
};
static_assert(sizeof(rnLine) == 24);

// A plane: the inside is where normal·p + offset >= 0.
struct rnPlane {
  fxVect3 normal;
  REAL offset;
};
static_assert(sizeof(rnPlane) == 16);

struct rnScreenMode {
  INT32 structSize;           // the record's size
  INT32 size[2];              // width, height
  rnStretchMode stretchMode;  // 4 bytes
  BOOL fullscreen;
  BOOL hardware;  // hardware rendering allowed or in use
  INT32 bpp;      // bytes per pixel: 2 or 4
  HANDLE win;     // the host window (a 32-bit window handle)
  INT32 overlayHeight;
  INT32 globalAA;  // 0 off, 1 medium, 2 high
};
static_assert(sizeof(rnScreenMode) == 40);

// The render operations, slots 18 to 111. Bounds are INT32[4] left, top,
// right, bottom in device pixels (right and bottom exclusive); points are
// INT32[2]. Handles of maps and images (mmHandle) are block pointers.
// Every argument and result is one 32-bit word; `maps` is the address of
// four 32-bit map words (prnTexMap[4]). The update mode of SetUpdateMode is
// an INT32: 0 full frames, 1 dirty rectangles, above 1 dirty rectangles with
// anti-aliasing, below 0 full frames with anti-aliasing.
struct rnRenderMethods : spServiceMethods {
  void (*SetViewProject)(rnRender* self, BOOL orthographic, REAL viewDistance);  // 18
  void (*InvalRect)(rnRender* self, const INT32* bounds);
  void (*SetUpdateMode)(rnRender* self, BOOL useUpdate);  // 20
  BOOL (*GetUpdateMode)(rnRender* self);
  BOOL (*BeginUpdate)(rnRender* self);
  void (*EndUpdate)(rnRender* self);
  void (*ClearDisplay)(rnRender* self);
  void (*DisplayRender)(rnRender* self, osDevice* device, const INT32* bounds, BOOL displayAll,
                        BOOL updateOverlay);  // 25
  void (*SetObjectInfo)(rnRender* self, INT16 info);
  INT16 (*GetObjectInfo)(rnRender* self, const INT32* point);
  INT32 (*GetZDepth)(rnRender* self, const INT32* point);
  INT32 (*GetRenderInfo)(rnRender* self, const INT32* point);
  void (*ProjectPointNoClip)(rnRender* self, INT32 dim, REAL depth, const REAL* srcPt, REAL* dstPt);  // 30
  void (*ProjectVerts)(rnRender* self, INT32 n, INT32 dim, INT32 depth, const REAL* src, REAL* dst);
  BOOL (*ProjectPoint)(rnRender* self, INT32 dim, REAL depth, const REAL* srcPt, REAL* dstPt);
  BOOL (*ProjectandClipVerts)(rnRender* self, INT32 n, INT32 dim, INT32 depth, const REAL* src, REAL* dst);
  BOOL (*RenderLine)(rnRender* self, const rnLine* line);
  void (*RenderCircle)(rnRender* self, const REAL* center, REAL radius);  // 35
  void (*RenderPolyList)(rnRender* self, rnStyle style, rnPolyList* list);
  void (*RenderPolys)(rnRender* self, rnStyle style, REAL* polys, INT32 vertSize, INT32 nPolys,
                      ptr32<rnTexMap>* maps);
  void (*RenderSprite)(rnRender* self, void* hMap, const REAL* srcPt, INT32 style);
  void (*RenderParticle)(rnRender* self, const REAL* lastPos, const REAL* pos, const INT32* srcBounds,
                         INT32 style, const ctColor* color, void* info);
  pVOID (*BeginParticleSystem)(rnRender* self, void* map, INT32 style);  // 40
  void (*EndParticleSystem)(rnRender* self, pVOID info);
  void (*GetViewPlanes)(rnRender* self, rnPlane* planes);
  void (*GetViewBounds)(rnRender* self, REAL* bounds);
  REAL (*GetViewDistance)(rnRender* self);
  void (*GetViewOffset)(rnRender* self, REAL* offset);  // 45
  void (*ResetPolyCount)(rnRender* self);
  INT32 (*GetPolyCount)(rnRender* self);
  rnBackPort* (*EnterBackPort)(rnRender* self);
  void (*ExitBackPort)(rnRender* self);
  void (*GetDeviceBounds)(rnRender* self, INT32* bounds);  // 50
  osDevice* (*EnterDevice)(rnRender* self, osDevice** oldPort, osDevice** oldDevice);
  void (*ExitDevice)(rnRender* self, osDevice* oldPort, osDevice* oldDevice);
  void (*PerformRender)(rnRender* self);
  void (*UnProjectPoint)(rnRender* self, const REAL* srcPt, REAL* dstPt);
  void (*SetBackImageOffset)(rnRender* self, const INT32* offset);  // 55
  void (*SetBackImage)(rnRender* self, void* imageH);
  void* (*GetBackImage)(rnRender* self);
  void (*SetBackgroundView)(rnRender* self, const fxMat4* headMat, const REAL* scale, const REAL* center);
  void (*SetRenderStyle)(rnRender* self, INT32 style);
  void (*SetLineColor)(rnRender* self, const ctColor* theColor, ctColor* oldColor);  // 60
  void (*SetScreenMode)(rnRender* self, const rnScreenMode* mode);
  INT32 (*GetScreenDepth)(rnRender* self);
  rnStretchMode (*GetStretchMode)(rnRender* self);
  void (*GetScreenSize)(rnRender* self, INT32* size);
  void (*BeginScreenMode)(rnRender* self);  // 65
  void (*EndScreenMode)(rnRender* self);
  void (*SetRenderFlag)(rnRender* self, INT32 flag, BOOL setIt);
  BOOL (*GetRenderFlag)(rnRender* self, INT32 flag);
  void (*SetBackColor)(rnRender* self, const ctColor* theColor);
  void (*GetViewProject)(rnRender* self, BOOL* orthographic, REAL* viewDistance);  // 70
  void (*Render3Line)(rnRender* self, const rnLine* theLine, const ctColor* color);
  void (*SetViewHither)(rnRender* self, REAL hither);
  REAL (*GetViewHither)(rnRender* self);
  void (*SetViewYon)(rnRender* self, REAL yon);
  REAL (*GetViewYon)(rnRender* self);  // 75
  void (*SetViewClearBackground)(rnRender* self, BOOL on);
  void (*PerformUpdateRender)(rnRender* self, void* model, void* parms);  // parms: RenderArgs
  void (*LightObjBind)(rnRender* self, const mdLightAttributes* attrs, const fxMat4* mat);
  void (*LightViewBind)(rnRender* self, const mdLightModelAttributes* attrs);
  UINT32 (*AllocObj)(rnRender* self, UINT32 size);  // 80
  rnObj* (*GetObjPtr)(rnRender* self, UINT32 offset);
  UINT32 (*AllocPolylist)(rnRender* self, UINT32 numPolys, UINT32 numVerts, UINT32 numShadeInfo);
  void (*BeginSortGroup)(rnRender* self);
  void (*EndSortGroup)(rnRender* self);
  INT32 (*GetPixelCount)(rnRender* self);  // 85
  void (*SetBumpScale)(rnRender* self, REAL scale);
  void (*SetCanAlpha)(rnRender* self, BOOL canAlpha);
  void (*RenderEdges)(rnRender* self, rnStyle style, REAL* edges, INT32 vertSize, INT32 nEdges,
                      ptr32<rnTexMap>* maps);
  UINT32 (*InitRender)(rnRender* self, const INT32* tbounds, rnScreenMode* mode);
  void (*RenderVert)(rnRender* self, const REAL* vert);  // 90
  void (*Render3Bounds)(rnRender* self, const fxMat4* mat, const fxCubeBounds* cube);
  void (*SaveBackPort)(rnRender* self, BitmapExporter* exporter);
  void (*RenderBounds)(rnRender* self, const fxMat4* mat, const fxCubeBounds* cube);
  void (*RenderAxis)(rnRender* self, const fxMat4* mat);
  void (*SetBackImageTime)(rnRender* self, REAL time);  // 95
  void (*RenderCenter)(rnRender* self, const REAL* vert);
  void (*RenderVerts)(rnRender* self, rnPolyList* list);
  void (*RenderSelectPoly)(rnRender* self, const REAL* verts);
  void (*RenderSelectVert)(rnRender* self, const REAL* vert);
  void (*Render3Axis)(rnRender* self, const fxMat4* mat);  // 100
  INT32 (*InitInfoBuffer)(rnRender* self, Pool* pool, rnInfoBuffer* iBuffer, const INT32* bounds);
  void (*DisposeInfoBuffer)(rnRender* self, rnInfoBuffer* iBuffer);
  void (*SetInfoBuffer)(rnRender* self, rnInfoBuffer* iBuffer, const INT32* bounds);
  void (*ClearInfoBuffer)(rnRender* self, rnInfoBuffer* iBuffer);
  void (*GetTextureCount)(rnRender* self, INT32* pNumTextures, INT32* pNumTexturesDumped);  // 105
  void (*SetLevelOfDetail)(rnRender* self, REAL minPixel, REAL minAngle, REAL minDeflect, REAL maxLevels);
  void (*LightUpdateMap)(rnRender* self, void* map, const mdMaterialAttrs* attrs, const REAL* pos);
  void (*GetLevelOfDetail)(rnRender* self, REAL* minPixel, REAL* minAngle, REAL* minDeflect, REAL* maxLevels);
  void (*BindMap)(rnRender* self, void* map);
  void (*UnBindMap)(rnRender* self, void* map);  // 110
  void (*UnLoadMaps)(rnRender* self, Pool* pool);
};
static_assert(sizeof(rnRenderMethods) == rnRenderTableSlots * 8);
SP_SLOT_LIST(rnRenderMethods, spServiceMethods, SetViewProject, InvalRect, SetUpdateMode, GetUpdateMode,
             BeginUpdate, EndUpdate, ClearDisplay, DisplayRender, SetObjectInfo, GetObjectInfo, GetZDepth,
             GetRenderInfo, ProjectPointNoClip, ProjectVerts, ProjectPoint, ProjectandClipVerts, RenderLine,
             RenderCircle, RenderPolyList, RenderPolys, RenderSprite, RenderParticle, BeginParticleSystem,
             EndParticleSystem, GetViewPlanes, GetViewBounds, GetViewDistance, GetViewOffset, ResetPolyCount,
             GetPolyCount, EnterBackPort, ExitBackPort, GetDeviceBounds, EnterDevice, ExitDevice,
             PerformRender, UnProjectPoint, SetBackImageOffset, SetBackImage, GetBackImage, SetBackgroundView,
             SetRenderStyle, SetLineColor, SetScreenMode, GetScreenDepth, GetStretchMode, GetScreenSize,
             BeginScreenMode, EndScreenMode, SetRenderFlag, GetRenderFlag, SetBackColor, GetViewProject,
             Render3Line, SetViewHither, GetViewHither, SetViewYon, GetViewYon, SetViewClearBackground,
             PerformUpdateRender, LightObjBind, LightViewBind, AllocObj, GetObjPtr, AllocPolylist,
             BeginSortGroup, EndSortGroup, GetPixelCount, SetBumpScale, SetCanAlpha, RenderEdges, InitRender,
             RenderVert, Render3Bounds, SaveBackPort, RenderBounds, RenderAxis, SetBackImageTime,
             RenderCenter, RenderVerts, RenderSelectPoly, RenderSelectVert, Render3Axis, InitInfoBuffer,
             DisposeInfoBuffer, SetInfoBuffer, ClearInfoBuffer, GetTextureCount, SetLevelOfDetail,
             LightUpdateMap, GetLevelOfDetail, BindMap, UnBindMap, UnLoadMaps);

// The device's first words: a service whose table is an rnRenderMethods.
// Devices append their own data.
struct rnRender : spService {
  const rnRenderMethods* Ops() const { return static_cast<const rnRenderMethods*>(vtbl.get()); }
};
static_assert(sizeof(rnRender) == 12);
