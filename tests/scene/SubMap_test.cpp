// SubMap: the class as registered (size, offsets, identifier, 108 slots, the
// layout record); the patch's place in the parent mesh's texture (cut at the
// right edge, shortened at the left and top, saturated sums); block and
// masked copies with their alpha bytes; the copy only when the patch moved
// or switched maps, with txUpdate and the device binding; everything that
// copies nothing; reading the region back; Inval handed to the parent.
#include "core/scene/meshes/SubMap.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "PolyTestKit.h"
#include "core/scene/geometry/Box.h"
#include "core/texture/rnTexMap.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestMatrices.h"
#include "support/TreeKit.h"

namespace {

constexpr UINT32 kSubMapTestFill = 0x11111111u;  // the parent texture before any patch
constexpr UINT8 kSubMapTestAlphaFill = 0x22;

// The parent's Inval calls, by the geometry asked.
std::vector<Geometry*> g_subMapInvals;

void SubMapTestRecInval(Geometry* self, const fxMat4*, rnRender*) { g_subMapInvals.push_back(self); }

spClass* SubMapTestRecGeomClass() {
  static spClass* cls = [] {
    GeometryMethods t = *Geometry::Methods();
    t.Inval = SubMapTestRecInval;
    spClass* c =
        spClass::Create(MakeStaticTable(t), "SubMapTestRecGeom", "Geometry", sizeof(Geometry), nullptr);
    c->superClass = GeometryClass();
    return c;
  }();
  return cls;
}

// A mesh wearing a 64 x 64 texture, with patches under it.
class SubMapTest : public PolyDeviceFixture {
 protected:
  void SetUp() override {
    SetUpWith({BoxClass(), SubMapClass()});
    g_subMapInvals.clear();
    mesh_ = NewPoly();
    texture_ = Map(64, 64, 32, kSubMapTestFill);
    GiveMaps(mesh_, {texture_});
  }

  // A w x h map of `bits` (16 or 32) with every pixel `fill`.
  rnTexMap* Map(INT32 w, INT32 h, INT32 bits, UINT32 fill) {
    rnTexMap* m = NewTexMap(pool_, w, h, bits);
    for (INT32 y = 0; y < h; ++y)
      for (INT32 x = 0; x < w; ++x) SetPixel(m, x, y, fill);
    return m;
  }
  // A 32-bit map whose pixel (x, y) is Numbered(tag, x, y).
  rnTexMap* NumberedMap(INT32 w, INT32 h, UINT32 tag = 0) {
    rnTexMap* m = NewTexMap(pool_, w, h, 32);
    for (INT32 y = 0; y < h; ++y)
      for (INT32 x = 0; x < w; ++x) SetPixel(m, x, y, Numbered(tag, x, y));
    return m;
  }
  static UINT32 Numbered(UINT32 tag, INT32 x, INT32 y) {
    return 0x00A00000u | (tag << 16) | static_cast<UINT32>(y << 8) | static_cast<UINT32>(x);
  }
  static UINT8* PixelAt(rnTexMap* m, INT32 x, INT32 y) {
    return m->Data() + y * m->txRowBytes + x * (m->txDepth / 8);
  }
  static UINT32 Pixel(rnTexMap* m, INT32 x, INT32 y) {
    UINT32 v = 0;
    std::memcpy(&v, PixelAt(m, x, y), static_cast<size_t>(m->txDepth / 8));
    return v;
  }
  static void SetPixel(rnTexMap* m, INT32 x, INT32 y, UINT32 v) {
    std::memcpy(PixelAt(m, x, y), &v, static_cast<size_t>(m->txDepth / 8));
  }
  // An alpha plane of `bytes` bytes (width x height for a good one), each `fill`.
  UINT8* GivePlane(rnTexMap* m, UINT32 bytes, UINT8 fill) {
    auto* plane = static_cast<UINT8*>(pool_->vtbl->Alloc(pool_, bytes, kTexAlphaPlaneTag));
    std::memset(plane, fill, bytes);
    m->txAlphaRef = plane;
    return plane;
  }

