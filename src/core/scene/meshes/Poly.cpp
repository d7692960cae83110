// Poly's class operations: set-up of its arrays, copy, save, clip, render
// sort bits, the material reference, the view-space box, the link and
// deformer children, and its descriptor and method table.
#include "core/scene/meshes/Poly.h"

#include <cfloat>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spHandleSvc.h"
#include "core/kernel/spInstance.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/PolyLocal.h"

namespace {

// Hooks the triangle mesh into the class system: PolyClass builds the descriptor around the table
// from Poly::Methods, which starts as Geometry's and has the mesh's own operations laid over it.
// Several operations depend on the mesh's children: Link, Deformer and Morph objects are looked up
// by class name at each call, and finding one changes how the mesh is clipped, bounded, saved or
// copied. The two pointers at file level are shared by all meshes and stay null until a setter
// installs a function.
PolyLinkDisplayFn g_polyLinkDisplay = nullptr;
PolyVertColorSource g_polyVertColor = nullptr;

// An object without an instance, or an instance without a class table, gives null, which both
// callers report as "no such object".
spClass* PolyClassNamed(spHandle* self, const CHAR* className) {
  spInstance* host = spHandle::GetSpInstance(self);
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  return classes ? classes->Ops()->FindClassByName(classes, className) : nullptr;
}

// The interior clip answer: every *_IN and *_OUT bit.
constexpr INT32 kPolyClipAnywhere = 0xFFF;

}  // namespace

// Looks at direct children only; IsA lets subclasses match too. The cast requires className to
// name a Geometry subclass.
Geometry* PolyFirstChildOf(Poly* self, const CHAR* className) {
  spClass* cls = PolyClassNamed(self, className);
  if (!cls) return nullptr;
  for (Object* child = self->hChild; child; child = child->hNext)
    if (child->IsA(cls)) return static_cast<Geometry*>(child);
  return nullptr;
}

// The search starts after g, so passing each result back in walks all siblings of the class.
Geometry* PolyNextSiblingOf(Geometry* g, const CHAR* className) {
  spClass* cls = PolyClassNamed(g, className);
  if (!cls) return nullptr;
  for (Object* next = g->hNext; next; next = next->hNext)
    if (next->IsA(cls)) return static_cast<Geometry*>(next);
  return nullptr;
}

void SetPolyLinkDisplay(PolyLinkDisplayFn fn) { g_polyLinkDisplay = fn; }
PolyLinkDisplayFn PolyLinkDisplay() { return g_polyLinkDisplay; }

void SetPolyVertColorSource(PolyVertColorSource source) { g_polyVertColor = source; }
// Without a source, color is not written; test the answer before reading it.
BOOL PolyVertColor(Poly* self, ctColor* color) {
  return g_polyVertColor ? g_polyVertColor(self, color) : FALSE;
}

// Only arrays in the memory form count: after a web or stream mark a mesh
// holds its stored forms (other element sizes) until it is loaded again,
// and reading those as triangles or points would run past their blocks.
INT32 Poly::NumVerts() const {
  return hRelVerts && hRelVerts->elemSize == kPolyVertSize ? hRelVerts->numElems : 0;
}
INT32 Poly::NumPolys() const { return hPolys && hPolys->elemSize == kPolyConnectSize ? hPolys->numElems : 0; }

void Poly::Init(spHandle* self) {
  auto* p = static_cast<Poly*>(self);
  // With -1, Render marks a new mesh mdGEOM_SORT0 until cull is changed.
  p->cull = -1;
  p->interpSize = 2;
  p->curveThresh = 90;
  p->ResetFlag(mdOBJ_NO_COLLISION);
  Pool* pool = PoolOf(self);
  exTRY {
    p->hPolys = NewArray(uArrayClassDesc(), pool, kPolyConnectGrowth, kPolyConnectSize, 0);
    p->hInterps = NewArray(uArrayClassDesc(), pool, kPolyInterpGrowth, kPolyInterpSize, 0);
    p->hRelVerts = NewArray(uArrayClassDesc(), pool, kPolyVertGrowth, kPolyVertSize, 0);
    exPopTry(FALSE);
  }
  exCATCH {
    for (ptr32<uArray>* field : {&p->hPolys, &p->hInterps, &p->hRelVerts}) {
      // A raise while making hInterps leaves hPolys set and hRelVerts not yet made, hence the
      // test. It relies on the fields being null on entry.
      if (uArray* a = *field) a->vtbl->Release(a);
      *field = nullptr;
    }
    pool->vtbl->ReleaseBlock(pool, self);
    exRethrow();
    return;
  }
  exEND
}

