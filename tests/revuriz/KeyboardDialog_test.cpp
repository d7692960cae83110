// The keyboard dialog as a user works it through Customize Keyboard: one
// table of cases, each a few steps on the dialog's controls, the state the
// dialog then shows, the button that ends it, and the tool's accelerators
// and menu texts afterwards. Then Print to File, and the dialog as a
// picture for a person to look at.
#include "revuriz/KeyboardDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/objects/uArray.h"
#include "framework/frButton.h"
#include "framework/frComboBox.h"
#include "framework/frListBox.h"
#include "platform/win/Accelerators.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Menus.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/DialogPicture.h"
#include "tests/support/InjectedClicks.h"

namespace {

namespace fs = std::filesystem;

// The built-in bindings as the ACCELERATORS 136 statement writes them.
const ACCEL kBuiltIn[] = {
    {FVIRTKEY | FCONTROL, 'N', 40001}, {FVIRTKEY | FCONTROL, 'O', 40002}, {FVIRTKEY | FCONTROL, 'Z', 40010},
    {FVIRTKEY | FCONTROL, 'Y', 40011}, {FVIRTKEY | FCONTROL, 'X', 40012}, {FVIRTKEY | FCONTROL, 'C', 40013},
    {FVIRTKEY | FCONTROL, 'V', 40014}, {FVIRTKEY, 0x2E, 40015},           {FVIRTKEY | FCONTROL, 'A', 40016},
    {FVIRTKEY | FCONTROL, 'D', 40106}, {FVIRTKEY, 0x70, 40471},
};

std::string KeyText(const ACCEL& entry) {
  CHAR text[kKeyboardKeyTextBytes] = {};
  AccelToText(&entry, text);
  return text;
}

std::vector<ACCEL> ListOf(uArray* list) {
  std::vector<ACCEL> out;
  for (INT32 i = 0; list && i < list->numElems; ++i)
    out.push_back(*static_cast<ACCEL*>(uArray::GetElemPtr(list, i)));
  return out;
}

// The key texts of a command's bindings in list order, blank-separated.
std::string BindingsOf(const std::vector<ACCEL>& list, UINT32 command) {
  std::string out;
  for (const ACCEL& e : list)
    if (e.cmd == command) out += (out.empty() ? "" : " ") + KeyText(e);
  return out;
}

// A user's hands on the open dialog: each control changed as a person
// would, and the control telling the dialog as it does.
class KeyboardHands {
 public:
  explicit KeyboardHands(KeyboardDialog* d) : dialog(d) {}

  // Steps: "menu NAME", "command TEXT", "key TEXT", "ctrl", "alt",
  // "shift" (a click on the box), "assign", "remove", "reset" (a click on
  // the button; a greyed one takes no click).
  void Do(const std::string& step) {
    const size_t blank = step.find(' ');
    const std::string verb = step.substr(0, blank);
    const std::string what = blank == std::string::npos ? "" : step.substr(blank + 1);
    if (verb == "menu") {
      const INT32 at = dialog->menuChoice->FindString(what.c_str());
      ASSERT_GE(at, 0) << step;
      dialog->menuChoice->SetCurSel(at);
      dialog->menuChoice->NotifyOwner();
    } else if (verb == "command") {
      const INT32 at = dialog->commandList->FindItemText(what.c_str());
      ASSERT_GE(at, 0) << step;
      dialog->commandList->SetCurSel(at);
      dialog->commandList->NotifyOwner();
    } else if (verb == "key") {
      const INT32 at = dialog->keyChoice->FindString(what.c_str());
      ASSERT_GE(at, 0) << step;
      dialog->keyChoice->SetCurSel(at);
      dialog->keyChoice->NotifyOwner();
    } else if (verb == "ctrl" || verb == "alt" || verb == "shift") {
      const INT32 item = verb == "ctrl" ? kKeyboardCtrl : verb == "alt" ? kKeyboardAlt : kKeyboardShift;
      auto* box = static_cast<frButton*>(dialog->FindChild(item));
      if (!box->IsEnabled()) return;
      box->SetValue(box->GetValue() ? 0 : 1);
      box->NotifyOwner();
    } else {
      const INT32 item = verb == "assign"   ? kKeyboardAssign
                         : verb == "remove" ? kKeyboardRemove
                                            : kKeyboardResetAll;
      ASSERT_TRUE(verb == "assign" || verb == "remove" || verb == "reset") << step;
      auto* button = static_cast<frWidget*>(dialog->FindChild(item));
      if (button->IsEnabled()) button->NotifyOwner();
    }
  }

