// The world model's answers from the tool's application (see the header).
#include "revuriz/DigiAppAccess.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "builder/blBeTask.h"
#include "builder/blDoc.h"
#include "builder/blFile.h"
#include "builder/blMaterial.h"
#include "builder/blMaterialIndex.h"
#include "builder/blObject.h"
#include "builder/blPackage.h"
#include "builder/blScript.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "frame/DigiAccess.h"
#include "frame/auMaterial.h"
#include "frame/auModel.h"
#include "frame/auUnitOps.h"
#include "frame/frObject.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/DigitizerDialog.h"
#include "revuriz/SmallDialogs.h"
#include "revuriz/project/ProjectPanel.h"
#include "revuriz/tools/ToolState.h"

namespace {

std::vector<REAL> g_poses;  // 12 reals a pose
size_t g_nextPose = 0;

BOOL IsKind(const frObject* o, const CHAR* name) { return o && IsKindNamed(o->GetClass(), name); }

BOOL HasApplication() { return BuilderApp::Current() != nullptr; }

BOOL DigitizerOpen() {
  BuilderApp* app = BuilderApp::Current();
  return app && app->digitizer != 0;
}

// While the digitizer is open every read gives a pose (the arm's read
// answers whether a button is down, not whether a pose came); recorded
// poses answer FALSE without one.
BOOL ReadPose(fxMat4* pose) {
  BuilderApp* app = BuilderApp::Current();
  if (!app || !pose || !app->digitizer) return FALSE;
  REAL m[12];
  std::memcpy(m, pose, sizeof m);
  const BOOL read = app->ReadDigitizerPose(m);
  std::memcpy(pose, m, sizeof m);
  return read;
}

// Palette 4 is the Browser's "Particle" tab.
void OpenParticlePalette(frObject* unit) {
  if (BuilderApp* app = BuilderApp::Current()) app->ShowInBrowser(unit, 4);
}

// The model's document brought forward, or opened; shown; a view window of
// the model (its camera's) brought up; the model made the current object.
void OpenModelViewer(auModel* model) {
  BuilderApp* app = BuilderApp::Current();
  if (!app || !model) return;
  frWindow* doc = app->FindModelDocument(model);
  if (doc) {
    doc->Activate();
  } else {
    doc = app->OpenModelDocument(model);
  }
  if (!doc) return;
  doc->Show(TRUE);
  const auUnitOps& units = GetAuUnitOps();
  if (frObject* camera = units.FindUnitBelow ? units.FindUnitBelow(model, auKindCamera) : nullptr)
    app->OpenViewWindow(camera);
  app->SetCurrentObject(model);
}

// The file record's file added to the package through the project window;
// null without a project window or when the project refuses the file.
frObject* AddFileToProject(frObject* file, blPackage* package) {
  BuilderApp* app = BuilderApp::Current();
  ProjectPanel* panel = app ? FindProjectPanel(app) : nullptr;
  if (!panel || !file || !file->IsAFast(blFileClass())) return nullptr;
  CHAR path[blPathSize] = "";
  if (!PoolStringText(PoolOf(file), static_cast<blFile*>(static_cast<spHandle*>(file))->filename, path,
                      blPathSize) ||
      !path[0])
    return nullptr;
  return panel->AddFile(path, kAddToSelected, package, nullptr);
}

// The tool state's line along its constrained axis, through the view
// matrix (taken as 4 x 4 rows).
BOOL ToolAxisLine(const fxMat4* viewMat, fxLine* line) {
  BuilderApp* app = BuilderApp::Current();
  ToolState* state = app ? app->toolState : nullptr;
  if (!state || !state->active || !line) return FALSE;
  REAL view[16] = {};
  if (viewMat)
    for (INT32 r = 0; r < 4; ++r) {
      for (INT32 c = 0; c < 3; ++c) view[r * 4 + c] = viewMat->Row(r)[c];
      view[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
    }
  REAL ends[6];
  if (!state->GetAxisLine(viewMat ? view : nullptr, ends)) return FALSE;
  *line = fxLine{};
  REAL lengthSq = 0.0f, fromSq = 0.0f;
  for (INT32 k = 0; k < 3; ++k) {
    line->fromPt[k] = ends[k];
    line->toPt[k] = ends[3 + k];
    line->dir[k] = ends[3 + k] - ends[k];
    lengthSq += line->dir[k] * line->dir[k];
    fromSq += ends[k] * ends[k];
  }
  line->length = std::sqrt(lengthSq);
  for (INT32 k = 0; k < 3; ++k) line->dirNorm[k] = line->length > 0.0f ? line->dir[k] / line->length : 0.0f;
  line->lengthSq2 = 2.0f * lengthSq;
  line->fromMagSq = fromSq;
  return TRUE;
}

// The builder material an item names: the item itself, or the project's
// material whose object id a material index holds; null for anything else,
// and for an index that names no material of the open project.
blObject* NamedMaterial(frObject* item) {
  if (!item) return nullptr;
  if (item->IsAFast(blMaterialClass())) return static_cast<blObject*>(item);
  if (!item->IsAFast(blMaterialIndexClass())) return nullptr;
  BuilderApp* app = BuilderApp::Current();
  blDoc* doc = app ? app->GetProject() : nullptr;
  if (!doc) return nullptr;
  blObject* named =
      doc->DocOps()->FindObjectId(doc, static_cast<blMaterialIndex*>(static_cast<spHandle*>(item))->material);
  return named && named->IsAFast(blMaterialClass()) ? named : nullptr;
}

auMaterial* LoadItemMaterial(frObject* item) {
  blObject* material = NamedMaterial(item);
  if (!material || !material->BlOps()->LoadChunk(material)) return nullptr;
  auObject* unit = material->BlOps()->GetAuObject(material);
  if (!unit || !IsKind(unit, "auMaterial")) {
    material->BlOps()->UnloadChunk(material);
    return nullptr;
  }
  return static_cast<auMaterial*>(unit);
}

void UnloadItemMaterial(frObject* item) {
  if (blObject* material = NamedMaterial(item)) material->BlOps()->UnloadChunk(material);
}

INT32 ItemIndex(frObject* item) {
  return item && item->IsAFast(blMaterialIndexClass())
             ? static_cast<blMaterialIndex*>(static_cast<spHandle*>(item))->index
             : 0;
}

// A script or task item applied to a unit (each records its own undo).
void ApplyItem(frObject* item, frObject* target) {
  if (!item || !auObject::IsUnit(target)) return;
  auto* unit = static_cast<auObject*>(target);
  if (item->IsAFast(blScriptClass())) {
    auto* script = static_cast<blScript*>(item);
    script->ScriptOps()->UIApply(script, unit, nullptr, nullptr);
  } else if (item->IsAFast(blBeTaskClass())) {
    auto* task = static_cast<blBeTask*>(item);
    task->TaskOps()->UIApply(task, unit, nullptr, nullptr);
  }
}

// The host's open-file dialog with the picture-file filter.
BOOL ChoosePictureFile(const CHAR* title, CHAR* path) {
  BuilderApp* app = BuilderApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  spStdFile* files = host ? host->GetStdFile() : nullptr;
  if (!files || !path) return FALSE;
  static const UINT32 kTypes[] = {StdFileType(".pic")};
  spStdFileResult chosen{};
  if (!files->Ops()->OpenFile(files, 1, kTypes, title, nullptr, &chosen, nullptr) || !chosen.path[0])
    return FALSE;
  std::snprintf(path, 260, "%s", chosen.path);
  return TRUE;
}

const DigiAccess kApplicationDigiAccess = {
    .HasApplication = HasApplication,
    .DigitizerOpen = DigitizerOpen,
    .ReadDigitizerPose = ReadPose,
    .OpenParticlePalette = OpenParticlePalette,
    .OpenModelViewer = OpenModelViewer,
    .AddFileToProject = AddFileToProject,
    .ToolAxisLine = ToolAxisLine,
    .LoadItemMaterial = LoadItemMaterial,
    .UnloadItemMaterial = UnloadItemMaterial,
    .ItemIndex = ItemIndex,
    .ApplyItem = ApplyItem,
    .ChoosePictureFile = ChoosePictureFile,
};

}  // namespace

void InstallDigiAppAccess() { SetDigiAccess(&kApplicationDigiAccess); }

INT32 ConfirmDigitizerRetry(HciResult message) {
  auto* dialog = new ConfirmDialog(kDigitizerRetryDialogId);
  if (frWindow* text = dialog->FindChild(3)) text->SetText(message ? message : "");
  const INT32 answer = dialog->RunModal(nullptr);
  delete dialog;
  return answer == 1 ? 1 : 0;
}

void SetRecordedDigitizerPoses(const REAL* poses, INT32 count) {
  g_poses.assign(poses && count > 0 ? poses : nullptr, poses && count > 0 ? poses + 12 * count : nullptr);
  g_nextPose = 0;
}

BOOL HasRecordedDigitizerPoses() { return !g_poses.empty(); }

BOOL ReadRecordedDigitizerPose(REAL* pose) {
  if (g_poses.empty() || !pose) return FALSE;
  const size_t count = g_poses.size() / 12;
  const size_t at = g_nextPose < count ? g_nextPose : count - 1;
  std::memcpy(pose, g_poses.data() + 12 * at, 12 * sizeof(REAL));
  if (g_nextPose < count) ++g_nextPose;
  return TRUE;
}
