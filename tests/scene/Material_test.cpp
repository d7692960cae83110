// Material: the layout and registration, list edits with one record per
// map, the render map and the default record, the back image, web marks
// that compress the list and a fresh host that loads it back as 32-bit
// pixels, the checks of a loaded list and record array, and Copy with and
// without spCOPYOWNED.
#include "core/scene/meshes/Material.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/geometry/Geometry.h"
#include "core/spHandleTestKit.h"
#include "scene/SceneRowsKit.h"
#include "support/AddTestClasses.h"
#include "support/ByteStream.h"
#include "support/RecordingRenderDevice.h"

namespace {

// The registered classes a material's pool image names.
void MaterialTestAddClasses(spInstance* host) {
  AddTestClasses(host, {spHandleClass(), ObjectClass(), GeometryClass(), MaterialClass(), LogoClass(),
                        static_cast<spClass*>(rnTexMapClassDesc()), uArrayClassDesc(), StrTableClassDesc()});
}

// A geometry whose material reference follows Geometry's fields.
spObjRef* MaterialTestShadedRef(Geometry* self) {
  return reinterpret_cast<spObjRef*>(reinterpret_cast<UINT8*>(self) + sizeof(Geometry));
}
spClass* MaterialTestShadedClass() {
  static spClass* cls = [] {
    static const GeometryMethods* ops = [] {
      GeometryMethods t = *Geometry::Methods();
      t.GetMaterialRef = MaterialTestShadedRef;
      return MakeStaticTable(t);
    }();
    spClass* c = spClass::Create(ops, "MaterialShaded", "Geometry", sizeof(Geometry) + 4, nullptr);
    c->superClass = GeometryClass();
    return c;
  }();
  return cls;
}

// An object whose copy fails, as one that runs out of memory does.
spHandle* MaterialTestFailingCopy(spHandle*, CopyArgs*) {
  exTHROW(exErrOutOfMemory);
  return nullptr;
}

class MaterialTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    LoadProgramLayouts(host_);
    MaterialTestAddClasses(host_);
    pool_ = NewPool(host_);
  }
  void TearDown() override {
    SetMaterialCompressOptionsSource(nullptr);
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }

  static Pool* NewPool(spInstance* host) {
    mmSys* mm = host->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    if (!pool->root0) StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
    return pool;
  }
  Material* NewMaterial() { return static_cast<Material*>(NewObject(MaterialClass(), pool_)); }
  // A w x h 32-bit map of four flat 8 x 8 blocks of colours base + 0..3.
  rnTexMap* Blocks(INT32 w, INT32 h, UINT32 base, UINT8 flags = 0) {
    rnTexMap* m = NewTexMap(pool_, w, h, 32);
    for (INT32 y = 0; y < h; ++y)
      for (INT32 x = 0; x < w; ++x) {
        const UINT32 v = base + static_cast<UINT32>(((y / 8) & 1) * 2 + ((x / 8) & 1)) * 0x00302010u;
        std::memcpy(m->Data() + y * m->txRowBytes + 4 * x, &v, 4);
      }
    m->SetFlags(flags);
    return m;
  }
  static std::vector<rnTexMap*> Maps(Material* m) {
    std::vector<rnTexMap*> out;
    for (rnTexMap* t = m->texMapH; t; t = t->next) out.push_back(t);
    return out;
  }
  static INT32 Records(Material* m) { return m->attributes ? m->attributes->numElems : -1; }
  static mdMaterialAttrs Attr(Material* m, INT32 n) {
    mdMaterialAttrs a{};
    m->Ops()->GetNthAttr(m, n, &a);
    return a;
  }
  static bool SameAttrs(const mdMaterialAttrs& a, const mdMaterialAttrs& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
  }

  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
};

