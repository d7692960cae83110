// The recent-file lists: their order and case rules, the submenu they fill
// on a test frame's menu bar, the ids each list answers (the project list
// from 33501, the folder list from 33521), and their statements in a text
// property file.
#include "builder/RecentMenuList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TextFileTestKit.h"
#include "core/kernel/AuthoringApp.h"
#include "core/kernel/spInstance.h"
#include "core/text/trText.h"
#include "platform/win/Menus.h"
#include "platform/win/PopupMenus.h"
#include "platform/win/WindowTree.h"
#include "support/TestWinSvc.h"

namespace {

// The open hook is a plain function pointer with no context argument, so what it records has to
// live at file scope. The fixture's constructor clears it, since it would otherwise carry paths
// over from an earlier test.
std::vector<std::string> g_recentOpened;
void RecordRecentOpen(const CHAR* path) { g_recentOpened.push_back(path); }

// Registers itself as the authoring application for as long as it lives and takes the registration
// back in its destructor. A test that creates one gets picked paths opened; a test without one
// sees the list reorder but nothing opened. The two overrides do nothing, as the lists are checked
// through the menus and the open hook instead.
class RecentTestApp : public AuthoringApp {
 public:
  explicit RecentTestApp(spInstance* host) : AuthoringApp(host, FALSE) { SetAuthoringApp(this); }
  ~RecentTestApp() override { SetAuthoringApp(nullptr); }
  void SendUpdate(frObject*, UINT32, UINT32) override {}
  void Message(INT32, void*, void*) override {}
};

// A text file host with a window-system service whose frame has the File
// menu: New, Open, "Recent" (placeholder 40452), "Browse Recent" (40453).
class RecentMenuListTest : public TextFileFixture {
 protected:
  // The window service has to be on the host before the frame can be asked for, and the menu bar
  // has to be on the frame before a test builds a list that fills it. Fatal assertions cannot be
  // used in a constructor, so failures are reported with EXPECT and the setup goes on.
  RecentMenuListTest() {
    void* win = nullptr;
    EXPECT_EQ(CreateTestWinSvc(host(), &win), 0);
    host()->SetService(spSvcOSWIN, win);
    osWinSvc* svc = host()->GetOsWin();
    frame_ = svc ? svc->Ops()->GetFrameWindow(svc) : 0;
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    recent_ = CreatePopupMenu();
    browse_ = CreatePopupMenu();
    // Both submenus start with one item whose text is a single space, so Items() shows it as the
    // id and two spaces, "40452  ". Tests compare against that text to tell a submenu that was not
    // filled.
    AppendMenuA(recent_, MF_STRING, kRecentProjectsPlaceholder, " ");
    AppendMenuA(browse_, MF_STRING, kRecentFoldersPlaceholder, " ");
    AppendMenuA(file, MF_STRING, 40001, "&New");
    AppendMenuA(file, MF_STRING, 40002, "&Open...");
    AppendMenuA(file, MF_POPUP, recent_, "Recent");
    AppendMenuA(file, MF_POPUP, browse_, "Browse Recent");
    AppendMenuA(bar, MF_POPUP, file, "&File");
    EXPECT_NE(frame_, 0u);
    SetMenu(frame_, bar);
    // The hook is shared by all lists, so the previous function is kept and put back by the
    // destructor.
    previousOpen_ = RecentMenuList::SetOpenPath(RecordRecentOpen);
    g_recentOpened.clear();
  }
  // The bar is taken off the frame before it is destroyed, so the frame is not left with a dead
  // handle. DestroyMenu also destroys the popups attached to the bar, so recent_ and browse_ need
  // no call of their own. The service is cleared last, because the frame belongs to it.
  ~RecentMenuListTest() override {
    RecentMenuList::SetOpenPath(previousOpen_);
    if (frame_) {
      HMENU bar = GetMenu(frame_);
      SetMenu(frame_, 0);
      DestroyMenu(bar);
    }
    host()->SetService(spSvcOSWIN, nullptr);
  }

