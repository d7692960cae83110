// libFuzzer target for the DXF reader: the input, written as a file, is
// probed with IsDxfFile (which leaves the stream where it was) and, when it
// is taken for a DXF file, read by ReadDxf into a "Geometry" model, as a
// package's import does, in one undo group. Each input reads into a pool of
// its own, which goes afterwards: a pool's string table keeps every name
// given in it, and the layer names of a long run would fill one.
//
// What the reading made: only poly units, each listed once in the import
// list, each finished (no weld index left), each triangle's corners among
// its vertices; at most one message box, with one of the reader's two
// texts; no error raised. Undone, the model holds what it held before, and
// no block is left behind once the history is cleared.
//
// Engine code runs on a low stack (FuzzRunner.h). The file lies in /dev/shm
// where there is one.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "builder/DxfReader.h"
#include "builder/blDoc.h"
#include "builder/blDocSvc.h"
#include "builder/blGeometry.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "frame/auModel.h"
#include "frame/auPoly.h"
#include "frame/auPolyImport.h"
#include "frame/frSelect.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/User.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"

namespace {

#define Check(condition) FuzzCheck((condition), #condition)

constexpr const char* kMessages[] = {
    "Error reading POLYLINE definition in DXF, object(s) may be incomplete",
    "Error reading 3DFACE definition in DXF, object(s) may be incomplete",
};

// The host read with: a builder host with its project document in the
// scratch folder.
struct DxfProject {
  BuilderHost* host = nullptr;
  std::filesystem::path file;  // where each input is written
  blDoc* doc = nullptr;
  // The host's preference objects, kept here too: the host lives in low
  // memory, which the leak check does not search, and stays to the end.
  DigiPrefs* digiPrefs = nullptr;
  BuilderPrefs* builderPrefs = nullptr;
  WebPagePublisher* publisher = nullptr;
};

DxfProject& TheProject() {
  static DxfProject* p = [] {
    auto* made = new DxfProject;
    static const std::filesystem::path scratch = FuzzScratchPath("dxf-fuzz-");
    std::filesystem::create_directories(scratch / "proj");
    made->file = scratch / "proj" / "input.dxf";
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch, ignored);
    });
    platform::SetModuleFileName(platform::EnginePath((scratch / "prog.exe").c_str()).c_str());
    made->host = OpenBuilderHost(0);
    Check(made->host != nullptr);
    made->digiPrefs = made->host->digiPrefs;
    made->builderPrefs = made->host->builderPrefs;
    made->publisher = made->host->publisher;
    made->host->Ops()->LoadScriptTypes(made->host, made->host->pool);
    made->host->undoHistory->SetLimit(-1);
    const std::string project = platform::EnginePath((scratch / "proj" / "game.bld").c_str());
    made->doc = blDocSvc::NewDocument(made->host, project.c_str());
    Check(made->doc != nullptr);
    made->host->project = made->doc;
    return made;
  }();
  return *p;
}

std::vector<frObject*> Children(frObject* parent) {
  std::vector<frObject*> children;
  for (frObject* c = parent->Ops()->GetDownObj(parent); c; c = c->Ops()->GetRightObj(c))
    children.push_back(c);
  return children;
}

void RunOne(const uint8_t* data, size_t size) {
  DxfProject& p = TheProject();
  std::ofstream(p.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const std::string path = platform::EnginePath(p.file.c_str());
  fiSys* files = p.host->GetFiSys();
  mmSys* mm = p.host->GetMmSys();
  UndoHistory* history = p.host->undoHistory;
  const INT32 live = LiveBlocks(mm);
  Pool* pool = mm->vtbl->NewPool(mm);
  Check(pool != nullptr);
  for (spClass* cls : {StrTableClassDesc(), spObjRefTableClassDesc(), ModelArrayClassDesc()})
    cls->vtbl->New(cls, pool);
  auModel* model = blGeometry::GetGeometryModel(pool);
  Check(model != nullptr);
  const std::vector<frObject*> before = Children(model);
  platform::ClearMessageBoxes();

  fiFile* stream = files->Ops()->OpenFile(files, path.c_str(), fiModeRead, 0);
  Check(stream != nullptr);
  const BOOL dxf = IsDxfFile(stream);
  Check(stream->vtbl->Tell(stream) == 0);
  auto* list = new frSelect;
  Check(list != nullptr);
  if (dxf) {
    INT32 code = exErrNone;
    history->BeginGroup();
    exTRY {
      ReadDxf(model, stream, model, list);
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode();
      exPopTry(FALSE);
    }
    exEND
    history->EndGroup();
    if (code != exErrNone) std::fprintf(stderr, "engine error %d\n", code);
    Check(code == exErrNone);
  }
  stream->vtbl->Release(stream);

  const std::vector<frObject*> after = Children(model);
  Check(after.size() >= before.size());
  Check(std::equal(before.begin(), before.end(), after.begin()));
  Check(static_cast<INT32>(after.size() - before.size()) == list->Count());
  for (size_t i = before.size(); i < after.size(); ++i) {
    Check(auPoly::IsPoly(after[i]));
    auto* mesh = static_cast<auPoly*>(after[i]);
    Check(list->Find(SelectKey{mesh, kPartObject, kPartWhole, 0, 0}) != nullptr);
    Check(!auPolyImport::IsImporting(mesh));
    const INT32 verts = mesh->PolyOps()->GetNumVerts(mesh);
    for (INT32 t = 0; t < mesh->PolyOps()->GetNumPolys(mesh); ++t) {
      polyInfo info{};
      info.index = t;
      mesh->PolyOps()->GetPolyInfo(mesh, &info);
      for (INT32 c = 0; c < 3; ++c) Check(info.vertInd[c] >= 0 && info.vertInd[c] < verts);
    }
  }
  delete list;
  const auto& boxes = platform::MessageBoxesShown();
  Check(boxes.size() <= 1);
  for (const auto& box : boxes)
    Check(std::strcmp(box.text.c_str(), kMessages[0]) == 0 ||
          std::strcmp(box.text.c_str(), kMessages[1]) == 0);
  platform::ClearMessageBoxes();

  // The reading's undo step takes everything it made out again.
  if (history->undoStack.head) history->Undo();
  Check(Children(model) == before);
  history->Clear();
  model->Ops()->HDispose(model);
  pool->vtbl->Release(pool);
  Check(LiveBlocks(mm) == live);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Runner().Run([&] { RunOne(data, size); });
  return 0;
}
