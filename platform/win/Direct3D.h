// Direct3D in the shape the engine's Direct3D devices call it: IDirect3D3
// (an interface of the DirectDraw object, DirectDraw.h), the device
// (IDirect3DDevice3) that draws pre-transformed vertices into a 3-D device
// surface through OpenGL, its viewports (IDirect3DViewport3) with a
// background material (IDirect3DMaterial3), and textures
// (IDirect3DTexture2, an interface of a texture surface).
//
// Drawing (the device's context made current on every call that draws):
// - DrawPrimitive takes triangle lists and strips and line lists in the
//   flexible vertex formats 0x44, 0x144, 0x1C4, 0x204 and 0x244: x, y in
//   pixels with pixel centres on integer coordinates (half a pixel from
//   OpenGL's), z in 0..1 (clipped outside), and the reciprocal of w, kept for
//   perspective-correct texturing (each vertex goes to OpenGL as
//   (x, y, z, 1) / rhw);
// - render states, the light state and texture-stage states map to
//   OpenGL's fixed function: depth test, write and function; blending with
//   its two factors; culling (clockwise or counter-clockwise on the screen);
//   dithering; specular as the secondary colour; texture filters and
//   anisotropy; the stage operations (select, modulate, modulate-2x,
//   blend by texture or current alpha) through texture-environment combine;
// - colour keying, which OpenGL lacks, draws a texture with a source colour
//   key through a keyed copy of it (texels whose red, green and blue lie in
//   the key's range get alpha 0, the others at least 1) under an alpha test
//   that passes alpha above 0. The test reads the fragment's final alpha,
//   so a stage whose alpha operation does not pass the texture's alpha on
//   loses the key, and a kept texel of alpha 0 draws with alpha 1/255;
//   filtering blends keyed texels' colours into their neighbours';
// - a stage without a texture passes the colour before it on (a texture
//   argument reads as that colour); the light state and transforms are
//   kept and traced but change nothing (vertices come transformed and lit);
// - the viewport's Clear fills the target with its background material's
//   diffuse colour and the z-buffer with 1.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/DirectDraw.h"

// Results.
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_INVALID_DEVICE = static_cast<HRESULT>(0x887602C1u);
constexpr HRESULT D3DERR_SCENE_IN_SCENE = static_cast<HRESULT>(0x8876030Eu);
constexpr HRESULT D3DERR_SCENE_NOT_IN_SCENE = static_cast<HRESULT>(0x8876030Fu);
constexpr HRESULT D3DERR_VIEWPORTHASNODEVICE = static_cast<HRESULT>(0x88760349u);
constexpr HRESULT D3DERR_INVALIDVERTEXFORMAT = static_cast<HRESULT>(0x88760812u);
constexpr HRESULT D3DERR_INVALIDPRIMITIVETYPE = static_cast<HRESULT>(0x887602C4u);

// Interface and device identifiers.
// {BB223240-E72B-11D0-A9B4-00AA00C0993E}
constexpr GUID IID_IDirect3D3 = {
    0xBB223240, 0xE72B, 0x11D0, {0xA9, 0xB4, 0x00, 0xAA, 0x00, 0xC0, 0x99, 0x3E}};
// {93281502-8CF8-11D0-89AB-00A0C9054129}
constexpr GUID IID_IDirect3DTexture2 = {
    0x93281502, 0x8CF8, 0x11D0, {0x89, 0xAB, 0x00, 0xA0, 0xC9, 0x05, 0x41, 0x29}};
// The hardware device {84E63DE0-46AA-11CF-816F-0000C020156E}.
constexpr GUID IID_IDirect3DHALDevice = {
    0x84E63DE0, 0x46AA, 0x11CF, {0x81, 0x6F, 0x00, 0x00, 0xC0, 0x20, 0x15, 0x6E}};
