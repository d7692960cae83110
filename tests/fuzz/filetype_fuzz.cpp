// libFuzzer target for the file type detection and the add of a file to a
// project by its kind: the first byte of an input picks the file's
// extension from a short list, the rest is written as the file, and
// DetectFileType tells its kind. The answer is one of the codes the
// detection knows, or 0; a script's extension answers ".ksc" whatever the
// file holds; asking again answers the same; no error passes out of the
// detection, and no block is left behind.
//
// The file is then added to the main package of a project as the user adds
// one (blDoc::AddFile: the item of its kind built into the project's
// scratch package file). An add that fails, or raises, leaves the package's
// items, its pool's objects and the undo history as they were; one that
// succeeds is one undo step, undone back to the package before (a script,
// whose add is no undo step, is deleted). A DXF file adds no item: its
// import into the package's "Geometry" model is one undo step when it made
// anything, and is undone.
//
// Engine code runs on a low stack (FuzzRunner.h). The files lie in
// /dev/shm where there is one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "builder/blDocSvc.h"
#include "builder/blFileType.h"
#include "builder/blGeometry.h"
#include "builder/blPackage.h"
#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/objects/ModelArray.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/User.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"

namespace {

#define Check(condition) FuzzCheck((condition), #condition)

// The names an input may take: the script extensions, those of the other
// kinds and of none, so that a name and its contents may disagree.
constexpr const char* kExtensions[] = {".ksc", ".TAV", ".sym", ".mdl", ".txt", ".wav", ".avi", ".bmp",
                                       ".mp3", ".prf", ".phn", ".dxf", ".kep", "",     ".ks",  ".ksc.bak"};
constexpr size_t kExtensionCount = sizeof kExtensions / sizeof kExtensions[0];

constexpr const char* kCodes[] = {".ksc", ".mdl", ".bld", ".prf", ".bvr", ".tsk", ".phn", ".ras",
                                  ".kep", ".aif", ".wav", ".mp3", ".mid", ".mov", ".avi", ".dxf"};

bool IsKnownCode(trFileType type) {
  if (type == 0) return true;
  for (const char* text : kCodes) {
    trFileType code;
    std::memcpy(&code, text, 4);
    if (type == code) return true;
  }
  return false;
}

// The project the files are added to: a builder host, its project document
// in the scratch folder and the main package, its chunk loaded throughout.
struct FileTypeProject {
  BuilderHost* host = nullptr;
  std::filesystem::path folder;  // the project's folder, where each input's file is written
  blDoc* doc = nullptr;
  blPackage* main = nullptr;
  Pool* chunk = nullptr;
  // The host's preference objects, kept here too: the host lives in low
  // memory, which the leak check does not search, and stays to the end.
  DigiPrefs* digiPrefs = nullptr;
  BuilderPrefs* builderPrefs = nullptr;
  WebPagePublisher* publisher = nullptr;
};

FileTypeProject& TheProject() {
  static FileTypeProject* p = [] {
    auto* made = new FileTypeProject;
    static const std::filesystem::path scratch = FuzzScratchPath("filetype-fuzz-");
    made->folder = scratch / "proj";
    std::filesystem::create_directories(made->folder);
    // The project's folder goes with the process (its scratch package file
    // still open, which the file system allows).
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
    const std::string project = platform::EnginePath((made->folder / "game.bld").c_str());
    made->doc = blDocSvc::NewDocument(made->host, project.c_str());
    Check(made->doc != nullptr);
    made->host->project = made->doc;
    made->main = blDoc::FindMainPackage(made->doc);
    Check(made->main != nullptr);
    made->chunk = made->main->BlOps()->LoadChunk(made->main);
    Check(made->chunk != nullptr);
    // The "Geometry" model a DXF file is imported into, made once here.
    Check(blGeometry::GetGeometryModel(made->chunk) != nullptr);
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

INT32 ModelCount(Pool* pool) {
  ModelArray* models = pool->root2;
  return models ? models->numElems : 0;
}

// Adds the file to the main package; answers the item, null when the add
// failed, and the error it raised in *code.
blObject* AddToProject(FileTypeProject& p, const CHAR* path, INT32* code) {
  blObject* item = nullptr;
  *code = 0;
  exTRY {
    item = blDoc::AddFile(p.doc, path, p.main, nullptr);
    exPopTry(FALSE);
  }
  exCATCH {
    item = nullptr;
    *code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  return item;
}

void RunOne(const uint8_t* data, size_t size) {
  FileTypeProject& p = TheProject();
  const size_t pick = size ? data[0] % kExtensionCount : 0;
  const std::filesystem::path file = p.folder / (std::string("input") + kExtensions[pick]);
  const uint8_t* bytes = size ? data + 1 : data;
  const size_t length = size ? size - 1 : 0;
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
  const std::string path = platform::EnginePath(file.c_str());
  spInstance* host = p.host;

  const INT32 live = LiveBlocks(host->GetMmSys());
  trFileType first = 0, again = 0;
  INT32 code = 0;
  exTRY {
    first = DetectFileType(host, path.c_str());
    again = DetectFileType(host, path.c_str());
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  Check(code == exErrNone);
  Check(first == again);
  Check(IsKnownCode(first));
  Check(pick > 2 || first == FourCC(".ksc"));
  Check(LiveBlocks(host->GetMmSys()) == live);

  UndoHistory* history = p.host->undoHistory;
  const std::vector<frObject*> before = Children(p.main);
  const INT32 models = ModelCount(p.chunk);
  platform::ClearMessageBoxes();
  blObject* item = AddToProject(p, path.c_str(), &code);
  if (!item) {
    Check(Children(p.main) == before);
    if (first == FourCC(".dxf") && history->undoStack.head) {
      // A DXF file is imported into the package's "Geometry" model, no
      // item: what it made is one undo step.
      Check(!history->undoStack.head->next);
      history->Undo();
    }
    Check(!history->undoStack.head);
  } else {
    Check(code == exErrNone);
    const std::vector<frObject*> after = Children(p.main);
    Check(after.size() == before.size() + 1 && after.back() == item);
    if (first == FourCC(".ksc")) {
      // A script's add is no undo step: the script is deleted.
      Check(!history->undoStack.head);
      item->Ops()->UIClearPart(item, 1, -1);
    } else {
      Check(history->undoStack.head && !history->undoStack.head->next);
      history->Undo();
    }
    Check(Children(p.main) == before);
  }
  history->Clear();
  Check(ModelCount(p.chunk) == models);
  platform::ClearMessageBoxes();
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Runner().Run([&] { RunOne(data, size); });
  return 0;
}