TEST_F(MaterialTest, LayoutAndRegistration) {
  struct Row {
    const char* name;
    spClass* (*cls)();
    UINT32 size;
    UINT32 firstWord;  // the identifier's first word, 0 for none
  };
  const Row rows[] = {
      {"Material", MaterialClass, 48, 0x2EF227B2u},
      {"_Logo", LogoClass, 56, 0},
  };
  INT32 count = 0;
  const spClassEntry* entries = SceneClassList(&count);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    spClass* cls = row.cls();
    EXPECT_STREQ(cls->className.get(), row.name);
    EXPECT_EQ(cls->instanceSize, row.size);
    GUID id;
    std::memset(&id, 0xFF, sizeof(id));
    cls->vtbl->GetUuid(cls, &id);
    EXPECT_EQ(id.Data1, row.firstWord);
    UINT32 slots = 0;
    ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
    EXPECT_EQ(slots, static_cast<UINT32>(methNumMaterial));
    bool registered = false;
    for (INT32 i = 0; i < count; ++i)
      if (std::strcmp(entries[i].name, row.name) == 0) {
        registered = true;
        EXPECT_EQ(SceneClassDescriptor(i), cls);
        EXPECT_EQ(entries[i].instanceSize, row.size);
        EXPECT_EQ(entries[i].guid != nullptr, row.firstWord != 0);
      }
    EXPECT_TRUE(registered);
  }
  // The list is a plain handle, the records owned.
  const auto* info = static_cast<const spClassInfo*>(MaterialClass()->hClassInfo.get());
  ASSERT_NE(info, nullptr);
  std::vector<spHandleOffset> own;
  for (INT32 i = 0; i < info->numHandleOffsets; ++i) {
    const spHandleOffset e = reinterpret_cast<const spHandleOffset*>(info + 1)[i];
    if (HandleOffsetWord(e) >= 10) own.push_back(e);
  }
  EXPECT_EQ(own, (std::vector<spHandleOffset>{10u << 4, (11u << 4) | hoOwned}));
}

// After each edit there is one record per map, each edit's record where its
// map went (a record marked by its ka).
TEST_F(MaterialTest, ListEditsKeepOneRecordPerMap) {
  Material* m = NewMaterial();
  rnTexMap* a = Blocks(4, 4, 0);
  m->Ops()->AttachMap(m, a, 0);
  Material::SyncAttrs(m, FALSE);
  ASSERT_EQ(Records(m), 1);
  mdMaterialAttrs marked = kDefaultMaterialAttrs;
  marked.ka = 9.0f;
  m->Ops()->SetNthAttr(m, 0, &marked);

  rnTexMap* b = Blocks(4, 4, 1);
  rnTexMap* c = Blocks(4, 4, 2);
  rnTexMap* d = Blocks(4, 4, 3);
  rnTexMap* e = Blocks(4, 4, 4);
  rnTexMap* stray = Blocks(4, 4, 5);
  struct Edit {
    const char* what;
    std::function<void()> run;
    std::vector<rnTexMap*> maps;
    INT32 markedAt;  // where the record of a is
  };
  const Edit edits[] = {
      {"attach at 0", [&] { m->Ops()->AttachMap(m, b, 0); }, {b, a}, 1},
      {"attach at 1", [&] { m->Ops()->AttachMap(m, c, 1); }, {b, c, a}, 2},
      {"attach at the end", [&] { m->Ops()->AttachMap(m, d, 3); }, {b, c, a, d}, 2},
      {"attach at -1", [&] { m->Ops()->AttachMap(m, e, -1); }, {b, c, a, d}, 2},
      {"detach", [&] { m->Ops()->DetachMap(m, c, nullptr); }, {b, a, d}, 1},
      {"detach a stray map", [&] { m->Ops()->DetachMap(m, stray, nullptr); }, {b, a, d}, 1},
      {"SetNthMap 2", [&] { m->Ops()->SetNthMap(m, e, 2); }, {b, a, e}, 1},
      {"SetNthMap -1", [&] { m->Ops()->SetNthMap(m, c, -1); }, {b, a, e}, 1},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    edit.run();
    EXPECT_EQ(Maps(m), edit.maps);
    EXPECT_EQ(Records(m), static_cast<INT32>(edit.maps.size()));
    for (INT32 i = 0; i < Records(m); ++i) EXPECT_EQ(Attr(m, i).ka, i == edit.markedAt ? 9.0f : 0.1f) << i;
  }
  INT32 pos = -1;
  m->Ops()->DetachMap(m, a, &pos);
  EXPECT_EQ(pos, 1);
  for (rnTexMap* t : {a, c, d, stray}) t->vtbl->Release(t);
  m->vtbl->Release(m);
}

