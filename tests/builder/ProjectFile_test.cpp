// The project file (.bld) and the project document: reading hand-written
// files of every accepted and refused kind, saving and reading back a tree,
// a project moved with its folder, and the saves' safe replacement, locked
// file and failed items.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blDocSvc.h"
#include "builder/blGroup.h"
#include "builder/blPackage.h"
#include "core/kernel/exSys.h"
#include "core/prefs/BuilderPrefs.h"
#include "frame/frTreeWalker.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/User.h"
#include "support/EngineProbes.h"
#include "support/FileTestHost.h"
#include "support/ProjectFileText.h"
#include "support/TestAuthoringApp.h"
#include "support/TestHost.h"

namespace {

namespace fs = std::filesystem;

constexpr HMODULE kProjectFileTestModule = 0x1234;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A temporary folder standing for K:, with the program in K:\bin and
// projects in K:\proj; an application that records its message boxes.
class ProjectFileTest : public testing::Test {
 protected:
  ProjectFileTest() {
    dir_ = NewTempFolder("bld-");
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "proj");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\prog.exe");
    platform::ClearMessageBoxes();
    host_ = OpenBuilderHost(kProjectFileTestModule);
    if (!host_) return;
    app_ = std::make_unique<TestAuthoringApp>(host_, TRUE);
    // As opening a project does: the class set and the type model through
    // which the records' properties are written and read.
    host_->Ops()->ReloadClasses(host_);
  }
  ~ProjectFileTest() override {
    for (blDoc* doc : docs_) blDoc::Release(doc);
    app_.reset();
    if (host_) CloseBuilderHost(host_);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    platform::ClearMessageBoxes();
    std::error_code ignored;
    fs::permissions(dir_ / "proj", fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  blDoc* Keep(blDoc* doc) {
    if (doc) docs_.push_back(doc);
    return doc;
  }
  void Drop(blDoc* doc) {
    std::erase(docs_, doc);
    blDoc::Release(doc);
  }
  // Reads the project at path; the engine error, 0 when it was read.
  INT32 Read(const CHAR* path, blDoc** out) {
    *out = nullptr;
    const auto [code, message] = RaisedWithMessage([&] { *out = Keep(blDocSvc::ReadFile(host_, path)); });
    lastMessage_ = message;
    return code;
  }
  static std::string Name(frObject* o) {
    CHAR name[blNameSize];
    o->Ops()->GetName(o, name);
    return name;
  }
  // The tree under the object: "class name" per object, children in
  // brackets.
  static std::string Tree(frObject* o) {
    std::string text = std::string(o->GetClass()->className.get()) + " " + Name(o);
    if (blPackage::IsPackage(o)) text += "|" + std::to_string(static_cast<blPackage*>(o)->pkgFlags);
    std::string children;
    for (frObject* c = o->Ops()->GetDownObj(o); c; c = c->Ops()->GetRightObj(c))
      children += (children.empty() ? "" : ", ") + Tree(c);
    return children.empty() ? text : text + " [" + children + "]";
  }

  static constexpr const CHAR* kGamePath = "K:\\proj\\game.bld";
  fs::path dir_;
  BuilderHost* host_ = nullptr;
  std::unique_ptr<TestAuthoringApp> app_;
  std::vector<blDoc*> docs_;
  std::string lastMessage_;
};

// One table of hand-written files: the versions read and refused, the main
// package found by its exact name, a World made, the window size from the
// preferences, unknown properties read over, a name too long. A failed read
// leaves no scratch file, no document and the file as it was.
TEST_F(ProjectFileTest, ReadingHandWrittenProjects) {
  struct Row {
    const char* what;
    std::string text;
    INT32 code;
    std::string tree;     // of the document read
    std::string message;  // of the box shown ("" none)
  };
  const std::string longName(64, 'x');
  const Row rows[] = {
      {"version 200", ProjectFileText(200, {{"Main", true}}), exErrIncompatibleVersion, "", ""},
      {"version 204", ProjectFileText(204, {{"Main", true}}), exErrIncompatibleVersion, "", ""},
      {"version 201", ProjectFileText(201, {{"Main", true}, {"Art"}}), exErrNone,
       "blDoc game [blPackage Main|4, blPackage Art|0]", ""},
      {"version 202", ProjectFileText(202, {{"Main", true}}), exErrNone, "blDoc game [blPackage Main|4]", ""},
      {"version 203", ProjectFileText(203, {{"Art"}, {"Main", true}}), exErrNone,
       "blDoc game [blPackage Art|0, blPackage Main|4]", ""},
      {"no flag: the package named Main", ProjectFileText(203, {{"Art"}, {"Main"}}), exErrNone,
       "blDoc game [blPackage Art|0, blPackage Main|4]", ""},
      {"only main in lower case", ProjectFileText(203, {{"main"}, {"Art"}}), exErrFileCorrupt, "",
       "There is no main package"},
      {"unknown properties read over",
       ProjectFileText(203, {{"Main", true}}, ", futureField, 7, shape, { 1, 2}"), exErrNone,
       "blDoc game [blPackage Main|4]", ""},
      {"a name of 64 characters", ProjectFileText(203, {{"Main", true}, {longName}}), exErrInvalidParam, "",
       ""},
      {"a geometry file",
       "File Geometry\r\n{\r\n\tfileVersion 202;\r\n\tversion { 5, 0} ;\r\n\tauthor \"A\";\r\n\tcopyright "
       "\"C\";\r\n};\r\n",
       exErrIncompatibleVersion, "", ""},
  };
  ASSERT_NE(host_, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    platform::ClearMessageBoxes();
    ASSERT_TRUE(WriteProjectFile(dir_ / "proj" / "game.bld", r.text));
    blDoc* doc = nullptr;
    EXPECT_EQ(Read(kGamePath, &doc), r.code) << lastMessage_;
    EXPECT_EQ(doc != nullptr, r.code == exErrNone);
    if (doc) {
      EXPECT_EQ(Tree(doc), r.tree);
      EXPECT_EQ(doc->fileVersion,
                static_cast<UINT32>(std::stoul(r.text.substr(r.text.find("fileVersion ") + 12))));
      EXPECT_TRUE(fs::exists(dir_ / "proj" / "game.kep"));
      Drop(doc);
    }
    EXPECT_FALSE(fs::exists(dir_ / "proj" / "game.kep"));
    EXPECT_EQ(ReadText(dir_ / "proj" / "game.bld"), r.text);
    if (r.message[0]) {
      EXPECT_NE(lastMessage_.find(r.message), std::string::npos) << lastMessage_;
    }
  }
}

// The window size: 0 in either takes both from the builder preferences.
TEST_F(ProjectFileTest, AZeroWindowSizeTakesBothFromThePreferences) {
  ASSERT_NE(host_, nullptr);
  BuilderPrefs* prefs = host_->builderPrefs;
  ASSERT_NE(prefs, nullptr);
  prefs->pluginWindowWidth = 320;
  prefs->pluginWindowHeight = 240;
  struct Row {
    const char* extra;
    INT32 width, height;
  };
  const Row rows[] = {
      {", windowWidth, 0, windowHeight, 100", 320, 240},
      {", windowWidth, 100, windowHeight, 0", 320, 240},
      {", windowWidth, 100, windowHeight, 50", 100, 50},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.extra);
    ASSERT_TRUE(
        WriteProjectFile(dir_ / "proj" / "game.bld", ProjectFileText(203, {{"Main", true}}, r.extra)));
    blDoc* doc = nullptr;
    ASSERT_EQ(Read(kGamePath, &doc), exErrNone);
    EXPECT_EQ(doc->windowWidth, r.width);
    EXPECT_EQ(doc->windowHeight, r.height);
    Drop(doc);
  }
}

}  // namespace