  // What the dialog shows: "key; Ctrl Alt Shift; Assign Remove; assigned
  // to", a box as [x] or [ ] and greyed in braces, a greyed button in
  // braces.
  std::string State() {
    std::ostringstream out;
    CHAR key[32] = {};
    dialog->keyChoice->GetString(dialog->keyChoice->GetCurSel(), key, sizeof key);
    out << "'" << key << "';";
    for (INT32 item : {kKeyboardCtrl, kKeyboardAlt, kKeyboardShift}) {
      auto* box = static_cast<frButton*>(dialog->FindChild(item));
      const char* name = item == kKeyboardCtrl ? "Ctrl" : item == kKeyboardAlt ? "Alt" : "Shift";
      const std::string mark = box->GetValue() ? "x" : " ";
      out << " " << name << (box->IsEnabled() ? "[" + mark + "]" : "{" + mark + "}");
    }
    out << ";";
    for (INT32 item : {kKeyboardAssign, kKeyboardRemove}) {
      const char* name = item == kKeyboardAssign ? "Assign" : "Remove";
      out << " "
          << (dialog->FindChild(item)->IsEnabled() ? std::string(name) : "{" + std::string(name) + "}");
    }
    CHAR to[kKeyboardPathBytes] = {};
    dialog->FindChild(kKeyboardAssignedTo)->GetText(to, sizeof to);
    out << "; " << to;
    return out.str();
  }

 private:
  KeyboardDialog* dialog;
};

class KeyboardDialogTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    ASSERT_NE(GetMenu(svc->frameWindow), 0u);
  }
  void Pump() {
    for (int i = 0; i < 4; ++i) app->PumpOnce();
  }
  // Installs the list as the tool's accelerators.
  void Install(const std::vector<ACCEL>& entries) {
    uArray* list = NewArray(uArrayClassDesc(), PoolOf(svc), 8, sizeof(ACCEL), 0);
    for (const ACCEL& e : entries) list = uArray::AddElems(list, &e, 1, nullptr);
    svc->Ops()->SetAccelerators(svc, list);
  }
  std::vector<ACCEL> Current() { return ListOf(svc->accelList); }
  // Customize Keyboard chosen; `whileOpen` works the dialog, then the
  // button (1 OK, 2 Cancel) ends it.
  void Run(INT32 button, const std::function<void(KeyboardDialog*)>& whileOpen) {
    ClearFrameworkDialogScript();
    QueueFrameworkDialogAnswer({static_cast<INT32>(kKeyboardDialogId), button, {}, {}, {}, [&](frDialog* d) {
                                  ASSERT_TRUE(d->IsKindOf(kTagDialog));
                                  whileOpen(static_cast<KeyboardDialog*>(d));
                                }});
    osWinSvcPostEvent(svc, frMENU, kCmdCustomizeKeyboard, nullptr);
    Pump();
    ASSERT_EQ(FrameworkDialogsAnswered().size(), 1u);
    EXPECT_TRUE(FrameworkDialogsAnswered()[0].answered);
  }
  // The text a menu item shows once its popup opens (the enable queries
  // bring key texts up to date).
  std::string MenuText(INT32 top, INT32 position) {
    HMENU popup = GetSubMenu(GetMenu(svc->frameWindow), top);
    osWinSvcQueryMenuItems(svc, popup, FALSE);
    CHAR text[kMenuItemTextBytes] = {};
    GetMenuStringA(popup, static_cast<UINT32>(position), text, sizeof text, MF_BYPOSITION);
    return text;
  }
};