  // g's material: a new one holding the maps in order.
  void GiveMaps(Geometry* g, std::initializer_list<rnTexMap*> maps) {
    auto* m = static_cast<Material*>(NewObject(MaterialClass(), pool_));
    INT32 n = 0;
    for (rnTexMap* map : maps) m->Ops()->AttachMap(m, map, n++);
    g->Ops()->SetMaterial(g, m);
  }

  // A patch under parent with relCube x from x0 to x1 and y from y0 to y1,
  // moved to (tx, ty, 0), wearing src.
  SubMap* NewPatch(Geometry* parent, REAL x0, REAL y0, REAL x1, REAL y1, REAL tx, REAL ty,
                   rnTexMap* src = nullptr) {
    auto* s = NewNamedInTree<SubMap>(SubMapClass(), pool_, "Patch", parent);
    s->relCube = fxCubeBounds{x0, y0, 0, x1, y1, 0};
    fxMat4 at = TestTranslation(tx, ty, 0);
    s->Ops()->SetRelMat(s, &at);  // moved: the next render copies
    if (src) GiveMaps(s, {src});
    return s;
  }

  RenderArgs Args() {
    RenderArgs args{};
    args.size = sizeof(RenderArgs);
    args.renderH = rec_->device();
    args.viewMat = fxIdentityMat4;
    args.viewScale = 1;
    return args;
  }
  void Render(SubMap* s) {
    RenderArgs args = Args();
    s->Ops()->Render(s, &args);
  }
  // The maps the device was asked to bind, by address.
  std::vector<UINT32> Bound() const {
    std::vector<UINT32> out;
    for (const RecordedCall& c : rec_->Calls())
      if (c.name == "BindMap") out.push_back(c.args.at(0).word);
    return out;
  }
  INT32 BoundCount(const void* map) const {
    INT32 n = 0;
    for (UINT32 word : Bound()) n += word == Word(map);
    return n;
  }
  static UINT32 Word(const void* p) { return static_cast<UINT32>(reinterpret_cast<uintptr_t>(p)); }

  // The parent texture as copied: inside `cover` (left, top, right, bottom)
  // the source pixel at (sx, sy) + the offset from cover's corner, outside
  // the fill.
  void ExpectTexture(const INT32 cover[4], INT32 sx, INT32 sy, UINT32 tag = 0) {
    INT32 wrong = 0;
    for (INT32 y = 0; y < 64; ++y)
      for (INT32 x = 0; x < 64; ++x) {
        const bool in = x >= cover[0] && x < cover[2] && y >= cover[1] && y < cover[3];
        const UINT32 want = in ? Numbered(tag, sx + x - cover[0], sy + y - cover[1]) : kSubMapTestFill;
        if (Pixel(texture_, x, y) != want && wrong++ < 4)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << Pixel(texture_, x, y)
                        << " wanted " << want;
      }
    EXPECT_EQ(wrong, 0);
  }
  void ResetTexture() {
    for (INT32 y = 0; y < 64; ++y)
      for (INT32 x = 0; x < 64; ++x) SetPixel(texture_, x, y, kSubMapTestFill);
    texture_->SetFlags(0);
  }

