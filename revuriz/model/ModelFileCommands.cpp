// The model document's commands outside the command table: the clipboard
// (Cut, Copy, Paste), the files (Export Geometry, Export Model, the
// motion-capture skeleton import) and the dialogs (Align Verts, Maquette to
// Bone). Each opens at most one undo group, closed on every path.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/DxfWriter.h"
#include "builder/LwoTranslator.h"
#include "builder/ModelExporter.h"
#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/kernel/spTime.h"
#include "core/text/trText.h"
#include "frame/auModel.h"
#include "frame/auObject.h"
#include "frame/auPoly.h"
#include "frame/frBuilderAccess.h"
#include "frame/frSelect.h"
#include "framework/frClipboard.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/model/AmountDialogs.h"
#include "revuriz/model/DigiModelDocument.h"
#include "revuriz/model/LoadConstraintsDialog.h"
#include "revuriz/model/ModelCommands.h"
#include "revuriz/model/ModelPanel.h"
#include "revuriz/model/ModelUnits.h"

namespace model_file_commands {

constexpr UINT32 kMfCut = 40012;
constexpr UINT32 kMfCopy = 40013;
constexpr UINT32 kMfPaste = 40014;
constexpr UINT32 kMfExportModel = 40278;
constexpr UINT32 kMfExportGeometry = 40141;
constexpr UINT32 kMfSkeleton = 40130;
constexpr UINT32 kMfClear = 40015;
constexpr UINT32 kMfAlignVerts = 40313;
constexpr UINT32 kMfMaquetteToBone = 40129;
constexpr UINT32 kMfLoadConstraints = 40371;
constexpr UINT32 kMfNewLight = 40250;
constexpr INT32 kMsgCopy = 5;
// The clipboard's text property streams are read as file version 202.
constexpr INT32 kClipFileVersion = 202;
// The first line of a skeleton file tells its kind.
constexpr INT32 kFirstLineBytes = 64;
constexpr UINT32 kWalkFlags = 5;
constexpr UINT32 kStrPasteModel = 11;
constexpr UINT32 kStrPasteProperties = 15;

constexpr UINT32 Type(const char (&t)[5]) {
  return static_cast<UINT32>(t[0]) | static_cast<UINT32>(t[1]) << 8 | static_cast<UINT32>(t[2]) << 16 |
         static_cast<UINT32>(t[3]) << 24;
}
constexpr UINT32 kTypeMdl = Type(".mdl");
constexpr UINT32 kTypeDxf = Type(".dxf");
constexpr UINT32 kTypeLwo = Type(".lwo");
constexpr UINT32 kTypeQvb = Type(".qvb");
constexpr UINT32 kTypeBvh = Type(".bvh");
constexpr UINT32 kTypeAsf = Type(".asf");
constexpr UINT32 kTypeAll = 0;  // all files

spInstance* Host() {
  BuilderApp* app = BuilderApp::Current();
  return app ? app->GetHost() : nullptr;
}

BOOL IsUnitObject(frObject* o) { return o && auObject::IsUnit(o); }

// One undo group for the life of the object.
class Group {
 public:
  Group() : undo_(GetModelUnits().History()) {
    if (undo_) undo_->BeginGroup();
  }
  ~Group() {
    if (undo_) undo_->EndGroup();
  }
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

