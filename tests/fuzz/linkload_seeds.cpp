// Writes the seed inputs of linkload_fuzz into the folder given: pool images
// holding a skinned scene saved by our own writer. Under one group lie a
// twelve-vertex arm mesh with two nested bones (whole and weighted vertex
// lists, entries past the mesh among them) and a second mesh with a skin
// bound to two named bone geometries. Saved unmarked (memory forms), for
// the web with the weights as REALs (compact whole lists, the weighted
// list an array or an 'fcmp' block of REALs) and for the web and the
// stream with the weights as 16-bit unit values ('fcmp' blocks).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Link.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/Skindef.h"
#include "support/ByteStream.h"
#include "tests/fuzz/SeedFiles.h"
#include "tests/support/TestMatrices.h"

namespace {

LinkUnitSettings g_linkSeedUnit{};

Geometry* LinkSeedChild(spClass* cls, Pool* pool, Geometry* parent) {
  auto* g = static_cast<Geometry*>(cls->vtbl->New(cls, pool));
  g->hParent = parent;
  g->hNext = parent->hChild;
  if (Object* first = parent->hChild) first->hPrev = g;
  parent->hChild = g;
  return g;
}

// A mesh of n vertices along x, a triangle per three, a normal each.
Poly* LinkSeedMesh(Pool* pool, Geometry* parent, INT32 n) {
  auto* p = static_cast<Poly*>(LinkSeedChild(PolyClass(), pool, parent));
  for (INT32 i = 0; i < n; ++i) {
    const REAL v[3] = {static_cast<REAL>(i), 0.5f * static_cast<REAL>(i % 2),
                       0.25f * static_cast<REAL>(i % 3)};
    p->hRelVerts = p->hRelVerts->AddElem(v, nullptr);
  }
  for (INT32 i = 0; i + 2 < n; i += 3) {
    const INT32 t[3] = {3 * i, 3 * (i + 1), 3 * (i + 2)};
    p->hPolys = p->hPolys->AddElem(t, nullptr);
  }
  p->hShadeArray = NewArray(uArrayClassDesc(), pool, 1, kPolyShadeSize, n);
  for (INT32 i = 0; i < n; ++i) {
    const REAL s[4] = {0.0f, 0.6f, 0.8f, 1.0f};
    uArray::SetElem(p->hShadeArray, i, s);
  }
  p->renderStyle = 16;
  return p;
}

void LinkSeedScene(Pool* pool) {
  StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
  spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
  auto* root = static_cast<Geometry*>(GeometryClass()->vtbl->New(GeometryClass(), pool));
  pool->root4 = root;

  Poly* arm = LinkSeedMesh(pool, root, 12);
  auto* upper = static_cast<Link*>(LinkSeedChild(LinkClass(), pool, arm));
  auto* fore = static_cast<Link*>(LinkSeedChild(LinkClass(), pool, upper));
  fore->relMat = TestTranslation(6, 0, 0);
  fore->polyToLinkXform = TestTranslation(-6, 0, 0);
  for (INT32 v : {0, 1, 2, 3}) upper->AbsAddElem(3 * v);
  for (INT32 v : {8, 9, 10, 11}) fore->AbsAddElem(3 * v);
  upper->AbsAddElem(300);  // past the mesh: skipped when drawn
  const REAL w[4] = {0.75f, 0.5f, 0.5f, 0.25f};
  for (INT32 i = 0; i < 4; ++i) {
    upper->FractAddElem({w[i], 3 * (4 + i)});
    fore->FractAddElem({1 - w[i], 3 * (4 + i)});
  }
  fore->FractAddElem({0.5f, 70000});  // wide indices in the stored form

  Poly* skinned = LinkSeedMesh(pool, root, 6);
  auto* skin = static_cast<Skindef*>(LinkSeedChild(SkindefClass(), pool, skinned));
  spObjRefTable* refs = ObjRefTableOfPool(pool);
  const char* names[2] = {"upperbone", "lowerbone"};
  for (INT32 b = 0; b < 2; ++b) {
    Geometry* bone = LinkSeedChild(GeometryClass(), pool, root);
    bone->Ops()->SetName(bone, names[b]);
    bone->absMat = bone->relMat = TestTranslation(0, 3.0f * static_cast<REAL>(b), 0);
    const spObjRef ref = refs->Ops()->NewHandleRef(refs, skin, bone);
    const fxMat4 bind = TestTranslation(0, 3.0f * static_cast<REAL>(b) - 1, 0);
    skin->influencerList = skin->influencerList->AddElem(&ref, nullptr);
    skin->bindPoses = skin->bindPoses->AddElem(&bind, nullptr);
  }
  skin->skinFlags = skinstyle_blend;
  const UINT8 counts[6] = {1, 2, 2, 1, 0, 1};
  const inflWeight weights[7] = {{0, 1}, {0, 0.6f}, {1, 0.4f}, {0, 0.2f}, {1, 0.8f}, {1, 1}, {0, 1}};
  for (UINT8 c : counts) skin->influenceCounts = skin->influenceCounts->AddElem(&c, nullptr);
  for (const inflWeight& iw : weights) skin->contributeList = skin->contributeList->AddElem(&iw, nullptr);
}

void LinkSeed(spInstance* host, const std::string& folder, const std::string& name, INT32 type,
              BOOL compress) {
  g_linkSeedUnit = {10, 20, FALSE, compress};
  SetLinkUnitSource([](Link*, LinkUnitSettings* out) {
    *out = g_linkSeedUnit;
    return TRUE;
  });
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  LinkSeedScene(pool);
  ByteStream out;
  MarkArgs args{type, 0};
  pool->vtbl->WriteToStream(pool, &out, type ? &args : nullptr);
  SeedWriteFile(folder, name, out.bytes);
  pool->vtbl->Release(pool);
  SetLinkUnitSource(nullptr);
}

int LinkSeedRun(const std::string& folder) {
  return SeedWithHost([&](spInstance* host) {
    LinkSeed(host, folder, "links_memory.pool", 0, FALSE);
    LinkSeed(host, folder, "links_web.pool", mtMarkWeb, FALSE);
    LinkSeed(host, folder, "links_web_units.pool", mtMarkWeb, TRUE);
    LinkSeed(host, folder, "links_stream_units.pool", mtMarkStream, TRUE);
  });
}

}  // namespace

int main(int argc, char** argv) { return SeedMain(argc, argv, "linkload_seeds", LinkSeedRun); }
