// The OpenGL device's drawing through the platform's call recorder and on
// Mesa: batches flushed at 1023 triangles, two-sided lists drawn once per
// sense, the outline pass, the routine table by style, the passes of the
// two-texture routine's choices, and the corner sprite.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/openglrender/OpenGLRenderBatch.h"
#include "components/openglrender/OpenGLRenderDevice.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/uArray.h"
#include "core/render/rnPolyList.h"
#include "core/texture/rnTexMap.h"
#include "platform/win/Gl.h"
#include "platform/win/User.h"
#include "platform/win/Wgl.h"
#include "support/EngineProbes.h"
#include "tests/components/GlTestDevice.h"

namespace {

using D = OpenGLRenderDevice;

// The state a draw was made in.
struct Pass {
  GLenum source, destination;  // 0, 0 with blending off
  GLenum depth;
  INT32 unit;  // the active unit, 0 or 1
  bool operator==(const Pass& o) const {
    return source == o.source && destination == o.destination && depth == o.depth && unit == o.unit;
  }
};
// One draw as the recorder saw it.
struct Draw : Pass {
  INT32 vertices;
};

std::string Describe(const std::vector<Pass>& passes) {
  std::string s;
  for (const Pass& p : passes)
    s += "[blend " + std::to_string(p.source) + "/" + std::to_string(p.destination) + " depth " +
         std::to_string(p.depth) + " unit " + std::to_string(p.unit) + "] ";
  return s;
}

// The draws of a record with the blend factors, depth function and active
// unit each was made with.
std::vector<Draw> PassesOf(const std::vector<platform::GlCall>& calls) {
  std::vector<Draw> out;
  bool blend = false;
  GLenum source = GL_ONE, destination = GL_ZERO, depth = GL_LEQUAL;
  INT32 unit = 0;
  for (const platform::GlCall& c : calls) {
    if (c.name == "glEnable" && c.args[0] == GL_BLEND) blend = true;
    if (c.name == "glDisable" && c.args[0] == GL_BLEND) blend = false;
    if (c.name == "glBlendFunc") {
      source = static_cast<GLenum>(c.args[0]);
      destination = static_cast<GLenum>(c.args[1]);
    }
    if (c.name == "glDepthFunc") depth = static_cast<GLenum>(c.args[0]);
    if (c.name == "glActiveTextureARB") unit = static_cast<INT32>(c.args[0]) - GL_TEXTURE0_ARB;
    if (c.name == "glDrawArrays")
      out.push_back(
          Draw{{blend ? source : 0, blend ? destination : 0, depth, unit}, static_cast<INT32>(c.args[2])});
  }
  return out;
}

INT32 Count(const std::vector<platform::GlCall>& calls, const char* name) {
  INT32 n = 0;
  for (const platform::GlCall& c : calls) n += c.name == name;
  return n;
}

// A device of the test program's own copy of the OpenGL device's code on a
// 640 x 480 window, a perspective view at distance 500.
class OpenGLDraw : public testing::Test {
 protected:
  static constexpr INT32 kWidth = 640, kHeight = 480;

  void SetUp() override {
    std::string why;
    if (!platform::WglAvailable(&why)) GTEST_SKIP() << "no OpenGL here: " << why;
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    spClassTable* classes = host_->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    pool_ = host_->pool;
    hwnd_ = gltest::NewWindow(kWidth, kHeight);
    ASSERT_NE(hwnd_, 0u);
    UINT32 initResult = ~0u;
    d_ = gltest::NewDevice(pool_, hwnd_, kWidth, kHeight, &initResult);
    ASSERT_EQ(initResult, 0u);
    d_->Ops()->SetViewProject(d_, FALSE, 500.0f);
    d_->Ops()->SetViewYon(d_, 10000.0f);
    d_->lineColor = ctColor{255, 255, 255, 255};
  }
  void TearDown() override {
    if (!host_) return;
    platform::GlRecordStop();
    for (uArray* a : arrays_) a->vtbl->Release(a);
    for (rnTexMap* m : maps_) m->vtbl->Release(m);
    if (d_) d_->vtbl->Release(d_);
    if (hwnd_) DestroyWindow(hwnd_);
    host_->vtbl->Release(host_);
  }
  const rnRenderMethods* ops() const { return d_->Ops(); }