TEST_F(MaterialTest, RenderMapsAndTheDefaultRecord) {
  Material* empty = NewMaterial();
  EXPECT_EQ(empty->Ops()->GetRenderMap(empty, 5, nullptr), nullptr);
  EXPECT_EQ(empty->Ops()->GetNumMaps(empty), 0);
  // Positions other than 0 on a material without maps.
  rnTexMap* t = Blocks(4, 4, 0);
  EXPECT_EQ(RaisedCode([&] { empty->Ops()->AttachMap(empty, t, 2); }), exErrInvalidParam);
  EXPECT_EQ(RaisedCode([&] { empty->Ops()->SetNthMap(empty, t, 2); }), exErrInvalidParam);
  EXPECT_EQ(empty->texMapH.get(), nullptr);
  t->vtbl->Release(t);

  // Without records every position answers the default.
  for (INT32 n : {0, 3, -1}) {
    const mdMaterialAttrs a = Attr(empty, n);
    EXPECT_EQ(a.ka, 0.1f);
    EXPECT_EQ(a.kd, 0.7f);
    EXPECT_EQ(a.ks, 0.6f);
    EXPECT_EQ(a.roughness, 48.0f);
    EXPECT_EQ(a.flags, 0);
    for (INT32 i = 0; i < 256; ++i) {
      const ctIndexColor want{static_cast<UINT8>(i), static_cast<UINT8>(i), static_cast<UINT8>(i),
                              static_cast<UINT8>((i >> 4) & 15)};
      ASSERT_EQ(std::memcmp(&a.ramp[i], &want, 4), 0) << i;
    }
    for (REAL v : a.custom) EXPECT_EQ(v, 0.0f);
  }
  empty->vtbl->Release(empty);

  Material* m = NewMaterial();
  rnTexMap* first = Blocks(4, 4, 0);
  rnTexMap* second = Blocks(4, 4, 1);
  m->Ops()->SetNthMap(m, first, 0);
  m->Ops()->AttachMap(m, second, 1);
  const struct {
    INT32 pos;
    rnTexMap* want;
  } cases[] = {{5, second}, {1, second}, {0, first}, {-3, first}};
  for (const auto& c : cases) EXPECT_EQ(m->Ops()->GetRenderMap(m, c.pos, nullptr), c.want) << c.pos;

  // RenderPolyList puts the render map into the list and draws it.
  RecordingRenderDevice device(host_);
  rnPolyList list{};
  list.mapNumber = 7;
  m->Ops()->RenderPolyList(m, 3, &list, device.device());
  EXPECT_EQ(list.map0.get(), second);
  EXPECT_EQ(device.Texts("RenderPolyList").size(), 1u);
  m->vtbl->Release(m);
}

