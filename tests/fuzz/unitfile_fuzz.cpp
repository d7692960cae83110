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
//
// An input whose first byte is kKeyClipMode is a key clip (clip format 5,
// as auBehavior::CopyKeys writes it) pasted into a behaviour of a model
// that holds one track of each key-track class (a transform track of matrix
// keys and one of curve points, a texture track, a script track of times
// and one of typed keys, and a locked one), block by block through the tracks' PasteKeys in one undo
// group, as the application's paste does: a block whose class and geometry
// name no track has is skipped, and a paste that raises cancels its group.
// A paste that fails leaves every track's keys as they were and nothing to
// undo; one that succeeds keeps each track's keys in time order (a curve
// track's within each row, its row counts adding up to its points), undoes
// as one step back to the keys before and redoes to the keys pasted.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "core/scene/behaviors/BeScript.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/text/trText.h"
#include "frame/auBeKey.h"
#include "frame/auBeScript.h"
#include "frame/auBeTexture.h"
#include "frame/auBeXform.h"
#include "frame/auBehavior.h"
#include "frame/auClassOps.h"
#include "frame/auLayer.h"
#include "frame/auModel.h"
#include "frame/auProxy.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "script/ParseTree.h"
#include "script/ScriptParser.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"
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

// --- Script key types

// The script class Strider (a BeScript) and its key record, declared as a
// script declares them: a script track of that class reads, writes and
// pastes its keys field by field.
constexpr const char* kStriderKeyDeclarations =
    "class Strider : BeScript {\n"
    "}\n"
    "struct StriderKey {\n"
    "  REAL t;\n"
    "  INT32 step;\n"
    "  REAL stride;\n"
    "}\n";
struct StriderKey {
  REAL t;
  INT32 step;
  REAL stride;
};

// Parses the declarations into the host's type model as a package of their
// own and adds the class; answers whether both went in.
bool DeclareStrider(UnitFileFuzz& e, const std::filesystem::path& folder) {
  TypeModel* types = e.host->typeModel;
  if (!types) return false;
  const std::filesystem::path file = folder / "strider.ksc";
  std::ofstream(file, std::ios::binary) << kStriderKeyDeclarations;
  SourceReader* reader = SourceReader::New(e.host->pool);
  ParseTree* tree = ParseTree::New(types, reader);
  reader->model = types;
  reader->tree = tree;
  ParseTree* previous = static_cast<ParseTree*>(types->tree.get());
  types->tree = tree;
  bool parsed = reader->OpenSource(platform::EnginePath(file.c_str()).c_str());
  if (parsed) {
    types->BeginPackage("striderkeys");
    ScriptParser parser(ScriptParser::kCompileDepth);
    parsed = parser.ParseScript(reader) == 0;
    types->EndPackage(TRUE);
  }
  types->tree = previous;
  ParseTree::Delete(tree);
  SourceReader::Delete(reader);
  spClassTable* classes = e.host->GetSpClassTable();
  classes->Ops()->AddClass(
      classes, spClass::Create(BeScript::Methods(), "Strider", "BeScript", sizeof(BeScript), nullptr));
  return parsed;
}

// --- The key-clip mode

// The first byte of an input pasted as a key clip.
constexpr uint8_t kKeyClipMode = 0x02;

// A track's keys as they stand: each key's bytes, and a transform track's
// flags and curve header.
struct ClipTrackState {
  std::vector<UINT8> keys;
  UINT32 flags = 0;
  mdCurveHdr curve{};
  bool operator==(const ClipTrackState& o) const {
    return keys == o.keys && flags == o.flags && std::memcmp(&curve, &o.curve, sizeof curve) == 0;
  }
};

