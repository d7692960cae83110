// libFuzzer target for geometry (.mdl) and behaviour (.bvr) files: the fuzz
// bytes are read once as each, through ReadFileStart and ReadObjectList,
// under a parent unit in a scratch pool of an authoring host whose type
// model holds the engine's declarations; the pool is released after each
// run. Reading may raise (9 syntax, 12 records nested too deep, 22 a tag
// without a class, 4 properties of an undeclared class, 1 no memory);
// nothing may read outside the text, leave anything of the scratch pool's
// objects behind, hang, or leave a failed read's objects attached: the
// parent has children only after a read that succeeded.
//
// An input whose first byte is kPasteMode is instead a clipboard text
// pasted into a model (auModel's ReadFile) with the edit recorder of the
// authoring host and a selection of the target's own: a paste that fails
// leaves the model as it was (its units, layers, ids, the selection and
// nothing to undo); one that succeeds keeps the model's units before the
// pasted ones and its layers after those the paste made, selects each
// pasted one, undoes as one step back to the model's units and redoes. A
// text that begins with "}" pastes nothing: the reader takes it as the end
// of the records. Every id the model gives names a unit of its tree.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/ObjArray.h"
#include "core/objects/spObjRefTable.h"
#include "core/text/trText.h"
#include "frame/auClassOps.h"
#include "frame/auLayer.h"
#include "frame/auModel.h"
#include "frame/auProxy.h"
#include "frame/frBuilderAccess.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestHost.h"