  // A 32-bit 8 x 8 map with the flags; maps whose flags need one get an
  // alpha plane of 255.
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

  // A poly list of the triangles (three corners of three floats each, view
  // space) in the object buffer, with u, v per corner.
  rnPolyList* MakeList(const std::vector<REAL>& corners, INT32 cull, rnTexMap* map0 = nullptr,
                       rnTexMap* map1 = nullptr) {
    const UINT32 np = static_cast<UINT32>(corners.size() / 9), nv = 3 * np;
    ops()->BeginSortGroup(d_);
    const UINT32 offset = ops()->AllocPolylist(d_, np, nv, 0);
    auto* list = reinterpret_cast<rnPolyList*>(ops()->GetObjPtr(d_, offset));
    std::memcpy(list->Positions(), corners.data(), corners.size() * sizeof(REAL));
    uArray* tris = NewArray(uArrayClassDesc(), pool_, 4, 12, static_cast<INT32>(np));
    auto* t = static_cast<INT32*>(tris->Ops()->GetElemPtr(tris, 0));
    for (UINT32 i = 0; i < nv; ++i) t[i] = static_cast<INT32>(3 * i);
    uArray* attrs = NewArray(uArrayClassDesc(), pool_, 4, 4, static_cast<INT32>(2 * nv));
    auto* a = static_cast<REAL*>(attrs->Ops()->GetElemPtr(attrs, 0));
    for (UINT32 i = 0; i < nv; ++i) {
      a[2 * i] = (i % 3) == 1 ? 1.0f : 0.0f;
      a[2 * i + 1] = (i % 3) == 2 ? 1.0f : 0.0f;
    }
    arrays_.push_back(tris);
    arrays_.push_back(attrs);
    list->triangles = tris;
    list->attrs = attrs;
    list->numAttrs = 2;
    list->cull = cull;
    list->map0 = map0;
    list->map1 = map1;
    return list;
  }

  // A triangle around (x, y) at depth z, wound so that its screen area is
  // positive (or negative when `flip`).
  static void Triangle(std::vector<REAL>* out, REAL x, REAL y, REAL z, bool flip) {
    const REAL a[3] = {x - 10, y - 10, z}, b[3] = {x + 10, y - 10, z}, c[3] = {x, y + 10, z};
    const REAL* order[3] = {a, flip ? c : b, flip ? b : c};
    for (const REAL* p : order) out->insert(out->end(), p, p + 3);
  }