ClipTrackState ClipStateOf(auBeKey* track) {
  ClipTrackState state;
  const auBeKeyMethods* ops = track->KeyOps();
  const INT32 size = ops->GetKeySize(track);
  const INT32 count = ops->GetNumKeys(track);
  state.keys.resize(static_cast<size_t>(size) * static_cast<size_t>(count));
  for (INT32 i = 0; i < count; ++i) ops->GetKey(track, i, state.keys.data() + static_cast<size_t>(size) * i);
  state.flags = track->GetMdBehavior()->beFlags;
  if (auBeXform::IsXformUnit(track)) state.curve = static_cast<auBeXform*>(track)->GetMdBeXform()->curve;
  return state;
}

std::vector<ClipTrackState> ClipStates(const std::vector<auBeKey*>& tracks) {
  std::vector<ClipTrackState> states;
  for (auBeKey* t : tracks) states.push_back(ClipStateOf(t));
  return states;
}

// Keys in time order; a curve track's within each row, whose counts add up
// to its points.
void ClipCheckOrder(auBeKey* track) {
  const auBeKeyMethods* ops = track->KeyOps();
  const INT32 count = ops->GetNumKeys(track);
  auto timeOf = [&](INT32 i) {
    REAL t = 0;
    std::memcpy(&t, ops->GetKeyPtr(track, i), sizeof t);
    return t;
  };
  INT32 runs[auCurveRows + 1] = {0, count};
  INT32 rows = 1;
  if (auBeXform::IsXformUnit(track) && static_cast<auBeXform*>(track)->IsCurveTrack()) {
    const mdCurveHdr& curve = static_cast<auBeXform*>(track)->GetMdBeXform()->curve;
    rows = auCurveRows;
    for (INT32 r = 0; r < auCurveRows; ++r) {
      UnitFileCheck(curve.trackCounts[r] >= 0, "a curve row holds no fewer than no points");
      runs[r + 1] = runs[r] + curve.trackCounts[r];
    }
    UnitFileCheck(runs[auCurveRows] == count, "a curve track's row counts add up to its points");
  }
  for (INT32 r = 0; r < rows; ++r)
    for (INT32 i = runs[r] + 1; i < runs[r + 1]; ++i)
      UnitFileCheck(!(timeOf(i) < timeOf(i - 1)), "a track's keys stay in time order");
}

auBeKey* ClipTrack(UnitFileFuzz& e, Pool* pool, spClass* unitClass, const CHAR* engineClass, auBehavior* top,
                   const CHAR* geomName) {
  spClassTable* classes = e.host->GetSpClassTable();
  spClass* engine = classes->Ops()->FindClassByName(classes, engineClass);
  auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(unitClass), top, pool, engine);
  UnitFileCheck(unit != nullptr && auBeKey::IsKeyUnit(unit), engineClass);
  auto* track = static_cast<auBeKey*>(unit);
  track->BeOps()->SetBehaviorName(track, "Walk", geomName);
  track->BeOps()->SetTimeBase(track, 2.0f);
  return track;
}

fxMat4 ClipMatrix(REAL turn, REAL x) {
  const REAL c = std::cos(turn), s = std::sin(turn);
  return fxMat4{c, s, 0, -s, c, 0, 0, 0, 1, x, 0.5f, -1};
}