TEST_F(KeyboardDialogTest, EditsOfTheBindings) {
  struct Binding {
    UINT32 command;
    const char* keys;  // its key texts in list order, "" for none
  };
  struct Case {
    const char* what;
    std::vector<ACCEL> start;  // installed first; empty: the built-in bindings
    std::vector<std::string> steps;
    const char* shows;  // the dialog's state after the steps
    INT32 button;       // 1 OK, 2 Cancel
    INT32 count;        // the tool's entries afterwards
    std::vector<Binding> bindings;
  };
  const ACCEL kCopyTwice = {FVIRTKEY | FCONTROL, 0x2D, 40013};  // Ctrl+Ins
  std::vector<ACCEL> twoForCopy(std::begin(kBuiltIn), std::end(kBuiltIn));
  twoForCopy.push_back(kCopyTwice);
  const Case kCases[] = {
      {"a command's key shows with its modifiers",
       {},
       {"menu Edit", "command Cut"},
       "'X'; Ctrl[x] Alt[ ] Shift[ ]; Assign Remove; Edit>Cut",
       2,
       11,
       {{40012, "Ctrl+X"}}},
      {"a named virtual key shows by its name",
       {},
       {"menu Edit", "command Clear"},
       "'Del'; Ctrl[ ] Alt[ ] Shift[ ]; Assign Remove; Edit>Clear",
       2,
       11,
       {{40015, "Del"}}},
      {"a command without keys shows none",
       {},
       {"menu Geometry", "command Move Object"},
       "' '; Ctrl[ ] Alt[ ] Shift[ ]; {Assign} {Remove}; <none>",
       2,
       11,
       {}},
      {"Ctrl+S moves off the command that had it",
       {},
       {"menu File", "command New", "key S", "assign", "command Open...", "key S", "assign"},
       "'S'; Ctrl[x] Alt[ ] Shift[ ]; Assign Remove; File>Open...",
       1,
       10,
       {{40001, ""}, {40002, "Ctrl+S"}}},
      {"a key taken from another command leaves that one without",
       {},
       {"menu Edit", "command Toggle Undo", "key N", "ctrl", "assign"},
       "'N'; Ctrl[x] Alt[ ] Shift[ ]; Assign Remove; Edit>Toggle Undo",
       1,
       11,
       {{40001, ""}, {40009, "Ctrl+N"}}},
      {"a command with two bindings has both rewritten",
       twoForCopy,
       {"menu Edit", "command Copy", "key K", "shift", "assign"},
       "'K'; Ctrl[x] Alt[ ] Shift[x]; Assign Remove; Edit>Copy",
       1,
       12,
       {{40013, "Ctrl+Shift+K Ctrl+Shift+K"}}},
      {"plain X is the constraint tool's",
       {},
       {"menu Geometry", "command Move Object", "key X", "assign"},
       "'X'; Ctrl[ ] Alt[ ] Shift[ ]; {Assign} {Remove}; X constraint tool",
       1,
       11,
       {{40499, ""}, {40012, "Ctrl+X"}}},
      {"plain Y is the constraint tool's",
       {},
       {"menu Geometry", "command Move Object", "key Y", "assign"},
       "'Y'; Ctrl[ ] Alt[ ] Shift[ ]; {Assign} {Remove}; Y constraint tool",
       1,
       11,
       {{40499, ""}}},
      {"plain Z is the constraint tool's",
       {},
       {"menu Geometry", "command Move Object", "key Z", "assign"},
       "'Z'; Ctrl[ ] Alt[ ] Shift[ ]; {Assign} {Remove}; Z constraint tool",
       1,
       11,
       {{40499, ""}}},
      {"Alt+X is free, and assignable",
       {},
       {"menu Geometry", "command Move Object", "key X", "alt", "assign"},
       "'X'; Ctrl[ ] Alt[x] Shift[ ]; Assign Remove; Geometry>Move Object",
       1,
       12,
       {{40499, "Alt+X"}}},
      {"Ctrl+X can be assigned and leaves Cut",
       {},
       {"menu Geometry", "command Move Object", "key X", "ctrl", "assign"},
       "'X'; Ctrl[x] Alt[ ] Shift[ ]; Assign Remove; Geometry>Move Object",
       1,
       11,
       {{40499, "Ctrl+X"}, {40012, ""}}},
      {"Ctrl+X before the assignment shows Cut",
       {},
       {"menu Geometry", "command Move Object", "key X", "ctrl"},
       "'X'; Ctrl[x] Alt[ ] Shift[ ]; Assign {Remove}; Edit>Cut",
       1,
       11,
       {{40012, "Ctrl+X"}}},
      {"a punctuation key greys Ctrl and Shift; Alt applies",
       {},
       {"menu View", "command Pan", "key ;", "alt", "assign"},
       "';'; Ctrl{ } Alt[x] Shift{ }; Assign Remove; View>Pan",
       1,
       12,
       {{40482, "Alt+;"}}},
      {"Remove takes the first binding of the command",
       twoForCopy,
       {"menu Edit", "command Copy", "remove"},
       "'Ins'; Ctrl[x] Alt[ ] Shift[ ]; Assign Remove; Edit>Copy",
       1,
       11,
       {{40013, "Ctrl+Ins"}}},
      {"Cancel after several assignments changes nothing",
       {},
       {"menu File", "command New", "key S", "assign", "menu Edit", "command Undo", "key F2", "assign",
        "command Cut", "remove"},
       "' '; Ctrl[ ] Alt[ ] Shift[ ]; {Assign} {Remove}; <none>",
       2,
       11,
       {{40001, "Ctrl+N"}, {40010, "Ctrl+Z"}, {40012, "Ctrl+X"}}},
      {"Reset All brings back the built-in bindings",
       {{FVIRTKEY | FCONTROL, 'Q', 40001}, {FVIRTKEY | FALT, 'X', 40012}},
       {"menu File", "reset", "command New"},
       "'N'; Ctrl[x] Alt[ ] Shift[ ]; Assign Remove; File>New",
       1,
       11,
       {{40001, "Ctrl+N"}, {40012, "Ctrl+X"}}},
  };
  const std::vector<ACCEL> builtIn(std::begin(kBuiltIn), std::end(kBuiltIn));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Install(c.start.empty() ? builtIn : c.start);
    const std::vector<ACCEL> before = Current();
    std::string shown;
    Run(c.button, [&](KeyboardDialog* dialog) {
      KeyboardHands hands(dialog);
      for (const std::string& step : c.steps) hands.Do(step);
      shown = hands.State();
      // The tool's list stays as it was while the dialog runs.
      EXPECT_EQ(Current().size(), before.size());
    });
    EXPECT_EQ(shown, c.shows);
    const std::vector<ACCEL> after = Current();
    EXPECT_EQ(static_cast<INT32>(after.size()), c.count);
    for (const Binding& b : c.bindings) EXPECT_EQ(BindingsOf(after, b.command), b.keys) << b.command;
    if (c.button == 2) {
      ASSERT_EQ(after.size(), before.size());
      for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(std::make_tuple(after[i].fVirt, after[i].key, after[i].cmd),
                  std::make_tuple(before[i].fVirt, before[i].key, before[i].cmd))
            << i;
    }
  }
}

