// The tool with the test project open in its project window: a copy of
// tests/data/revuriz/project at K:\project, the program folder holding the
// page template the tool ships (as an installed one does), the main window
// shown and the history empty. Closing puts the project away unsaved.
// Command sends a menu command to the project window as the menu does;
// Item and Package find the project's objects by name.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "platform/win/Folders.h"
#include "revuriz/project/ProjectPanel.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/support/FileDialogDriver.h"

class OpenProjectFixture : public BuilderAppFixture {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    BuilderAppFixture::SetUp();
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    platform::ClearFileDialogs();
    fs::copy(fs::path(KEMRA_TEST_DATA) / "revuriz" / "project", dir_ / "project",
             fs::copy_options::recursive);
    fs::create_directories(dir_ / "bin" / "web");
    fs::copy_file(fs::path(KEMRA_TEST_DATA) / ".." / ".." / "revuriz" / "web" / "template.htt",
                  dir_ / "bin" / "web" / "template.htt");
    char cwd[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof cwd, cwd);
    startFolder = cwd;
    frame = app->GetMainWindow();
    ShowWindow(frame, SW_SHOW);
    DrainMessages();
    doc = app->OpenFile("K:\\project\\game.bld");
    ASSERT_NE(doc, nullptr);
    panel = FindProjectPanel(app);
    ASSERT_NE(panel, nullptr);
    builder->undoHistory->Clear();
  }
  void TearDown() override {
    if (ProjectPanel* p = FindProjectPanel(app)) {
      // Closed unsaved: the copy goes with the folder.
      if (blDoc* d = p->GetDocument()) {
        d->Ops()->SetDirtyFlag(d, FALSE);
        d->needsWebSave = FALSE;
      }
      p->CloseProject();
    }
    builder->undoHistory->Clear();
    platform::ClearFileDialogs();
    SetCurrentDirectoryA(startFolder.c_str());
    BuilderAppFixture::TearDown();
  }

  // The menu event of the command: (handled, error code raised).
  std::pair<BOOL, INT32> Command(UINT32 id) {
    frEvent e{};
    e.type = frMENU;
    e.value = id;
    BOOL handled = FALSE;
    INT32 code = 0;
    exTRY {
      handled = panel->DoCommand(&e);
      exPopTry(FALSE);
    }
    exCATCH {
      code = exCaught_;
      exPopTry(FALSE);
    }
    exEND
    return {handled, code};
  }

  // The project's builder object of the name, or null: the document for
  // "game", else the first of the name in a walk down from it.
  blObject* Item(const std::string& name) {
    blObject* found = nullptr;
    std::function<void(frObject*)> walk = [&](frObject* o) {
      CHAR text[blNameSize] = "";
      o->Ops()->GetName(o, text);
      if (!found && name == text) found = static_cast<blObject*>(o);
      for (frObject* c = o->Ops()->GetDownObj(o); c; c = c->Ops()->GetRightObj(c)) walk(c);
    };
    walk(doc);
    return found;
  }
  blPackage* Package(const std::string& name) { return static_cast<blPackage*>(Item(name)); }

  std::string startFolder;
  BuilderHost* builder = nullptr;
  HWND frame = 0;
  blDoc* doc = nullptr;
  ProjectPanel* panel = nullptr;
};
