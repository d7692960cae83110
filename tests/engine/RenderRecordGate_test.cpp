// The argument records of the render traversal (RenderArgs) and of the
// deformers (deformArgs): a script's record reaches a native slot only when
// the words its pointer fields hold are what the operations may follow, else
// the script stops with 17 and the engine goes on; the records the engine
// makes, handed back by a script override through SUPER, pass and draw.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spSlots.h"
#include "core/objects/uArray.h"
#include "core/render/rnPolyList.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Deformer.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/meshes/deformArgs.h"
#include "script/ScriptSvc.h"
#include "script/scMachine.h"
#include "support/RecordingRenderDevice.h"
#include "support/ScriptTestClass.h"
#include "support/ScriptTestDefine.h"
#include "support/TestHost.h"

namespace renderrecordgate_test {

constexpr UINT32 kForged = 0x41414140u, kUnmapped = 0x7FFFF000u;

// The slot of the operation of that name in a class's table.
UINT32 SlotOf(spClass* cls, const char* name) {
  UINT32 count = 0;
  const spSlotInfo* infos = MethodTableInfos(cls->MethodTable(), &count);
  for (UINT32 i = 0; i < count; ++i)
    if (infos[i].name && std::strcmp(infos[i].name, name) == 0) return i;
  ADD_FAILURE() << "no slot " << name;
  return 0;
}

class RecordGateHost : public ScriptMachineHost {
 public:
  RecordGateHost() {
    for (spClass* cls : {GeometryClass(), PolyClass(), MaterialClass(), DeformerClass()})
      if (!classes()->Ops()->FindClassByName(classes(), cls->className.get()))
        classes()->Ops()->AddClass(classes(), cls);
    rec_ = new RecordingRenderDevice(host());
    rec_->ops()->SetRenderFlag(device(), rlFlags_SHOW_AXIS, TRUE);
  }
  ~RecordGateHost() { delete rec_; }

  rnRender* device() const { return rec_->device(); }
  RecordingRenderDevice& rec() const { return *rec_; }
  UINT8* Block(UINT32 size) { return static_cast<UINT8*>(pool()->vtbl->Alloc(pool(), size, FourCC("Mem "))); }
  spClass* Class(const char* name) { return classes()->Ops()->FindClassByName(classes(), name); }

  spClass* Define(const std::string& text) { return DefineScriptClassOrFail(pool(), text); }

  // A script method (slot 44 of a class of its own per slot called) that
  // calls slot `slot` of its first argument with its second, as content
  // would: the machine's outcome (17 when the gate refuses).
  INT32 ScriptCalls(spHandle* target, UINT32 slot, bool answers, UINT32 record) {
    spClass*& caller = callers_[slot];
    if (!caller) {
      const std::string call =
          answers ? "CALLI 0 0 1 " + std::to_string(slot) + "\nPOP" : "CALL 0 0 1 " + std::to_string(slot);
      caller = Define(".class \"Caller" + std::to_string(slot) +
                      "\"\n.super \"Object\"\n.size 44\n.methods 45\n.supermethods 44\n.slot 44 0\n"
                      ".method row args 2 locals 0 result 1\nrow:\nLOAD2\nLOAD1\n" +
                      call + "\nPUSH1\nRETURNI\n");
      callerOf_[slot] = caller ? New(caller) : nullptr;
    }
    spHandle* self = callerOf_[slot];
    if (!self) return -1;
    UINT32 args[3] = {LowWord(target), record, 0};
    scCallRecord result{};
    const INT32 error = RaisedCode([&] { DispatchMethod(self, args, &result, 44, nullptr); });
    if (error) {
      EXPECT_FALSE(svc()->running);
      svc()->running = TRUE;  // the host restarts its scripts
    }
    return error;
  }

  void Release() {
    for (auto& [slot, o] : callerOf_)
      if (o) o->vtbl->Release(o);
    callerOf_.clear();
    callers_.clear();
  }