// The software RGB device {A4665C60-2673-11CF-A31A-00AA00B93356}.
constexpr GUID IID_IDirect3DRGBDevice = {
    0xA4665C60, 0x2673, 0x11CF, {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
// The null device {8767DF22-BACC-11D1-8969-00A0C90629A8}.
constexpr GUID IID_IDirect3DNullDevice = {
    0x8767DF22, 0xBACC, 0x11D1, {0x89, 0x69, 0x00, 0xA0, 0xC9, 0x06, 0x29, 0xA8}};
// The reference rasteriser {50936643-13E9-11D1-89AA-00A0C9054129}.
constexpr GUID IID_IDirect3DRefDevice = {
    0x50936643, 0x13E9, 0x11D1, {0x89, 0xAA, 0x00, 0xA0, 0xC9, 0x05, 0x41, 0x29}};

// Colour models.
constexpr uint32_t D3DCOLOR_MONO = 1;
constexpr uint32_t D3DCOLOR_RGB = 2;

// Device capabilities (D3DDEVICEDESC::dwDevCaps).
constexpr uint32_t D3DDEVCAPS_FLOATTLVERTEX = 0x1;
constexpr uint32_t D3DDEVCAPS_EXECUTESYSTEMMEMORY = 0x10;
constexpr uint32_t D3DDEVCAPS_TLVERTEXSYSTEMMEMORY = 0x40;
constexpr uint32_t D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x200;
constexpr uint32_t D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x400;
constexpr uint32_t D3DDEVCAPS_CANRENDERAFTERFLIP = 0x800;
constexpr uint32_t D3DDEVCAPS_DRAWPRIMITIVES2 = 0x2000;
constexpr uint32_t D3DDEVCAPS_HWRASTERIZATION = 0x80000;

// Primitive capabilities: raster.
constexpr uint32_t D3DPRASTERCAPS_DITHER = 0x1;
constexpr uint32_t D3DPRASTERCAPS_SUBPIXEL = 0x20;
constexpr uint32_t D3DPRASTERCAPS_ZTEST = 0x10;
constexpr uint32_t D3DPRASTERCAPS_ZBUFFERLESSHSR = 0x8000;
constexpr uint32_t D3DPRASTERCAPS_ANISOTROPY = 0x20000;
// Z and alpha comparisons (one bit per function).
constexpr uint32_t D3DPCMPCAPS_ALL = 0xFF;
// Blend factors (one bit per factor, D3DBLEND value - 1).
constexpr uint32_t D3DPBLENDCAPS_ZERO = 0x1;
constexpr uint32_t D3DPBLENDCAPS_ONE = 0x2;
constexpr uint32_t D3DPBLENDCAPS_SRCCOLOR = 0x4;
constexpr uint32_t D3DPBLENDCAPS_INVSRCCOLOR = 0x8;
constexpr uint32_t D3DPBLENDCAPS_SRCALPHA = 0x10;
constexpr uint32_t D3DPBLENDCAPS_INVSRCALPHA = 0x20;
constexpr uint32_t D3DPBLENDCAPS_DESTALPHA = 0x40;
constexpr uint32_t D3DPBLENDCAPS_INVDESTALPHA = 0x80;
constexpr uint32_t D3DPBLENDCAPS_DESTCOLOR = 0x100;
constexpr uint32_t D3DPBLENDCAPS_INVDESTCOLOR = 0x200;
// Shading.
constexpr uint32_t D3DPSHADECAPS_COLORGOURAUDRGB = 0x8;
constexpr uint32_t D3DPSHADECAPS_SPECULARGOURAUDRGB = 0x200;
constexpr uint32_t D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x4000;
// Textures.
constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
constexpr uint32_t D3DPTEXTURECAPS_ALPHA = 0x4;
constexpr uint32_t D3DPTEXTURECAPS_TRANSPARENCY = 0x8;
// Texture filters.
constexpr uint32_t D3DPTFILTERCAPS_NEAREST = 0x1;
constexpr uint32_t D3DPTFILTERCAPS_LINEAR = 0x2;
constexpr uint32_t D3DPTFILTERCAPS_MIPNEAREST = 0x4;
constexpr uint32_t D3DPTFILTERCAPS_MIPLINEAR = 0x8;
constexpr uint32_t D3DPTFILTERCAPS_LINEARMIPNEAREST = 0x10;
constexpr uint32_t D3DPTFILTERCAPS_LINEARMIPLINEAR = 0x20;
constexpr uint32_t D3DPTFILTERCAPS_MINFPOINT = 0x100;
constexpr uint32_t D3DPTFILTERCAPS_MINFLINEAR = 0x200;
constexpr uint32_t D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400;
constexpr uint32_t D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
constexpr uint32_t D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;
constexpr uint32_t D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
constexpr uint32_t D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;
constexpr uint32_t D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x10000000;
// Texture blending and addressing.
constexpr uint32_t D3DPTBLENDCAPS_MODULATE = 0x8;
constexpr uint32_t D3DPTADDRESSCAPS_WRAP = 0x1;
// Stage operations (one bit per D3DTOP value - 1).
constexpr uint32_t D3DTEXOPCAPS_DISABLE = 0x1;
constexpr uint32_t D3DTEXOPCAPS_SELECTARG1 = 0x2;
constexpr uint32_t D3DTEXOPCAPS_SELECTARG2 = 0x4;
constexpr uint32_t D3DTEXOPCAPS_MODULATE = 0x8;
constexpr uint32_t D3DTEXOPCAPS_MODULATE2X = 0x10;
constexpr uint32_t D3DTEXOPCAPS_BLENDTEXTUREALPHA = 0x1000;
constexpr uint32_t D3DTEXOPCAPS_BLENDCURRENTALPHA = 0x8000;
// Vertex formats: the low 16 bits count the texture coordinate sets.
constexpr uint32_t D3DFVFCAPS_TEXCOORDCOUNTMASK = 0xFFFF;

// Flexible vertex format bits.
constexpr uint32_t D3DFVF_XYZRHW = 0x4;
constexpr uint32_t D3DFVF_DIFFUSE = 0x40;
constexpr uint32_t D3DFVF_SPECULAR = 0x80;
constexpr uint32_t D3DFVF_TEX1 = 0x100;
constexpr uint32_t D3DFVF_TEX2 = 0x200;
// The five formats drawn.
constexpr uint32_t D3DFVF_TLVERTEX_PLAIN = 0x44;          // x, y, z, rhw, diffuse
constexpr uint32_t D3DFVF_TLVERTEX_TEX1 = 0x144;          // + u, v
constexpr uint32_t D3DFVF_TLVERTEX_SPECULAR = 0x1C4;      // x, y, z, rhw, diffuse, specular, u, v
constexpr uint32_t D3DFVF_TLVERTEX_TEX2 = 0x204;          // x, y, z, rhw, u, v, s, t
constexpr uint32_t D3DFVF_TLVERTEX_DIFFUSE_TEX2 = 0x244;  // x, y, z, rhw, diffuse, u, v, s, t

// Primitive types.
constexpr uint32_t D3DPT_POINTLIST = 1;
constexpr uint32_t D3DPT_LINELIST = 2;
constexpr uint32_t D3DPT_LINESTRIP = 3;
constexpr uint32_t D3DPT_TRIANGLELIST = 4;
constexpr uint32_t D3DPT_TRIANGLESTRIP = 5;
constexpr uint32_t D3DPT_TRIANGLEFAN = 6;
// DrawPrimitive flags.
constexpr uint32_t D3DDP_WAIT = 0x1;

// Transform states.
constexpr uint32_t D3DTRANSFORMSTATE_WORLD = 1;
constexpr uint32_t D3DTRANSFORMSTATE_VIEW = 2;
constexpr uint32_t D3DTRANSFORMSTATE_PROJECTION = 3;

// Light states.
constexpr uint32_t D3DLIGHTSTATE_MATERIAL = 1;
constexpr uint32_t D3DLIGHTSTATE_AMBIENT = 2;

// Render states.
constexpr uint32_t D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4;
constexpr uint32_t D3DRENDERSTATE_ZENABLE = 7;
constexpr uint32_t D3DRENDERSTATE_FILLMODE = 8;
constexpr uint32_t D3DRENDERSTATE_SHADEMODE = 9;
constexpr uint32_t D3DRENDERSTATE_ZWRITEENABLE = 14;
constexpr uint32_t D3DRENDERSTATE_ALPHATESTENABLE = 15;
constexpr uint32_t D3DRENDERSTATE_TEXTUREMAG = 17;
constexpr uint32_t D3DRENDERSTATE_TEXTUREMIN = 18;
constexpr uint32_t D3DRENDERSTATE_SRCBLEND = 19;
constexpr uint32_t D3DRENDERSTATE_DESTBLEND = 20;
constexpr uint32_t D3DRENDERSTATE_CULLMODE = 22;
constexpr uint32_t D3DRENDERSTATE_ZFUNC = 23;
constexpr uint32_t D3DRENDERSTATE_ALPHAREF = 24;
constexpr uint32_t D3DRENDERSTATE_ALPHAFUNC = 25;
constexpr uint32_t D3DRENDERSTATE_DITHERENABLE = 26;
constexpr uint32_t D3DRENDERSTATE_ALPHABLENDENABLE = 27;
constexpr uint32_t D3DRENDERSTATE_SPECULARENABLE = 29;
constexpr uint32_t D3DRENDERSTATE_COLORKEYENABLE = 41;

// Texture filters of the render states TEXTUREMAG and TEXTUREMIN.
constexpr uint32_t D3DFILTER_NEAREST = 1;
constexpr uint32_t D3DFILTER_LINEAR = 2;
constexpr uint32_t D3DFILTER_MIPNEAREST = 3;
constexpr uint32_t D3DFILTER_MIPLINEAR = 4;
constexpr uint32_t D3DFILTER_LINEARMIPNEAREST = 5;
constexpr uint32_t D3DFILTER_LINEARMIPLINEAR = 6;

// Blend factors.
constexpr uint32_t D3DBLEND_ZERO = 1;
constexpr uint32_t D3DBLEND_ONE = 2;
constexpr uint32_t D3DBLEND_SRCCOLOR = 3;
constexpr uint32_t D3DBLEND_INVSRCCOLOR = 4;
constexpr uint32_t D3DBLEND_SRCALPHA = 5;
constexpr uint32_t D3DBLEND_INVSRCALPHA = 6;
constexpr uint32_t D3DBLEND_DESTALPHA = 7;
constexpr uint32_t D3DBLEND_INVDESTALPHA = 8;
constexpr uint32_t D3DBLEND_DESTCOLOR = 9;
constexpr uint32_t D3DBLEND_INVDESTCOLOR = 10;

// Cull modes: the triangles culled are those wound that way on the screen.
constexpr uint32_t D3DCULL_NONE = 1;
constexpr uint32_t D3DCULL_CW = 2;
constexpr uint32_t D3DCULL_CCW = 3;

// Comparison functions.
constexpr uint32_t D3DCMP_NEVER = 1;
constexpr uint32_t D3DCMP_LESS = 2;
constexpr uint32_t D3DCMP_EQUAL = 3;
constexpr uint32_t D3DCMP_LESSEQUAL = 4;
constexpr uint32_t D3DCMP_GREATER = 5;
constexpr uint32_t D3DCMP_NOTEQUAL = 6;
constexpr uint32_t D3DCMP_GREATEREQUAL = 7;
constexpr uint32_t D3DCMP_ALWAYS = 8;

// Texture stage states.
constexpr uint32_t D3DTSS_COLOROP = 1;
constexpr uint32_t D3DTSS_COLORARG1 = 2;
constexpr uint32_t D3DTSS_COLORARG2 = 3;
constexpr uint32_t D3DTSS_ALPHAOP = 4;
constexpr uint32_t D3DTSS_ALPHAARG1 = 5;
constexpr uint32_t D3DTSS_ALPHAARG2 = 6;
constexpr uint32_t D3DTSS_TEXCOORDINDEX = 11;
constexpr uint32_t D3DTSS_ADDRESS = 12;
constexpr uint32_t D3DTSS_MAGFILTER = 16;
constexpr uint32_t D3DTSS_MINFILTER = 17;
constexpr uint32_t D3DTSS_MIPFILTER = 18;
constexpr uint32_t D3DTSS_MAXANISOTROPY = 21;

// Stage operations.
constexpr uint32_t D3DTOP_DISABLE = 1;
constexpr uint32_t D3DTOP_SELECTARG1 = 2;
constexpr uint32_t D3DTOP_SELECTARG2 = 3;
constexpr uint32_t D3DTOP_MODULATE = 4;
constexpr uint32_t D3DTOP_MODULATE2X = 5;
constexpr uint32_t D3DTOP_BLENDTEXTUREALPHA = 13;
constexpr uint32_t D3DTOP_BLENDCURRENTALPHA = 16;
// Stage arguments.
constexpr uint32_t D3DTA_DIFFUSE = 0;
constexpr uint32_t D3DTA_CURRENT = 1;
constexpr uint32_t D3DTA_TEXTURE = 2;
// Stage filters.
constexpr uint32_t D3DTFG_POINT = 1;  // magnification
constexpr uint32_t D3DTFG_LINEAR = 2;
constexpr uint32_t D3DTFG_ANISOTROPIC = 5;
constexpr uint32_t D3DTFN_POINT = 1;  // minification
constexpr uint32_t D3DTFN_LINEAR = 2;
constexpr uint32_t D3DTFN_ANISOTROPIC = 3;
constexpr uint32_t D3DTFP_NONE = 1;  // mip levels
constexpr uint32_t D3DTFP_POINT = 2;
constexpr uint32_t D3DTFP_LINEAR = 3;

// Viewport clears.
constexpr uint32_t D3DCLEAR_TARGET = 0x1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;

// FindDevice search fields.
constexpr uint32_t D3DFDS_COLORMODEL = 0x1;
constexpr uint32_t D3DFDS_GUID = 0x2;
constexpr uint32_t D3DFDS_HARDWARE = 0x4;

typedef uint32_t D3DMATERIALHANDLE;  // 0 is none
typedef uint32_t D3DCOLOR;           // 0xAARRGGBB

struct D3DCOLORVALUE {
  float r, g, b, a;
};

struct D3DTRANSFORMCAPS {
  uint32_t dwSize;
  uint32_t dwCaps;
};

struct D3DLIGHTINGCAPS {
  uint32_t dwSize;
  uint32_t dwCaps;
  uint32_t dwLightingModel;
  uint32_t dwNumLights;
};

// The capabilities of one kind of primitive (56 bytes).
struct D3DPRIMCAPS {
  uint32_t dwSize;
  uint32_t dwMiscCaps;
  uint32_t dwRasterCaps;
  uint32_t dwZCmpCaps;
  uint32_t dwSrcBlendCaps;
  uint32_t dwDestBlendCaps;
  uint32_t dwAlphaCmpCaps;
  uint32_t dwShadeCaps;
  uint32_t dwTextureCaps;
  uint32_t dwTextureFilterCaps;
  uint32_t dwTextureBlendCaps;
  uint32_t dwTextureAddressCaps;
  uint32_t dwStippleWidth;
  uint32_t dwStippleHeight;
};
static_assert(sizeof(D3DPRIMCAPS) == 56);

// A device's description (252 bytes). A device whose hardware description
// has no flags is a software device.
struct D3DDEVICEDESC {
  uint32_t dwSize;  // 252
  uint32_t dwFlags;
  uint32_t dcmColorModel;
  uint32_t dwDevCaps;
  D3DTRANSFORMCAPS dtcTransformCaps;
  BOOL bClipping;
  D3DLIGHTINGCAPS dlcLightingCaps;
  D3DPRIMCAPS dpcLineCaps;
  D3DPRIMCAPS dpcTriCaps;
  uint32_t dwDeviceRenderBitDepth;  // DDBD_ bits
  uint32_t dwDeviceZBufferBitDepth;
  uint32_t dwMaxBufferSize;
  uint32_t dwMaxVertexCount;
  uint32_t dwMinTextureWidth, dwMinTextureHeight;
  uint32_t dwMaxTextureWidth, dwMaxTextureHeight;
  uint32_t dwMinStippleWidth, dwMaxStippleWidth;
  uint32_t dwMinStippleHeight, dwMaxStippleHeight;
  uint32_t dwMaxTextureRepeat;
  uint32_t dwMaxTextureAspectRatio;
  uint32_t dwMaxAnisotropy;
  float dvGuardBandLeft, dvGuardBandTop, dvGuardBandRight, dvGuardBandBottom;
  float dvExtentsAdjust;
  uint32_t dwStencilCaps;
  uint32_t dwFVFCaps;
  uint32_t dwTextureOpCaps;
  uint16_t wMaxTextureBlendStages;
  uint16_t wMaxSimultaneousTextures;
};
static_assert(sizeof(D3DDEVICEDESC) == 252);
// Description flags: every field set.
constexpr uint32_t D3DDD_ALL = 0xFFF;

// A material (80 bytes).
struct D3DMATERIAL {
  uint32_t dwSize;  // 80
  D3DCOLORVALUE diffuse;
  D3DCOLORVALUE ambient;
  D3DCOLORVALUE specular;
  D3DCOLORVALUE emissive;
  float power;
  uint32_t hTexture;
  uint32_t dwRampSize;
};
static_assert(sizeof(D3DMATERIAL) == 80);

// A viewport's area and clip volume (44 bytes).
struct D3DVIEWPORT2 {
  uint32_t dwSize;  // 44
  uint32_t dwX, dwY, dwWidth, dwHeight;
  float dvClipX, dvClipY, dvClipWidth, dvClipHeight;
  float dvMinZ, dvMaxZ;
};
static_assert(sizeof(D3DVIEWPORT2) == 44);

struct D3DRECT {
  int32_t x1, y1, x2, y2;
};

struct D3DMATRIX {
  float m[4][4];
};

// FindDevice: what is searched for, and what is found.
struct D3DFINDDEVICESEARCH {
  uint32_t dwSize;   // 92
  uint32_t dwFlags;  // D3DFDS_ fields set
  BOOL bHardware;
  uint32_t dcmColorModel;
  GUID guid;
  uint32_t dwCaps;
  D3DPRIMCAPS dpcPrimCaps;
};
static_assert(sizeof(D3DFINDDEVICESEARCH) == 92);

struct D3DFINDDEVICERESULT {
  uint32_t dwSize;  // 524
  GUID guid;
  D3DDEVICEDESC ddHwDesc;
  D3DDEVICEDESC ddSwDesc;
};
static_assert(sizeof(D3DFINDDEVICERESULT) == 524);

struct IDirect3DDevice3;
struct IDirect3DViewport3;
struct IDirect3DMaterial3;
struct IDirect3DTexture2;

typedef HRESULT (*LPD3DENUMDEVICESCALLBACK)(GUID* guid, char* description, char* name,
                                            D3DDEVICEDESC* hardware, D3DDEVICEDESC* software, void* context);
typedef HRESULT (*LPD3DENUMPIXELFORMATSCALLBACK)(DDPIXELFORMAT* format, void* context);
constexpr HRESULT D3DENUMRET_CANCEL = 0;
constexpr HRESULT D3DENUMRET_OK = 1;

struct IDirect3D3 : IDirectXUnknown {
  // Calls back with each device of the driver until the callback answers
  // D3DENUMRET_CANCEL.
  virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) = 0;
  virtual HRESULT CreateMaterial(IDirect3DMaterial3** out, void* outer) = 0;
  virtual HRESULT CreateViewport(IDirect3DViewport3** out, void* outer) = 0;
  // The first device matching the search's fields set; DDERR_NOTFOUND.
  virtual HRESULT FindDevice(D3DFINDDEVICESEARCH* search, D3DFINDDEVICERESULT* result) = 0;
  // A device drawing into a 3-D device surface (its z-buffer as attached).
  virtual HRESULT CreateDevice(const GUID* device, IDirectDrawSurface4* target, IDirect3DDevice3** out,
                               void* outer) = 0;
  // Calls back with each z-buffer format of the device.
  virtual HRESULT EnumZBufferFormats(const GUID* device, LPD3DENUMPIXELFORMATSCALLBACK callback,
                                     void* context) = 0;
  virtual HRESULT EvictManagedTextures() = 0;

 protected:
  ~IDirect3D3() = default;
};

struct IDirect3DDevice3 : IDirectXUnknown {
  // The hardware and software descriptions (either may be null).
  virtual HRESULT GetCaps(D3DDEVICEDESC* hardware, D3DDEVICEDESC* software) = 0;
  virtual HRESULT AddViewport(IDirect3DViewport3* viewport) = 0;
  virtual HRESULT DeleteViewport(IDirect3DViewport3* viewport) = 0;
  // Calls back with each texture format of the device.
  virtual HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  virtual HRESULT SetCurrentViewport(IDirect3DViewport3* viewport) = 0;
  // The surface drawn into (one reference taken).
  virtual HRESULT GetRenderTarget(IDirectDrawSurface4** out) = 0;
  virtual HRESULT SetRenderState(uint32_t state, uint32_t value) = 0;
  virtual HRESULT SetLightState(uint32_t state, uint32_t value) = 0;
  virtual HRESULT SetTransform(uint32_t state, D3DMATRIX* matrix) = 0;
  // Draws count vertices of the flexible format as the primitive type.
  virtual HRESULT DrawPrimitive(uint32_t type, uint32_t format, void* vertices, uint32_t count,
                                uint32_t flags) = 0;
  // The texture of a stage (null: none); one reference held while set.
  virtual HRESULT SetTexture(uint32_t stage, IDirect3DTexture2* texture) = 0;
  virtual HRESULT SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;

 protected:
  ~IDirect3DDevice3() = default;
};

struct IDirect3DViewport3 : IDirectXUnknown {
  virtual HRESULT SetViewport2(D3DVIEWPORT2* viewport) = 0;
  // The background: a material's handle (0: black).
  virtual HRESULT SetBackground(D3DMATERIALHANDLE material) = 0;
  // Clears the rectangles (viewport coordinates) of the target to the
  // background's diffuse colour and of the z-buffer to 1.
  virtual HRESULT Clear(uint32_t count, D3DRECT* rects, uint32_t flags) = 0;

 protected:
  ~IDirect3DViewport3() = default;
};

struct IDirect3DMaterial3 : IDirectXUnknown {
  virtual HRESULT SetMaterial(D3DMATERIAL* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL* out) = 0;
  // The material's handle for a device (the same for every device).
  virtual HRESULT GetHandle(IDirect3DDevice3* device, D3DMATERIALHANDLE* out) = 0;

 protected:
  ~IDirect3DMaterial3() = default;
};

// A texture: an interface of a texture surface (the two share one count).
struct IDirect3DTexture2 : IDirectXUnknown {
 protected:
  ~IDirect3DTexture2() = default;
};

namespace platform {

// ---- The module's configuration -------------------------------------------

struct DirectDrawModeEntry {
  uint32_t width, height, bits, refresh;
};

struct DirectDrawDeviceConfig {
  GUID guid;
  std::string description, name;
  D3DDEVICEDESC hardware;  // all zero for a software device
  D3DDEVICEDESC software;
  std::vector<DDPIXELFORMAT> zbufferFormats;  // in enumeration order
  std::vector<DDPIXELFORMAT> textureFormats;
};

struct DirectDrawDriverConfig {
  bool hasGuid;  // false for the primary display driver
  GUID guid;
  std::string description, name;
  HMONITOR monitor;
  DDCAPS hardware, emulation;  // dwCaps2 & DDCAPS2_CANRENDERWINDOWED: renders in a window
  uint32_t videoMemoryTotal, videoMemoryFree;
  std::vector<DirectDrawDeviceConfig> devices;
};

struct DirectDrawConfig {
  std::vector<DirectDrawDriverConfig> drivers;
  std::vector<DirectDrawModeEntry> modes;  // the display modes every driver lists
  DirectDrawModeEntry desktop;             // the current display mode
};

// The default: one primary driver that renders in a window with 16 MB of
// free video memory, one hardware device ("Direct3D HAL") with every
// capability the engine's device filters ask (16-, 24- and 32-bit targets,
// the blend factors, drawing transformed vertices, two stages, maximum
// texture width 4096), texture formats A8R8G8B8, R5G6B5, A1R5G5B5 and
// A4R4G4B4, z-buffer formats of 24 bits and of 24 bits with 8 of stencil;
// modes 640 x 480, 800 x 600 and 1024 x 768 at 16 and 32 bits; desktop
// 1024 x 768 x 32.
DirectDrawConfig DefaultDirectDrawConfig();
// The pixel formats and device descriptions of the default, for tables.
DDPIXELFORMAT DirectDrawRgbFormat(uint32_t bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
DDPIXELFORMAT DirectDrawZFormat(uint32_t depthBits, uint32_t stencilBits);
D3DDEVICEDESC DefaultHardwareDeviceDesc();
void SetDirectDrawConfig(const DirectDrawConfig& config);
DirectDrawConfig GetDirectDrawConfig();

// ---- Switches ---------------------------------------------------------------

// A call made to fail: the call by its trace name ("IDirectDraw4::CreateSurface",
// "DirectDrawCreate", "IDirect3DDevice3::SetRenderState" ...); it answers
// `result` after `skip` calls of it went through, `times` times (-1: every
// time after). For CreateSurface, `capsMask` (when not 0) counts only the
// calls whose description's capabilities include all of its bits.
struct DirectDrawFailure {
  std::string call;
  HRESULT result;
  int32_t skip;
  int32_t times;
  uint32_t capsMask;
};
void AddDirectDrawFailure(const DirectDrawFailure& failure);
// Every video-memory surface alive (and made from now on, until cleared)
// reports itself lost: IsLost, Blt, Flip, Lock, GetDC, a viewport's Clear,
// BeginScene and DrawPrimitive on it answer DDERR_SURFACELOST until Restore
// (which keeps the pixels); system-memory surfaces and managed textures are
// never lost. `lost` false clears the switch (surfaces stay lost until
// restored).
void SetDirectDrawSurfacesLost(bool lost);
// One surface lost (until its Restore).
void SetDirectDrawSurfaceLost(IDirectDrawSurface4* surface);
// The next n GetDC calls answer DDERR_WASSTILLDRAWING.
void SetDirectDrawStillDrawing(int32_t n);
// The module absent, or one of its exports missing.
void SetDirectDrawAbsent(bool absent);
void SetDirectDrawExportMissing(const char* name, bool missing);
// The default configuration, no failures, no lost surfaces, the trace off
// and empty.
void ResetDirectDraw();

// ---- The trace ----------------------------------------------------------------

// One call: its name ("IDirect3DDevice3::SetRenderState"), its numeric
// arguments, and the text of the call with state and flag names
// ("IDirect3DDevice3::SetRenderState(D3DRENDERSTATE_ZENABLE, 1)").
struct DirectDrawCall {
  std::string name;
  std::vector<double> args;
  std::string text;
  HRESULT result;
};
// Start empties the trace and turns it on; Take hands back the calls so far
// and empties it; Stop turns it off.
void DirectDrawTraceStart();
std::vector<DirectDrawCall> DirectDrawTraceTake();
void DirectDrawTraceStop();

// ---- State tests read ----------------------------------------------------------

// A device's render, light and texture-stage states as last set (the
// device's default for one never set).
uint32_t Direct3DRenderState(IDirect3DDevice3* device, uint32_t state);
uint32_t Direct3DLightState(IDirect3DDevice3* device, uint32_t state);
uint32_t Direct3DStageState(IDirect3DDevice3* device, uint32_t stage, uint32_t state);
IDirect3DTexture2* Direct3DStageTexture(IDirect3DDevice3* device, uint32_t stage);
// The pixels of a surface as 32-bit 0x00RRGGBB, top row first (a 3-D
// device surface read back from OpenGL); false for a z-buffer.
bool DirectDrawSurfacePixels(IDirectDrawSurface4* surface, std::vector<uint32_t>* pixels, uint32_t* width,
                             uint32_t* height);
// The current display mode (the desktop's unless a mode was set).
DirectDrawModeEntry DirectDrawCurrentMode();

}  // namespace platform

KEMRA_PLATFORM_API_END
