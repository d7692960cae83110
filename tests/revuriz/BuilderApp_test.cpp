// The tool's application object: names, colours and the current object
// broadcast to the frame's windows, the current panel, the project seams,
// the title, the render device it makes, the error report (message box or,
// in batch mode, the host output), the preference files written when it
// goes, and Edit > Undo grey in a fresh tool.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/exSys.h"
#include "core/prefs/DigiPrefs.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnRender.h"
#include "framework/WindowAtoms.h"
#include "framework/WindowLayout.h"
#include "framework/frFrameWindow.h"
#include "framework/frOutputView.h"
#include "framework/frOutputWindow.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/win/Atoms.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Menus.h"
#include "platform/win/Module.h"
#include "revuriz/Startup.h"
#include "support/FileTestHost.h"
#include "tests/revuriz/OutputViewLines.h"
#include "tests/revuriz/RecordingWindow.h"

namespace {

// A window under the frame that records the notifications it gets.
struct NoteWindow : RecordingWindow {
  NoteWindow(frLink* parent, UINT32 tag) : RecordingWindow(parent, frRect{0, 0, 10, 10}, tag) {}
  void Notify(void* source, INT32 type, void* data) override {
    // The payload is read as an AppStateNotice whatever the type is. A null payload is recorded as
    // what -1 and value 0, which can't be confused with the codes 1, 2 and 3 the tests look for.
    const auto* n = static_cast<const AppStateNotice*>(data);
    notes.push_back({source, type, n ? n->what : -1, n ? n->value : 0});
  }
  struct Note {
    void* source;
    INT32 type;
    INT32 what;
    UINT32 value;
  };
  std::vector<Note> notes;
};

// The tool's start in the test's process, with the program folder in a
// temporary K:\bin, where the preference files go.
class BuilderAppTest : public ::testing::Test {
 protected:
  // The order matters: drive K, the program's file name and the clock are faked before the host
  // and the application exist, so whatever those look up on construction already points into the
  // temporary folder. The host is bound to the window system before the application makes its main
  // window.
  void SetUp() override {
    dir_ = NewTempFolder("bapp-");
    std::filesystem::create_directories(dir_ / "bin");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\revuriz.exe");
    platform::SetFakeClock(1000);
    platform::ClearMessageBoxes();
    RegisterWindowAtoms();
    host = CreateHost();
    ASSERT_NE(host, nullptr);
    BindHostToWindowSystem(host);
    app = new BuilderApp(host);
    TheProcess().app = app;
    frame = app->GetMainWindow();
    ASSERT_NE(frame, 0u);
  }
  // Undoes SetUp roughly backwards: the application goes first, while its host still exists. A
  // test that closes the tool itself must leave app null, because deleting null does nothing while
  // a stale pointer would be deleted twice.
  void TearDown() override {
    delete app;
    TheProcess().app = nullptr;
    ReleaseHost();
    // Global atoms outlive the objects that use them, so they are given back here. Zeroing the
    // fields keeps a later test from taking an old atom for a live one.
    for (ATOM* a : {&g_windowAtoms.prevWindowProc, &g_windowAtoms.windowToService}) {
      if (*a) GlobalDeleteAtom(*a);
      *a = 0;
    }
    MSG m;
    // The message queue belongs to the thread, which all the tests share. Whatever the closed
    // windows left in it is thrown away so that the next test starts with an empty queue.
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    }
    // RenderComponentKinds installs its own factory. Resetting it here rather than in the test
    // covers the case where an ASSERT leaves that test early.
    SetRenderDeviceFactory(nullptr);
    platform::ClearFakeClock();
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    // The error_code form doesn't throw, so a file that can't be removed doesn't turn a finished
    // test into a failure.
    std::filesystem::remove_all(dir_, ignored);
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& b : platform::MessageBoxesShown()) out.push_back(b.text);
    return out;
  }
  std::string Title() const {
    CHAR text[256] = {};
    GetWindowTextA(frame, text, sizeof text);
    return text;
  }

  std::filesystem::path dir_;
  spInstance* host = nullptr;
  BuilderApp* app = nullptr;
  HWND frame = 0;
};

