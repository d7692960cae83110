// The OpenGL device: set-up, frame, overlay strip, refined frames, release,
// the operations it leaves empty, and its table.
#include "components/openglrender/OpenGLRenderDevice.h"

#include <cstring>

#include "components/ComponentEntry.h"
#include "components/JitterPattern.h"

namespace {

// The operations the device leaves empty or constant.
void NoInvalRect(rnRender*, const INT32*) {}
void NoSetUpdateMode(rnRender*, BOOL) {}
BOOL NoGetUpdateMode(rnRender*) { return 0; }
BOOL AlwaysBeginUpdate(rnRender*) { return 1; }
void NoEndUpdate(rnRender*) {}
void NoSetObjectInfo(rnRender*, INT16) {}
INT16 NoObjectInfo(rnRender*, const INT32*) { return -1; }
INT32 FarZDepth(rnRender*, const INT32*) { return 0x7FFF0000; }
INT32 NoRenderInfo(rnRender*, const INT32*) { return 0; }
BOOL NoRenderLine(rnRender*, const rnLine*) { return 0; }
void NoRenderCircle(rnRender*, const REAL*, REAL) {}
void NoRenderPolyList(rnRender*, rnStyle, rnPolyList*) {}
void NoRenderPolys(rnRender*, rnStyle, REAL*, INT32, INT32, ptr32<rnTexMap>*) {}
void NoRenderSprite(rnRender*, void*, const REAL*, INT32) {}
void NoRenderParticle(rnRender*, const REAL*, const REAL*, const INT32*, INT32, const ctColor*, void*) {}
pVOID NoBeginParticleSystem(rnRender*, void*, INT32) { return 0; }
void NoEndParticleSystem(rnRender*, pVOID) {}
rnBackPort* NoEnterBackPort(rnRender*) { return nullptr; }
void NoExitBackPort(rnRender*) {}
void NoPerformRender(rnRender*) {}
void NoSetBackImageOffset(rnRender*, const INT32*) {}
void NoSetBackImage(rnRender*, void*) {}
void* NoGetBackImage(rnRender*) { return nullptr; }
void NoSetBackgroundView(rnRender*, const fxMat4*, const REAL*, const REAL*) {}
void NoSetRenderStyle(rnRender*, INT32) {}
rnStretchMode NoStretchMode(rnRender*) { return rnStretchNone; }
void NoScreenMode(rnRender*) {}
void NoRender3Line(rnRender*, const rnLine*, const ctColor*) {}
INT32 NoPixelCount(rnRender*) { return 0; }
void NoRenderEdges(rnRender*, rnStyle, REAL*, INT32, INT32, ptr32<rnTexMap>*) {}
void NoRenderVert(rnRender*, const REAL*) {}
void NoRenderBounds(rnRender*, const fxMat4*, const fxCubeBounds*) {}
void NoSaveBackPort(rnRender*, BitmapExporter*) {}
void NoRenderAxis(rnRender*, const fxMat4*) {}
void NoSetBackImageTime(rnRender*, REAL) {}
void NoRenderVerts(rnRender*, rnPolyList*) {}
void NoRenderSelectPoly(rnRender*, const REAL*) {}
INT32 OneInitInfoBuffer(rnRender*, Pool*, rnInfoBuffer*, const INT32*) { return 1; }
void NoDisposeInfoBuffer(rnRender*, rnInfoBuffer*) {}
void NoSetInfoBuffer(rnRender*, rnInfoBuffer*, const INT32*) {}
void NoTextureCount(rnRender*, INT32*, INT32*) {}
BOOL NoClipPolygon(rnRender*, INT32, REAL*, REAL*) { return 0; }

// The component's release: the component object is told before the device
// goes.
UINT32 ComponentRelease(spService* self) {
  ComponentDeviceReleasing(static_cast<rnRender*>(self));
  return OpenGLRenderDevice::Release(self);
}

}  // namespace

UINT32 OpenGLRenderDevice::Release(spService* service) { return spService::Release(service); }

