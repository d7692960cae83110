// The Direct3D device's drawing on the "ddraw" stand-in: the calls each
// routine makes (one table of style, maps, mask mode and library flags
// against the call sequence typed from what the routine must do), batches
// drawn at 1023 triangles, two-sided lists once per sense, the outline
// pass, the routine table's fall-backs, the corner sprite's place, and the
// mended steps (the line colour as given for unshaded flat styles, a list
// whose vertices would pass 16 values not drawn).
#include "components/directrender/D3DRenderDraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/directrender/D3DRenderDevice.h"
#include "core/objects/uArray.h"
#include "core/render/rnPolyList.h"
#include "core/texture/rnTexMap.h"
#include "tests/components/D3DTestDevice.h"

namespace d3d_draw_test {

using Dx = D3DRenderDevice;
using platform::DirectDrawCall;

// The calls of a trace as short lines: "RS name value" for a render state,
// "TSS stage name value" for a stage state, "TEX stage texture" with the
// texture's name, "DRAW primitive format vertices".
std::string StateName(uint32_t state) {
  static const std::map<uint32_t, const char*> names = {
      {D3DRENDERSTATE_TEXTUREMAG, "TEXTUREMAG"},   {D3DRENDERSTATE_TEXTUREMIN, "TEXTUREMIN"},
      {D3DRENDERSTATE_SRCBLEND, "SRCBLEND"},       {D3DRENDERSTATE_DESTBLEND, "DESTBLEND"},
      {D3DRENDERSTATE_CULLMODE, "CULLMODE"},       {D3DRENDERSTATE_ZFUNC, "ZFUNC"},
      {D3DRENDERSTATE_ALPHABLENDENABLE, "BLEND"},  {D3DRENDERSTATE_SPECULARENABLE, "SPECULAR"},
      {D3DRENDERSTATE_COLORKEYENABLE, "COLORKEY"}, {D3DRENDERSTATE_ZENABLE, "ZENABLE"}};
  const auto it = names.find(state);
  return it == names.end() ? std::to_string(state) : it->second;
}
std::string StageName(uint32_t state) {
  static const std::map<uint32_t, const char*> names = {{D3DTSS_COLOROP, "COLOROP"},
                                                        {D3DTSS_COLORARG1, "COLORARG1"},
                                                        {D3DTSS_COLORARG2, "COLORARG2"},
                                                        {D3DTSS_ALPHAOP, "ALPHAOP"},
                                                        {D3DTSS_ALPHAARG1, "ALPHAARG1"},
                                                        {D3DTSS_ALPHAARG2, "ALPHAARG2"},
                                                        {D3DTSS_MAGFILTER, "MAGFILTER"},
                                                        {D3DTSS_MINFILTER, "MINFILTER"},
                                                        {D3DTSS_MIPFILTER, "MIPFILTER"},
                                                        {D3DTSS_TEXCOORDINDEX, "COORDS"},
                                                        {D3DTSS_MAXANISOTROPY, "MAXANISOTROPY"}};
  const auto it = names.find(state);
  return it == names.end() ? std::to_string(state) : it->second;
}
std::string PrimitiveName(uint32_t type) {
  return type == D3DPT_TRIANGLELIST    ? "LIST"
         : type == D3DPT_TRIANGLESTRIP ? "STRIP"
         : type == D3DPT_LINELIST      ? "LINES"
                                       : "?";
}
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

// The expected lines, typed.
std::string RS(uint32_t state, uint32_t value) {
  return "RS " + StateName(state) + " " + std::to_string(value);
}
std::string TSS(uint32_t stage, uint32_t state, uint32_t value) {
  return "TSS " + std::to_string(stage) + " " + StageName(state) + " " + std::to_string(value);
}
std::string TEX(uint32_t stage, const char* name) { return "TEX " + std::to_string(stage) + " " + name; }
std::string DRAW(uint32_t type, uint32_t format, uint32_t vertices) {
  return "DRAW " + PrimitiveName(type) + " " + Hex(format) + " " + std::to_string(vertices);
}

using Lines = std::vector<std::string>;

std::string Joined(const Lines& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// A 640 x 480 device with a perspective view at distance 500, white
// lines, no texture filter asked, inside a Direct3D scene.
class D3DDraw_ : public D3DDeviceTest {
 protected:
  static constexpr INT32 kWidth = 640, kHeight = 480;

  void SetUp() override {
    D3DDeviceTest::SetUp();
    d_ = MakeDevice(kWidth, kHeight);
    ASSERT_EQ(Init(d_), 0u);
    flags_ = DxLibraryFlags();
    ops()->SetViewProject(d_, FALSE, 500.0f);
    ops()->SetViewYon(d_, 10000.0f);
    const ctColor white{255, 255, 255, 255};
    ops()->SetLineColor(d_, &white, nullptr);
    d_->renderFlags &= ~static_cast<UINT32>(rlFlags_TEXFILTER_POINT | rlFlags_TEXFILTER_BILINEAR |
                                            rlFlags_TEXFILTER_TRILINEAR | rlFlags_TEXFILTER_ANISOTROPIC);
    ASSERT_EQ(device()->BeginScene(), D3D_OK);
  }
  void TearDown() override {
    if (host_) {
      platform::DirectDrawTraceStop();
      DxLibraryFlags() = flags_;
      if (d_ && d_->screen) device()->EndScene();
      for (uArray* a : arrays_) a->vtbl->Release(a);
      for (rnTexMap* m : maps_) m->vtbl->Release(m);
      if (d_) ReleaseAndCheck(d_);
    }
    D3DDeviceTest::TearDown();
  }
  const rnRenderMethods* ops() const { return d_->Ops(); }
  IDirect3DDevice3* device() const { return d_->screen->device; }

  // A 32-bit map of one texel value; maps whose flags need one get a plane
  // of 255.
  rnTexMap* NewMap(UINT8 flags, INT32 width = 8, INT32 height = 8, UINT32 texel = 0x00806040) {
    rnTexMap* m = NewTexMap(pool_, width, height, 32);
    for (INT32 y = 0; y < height; ++y)
      for (INT32 x = 0; x < width; ++x) std::memcpy(m->Data() + y * m->txRowBytes + 4 * x, &texel, 4);
    if (flags & (txHasAlpha | txHasBump | txHasShadeMap | txHasGreyScale)) {
      auto* plane = static_cast<UINT8*>(pool_->vtbl->Alloc(pool_, width * height, kTexAlphaPlaneTag));
      std::memset(plane, 255, static_cast<size_t>(width) * height);
      m->txAlphaRef = plane;
    }
    m->SetFlags(flags);
    maps_.push_back(m);
    return m;
  }

  // A triangle around (x, y) at depth z facing the viewer, with two
  // coordinate pairs and a closing value: x, y, z, u, v, s, t, w.
  static void Triangle(std::vector<REAL>* out, REAL x, REAL y, REAL z, bool flip = false) {
    const REAL a[8] = {x - 10, y - 10, z, 0, 0, 0, 0, 0}, b[8] = {x + 10, y - 10, z, 1, 0, 1, 0, 0},
               c[8] = {x, y + 10, z, 0.5f, 1, 0.5f, 1, 0};
    const REAL* order[3] = {a, flip ? c : b, flip ? b : c};
    for (const REAL* p : order) out->insert(out->end(), p, p + 8);
  }

  // A poly list of the triangles (x, y, z, u, v, s, t, w per corner as
  // Triangle makes them) in the object buffer, with u, v per corner.
  rnPolyList* MakeList(const std::vector<REAL>& corners, INT32 cull, rnTexMap* map0 = nullptr,
                       rnTexMap* map1 = nullptr, INT32 numAttrs = 2) {
    const UINT32 np = static_cast<UINT32>(corners.size() / 24), nv = 3 * np;
    ops()->BeginSortGroup(d_);
    const UINT32 offset = ops()->AllocPolylist(d_, np, nv, 0);
    auto* list = reinterpret_cast<rnPolyList*>(ops()->GetObjPtr(d_, offset));
    for (UINT32 i = 0; i < nv; ++i) std::memcpy(list->Positions() + 3 * i, &corners[8 * i], 3 * sizeof(REAL));
    uArray* tris = NewArray(uArrayClassDesc(), pool_, 4, 12, static_cast<INT32>(np));
    auto* t = static_cast<INT32*>(tris->Ops()->GetElemPtr(tris, 0));
    for (UINT32 i = 0; i < nv; ++i) t[i] = static_cast<INT32>(3 * i);
    uArray* attrs = NewArray(uArrayClassDesc(), pool_, 4, 4, static_cast<INT32>(numAttrs * nv));
    auto* a = static_cast<REAL*>(attrs->Ops()->GetElemPtr(attrs, 0));
    for (UINT32 i = 0; i < nv; ++i)
      for (INT32 k = 0; k < numAttrs; ++k) a[numAttrs * i + k] = k < 2 ? corners[8 * i + 3 + k] : 0.0f;
    arrays_.push_back(tris);
    arrays_.push_back(attrs);
    list->triangles = tris;
    list->attrs = attrs;
    list->numAttrs = numAttrs;
    list->cull = cull;
    list->map0 = map0;
    list->map1 = map1;
    return list;
  }

  // The device calls since the trace started, as lines; textures named by
  // the maps and light entries that hold them.
  Lines TakeLines(const std::map<std::string, rnTexMap*>& named) {
    std::map<UINT32, std::string> textures;
    for (const auto& [name, map] : named)
      if (map && (map->Flags() & txConverted)) textures[d_->textures[map->txRef.word()].texture] = name;
    textures[d_->textures[0].texture] = "light0";
    textures[d_->textures[1].texture] = "light1";
    textures[0] = "none";
    Lines out;
    for (const DirectDrawCall& c : platform::DirectDrawTraceTake()) {
      const auto u = [&](size_t i) { return static_cast<uint32_t>(c.args[i]); };
      if (c.name == "IDirect3DDevice3::SetRenderState") out.push_back(RS(u(0), u(1)));
      if (c.name == "IDirect3DDevice3::SetTextureStageState") out.push_back(TSS(u(0), u(1), u(2)));
      if (c.name == "IDirect3DDevice3::DrawPrimitive") out.push_back(DRAW(u(0), u(1), u(2)));
      if (c.name == "IDirect3DDevice3::SetTexture") {
        const auto it = textures.find(u(1));
        out.push_back("TEX " + std::to_string(u(0)) + " " + (it == textures.end() ? Hex(u(1)) : it->second));
      }
    }
    return out;
  }

  // The draws of a trace's lines.
  static Lines Draws(const Lines& lines) {
    Lines out;
    for (const std::string& l : lines)
      if (l.rfind("DRAW", 0) == 0) out.push_back(l);
    return out;
  }

  Dx* d_ = nullptr;
  D3DLibraryFlags flags_{};
  std::vector<rnTexMap*> maps_;
  std::vector<uArray*> arrays_;
};

}  // namespace d3d_draw_test

namespace d3d_draw_test {

// What a row draws: one facing triangle through RenderPolys with the style
// and maps, or a sprite.
enum class Call { kPolys, kCornerSprite, kSprite };

struct TraceRow {
  const char* routine;
  Call call;
  INT32 style;
  INT32 map0Flags;  // -1: no map
  INT32 map1Flags;
  BOOL twoStage, noDiffuse;
  Lines want;
};

constexpr UINT8 kAlpha = txHasAlphaComp, kTint = txHasAlphaComp | txHasAlphaTint;

// The passes each routine makes, typed from what it must do.
std::vector<TraceRow> TraceRows() {
  const std::string cullNone = RS(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  const Lines restoreStages = {
      RS(D3DRENDERSTATE_ALPHABLENDENABLE, 0),  RS(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL),
      TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE), TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1),
      TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
      TSS(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE)};
  const Lines combine = {TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE),   TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1),
                         TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),   TSS(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X),
                         TSS(1, D3DTSS_COLORARG1, D3DTA_TEXTURE),   TSS(1, D3DTSS_COLORARG2, D3DTA_CURRENT),
                         TSS(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), TSS(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT)};
  const auto cat = [](std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::string blendOn = RS(D3DRENDERSTATE_ALPHABLENDENABLE, 1),
                    blendOff = RS(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
  const std::string keyOn = RS(D3DRENDERSTATE_COLORKEYENABLE, 1),
                    keyOff = RS(D3DRENDERSTATE_COLORKEYENABLE, 0);
  const std::string srcAlpha = RS(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA),
                    invSrcAlpha = RS(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  const std::string srcDest = RS(D3DRENDERSTATE_SRCBLEND, D3DBLEND_DESTCOLOR),
                    destZero = RS(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO),
                    destSrc = RS(D3DRENDERSTATE_DESTBLEND, D3DBLEND_SRCCOLOR);
  const std::string srcZero = RS(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO),
                    destOne = RS(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
  const std::string zEqual = RS(D3DRENDERSTATE_ZFUNC, D3DCMP_EQUAL),
                    zLessEqual = RS(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
  const std::string coords0 = TSS(0, D3DTSS_TEXCOORDINDEX, 0);
  const std::string plain = DRAW(D3DPT_TRIANGLELIST, 0x44, 3), textured = DRAW(D3DPT_TRIANGLELIST, 0x144, 3),
                    twoColor = DRAW(D3DPT_TRIANGLELIST, 0x244, 3), two = DRAW(D3DPT_TRIANGLELIST, 0x204, 3),
                    sphereFlat = DRAW(D3DPT_TRIANGLELIST, 0x1C4, 3),
                    strip = DRAW(D3DPT_TRIANGLESTRIP, 0x144, 4);
  const std::string diffuseOp = TSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1),
                    diffuseArg = TSS(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE),
                    textureArg = TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  const std::string specularOn = RS(D3DRENDERSTATE_SPECULARENABLE, 1),
                    specularOff = RS(D3DRENDERSTATE_SPECULARENABLE, 0);
  const Lines sphereSecond = {TEX(0, "sphere"), blendOn, zEqual, srcDest, destSrc};
  const Lines filtersLinear = {TSS(0, D3DTSS_MINFILTER, D3DTFN_LINEAR),
                               TSS(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR)};
  // clang-format off
  return {
      {"EmitFlat", Call::kPolys, 0, -1, -1, 0, 0,
       {cullNone, diffuseOp, diffuseArg, plain, textureArg}},
      {"EmitTextured plain", Call::kPolys, 1, 0, -1, 0, 0,
       {cullNone, TEX(0, "base"), coords0, blendOff, textured, keyOff}},
      {"EmitTextured alpha", Call::kPolys, 1, kAlpha, -1, 0, 0,
       {cullNone, TEX(0, "base"), coords0, blendOn, srcAlpha, invSrcAlpha, textured, blendOff, keyOff}},
      {"EmitTextured alpha and tint", Call::kPolys, 1, kTint, -1, 0, 0,
       {cullNone, TEX(0, "base"), coords0, blendOn, srcDest, destZero, textured, keyOff, srcAlpha, invSrcAlpha,
        textured, blendOff, keyOff}},
      {"EmitTextured masked", Call::kPolys, 3, 0, -1, 0, 0,
       {cullNone, TEX(0, "base"), coords0, blendOff, keyOn, textured, keyOff}},
      {"EmitTextured masked alpha", Call::kPolys, 3, kAlpha, -1, 0, 0,
       {cullNone, TEX(0, "base"), coords0, blendOn, keyOn, srcAlpha, invSrcAlpha, textured, blendOff, keyOff}},
      {"EmitWire", Call::kPolys, 5, -1, -1, 0, 0,
       {cullNone, diffuseOp, diffuseArg, TEX(0, "none"), DRAW(D3DPT_LINELIST, 0x44, 6), textureArg}},
      {"EmitOutline", Call::kPolys, 6, -1, -1, 0, 0,
       {cullNone, diffuseOp, diffuseArg, RS(D3DRENDERSTATE_ZFUNC, D3DCMP_LESS), plain, plain, plain, plain,
        zLessEqual, textureArg}},
      {"EmitSphereFlat", Call::kPolys, 16, -1, 0, 0, 0,
       {cullNone, TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE), TEX(0, "sphere"), specularOn, coords0, blendOff,
        sphereFlat, specularOff, diffuseOp}},
      {"EmitSphereFlat alpha", Call::kPolys, 16, -1, kAlpha, 0, 0,
       {cullNone, TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE), TEX(0, "sphere"), specularOn, coords0, blendOn,
        srcAlpha, invSrcAlpha, sphereFlat, specularOff, blendOff, diffuseOp}},
      {"EmitSphereMapped opaque sphere", Call::kPolys, 17, 0, 0, 1, 0,
       cat({{cullNone, TEX(0, "base"), coords0, blendOff, twoColor}, sphereSecond,
            {twoColor, blendOff, zLessEqual}})},
      {"EmitSphereMapped no diffuse", Call::kPolys, 17, 0, 0, 1, 1,
       cat({{cullNone, TEX(0, "base"), coords0, blendOff, two}, sphereSecond, {two, blendOff, zLessEqual}})},
      {"EmitSphereMapped alpha base, one stage", Call::kPolys, 17, kAlpha, 0, 0, 0,
       cat({{cullNone, TEX(0, "base"), coords0, blendOn, srcAlpha, invSrcAlpha, twoColor, blendOff, zLessEqual},
            sphereSecond, {twoColor, blendOff, zLessEqual}})},
      {"EmitSphereMapped alpha sphere", Call::kPolys, 17, 0, kAlpha, 1, 0,
       {cullNone, TEX(0, "sphere"), blendOn, srcAlpha, invSrcAlpha, twoColor, blendOff, TEX(0, "base"), blendOn,
        srcDest, destSrc, twoColor, blendOff, keyOff, zLessEqual}},
      {"EmitSphereMapped alpha sphere masked", Call::kPolys, 19, 0, kAlpha, 1, 0,
       {cullNone, TEX(0, "base"), keyOn, blendOn, srcZero, destOne, twoColor, zEqual, TEX(0, "sphere"), blendOn,
        srcAlpha, invSrcAlpha, twoColor, blendOff, TEX(0, "base"), keyOn, blendOn, srcDest, destSrc, twoColor,
        blendOff, keyOff, zLessEqual}},
      {"EmitAlphaEnvironment", Call::kPolys, 17, kAlpha, 0, 1, 0,
       cat({{cullNone, TEX(0, "base"), coords0, blendOn, TEX(1, "sphere"), TSS(1, D3DTSS_TEXCOORDINDEX, 1),
             srcAlpha, invSrcAlpha},
            combine, {two}, restoreStages})},
      {"EmitShadeTwoStage", Call::kPolys, 17, txHasShadeMap, kAlpha, 1, 0,
       cat({{cullNone, TEX(0, "light1"), TEX(1, "base"), blendOn, srcAlpha, invSrcAlpha,
             TSS(1, D3DTSS_TEXCOORDINDEX, 1)},
            combine, {twoColor}, restoreStages})},
      {"EmitShadeTwoStage no diffuse", Call::kPolys, 17, txHasShadeMap, kAlpha, 1, 1,
       cat({{cullNone, TEX(0, "light1"), TEX(1, "base"), blendOn, srcAlpha, invSrcAlpha,
             TSS(1, D3DTSS_TEXCOORDINDEX, 1)},
            combine, {two}, restoreStages})},
      {"EmitLightMapped bump", Call::kPolys, 17, txHasBump, 0, 1, 0,
       {cullNone, TEX(0, "base"), coords0, blendOff, twoColor, blendOn, srcDest, destSrc, TEX(0, "light0"),
        twoColor, blendOff, zLessEqual}},
      {"EmitLightMapped bump masked", Call::kPolys, 19, txHasBump, 0, 1, 0,
       {cullNone, TEX(0, "base"), coords0, blendOff, keyOn, twoColor, zEqual, blendOn, srcDest, destSrc,
        TEX(0, "light0"), twoColor, keyOff, blendOff, zLessEqual}},
      {"EmitLightMapped alpha sphere, one stage", Call::kPolys, 17, txHasShadeMap, kAlpha, 0, 0,
       {cullNone, TEX(0, "light1"), blendOn, srcAlpha, invSrcAlpha, twoColor, TEX(0, "base"), blendOn, srcDest,
        destZero, twoColor, keyOff, blendOff, zLessEqual}},
      {"EmitLightMapped tinting sphere, no diffuse", Call::kPolys, 17, txHasShadeMap, kTint, 0, 1,
       {cullNone, TEX(0, "light1"), blendOn, srcAlpha, invSrcAlpha, two, srcAlpha, destSrc, two, TEX(0, "base"),
        blendOn, srcDest, destZero, two, keyOff, blendOff, zLessEqual}},
      {"RenderSprite overlay", Call::kCornerSprite, 0, 0, -1, 0, 0,
       cat({{zLessEqual, TEX(0, "base"), cullNone, coords0, keyOn, blendOff, strip, keyOff}, filtersLinear})},
      {"RenderSprite overlay alpha", Call::kCornerSprite, 0, kAlpha, -1, 0, 0,
       cat({{zLessEqual, TEX(0, "base"), cullNone, coords0, blendOn, keyOn, srcZero, destOne, strip, zEqual,
             keyOff, srcAlpha, invSrcAlpha, strip, blendOff, zLessEqual},
            filtersLinear})},
      {"RenderSprite projected", Call::kSprite, 0, 0, -1, 0, 0,
       cat({{TSS(0, D3DTSS_MINFILTER, D3DTFN_POINT), TSS(0, D3DTSS_MAGFILTER, D3DTFG_POINT), zLessEqual,
             TEX(0, "base"), cullNone, coords0, blendOff, strip, keyOff},
            filtersLinear})},
  };
  // clang-format on
}

TEST_F(D3DDraw_, EachRoutineMakesItsPasses) {
  for (const TraceRow& row : TraceRows()) {
    SCOPED_TRACE(row.routine);
    DxLibraryFlags().twoStage = row.twoStage;
    DxLibraryFlags().noDiffuse = row.noDiffuse;
    rnTexMap* base = row.map0Flags >= 0 ? NewMap(static_cast<UINT8>(row.map0Flags)) : nullptr;
    rnTexMap* sphere = row.map1Flags >= 0 ? NewMap(static_cast<UINT8>(row.map1Flags)) : nullptr;
    std::vector<REAL> corners;
    Triangle(&corners, 0, 0, 0);
    ptr32<rnTexMap> maps[4] = {base, sphere, nullptr, nullptr};
    const REAL point[3] = {0, 0, 0};
    platform::DirectDrawTraceStart();
    if (row.call == Call::kPolys)
      ops()->RenderPolys(d_, row.style, corners.data(), 8, 1, maps);
    else
      ops()->RenderSprite(d_, base, point, row.call == Call::kCornerSprite ? kDxCornerSprite : 0);
    const Lines got = TakeLines({{"base", base}, {"sphere", sphere}});
    platform::DirectDrawTraceStop();
    EXPECT_EQ(Joined(got), Joined(row.want));
  }
}

}  // namespace d3d_draw_test