  // The submenu's items as "id text".
  static std::vector<std::string> Items(HMENU menu) {
    // The buffer starts empty on each pass, so an item whose text cannot be read gives an id with
    // no text and not the text of the item before.
    std::vector<std::string> items;
    for (INT32 i = 0; i < GetMenuItemCount(menu); ++i) {
      CHAR text[300] = "";
      GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
      items.push_back(std::to_string(GetMenuItemID(menu, i)) + " " + text);
    }
    return items;
  }
  static std::vector<std::string> Paths(const RecentMenuList& list) {
    std::vector<std::string> paths;
    for (INT32 i = 0; i < list.Count(); ++i) paths.push_back(list.At(i));
    return paths;
  }

  // The two popup handles are borrowed: the menu bar owns them once they are appended with
  // MF_POPUP.
  HWND frame_ = 0;
  HMENU recent_ = 0;
  HMENU browse_ = 0;
  RecentOpenPath previousOpen_ = nullptr;
};

using RecentStrings = std::vector<std::string>;

// Each row gets a new list but the rows share one menu bar. Comparing the whole submenu therefore
// also shows that no item of the previous row is left behind.
TEST_F(RecentMenuListTest, AddRemoveAndFindFollowTheirOrderAndCaseRules) {
  struct Step {
    const char* op;  // "front", "back", "remove", "own" (the entry at index path)
    const char* path;
  };
  struct Row {
    const char* what;
    std::vector<Step> steps;
    RecentStrings paths;
  };
  // In the row with another case, the two appends give One.bld, b. Adding the same path in other
  // letters to the front drops the old entry and keeps the new spelling, so two entries remain and
  // not three.
  const Row rows[] = {
      {"to the front, most recent first", {{"front", "a"}, {"front", "b"}, {"front", "c"}}, {"c", "b", "a"}},
      {"appended in order", {{"back", "a"}, {"back", "b"}}, {"a", "b"}},
      {"a listed path appended again stays", {{"back", "a"}, {"back", "b"}, {"back", "A"}}, {"a", "b"}},
      {"another case to the front replaces it",
       {{"back", "K:\\Games\\One.bld"}, {"back", "b"}, {"front", "k:\\games\\one.BLD"}},
       {"k:\\games\\one.BLD", "b"}},
      {"removed without regard to case", {{"back", "a"}, {"back", "Bee"}, {"remove", "BEE"}}, {"a"}},
      {"removing an absent path changes nothing", {{"back", "a"}, {"remove", "b"}}, {"a"}},
      {"a listed entry's own text to the front", {{"back", "a"}, {"back", "b"}, {"own", "1"}}, {"b", "a"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    RecentMenuList list(host(), kRecentMenuBarIndex, kRecentProjectsSubmenu, kRecentProjectsFirstCommand);
    for (const Step& s : r.steps) {
      // The "own" step hands Add a pointer that came from the list itself. With a, b listed, index
      // 1 is "b", and moving it to the front must give b, a: the text has to outlast the removal
      // of its old entry.
      std::string op = s.op;
      if (op == "remove")
        list.Remove(s.path);
      else if (op == "own")
        list.Add(list.At(std::stoi(s.path)), TRUE);
      else
        list.Add(s.path, op == "front" ? TRUE : FALSE);
    }
    EXPECT_EQ(Paths(list), r.paths);
    RecentStrings items;
    // Ids follow the position in the list, not the path: for c, b, a the items are "33501 c",
    // "33502 b" and "33503 a".
    for (size_t i = 0; i < r.paths.size(); ++i) items.push_back(std::to_string(33501 + i) + " " + r.paths[i]);
    EXPECT_EQ(Items(recent_), items);
    EXPECT_EQ(Items(browse_), RecentStrings{"40453  "}) << "the other submenu is left alone";
    ASSERT_FALSE(r.paths.empty());
    EXPECT_STREQ(list.Find(r.paths[0].c_str()), r.paths[0].c_str());
    // Find ignores case but returns the stored spelling, so the upper-cased search is compared
    // with the original path. The cast to unsigned char is needed because toupper is undefined for
    // negative values.
    std::string upper = r.paths[0];
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_STREQ(list.Find(upper.c_str()), r.paths[0].c_str());
    EXPECT_EQ(list.Find("absent"), nullptr);
  }
}

// Each list answers only its own ids: picking moves the path to the front
// and opens it; the folder list's first item (33521) is never a project.
TEST_F(RecentMenuListTest, MenuIdsPickTheirOwnListsEntry) {
  RecentTestApp app(host());
  RecentMenuList projects(host(), kRecentMenuBarIndex, kRecentProjectsSubmenu, kRecentProjectsFirstCommand);
  RecentMenuList folders(host(), kRecentMenuBarIndex, kRecentFoldersSubmenu, kRecentFoldersFirstCommand);
  for (const char* p : {"K:\\p1.bld", "K:\\p2.bld", "K:\\p3.bld"}) projects.Add(p, FALSE);
  for (const char* f : {"K:\\art", "K:\\sounds"}) folders.Add(f, FALSE);
  struct Row {
    UINT32 id;
    BOOL projectsTake;
    BOOL foldersTake;
    RecentStrings opened;
    RecentStrings projectPaths;
    RecentStrings folderPaths;
  };
  // The rows run in order on the same two lists, so each expectation starts from the row before.
  // Id 33503 is index 2, p3, which moves to the front and gives p3, p1, p2; 33504 is index 3, past
  // the three entries, and neither list takes it.
  const Row rows[] = {
      {33503,
       TRUE,
       FALSE,
       {"K:\\p3.bld"},
       {"K:\\p3.bld", "K:\\p1.bld", "K:\\p2.bld"},
       {"K:\\art", "K:\\sounds"}},
      {33504, FALSE, FALSE, {}, {"K:\\p3.bld", "K:\\p1.bld", "K:\\p2.bld"}, {"K:\\art", "K:\\sounds"}},
      {33521,
       FALSE,
       TRUE,
       {"K:\\art"},
       {"K:\\p3.bld", "K:\\p1.bld", "K:\\p2.bld"},
       {"K:\\art", "K:\\sounds"}},
      {33522,
       FALSE,
       TRUE,
       {"K:\\sounds"},
       {"K:\\p3.bld", "K:\\p1.bld", "K:\\p2.bld"},
       {"K:\\sounds", "K:\\art"}},
      {33500, FALSE, FALSE, {}, {"K:\\p3.bld", "K:\\p1.bld", "K:\\p2.bld"}, {"K:\\sounds", "K:\\art"}},
      {33501,
       TRUE,
       FALSE,
       {"K:\\p3.bld"},
       {"K:\\p3.bld", "K:\\p1.bld", "K:\\p2.bld"},
       {"K:\\sounds", "K:\\art"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    g_recentOpened.clear();
    // The application's routing: the project list first, then the folders.
    BOOL taken = projects.OnMenuCommand(r.id);
    EXPECT_EQ(taken, r.projectsTake);
    if (!taken) {
      EXPECT_EQ(folders.OnMenuCommand(r.id), r.foldersTake);
    }
    EXPECT_EQ(g_recentOpened, r.opened);
    EXPECT_EQ(Paths(projects), r.projectPaths);
    EXPECT_EQ(Paths(folders), r.folderPaths);
    EXPECT_EQ(Items(recent_).front(), "33501 " + r.projectPaths.front());
    EXPECT_EQ(Items(browse_).front(), "33521 " + r.folderPaths.front());
  }
  // Twenty-one projects: the project list still leaves 33521 to the folders.
  for (int i = 4; i <= 21; ++i) projects.Add(("K:\\p" + std::to_string(i) + ".bld").c_str(), FALSE);
  // The list keeps 21 entries but shows 20, ids 33501 to 33520. Index 20 would be 33521, the
  // folder list's first id, so the project list has to refuse it although it has an entry there.
  ASSERT_EQ(projects.Count(), 21);
  EXPECT_EQ(Items(recent_).size(), 20u);
  EXPECT_EQ(projects.OnMenuCommand(33521), FALSE);
  EXPECT_EQ(projects.OnMenuCommand(33520), TRUE);
}

TEST_F(RecentMenuListTest, WithoutAnApplicationOrAMenuTheListIsStillKept) {
  g_recentOpened.clear();
  // The File menu has four entries, so index 7 leads nowhere and the placeholder stays in the real
  // submenu.
  RecentMenuList list(host(), kRecentMenuBarIndex, 7, kRecentProjectsFirstCommand);  // no such submenu
  list.Add("K:\\a.bld", TRUE);
  list.Add("K:\\b.bld", TRUE);
  EXPECT_EQ(Items(recent_), RecentStrings{"40452  "});
  EXPECT_TRUE(list.OnMenuCommand(33502));  // no application: not opened
  // Two adds to the front give b, a. Id 33502 is index 1, a.bld, which moves to the front even
  // though there is no application to open it.
  EXPECT_EQ(Paths(list), (RecentStrings{"K:\\a.bld", "K:\\b.bld"}));
  EXPECT_TRUE(g_recentOpened.empty());
}

// The limits differ: the menu shows all twelve paths while the written statement stops after nine.
TEST_F(RecentMenuListTest, StatementsKeepNinePathsAndReadRepeatsOnce) {
  RecentMenuList list(host(), kRecentMenuBarIndex, kRecentProjectsSubmenu, kRecentProjectsFirstCommand);
  for (int i = 1; i <= 12; ++i) list.Add(("K:\\p" + std::to_string(i) + ".bld").c_str(), FALSE);
  EXPECT_EQ(Items(recent_).size(), 12u);
  {
    trText out(host());
    out.OpenWrite("K:\\list.txt", 0);
    list.Write("recentmenu", &out);
    out.Close();
  }
  std::vector<UINT8> bytes = Bytes(dir_ / "list.txt");
  std::string text(bytes.begin(), bytes.end());
  // Backslashes are doubled in the text file, so K:\p9.bld is looked for with two of them and its
  // quotes.
  EXPECT_NE(text.find("\"K:\\\\p9.bld\""), std::string::npos) << text;
  EXPECT_EQ(text.find("p10.bld"), std::string::npos) << text;

  RecentMenuList back(host(), kRecentMenuBarIndex, kRecentProjectsSubmenu, kRecentProjectsFirstCommand);
  // This entry is missing from the expected result because reading replaces the list and does not
  // add to it.
  back.Add("K:\\old.bld", TRUE);
  trText in(host());
  in.OpenRead("K:\\list.txt");
  EXPECT_EQ(RaisedCode([&] { back.Read("recentmenu", &in); }), exErrNone);
  RecentStrings nine;
  for (int i = 1; i <= 9; ++i) nine.push_back("K:\\p" + std::to_string(i) + ".bld");
  EXPECT_EQ(Paths(back), nine);

  struct Row {
    const char* what;
    const char* text;
    INT32 code;
    RecentStrings paths;
  };
  // The failing rows show when the list changes. It is emptied even when the key or the brace is
  // wrong, so before.bld is gone in each row, and paths read before an error stay, as "a" does in
  // the unclosed statement.
  const Row rows[] = {
      {"repeats kept once, at the first place",
       "recentmenu { \"a\", \"b\", \"A\", \"b\" } ;",
       exErrNone,
       {"a", "b"}},
      {"empty", "recentmenu { } ;", exErrNone, {}},
      {"no braces", "recentmenu \"a\";", exErrSyntax, {}},
      {"unclosed", "recentmenu { \"a\", ", exErrSyntax, {"a"}},
      {"another key", "browseRecent { \"a\" };", exErrSyntax, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    RecentMenuList read(host(), kRecentMenuBarIndex, kRecentProjectsSubmenu, kRecentProjectsFirstCommand);
    read.Add("K:\\before.bld", FALSE);
    trText text(host());
    text.OpenRead(Memory(r.text).c_str());
    EXPECT_EQ(RaisedCode([&] { read.Read("recentmenu", &text); }), r.code);
    EXPECT_EQ(Paths(read), r.paths);
  }
}

}  // namespace