TEST_F(BuilderAppTest, TagAndKinds) {
  EXPECT_EQ(app->GetTag(), MakeTag("MFRM"));
  // The application answers to its own tag and to those of the kinds it builds on; "view" below is
  // the counter-example. Each literal is copied into a five-character array, four letters and the
  // terminator, because a loop variable is only a pointer.
  for (const char* t : {"MFRM", "Auth", "fapp", "econ", "flnk", "ftag"}) {
    const char tag[5] = {t[0], t[1], t[2], t[3], 0};
    EXPECT_TRUE(app->IsKindOf(MakeTag(tag))) << t;
  }
  EXPECT_FALSE(app->IsKindOf(MakeTag("view")));
  EXPECT_EQ(BuilderApp::Current(), app);
}

TEST_F(BuilderAppTest, ValidateNameTable) {
  struct Case {
    const char* name;
    BOOL valid;
    const char* message;  // shown when reported
  };
  const char* kReserved = "The name 'world' is reserved";
  const char* kBad =
      "Names must start with a letter and contain only letters, numbers, underscores (_) and dashes (-)";
  // Both spellings of the reserved word are refused, so that comparison ignores case, while
  // "worlds" passes because only the whole word counts. The other refusals cover a leading digit
  // or underscore, an empty name, a space and a dot.
  const Case kCases[] = {
      // name       valid  message
      {"world", FALSE, kReserved}, {"WoRLD", FALSE, kReserved}, {"1a", FALSE, kBad},
      {"", FALSE, kBad},           {"a b", FALSE, kBad},        {"_a", FALSE, kBad},
      {"a.b", FALSE, kBad},        {"a-b_c9", TRUE, nullptr},   {"worlds", TRUE, nullptr},
      {"Z", TRUE, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clearing the boxes for each case makes the counts below belong to this name alone. The call
    // with FALSE has to stay silent even for a bad name, and only the call with TRUE may show a
    // box, exactly one.
    platform::ClearMessageBoxes();
    EXPECT_EQ(app->ValidateName(c.name, FALSE), c.valid);
    EXPECT_TRUE(platform::MessageBoxesShown().empty());
    EXPECT_EQ(app->ValidateName(c.name, TRUE), c.valid);
    if (c.message) {
      ASSERT_EQ(BoxTexts().size(), 1u);
      EXPECT_EQ(BoxTexts()[0], c.message);
    } else {
      EXPECT_TRUE(BoxTexts().empty());
    }
  }
}

TEST_F(BuilderAppTest, ColoursAndCurrentObjectNotifyEveryFrameChild) {
  // Two windows are used so that a broadcast that stops after the first child is noticed.
  auto* a = new NoteWindow(app->GetFrameWindow(), MakeTag("tst1"));
  auto* b = new NoteWindow(app->GetFrameWindow(), MakeTag("tst2"));
  ctColor fore{};
  app->GetForeColor(&fore);
  ctColor back{};
  app->GetBackColor(&back);
  // The starting colours are compared as raw bytes: four zero bytes for the foreground and four FF
  // bytes for the background.
  EXPECT_EQ(std::memcmp(&fore, "\0\0\0\0", 4), 0);
  EXPECT_EQ(std::memcmp(&back, "\xFF\xFF\xFF\xFF", 4), 0);

  app->SetForeColor(ctColor{0x11, 0x22, 0x33, 0x44});
  for (NoteWindow* w : {a, b}) {
    ASSERT_EQ(w->notes.size(), 1u);
    EXPECT_EQ(w->notes[0].type, 32);
    EXPECT_EQ(w->notes[0].what, 1);
    // The notice carries the colour's four bytes as one 32-bit number, first byte lowest: 11 22 33
    // 44 becomes 0x44332211. In the same way 1, 2, 3, 4 below becomes 0x04030201.
    EXPECT_EQ(w->notes[0].value, 0x44332211u);
  }
  app->GetForeColor(&fore);
  EXPECT_EQ(fore.green, 0x22);
  app->SetBackColor(ctColor{1, 2, 3, 4});
  EXPECT_EQ(a->notes.back().what, 2);
  EXPECT_EQ(a->notes.back().value, 0x04030201u);

  // Before Run the current object is cleared and nobody is told; while
  // running it is stored and broadcast as {3, object}.
  // Event records hold the object in 32 bits: it lives low, as units do.
  void* objectMemory = frTag::operator new(64);
  ASSERT_NE(objectMemory, nullptr);
  // No object is constructed in the block. The test needs only an address that fits in 32 bits,
  // which it compares and never reads through, and the block goes back through the matching
  // operator delete.
  auto* object = static_cast<frObject*>(objectMemory);
  const size_t before = a->notes.size();
  app->SetCurrentObject(object);
  EXPECT_EQ(app->currentObject, nullptr);
  EXPECT_EQ(a->notes.size(), before);
  // The flag is set by hand because the test never enters Run. It goes back to FALSE straight
  // after the call, so the rest of the test and the teardown see a tool that isn't running.
  app->running = TRUE;
  app->SetCurrentObject(object);
  app->running = FALSE;
  EXPECT_EQ(app->currentObject, object);
  ASSERT_EQ(a->notes.size(), before + 1);
  EXPECT_EQ(a->notes.back().what, 3);
  EXPECT_EQ(a->notes.back().value, LowWord(object));
  // Both windows have had the same broadcasts, so equal counts show that the second one missed
  // none and got none twice.
  EXPECT_EQ(b->notes.size(), a->notes.size());
  a->Destroy(1);
  b->Destroy(1);
  frTag::operator delete(objectMemory);
}

TEST_F(BuilderAppTest, CurrentPanelTakesOnlyViewWindows) {
  auto* view = new NoteWindow(app->GetFrameWindow(), MakeTag("VWin"));
  auto* other = new NoteWindow(app->GetFrameWindow(), MakeTag("tapl"));
  // The view window is set first, so a refused panel shows as the old one staying. Null isn't
  // refused: it clears the current panel.
  app->SetCurrentPanel(view);
  EXPECT_EQ(app->GetCurrentPanel(), view);
  app->SetCurrentPanel(other);
  EXPECT_EQ(app->GetCurrentPanel(), view) << "a panel that is not a view window is ignored";
  app->SetCurrentPanel(nullptr);
  EXPECT_EQ(app->GetCurrentPanel(), nullptr);
  other->Destroy(1);
  view->Destroy(1);
}

TEST_F(BuilderAppTest, WithoutProjectPanelNoProjectAndNoFileAdded) {
  EXPECT_EQ(app->GetProjectPanel(), nullptr);
  EXPECT_EQ(app->GetProject(), nullptr);
  // The record is only something to point at. With no project panel there is no project to add to,
  // and the answer is null.
  INT32 record = 0;
  EXPECT_EQ(app->AddFileToProject(&record), nullptr);
}

TEST_F(BuilderAppTest, TitleWithAndWithoutName) {
  EXPECT_EQ(Title(), "Kemra Revuriz");
  app->UpdateTitle("Scene");
  EXPECT_EQ(Title(), "Kemra Revuriz - Scene");
  // The name is text, never a format.
  app->UpdateTitle("%s%n%d");
  EXPECT_EQ(Title(), "Kemra Revuriz - %s%n%d");
  // A null name drops the dash as well as the name, leaving the bare caption and not "Kemra
  // Revuriz - ".
  app->UpdateTitle(nullptr);
  EXPECT_EQ(Title(), "Kemra Revuriz");
}

// The device the factory made last, held by one more reference so a test
// can see the application let its own go.
rnRender* g_madeDevice = nullptr;
// Stands in for the factory but still makes a real software device, then adds a reference of its
// own. Without it, a device the application releases would be gone before the test could read its
// count. When nothing was made, out is null and no reference is taken.
INT32 MakeHeldDevice(spInstance* host, rnRender** out) {
  const INT32 r = CreateSoftwareRenderer(host, out);
  g_madeDevice = *out;
  if (g_madeDevice) g_madeDevice->vtbl->AddRef(g_madeDevice);
  return r;
}

TEST_F(BuilderAppTest, RenderComponentKinds) {
  // Bounds are left, top, right and bottom, so the device has to report a screen of 64 by 48.
  const INT32 bounds[4] = {0, 0, 64, 48};
  rnRender* soft = app->CreateRenderComponent(nullptr, bounds, 1, nullptr);
  ASSERT_NE(soft, nullptr);
  // The device is recognised by its method table: kind 1 has to come with the table of
  // SoftRenderDevice.
  EXPECT_EQ(soft->vtbl.get(), static_cast<const void*>(SoftRenderDevice::Methods()));
  INT32 size[2] = {};
  soft->Ops()->GetScreenSize(soft, size);
  EXPECT_EQ(size[0], 64);
  EXPECT_EQ(size[1], 48);
  // The component comes back with a reference that belongs to the caller, who has to release it.
  soft->vtbl->Release(soft);
  // Kind 1 is the only one of the four values tried here that yields a device; the others give
  // null.
  for (INT32 kind : {0, 2, 3})
    EXPECT_EQ(app->CreateRenderComponent(nullptr, bounds, kind, nullptr), nullptr) << kind;

  // A device whose set-up fails (no bounds) is released: only the test's
  // own reference is left.
  SetRenderDeviceFactory(MakeHeldDevice);
  EXPECT_EQ(app->CreateRenderComponent(nullptr, nullptr, 1, nullptr), nullptr);
  ASSERT_NE(g_madeDevice, nullptr);
  // After MakeHeldDevice there are two references, the one handed to the application and the
  // test's. A count of 1 means the failed set-up gave back the first; 2 would be a leak.
  EXPECT_EQ(g_madeDevice->refCount, 1u);
  // This drops the last reference, so the global pointer is cleared with it and can't be followed
  // later.
  g_madeDevice->vtbl->Release(g_madeDevice);
  g_madeDevice = nullptr;
}

// Raises the code with the message inside a frame and captures it, as the
// loop does.
void CaptureError(INT32 code, const CHAR* message) {
  // exTHROW leaves the try part at once and control goes on in exCATCH, where CaptureLastError
  // keeps the code and message for ReportError to read afterwards. Each part pops the frame
  // itself.
  exTRY {
    exSetErrorMessage(message);
    exTHROW(code);
    exPopTry(FALSE);
  }
  exCATCH {
    CaptureLastError();
    exPopTry(FALSE);
  }
  exEND
}

TEST_F(BuilderAppTest, ReportErrorTexts) {
  struct Case {
    INT32 code;
    const CHAR* message;
    const char* text;
  };
  // A known code shows its own text and an unknown one, such as 60, shows "Error 60". A message is
  // added after a colon in single quotes, and without one both the colon and the quotes are left
  // out. The "%s%n" row checks that a message isn't taken as a format.
  const Case kCases[] = {
      // code  message          shown
      {exErrFileNotFound, nullptr, "File not found"},
      {exErrFileNotFound, "a.mdl", "File not found: 'a.mdl'"},
      {exErrBuildFailed, "%s%n", "Build failed: '%s%n'"},
      {60, nullptr, "Error 60"},
      {60, "x", "Error 60: 'x'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    platform::ClearMessageBoxes();
    CaptureError(c.code, c.message);
    app->ReportError();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], c.text);
    EXPECT_EQ(platform::MessageBoxesShown()[0].caption, "Kemra Revuriz");
    EXPECT_EQ(LastError().message[0], 0) << "the captured message is cleared";
  }
}

