// The preview page: default.html written from the shipped template for a
// project with behaviours in its main, a plain and a stream package,
// compared with a page typed by hand; a small template's edge lines (a
// placeholder twice, text around the links, the entry listed last, a last
// line without a break); names that would break the page escaped; the
// template found under "Kemra" when "web" has none; no page when the
// preferences turn it off; the four failures with their errors and
// messages. Showing the page: the browser registered for ".htm" with its
// command cut at "%1", the shell's opener when that fails, and the
// debugger with the page as its argument.
#include "builder/WebPagePublisher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder/BuilderItemFixture.h"
#include "builder/blBehavior.h"
#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/exSys.h"
#include "core/prefs/BuilderPrefs.h"
#include "frame/auBehavior.h"
#include "platform/win/Registry.h"
#include "platform/win/ShellExecute.h"
#include "support/ArgvRecord.h"
#include "support/TestWinSvc.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSources = fs::path(__FILE__).parent_path() / "../..";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Raised {
  INT32 code = 0;
  std::string message;
};

template <class F>
Raised RaisedWith(F&& body) {
  Raised r;
  exTRY {
    body();
    exPopTry(FALSE);
  }
  exCATCH {
    r.code = exCaught_;
    CHAR text[256] = "";
    exGetErrorMessage(text, sizeof text);
    r.message = text;
    exPopTry(FALSE);
  }
  exEND
  return r;
}

class WebPagePublisherTest : public BuilderItemFixture {
 protected:
  void SetUp() override {
    BuilderItemFixture::SetUp();
    host_->Ops()->ReloadClasses(host_);
    publisher_ = Authoring().PublisherOf(host_);
    ASSERT_NE(publisher_, nullptr);
    doc_->windowWidth = 320;
    doc_->windowHeight = 240;
    doc_->bgColor = ctColor{0x10, 0x20, 0x30, 0};
    doc_->hardware = TRUE;
    std::filesystem::create_directories(dir_ / "proj" / "Web");
  }
  // The packages' own references go with the document, then the test's.
  void TearDown() override {
    if (doc_) blDoc::Release(doc_);
    doc_ = nullptr;
    for (Pool* pool : pools_) pool->vtbl->Release(pool);
    BuilderItemFixture::TearDown();
  }

  // A package after the others, its chunk loaded as the fixture's is.
  blPackage* NewPackage(const CHAR* name, UINT32 flags) {
    auto* package = static_cast<blPackage*>(NewBuilderItem(blPackageClass(), PoolOf(doc_), name, doc_));
    package->pkgFlags |= flags;
    mmSys* mm = host_->GetMmSys();
    Pool* chunk = mm->vtbl->NewPool(mm);
    chunk->vtbl->AddRef(chunk);
    for (spClass* cls : {StrTableClassDesc(), spObjRefTableClassDesc(), ModelArrayClassDesc()})
      cls->vtbl->New(cls, chunk);
    package->mdpkg->SetPool(chunk);
    mmSetHeldReferences(package->mdpkg.get(), chunk, 1);
    pools_.push_back(chunk);
    return package;
  }

  // A behaviour item built from the test project's behaviour file, its unit
  // given the names, transition time and heading mode.
  blBehavior* Behaviour(blPackage* package, const std::string& file, const CHAR* root, const CHAR* geometry,
                        REAL transition = 0.3f, BOOL heading = TRUE) {
    const std::string text = ReadFile(kSources / "tests/data/revuriz/project/media/spin.bvr");
    Put("proj/" + file, text);
    blObject* item = NewBuilderItem(blBehaviorClass(), PoolOf(doc_), "Item", package);
    item->Ops()->SetFilename(item, ("K:\\proj\\" + file).c_str());
    EXPECT_NE(item->BlOps()->Build(item), nullptr) << file;
    auto* unit = static_cast<auBehavior*>(item->BlOps()->GetAuObject(item));
    EXPECT_NE(unit, nullptr) << file;
    if (unit) {
      unit->BeOps()->SetRootName(unit, root);
      unit->BeOps()->SetGeomName(unit, geometry);
      unit->transTime = transition;
      unit->heading = heading;
    }
    return static_cast<blBehavior*>(item);
  }