  spInstance* host_ = nullptr;
  HWND hwnd_ = 0;
  Pool* pool_ = nullptr;
  D* d_ = nullptr;
  std::vector<rnTexMap*> maps_;
  std::vector<uArray*> arrays_;
};

TEST_F(OpenGLDraw, ABatchFlushesAt1023Triangles) {
  std::vector<REAL> floats;
  for (INT32 i = 0; i < 2500; ++i) Triangle(&floats, static_cast<REAL>(i % 50) * 10 - 250, 0, 0, false);
  ops()->ResetPolyCount(d_);
  platform::GlRecordStart();
  ops()->RenderPolys(d_, mdMAT_FLATSHADE, floats.data(), 3, 2500, nullptr);
  const std::vector<Draw> passes = PassesOf(platform::GlRecordTake());
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_EQ(passes[0].vertices, 3 * 1023);
  EXPECT_EQ(passes[1].vertices, 3 * 1023);
  EXPECT_EQ(passes[2].vertices, 3 * 454);
  EXPECT_EQ(ops()->GetPolyCount(d_), 2500);
}

// Two triangles wound opposite ways: each sense keeps one of them.
TEST_F(OpenGLDraw, ATwoSidedListIsDrawnOncePerSense) {
  std::vector<REAL> corners;
  Triangle(&corners, -100, 0, 0, false);
  Triangle(&corners, 100, 0, 0, true);
  struct Case {
    INT32 cull;
    size_t draws;
  } cases[] = {{0, 2}, {2, 2}, {1, 1}, {-1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cull);
    rnPolyList* list = MakeList(corners, c.cull);
    platform::GlRecordStart();
    ops()->RenderPolyList(d_, mdMAT_FLATSHADE, list);
    const std::vector<Draw> passes = PassesOf(platform::GlRecordTake());
    ASSERT_EQ(passes.size(), c.draws);
    for (const Draw& p : passes) EXPECT_EQ(p.vertices, 3);
  }
}

// The outline pass: the batch drawn four times, shifted, with depth
// function less; not for the wireframe, mask and sphere-mask styles.
TEST_F(OpenGLDraw, TheOutlinePassSkipsWireframeMaskAndSphereMaskStyles) {
  std::vector<REAL> corners;
  Triangle(&corners, 0, 0, 0, false);
  rnTexMap* map0 = NewMap(0);
  rnTexMap* map1 = NewMap(0);
  struct Case {
    INT32 style;
    bool outlined;
  } cases[] = {{mdMAT_MAP, true},        {mdMAT_FLATSHADE, true},        {mdMAT_WIREFRAME, false},
               {mdMAT_MASK_MAP, false},  {mdMAT_MASK_PROJ, false},       {mdMAT_SPHERE_MASK_MAP, false},
               {mdMAT_SPHERE_MAP, true}, {mdMAT_SPHERE_MASK_PROJ, false}};
  ops()->SetRenderFlag(d_, rlFlags_OUTLINE, TRUE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    rnPolyList* list = MakeList(corners, 0, map0, map1);
    platform::GlRecordStart();
    ops()->RenderPolyList(d_, c.style, list);
    const std::vector<platform::GlCall> calls = platform::GlRecordTake();
    EXPECT_EQ(Count(calls, "glTranslatef"), c.outlined ? 4 : 0);
    bool less = false;
    for (const platform::GlCall& call : calls) less |= call.name == "glDepthFunc" && call.args[0] == GL_LESS;
    EXPECT_EQ(less, c.outlined);
    EXPECT_TRUE(ops()->GetRenderFlag(d_, rlFlags_OUTLINE));
  }
}

// The routine table: sphere styles without map 1 draw as style - 16,
// styles above 20 draw nothing.
TEST_F(OpenGLDraw, TheRoutineOfAStyle) {
  struct Case {
    INT32 style;
    bool map1;
    GlRoutine routine;
  } cases[] = {
      {mdMAT_FLATSHADE, false, kGlColorRoutine},
      {mdMAT_ORIENTSHADE, false, kGlColorRoutine},
      {mdMAT_MAP, false, kGlTextureRoutine},
      {mdMAT_MASK_PROJ, false, kGlTextureRoutine},
      {mdMAT_WIREFRAME, false, kGlWireframeRoutine},
      {mdMAT_UNUSED1, false, kGlOutlineRoutine},
      {mdMAT_UNUSED2, false, kGlColorRoutine},
      {mdMAT_VIZ_SHADE, false, kGlColorRoutine},
      {mdMAT_SPHERE_FLATSHADE, true, kGlSphereColorRoutine},
      {mdMAT_SPHERE_FLATSHADE, false, kGlColorRoutine},
      {mdMAT_SPHERE_MAP, true, kGlTwoTextureRoutine},
      {mdMAT_SPHERE_MAP, false, kGlTextureRoutine},
      {mdMAT_SPHERE_MASK_PROJ, false, kGlTextureRoutine},
      {mdMAT_SPHERE_MASK_PROJ, true, kGlTwoTextureRoutine},
      {21, true, kGlNoRoutine},
      {31, false, kGlNoRoutine},
      {mdMAT_MAP | mdMAT_BACK_CULL, false, kGlTextureRoutine},
  };
  for (const Case& c : cases) EXPECT_EQ(GlRoutineOf(c.style, c.map1), c.routine) << c.style << " " << c.map1;

  // Drawn: style 17 without map 1 draws map 0 with four coordinates, style
  // 16 without it draws colours, style 21 nothing.
  std::vector<REAL> floats;
  Triangle(&floats, 0, 0, 0, false);
  std::vector<REAL> withUv;
  for (INT32 v = 0; v < 3; ++v) {
    withUv.insert(withUv.end(), floats.begin() + 3 * v, floats.begin() + 3 * v + 3);
    withUv.push_back(0.5f);
    withUv.push_back(0.5f);
  }
  ptr32<rnTexMap> maps[2] = {NewMap(0), nullptr};
  platform::GlRecordStart();
  ops()->RenderPolys(d_, mdMAT_SPHERE_MAP, withUv.data(), 5, 1, maps);
  std::vector<platform::GlCall> calls = platform::GlRecordTake();
  EXPECT_EQ(PassesOf(calls).size(), 1u);
  bool fourCoords = false;
  for (const platform::GlCall& c : calls) fourCoords |= c.name == "glTexCoordPointer" && c.args[0] == 4;
  EXPECT_TRUE(fourCoords);
  ops()->RenderPolys(d_, mdMAT_SPHERE_FLATSHADE, withUv.data(), 5, 1, maps);
  calls = platform::GlRecordTake();
  EXPECT_EQ(PassesOf(calls).size(), 1u);
  EXPECT_EQ(Count(calls, "glColorPointer"), 1);
  ops()->ResetPolyCount(d_);
  ops()->RenderPolys(d_, 21, withUv.data(), 5, 1, maps);
  EXPECT_EQ(PassesOf(platform::GlRecordTake()).size(), 0u);
  EXPECT_EQ(ops()->GetPolyCount(d_), 0);
}

// The two-texture routine's choice and its passes, by the maps' flags and
// whether combine is there.
TEST_F(OpenGLDraw, TwoTextureChoicesDrawTheirPasses) {
  const bool combineHere = d_->envCombine;
  constexpr GLenum SA = GL_SRC_ALPHA, ISA = GL_ONE_MINUS_SRC_ALPHA, DC = GL_DST_COLOR, SC = GL_SRC_COLOR;
  constexpr GLenum LE = GL_LEQUAL, EQ = GL_EQUAL;
  struct Case {
    const char* name;
    UINT8 flags0, flags1;
    bool combine;
    INT32 style;
    GlTwoTextureChoice choice;
    std::vector<Pass> passes;
  };
  const Case cases[] = {
      {"alpha-comp map 0 combined",
       txHasAlphaComp,
       0,
       true,
       mdMAT_SPHERE_MAP,
       kGlTwoTextureCombine,
       {{SA, ISA, LE, 1}}},
      {"alpha-comp map 0 masked, combined",
       txHasAlphaComp,
       0,
       true,
       mdMAT_SPHERE_MASK_MAP,
       kGlTwoTextureCombine,
       {{GL_ZERO, GL_ONE, LE, 0}, {SA, ISA, EQ, 1}}},
      {"alpha-comp map 0 in passes",
       txHasAlphaComp,
       0,
       false,
       mdMAT_SPHERE_MAP,
       kGlTwoTexturePasses,
       {{SA, ISA, LE, 0}, {DC, SC, EQ, 0}}},
      {"alpha-tint map 0 in passes",
       txHasAlphaTint,
       0,
       true,
       mdMAT_SPHERE_MAP,
       kGlTwoTexturePasses,
       {{DC, GL_ZERO, LE, 0}, {SA, ISA, EQ, 0}, {DC, SC, EQ, 0}}},
      {"masked alpha-comp map 0 in passes",
       txHasAlphaComp,
       0,
       false,
       mdMAT_SPHERE_MASK_MAP,
       kGlTwoTexturePasses,
       {{GL_ZERO, GL_ONE, LE, 0}, {SA, ISA, EQ, 0}, {DC, SC, EQ, 0}}},
      {"plain maps in passes",
       0,
       0,
       true,
       mdMAT_SPHERE_MAP,
       kGlTwoTexturePasses,
       {{0, 0, LE, 0}, {DC, SC, EQ, 0}}},
      {"shade map under alpha-comp map 1, combined",
       txHasShadeMap,
       txHasAlphaComp,
       true,
       mdMAT_SPHERE_MAP,
       kGlCompositeCombine,
       {{SA, ISA, LE, 1}}},
      {"shade map under alpha-comp map 1",
       txHasShadeMap,
       txHasAlphaComp,
       false,
       mdMAT_SPHERE_MAP,
       kGlComposite,
       {{SA, ISA, LE, 0}, {DC, GL_ZERO, LE, 0}}},
      {"shade map under alpha-tinted map 1",
       txHasShadeMap,
       txHasAlphaComp | txHasAlphaTint,
       false,
       mdMAT_SPHERE_MAP,
       kGlComposite,
       {{SA, ISA, LE, 0}, {SA, SC, LE, 0}, {DC, GL_ZERO, LE, 0}}},
      {"bump map", txHasBump, 0, true, mdMAT_SPHERE_MAP, kGlComposite, {{0, 0, LE, 0}, {DC, SC, LE, 0}}},
      {"bump map under alpha-comp map 1",
       txHasBump,
       txHasAlphaComp,
       true,
       mdMAT_SPHERE_MAP,
       kGlComposite,
       {{0, 0, LE, 0}, {DC, SC, LE, 0}}},
      {"shade map under a plain map 1",
       txHasShadeMap,
       0,
       true,
       mdMAT_SPHERE_MAP,
       kGlComposite,
       {{0, 0, LE, 0}, {DC, SC, LE, 0}}},
  };
  std::vector<REAL> floats;
  for (INT32 v = 0; v < 3; ++v) {
    const REAL p[7] = {v == 1 ? 20.0f : 0.0f, v == 2 ? 20.0f : 0.0f, 0.0f, 0.1f * v, 0.2f * v, 0.3f, 0.4f};
    floats.insert(floats.end(), p, p + 7);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.combine && !combineHere) continue;
    d_->envCombine = c.combine ? TRUE : FALSE;
    ptr32<rnTexMap> maps[2] = {NewMap(c.flags0), NewMap(c.flags1)};
    EXPECT_EQ(GlTwoTextureChoiceOf(d_, maps[0], maps[1]), c.choice);
    platform::GlRecordStart();
    ops()->RenderPolys(d_, c.style, floats.data(), 7, 1, maps);
    const std::vector<Draw> draws = PassesOf(platform::GlRecordTake());
    const std::vector<Pass> passes(draws.begin(), draws.end());
    EXPECT_EQ(passes, c.passes) << Describe(passes);
    EXPECT_EQ(d_->batchCopy.get(), nullptr) << "the pool copy of the batch is gone";
    // Every flush ends with the depth function less-or-equal, unit 0 active.
    GLint depth = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depth);
    EXPECT_EQ(depth, static_cast<GLint>(GL_LEQUAL));
  }
  d_->envCombine = combineHere ? TRUE : FALSE;
  // Without both maps the routine draws nothing.
  ptr32<rnTexMap> none[2] = {nullptr, NewMap(0)};
  platform::GlRecordStart();
  ops()->RenderPolys(d_, mdMAT_SPHERE_MAP, floats.data(), 7, 1, none);
  EXPECT_EQ(PassesOf(platform::GlRecordTake()).size(), 0u);
}