struct OutputSeen {
  std::vector<std::string> texts;
  // The hook is a plain function pointer, so it is static and finds its object through the user
  // pointer given at registration.
  static void Hook(spInstance*, const CHAR* text, void* user) {
    static_cast<OutputSeen*>(user)->texts.push_back(text);
  }
};

TEST_F(BuilderAppTest, ReportErrorInBatchModeGoesToTheHostOutput) {
  OutputSeen seen;
  SetHostOutputHook(OutputSeen::Hook, &seen, nullptr, nullptr);
  app->batch = TRUE;
  CaptureError(exErrBuildFailed, "proj.bld");
  app->ReportError();
  // The hook is taken out before the checks, because a failing ASSERT returns at once and would
  // leave the host holding a pointer to the dead local `seen`.
  SetHostOutputHook(nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  ASSERT_EQ(seen.texts.size(), 1u);
  EXPECT_EQ(seen.texts[0], "Build failed: 'proj.bld'");
}

TEST_F(BuilderAppTest, ClosingWritesBothPreferenceFiles) {
  const std::filesystem::path user = platform::UserSettingsFolder();
  const auto digi = user / "Revuriz.prf";
  const auto builder = user / "Builder.prf";
  // Both files have to be missing while the tool is open; otherwise finding them later wouldn't
  // prove that closing wrote them.
  EXPECT_FALSE(std::filesystem::exists(digi));
  EXPECT_FALSE(std::filesystem::exists(builder));
  delete app;
  app = nullptr;
  TheProcess().app = nullptr;
  EXPECT_TRUE(std::filesystem::exists(digi));
  EXPECT_TRUE(std::filesystem::exists(builder));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "bin")) << "nothing written beside the program";
  BuilderHost* bh = AsBuilderHost(host);
  ASSERT_NE(bh, nullptr);
  // The host outlives the application, so the application has to clear the preference pointers it
  // had set there and not leave them dangling.
  EXPECT_EQ(bh->digiPrefs, nullptr);
  EXPECT_EQ(bh->builderPrefs, nullptr);
}