namespace d3d_draw_test {

TEST_F(D3DDraw_, ABatchIsDrawnAt1023Triangles) {
  std::vector<REAL> corners;
  for (INT32 i = 0; i < 1024; ++i) Triangle(&corners, static_cast<REAL>(i % 32) * 10 - 160, 0, 0);
  rnPolyList* list = MakeList(corners, 1);
  ops()->ResetPolyCount(d_);
  platform::DirectDrawTraceStart();
  ops()->RenderPolyList(d_, mdMAT_FLATSHADE, list);
  EXPECT_EQ(Joined(Draws(TakeLines({}))),
            Joined({DRAW(D3DPT_TRIANGLELIST, 0x44, 3069), DRAW(D3DPT_TRIANGLELIST, 0x44, 3)}));
  EXPECT_EQ(ops()->GetPolyCount(d_), 1024);
}

// A list that is neither front- nor back-only is drawn with clockwise,
// then counter-clockwise culling, and keeps the second.
TEST_F(D3DDraw_, ADoubleSidedListIsDrawnOncePerSense) {
  struct Case {
    INT32 cull;
    Lines culls;
    INT32 kept;
  } cases[] = {{0, {RS(D3DRENDERSTATE_CULLMODE, D3DCULL_CW), RS(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW)}, -1},
               {2, {RS(D3DRENDERSTATE_CULLMODE, D3DCULL_CW), RS(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW)}, -1},
               {1, {RS(D3DRENDERSTATE_CULLMODE, D3DCULL_CW)}, 1},
               {-1, {RS(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW)}, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cull);
    std::vector<REAL> corners;
    Triangle(&corners, 0, 0, 0);
    rnPolyList* list = MakeList(corners, c.cull);
    platform::DirectDrawTraceStart();
    ops()->RenderPolyList(d_, mdMAT_FLATSHADE, list);
    Lines culls;
    for (const std::string& l : TakeLines({}))
      if (l.rfind("RS CULLMODE", 0) == 0) culls.push_back(l);
    EXPECT_EQ(Joined(culls), Joined(c.culls));
    EXPECT_EQ(list->cull, c.kept);
  }
}

// With the outline flag every style but the mask, wireframe and
// sphere-mask ones gets a second drawing by the outline routine (four
// draws), in black lines, and the line colour comes back.
TEST_F(D3DDraw_, TheOutlinePassSkipsMaskAndWireStyles) {
  const ctColor red{255, 0, 0, 255};
  ops()->SetLineColor(d_, &red, nullptr);
  for (INT32 style : {0, 1, 2, 3, 4, 5, 17, 19, 20}) {
    SCOPED_TRACE(style);
    rnTexMap* map = NewMap(0);
    std::vector<REAL> corners;
    Triangle(&corners, 0, 0, 0);
    rnPolyList* list = MakeList(corners, 1, map, style >= 16 ? NewMap(0) : nullptr);
    ops()->SetRenderFlag(d_, rlFlags_OUTLINE, TRUE);
    platform::DirectDrawTraceStart();
    ops()->RenderPolyList(d_, style, list);
    INT32 lessPasses = 0;
    bool less = false;
    for (const std::string& l : TakeLines({})) {
      if (l.rfind("RS ZFUNC", 0) == 0) less = l == RS(D3DRENDERSTATE_ZFUNC, D3DCMP_LESS);
      if (less && l.rfind("DRAW", 0) == 0) ++lessPasses;
    }
    const bool outlined = style != 3 && style != 4 && style != 5 && style != 19 && style != 20;
    EXPECT_EQ(lessPasses, outlined ? 4 : 0);
    EXPECT_TRUE(ops()->GetRenderFlag(d_, rlFlags_OUTLINE));
    EXPECT_EQ(d_->lineColor.red, 255);
    EXPECT_EQ(d_->lineColorWord, 0xFF0000u);
  }
}

// Sphere styles without a second map take the routine of style - 16;
// styles above 20 have none and draw nothing, though their triangles are
// counted.
TEST_F(D3DDraw_, TheRoutineTableFallsBackBySecondMap) {
  rnTexMap* base = NewMap(0);
  rnTexMap* sphere = NewMap(0);
  struct Case {
    INT32 style;
    bool second;
    D3DTriangleRoutine routine;
  } cases[] = {{16, false, D3DDraw::EmitFlat},
               {16, true, D3DDraw::EmitSphereFlat},
               {17, false, D3DDraw::EmitTextured},
               {20, false, D3DDraw::EmitTextured},
               {17, true, D3DDraw::EmitSphereMapped},
               {6, false, D3DDraw::EmitOutline},
               {12, false, D3DDraw::EmitFlat},
               {21, true, nullptr},
               {31, false, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    rnTexMap* const maps[3] = {base, c.second ? sphere : nullptr, nullptr};
    EXPECT_EQ(D3DDraw::SelectTriangleRoutine(d_, c.style, maps, D3DCULL_NONE), c.routine);
    // Facet shading for styles 0 and 12 only, after the fall-back.
    EXPECT_EQ((d_->state & dxsFacetShading) != 0, (c.style == 16 && !c.second) || c.style == 12);
  }
  std::vector<REAL> corners;
  Triangle(&corners, 0, 0, 0);
  ops()->ResetPolyCount(d_);
  platform::DirectDrawTraceStart();
  ops()->RenderPolys(d_, 21, corners.data(), 8, 1, nullptr);
  EXPECT_TRUE(Draws(TakeLines({})).empty());
  EXPECT_EQ(ops()->GetPolyCount(d_), 1);
}

// Styles other than 0 and 12 draw in the line colour as it is, whatever
// face an earlier flat-shaded triangle had.
TEST_F(D3DDraw_, UnshadedFlatStylesTakeTheLineColour) {
  const ctColor color{200, 100, 50, 255};
  ops()->SetLineColor(d_, &color, nullptr);
  // A triangle turned half away: its facet shade is well below 1.
  const REAL tilted[12] = {-10, -10, 0, 0, 10, -10, 20, 0, 0, 10, 10, 0};
  ops()->RenderPolys(d_, mdMAT_FLATSHADE, const_cast<REAL*>(tilted), 4, 1, nullptr);
  UINT32 shaded = 0;
  std::memcpy(&shaded, d_->batch + 16, 4);
  EXPECT_LT(shaded & 0xFF, 50u);
  EXPECT_GT(shaded & 0xFF, 0u);
  ops()->RenderPolys(d_, mdMAT_TRANSSHADE, const_cast<REAL*>(tilted), 4, 1, nullptr);
  UINT32 plain = 0;
  std::memcpy(&plain, d_->batch + 16, 4);
  EXPECT_EQ(plain, 0xC86432u);
}

// A corner carries its position, its attributes and a closing weight: a
// list whose vertices would pass 16 values is not drawn.
TEST_F(D3DDraw_, AListPastSixteenValuesIsNotDrawn) {
  for (INT32 attrs : {12, 13}) {
    SCOPED_TRACE(attrs);
    std::vector<REAL> corners;
    Triangle(&corners, 0, 0, 0);
    rnPolyList* list = MakeList(corners, 1, nullptr, nullptr, attrs);
    platform::DirectDrawTraceStart();
    ops()->RenderPolyList(d_, mdMAT_FLATSHADE, list);
    EXPECT_EQ(Draws(TakeLines({})).size(), attrs == 12 ? 1u : 0u);
  }
}

}  // namespace d3d_draw_test

namespace d3d_draw_test {

// The corner sprite of a 64 x 32 map on a 640 x 480 view is centred at
// (604, 444): 4 pixels from the right edge and 20 from the bottom.
TEST_F(D3DDraw_, TheCornerSpriteSitsAtTheViewsCorner) {
  rnTexMap* map = NewMap(0, 64, 32, 0x00FF0000);
  ops()->ClearDisplay(d_);
  ops()->RenderSprite(d_, map, nullptr, kDxCornerSprite);
  device()->EndScene();
  std::vector<UINT32> pixels;
  UINT32 w = 0, h = 0;
  ASSERT_TRUE(platform::DirectDrawSurfacePixels(d_->screen->backBuffer, &pixels, &w, &h));
  ASSERT_EQ(w, static_cast<UINT32>(kWidth));
  const auto red = [&](INT32 x, INT32 y) {
    return (pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF) == 0xFF0000;
  };
  EXPECT_TRUE(red(604, 444));
  EXPECT_TRUE(red(573, 429));
  EXPECT_TRUE(red(634, 458));
  EXPECT_FALSE(red(570, 444));
  EXPECT_FALSE(red(637, 444));
  EXPECT_FALSE(red(604, 426));
  EXPECT_FALSE(red(604, 461));
  EXPECT_EQ(ops()->GetPolyCount(d_), 2);
  ASSERT_EQ(device()->BeginScene(), D3D_OK);
}

}  // namespace d3d_draw_test

namespace d3d_draw_test {

// A routine that keeps what it is handed.
std::vector<std::vector<REAL>> g_handed;
HRESULT KeepTriangle(Dx*, const REAL* a, const REAL* b, const REAL* c, INT32 size) {
  if (a)
    for (const REAL* v : {a, b, c}) g_handed.emplace_back(v, v + size);
  return 0;
}

// The pipeline before the batch: in light mode (a first map with a bump or
// shade map) triangles are clipped at the hither and to the view, and
// culled in software; otherwise they reach the routine whole. Texture
// coordinates carried through clipping come back undivided.
TEST_F(D3DDraw_, SubmitTriangleClipsAndCullsInLightMode) {
  rnTexMap* bump = NewMap(txHasBump);
  struct Case {
    const char* what;
    bool light;
    INT32 cull;
    REAL corners[3][3];
    INT32 answer;
    size_t triangles;
  } cases[] = {
      {"inside", true, D3DCULL_NONE, {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}}, 1, 1},
      {"across the left edge", true, D3DCULL_NONE, {{-400, -10, 0}, {10, -10, 0}, {0, 10, 0}}, 1, 2},
      {"across the left edge, not lit",
       false,
       D3DCULL_NONE,
       {{-400, -10, 0}, {10, -10, 0}, {0, 10, 0}},
       1,
       1},
      {"before the hither", true, D3DCULL_NONE, {{-10, -10, -490}, {10, -10, -490}, {0, 10, -490}}, 0, 0},
      {"across the hither", true, D3DCULL_NONE, {{-10, -10, -490}, {10, -10, 0}, {0, 10, 0}}, 1, 2},
      // Counter-clockwise on the screen (y downwards).
      {"counter-clockwise culled", true, D3DCULL_CCW, {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}}, 0, 0},
      {"clockwise culling keeps it", true, D3DCULL_CW, {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}}, 1, 1},
      {"culling left to Direct3D", false, D3DCULL_CCW, {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rnTexMap* const maps[3] = {c.light ? bump : nullptr, nullptr, nullptr};
    D3DDraw::SelectTriangleRoutine(d_, mdMAT_MAP, maps, c.cull);
    d_->state |= dxsDivideCoords;
    REAL v[3][6];
    for (INT32 k = 0; k < 3; ++k) {
      std::copy_n(c.corners[k], 3, v[k]);
      v[k][3] = 0.25f;  // u, v
      v[k][4] = 0.75f;
      v[k][5] = 0;
    }
    g_handed.clear();
    EXPECT_EQ(D3DDraw::SubmitTriangle(d_, KeepTriangle, v[0], v[1], v[2], 6), c.answer);
    ASSERT_EQ(g_handed.size(), 3 * c.triangles);
    for (const std::vector<REAL>& p : g_handed) {
      if (c.light) {
        EXPECT_GE(p[0], 0.0f);
        EXPECT_LE(p[0], kWidth - 0.1f + 1e-3f);
        EXPECT_GE(p[2], 0.0f);
      }
      EXPECT_NEAR(p[3], 0.25f, 1e-5f);
      EXPECT_NEAR(p[4], 0.75f, 1e-5f);
      EXPECT_GT(p[5], 0.0f);  // the weight
    }
  }
  d_->state &= ~static_cast<UINT32>(dxsDivideCoords);
}

// Projection: x and y about the centre scaled by d / (d + z), depth 0 at
// the hither and 1 at the yon, the weight d / (d + z); the jitter moves
// batched vertices only.
TEST_F(D3DDraw_, VerticesAreProjectedAndJittered) {
  const REAL d = d_->viewDistance, h = d_->hither, f = d_->yon;
  const REAL src[4] = {100, 50, 500, 0};
  REAL out[4];
  D3DDraw::ProjectVertex(d_, src, out, 4);
  EXPECT_FLOAT_EQ(out[0], 320 + 50);
  EXPECT_FLOAT_EQ(out[1], 240 - 25);
  EXPECT_NEAR(out[2], 0.5f * (500 - h) * (d + f) / ((f - h) * d), 1e-6f);
  EXPECT_FLOAT_EQ(out[3], 0.5f);
  const REAL atHither[4] = {0, 0, h, 0}, atYon[4] = {0, 0, f, 0};
  D3DDraw::ProjectVertex(d_, atHither, out, 4);
  EXPECT_NEAR(out[2], 0.0f, 1e-6f);
  D3DDraw::ProjectVertex(d_, atYon, out, 4);
  EXPECT_NEAR(out[2], 1.0f, 1e-5f);
  d_->jitter[0] = 0.5625f;
  d_->jitter[1] = -0.5625f;
  const REAL projected[6] = {10, 20, 0.5f, 7, 8, 0.25f};
  REAL batched[4];
  D3DDraw::BatchVertex(d_, projected, batched, 6);
  EXPECT_FLOAT_EQ(batched[0], 10.5625f);
  EXPECT_FLOAT_EQ(batched[1], 19.4375f);
  EXPECT_FLOAT_EQ(batched[2], 0.5f);
  EXPECT_FLOAT_EQ(batched[3], 0.25f);
  d_->jitter[0] = d_->jitter[1] = 0;
}

}  // namespace d3d_draw_test

