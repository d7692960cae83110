// libFuzzer target for geometry (.mdl) and behaviour (.bvr) files: the fuzz
// bytes are read once as each, through ReadFileStart and ReadObjectList,
// under a parent unit in a scratch pool of an authoring host whose type
// model holds the engine's declarations; the pool is released after each
// run. Reading may raise (9 syntax, 12 records nested too deep, 22 a tag
// without a class, 4 properties of an undeclared class, 1 no memory);
// nothing may read outside the text, leave anything of the scratch pool's
// objects behind, hang, or leave a failed read's objects attached: the
// parent has children only after a read that succeeded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "authoring/host/BuilderHost.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/text/trText.h"
#include "frame/frObjectClass.h"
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
      }
      return made;
    }();
    if (!e->host) return;
    ReadAs(*e, data, size, kGeometryFileKind, kGeometryFileLowestVersion, kGeometryFileVersion);
    ReadAs(*e, data, size, kBehaviorFileKind, kBehaviorFileLowestVersion, kBehaviorFileVersion);
  });
  return 0;
}