TEST_F(BuilderAppTest, ConstructionSetsHostStateAndUndoLimit) {
  BuilderHost* bh = AsBuilderHost(host);
  ASSERT_NE(bh, nullptr);
  ASSERT_NE(bh->digiPrefs, nullptr);
  ASSERT_NE(bh->builderPrefs, nullptr);
  EXPECT_EQ(bh->messageUserData, app);
  // The undo limit is compared with the loaded preference and not with a fixed number, so the test
  // holds whatever the default is.
  EXPECT_EQ(bh->undoHistory->limit, bh->digiPrefs->undoLimit);
  EXPECT_FALSE(app->batch);
  EXPECT_EQ(app->groundScale, 1.0f);
  EXPECT_EQ(app->buildLogDepth, 0);
  EXPECT_EQ(app->buildLogFile, nullptr);
  EXPECT_EQ(app->splash, nullptr);
}

// Across runs: a window of a layout kind, moved while savewinfo is on, is in
// Revuriz.prf when the tool quits, and the next run places it there.
TEST_F(BuilderAppTest, AWindowsPlacementLastsAcrossRuns) {
  constexpr UINT32 kDoc = MakeTag("docw");
  BuilderHost* bh = AsBuilderHost(host);
  ASSERT_TRUE(bh && bh->digiPrefs);
  // Window places are kept only while this preference is on, so the test sets it rather than rely
  // on the default.
  bh->digiPrefs->savewinfo = TRUE;
  const INT32 first[4] = {40, 50, 240, 150};
  // This entry is the starting place, 40, 50 to 240, 150. It differs in every number from the
  // later move, so the file and the second run can't pass with the old rectangle.
  app->currentLayouts->Set(kDoc, 0, first, TRUE, TRUE);
  auto* window = new frWindow(app->GetFrameWindow(), frRect{0, 0, 10, 10}, kWinResizable);
  window->layoutKind = kDoc;
  frRect placed{0, 0, 10, 10};
  // PlaceWindow only hands back the rectangle through its last argument; SetBounds then applies
  // it. The Move that follows is what has to change the current layout entry.
  ASSERT_TRUE(app->currentLayouts->PlaceWindow(window, kDoc, 0, &placed));
  window->SetBounds(placed);
  window->Move(frRect{60, 70, 360, 270});
  EXPECT_EQ(app->defaultLayouts->Find(kDoc, 0), nullptr) << "the defaults change only when written";

  delete app;  // quitting writes the preferences
  app = nullptr;
  TheProcess().app = nullptr;
  std::vector<UINT8> bytes;
  {
    // Binary mode keeps the carriage returns, which the expected text spells out. The block closes
    // the file before the second run opens it.
    std::ifstream in(std::filesystem::path(platform::UserSettingsFolder()) / "Revuriz.prf", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string text(bytes.begin(), bytes.end());
  // The text is matched as one unbroken piece, so line ends, tabs and order all count: the
  // window's kind and number, its bounds after the move, its two flags, and then savewinfo
  // straight after the list.
  EXPECT_NE(text.find("\r\nwifo I0\r\n{\r\n\tdocw I0\r\n\t{\r\n\t\tBounds { 60, 70, 360, 270} ;\r\n"
                      "\t\tVisible TRUE;\r\n\t\tResizeable TRUE;\r\n\t};\r\n};\r\nsavewinfo TRUE;"),
            std::string::npos)
      << text;

  // The same host serves the second run, but the first application and its layout lists are gone,
  // so the placement can only have come through the file.
  app = new BuilderApp(host);
  TheProcess().app = app;
  ASSERT_NE(app->currentLayouts->Find(kDoc, 0), nullptr)
      << "read into the defaults, copied into the current list";
  ASSERT_NE(app->defaultLayouts->Find(kDoc, 0), nullptr);
  auto* again = new frWindow(app->GetFrameWindow(), frRect{0, 0, 10, 10}, kWinResizable);
  again->layoutKind = kDoc;
  // The rectangle starts at 10 by 10, so the four numbers below can only come from the stored
  // layout.
  frRect r{0, 0, 10, 10};
  ASSERT_TRUE(app->currentLayouts->PlaceWindow(again, kDoc, 0, &r));
  EXPECT_EQ(r.left, 60);
  EXPECT_EQ(r.top, 70);
  EXPECT_EQ(r.right, 360);
  EXPECT_EQ(r.bottom, 270);
}

}  // namespace

// A fresh tool: Edit > Undo and Redo are grey, Exit is not; Exit from the
// File menu ends the run with 0.
TEST(BuilderAppRun, EditUndoIsGreyInAFreshTool) {
  // This test does without the fixture because StartApplication makes the host and the application
  // itself. The drive, program name and clock are therefore faked here and put back at the end.
  const std::filesystem::path dir = NewTempFolder("bapp-run-");
  std::filesystem::create_directories(dir / "bin");
  platform::SetDriveFolder('K', dir.c_str());
  platform::SetModuleFileName("K:\\bin\\revuriz.exe");
  platform::SetFakeClock(1000);
  std::vector<platform::MenuItemShown> editItems;
  bool exitChosen = false;
  // Called with the application that StartApplication has made, which gives the test a way into
  // the running loop. The lambdas hold references to locals, so Seams is reset as soon as the run
  // is over.
  Seams().onApplication = [&](BuilderApp* started) {
    // The loop can go idle more than once, and once Exit has been chosen the menus are left alone.
    // Popup 1 on the bar is Edit and popup 0 is File.
    started->onIdle = [&](frApp* a) {
      if (exitChosen) return;
      const HWND frame = static_cast<BuilderApp*>(a)->GetMainWindow();
      ASSERT_TRUE(platform::OpenMenuBarPopup(frame, 1));
      platform::MenuShown shown;
      ASSERT_TRUE(platform::OpenMenuShown(&shown));
      // The items are copied before the menu is cancelled, since they are examined only after the
      // run has ended.
      editItems = shown.items;
      platform::CancelMenu();
      ASSERT_TRUE(platform::OpenMenuBarPopup(frame, 0));
      exitChosen = platform::ChooseMenuItem(40017);
    };
  };
  TheProcess().module = 0;
  EXPECT_EQ(StartApplication(), 0);
  Seams() = RevurizSeams{};
  // The frame's end posts WM_QUIT for a loop that no longer runs; the test's
  // thread goes on and drops it, or it dismisses the next test's popups.
  MSG quit{};
  while (PeekMessageA(&quit, 0, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  EXPECT_TRUE(exitChosen);
  // Gives a pointer into editItems, or null when the menu has no such item. The ASSERT below then
  // tells a missing item from one that is merely enabled.
  auto find = [&](UINT32 id) -> const platform::MenuItemShown* {
    for (const auto& item : editItems)
      if (item.id == id) return &item;
    return nullptr;
  };
  for (UINT32 id : {40009u, 40010u, 40011u}) {
    const platform::MenuItemShown* item = find(id);
    ASSERT_NE(item, nullptr) << id;
    EXPECT_FALSE(item->enabled) << id;
  }
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(platform::UserSettingsFolder()) / "Revuriz.prf"));
  for (ATOM* a : {&g_windowAtoms.prevWindowProc, &g_windowAtoms.windowToService, &g_windowAtoms.myFont,
                  &g_windowAtoms.refToWindow}) {
    // Closing the tool may already have given an atom back, so the count is checked first and only
    // those still registered are deleted. The field is zeroed either way.
    if (*a && platform::GlobalAtomCount(*a) > 0) GlobalDeleteAtom(*a);
    *a = 0;
  }
  platform::ClearFakeClock();
  platform::SetModuleFileName(nullptr);
  platform::SetDriveFolder('K', nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

namespace {

// A tool whose Messages window records what it is given and whether it was
// brought forward.
struct PrintSeenApp : BuilderApp {
  using BuilderApp::BuilderApp;
  // Takes the place of the real Messages window: the text is copied and nothing is opened. The
  // show flag is how a quiet message differs from an ordinary one.
  void PrintMessage(const CHAR* text, BOOL show) override { printed.push_back({text, show}); }
  std::vector<std::pair<std::string, BOOL>> printed;
};

}  // namespace

TEST_F(BuilderAppTest, HostMessagesReachTheMessagesWindowAndAQuietOneIsNotShown) {
  // The fixture's plain application is swapped for the recording one on the same host. The member
  // app owns the new one, so TearDown deletes it; `seen` is only a typed way to reach its list.
  delete app;
  auto* seen = new PrintSeenApp(host);
  app = seen;
  TheProcess().app = app;
  // The request is used up by one message: the first output below arrives with show FALSE and the
  // second with TRUE again.
  QuietNextMessage();
  OutputPrintf(host, "%s", "appended quietly");
  OutputPrintf(host, "shown %d%%", 100);
  ASSERT_EQ(seen->printed.size(), 2u);
  EXPECT_EQ(seen->printed[0].first, "appended quietly");
  EXPECT_FALSE(seen->printed[0].second);
  EXPECT_EQ(seen->printed[1].first, "shown 100%");
  EXPECT_TRUE(seen->printed[1].second);
  // Texts that look like formats are given as they stand.
  EXPECT_EQ(ShowHostMessage(app, "%s%n"), 0);
  EXPECT_EQ(seen->printed.back().first, "%s%n");
}

// The Messages window itself: an output window made by the first message,
// shown unless the message was quiet, hidden when the user closes it.
TEST_F(BuilderAppTest, TheFirstMessageMakesTheMessagesWindowAndAQuietOneLeavesItHidden) {
  EXPECT_EQ(app->messagesWindow, nullptr);
  // The quiet message is also the very first, so the window has to be made without being shown.
  // The next, ordinary message then makes the same window visible.
  QuietNextMessage();
  OutputPrintf(host, "%s", "compiling");
  frWindow* w = app->messagesWindow;
  ASSERT_NE(w, nullptr);
  // Checked with ASSERT because the static_cast further down relies on it.
  ASSERT_TRUE(w->IsKindOf(kTagOutw));
  EXPECT_FALSE(IsWindowVisible(w->platformWindow->window));
  OutputPrintf(host, "%d errors\n", 0);
  EXPECT_TRUE(IsWindowVisible(w->platformWindow->window));
  EXPECT_EQ(app->GetMessagesWindow(), w);
  frOutputView* view = static_cast<frOutputWindow*>(w)->GetView();
  // "compiling" has no line end, so "0 errors" carries on in the same line and the two read
  // "compiling0 errors". The one line end in the second message opens one further line, hence the
  // start count plus 1.
  ASSERT_EQ(view->LineCount(), kOutputViewStartLines + 1);
  EXPECT_EQ(NewestOutputLines(view, 1), std::vector<std::string>{"compiling0 errors"});

  CHAR title[32] = {};
  w->GetText(title, sizeof title);
  EXPECT_STREQ(title, "Messages");
  EXPECT_EQ(w->layoutKind, kTagMessagesLayout);
  INT32 r[4] = {};
  w->platformWindow->vtbl->GetBounds(w->platformWindow, r);
  // The bounds come as left, top, right and bottom, so the differences give a new window 300 wide
  // and 180 high.
  EXPECT_EQ(r[2] - r[0], 300);
  EXPECT_EQ(r[3] - r[1], 180);

  // Closing hides it; it stays the Messages window.
  w->Close();
  EXPECT_FALSE(IsWindowVisible(w->platformWindow->window));
  EXPECT_EQ(app->GetMessagesWindow(), w);
  // Unlike the user's Close, which only hides the window, this lets go of it and clears the
  // pointer, so a later message would find none.
  app->CloseMessagesWindow();
  EXPECT_EQ(app->messagesWindow, nullptr);
}