 private:
  RecordingRenderDevice* rec_;
  std::map<UINT32, spClass*> callers_;
  std::map<UINT32, spHandle*> callerOf_;
};

Geometry* NewGeometry(RecordGateHost& h, spClass* cls, Geometry* parent) {
  auto* g = static_cast<Geometry*>(h.New(cls));
  if (!g) return nullptr;
  g->flags |= mdOBJ_SHOWVERTS;
  if (parent) g->Ops()->Attach(g, parent);
  return g;
}

// Which operation a row calls and on what.
enum RenderOp { kDisplay, kComputeAbsMat, kRender, kFaceCamera, kPolyRender };

// A script's RenderArgs with one hostile field: the display follows the
// device, the transforms and facing read the parent matrix, the mesh asks
// the light map for its map, the walk adds to and draws the sort list. Each
// is refused; the same record with fields an engine record holds passes.
TEST(RenderRecordGate, ScriptRenderArgsHoldOnlyWhatTheTraversalFollows) {
  RecordGateHost h;
  Geometry* root = NewGeometry(h, GeometryClass(), nullptr);
  Geometry* child = NewGeometry(h, GeometryClass(), root);
  auto* poly = static_cast<Poly*>(NewGeometry(h, PolyClass(), nullptr));
  auto* material = static_cast<Material*>(h.New(MaterialClass()));
  UINT8* block = h.Block(sizeof(RenderArgs));
  UINT8* matrix = h.Block(sizeof(fxMat4));
  ASSERT_TRUE(root && child && poly && material && block && matrix);
  poly->renderStyle = 16;  // a sphere style: the light map is asked for its map
  std::memcpy(matrix, &fxIdentityMat4, sizeof(fxMat4));
  // A sort list of the script's own, as the walk's would look, naming a
  // forged geometry; and an engine array of that size that is no frame's.
  uArray* ownList = NewArray(uArrayClassDesc(), h.pool(), 4, 8, 0);
  ASSERT_NE(ownList, nullptr);
  const UINT32 entry[2] = {0, kForged};
  ownList = ownList->AddElem(entry, nullptr);
  uArray* otherArray = NewArray(uArrayClassDesc(), h.pool(), 4, 8, 0);
  ASSERT_NE(otherArray, nullptr);

  const UINT32 display = SlotOf(GeometryClass(), "Display");
  const UINT32 absMat = SlotOf(GeometryClass(), "ComputeAbsMat");
  const UINT32 render = SlotOf(GeometryClass(), "Render");
  const UINT32 faceCamera = SlotOf(PolyClass(), "FaceCamera");
  enum Field { kDevice, kParent, kLight, kList };
  struct Row {
    const char* what;
    Field field;
    UINT32 word;
    RenderOp op;
    INT32 error;
  };
  const UINT32 dev = LowWord(h.device());
  const Row rows[] = {
      {"a forged device", kDevice, kForged, kDisplay, exErrBadAddress},
      {"a misaligned device", kDevice, dev + 2, kDisplay, exErrBadAddress},
      {"a geometry for the device", kDevice, LowWord(child), kDisplay, exErrBadAddress},
      {"a forged parent matrix", kParent, kForged, kComputeAbsMat, exErrBadAddress},
      {"an unmapped parent matrix", kParent, kUnmapped, kComputeAbsMat, exErrBadAddress},
      {"a misaligned parent matrix", kParent, LowWord(matrix) + 2, kComputeAbsMat, exErrBadAddress},
      {"a forged parent matrix to face", kParent, kForged, kFaceCamera, exErrBadAddress},
      {"a forged light map", kLight, kForged, kPolyRender, exErrBadAddress},
      {"a geometry for the light map", kLight, LowWord(child), kPolyRender, exErrBadAddress},
      {"a forged sort list", kList, kForged, kRender, exErrBadAddress},
      {"a geometry for the sort list", kList, LowWord(child), kRender, exErrBadAddress},
      {"a sort list of the script's own", kList, LowWord(ownList), kRender, exErrBadAddress},
      {"an engine array that is no frame's list", kList, LowWord(otherArray), kRender, exErrBadAddress},
      {"the device", kDevice, dev, kDisplay, exErrNone},
      {"a parent matrix of the script's", kParent, LowWord(matrix), kComputeAbsMat, exErrNone},
      {"a geometry's own matrix as the parent", kParent, LowWord(&root->absMat), kFaceCamera, exErrNone},
      {"a material for the light map", kLight, LowWord(material), kPolyRender, exErrNone},
      {"no sort list: the walk makes and draws its own", kList, 0, kRender, exErrNone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RenderArgs args{};
    args.size = sizeof(RenderArgs);
    args.renderH = h.device();
    args.viewMat = fxIdentityMat4;
    args.viewScale = 1.0f;
    args.parentChanged = TRUE;
    args.winding = 1;
    UINT32* word = row.field == kDevice   ? reinterpret_cast<UINT32*>(&args.renderH)
                   : row.field == kParent ? reinterpret_cast<UINT32*>(&args.parentMat)
                   : row.field == kLight  ? reinterpret_cast<UINT32*>(&args.lightMap)
                                          : reinterpret_cast<UINT32*>(&args.objectSortArray);
    *word = row.word;
    std::memcpy(block, &args, sizeof(args));
    h.rec().ClearLog();
    child->ResetFlag(mdOBJ_ABSMAT);
    INT32 error = 0;
    switch (row.op) {
      case kDisplay:
        error = h.ScriptCalls(child, display, false, LowWord(block));
        EXPECT_EQ(h.rec().Texts("RenderCenter").size(), row.error ? 0u : 1u);
        break;
      case kComputeAbsMat:
        error = h.ScriptCalls(child, absMat, true, LowWord(block));
        break;
      case kRender:
        error = h.ScriptCalls(root, render, false, LowWord(block));
        // The root began the frame: it drew its child and released the list.
        EXPECT_EQ(h.rec().Texts("RenderCenter").size(), row.error ? 0u : 1u);
        break;
      case kFaceCamera:
        error = h.ScriptCalls(poly, faceCamera, false, LowWord(block));
        break;
      case kPolyRender:
        error = h.ScriptCalls(poly, render, false, LowWord(block));
        break;
    }
    EXPECT_EQ(error, row.error);
  }
  EXPECT_EQ(ownList->numElems, 1);  // the walk added nothing to the script's list
  EXPECT_EQ(otherArray->numElems, 0);
  h.Release();
  for (spHandle* o : std::initializer_list<spHandle*>{ownList, otherArray, material, poly, child, root})
    o->vtbl->Release(o);
}

// A geometry class of script that overrides Render and Display and hands
// the record it is given on to the native operations through SUPER.
std::string GateGeomImage(UINT32 render, UINT32 display) {
  return ".class \"GateGeom\"\n.super \"Geometry\"\n.size " + std::to_string(sizeof(Geometry)) +
         "\n.methods " + std::to_string(methNumGeometry) + "\n.supermethods " +
         std::to_string(methNumGeometry) + "\n.slot " + std::to_string(render) + " 0\n.slot " +
         std::to_string(display) +
         " 1\n.method render args 1 locals 0\n.method display args 1 locals 0\n"
         "render:\nLOAD1\nLOADR0\nSUPER\nCALL 0 0 1 " +
         std::to_string(render) + "\nRETURN\ndisplay:\nLOAD1\nLOADR0\nSUPER\nCALL 0 0 1 " +
         std::to_string(display) + "\nRETURN\n";
}

// The frame the view draws: every override is handed the engine's record
// (its device, a geometry's matrix as the parent, the light material, the
// frame's own sort list while the walk fills and draws it) and passes it
// back; every geometry is drawn and the list is released.
TEST(RenderRecordGate, TheEnginesRenderArgsPassBackThroughSuper) {
  RecordGateHost h;
  spClass* gateGeom =
      h.Define(GateGeomImage(SlotOf(GeometryClass(), "Render"), SlotOf(GeometryClass(), "Display")));
  ASSERT_NE(gateGeom, nullptr);
  Geometry* root = NewGeometry(h, GeometryClass(), nullptr);
  Geometry* child = NewGeometry(h, gateGeom, root);
  Geometry* grandChild = NewGeometry(h, gateGeom, child);
  auto* material = static_cast<Material*>(h.New(MaterialClass()));
  ASSERT_TRUE(root && child && grandChild && material);
  // Enough plain geometries before them that the list has grown (and
  // moved) when the overrides' displays hand it back.
  std::vector<Geometry*> plain;
  for (INT32 i = 0; i < 40; ++i) {
    plain.push_back(NewGeometry(h, GeometryClass(), root));
    ASSERT_NE(plain.back(), nullptr);
    plain.back()->flags &= ~mdOBJ_SHOWVERTS;
  }
  fxMat4 moved = fxIdentityMat4;
  moved.mX = 5.0f;
  child->Ops()->SetRelMat(child, &moved);
  RenderArgs args{};
  args.size = sizeof(RenderArgs);
  args.renderH = h.device();
  args.viewMat = fxIdentityMat4;
  args.viewScale = 1.0f;
  args.lightMap = material;
  args.winding = 1;
  h.rec().ClearLog();
  const INT32 error = RaisedCode([&] { Geometry::RenderGeometryList(root, &args); });
  EXPECT_EQ(error, exErrNone);
  EXPECT_TRUE(h.svc()->running);
  EXPECT_EQ(h.rec().Texts("RenderCenter").size(), 3u);  // the overrides' displays reached the native one
  EXPECT_EQ(grandChild->absMat.mX, 5.0f);               // composed with its parent's matrix
  EXPECT_EQ(args.objectSortArray.get(), nullptr);
  for (Geometry* g : plain) g->vtbl->Release(g);
  for (spHandle* o : std::initializer_list<spHandle*>{material, grandChild, child, root}) o->vtbl->Release(o);
}

// An override lent the frame's record may clear its sort list word (a
// store into the record at 200) instead of handing it on: the walk that
// began the frame then has no list to draw, and ends the frame (it drew
// through a null list before).
TEST(RenderRecordGate, AFrameWhoseListAnOverrideClearedEnds) {
  RecordGateHost h;
  const UINT32 render = SlotOf(GeometryClass(), "Render");
  spClass* clearer =
      h.Define(".class \"ListClearer\"\n.super \"Geometry\"\n.size " + std::to_string(sizeof(Geometry)) +
               "\n.methods " + std::to_string(methNumGeometry) + "\n.supermethods " +
               std::to_string(methNumGeometry) + "\n.slot " + std::to_string(render) +
               " 0\n.method render args 1 locals 0\nrender:\nPUSH0\nLOAD1\nADDK " +
               std::to_string(offsetof(RenderArgs, objectSortArray)) + "\nSTI\nRETURN\n");
  ASSERT_NE(clearer, nullptr);
  Geometry* root = NewGeometry(h, GeometryClass(), nullptr);
  Geometry* child = NewGeometry(h, clearer, root);
  ASSERT_TRUE(root && child);
  RenderArgs args{};
  args.size = sizeof(RenderArgs);
  args.renderH = h.device();
  args.viewMat = fxIdentityMat4;
  args.viewScale = 1.0f;
  EXPECT_EQ(RaisedCode([&] { Geometry::RenderGeometryList(root, &args); }), exErrNone);
  EXPECT_TRUE(h.svc()->running);
  EXPECT_EQ(args.objectSortArray.get(), nullptr);
  child->vtbl->Release(child);
  root->vtbl->Release(root);
}

// A script's deformArgs with one hostile field: Calc copies numVerts
// positions and numShade normals through the pointers, so each must be an
// aligned REAL array the script may read (sources) or write (destinations)
// for its count; counts are not negative; hPolys is an array.
TEST(RenderRecordGate, ScriptDeformArgsHoldOnlyWhatCalcFollows) {
  RecordGateHost h;
  spHandle* deformer = h.New(DeformerClass());
  spHandle* geometry = h.New(GeometryClass());
  UINT8* record = h.Block(sizeof(deformArgs));
  auto* src = reinterpret_cast<REAL*>(h.Block(64));
  auto* dst = reinterpret_cast<REAL*>(h.Block(64));
  UINT8* small = h.Block(16);
  ASSERT_TRUE(deformer && geometry && record && src && dst && small);
  const UINT32 sealed = LowWord(h.pool());  // the pool's record: closed to scripts
  const UINT32 calc = SlotOf(DeformerClass(), "Calc");
  for (INT32 i = 0; i < 16; ++i) src[i] = static_cast<REAL>(i + 1);
  uArray* polys = NewArray(uArrayClassDesc(), h.pool(), 4, 12, 0);
  ASSERT_NE(polys, nullptr);
  enum Field { kVertsSrc, kVertsDst, kShadeSrc, kShadeDst, kNumVerts, kNumShade, kPolys };
  struct Row {
    const char* what;
    Field field;
    UINT32 word;
    INT32 error;
  };
  const Row rows[] = {
      {"a forged destination", kVertsDst, kForged, exErrBadAddress},
      {"a destination the script may not write", kVertsDst, sealed, exErrBadAddress},
      {"a destination too small", kVertsDst, LowWord(small), exErrBadAddress},
      {"a misaligned destination", kVertsDst, LowWord(dst) + 2, exErrBadAddress},
      {"an unmapped source", kVertsSrc, kUnmapped, exErrBadAddress},
      {"a forged normal destination", kShadeDst, kForged, exErrBadAddress},
      {"an unmapped normal source", kShadeSrc, kUnmapped, exErrBadAddress},
      {"a negative count", kNumVerts, 0xFFFFFFFFu, exErrBadAddress},
      {"a huge count", kNumVerts, 0x7FFFFFFFu, exErrBadAddress},
      {"a huge normal count", kNumShade, 0x10000000u, exErrBadAddress},
      {"a geometry for the triangles", kPolys, LowWord(geometry), exErrBadAddress},
      {"an engine array for the triangles", kPolys, LowWord(polys), exErrNone},
      {"no destination: nothing is copied", kVertsDst, 0, exErrNone},
      {"arrays of the script's own", kVertsDst, LowWord(dst), exErrNone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    deformArgs args{};
    args.numVerts = 4;  // 48 bytes of positions
    args.numShade = 1;  // 16 bytes of normals
    args.pVertsSrc = src;
    args.pVertsDst = dst;
    args.pShadeSrc = src;
    args.pShadeDst = dst + 12;
    UINT32* fields[] = {
        reinterpret_cast<UINT32*>(&args.pVertsSrc), reinterpret_cast<UINT32*>(&args.pVertsDst),
        reinterpret_cast<UINT32*>(&args.pShadeSrc), reinterpret_cast<UINT32*>(&args.pShadeDst),
        reinterpret_cast<UINT32*>(&args.numVerts),  reinterpret_cast<UINT32*>(&args.numShade),
        reinterpret_cast<UINT32*>(&args.hPolys)};
    *fields[row.field] = row.word;
    std::memcpy(record, &args, sizeof(args));
    std::memset(dst, 0, 64);
    std::memset(small, 0, 16);
    EXPECT_EQ(h.ScriptCalls(deformer, calc, false, LowWord(record)), row.error);
    EXPECT_EQ(std::memcmp(dst, src, 48) == 0, !row.error && args.pVertsDst);
    EXPECT_EQ(std::memcmp(dst + 12, src, 16) == 0, !row.error);
    EXPECT_EQ(*reinterpret_cast<UINT32*>(small), 0u);
  }
  h.Release();
  for (spHandle* o : std::initializer_list<spHandle*>{polys, geometry, deformer}) o->vtbl->Release(o);
}

// A deformer class of script whose Calc hands the mesh's record (positions
// in the device's object memory, the mesh's own vertices and triangles)
// on to the native Calc through SUPER: the mesh is displayed moved by it.
TEST(RenderRecordGate, TheMeshsDeformArgsPassBackThroughSuper) {
  RecordGateHost h;
  const UINT32 calc = SlotOf(DeformerClass(), "Calc");
  spClass* gateDeformer =
      h.Define(".class \"GateDeformer\"\n.super \"Deformer\"\n.size " + std::to_string(sizeof(Deformer)) +
               "\n.methods " + std::to_string(methNumDeformer) + "\n.supermethods " +
               std::to_string(methNumDeformer) + "\n.slot " + std::to_string(calc) +
               " 0\n.method calc args 1 locals 0\ncalc:\nLOAD1\nLOADR0\nSUPER\nCALL 0 0 1 " +
               std::to_string(calc) + "\nRETURN\n");
  ASSERT_NE(gateDeformer, nullptr);
  auto* poly = static_cast<Poly*>(h.New(PolyClass()));
  ASSERT_NE(poly, nullptr);
  const REAL verts[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  for (const auto& v : verts) poly->hRelVerts = poly->hRelVerts->AddElem(v, nullptr);
  const INT32 tri[3] = {0, 3, 6};
  poly->hPolys = poly->hPolys->AddElem(tri, nullptr);
  poly->absMat = fxIdentityMat4;
  auto* deformer = static_cast<Geometry*>(h.New(gateDeformer));
  ASSERT_NE(deformer, nullptr);
  deformer->Ops()->Attach(deformer, poly);
  RenderArgs args{};
  args.size = sizeof(RenderArgs);
  args.renderH = h.device();
  args.viewMat = fxIdentityMat4;
  args.viewScale = 1.0f;
  args.winding = 1;
  const INT32 error = RaisedCode([&] { poly->Ops()->Display(poly, &args); });
  EXPECT_EQ(error, exErrNone);
  EXPECT_TRUE(h.svc()->running);
  auto* list = static_cast<rnPolyList*>(h.rec().ObjectBlock());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->numVerts, 3u);
  EXPECT_EQ(std::memcmp(list->Positions(), verts, sizeof(verts)), 0);
  EXPECT_EQ(h.rec().Texts("RenderPolyList").size(), 1u);
  deformer->vtbl->Release(deformer);
  poly->vtbl->Release(poly);
}

}  // namespace renderrecordgate_test