// The model: a geometry Man whose behaviour WalkMan holds a transform track
// of matrix keys (Man), a transform track of Euler XYZ curves (Arm), a
// texture track (Head), a script track of times (Leg), one of Strider's
// typed keys (Foot) and a locked texture track (Hand), each with keys of
// its own. Their edits are not recorded.
std::vector<auBeKey*> ClipModel(UnitFileFuzz& e, Pool* pool, auModel** model) {
  *model = PasteUnit<auModel>(e, pool, "auModel", nullptr, "Geometry");
  auGeometry* man = PasteUnit(e, pool, "auGroup", *model, "Man");
  auto* top = PasteUnit<auBehavior>(e, pool, "auBehavior", man, "WalkMan");
  top->BeOps()->SetBehaviorName(top, "Walk", "Man");
  top->BeOps()->SetTimeBase(top, 2.0f);
  std::vector<auBeKey*> tracks;
  auto* matrix = static_cast<auBeXform*>(ClipTrack(e, pool, auBeXformClass(), "BeXform", top, "Man"));
  auto* curve = static_cast<auBeXform*>(ClipTrack(e, pool, auBeXformClass(), "BeXform", top, "Arm"));
  for (INT32 i = 0; i < 4; ++i) {
    const fxMat4 m = ClipMatrix(0.4f * i, 0.25f * i);
    matrix->XformOps()->AddXformKey(matrix, 0.25f * i, &m);
    curve->XformOps()->AddXformKey(curve, 0.3f * i, &m);
  }
  curve->XformOps()->ConvertToCurve(curve, auTrackEulerXYZ, TRUE, 0.0f);
  UnitFileCheck(curve->IsCurveTrack(), "a curve track");
  auBeKey* texture = ClipTrack(e, pool, auBeTextureClass(), "BeTexture", top, "Head");
  for (const mdTextureKey& k : {mdTextureKey{0.1f, 2}, mdTextureKey{0.6f, 5}})
    texture->KeyOps()->AppendKey(texture, &k);
  auBeKey* script = ClipTrack(e, pool, auBeScriptClass(), "BeScript", top, "Leg");
  for (const REAL t : {0.2f, 0.9f}) script->KeyOps()->AppendKey(script, &t);
  auBeKey* strider = ClipTrack(e, pool, auBeScriptClass(), "Strider", top, "Foot");
  UnitFileCheck(strider->KeyOps()->GetKeySize(strider) == sizeof(StriderKey), "a script track of typed keys");
  for (const StriderKey& k : {StriderKey{0.15f, 3, 1.5f}, StriderKey{0.7f, -2, 0.25f}})
    strider->KeyOps()->AppendKey(strider, &k);
  auBeKey* locked = ClipTrack(e, pool, auBeTextureClass(), "BeTexture", top, "Hand");
  const mdTextureKey lockedKey{0.5f, 1};
  locked->KeyOps()->AppendKey(locked, &lockedKey);
  locked->locked = TRUE;
  return {matrix, curve, texture, script, strider, locked};
}

// The track of the block's class and geometry name, or null.
auBeKey* ClipTrackFor(const std::vector<auBeKey*>& tracks, const CHAR* unitClass, const CHAR* geomName) {
  for (auBeKey* t : tracks) {
    CHAR cls[kIdentSize] = "";
    CHAR geom[auBehaviorNameSize] = "";
    t->GetClass()->vtbl->GetName(t->GetClass(), cls);
    t->BeOps()->GetGeomName(t, geom);
    if (std::strcmp(cls, unitClass) == 0 && std::strcmp(geom, geomName) == 0) return t;
  }
  return nullptr;
}

// The rest of a block, up to and including its end.
void ClipSkipBlock(trStruct* in) {
  CHAR token[kIdentSize];
  while (in->vtbl->PeekToken(in, token, sizeof token) && std::strcmp(token, "}") != 0) {
    if (std::strcmp(token, "{") == 0)
      in->vtbl->SkipList(in);
    else
      in->vtbl->ReadToken(in, token, sizeof token);
  }
  in->vtbl->ReadBlockEnd(in);
}