// Only 16- and 32-bit RGB maps become the back image, at (128, 61).
TEST_F(MaterialTest, SetBackground) {
  const struct {
    INT32 bits;
    TexType type;
    bool shown;
  } cases[] = {{32, txRGB, true}, {16, txRGB, true}, {8, txGrayscale, false}, {8, txRGB, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    Material* m = NewMaterial();
    rnTexMap* map = NewTexMap(pool_, 4, 2, c.bits);
    map->txType = c.type;
    m->Ops()->SetNthMap(m, map, 0);
    RecordingRenderDevice device(host_);
    m->Ops()->SetBackground(m, 0, device.device());
    m->Ops()->SetBackground(m, 1, device.device());  // no such map
    EXPECT_EQ(device.Texts("SetBackImage").size(), c.shown ? 1u : 0u);
    EXPECT_EQ(
        device.Texts("SetBackImageOffset"),
        c.shown ? std::vector<std::string>{"SetBackImageOffset([128 61])"} : std::vector<std::string>{});
    m->vtbl->Release(m);
  }
}

// Web marks save the list compressed; a fresh host loads it as 32-bit maps
// with the same records, and draws each with the map of its position bound.
// The palette form is exact, JPEG and the wavelet within their errors.
TEST_F(MaterialTest, WebMarkAndLoadInAFreshHost) {
  static rnCompressOptions options;
  const struct {
    const char* name;
    rnCompressOptions options;
    INT32 tolerance;
  } cases[] = {
      {"palette", {rnCompPalette, FALSE, 0, FALSE, 0}, 0},
      {"jpeg", {rnCompJPEG, FALSE, 8, FALSE, 90}, 24},
      {"wavelet", {rnCompWAVE, FALSE, 8, FALSE, 90}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    options = c.options;
    SetMaterialCompressOptionsSource([](Material*, rnCompressOptions* out) { *out = options; });
    Pool* pool = NewPool(host_);
    std::swap(pool, pool_);
    Material* m = NewMaterial();
    rnTexMap* plain = Blocks(16, 16, 0xFF102030u);
    rnTexMap* tinted = Blocks(16, 16, 0x80405060u, txHasAlphaTint);
    m->Ops()->AttachMap(m, plain, 0);
    m->Ops()->AttachMap(m, tinted, 1);
    std::vector<std::vector<UINT32>> pixels;
    for (rnTexMap* t : Maps(m)) {
      const auto* p = reinterpret_cast<const UINT32*>(t->Data());
      pixels.emplace_back(p, p + 256);
    }
    Material::SyncAttrs(m, FALSE);
    mdMaterialAttrs second = kDefaultMaterialAttrs;
    second.ks = 0.25f;
    second.custom[3] = 7.0f;
    second.flags = maAutoUpdate;
    m->Ops()->SetNthAttr(m, 1, &second);
    pool_->root4 = m;
    ByteStream out;
    MarkArgs web{mtMarkWeb, 0};
    ASSERT_EQ(RaisedCode([&] { pool_->vtbl->WriteToStream(pool_, &out, &web); }), exErrNone);
    for (rnTexMap* t : Maps(m)) {
      EXPECT_NE(t->txType, txRGB);  // compressed in place
      if (c.options.type == rnCompWAVE) {
        EXPECT_EQ(t->txType, txWAVE);
      }
    }
    std::swap(pool, pool_);
    pool->vtbl->Release(pool);

    spInstance* fresh = spInstance::Create();
    ASSERT_TRUE(fresh->Init());
    MaterialTestAddClasses(fresh);
    mmSys* mm = fresh->GetMmSys();
    ByteStream in(out.bytes);
    Pool* loaded = nullptr;
    EXPECT_EQ(RaisedCode([&] { loaded = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr); }), exErrNone);
    ASSERT_NE(loaded, nullptr);
    auto* got = static_cast<Material*>(loaded->root4.get());
    ASSERT_NE(got, nullptr);
    const std::vector<rnTexMap*> maps = Maps(got);
    ASSERT_EQ(maps.size(), 2u);
    // Each map reaches a render device of the fresh host as the map the
    // material draws a list with; its pixels are compared as the device got
    // them, through the list the device received.
    for (size_t i = 0; i < maps.size(); ++i) {
      RecordingRenderDevice device(fresh);
      rnRender* renderH = device.device();
      EXPECT_EQ(maps[i]->txType, txRGB);
      EXPECT_EQ(maps[i]->txDepth, 32);
      EXPECT_EQ(maps[i]->Flags() & txHasAlphaTint, i == 1 ? txHasAlphaTint : 0);
      auto* list = reinterpret_cast<rnPolyList*>(
          device.ops()->GetObjPtr(renderH, device.ops()->AllocPolylist(renderH, 0, 0, 0)));
      ASSERT_NE(list, nullptr);
      list->mapNumber = static_cast<INT32>(i);
      device.ClearLog();  // only the draw stays in the log
      got->Ops()->RenderPolyList(got, 3, list, renderH);
      ASSERT_EQ(device.Calls().size(), 1u);
      ASSERT_EQ(device.Calls()[0].name, "RenderPolyList");
      rnTexMap* bound =
          reinterpret_cast<rnPolyList*>(static_cast<uintptr_t>(device.Calls()[0].args.at(1).word))
              ->map0.get();
      ASSERT_EQ(bound, maps[i]);
      INT32 worst = 0;
      for (INT32 p = 0; p < 256; ++p) {
        UINT32 v;
        std::memcpy(&v, bound->Data() + (p / 16) * bound->txRowBytes + 4 * (p % 16), 4);
        for (INT32 shift : {0, 8, 16}) {
          const INT32 d = std::abs(static_cast<INT32>((v >> shift) & 0xFF) -
                                   static_cast<INT32>((pixels[i][p] >> shift) & 0xFF));
          if (d > worst) worst = d;
        }
      }
      EXPECT_LE(worst, c.tolerance) << "map " << i;
    }
    EXPECT_TRUE(SameAttrs(Attr(got, 0), kDefaultMaterialAttrs));
    EXPECT_TRUE(SameAttrs(Attr(got, 1), second));
    loaded->vtbl->Release(loaded);
    fresh->vtbl->Release(fresh);
    exBindInstance(host_);
  }
}

// mtMarkAll leaves list and records alone; a first map that is already
// compressed is not converted again; a 32-bit then a 16-bit map keep both
// maps and records.
TEST_F(MaterialTest, WhatAMarkConverts) {
  auto mark = [](Material* m, INT32 type) {
    BlockHeader(m->texMapH.get())->flags &= static_cast<UINT8>(~mmfMarked);
    MarkArgs args{type, 0};
    m->vtbl->Mark(m, &args);
    return args.restart;
  };
  Material* all = NewMaterial();
  rnTexMap* map = Blocks(16, 16, 0);
  all->Ops()->SetNthMap(all, map, 0);
  EXPECT_FALSE(mark(all, mtMarkAll));
  EXPECT_EQ(all->texMapH.get(), map);
  EXPECT_EQ(all->attributes.get(), nullptr);

  EXPECT_TRUE(mark(all, mtMarkWeb));
  rnTexMap* compressed = all->texMapH;
  EXPECT_EQ(compressed->txType, txPalette);
  EXPECT_EQ(Records(all), 1);
  EXPECT_FALSE(mark(all, mtMarkStream));
  EXPECT_EQ(all->texMapH.get(), compressed);
  all->vtbl->Release(all);

  Material* mixed = NewMaterial();
  mixed->Ops()->AttachMap(mixed, Blocks(16, 16, 0), 0);
  mixed->Ops()->AttachMap(mixed, NewTexMap(pool_, 4, 4, 16), 1);
  EXPECT_TRUE(mark(mixed, mtMarkWeb));
  const std::vector<rnTexMap*> maps = Maps(mixed);
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0]->txType, txPalette);
  EXPECT_EQ(maps[1]->txType, txRGB);
  EXPECT_EQ(maps[1]->txDepth, 16);
  EXPECT_EQ(Records(mixed), 2);
  mixed->vtbl->Release(mixed);
}