UINT32 OpenGLRenderDevice::InitRender(rnRender*, const INT32*, rnScreenMode*) { return static_cast<UINT32>(-1); }

BOOL OpenGLRenderDevice::SetDeviceOptions(rnRender*, const INT32*, const rnScreenMode*) { return TRUE; }

void OpenGLRenderDevice::SetScreenMode(rnRender*, const rnScreenMode*) {}

INT32 OpenGLRenderDevice::GetScreenDepth(rnRender*) { return 32; }

void OpenGLRenderDevice::GetScreenSize(rnRender* self, INT32* size) {
  size[0] = Of(self)->width;
  size[1] = Of(self)->height;
}

void OpenGLRenderDevice::GetDeviceBounds(rnRender* self, INT32* bounds) {
  bounds[0] = 0;
  bounds[1] = 0;
  bounds[2] = Of(self)->width;
  bounds[3] = Of(self)->height;
}

void OpenGLRenderDevice::ClearDisplay(rnRender*) {}
void OpenGLRenderDevice::DisplayRender(rnRender*, osDevice*, const INT32*, BOOL, BOOL) {}
osDevice* OpenGLRenderDevice::EnterDevice(rnRender*, osDevice**, osDevice**) { return nullptr; }
void OpenGLRenderDevice::ExitDevice(rnRender*, osDevice*, osDevice*) {}
void OpenGLRenderDevice::PerformUpdateRender(rnRender*, void*, void*) {}

void OpenGLRenderDevice::SetJitterPattern(rnRender* self, BOOL high) {
  OpenGLRenderDevice* d = Of(self);
  FillJitterPattern(high, d->jitterPattern, d->passWeights);
}

void OpenGLRenderDevice::SetClearColor(rnRender* self, REAL red, REAL green, REAL blue, REAL alpha) {
  OpenGLRenderDevice* d = Of(self);
  d->clearColor[0] = red;
  d->clearColor[1] = green;
  d->clearColor[2] = blue;
  d->clearColor[3] = alpha;
  glClearColor(red, green, blue, alpha);
}

BOOL OpenGLRenderDevice::ExtensionSupported(const char*, const char*) { return FALSE; }