  void PutTemplate(const std::string& folder, const std::string& text) {
    Put("bin/" + folder + "/template.htt", text);
  }

  Raised Write(const CHAR* webFile = "K:\\proj\\Web\\My Scene.v2.kwc") {
    return RaisedWith([&] { publisher_->WriteWebPage(doc_, webFile); });
  }

  WebPagePublisher* publisher_ = nullptr;
  std::vector<Pool*> pools_;
};

// The project of the page tests: a behaviour in the main package, one in a
// plain package and one in a stream package without URL; one not marked for
// a button and one left out of the web files give no link.
class WebPageProjectTest : public WebPagePublisherTest {
 protected:
  void SetUp() override {
    WebPagePublisherTest::SetUp();
    package_->pkgFlags |= blPkgfMain;
    blPackage* extras = NewPackage("extras", 0);
    blPackage* intro = NewPackage("intro", blPkgfStream);
    Behaviour(package_, "spin.bvr", "Spin", "Cube");
    blBehavior* hidden = Behaviour(package_, "hidden.bvr", "Hidden", "Cube");
    hidden->makeButton = FALSE;
    Behaviour(extras, "wave.bvr", "Wave", "Flag", 0.5f, FALSE);
    blBehavior* left = Behaviour(extras, "left.bvr", "Left", "Flag");
    left->excludeWeb = TRUE;
    Behaviour(intro, "fly.bvr", "Fly", "Bird", 1.25f, TRUE);
  }
};

// The shipped template, and the page typed from it and the link text.
TEST_F(WebPageProjectTest, TheShippedTemplateGivesThePageTypedByHand) {
  PutTemplate("web", ReadFile(kSources / "revuriz/web/template.htt"));
  const Raised r = Write();
  ASSERT_EQ(r.code, 0) << r.message;
  const std::string expected =
      "<html>\n"
      "<head>\n"
      "<title>My Scene</title>\n"
      "<script language=\"JavaScript\">\n"
      "<!--\n"
      "// Sends a command to the player: the control where the page runs it, else\n"
      "// the plug-in.\n"
      "function DoCmd(cmd) {\n"
      "\tvar player = document.all ? document.all[\"KemraPlayer\"] : null;\n"
      "\tif (!player && document.embeds) player = document.embeds[\"KemraPlayer\"];\n"
      "\tif (player) player.Do(cmd);\n"
      "}\n"
      "// -->\n"
      "</script>\n"
      "</head>\n"
      "<body bgcolor=\"#102030\" text=\"#efdfcf\">\n"
      "<object id=\"KemraPlayer\" classid=\"clsid:A48D0309-8DA3-41aa-98E4-89194D471890\" width=\"320\" "
      "height=\"240\">\n"
      "<param name=\"URL\" value=\"My%20Scene.v2.kwc\">\n"
      "<param name=\"BGColor\" value=\"#102030\">\n"
      "<param name=\"Hardware\" value=\"1\">\n"
      "<embed name=\"KemraPlayer\" type=\"application/x-kemra-player\" src=\"My%20Scene.v2.kwc\" "
      "width=\"320\" "
      "height=\"240\" bgcolor=\"#102030\" hardware=\"1\">\n"
      "</embed>\n"
      "</object>\n"
      "<p>\n"
      "\t<a href=\"#\" \n"
      "\tonclick=\"DoCmd('play obj=Cube  transition=0.30 heading=yes behave=Spin');return false;\">"
      "[Cube:Spin]</a>&nbsp; \n"
      "\n"
      "\t<a href=\"#\" \n"
      "\tonclick=\"DoCmd('play obj=Flag pkg=extras.kwc transition=0.50 heading=no behave=Wave');return "
      "false;\">"
      "[Flag:Wave]</a>&nbsp; \n"
      "\n"
      "\t<a href=\"#\" \n"
      "\tonclick=\"DoCmd('play obj=Bird pkg=intro.kws transition=1.25 heading=yes behave=Fly');return "
      "false;\">"
      "[Bird:Fly]</a>&nbsp; \n"
      "\n"
      "\n"
      "\n"
      "</p>\n"
      "</body>\n"
      "</html>\n";
  EXPECT_EQ(Get("proj/Web/default.html"), expected);
  EXPECT_EQ(publisher_->project, nullptr) << "the project is forgotten after the page";
  EXPECT_EQ(publisher_->templateFile, nullptr);
  EXPECT_EQ(publisher_->output, nullptr);
}