  Poly* mesh_ = nullptr;
  rnTexMap* texture_ = nullptr;
};

TEST_F(SubMapTest, ClassAsRegistered) {
  spClass* cls = SubMapClass();
  EXPECT_STREQ(cls->className.get(), "SubMap");
  EXPECT_STREQ(cls->superName.get(), "Box");
  EXPECT_EQ(cls->instanceSize, 260u);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  EXPECT_EQ(offsetof(SubMap, hMaterial), 248u);
  EXPECT_EQ(offsetof(SubMap, renderStyle), 252u);
  EXPECT_EQ(offsetof(SubMap, lastTexture), 256u);
#pragma GCC diagnostic pop
  static constexpr GUID kGuid = {
      0xCC4BBE61, 0xA56D, 0x11D2, {0xAB, 0xA1, 0x00, 0xAA, 0x00, 0x68, 0xCF, 0x53}};
  ASSERT_NE(cls->guid.get(), nullptr);
  EXPECT_EQ(std::memcmp(cls->guid.get(), &kGuid, sizeof(GUID)), 0);
  EXPECT_EQ(static_cast<UINT32>(SubMapStyleVals::copy), 0u);
  EXPECT_EQ(static_cast<UINT32>(SubMapStyleVals::mask), 1u);

  // Box's 107 slots with four replaced, then GetParentTexture.
  UINT32 slots = 0;
  ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
  EXPECT_EQ(slots, 108u);
  EXPECT_STREQ(spSlotList<SubMapMethods>::Infos()[107].name, "GetParentTexture");
  const SubMapMethods* ops = SubMap::Methods();
  EXPECT_EQ(ops->Init, &SubMap::Init);
  EXPECT_EQ(ops->Render, &SubMap::Render);
  EXPECT_EQ(ops->GetMaterialRef, &SubMap::GetMaterialRef);
  EXPECT_EQ(ops->Inval, &SubMap::Inval);
  EXPECT_EQ(ops->Display, Box::Methods()->Display);
  EXPECT_EQ(ops->BuildNavLinks, Box::Methods()->BuildNavLinks);

  // The registry's row gives this descriptor.
  INT32 count = 0;
  const spClassEntry* rows = SceneClassList(&count);
  INT32 row = -1;
  for (INT32 i = 0; i < count; ++i)
    if (std::strcmp(rows[i].name, "SubMap") == 0) row = i;
  ASSERT_GE(row, 0);
  EXPECT_EQ(SceneClassDescriptor(row), cls);

  // The layout record: the material reference is the one reference field.
  auto* info = static_cast<spClassInfo*>(cls->hClassInfo.get());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->numMethods, 108);
  ASSERT_EQ(info->numHandleOffsets, 1);
  EXPECT_EQ(info->HandleOffsets()[0], ObjRefEntry(248));

  // A new patch: the geometry's start, its own fields 0, its material
  // reference the one GetMaterialRef answers.
  auto* s = static_cast<SubMap*>(NewObject(cls, pool_));
  EXPECT_EQ(s->hMaterial, 0);
  EXPECT_EQ(s->renderStyle, 0u);
  EXPECT_EQ(s->lastTexture, 0);
  EXPECT_EQ(std::memcmp(&s->relMat, &fxIdentityMat4, sizeof(fxMat4)), 0);
  EXPECT_EQ(s->Ops()->GetMaterialRef(s), &s->hMaterial);
}