namespace {

struct UnitFileFuzz {
  BuilderHost* host = nullptr;
  std::filesystem::path file;  // the bytes, as the engine reads them
  std::string enginePath;
  // The host's preference objects, kept here too: the host lives in low
  // memory, which the leak check does not search, and stays to the end.
  DigiPrefs* digiPrefs = nullptr;
  BuilderPrefs* builderPrefs = nullptr;
  WebPagePublisher* publisher = nullptr;
};

void UnitFileCheck(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

constexpr const char* kUnitFileParent =
    "File Geometry\r\n{\r\n\tfileVersion 202;\r\n\tversion { 5, 0} ;\r\n\tauthor \"\";\r\n\tcopyright "
    "\"\";\r\n};\r\n"
    "auObject Top\r\n{\r\n\tClass { \"auObject\", \"Object\"} ;\r\n\tProperties { } ;\r\n\tProperties { } "
    ";\r\n};\r\n";

// Reads the file at the engine path into pool under parent (null: top
// level); answers the error raised, 0 when none.
INT32 UnitFileRead(UnitFileFuzz& e, Pool* pool, frObject* parent, const CHAR* kind, UINT32 lowest,
                   UINT32 highest, frObject** first) {
  frObjectClass* readers = frObjectClassDesc();
  trText in(e.host);
  return RaisedCode([&] {
    in.OpenRead(e.enginePath.c_str());
    if (!readers->Ops()->ReadFileStart(readers, &in, kind, lowest, highest)) return;
    ReadArgs args{&in, pool, parent, 0};
    *first = readers->Ops()->ReadObjectList(readers, &args);
  });
}

void UnitFileWrite(const UnitFileFuzz& e, const uint8_t* data, size_t size) {
  std::ofstream(e.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void ReadAs(UnitFileFuzz& e, const uint8_t* data, size_t size, const CHAR* kind, UINT32 lowest,
            UINT32 highest) {
  mmSys* manager = e.host->GetMmSys();
  Pool* pool = manager->vtbl->NewPool(manager);
  UnitFileCheck(pool != nullptr, "a scratch pool");
  const std::string parentText = kUnitFileParent;
  UnitFileWrite(e, reinterpret_cast<const uint8_t*>(parentText.data()), parentText.size());
  frObject* parent = nullptr;
  UnitFileCheck(UnitFileRead(e, pool, nullptr, kGeometryFileKind, kGeometryFileLowestVersion,
                             kGeometryFileVersion, &parent) == exErrNone &&
                    parent,
                "the parent reads");
  UnitFileWrite(e, data, size);
  frObject* first = nullptr;
  const INT32 code = UnitFileRead(e, pool, parent, kind, lowest, highest, &first);
  (void)first;  // records of classes without tree links are read but not linked under the parent
  UnitFileCheck(code == exErrNone || !parent->Ops()->GetDownObj(parent),
                "a failed read leaves nothing attached");
  parent->Ops()->HDispose(parent);
  pool->vtbl->Release(pool);
}

// --- The paste mode

// The first byte of an input pasted into a model.
constexpr uint8_t kPasteMode = 0x01;

// The paste's project document: the "none" answers of the builder but for
// a selection of the target's own, which the document stands for.
frSelect* g_pasteSelection = nullptr;

frBuilderAccess PasteBuilderAccess() {
  const frBuilderAccess* installed = SetFrameBuilderAccess(nullptr);
  frBuilderAccess access = FrameBuilderAccess();
  SetFrameBuilderAccess(installed);
  access.GetBlDoc = [](auObject*) { return reinterpret_cast<blDoc*>(g_pasteSelection); };
  access.GetSelection = [](blDoc* doc) { return reinterpret_cast<frSelect*>(doc); };
  access.AddSelect = [](blDoc* doc, frObject* o, INT32 kind, INT32 index, INT32) {
    reinterpret_cast<frSelect*>(doc)->Select(o, kind, index, kSelectAdd);
  };
  return access;
}

template <typename T = auGeometry>
T* PasteUnit(UnitFileFuzz& e, Pool* pool, const CHAR* className, frObject* parent, const CHAR* name) {
  spClassTable* classes = e.host->GetSpClassTable();
  auto* cls = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, className));
  auObject* unit = cls ? auClassOps::NewUnit(cls, parent, pool, nullptr) : nullptr;
  UnitFileCheck(unit != nullptr, className);
  unit->Ops()->SetName(unit, name);
  return static_cast<T*>(unit);
}

// The package's geometry model as the tool shows it: a layer "default"
// (its current one) that a box is on, an action box, a proxy of the box
// and a camera, bound.
auModel* PasteModel(UnitFileFuzz& e, Pool* pool) {
  auto* model = PasteUnit<auModel>(e, pool, "auModel", nullptr, "Geometry");
  auto* layer = PasteUnit<auLayer>(e, pool, "auLayer", nullptr, "default");
  model->ModelOps()->AddLayer(model, layer);
  model->SetCurLayer(layer);
  auGeometry* box = PasteUnit(e, pool, "auGeometry", model, "Box");
  box->GeoOps()->SetGeomLayer(box, layer);
  PasteUnit(e, pool, "auActBox", model, "Hider");
  auto* proxy = PasteUnit<auProxy>(e, pool, "auProxy", model, "Stand");
  proxy->ProxyOps()->SetTargetRef(proxy, box, FALSE);
  PasteUnit(e, pool, "dgRnCamera", model, "Camera1");
  model->Ops()->HBind(model);
  return model;
}

std::vector<frObject*> PasteChildren(frObject* parent) {
  std::vector<frObject*> children;
  for (frObject* c = parent->Ops()->GetDownObj(parent); c; c = c->Ops()->GetRightObj(c))
    children.push_back(c);
  return children;
}

std::vector<frObject*> PasteLayers(auModel* model) {
  std::vector<frObject*> layers;
  for (frObject* l = model->GetLayers(); l; l = l->Ops()->GetRightObj(l)) layers.push_back(l);
  return layers;
}

// Every id the model gives names a unit of its tree holding that id; the
// entries are compared before any is followed, so an entry left naming a
// unit disposed is caught too.
void PasteCheckIds(auModel* model) {
  std::set<frObject*> tree;
  std::vector<frObject*> pending{model};
  while (!pending.empty()) {
    frObject* o = pending.back();
    pending.pop_back();
    tree.insert(o);
    for (frObject* c : PasteChildren(o)) pending.push_back(c);
  }
  ObjArray* ids = model->GetIdArrayH();
  for (INT32 id = 1; ids && id <= ids->GetNumElements(); ++id) {
    auGeometry* unit = model->ModelOps()->GeomFromID(model, id);
    if (!unit) continue;
    UnitFileCheck(tree.count(unit) != 0, "an id names a unit of the model");
    UnitFileCheck(unit->GetObjId() == id, "a unit holds the id it is found by");
  }
}

// Pastes the text into the model; answers the error raised, 0 when none.
INT32 PasteText(UnitFileFuzz& e, auModel* model, Pool* pool, const uint8_t* data, size_t size) {
  fiSys* fi = e.host->GetFiSys();
  fiFile* ms = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeReadWrite);
  UnitFileCheck(ms != nullptr, "a memory stream");
  ms->vtbl->Write(ms, data, static_cast<INT32>(size), nullptr);
  ms->vtbl->Seek(ms, 0);
  INT32 code = 0;
  {
    trText in(e.host);
    in.OpenStream(ms, TRUE);
    in.fileVersion = kGeometryFileVersion;
    ReadArgs args{&in, pool, model, 0};
    code = RaisedCode([&] { model->ModelOps()->ReadFile(model, &args); });
    in.Close();
  }
  ms->vtbl->Release(ms);
  return code;
}

void PasteInto(UnitFileFuzz& e, const uint8_t* data, size_t size) {
  mmSys* manager = e.host->GetMmSys();
  Pool* pool = manager->vtbl->NewPool(manager);
  UnitFileCheck(pool != nullptr, "a scratch pool");
  spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
  UndoHistory* history = e.host->undoHistory;
  history->Clear();
  frSelect selection;
  g_pasteSelection = &selection;
  static const frBuilderAccess access = PasteBuilderAccess();
  const frBuilderAccess* installed = SetFrameBuilderAccess(&access);

  auModel* model = PasteModel(e, pool);
  const std::vector<frObject*> children = PasteChildren(model);
  const std::vector<frObject*> layers = PasteLayers(model);
  const INT32 code = PasteText(e, model, pool, data, size);
  PasteCheckIds(model);
  if (code != 0) {
    UnitFileCheck(PasteChildren(model) == children, "a failed paste leaves the model's units");
    UnitFileCheck(PasteLayers(model) == layers, "a failed paste leaves the model's layers");
    UnitFileCheck(selection.Count() == 0, "a failed paste selects nothing");
    UnitFileCheck(!history->undoStack.head && history->depth == 0, "a failed paste leaves nothing to undo");
  } else {
    const std::vector<frObject*> after = PasteChildren(model);
    UnitFileCheck(
        after.size() >= children.size() && std::equal(children.begin(), children.end(), after.begin()),
        "a paste keeps the model's units before the pasted ones");
    for (size_t i = children.size(); i < after.size(); ++i)
      UnitFileCheck(model->ModelOps()->IsObjectSelected(model, after[i]), "a pasted unit is selected");
    UnitFileCheck(history->depth == 0, "a paste closes its group");
    const std::vector<frObject*> layersAfter = PasteLayers(model);
    UnitFileCheck(layersAfter.size() >= layers.size() &&
                      std::equal(layers.begin(), layers.end(), layersAfter.end() - layers.size()),
                  "a paste keeps the model's layers after those it made");
    if (after.size() > children.size()) {
      UnitFileCheck(history->undoStack.head && !history->undoStack.head->next, "a paste is one undo step");
      history->Undo();
      UnitFileCheck(PasteChildren(model) == children, "undoing a paste takes the pasted units out");
      UnitFileCheck(selection.Count() == 0, "undoing a paste deselects the pasted units");
      PasteCheckIds(model);
      history->Redo();
      UnitFileCheck(PasteChildren(model) == after, "redoing a paste puts the pasted units back");
      PasteCheckIds(model);
    } else if (selection.Count() == 0) {
      UnitFileCheck(!history->undoStack.head, "a paste of nothing leaves nothing to undo");
    }
  }
  history->Clear();
  PasteCheckIds(model);
  selection.Clear();
  model->Ops()->HDispose(model);
  SetFrameBuilderAccess(installed);
  g_pasteSelection = nullptr;
  pool->vtbl->Release(pool);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Runner().Run([&] {
    static UnitFileFuzz* e = [] {
      auto* made = new UnitFileFuzz;
      const std::filesystem::path folder = FuzzScratchPath("unitfile");
      std::filesystem::create_directories(folder);
      platform::SetModuleFileName(platform::EnginePath((folder / "prog.exe").c_str()).c_str());
      made->file = folder / "model.mdl";
      made->enginePath = platform::EnginePath(made->file.c_str());
      made->host = OpenBuilderHost(0);
      if (made->host) {
        made->digiPrefs = made->host->digiPrefs;
        made->builderPrefs = made->host->builderPrefs;
        made->publisher = made->host->publisher;
        made->host->Ops()->LoadScriptTypes(made->host, made->host->pool);
        made->host->undoHistory->SetLimit(-1);
      }
      return made;
    }();
    if (!e->host) return;
    if (size > 0 && data[0] == kPasteMode) {
      PasteInto(*e, data + 1, size - 1);
      return;
    }
    ReadAs(*e, data, size, kGeometryFileKind, kGeometryFileLowestVersion, kGeometryFileVersion);
    ReadAs(*e, data, size, kBehaviorFileKind, kBehaviorFileLowestVersion, kBehaviorFileVersion);
  });
  return 0;
}