// A placeholder twice on a line, text around the links dropped, the
// per-behaviour placeholders outside the links giving the entry listed
// last, line ends of every kind, and a last line written without a break.
TEST_F(WebPageProjectTest, EdgeLinesOfASmallTemplate) {
  PutTemplate("web",
              "a {WIDTH}x{HEIGHT} b {WIDTH}\r\n"
              "before {BEHAVIOR_BUTTONS} after\n"
              "{OBJECT}|{BEHAVIOR}|{PACKAGE}|{TRANSTIME}|{HEADING}\r"
              "{PLAYER_FILE_TITLE} {PLAYER_FILE_NAME} {BGCOLOR} {FGCOLOR} {HARDWARE}");
  doc_->hardware = FALSE;
  const Raised r = Write();
  ASSERT_EQ(r.code, 0) << r.message;
  const std::string link1 =
      "\t<a href=\"#\" \n\tonclick=\"DoCmd('play obj=Cube  transition=0.30 heading=yes behave=Spin');return "
      "false;\">[Cube:Spin]</a>&nbsp; \n\n";
  const std::string link2 =
      "\t<a href=\"#\" \n\tonclick=\"DoCmd('play obj=Flag pkg=extras.kwc transition=0.50 heading=no "
      "behave=Wave');return false;\">[Flag:Wave]</a>&nbsp; \n\n";
  const std::string link3 =
      "\t<a href=\"#\" \n\tonclick=\"DoCmd('play obj=Bird pkg=intro.kws transition=1.25 heading=yes "
      "behave=Fly');return false;\">[Bird:Fly]</a>&nbsp; \n\n";
  EXPECT_EQ(Get("proj/Web/default.html"), "a 320x240 b 320\n" + link1 + link2 + link3 +
                                              "\n\n"
                                              "Bird|Fly|pkg=intro.kws|1.25|yes\n"
                                              "My Scene My%20Scene.v2.kwc #102030 #efdfcf 0");
  EXPECT_EQ(publisher_->count, 3);
}

// Another page of the same publisher lists again from the start: entries
// are kept, not added to.
TEST_F(WebPageProjectTest, ASecondPageListsTheSameLinks) {
  PutTemplate("web", "{BEHAVIOR_BUTTONS}");
  ASSERT_EQ(Write().code, 0);
  const std::string first = Get("proj/Web/default.html");
  ASSERT_EQ(Write().code, 0);
  EXPECT_EQ(Get("proj/Web/default.html"), first);
  EXPECT_EQ(publisher_->count, 3);
}

// Names and URLs with quotes, markup and braces: in the page text and
// attributes as references, inside the DoCmd string escaped for the script
// first; a name that holds a placeholder stays text and does not loop.
TEST_F(WebPagePublisherTest, ProjectTextsAreEscapedForWhereTheyStand) {
  package_->pkgFlags |= blPkgfMain;
  blPackage* other = NewPackage("other", 0);
  StrTable* strings = StrTableOfPool(PoolOf(other));
  strHandle url = 0;
  strings->Ops()->Add(strings, "a'b&c", &url);
  other->myurl = url;
  Behaviour(other, "odd.bvr", "It's \"{BEHAVIOR_BUTTONS}\"", "<x>(y)\\");
  PutTemplate("web", "<title>{PLAYER_FILE_TITLE}</title> {PLAYER_FILE_NAME}\n{BEHAVIOR_BUTTONS}");
  const Raised r = Write("K:\\proj\\Web\\a\"b<c>.kwc");
  ASSERT_EQ(r.code, 0) << r.message;
  const std::string expected =
      "<title>a&quot;b&lt;c&gt;</title> a&quot;b%3cc%3e.kwc\n"
      "\t<a href=\"#\" \n\tonclick=\"DoCmd('play obj=\\x3cx\\x3e\\x28y\\x29\\\\ "
      "pkg=a\\&#39;b\\x26c.kwc transition=0.30 heading=yes "
      "behave=It\\&#39;s \\&quot;&#123;BEHAVIOR_BUTTONS&#125;\\&quot;');return false;\">"
      "[&lt;x&gt;(y)\\:It&#39;s &quot;&#123;BEHAVIOR_BUTTONS&#125;&quot;]</a>&nbsp; \n\n"
      "\n";
  EXPECT_EQ(Get("proj/Web/default.html"), expected);
}