// With spCOPYOWNED the copy owns new map blocks; without, it shares the
// list (each map counted once more). A copy that fails releases the
// copied list and leaves the source as it was.
TEST_F(MaterialTest, Copy) {
  Material* m = NewMaterial();
  rnTexMap* a = Blocks(4, 4, 0);
  rnTexMap* b = Blocks(4, 4, 1);
  m->Ops()->AttachMap(m, a, 0);
  m->Ops()->AttachMap(m, b, 1);
  Material::SyncAttrs(m, FALSE);
  for (UINT32 options : {0u, static_cast<UINT32>(spCOPYOWNED)}) {
    SCOPED_TRACE(options);
    auto* c = static_cast<Material*>(m->vtbl->CopyObject(m, pool_, options));
    ASSERT_NE(c, nullptr);
    const std::vector<rnTexMap*> maps = Maps(c);
    ASSERT_EQ(maps.size(), 2u);
    if (options) {
      EXPECT_NE(maps[0], a);
      EXPECT_NE(maps[1], b);
      EXPECT_EQ(Refs(a), 1);
      EXPECT_EQ(Refs(maps[0]), 1);
    } else {
      EXPECT_EQ(maps, (std::vector<rnTexMap*>{a, b}));
      EXPECT_EQ(Refs(a), 2);
      EXPECT_EQ(Refs(b), 2);
    }
    EXPECT_EQ(Records(c), 2);
    c->vtbl->Release(c);
    EXPECT_EQ(Refs(a), 1);
    EXPECT_EQ(Refs(b), 1);
  }

  // A child whose copy fails.
  static spClass* unfit = [] {
    static const ObjectMethods* ops = [] {
      ObjectMethods t = *Object::Methods();
      t.Copy = MaterialTestFailingCopy;
      return MakeStaticTable(t);
    }();
    spClass* cls = spClass::Create(ops, "MaterialUnfit", "Object", sizeof(Object), nullptr);
    cls->superClass = ObjectClass();
    return cls;
  }();
  auto* child = static_cast<Object*>(NewObject(unfit, pool_));
  child->Ops()->Attach(child, m);
  const INT32 before = BlocksOf(pool_);
  CopyArgs args{};
  args.options = spCOPYOWNED | spCOPYCHILDREN;
  args.toPool = pool_;
  EXPECT_EQ(RaisedCode([&] { m->vtbl->Copy(m, &args); }), exErrOutOfMemory);
  EXPECT_EQ(BlocksOf(pool_), before);
  EXPECT_EQ(Maps(m), (std::vector<rnTexMap*>{a, b}));
  EXPECT_EQ(Refs(a), 1);
  child->Ops()->Detach(child);
  child->vtbl->Release(child);
  m->vtbl->Release(m);
}