spHandle* Poly::Copy(spHandle* self, CopyArgs* args) {
  auto* p = static_cast<Poly*>(self);
  Poly* copy = nullptr;
  exTRY {
    copy = static_cast<Poly*>(Geometry::Copy(self, args));
    if (copy && copy->hRelVerts && (args->options & spCOPYINSTANCE) && PolyFirstChildOf(p, "Morph")) {
      uArray* shared = copy->hRelVerts;
      // Only an array still common to both meshes is replaced; blending into it would move the
      // source's vertices as well.
      if (shared == p->hRelVerts.get()) {
        spHandleSvc* svc = spHandle::GetSpInstance(self)->GetSpHandle();
        const UINT32 options = args->options;
        // The caller's options asked for an instance copy, which could share the array again; they
        // are put back after this one call.
        args->options = spCOPYOWNED;
        void* own = HandleSvcOps(svc)->CopyHandle(svc, shared, args);
        args->options = options;
        copy->hRelVerts = static_cast<uArray*>(own);
        shared->vtbl->Release(shared);
      }
    }
    exPopTry(FALSE);
  }
  exCATCH {
    if (copy) {
      // copy is still null if Geometry::Copy itself raised; it is set when duplicating the
      // vertices failed.
      auto* object = static_cast<Object*>(static_cast<spHandle*>(copy));
      object->Ops()->HDispose(object);
    }
    exRethrow();
    return nullptr;
  }
  exEND
  return copy;
}

INT32 Poly::Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses) {
  auto* p = static_cast<Poly*>(self);
  // Done before Geometry::Save so the save sees the current flag. Morph blending also reads
  // pfHasLink, to keep the points packed. Going through Ops() honours a subclass's GetFirstLink.
  if (p->Ops()->GetFirstLink(p))
    p->polyFlags |= pfHasLink;
  else
    p->polyFlags &= static_cast<UINT16>(~pfHasLink);
  return Geometry::Save(self, tmpPool, bindList, newAddresses);
}

INT32 Poly::Clip(Geometry* self, RenderArgs* args) {
  auto* p = static_cast<Poly*>(self);
  if (p->Ops()->GetFirstLink(p)) return kPolyClipAnywhere;
  return Geometry::Clip(self, args);
}

void Poly::Render(Geometry* self, RenderArgs* args) {
  Geometry::Render(self, args);
  if (!args) return;
  auto* p = static_cast<Poly*>(self);
  const INT32 style = p->renderStyle;  // sign-extended
  if (p->cull == -1) p->SetGeomFlag(mdGEOM_SORT0);
  // Passes for style bytes 0x20 to 0x3F: 0x30 masks to 0x20, while 0xA0 widens to -96, masks to
  // 0x1A0 and fails.
  if ((style & 0x1E0) == 0x20) p->SetGeomFlag(mdGEOM_SORT1);
  Material* light = args->lightMap;
  rnRender* device = args->renderH;
  if (light && (style & 0x1F) >= 16) {
    // An index past the end gets the last map: 5 with two maps gives map 1. A material without
    // maps gives null.
    rnTexMap* map = light->Ops()->GetRenderMap(light, p->lightMapIndex, device);
    if (map && (map->txFlags & txHasAlpha)) p->SetGeomFlag(mdGEOM_SORT2);
  }
}

spObjRef* Poly::GetMaterialRef(Geometry* self) { return &static_cast<Poly*>(self)->hMaterial; }

Geometry* Poly::GetFirstLink(Poly* self) { return PolyFirstChildOf(self, "Link"); }
Geometry* Poly::GetDeformer(Poly* self) { return PolyFirstChildOf(self, "Deformer"); }
void Poly::FaceCamera(Poly* self, RenderArgs* parms) {
  if (parms) Geometry::FaceCameraMatrix(self, parms);
}

void Poly::GetRenderBoundsInt(Poly* self, const fxMat4* M, fxCubeBounds* cube) {
  // Morphs rewrite the vertices during the render traversal, so a box taken from the present
  // positions may not hold the blended ones.
  if (PolyFirstChildOf(self, "Morph")) {
    cube->minx = cube->miny = cube->minz = -FLT_MAX;
    cube->maxx = cube->maxy = cube->maxz = FLT_MAX;
    return;
  }
  Geometry::GetRenderBoundsInt(self, M, cube);
}

const PolyMethods* Poly::Methods() {
  static const PolyMethods* table = [] {
    PolyMethods t{};
    // Must come before the assignments below, as it overwrites every inherited slot.
    static_cast<GeometryMethods&>(t) = *Geometry::Methods();
    t.Init = Init;
    t.Copy = Copy;
    t.Mark = Mark;
    t.Save = Save;
    t.Load = Load;
    t.Clip = Clip;
    t.Render = Render;
    t.GetMaterialRef = GetMaterialRef;
    t.Display = Display;
    t.GetFirstLink = GetFirstLink;
    t.GetDeformer = GetDeformer;
    t.FaceCamera = FaceCamera;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* PolyClass() {
  // The local static runs the builder once, even when first calls come from several threads.
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227B0, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Poly::Methods()), "Poly", "Geometry", sizeof(Poly),
                               &kGuid);
    return self;
  }();
  return cls;
}

// Null answers FALSE, so a caller may pass a parent pointer unchecked, as Morph::Render does.
BOOL IsPoly(const spHandle* object) { return object && object->IsA(PolyClass()); }