const OpenGLRenderDeviceMethods* OpenGLRenderMethods() {
  static const OpenGLRenderDeviceMethods* table = [] {
    using D = OpenGLRenderDevice;
    OpenGLRenderDeviceMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.Release = ComponentRelease;
    m.SetViewProject = D::SetViewProject;
    m.InvalRect = NoInvalRect;
    m.SetUpdateMode = NoSetUpdateMode;
    m.GetUpdateMode = NoGetUpdateMode;
    m.BeginUpdate = AlwaysBeginUpdate;
    m.EndUpdate = NoEndUpdate;
    m.ClearDisplay = D::ClearDisplay;
    m.DisplayRender = D::DisplayRender;
    m.SetObjectInfo = NoSetObjectInfo;
    m.GetObjectInfo = NoObjectInfo;
    m.GetZDepth = FarZDepth;
    m.GetRenderInfo = NoRenderInfo;
    m.ProjectPointNoClip = D::ProjectPointNoClip;
    m.ProjectVerts = D::ProjectVerts;
    m.ProjectPoint = D::ProjectPoint;
    m.ProjectandClipVerts = D::ProjectandClipVerts;
    m.RenderLine = NoRenderLine;
    m.RenderCircle = NoRenderCircle;
    m.RenderPolyList = NoRenderPolyList;
    m.RenderPolys = NoRenderPolys;
    m.RenderSprite = NoRenderSprite;
    m.RenderParticle = NoRenderParticle;
    m.BeginParticleSystem = NoBeginParticleSystem;
    m.EndParticleSystem = NoEndParticleSystem;
    m.GetViewPlanes = D::GetViewPlanes;
    m.GetViewBounds = D::GetViewBounds;
    m.GetViewDistance = D::GetViewDistance;
    m.GetViewOffset = D::GetViewOffset;
    m.ResetPolyCount = D::ResetPolyCount;
    m.GetPolyCount = D::GetPolyCount;
    m.EnterBackPort = NoEnterBackPort;
    m.ExitBackPort = NoExitBackPort;
    m.GetDeviceBounds = D::GetDeviceBounds;
    m.EnterDevice = D::EnterDevice;
    m.ExitDevice = D::ExitDevice;
    m.PerformRender = NoPerformRender;
    m.UnProjectPoint = D::UnProjectPoint;
    m.SetBackImageOffset = NoSetBackImageOffset;
    m.SetBackImage = NoSetBackImage;
    m.GetBackImage = NoGetBackImage;
    m.SetBackgroundView = NoSetBackgroundView;
    m.SetRenderStyle = NoSetRenderStyle;
    m.SetLineColor = D::SetLineColor;
    m.SetScreenMode = D::SetScreenMode;
    m.GetScreenDepth = D::GetScreenDepth;
    m.GetStretchMode = NoStretchMode;
    m.GetScreenSize = D::GetScreenSize;
    m.BeginScreenMode = NoScreenMode;
    m.EndScreenMode = NoScreenMode;
    m.SetRenderFlag = D::SetRenderFlag;
    m.GetRenderFlag = D::GetRenderFlag;
    m.SetBackColor = D::SetBackColor;
    m.GetViewProject = D::GetViewProject;
    m.Render3Line = NoRender3Line;
    m.SetViewHither = D::SetViewHither;
    m.GetViewHither = D::GetViewHither;
    m.SetViewYon = D::SetViewYon;
    m.GetViewYon = D::GetViewYon;
    m.SetViewClearBackground = D::SetViewClearBackground;
    m.PerformUpdateRender = D::PerformUpdateRender;
    m.LightObjBind = D::LightObjBind;
    m.LightViewBind = D::LightViewBind;
    m.AllocObj = D::AllocObj;
    m.GetObjPtr = D::GetObjPtr;
    m.AllocPolylist = D::AllocPolylist;
    m.BeginSortGroup = D::BeginSortGroup;
    m.EndSortGroup = D::EndSortGroup;
    m.GetPixelCount = NoPixelCount;
    m.SetBumpScale = D::SetBumpScale;
    m.SetCanAlpha = D::SetCanAlpha;
    m.RenderEdges = NoRenderEdges;
    m.InitRender = D::InitRender;
    m.RenderVert = NoRenderVert;
    m.Render3Bounds = NoRenderBounds;
    m.SaveBackPort = NoSaveBackPort;
    m.RenderBounds = NoRenderBounds;
    m.RenderAxis = NoRenderAxis;
    m.SetBackImageTime = NoSetBackImageTime;
    m.RenderCenter = NoRenderVert;
    m.RenderVerts = NoRenderVerts;
    m.RenderSelectPoly = NoRenderSelectPoly;
    m.RenderSelectVert = NoRenderVert;
    m.Render3Axis = NoRenderAxis;
    m.InitInfoBuffer = OneInitInfoBuffer;
    m.DisposeInfoBuffer = NoDisposeInfoBuffer;
    m.SetInfoBuffer = NoSetInfoBuffer;
    m.ClearInfoBuffer = NoDisposeInfoBuffer;
    m.GetTextureCount = NoTextureCount;
    m.SetLevelOfDetail = D::SetLevelOfDetail;
    m.LightUpdateMap = D::LightUpdateMap;
    m.GetLevelOfDetail = D::GetLevelOfDetail;
    m.BindMap = D::BindMap;
    m.UnBindMap = D::UnBindMap;
    m.UnLoadMaps = D::UnLoadMaps;
    m.SetDeviceOptions = D::SetDeviceOptions;
    m.SetJitterPattern = D::SetJitterPattern;
    m.ClipPolygon = NoClipPolygon;
    m.SetClearColor = D::SetClearColor;
    return MakeStaticTable(m);
  }();
  return table;
}