// A geometry's render asks its material for the map of its texture index:
// a map with alpha puts it into the last draw class (mdGEOM_SORT2).
TEST_F(MaterialTest, GeometryRenderAsksTheRenderMap) {
  if (!ObjRefTableOfPool(pool_)) spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool_);
  const struct {
    UINT8 flags;  // of the second map
    UINT8 textureIndex;
    bool sorted;
  } cases[] = {
      {txHasAlphaTint, 1, true}, {txHasAlphaComp, 5, true}, {0, 1, false}, {txHasAlphaTint, 0, false}};
  RecordingRenderDevice device(host_);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.flags} << " " << int{c.textureIndex});
    Material* m = NewMaterial();
    m->Ops()->AttachMap(m, Blocks(4, 4, 0), 0);
    m->Ops()->AttachMap(m, Blocks(4, 4, 1, c.flags), 1);
    auto* g = static_cast<Geometry*>(NewObject(MaterialTestShadedClass(), pool_));
    g->Ops()->SetMaterial(g, m);
    g->textureIndex = c.textureIndex;
    RenderArgs args{};
    args.size = sizeof(RenderArgs);
    args.renderH = device.device();
    args.viewMat = fxIdentityMat4;
    args.viewScale = 1.0f;
    g->Ops()->Render(g, &args);
    EXPECT_EQ(g->GetGeomFlag(mdGEOM_SORT2) != 0, c.sorted);
    g->vtbl->Release(g);
    m->vtbl->Release(m);
  }
}

// A saved material whose list or records are not what a material holds is
// refused with 12.
TEST_F(MaterialTest, LoadChecksTheListAndTheRecords) {
  enum Damage { kNone, kListIsArray, kCycle, kRecordSize, kTooWide };
  const struct {
    const char* what;
    Damage damage;
    INT32 code;
  } cases[] = {
      {"a whole material", kNone, exErrNone},
      {"a list that is an array", kListIsArray, exErrFileCorrupt},
      {"a list in a circle", kCycle, exErrFileCorrupt},
      {"records of another size", kRecordSize, exErrFileCorrupt},
      // 20000 row bytes at 16 bits, more than a row of 32-bit pixels holds.
      {"a map too wide for 32-bit pixels", kTooWide, exErrFileCorrupt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pool* pool = NewPool(host_);
    std::swap(pool, pool_);
    Material* m = NewMaterial();
    // Not converted by the save.
    rnTexMap* first = c.damage == kTooWide ? NewTexMap(pool_, 10000, 1, 16) : NewTexMap(pool_, 4, 4, 16);
    rnTexMap* second = NewTexMap(pool_, 4, 4, 16);
    m->Ops()->AttachMap(m, first, 0);
    m->Ops()->AttachMap(m, second, 1);
    Material::SyncAttrs(m, FALSE);
    uArray* odd = nullptr;
    if (c.damage == kListIsArray) {
      odd = NewArray(uArrayClassDesc(), pool_, 1, 4, 1);
      first->next = reinterpret_cast<rnTexMap*>(odd);
    } else if (c.damage == kCycle) {
      second->next = first;
    } else if (c.damage == kRecordSize) {
      m->attributes->elemSize = 1104;
    }
    pool_->root4 = m;
    ByteStream out;
    MarkArgs all{mtMarkAll, 0};
    ASSERT_EQ(RaisedCode([&] { pool_->vtbl->WriteToStream(pool_, &out, &all); }), exErrNone);
    // Undo the damage so the source pool goes cleanly.
    if (c.damage == kListIsArray) {
      first->next = second;
      odd->vtbl->Release(odd);
    } else if (c.damage == kCycle) {
      second->next = nullptr;
    } else if (c.damage == kRecordSize) {
      m->attributes->elemSize = sizeof(mdMaterialAttrs);
    }
    std::swap(pool, pool_);
    pool->vtbl->Release(pool);

    mmSys* mm = host_->GetMmSys();
    ByteStream in(out.bytes);
    Pool* loaded = nullptr;
    EXPECT_EQ(RaisedCode([&] { loaded = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr); }), c.code);
    if (loaded) {
      auto* got = static_cast<Material*>(loaded->root4.get());
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->Ops()->GetNumMaps(got), 2);
      EXPECT_EQ(got->texMapH->txDepth, 32);
      loaded->vtbl->Release(loaded);
    }
  }
}