namespace d3d_draw_test {

// A list's filter bits ask for filters; what the device cannot do falls
// back: trilinear to bilinear without linear mip filtering, anisotropic to
// trilinear or bilinear without anisotropy.
TEST_F(D3DDraw_, FilterBitsFallBackToWhatTheDeviceCan) {
  constexpr UINT32 P = rlFlags_TEXFILTER_POINT, B = rlFlags_TEXFILTER_BILINEAR,
                   T = rlFlags_TEXFILTER_TRILINEAR, A = rlFlags_TEXFILTER_ANISOTROPIC;
  struct Case {
    UINT32 bits;
    BOOL linearMip, anisotropy;
    UINT32 flags;
  } cases[] = {
      {0, 1, 1, 0}, {1, 1, 1, P}, {2, 1, 1, B}, {4, 1, 1, T},     {4, 0, 1, B},
      {8, 1, 1, A}, {8, 1, 0, T}, {8, 0, 0, B}, {5, 0, 0, P | B},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    d_->linearMip = c.linearMip;
    d_->anisotropy = c.anisotropy;
    d_->renderFlags |= P | B | T | A;
    std::vector<REAL> corners;
    Triangle(&corners, 0, 0, 0);
    rnPolyList* list = MakeList(corners, 1);
    list->filter = c.bits;
    ops()->RenderPolyList(d_, mdMAT_FLATSHADE, list);
    EXPECT_EQ(d_->renderFlags & (P | B | T | A), c.flags);
  }
  // Loose triangles: the flags set are granted the same way.
  d_->linearMip = FALSE;
  d_->anisotropy = FALSE;
  d_->renderFlags = (d_->renderFlags & ~(P | B | T | A)) | A;
  std::vector<REAL> corners;
  Triangle(&corners, 0, 0, 0);
  ops()->RenderPolys(d_, mdMAT_FLATSHADE, corners.data(), 8, 1, nullptr);
  EXPECT_EQ(d_->renderFlags & (P | B | T | A), B);
}

}  // namespace d3d_draw_test