// The corner sprite: a 64 x 32 quad centred at (604, 444) of a 640 x 480
// view at depth 0.001, over everything drawn before it, alpha-tested (its
// black texels leave the frame alone).
TEST_F(OpenGLDraw, TheCornerSpriteSitsOverEverything) {
  // A near white wall over the whole view.
  const REAL wall[9] = {-2000, -2000, -400, 2000, -2000, -400, 0, 4000, -400};
  d_->lineColor = ctColor{255, 255, 255, 255};
  ops()->ClearDisplay(d_);
  ops()->RenderPolys(d_, mdMAT_UNUSED3, const_cast<REAL*>(wall), 3, 1, nullptr);
  rnTexMap* map = NewMap(0, 64, 32, 0x000000FF);
  // Column 0 black: keyed out.
  for (INT32 y = 0; y < 32; ++y) std::memset(map->Data() + y * map->txRowBytes, 0, 4);
  platform::GlRecordStart();
  ops()->RenderSprite(d_, map, nullptr, kGlCornerSprite);
  const std::vector<platform::GlCall> calls = platform::GlRecordTake();
  bool tested = false;
  for (const platform::GlCall& c : calls)
    tested |= c.name == "glAlphaFunc" && c.args[0] == GL_GREATER && c.args[1] == 0;
  EXPECT_TRUE(tested);
  std::vector<UINT8> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // (x, y) with y from the top.
  auto pixel = [&](INT32 x, INT32 y) {
    const UINT8* p = &rgba[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];
    return static_cast<UINT32>(p[0]) << 16 | p[1] << 8 | p[2];
  };
  const INT32 left = 604 - 32, right = 604 + 32, top = 444 - 16, bottom = 444 + 16;
  EXPECT_EQ(pixel(left + 1, top + 1), 0x0000FFu);
  EXPECT_EQ(pixel(right - 1, bottom - 1), 0x0000FFu);
  EXPECT_EQ(pixel(604, 444), 0x0000FFu);
  EXPECT_EQ(pixel(left - 1, 444), 0xFFFFFFu);
  EXPECT_EQ(pixel(right + 1, 444), 0xFFFFFFu);
  EXPECT_EQ(pixel(604, top - 1), 0xFFFFFFu);
  EXPECT_EQ(pixel(604, bottom + 1), 0xFFFFFFu);
  // The keyed column shows the wall.
  EXPECT_EQ(pixel(left, 444), 0xFFFFFFu);

  // The sentinel as the point's first word places it alike.
  ops()->ClearDisplay(d_);
  UINT32 sentinel[3] = {0x7F7F7F7Fu, 0, 0};
  REAL point[3];
  std::memcpy(point, sentinel, sizeof point);
  ops()->RenderSprite(d_, map, point, 0);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  EXPECT_EQ(pixel(604, 444), 0x0000FFu);
  EXPECT_EQ(pixel(left - 1, 444), 0x000000u);
}