// Pastes the clip block by block into the tracks, in one undo group that a
// raised error cancels; answers the error raised, 0 when none.
INT32 ClipPaste(UnitFileFuzz& e, Pool* pool, const std::vector<auBeKey*>& tracks, frSelect* selection,
                const uint8_t* data, size_t size) {
  fiSys* fi = e.host->GetFiSys();
  fiFile* ms = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeReadWrite);
  UnitFileCheck(ms != nullptr, "a memory stream");
  ms->vtbl->Write(ms, data, static_cast<INT32>(size), nullptr);
  ms->vtbl->Seek(ms, 0);
  const frEditRecorder& recorder = FrameEditRecorder();
  UndoHistory* history = frObject::EditHistoryOf(tracks.front());
  INT32 code = 0;
  {
    trText in(e.host);
    in.OpenStream(ms, TRUE);
    in.fileVersion = kBehaviorFileVersion;
    ReadArgs args{&in, pool, tracks.front(), 0};
    recorder.BeginGroup(history);
    const INT32 kept = recorder.OpenGroupSize(history);
    code = RaisedCode([&] {
      CHAR unitClass[kIdentSize];
      while (in.vtbl->PeekToken(&in, unitClass, sizeof unitClass)) {
        CHAR geomName[auBehaviorNameSize];
        in.vtbl->ReadBlockBegin(&in, unitClass, geomName, sizeof geomName);
        auBeKey* track = ClipTrackFor(tracks, unitClass, geomName);
        if (!track) {
          ClipSkipBlock(&in);
          continue;
        }
        CHAR engineClass[kIdentSize];
        REAL copyBase = 0;
        in.vtbl->ReadString(&in, engineClass, sizeof engineClass);
        in.vtbl->ReadReal(&in, &copyBase);
        track->KeyOps()->PasteKeys(track, &args, selection, 0.0f, copyBase);
        in.vtbl->ReadBlockEnd(&in);
      }
    });
    if (code != 0) {
      recorder.CancelGroup(history, kept);
      selection->Clear();
    } else {
      recorder.EndGroup(history);
    }
    in.Close();
  }
  ms->vtbl->Release(ms);
  return code;
}

void KeyClipInto(UnitFileFuzz& e, const uint8_t* data, size_t size) {
  mmSys* manager = e.host->GetMmSys();
  Pool* pool = manager->vtbl->NewPool(manager);
  UnitFileCheck(pool != nullptr, "a scratch pool");
  spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
  UndoHistory* history = e.host->undoHistory;
  // No project document: the key commands deselect in none, and the paste
  // selects into a list of its own.
  frSelect selection;
  const frBuilderAccess* installed = SetFrameBuilderAccess(nullptr);

  auModel* model = nullptr;
  const std::vector<auBeKey*> tracks = ClipModel(e, pool, &model);
  history->Clear();
  const std::vector<ClipTrackState> before = ClipStates(tracks);
  const INT32 code = ClipPaste(e, pool, tracks, &selection, data, size);
  UnitFileCheck(history->depth == 0, "a paste closes its group");
  for (auBeKey* t : tracks) ClipCheckOrder(t);
  const std::vector<ClipTrackState> after = ClipStates(tracks);
  UnitFileCheck(after.back() == before.back(), "a locked track takes no keys");
  if (code != 0) {
    UnitFileCheck(after == before, "a failed paste leaves the tracks' keys");
    UnitFileCheck(!history->undoStack.head, "a failed paste leaves nothing to undo");
  } else if (after == before) {
    UnitFileCheck(!history->undoStack.head, "a paste of no keys leaves nothing to undo");
  } else {
    UnitFileCheck(history->undoStack.head && !history->undoStack.head->next, "a paste is one undo step");
    history->Undo();
    UnitFileCheck(ClipStates(tracks) == before, "undoing a paste gives the keys before");
    history->Redo();
    UnitFileCheck(ClipStates(tracks) == after, "redoing a paste gives the keys pasted");
    for (auBeKey* t : tracks) ClipCheckOrder(t);
  }
  history->Clear();
  selection.Clear();
  model->Ops()->HDispose(model);
  SetFrameBuilderAccess(installed);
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
        UnitFileCheck(DeclareStrider(*made, folder), "the script class Strider and its key type");
      }
      return made;
    }();
    if (!e->host) return;
    if (size > 0 && data[0] == kPasteMode) {
      PasteInto(*e, data + 1, size - 1);
      return;
    }
    if (size > 0 && data[0] == kKeyClipMode) {
      KeyClipInto(*e, data + 1, size - 1);
      return;
    }
    ReadAs(*e, data, size, kGeometryFileKind, kGeometryFileLowestVersion, kGeometryFileVersion);
    ReadAs(*e, data, size, kBehaviorFileKind, kBehaviorFileLowestVersion, kBehaviorFileVersion);
  });
  return 0;
}