// Reset All gives exactly the ACCELERATORS 136 entries, in their order.
TEST_F(KeyboardDialogTest, ResetAllIsTheBuiltInTable) {
  Install({{FVIRTKEY | FCONTROL, 'Q', 40001}});
  Run(1, [&](KeyboardDialog* dialog) { KeyboardHands(dialog).Do("reset"); });
  const std::vector<ACCEL> after = Current();
  ASSERT_EQ(after.size(), std::size(kBuiltIn));
  for (size_t i = 0; i < after.size(); ++i)
    EXPECT_EQ(std::make_tuple(after[i].fVirt, after[i].key, after[i].cmd),
              std::make_tuple(kBuiltIn[i].fVirt, kBuiltIn[i].key, kBuiltIn[i].cmd))
        << i;
}

// The menus show the keys of the tool's list: OK changes them, Cancel not.
TEST_F(KeyboardDialogTest, MenuTextsFollowOkNotCancel) {
  const std::vector<ACCEL> builtIn(std::begin(kBuiltIn), std::end(kBuiltIn));
  Install(builtIn);
  EXPECT_EQ(MenuText(0, 0), "&New\tCtrl+N");
  const std::vector<std::string> steps = {"menu File", "command New", "key S", "assign",
                                          "menu Edit", "command Cut", "remove"};
  Run(2, [&](KeyboardDialog* dialog) {
    KeyboardHands hands(dialog);
    for (const std::string& s : steps) hands.Do(s);
  });
  EXPECT_EQ(MenuText(0, 0), "&New\tCtrl+N");
  EXPECT_EQ(MenuText(1, 4), "Cu&t\tCtrl+X");
  Run(1, [&](KeyboardDialog* dialog) {
    KeyboardHands hands(dialog);
    for (const std::string& s : steps) hands.Do(s);
  });
  EXPECT_EQ(MenuText(0, 0), "&New\tCtrl+S");
  EXPECT_EQ(MenuText(1, 4), "Cu&t");
  EXPECT_EQ(MenuText(1, 5), "&Copy\tCtrl+C");
}

