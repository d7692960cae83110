// libFuzzer target for the builder's stand-in project files: the fuzz bytes
// are read (1) as a project file by the document service. Reading may raise
// (9 syntax, 12 no main package, 16 a bad header); nothing may read outside
// the text, leak the document or hang. A file that reads is saved (through
// the temporary file and the rename) and must read back with the same
// packages and one more save. (2) The bytes as Builder.prf with its recent
// lists: what was read writes and reads back the same (the lists cut to
// their first nine paths).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "builder/RecentMenuList.h"
#include "builder/blDoc.h"
#include "builder/blDocSvc.h"
#include "builder/blPackage.h"
#include "core/prefs/BuilderPrefs.h"
#include "frame/frTreeWalker.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestHost.h"

namespace {

struct StandInFuzz {
  BuilderHost* host = nullptr;
  std::filesystem::path file;    // the project file
  std::string enginePath;        // the same file as the engine names it
  std::filesystem::path folder;  // the program's folder, where Builder.prf goes
  // The host's preference objects, kept here too: the host lives in low
  // memory, which the leak check does not search, and stays to the end.
  DigiPrefs* digiPrefs = nullptr;
  BuilderPrefs* builderPrefs = nullptr;
  WebPagePublisher* publisher = nullptr;
};

void StandInCheck(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

// Each package as name, flags, outcome and error.
std::vector<std::string> StandInPackages(blDoc* doc) {
  std::vector<std::string> lines;
  for (frTreeWalker w(doc, frWalkChildren, blPackageClass()); frObject* o = w.Next();) {
    auto* p = static_cast<blPackage*>(o);
    CHAR name[blNameSize];
    p->Ops()->GetName(p, name);
    lines.push_back(std::string(name) + "|" + std::to_string(p->pkgFlags) + "|" +
                    std::to_string(p->buildOutcome) + "|" + std::to_string(p->buildError));
  }
  return lines;
}

void ReadStandIn(StandInFuzz& e, const uint8_t* data, size_t size) {
  std::ofstream(e.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  blDoc* first = nullptr;
  const INT32 code = RaisedCode([&] { first = blDocSvc::ReadFile(e.host, e.enginePath.c_str()); });
  StandInCheck((code == exErrNone) == (first != nullptr), "a document exactly when reading succeeds");
  if (!first) return;
  const std::vector<std::string> packages = StandInPackages(first);
  StandInCheck(!packages.empty(), "a read project has a package");
  const UINT32 saves = first->saveCount;
  BOOL saved = FALSE;
  StandInCheck(RaisedCode([&] { saved = blDoc::SaveProject(first, nullptr, 0); }) == exErrNone && saved,
               "a read project saves");
  blDoc::Release(first);
  blDoc* second = nullptr;
  StandInCheck(
      RaisedCode([&] { second = blDocSvc::ReadFile(e.host, e.enginePath.c_str()); }) == exErrNone && second,
      "the saved project reads back");
  StandInCheck(StandInPackages(second) == packages, "the saved project has the same packages");
  StandInCheck(second->saveCount == saves + 1, "the save is counted once");
  blDoc::Release(second);
}

struct StandInPrefsState {
  std::string document;
  BOOL warnSaveNewVersion, debugWeb, mp3Option;
  std::vector<std::string> projects, folders;
};

std::vector<std::string> StandInRecent(const RecentMenuList* list, INT32 most) {
  std::vector<std::string> paths;
  for (INT32 i = 0; list && i < list->Count() && i < most; ++i) paths.push_back(list->At(i));
  return paths;
}

StandInPrefsState StandInPrefsOf(const BuilderPrefs& p, INT32 most) {
  return {p.document ? p.document : "",
          p.warnSaveNewVersion,
          p.debugWeb,
          p.mp3Option,
          StandInRecent(p.recentmenu, most),
          StandInRecent(p.browseRecent, most)};
}

void ReadStandInPrefs(StandInFuzz& e, const uint8_t* data, size_t size) {
  std::ofstream(e.folder / "Builder.prf", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  StandInPrefsState first;
  {
    BuilderPrefs prefs(e.host);
    StandInCheck(prefs.recentmenu && prefs.browseRecent, "the preferences have their lists");
    first = StandInPrefsOf(prefs, kRecentMenuWritten);
  }
  BuilderPrefs again(e.host);
  const StandInPrefsState second = StandInPrefsOf(again, 1 << 20);
  StandInCheck(second.document == first.document && second.warnSaveNewVersion == first.warnSaveNewVersion &&
                   second.debugWeb == first.debugWeb && second.mp3Option == first.mp3Option,
               "the preferences read back the same settings");
  StandInCheck(second.projects == first.projects && second.folders == first.folders,
               "the preferences read back the lists' first nine paths");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Runner().Run([&] {
    static StandInFuzz* e = [] {
      auto* made = new StandInFuzz;
      const std::filesystem::path folder = FuzzScratchPath("standin");
      std::filesystem::create_directories(folder);
      platform::SetModuleFileName(platform::EnginePath((folder / "prog.exe").c_str()).c_str());
      // The user's settings folder is the program's own, so the preferences
      // read the file the input was written to.
      platform::SetSettingsFolder(folder.c_str());
      made->file = folder / "game.bld";
      made->folder = folder;
      made->enginePath = platform::EnginePath(made->file.c_str());
      made->host = OpenBuilderHost(0);
      if (made->host) {
        // Preferences are written only for a host that holds an application
        // object, as the authoring tool's host does.
        made->host->Ops()->CreatePrefs(made->host, made);
        made->digiPrefs = made->host->digiPrefs;
        made->builderPrefs = made->host->builderPrefs;
        made->publisher = made->host->publisher;
      }
      return made;
    }();
    if (!e->host) return;
    ReadStandIn(*e, data, size);
    ReadStandInPrefs(*e, data, size);
  });
  return 0;
}