// A saved image with one more block after the map at bind position `at`
// (1-based): a copy of it whose next names it, held by nothing (as a
// made-up image may hold it); totalSize and checksum made right. The saved
// image's pointer chains name no block after `at`.
std::vector<UINT8> MaterialTestWithChainTo(std::vector<UINT8> image, UINT32 at) {
  const auto word = [&](size_t i) {
    UINT32 w;
    std::memcpy(&w, image.data() + i, 4);
    return w;
  };
  size_t block = 68;
  for (UINT32 i = 1; i < at; ++i) block += kBlockHeaderBytes + ((word(block + 4) + 3) & ~3u);
  const size_t bytes = kBlockHeaderBytes + ((word(block + 4) + 3) & ~3u);
  std::vector<UINT8> copy(image.begin() + static_cast<long>(block),
                          image.begin() + static_cast<long>(block + bytes));
  const UINT32 fixup = 4, next = (at - 1) << 16;  // a chain of one word: the position, then no next offset
  std::memcpy(copy.data() + 12, &fixup, 4);
  std::memcpy(copy.data() + kBlockHeaderBytes + 4, &next, 4);
  // Right after that map, so that it binds before the blocks that follow;
  // roots naming those move one on.
  image.insert(image.begin() + static_cast<long>(block + bytes), copy.begin(), copy.end());
  for (size_t root = 48; root < 68; root += 4)
    if (const UINT32 r = word(root); r > at) {
      const UINT32 moved = r + 1;
      std::memcpy(image.data() + root, &moved, 4);
    }
  const UINT32 total = static_cast<UINT32>(image.size()), recorded = total + 4;
  std::memcpy(image.data() + 4, &total, 4);
  std::memcpy(image.data() + 12, &recorded, 4);
  UINT32 sum = 0;
  for (size_t i = 0; i < total; i += 4)
    if (i != 8) sum += word(i);
  std::memcpy(image.data() + 8, &sum, 4);
  return image;
}

// A loaded material turns its maps to pixels and disposes the stored ones.
// A stored map that another map's chain names as well must keep a
// reference for that chain: with one reference its disposal would leave
// the other chain naming a freed map, and the image is refused with 12,
// leaving nothing behind; with two it loads.
TEST_F(MaterialTest, LoadRefusesAMapItFreesThatAnotherChainNames) {
  for (bool counted : {false, true}) {
    SCOPED_TRACE(counted ? "a reference for each chain" : "one reference, two chains");
    Pool* pool = NewPool(host_);
    std::swap(pool, pool_);
    Material* m = NewMaterial();
    rnTexMap* shared = NewTexMap(pool_, 4, 4, 16);
    m->Ops()->AttachMap(m, shared, 0);
    Material::SyncAttrs(m, FALSE);
    if (counted) shared->vtbl->AddRef(shared);
    pool_->root4 = m;
    ByteStream out;
    MarkArgs all{mtMarkAll, 0};
    ASSERT_EQ(RaisedCode([&] { pool_->vtbl->WriteToStream(pool_, &out, &all); }), exErrNone);
    if (counted) shared->vtbl->Release(shared);
    std::swap(pool, pool_);
    pool->vtbl->Release(pool);

    mmSys* mm = host_->GetMmSys();
    const auto liveBlocks = [&] {
      INT32 n = 0;
      mmBlockWalker walk(mm->heap);
      while (mmBlockHeader* h = walk.Next())
        if (h->refCount) ++n;
      return n;
    };
    const INT32 live = liveBlocks();
    // Bind order: the string table, the records, the map, the material.
    ByteStream in(MaterialTestWithChainTo(out.bytes, 3));
    Pool* loaded = nullptr;
    EXPECT_EQ(RaisedCode([&] { loaded = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr); }),
              counted ? exErrNone : exErrFileCorrupt);
    if (loaded) {
      auto* got = static_cast<Material*>(loaded->root4.get());
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->Ops()->GetNumMaps(got), 1);
      loaded->vtbl->Release(loaded);
    }
    EXPECT_EQ(liveBlocks(), live);
  }
}

}  // namespace