// What OK installs is what the preferences write at exit and install
// again at the next start.
TEST_F(KeyboardDialogTest, BindingsMadeHereSurviveARestart) {
  Install(std::vector<ACCEL>(std::begin(kBuiltIn), std::end(kBuiltIn)));
  Run(1, [&](KeyboardDialog* dialog) {
    KeyboardHands hands(dialog);
    for (const char* step : {"menu File", "command New", "key S", "assign"}) hands.Do(step);
  });
  delete app;  // writes Revuriz.prf
  app = nullptr;
  std::ifstream in(dir_ / "user" / "Revuriz.prf", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("keyboard { 11, 40001, 11, 83, 40002, 9, 79,"), std::string::npos) << text;

  svc->Ops()->SetAccelerators(svc, svc->Ops()->LoadAcceleratorList(svc, kAcceleratorsId));
  app = new BuilderApp(host);
  TheProcess().app = app;
  app->pumpWait = FALSE;
  EXPECT_EQ(BindingsOf(Current(), 40001), "Ctrl+S");
  EXPECT_EQ(MenuText(0, 0), "&New\tCtrl+S");
}

// The command list holds the chosen menu's command items with their
// sub-menu path, in menu order.
TEST_F(KeyboardDialogTest, CommandListFollowsTheMenuChoice) {
  std::vector<std::string> menus, edit;
  Run(2, [&](KeyboardDialog* dialog) {
    CHAR text[kKeyboardPathBytes];
    for (INT32 i = 0; i < dialog->menuChoice->GetCount(); ++i) {
      dialog->menuChoice->GetString(i, text, sizeof text);
      menus.push_back(text);
    }
    KeyboardHands(dialog).Do("menu Edit");
    for (INT32 i = 0; i < dialog->commandList->GetCount(); ++i) {
      dialog->commandList->GetString(i, text, sizeof text);
      edit.push_back(text);
    }
    EXPECT_EQ(dialog->commandList->GetCurSel(), 0);
    // The key choice: blank, 10 digits, 26 letters, 11 punctuation keys and
    // the key names but Space.
    EXPECT_EQ(dialog->keyChoice->GetCount(), 1 + 10 + 26 + 11 + kKeyNameCount - 1);
    EXPECT_EQ(dialog->keyChoice->FindString("Space"), -1);
  });
  EXPECT_EQ(menus, (std::vector<std::string>{"File", "Edit", "Project", "Geometry", "Render", "View",
                                             "Materials", "Behaviors"}));
  EXPECT_EQ(edit, (std::vector<std::string>{"Toggle Undo", "Undo", "Redo", "Cut", "Copy", "Paste", "Clear",
                                            "Select All", "Duplicate", "Edit", "Rename", "Properties",
                                            "Group", "Ungroup", "Deselect All"}));
}

// Items of nested sub-menus carry the sub-menus' titles: in the command
// list from below the top-level menu, in the assigned-to field and the
// printed file from the top.
TEST_F(KeyboardDialogTest, NestedSubMenusGiveTheirPath) {
  HMENU geometry = GetSubMenu(GetMenu(svc->frameWindow), 3);
  HMENU create = CreateMenu();
  HMENU more = CreateMenu();
  InsertMenuA(more, 0xFFFF, MF_BYPOSITION | MF_STRING, 40601, "&Torus");
  InsertMenuA(create, 0xFFFF, MF_BYPOSITION | MF_STRING, 40600, "&Sphere\tCtrl+Shift+P");
  InsertMenuA(create, 0xFFFF, MF_BYPOSITION | MF_POPUP, static_cast<uintptr_t>(more), "&More");
  InsertMenuA(geometry, 0xFFFF, MF_BYPOSITION | MF_POPUP, static_cast<uintptr_t>(create), "C&reate");
  std::vector<ACCEL> list(std::begin(kBuiltIn), std::end(kBuiltIn));
  list.push_back(ACCEL{FVIRTKEY | FCONTROL | FSHIFT, 'P', 40600});
  list.push_back(ACCEL{FVIRTKEY, 0x74, 40601});
  Install(list);
  const std::string path = (dir_ / "nested.txt").string();
  platform::QueueFileDialogAnswer({true, path});
  std::vector<std::string> commands;
  std::string sphere, torus;
  Run(2, [&](KeyboardDialog* dialog) {
    KeyboardHands hands(dialog);
    hands.Do("menu Geometry");
    CHAR text[kKeyboardPathBytes];
    for (INT32 i = 0; i < dialog->commandList->GetCount(); ++i) {
      dialog->commandList->GetString(i, text, sizeof text);
      commands.push_back(text);
    }
    hands.Do("command Create>Sphere");
    sphere = hands.State();
    hands.Do("command Create>More>Torus");
    torus = hands.State();
    static_cast<frWidget*>(dialog->FindChild(kKeyboardPrint))->NotifyOwner();
  });
  EXPECT_EQ(std::vector<std::string>(commands.end() - 5, commands.end()),
            (std::vector<std::string>{"Behaviors>Get Start", "Behaviors>Flatten", "Export>Geometry...",
                                      "Create>Sphere", "Create>More>Torus"}));
  EXPECT_EQ(sphere, "'P'; Ctrl[x] Alt[ ] Shift[x]; Assign Remove; Geometry>Create>Sphere");
  EXPECT_EQ(torus, "'F5'; Ctrl[ ] Alt[ ] Shift[ ]; Assign Remove; Geometry>Create>More>Torus");
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(
      text.find(
          "Edit>Duplicate\tCtrl+D\nGeometry>Create>Sphere\tCtrl+Shift+P\nGeometry>Create>More>Torus\tF5\n"
          "Help>"),
      std::string::npos)
      << text;
}