// A sprite of a map with alpha is drawn twice: multiplied, then blended by
// its alpha; a map without alpha once, unblended. Two triangles are counted.
TEST_F(OpenGLDraw, ASpriteOfAnAlphaMapDrawsTwoBlendPasses) {
  const REAL point[3] = {0, 0, 0};
  struct Case {
    UINT8 flags;
    std::vector<Pass> passes;
  } cases[] = {
      {txHasAlphaComp,
       {{GL_DST_COLOR, GL_ZERO, GL_LEQUAL, 0}, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_LEQUAL, 0}}},
      {0, {{0, 0, GL_LEQUAL, 0}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flags));
    rnTexMap* map = NewMap(c.flags, 16, 16);
    ops()->ResetPolyCount(d_);
    platform::GlRecordStart();
    ops()->RenderSprite(d_, map, point, 0);
    const std::vector<Draw> draws = PassesOf(platform::GlRecordTake());
    const std::vector<Pass> passes(draws.begin(), draws.end());
    EXPECT_EQ(passes, c.passes) << Describe(passes);
    for (const Draw& d : draws) EXPECT_EQ(d.vertices, 4);
    EXPECT_EQ(ops()->GetPolyCount(d_), 2);
  }
}

// Mend: a list whose corners carry more floats than a batched vertex holds
// is not drawn; one that fits is.
TEST_F(OpenGLDraw, AListWithTooManyAttributesIsNotDrawn) {
  std::vector<REAL> corners;
  Triangle(&corners, 0, 0, 0, false);
  for (INT32 attrs : {2, 6, 7, 12}) {
    SCOPED_TRACE(attrs);
    rnPolyList* list = MakeList(corners, 0);
    uArray* wide = NewArray(uArrayClassDesc(), pool_, 4, 4, 3 * attrs);
    arrays_.push_back(wide);
    list->attrs = wide;
    list->numAttrs = attrs;
    platform::GlRecordStart();
    ops()->RenderPolyList(d_, mdMAT_MAP, list);
    EXPECT_EQ(PassesOf(platform::GlRecordTake()).size(), attrs <= 6 ? 1u : 0u);
  }
}

// Mend: a pool copy of the batch that an engine error left behind (the
// frame ended inside a flush) goes at the next begin, and with the device.
TEST_F(OpenGLDraw, ABatchCopyLeftByAnEndedFrameIsFreed) {
  mmSys* mm = host_->GetMmSys();
  const INT32 before = LiveBlockCount(mm);
  d_->batchCopy = static_cast<UINT8*>(pool_->vtbl->Alloc(pool_, kGlBatchBytes, 0));
  ASSERT_NE(d_->batchCopy.get(), nullptr);
  EXPECT_EQ(LiveBlockCount(mm), before + 1);
  std::vector<REAL> floats;
  Triangle(&floats, 0, 0, 0, false);
  ops()->RenderPolys(d_, mdMAT_FLATSHADE, floats.data(), 3, 1, nullptr);
  EXPECT_EQ(d_->batchCopy.get(), nullptr);
  EXPECT_EQ(LiveBlockCount(mm), before);
  d_->batchCopy = static_cast<UINT8*>(pool_->vtbl->Alloc(pool_, kGlBatchBytes, 0));
  EXPECT_EQ(d_->vtbl->Release(d_), 0u);
  d_ = nullptr;
  EXPECT_LT(LiveBlockCount(mm), before);
}

}  // namespace