// The patch rectangle from relCube and the translation, truncated towards
// zero; sums and differences of values from files saturate.
TEST_F(SubMapTest, PatchRectangle) {
  constexpr REAL kHuge = 1e30f;
  const REAL nan = std::numeric_limits<REAL>::quiet_NaN();
  struct {
    const char* what;
    REAL x0, y0, x1, y1, tx, ty;
    INT32 w, h, x, y;
  } const rows[] = {
      {"16 x 8 at (32, -40)", 0, 0, 16, 8, 32, -40, 16, 8, 32, 32},
      {"fractions truncate towards zero", -0.9f, 0.5f, 16.9f, 8.7f, 32.7f, -40.5f, 16, 8, 32, 32},
      {"box below the origin", 0, -8, 16, 0, 0, 0, 16, 8, 0, 0},
      {"huge box", -kHuge, -kHuge, kHuge, kHuge, 0, 0, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN + 1},
      {"huge translation", 0, 0, 16, 8, kHuge, -kHuge, 16, 8, INT32_MAX, INT32_MAX - 7},
      {"both huge", kHuge, kHuge, kHuge, kHuge, kHuge, kHuge, 0, 0, INT32_MAX, INT32_MIN},
      {"not a number", nan, 0, 16, nan, nan, nan, 16, 0, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    SubMap* s = NewPatch(mesh_, r.x0, r.y0, r.x1, r.y1, r.tx, r.ty);
    INT32 w, h, x, y;
    s->PatchSize(&w, &h);
    s->PatchCorner(&x, &y);
    EXPECT_EQ(w, r.w);
    EXPECT_EQ(h, r.h);
    EXPECT_EQ(x, r.x);
    EXPECT_EQ(y, r.y);
  }
}

// A 16 x 8 patch map copied into the 64 x 64 texture: the pixels covered and
// the source pixel at the cover's corner. A patch past the right or bottom
// edge is cut there; one past the left or top edge is shortened from its
// far side, so the source corner stays at (0, 0). The device binds the
// patch's map and the texture gets txUpdate, only when pixels were copied.
TEST_F(SubMapTest, PatchesTheParentsTextureAtItsPlace) {
  struct {
    const char* what;
    REAL tx, ty;
    INT32 cover[4];  // left, top, right, bottom; empty: nothing copied
    INT32 sx, sy;
  } const rows[] = {
      {"inside", 32, -40, {32, 32, 48, 40}, 0, 0},
      {"past the right edge", 56, -40, {56, 32, 64, 40}, 0, 0},
      {"past the bottom edge", 8, -68, {8, 60, 24, 64}, 0, 0},
      {"past the left edge", -4, -40, {0, 32, 12, 40}, 0, 0},
      {"past the top edge", 32, -4, {32, 0, 48, 4}, 0, 0},
      {"wholly outside", 100, -40, {0, 0, 0, 0}, 0, 0},
      {"huge translation", 1e30f, 1e30f, {0, 0, 0, 0}, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ResetTexture();
    rec_->ClearLog();
    rnTexMap* src = NumberedMap(16, 8);
    SubMap* s = NewPatch(mesh_, 0, 0, 16, 8, r.tx, r.ty, src);
    Render(s);
    ExpectTexture(r.cover, r.sx, r.sy);
    const bool copied = r.cover[2] > r.cover[0];
    EXPECT_EQ((texture_->Flags() & txUpdate) != 0, copied);
    EXPECT_EQ(Bound(), std::vector<UINT32>{Word(src)});
    EXPECT_EQ(s->lastTexture, 0);
    s->Ops()->Detach(s);
  }
}

// Masked copies skip opaque black in 32-bit maps and 0 in 16-bit maps; the
// alpha byte goes with each pixel written when both maps have a plane.
TEST_F(SubMapTest, MaskedCopySkipsTheMaskValue) {
  struct {
    INT32 bits;
    UINT32 mask, other, texture;
  } const rows[] = {
      {32, 0xFF000000u, 0x00000000u, kSubMapTestFill},
      {16, 0x0000u, 0x7C00u, 0x1111u},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.bits);
    rnTexMap* texture = Map(8, 4, r.bits, r.texture);
    Poly* mesh = NewPoly();
    GiveMaps(mesh, {texture});
    // Source: column 0 the mask value, column 1 another colour, the rest
    // numbered; alpha 0x80 + x.
    rnTexMap* src = NewTexMap(pool_, 4, 2, r.bits);
    UINT8* sPlane = GivePlane(src, 8, 0);
    for (INT32 y = 0; y < 2; ++y)
      for (INT32 x = 0; x < 4; ++x) {
        SetPixel(src, x, y, x == 0 ? r.mask : x == 1 ? r.other : static_cast<UINT32>(0x100 * y + x + 2));
        sPlane[4 * y + x] = static_cast<UINT8>(0x80 + x);
      }
    UINT8* dPlane = GivePlane(texture, 32, kSubMapTestAlphaFill);
    SubMap* s = NewPatch(mesh, 0, 0, 4, 2, 2, -3, src);  // onto x 2..5, y 1..2
    s->renderStyle = static_cast<UINT32>(SubMapStyleVals::mask);
    Render(s);
    for (INT32 y = 0; y < 4; ++y)
      for (INT32 x = 0; x < 8; ++x) {
        SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
        const INT32 sx = x - 2, sy = y - 1;
        const bool in = sx >= 0 && sx < 4 && sy >= 0 && sy < 2;
        const bool written = in && sx != 0;
        EXPECT_EQ(Pixel(texture, x, y), written ? Pixel(src, sx, sy) : r.texture);
        EXPECT_EQ(dPlane[8 * y + x], written ? 0x80 + sx : kSubMapTestAlphaFill);
      }
    EXPECT_NE(texture->Flags() & txUpdate, 0);
  }
}

// Alpha bytes go along with a block copy only when both maps have a plane
// of their own size; the pixels are copied in every case.
TEST_F(SubMapTest, BlockCopyCarriesAlphaOnlyBetweenFittingPlanes) {
  struct {
    const char* what;
    UINT32 srcPlane, dstPlane;  // bytes; 0: none
    bool alphaCopied;
  } const rows[] = {
      {"both planes", 32, 64 * 64, true},
      {"source without plane", 0, 64 * 64, false},
      {"destination without plane", 32, 0, false},
      {"source plane of another size", 31, 64 * 64, false},
      {"destination plane too large", 32, 64 * 64 + 1, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ResetTexture();
    texture_->txAlphaRef = nullptr;
    rnTexMap* src = NumberedMap(8, 4);
    if (r.srcPlane) GivePlane(src, r.srcPlane, 0x99);
    UINT8* dPlane = r.dstPlane ? GivePlane(texture_, r.dstPlane, kSubMapTestAlphaFill) : nullptr;
    SubMap* s = NewPatch(mesh_, 0, 0, 8, 4, 10, -24, src);  // onto x 10..17, y 20..23
    Render(s);
    const INT32 cover[4] = {10, 20, 18, 24};
    ExpectTexture(cover, 0, 0);
    if (dPlane) {
      EXPECT_EQ(dPlane[20 * 64 + 10], r.alphaCopied ? 0x99 : kSubMapTestAlphaFill);
      EXPECT_EQ(dPlane[23 * 64 + 17], r.alphaCopied ? 0x99 : kSubMapTestAlphaFill);
      EXPECT_EQ(dPlane[19 * 64 + 10], kSubMapTestAlphaFill);
    }
    s->Ops()->Detach(s);
  }
  texture_->txAlphaRef = nullptr;
}

// The patch copies when its relMat changed or textureIndex differs from the
// last copy's, through the mesh's own render walk: switching maps copies the
// new one, switching back copies the first again, moving copies again at
// the new place (the old place keeps the last patch); an unchanged patch
// copies nothing and binds nothing.
TEST_F(SubMapTest, CopiesWhenMovedOrSwitched) {
  rnTexMap* first = NumberedMap(16, 8, 1);
  rnTexMap* second = NumberedMap(16, 8, 2);
  SubMap* s = NewPatch(mesh_, 0, 0, 16, 8, 32, -40, nullptr);
  GiveMaps(s, {first, second});
  auto frame = [&] {
    rec_->ClearLog();
    texture_->SetFlags(0);
    RenderArgs args = Args();
    mesh_->Ops()->Render(mesh_, &args);
  };
  const INT32 at32[4] = {32, 32, 48, 40};

  s->SetGeomFlag(mdGEOM_RELMAT_CHANGED);
  frame();
  ExpectTexture(at32, 0, 0, 1);
  EXPECT_EQ(BoundCount(first), 1);
  EXPECT_NE(texture_->Flags() & txUpdate, 0);

  ResetTexture();
  frame();
  const INT32 none[4] = {0, 0, 0, 0};
  ExpectTexture(none, 0, 0);
  EXPECT_EQ(texture_->Flags() & txUpdate, 0);
  EXPECT_EQ(BoundCount(first), 0);

  s->SetTextureIndex(1);
  frame();
  ExpectTexture(at32, 0, 0, 2);
  EXPECT_EQ(s->lastTexture, 1);
  s->SetTextureIndex(0);
  frame();
  ExpectTexture(at32, 0, 0, 1);

  // Moved by 4 pixels to the right: the copy at the new place over the
  // old one, whose first four columns stay.
  fxMat4 moved = TestTranslation(36, -40, 0);
  s->Ops()->SetRelMat(s, &moved);
  frame();
  for (INT32 x = 32; x < 52; ++x)
    EXPECT_EQ(Pixel(texture_, x, 35), x < 36 ? Numbered(1, x - 32, 3) : Numbered(1, x - 36, 3)) << x;
  EXPECT_NE(texture_->Flags() & txUpdate, 0);
}

// Patches that copy nothing; lastTexture follows textureIndex all the same,
// the texture keeps its pixels and gets no txUpdate.
TEST_F(SubMapTest, CopiesNothing) {
  enum Case {
    kNoParent,
    kParentNotPoly,
    kNoOwnMaterial,
    kNoParentMaterial,
    kMaterialNotAMaterial,
    kDepthsDiffer,
    kStyleUnknown,
    kMaskOn8Bits,
    kRowBytesTooSmall,
    kRowsPastTheBlock,
  };
  struct {
    const char* what;
    Case c;
  } const rows[] = {
      {"no parent", kNoParent},
      {"parent not a mesh", kParentNotPoly},
      {"no material of its own", kNoOwnMaterial},
      {"parent without material", kNoParentMaterial},
      {"material reference naming a mesh", kMaterialNotAMaterial},
      {"depths differ", kDepthsDiffer},
      {"unknown style", kStyleUnknown},
      {"mask on 8-bit maps", kMaskOn8Bits},
      {"row bytes below width x depth / 8", kRowBytesTooSmall},
      {"rows past the map's block", kRowsPastTheBlock},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Geometry* parent = mesh_;
    rnTexMap* dst = texture_;
    if (r.c == kParentNotPoly) {
      parent = static_cast<Geometry*>(NewObject(GeometryClass(), pool_));
    } else if (r.c == kNoParentMaterial) {
      parent = NewPoly();
    } else if (r.c == kMaskOn8Bits) {
      parent = NewPoly();
      dst = Map(64, 64, 8, 0x11);
      GiveMaps(parent, {dst});
    }
    const INT32 bits = r.c == kDepthsDiffer ? 16 : r.c == kMaskOn8Bits ? 8 : 32;
    rnTexMap* src = Map(16, 8, bits, 0x5A5A);
    const UINT32 before = Pixel(dst, 32, 32);
    SubMap* s = NewPatch(r.c == kNoParent ? nullptr : parent, 0, 0, 16, 8, 32, -40,
                         r.c == kNoOwnMaterial ? nullptr : src);
    if (r.c == kMaterialNotAMaterial)
      s->hMaterial = ObjRefTableOfPool(pool_)->Ops()->NewHandleRef(ObjRefTableOfPool(pool_), s, NewPoly());
    if (r.c == kStyleUnknown) s->renderStyle = 2;
    if (r.c == kMaskOn8Bits) s->renderStyle = static_cast<UINT32>(SubMapStyleVals::mask);
    if (r.c == kRowBytesTooSmall) src->txRowBytes = 60;
    if (r.c == kRowsPastTheBlock) src->txHeight = 9;
    dst->SetFlags(0);
    s->SetTextureIndex(3);
    Render(s);
    EXPECT_EQ(s->lastTexture, 3);
    EXPECT_EQ(Pixel(dst, 32, 32), before);
    EXPECT_EQ(dst->Flags() & txUpdate, 0);
    if (r.c != kNoParent) s->Ops()->Detach(s);
  }
}

// GetParentTexture copies the patch's region of the parent's texture into
// the patch's own map at (0, 0): no device, no txUpdate, no alpha. The
// region is clipped to the texture it is read from and the place to the
// map written, so a patch map larger than the texture reads nothing past
// the texture's rows.
TEST_F(SubMapTest, GetParentTextureReadsTheRegionBack) {
  for (INT32 y = 0; y < 64; ++y)
    for (INT32 x = 0; x < 64; ++x) SetPixel(texture_, x, y, Numbered(3, x, y));
  GivePlane(texture_, 64 * 64, kSubMapTestAlphaFill);
  struct {
    const char* what;
    INT32 mapW, mapH;
    REAL tx, ty;
    INT32 w, h;    // the pixels of the map written from (0, 0)
    INT32 px, py;  // the texture pixel read into (0, 0)
  } const rows[] = {
      {"inside", 16, 8, 32, -40, 16, 8, 32, 32},
      {"past the right edge", 16, 8, 56, -40, 8, 8, 56, 32},
      {"past the left edge", 16, 8, -4, -40, 12, 8, 0, 32},
      {"map larger than the texture", 96, 80, 32, -40, 32, 8, 32, 32},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    rnTexMap* own = Map(r.mapW, r.mapH, 32, 0);
    UINT8* ownPlane = GivePlane(own, static_cast<UINT32>(r.mapW * r.mapH), 0x44);
    SubMap* s = NewPatch(mesh_, 0, 0, r.mapW > 64 ? 96 : 16, 8, r.tx, r.ty, own);
    rec_->ClearLog();
    texture_->SetFlags(0);
    s->Ops()->GetParentTexture(s);
    for (INT32 y = 0; y < r.mapH; ++y)
      for (INT32 x = 0; x < r.mapW; ++x) {
        const bool in = x < r.w && y < r.h;
        const UINT32 want = in ? Numbered(3, r.px + x, r.py + y) : 0u;
        ASSERT_EQ(Pixel(own, x, y), want) << "(" << x << ", " << y << ")";
      }
    EXPECT_EQ(ownPlane[0], 0x44);
    EXPECT_EQ(own->Flags() & txUpdate, 0);
    EXPECT_TRUE(rec_->Calls().empty());
    s->Ops()->Detach(s);
  }
  // Without a mesh parent nothing is read.
  rnTexMap* own = Map(16, 8, 32, 0);
  SubMap* orphan = NewPatch(nullptr, 0, 0, 16, 8, 32, -40, own);
  orphan->Ops()->GetParentTexture(orphan);
  EXPECT_EQ(Pixel(own, 0, 0), 0u);
}

// Inval goes to the parent geometry (through patches under patches); a
// patch without a parent geometry asks nothing.
TEST_F(SubMapTest, InvalGoesToTheParent) {
  auto* top = static_cast<Geometry*>(NewObject(SubMapTestRecGeomClass(), pool_));
  SubMap* outer = NewPatch(top, 0, 0, 1, 1, 0, 0);
  SubMap* inner = NewPatch(outer, 0, 0, 1, 1, 0, 0);
  inner->Ops()->Inval(inner, &fxIdentityMat4, rec_->device());
  EXPECT_EQ(g_subMapInvals, std::vector<Geometry*>{top});

  g_subMapInvals.clear();
  rec_->ClearLog();
  SubMap* orphan = NewPatch(nullptr, 0, 0, 1, 1, 0, 0);
  orphan->Ops()->Inval(orphan, &fxIdentityMat4, rec_->device());
  auto* notGeometry = static_cast<Object*>(NewObject(ObjectClass(), pool_));
  SubMap* underObject = NewPatch(nullptr, 0, 0, 1, 1, 0, 0);
  underObject->Ops()->Attach(underObject, notGeometry);
  underObject->Ops()->Inval(underObject, &fxIdentityMat4, rec_->device());
  EXPECT_TRUE(g_subMapInvals.empty());
  EXPECT_TRUE(rec_->Calls().empty());

  // Under a mesh: the mesh's own Inval asks the device for its update mode.
  SubMap* onMesh = NewPatch(mesh_, 0, 0, 1, 1, 0, 0);
  onMesh->Ops()->Inval(onMesh, &fxIdentityMat4, rec_->device());
  EXPECT_EQ(rec_->Texts("GetUpdateMode").size(), 1u);
}

}  // namespace