 private:
  UndoHistory* undo_;
};

// The export type of the run: ".dxf" at start.
UINT32 g_exportType = kTypeDxf;

// The host's file dialogs.
BOOL HostOpen(INT32 count, const UINT32* types, const CHAR* title, spStdFileResult* result) {
  spInstance* host = Host();
  spStdFile* files = host ? host->GetStdFile() : nullptr;
  return files && files->Ops()->OpenFile(files, count, types, title, nullptr, result, nullptr) != 0;
}
BOOL HostSave(INT32 count, const UINT32* types, const CHAR* title, const CHAR* name, const CHAR* extension,
              spStdFileResult* result) {
  spInstance* host = Host();
  spStdFile* files = host ? host->GetStdFile() : nullptr;
  return files && files->Ops()->SaveFile(files, count, types, title, name, extension, result, nullptr) != 0;
}

ModelExporter* HostTranslator(UINT32 type) {
  spInstance* host = Host();
  if (!host) return nullptr;
  if (type == kTypeDxf) return CreateDxfWriter(host);
  if (type == kTypeLwo) return CreateLwoTranslator(host);
  // The Java applet translator comes with the applet export.
  return nullptr;
}

ModelFileDialogs g_dialogs{HostOpen, HostSave};
ModelTranslatorFn g_translator = HostTranslator;

// The whole-object entries of the classes, in order.
std::vector<frObject*> WholeOf(frSelect* head, std::initializer_list<INT32> kinds) {
  std::vector<frObject*> out;
  ModelUnits& units = GetModelUnits();
  for (frSelect* n = head ? head->Next() : nullptr; n; n = n->Next()) {
    if (n->entry.kind != kPartObject) continue;
    for (INT32 k : kinds)
      if (units.IsKind(n->entry.object, k)) {
        out.push_back(n->entry.object);
        break;
      }
  }
  return out;
}

UINT32 ClockWord(spInstance* host) {
  spTime* time = host ? host->GetSpTime() : nullptr;
  const REAL now = time ? time->Ops()->GetRealTime(time) : 0.0f;
  UINT32 word = 0;
  std::memcpy(&word, &now, sizeof word);
  return word;
}

// Copy: the whole geometry units, then the whole task units not yet
// collected, each writing itself (message 5) into the clipboard's format 1.
void Copy(frSelect* head) {
  BuilderApp* app = BuilderApp::Current();
  spInstance* host = Host();
  std::vector<frObject*> units = WholeOf(head, {mkGeometry});
  for (frObject* t : WholeOf(head, {mkBeTask}))
    if (std::find(units.begin(), units.end(), t) == units.end()) units.push_back(t);
  if (units.empty() || !app || !app->clipboard || !host) return;
  frCopyToClipboard(host, app->clipboard, kClipGeometry, [&](trStruct* writer) -> BOOL {
    WriteArgs args{writer, wfEmbedFiles, ClockWord(host)};
    for (frObject* u : units) GetModelUnits().Send(u, kMsgCopy, kPartObject, -1, &args);
    return TRUE;
  });
}

void Paste(frObject* model, frSelect* head) {
  BuilderApp* app = BuilderApp::Current();
  frClipboard* clipboard = app ? app->clipboard : nullptr;
  spInstance* host = Host();
  auModel* m = IsUnitObject(model) ? auModel::AsModel(model) : nullptr;
  if (!clipboard || !host || !m) return;
  if (clipboard->HasFormat(kClipGeometry)) {
    fiFile* stream = clipboard->OpenRead(kClipGeometry);
    if (!stream) return;
    exTRY {
      trText reader(host);
      reader.OpenStream(stream, TRUE);
      reader.fileVersion = kClipFileVersion;
      Group g;
      GetModelUnits().ClearSelection(model);
      ReadArgs args{&reader, PoolOf(model), model, rfMakeMemos};
      m->ModelOps()->ReadFile(m, &args);
    }
    exCATCH {
      exMarkRethrow();
    }
    exEND
    clipboard->CloseRead(stream);
    exPopTry(FALSE);
    return;
  }
  (void)head;
}

// Export Geometry: the save dialog offers the export types; the chosen
// name's extension becomes the export type when it is one of them; the
// translator of the type writes the model's polygon meshes. A name ending in
// ".mdl" is written by the model's own writer, as Export Model writes it.
void ExportGeometry(frObject* model) {
  BuilderApp* app = BuilderApp::Current();
  spInstance* host = Host();
  if (!app || !host || !model) return;
  if (IsUnitObject(model) && !(model->GetFrameFlags() & ffFileWrite)) return;
  const BOOL java = app->javaAvailable;
  UINT32 types[4] = {kTypeMdl, kTypeDxf, kTypeLwo, kTypeQvb};
  const INT32 count = java ? 4 : 3;
  const UINT32 type = g_exportType == kTypeQvb && !java ? kTypeDxf : g_exportType;
  const CHAR* extension = type == kTypeLwo ? "lwo" : type == kTypeQvb ? "qvb" : "dxf";
  CHAR name[kStdFilePathBytes] = "";
  ModelUnitName(model, name, sizeof name);
  if (fiSys* files = host->GetFiSys()) {
    CHAR dotted[8];
    std::snprintf(dotted, sizeof dotted, ".%s", extension);
    files->Ops()->SetExtension(files, name, dotted);
  }
  spStdFileResult result{};
  if (!g_dialogs.save(count, types, "Export File As", name, extension, &result)) return;
  const CHAR* dot = std::strrchr(result.path, '.');
  if (dot) {
    for (UINT32 t : {kTypeDxf, kTypeLwo, kTypeQvb}) {
      CHAR text[5];
      std::memcpy(text, &t, 4);
      text[4] = 0;
      if (strcasecmp(dot, text) == 0) g_exportType = t;
    }
  }
  if (dot && strcasecmp(dot, ".mdl") == 0) {
    if (IsUnitObject(model)) {
      WriteArgs args{nullptr, wfNoSetFilenames, 0};
      model->Ops()->WriteFile(model, result.path, &args);
    }
    return;
  }
  if (g_exportType == kTypeQvb && !java) return;
  ModelExporter* exporter = g_translator(g_exportType);
  if (!exporter) return;
  exTRY {
    exporter->Ops()->SetFileName(exporter, result.path);
    exporter->Ops()->SetObjects(exporter, model, kWalkFlags, auPolyClass());
    exporter->Ops()->SetCoordinateFlag(exporter, 0);
    exporter->Ops()->Write(exporter);
    exPopTry(FALSE);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  exporter->vtbl->Release(exporter);
}

// Export Model: every whole geometry entry writes itself to a file the user
// chooses.
void ExportModel(frSelect* head) {
  for (frObject* u : WholeOf(head, {mkGeometry})) {
    if (!IsUnitObject(u)) continue;
    WriteArgs args{nullptr, wfNoSetFilenames, 0};
    u->Ops()->WriteFile(u, nullptr, &args);
  }
}

// The motion-capture skeleton: the file's first line tells a BVH hierarchy
// ("HIERARCHY") from an Acclaim skeleton ("#" or ":" first); the reader's
// tree is bound to the model and freed. Any other file is left alone.
void ImportSkeleton(frObject* model) {
  spInstance* host = Host();
  if (!host) return;
  const UINT32 types[3] = {kTypeBvh, kTypeAsf, kTypeAll};
  spStdFileResult result{};
  if (!g_dialogs.open(3, types, "Select a Biovision file", &result)) return;
  const frBuilderAccess& readers = FrameBuilderAccess();
  auto* geometry = IsUnitObject(model) ? static_cast<auGeometry*>(model) : nullptr;
  exTRY {
    trText in(host);
    in.OpenRead(result.path);
    CHAR line[kFirstLineBytes + 1] = "";
    trText::ReadLine(&in, line, sizeof line);
    if (std::strncmp(line, "HIERARCHY", 9) == 0 && (line[9] == 0 || line[9] == '\r' || line[9] == ' ')) {
      if (BvhJoint* joint = readers.ReadBvh ? readers.ReadBvh(&in) : nullptr) {
        if (readers.BvhBindTree) readers.BvhBindTree(joint, geometry, nullptr, 0);
        if (readers.BvhFreeTree) readers.BvhFreeTree(joint);
      }
    } else if (line[0] == '#' || line[0] == ':') {
      if (AcclaimBone* bone = readers.ReadAcclaimSkeleton ? readers.ReadAcclaimSkeleton(&in) : nullptr) {
        if (readers.AcclaimBindTree) readers.AcclaimBindTree(bone, geometry, nullptr, 0);
        if (readers.AcclaimFreeTree) readers.AcclaimFreeTree(bone);
      }
    }
    exPopTry(FALSE);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
}

// The one-value dialog of the id showing the value; TRUE with the typed
// value on OK.
template <class Dialog>
BOOL AskValue(UINT32 id, float shown, float* value) {
  auto* dialog = new Dialog(id);
  dialog->SetValue(shown);
  const INT32 ended = dialog->RunModal(nullptr);
  *value = dialog->value;
  delete dialog;
  return ended == 1;
}

// Align Verts: the amount in display units (a 72nd), at least 0.0001.
void AlignVerts(frSelect* head) {
  frObject* mesh = FirstSelected(head, mkPoly);
  float value = 0.0f;
  if (!mesh || !AskValue<SetAmountDialog>(kSetAmountDialogId, 0.02777778f, &value)) return;
  REAL x = value * 72.0f;
  if (x < 0.0001f) x = 0.0001f;
  Group g;
  GetModelUnits().Run(moAlignVerts, mesh, nullptr, x);
}

// Maquette to Bone: the falloff asked in dialog 135; the first selected
// maquette box becomes bones under its parent mesh when that mesh has no
// link proxy.
void MaquetteToBone(frSelect* head) {
  ModelUnits& units = GetModelUnits();
  float value = 0.0f;
  if (!AskValue<RealValueDialog>(kRenderQualityDialogId, 0.1f, &value)) return;
  frObject* maquette = FirstSelected(head, mkMaqBox);
  frObject* parent = maquette ? units.Parent(maquette) : nullptr;
  if (!parent || !units.IsKind(parent, mkPoly) || units.HasLinkProxy(parent)) return;
  Group g;
  units.Run(moMaquetteToBone, maquette, parent, value * 72.0f);
}

void LoadConstraints(frSelect* head) {
  frObject* g = FirstSelected(head, mkGeometry);
  if (!IsUnitObject(g)) return;
  auto* dialog = new LoadConstraintsDialog(344, static_cast<auGeometry*>(g));
  dialog->RunModal(nullptr);
  delete dialog;
}

}  // namespace model_file_commands

ModelFileDialogs& ModelDialogs() { return model_file_commands::g_dialogs; }
ModelTranslatorFn& ModelTranslator() { return model_file_commands::g_translator; }
UINT32& ModelExportType() { return model_file_commands::g_exportType; }

void ModelUnitName(frObject* unit, CHAR* name, INT32 size) {
  name[0] = 0;
  if (unit && auObject::IsUnit(unit)) {
    CHAR buffer[64] = "";
    unit->Ops()->GetName(unit, buffer);
    std::snprintf(name, static_cast<size_t>(size), "%s", buffer);
  }
}

BOOL ModelExtraCommandRun(DigiModelDocument* doc, UINT32 command, frObject* model, frSelect* head) {
  using namespace model_file_commands;
  switch (command) {
    case kMfCopy:
      Copy(head);
      return TRUE;
    case kMfCut: {
      Group g;
      Copy(head);
      if (doc) doc->DoCommand(kMfClear);
      return TRUE;
    }
    case kMfPaste:
      Paste(model, head);
      return TRUE;
    case kMfExportGeometry:
      ExportGeometry(model);
      return TRUE;
    case kMfExportModel:
      ExportModel(head);
      return TRUE;
    case kMfSkeleton:
      ImportSkeleton(model);
      return TRUE;
    case kMfAlignVerts:
      AlignVerts(head);
      return TRUE;
    case kMfMaquetteToBone:
      MaquetteToBone(head);
      return TRUE;
    case kMfLoadConstraints:
      LoadConstraints(head);
      return TRUE;
    case kMfNewLight: {
      GetModelUnits().ClearSelection(model);
      Group g;
      GetModelUnits().NewUnitLast(model, mkLight, nullptr);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

BOOL ModelExtraQuery(DigiModelDocument*, UINT32 command, frObject* model, frSelect* head,
                     ModelCommandState* state) {
  using namespace model_file_commands;
  ModelUnits& units = GetModelUnits();
  switch (command) {
    case kMfCut:
    case kMfCopy:
      state->enabled = !WholeOf(head, {mkGeometry, mkBeTask}).empty();
      return TRUE;
    case kMfPaste: {
      BuilderApp* app = BuilderApp::Current();
      frClipboard* clipboard = app ? app->clipboard : nullptr;
      if (clipboard && clipboard->HasFormat(kClipGeometry)) {
        state->enabled = TRUE;
        state->textId = kStrPasteModel;
      } else if (clipboard && clipboard->HasFormat(kClipProperties)) {
        for (frSelect* n = head ? head->Next() : nullptr; n; n = n->Next())
          if (n->entry.kind == kPartObject && !units.IsKind(n->entry.object, mkBehavior))
            state->enabled = TRUE;
        if (state->enabled) state->textId = kStrPasteProperties;
      }
      return TRUE;
    }
    case kMfExportGeometry:
    case kMfSkeleton:
      state->enabled = model != nullptr;
      return TRUE;
    case kMfNewLight:
      state->enabled = TRUE;
      return TRUE;
    case kMfExportModel:
    case kMfMaquetteToBone:
    case kMfLoadConstraints:
      state->enabled = !WholeOf(head, {mkGeometry}).empty();
      return TRUE;
    case kMfAlignVerts:
      state->enabled = !WholeOf(head, {mkPoly}).empty();
      return TRUE;
    default:
      return FALSE;
  }
}
