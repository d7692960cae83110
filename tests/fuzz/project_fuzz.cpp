// libFuzzer target for project files: the fuzz bytes are read (1) as a
// project file (.bld) by the document service. Reading may raise (9 syntax,
// 12 no main package, 16 a bad header, 22 an unknown record, ...); nothing
// may read outside the text, leak the document, leave its scratch package
// file behind or hang. A file that reads is saved and must read back with
// the same tree. (2) The bytes as Builder.prf with its recent lists: what
// was read writes and reads back the same (the lists cut to their first
// nine paths).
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

struct ProjectFuzz {
  BuilderHost* host = nullptr;
  std::filesystem::path file;    // the project file
  std::string enginePath;        // the same file as the engine names it
  std::filesystem::path kep;     // its scratch package file
  std::filesystem::path folder;  // the program's folder, where Builder.prf goes
  // The host's preference objects, kept here too: the host lives in low
  // memory, which the leak check does not search, and stays to the end.
  DigiPrefs* digiPrefs = nullptr;
  BuilderPrefs* builderPrefs = nullptr;
  WebPagePublisher* publisher = nullptr;
};

void ProjectCheck(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

// The project tree as text: each object's class, name and own flags, its
// children in brackets.
std::string ProjectTree(frObject* o) {
  CHAR name[blNameSize];
  o->Ops()->GetName(o, name);
  std::string text = std::string(o->GetClass()->className.get()) + " " + name;
  if (blPackage::IsPackage(o)) text += "|" + std::to_string(static_cast<blPackage*>(o)->pkgFlags);
  std::string children;
  for (frObject* c = o->Ops()->GetDownObj(o); c; c = c->Ops()->GetRightObj(c))
    children += (children.empty() ? "" : ", ") + ProjectTree(c);
  return children.empty() ? text : text + " [" + children + "]";
}

void ReadProject(ProjectFuzz& e, const uint8_t* data, size_t size) {
  std::ofstream(e.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  blDoc* first = nullptr;
  const INT32 code = RaisedCode([&] { first = blDocSvc::ReadFile(e.host, e.enginePath.c_str()); });
  ProjectCheck((code == exErrNone) == (first != nullptr), "a document exactly when reading succeeds");
  ProjectCheck(first || !std::filesystem::exists(e.kep), "a failed read leaves no scratch file");
  if (!first) return;
  ProjectCheck(blDoc::FindMainPackage(first) != nullptr, "a read project has a main package");
  BOOL saved = FALSE;
  ProjectCheck(RaisedCode([&] { saved = blDoc::SaveProject(first, nullptr, 0); }) == exErrNone && saved,
               "a read project saves");
  const std::string tree = ProjectTree(first);
  blDoc::Release(first);
  ProjectCheck(!std::filesystem::exists(e.kep), "a closed project leaves no scratch file");
  blDoc* second = nullptr;
  ProjectCheck(
      RaisedCode([&] { second = blDocSvc::ReadFile(e.host, e.enginePath.c_str()); }) == exErrNone && second,
      "the saved project reads back");
  ProjectCheck(ProjectTree(second) == tree, "the saved project has the same tree");
  ProjectCheck(second->fileVersion == blProjectVersion, "the saved project has the version written");
  blDoc::Release(second);
}

struct ProjectPrefsState {
  std::string document;
  BOOL warnSaveNewVersion, debugWeb, mp3Option;
  std::vector<std::string> projects, folders;
};

std::vector<std::string> ProjectRecent(const RecentMenuList* list, INT32 most) {
  std::vector<std::string> paths;
  for (INT32 i = 0; list && i < list->Count() && i < most; ++i) paths.push_back(list->At(i));
  return paths;
}

ProjectPrefsState ProjectPrefsOf(const BuilderPrefs& p, INT32 most) {
  return {p.document ? p.document : "",
          p.warnSaveNewVersion,
          p.debugWeb,
          p.mp3Option,
          ProjectRecent(p.recentmenu, most),
          ProjectRecent(p.browseRecent, most)};
}

void ReadProjectPrefs(ProjectFuzz& e, const uint8_t* data, size_t size) {
  std::ofstream(e.folder / "Builder.prf", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  ProjectPrefsState first;
  {
    BuilderPrefs prefs(e.host);
    ProjectCheck(prefs.recentmenu && prefs.browseRecent, "the preferences have their lists");
    first = ProjectPrefsOf(prefs, kRecentMenuWritten);
  }
  BuilderPrefs again(e.host);
  const ProjectPrefsState second = ProjectPrefsOf(again, 1 << 20);
  ProjectCheck(second.document == first.document && second.warnSaveNewVersion == first.warnSaveNewVersion &&
                   second.debugWeb == first.debugWeb && second.mp3Option == first.mp3Option,
               "the preferences read back the same settings");
  ProjectCheck(second.projects == first.projects && second.folders == first.folders,
               "the preferences read back the lists' first nine paths");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Runner().Run([&] {
    static ProjectFuzz* e = [] {
      auto* made = new ProjectFuzz;
      const std::filesystem::path folder = FuzzScratchPath("project");
      std::filesystem::create_directories(folder);
      platform::SetModuleFileName(platform::EnginePath((folder / "prog.exe").c_str()).c_str());
      // The user's settings folder is the program's own, so the preferences
      // read the file the input was written to.
      platform::SetSettingsFolder(folder.c_str());
      made->file = folder / "game.bld";
      made->folder = folder;
      made->enginePath = platform::EnginePath(made->file.c_str());
      made->kep = folder / "game.kep";
      made->host = OpenBuilderHost(0);
      if (made->host) {
        // Preferences are written only for a host that holds an application
        // object, as the authoring tool's host does.
        made->host->Ops()->CreatePrefs(made->host, made);
        made->digiPrefs = made->host->digiPrefs;
        made->builderPrefs = made->host->builderPrefs;
        made->publisher = made->host->publisher;
        // The class set and the type model through which the records'
        // properties are read and written, as opening a project loads them.
        made->host->Ops()->ReloadClasses(made->host);
      }
      return made;
    }();
    if (!e->host) return;
    ReadProject(*e, data, size);
    ReadProjectPrefs(*e, data, size);
  });
  return 0;
}