// A replacement holding its own placeholder is put in once.
TEST_F(WebPagePublisherTest, AReplacementHoldingItsPlaceholderIsPutInOnce) {
  publisher_->title = "{PLAYER_FILE_TITLE}";
  std::string line = "[{PLAYER_FILE_TITLE}] [{PLAYER_FILE_TITLE}]";
  publisher_->Substitute(line);
  EXPECT_EQ(line, "[&#123;PLAYER_FILE_TITLE&#125;] [&#123;PLAYER_FILE_TITLE&#125;]");
}

// Lines and names have no fixed size.
TEST_F(WebPagePublisherTest, LongLinesAreCopiedWhole) {
  const std::string text(5000, 'x');
  PutTemplate("web", text + "{WIDTH}" + text + "\n" + text);
  ASSERT_EQ(Write().code, 0);
  EXPECT_EQ(Get("proj/Web/default.html"), text + "320" + text + "\n" + text);
}

TEST_F(WebPagePublisherTest, WithoutATemplateUnderWebTheOneUnderKemraIsUsed) {
  struct Case {
    const char* what;
    const char* web;    // the template under "web", null: none
    const char* kemra;  // under "Kemra"
    const char* page;
  };
  const Case cases[] = {
      {"both", "web {WIDTH}", "Kemra {WIDTH}", "web 320"},
      {"only Kemra", nullptr, "Kemra {HEIGHT}", "Kemra 240"},
      {"only web", "web {HARDWARE}", nullptr, "web 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "bin" / "web");
    fs::remove_all(dir_ / "bin" / "Kemra");
    if (c.web) PutTemplate("web", c.web);
    if (c.kemra) PutTemplate("Kemra", c.kemra);
    ASSERT_EQ(Write().code, 0);
    EXPECT_EQ(Get("proj/Web/default.html"), c.page);
  }
}

TEST_F(WebPagePublisherTest, NoPageWhenThePreferencesTurnItOff) {
  PutTemplate("web", "page");
  BuilderPrefs* prefs = Authoring().BuilderPrefsOf(host_);
  ASSERT_NE(prefs, nullptr);
  prefs->generateDefaultHtml = FALSE;
  EXPECT_EQ(Write().code, 0);
  EXPECT_FALSE(Exists("proj/Web/default.html"));
  prefs->generateDefaultHtml = TRUE;
  EXPECT_EQ(Write().code, 0);
  EXPECT_EQ(Get("proj/Web/default.html"), "page");
}

TEST_F(WebPagePublisherTest, FailuresRaiseTheirErrors) {
  package_->pkgFlags |= blPkgfMain;
  for (int i = 0; i < 100; ++i) Behaviour(package_, "b" + std::to_string(i) + ".bvr", "Spin", "Cube");
  struct Case {
    const char* what;
    const char* templateText;  // null: no template
    const char* webFile;
    bool full;  // default.html leads to a device that takes no byte
    INT32 code;
    const char* message;
  };
  const Case cases[] = {
      {"no template", nullptr, "K:\\proj\\Web\\game.kwc", false, 10, "Unable to open web template file"},
      {"no folder for the page", "x", "K:\\proj\\Missing\\game.kwc", false, 11,
       "Unable to create output html file"},
      {"an empty template", "", "K:\\proj\\Web\\game.kwc", false, 7, "Error reading web template file"},
      {"lines the disk refuses", "a line\nanother", "K:\\proj\\Web\\game.kwc", true, 6,
       "Error writing output html file"},
      {"links the disk refuses", "{BEHAVIOR_BUTTONS}", "K:\\proj\\Web\\game.kwc", true, 6,
       "Error writing output html file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "bin" / "web");
    fs::remove(dir_ / "proj" / "Web" / "default.html");
    if (c.templateText) PutTemplate("web", c.templateText);
    if (c.full) fs::create_symlink("/dev/full", dir_ / "proj" / "Web" / "default.html");
    const Raised r = Write(c.webFile);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(publisher_->templateFile, nullptr) << "closed after the error";
    EXPECT_EQ(publisher_->output, nullptr);
    EXPECT_EQ(publisher_->project, nullptr);
  }
}

// Showing the page: the settings store's browser for ".htm" is started with
// its command line cut at "%1" and the page in quotes appended; a failed
// start hands the page to the shell's opener.
class WebPageLaunchTest : public WebPagePublisherTest {
 protected:
  void SetUp() override {
    WebPagePublisherTest::SetUp();
    fs::create_directories(dir_ / "settings");
    platform::SetSettingsFolder((dir_ / "settings").c_str());
    record_ = (dir_ / "argv").string();
    setenv("KEMRA_ARGV_RECORD", record_.c_str(), 1);
    platform::SetDocumentOpener(KEMRA_ARGV_RECORDER);
  }
  void TearDown() override {
    unsetenv("KEMRA_ARGV_RECORD");
    platform::SetDocumentOpener(nullptr);
    platform::SetSettingsFolder(nullptr);
    WebPagePublisherTest::TearDown();
  }
  static void SetClassesText(const std::string& key, const std::string& value) {
    HKEY opened = 0;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(opened, nullptr, 0, REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                             static_cast<uint32_t>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(opened);
  }
  std::vector<std::string> Recorded() {
    auto args = argvrecord::WaitForArgs(record_);
    EXPECT_TRUE(args.has_value()) << "nothing was started";
    fs::remove(record_);
    return args.value_or(std::vector<std::string>{});
  }
  std::string record_;
};

TEST_F(WebPageLaunchTest, TheRegisteredBrowserGetsThePage) {
  const std::string recorder = KEMRA_ARGV_RECORDER;
  const std::string page = (dir_ / "proj" / "Web" / "default.html").string();
  Put("proj/Web/default.html", "page");
  struct Case {
    const char* what;
    std::string command;  // the class's open command; empty: no class registered
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"\"%1\" in quotes", "\"" + recorder + "\" -new \"%1\" -after", {recorder, "-new", page}},
      {"a bare %1", recorder + " -url %1", {recorder, "-url", page}},
      {"no %1", recorder + " -x", {recorder, "-x", page}},
      {"a program that cannot start", "/nonexistent/browser \"%1\"", {recorder, page}},
      {"no class for .htm", "", {recorder, page}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ".htm");
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "TestPage");
    if (!c.command.empty()) {
      SetClassesText(".htm", "TestPage");
      SetClassesText("TestPage\\shell\\open\\command", c.command);
    }
    WebPagePublisher::LaunchBrowser("K:\\proj\\Web\\default.html", 5);
    EXPECT_EQ(Recorded(), c.args);
  }
}

// OpenWithBrowser: the project's page, or default.html in its web folder
// found without regard to case; the debugger, started from the program's
// folder with the page as its argument, only with a window-system service.
TEST_F(WebPageLaunchTest, OpenWithBrowserShowsThePageOrStartsTheDebugger) {
  const std::string recorder = KEMRA_ARGV_RECORDER;
  const std::string page = (dir_ / "proj" / "Web" / "default.html").string();
  SetClassesText(".htm", "TestPage");
  SetClassesText("TestPage\\shell\\open\\command", "\"" + recorder + "\" \"%1\"");
  doc_->DocOps()->SetStoredFilename(doc_, "K:\\proj\\game.bld");

  publisher_->OpenWithBrowser(doc_, 0);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{recorder, page})) << "the web folder found as \"Web\"";

  publisher_->OpenWithBrowser(doc_, 1);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{recorder, page})) << "no window service: the browser";

  doc_->DocOps()->SetHTMLFile(doc_, "K:\\proj\\my page.html");
  publisher_->OpenWithBrowser(doc_, 0);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{recorder, (dir_ / "proj" / "my page.html").string()}));

  void* win = nullptr;
  ASSERT_EQ(CreateTestWinSvc(host_, &win), 0);
  host_->SetService(spSvcOSWIN, win);
  fs::copy_file(recorder, dir_ / "bin" / "rarir");
  publisher_->OpenWithBrowser(doc_, 1);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{(dir_ / "bin" / "rarir").string(),
                                                  (dir_ / "proj" / "my page.html").string()}));
}

}  // namespace
