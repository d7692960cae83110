// The authoring tool's application started for a benchmark as the window
// tests start it: a folder of the run mapped to a drive holding the program
// ("<drive>:\bin\revuriz.exe") and the settings ("user"), the platform clock
// standing at 1000 ms, the host bound to the window system and the
// application, which asks no question of a person (dialogs are answered by
// the empty script). The end takes it all back.
#pragma once

#include <filesystem>
#include <string>

#include "BenchFolder.h"
#include "ToolBench.h"
#include "framework/frDialogScript.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "platform/win/UserStore.h"
#include "revuriz/BuilderApp.h"

class BuilderBenchTool {
 public:
  // prefix: the start of the run folder's name.
  BuilderBenchTool(const std::string& prefix, char drive) : folder(NewBenchFolder(prefix)), drive_(drive) {
    std::filesystem::create_directories(folder / "bin");
    std::filesystem::create_directories(folder / "user");
    platform::SetDriveFolder(drive_, folder.c_str());
    platform::SetModuleFileName((std::string(1, drive_) + ":\\bin\\revuriz.exe").c_str());
    previousSettings_ = platform::UserSettingsFolder();
    platform::SetSettingsFolder((folder / "user").c_str());
    platform::SetFakeClock(1000);
    RegisterWindowAtoms();
    host = CreateHost();
    BindHostToWindowSystem(host);
    app = new BuilderApp(host);
    TheProcess().app = app;
    app->pumpWait = FALSE;
    app->batch = TRUE;  // no question waits for a person
    SetFrameworkDialogScript(TRUE);
  }
  ~BuilderBenchTool() {
    delete app;
    TheProcess().app = nullptr;
    ReleaseHost();
    DropToolBenchAtoms();
    ClearFrameworkDialogScript();
    platform::ClearFakeClock();
    platform::SetSettingsFolder(previousSettings_.c_str());
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder(drive_, nullptr);
  }
  BuilderBenchTool(const BuilderBenchTool&) = delete;
  BuilderBenchTool& operator=(const BuilderBenchTool&) = delete;

  const std::filesystem::path folder;
  spInstance* host = nullptr;
  BuilderApp* app = nullptr;

 private:
  char drive_;
  std::string previousSettings_;
};