// Print to File: every binding in menu order, the item's full path, a tab
// and the key text, one line each, two for a command with two keys.
TEST_F(KeyboardDialogTest, PrintToFileListsBindingsInMenuOrder) {
  std::vector<ACCEL> list(std::begin(kBuiltIn), std::end(kBuiltIn));
  list.insert(list.begin(), ACCEL{FVIRTKEY | FCONTROL, 0x2D, 40013});  // Ctrl+Ins, before Ctrl+C
  list.push_back(ACCEL{FALT | FNOINVERT, ';', 40482});
  Install(list);
  const fs::path dir = dir_ / "print";
  fs::create_directories(dir);
  const std::string path = (dir / "keys.txt").string();
  platform::ClearFileDialogs();
  platform::QueueFileDialogAnswer({true, path});
  Run(2, [&](KeyboardDialog* dialog) {
    static_cast<frWidget*>(dialog->FindChild(kKeyboardPrint))->NotifyOwner();
  });
  ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
  EXPECT_EQ(platform::FileDialogsShown()[0].defaultExtension, "txt");
  EXPECT_EQ(platform::FileDialogsShown()[0].initialName, "");
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "File>New\tCtrl+N\n"
            "File>Open...\tCtrl+O\n"
            "Edit>Undo\tCtrl+Z\n"
            "Edit>Redo\tCtrl+Y\n"
            "Edit>Cut\tCtrl+X\n"
            "Edit>Copy\tCtrl+Ins\n"
            "Edit>Copy\tCtrl+C\n"
            "Edit>Paste\tCtrl+V\n"
            "Edit>Clear\tDel\n"
            "Edit>Select All\tCtrl+A\n"
            "Edit>Duplicate\tCtrl+D\n"
            "View>Pan\tAlt+;\n"
            "Help>Kemra Revuriz Documentation\tF1\n");
  // A cancelled file dialog writes nothing.
  const std::string other = (dir / "other.txt").string();
  platform::QueueFileDialogAnswer({false, other});
  Run(2, [&](KeyboardDialog* dialog) {
    static_cast<frWidget*>(dialog->FindChild(kKeyboardPrint))->NotifyOwner();
  });
  EXPECT_FALSE(fs::exists(other));
  // Nor does a file that cannot be created.
  const std::string nowhere = (dir / "missing" / "keys.txt").string();
  platform::QueueFileDialogAnswer({true, nowhere});
  Run(2, [&](KeyboardDialog* dialog) {
    static_cast<frWidget*>(dialog->FindChild(kKeyboardPrint))->NotifyOwner();
  });
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// Not a check: the dialog with Edit>Copy chosen, for a person to look at
// (KEMRA_PNG_DIR, or the test's temporary folder).
TEST_F(KeyboardDialogTest, PictureForALook) {
  Install(std::vector<ACCEL>(std::begin(kBuiltIn), std::end(kBuiltIn)));
  Run(2, [&](KeyboardDialog* dialog) {
    KeyboardHands hands(dialog);
    hands.Do("menu Edit");
    hands.Do("command Copy");
    DrainMessages();
    EXPECT_TRUE(SaveDialogPicture(dialog->platformWindow->window, "keyboard_dialog", "keyboard_dialog"));
  });
}

}  // namespace
