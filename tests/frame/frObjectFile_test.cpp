// Geometry files of authoring objects: a tree saved and read back equal
// field by field; the readers' cases (renamed and fallback classes, skipped
// records, the window-layout record); their errors (22 with the tag, the
// fallback messages, 9 for a lost brace, 12 for records nested too deep, a
// header out of range) and that a failed read leaves nothing attached; and
// the safe save (no temporary file left, a failed save keeps the old file).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/scene/geometry/Geometry.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/auObject.h"
#include "frame/frBuilderAccess.h"
#include "frame/frObjectClass.h"
#include "script/typed/ObjectProperties.h"
#include "support/FileTestHost.h"
#include "support/HostOutputRecorder.h"
#include "support/TestHost.h"

namespace {

// The header block of a geometry file of the given version.
std::string FileHeader(UINT32 version = kGeometryFileVersion, const char* kind = kGeometryFileKind) {
  return std::string("File ") + kind + "\r\n{\r\n\tfileVersion " + std::to_string(version) +
         ";\r\n\tversion { 5, 0 } ;\r\n\tauthor \"test\";\r\n\tcopyright \"\";\r\n};\r\n";
}

// A unit record with empty property lists; `inside` goes before its "};".
std::string UnitRecord(const std::string& tag, const std::string& name, const std::string& classes,
                       const std::string& inside = "") {
  return tag + " " + name + "\r\n{\r\n\tClass { " + classes +
         " } ;\r\n\tProperties { } ;\r\n\tProperties { } ;\r\n" + inside + "};\r\n";
}
std::string PlainUnit(const std::string& name, const std::string& inside = "") {
  return UnitRecord("auObject", name, "\"auObject\", \"Object\"", inside);
}

// What a read answered, caught before its frame closed.
struct FileReadResult {
  INT32 code = 0;
  BOOL started = FALSE;
  frObject* first = nullptr;
  std::string message;
  INT32 line = 0;
};

class FileFixture : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("frfile-", &dir_);
    ASSERT_NE(host_, nullptr);
    if (WithTypes()) host_->Ops()->LoadScriptTypes(host_, host_->pool);
    pool_ = host_->pool;
  }
  void TearDown() override {
    for (frObject* o : made_) o->Ops()->HDispose(o);
    CloseHostInFolder(host_, dir_);
  }

  // The type model of the engine's declarations, through which the
  // "Properties" statements are read and written. Without it only empty
  // property lists can be read, but by every class, declared or not.
  virtual bool WithTypes() const { return true; }

  static frObjectClass* Readers() { return frObjectClassDesc(); }

  void Put(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> FolderFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    return names;
  }

  // Reads the text as K:\in.mdl: its header (kind and versions of a geometry
  // file), then the records under parent.
  FileReadResult Read(const std::string& text, frObject* parent, UINT32 flags = 0) {
    Put("in.mdl", text);
    FileReadResult r;
    trText in(host_);
    exTRY {
      in.OpenRead("K:\\in.mdl");
      r.started = Readers()->Ops()->ReadFileStart(Readers(), &in, kGeometryFileKind,
                                                  kGeometryFileLowestVersion, kGeometryFileVersion);
      if (r.started) {
        ReadArgs args{&in, pool_, parent, flags};
        r.first = Readers()->Ops()->ReadObjectList(Readers(), &args);
      }
      exPopTry(FALSE);
    }
    exCATCH {
      r.code = exGetErrorCode();
      CHAR message[256];
      exGetErrorMessage(message, sizeof message);
      r.message = message;
      r.line = exGetErrorLine();
      exPopTry(FALSE);
    }
    exEND
    return r;
  }

  // A parent read from a record of its own, disposed at the end.
  frObject* NewParent() {
    FileReadResult r = Read(FileHeader() + PlainUnit("Top"), nullptr);
    EXPECT_EQ(r.code, 0) << r.message;
    if (r.first) made_.push_back(r.first);
    return r.first;
  }

  // "class:engine class:name" of the object, its children in braces.
  static std::string Outline(frObject* o) {
    std::string s = o->GetClass()->className.get();
    if (auObject::IsUnit(o)) {
      spHandle* engine = static_cast<auObject*>(o)->itsMdObj;
      s += std::string(":") + (engine ? engine->GetClass()->className.get() : "-");
    }
    CHAR name[kIdentSize] = "";
    o->Ops()->GetName(o, name);
    s += std::string(":") + name;
    if (o->Ops()->GetDownObj(o)) s += "{" + Children(o) + "}";
    return s;
  }
  static std::string Children(frObject* parent) {
    std::string s;
    for (frObject* c = parent->Ops()->GetDownObj(parent); c; c = c->Ops()->GetRightObj(c))
      s += (s.empty() ? "" : " ") + Outline(c);
    return s;
  }

  // The object's "Properties" statement as the writer gives it.
  std::string PropertiesText(spHandle* object) {
    trText out(host_);
    out.OpenWrite("K:\\props.txt", 0);
    WriteObjectProperties(object, &out);
    out.Close();
    return Get("props.txt");
  }

  INT32 Save(frObject* root, const CHAR* path) {
    WriteArgs wr{nullptr, 0, 0};
    INT32 saved = -1;
    INT32 code = RaisedCode([&] { saved = root->Ops()->WriteFile(root, path, &wr); });
    return code ? -code : saved;
  }

  // Compares two trees object by object: class, engine class, name, flags
  // but the dirty bit, and every declared field of unit and engine object.
  void ExpectSameTree(frObject* a, frObject* b, const std::string& where) {
    EXPECT_EQ(Outline(a), Outline(b)) << where;
    EXPECT_EQ(a->frameFlags & ~static_cast<UINT32>(ffDirty), b->frameFlags & ~static_cast<UINT32>(ffDirty))
        << where;
    EXPECT_EQ(PropertiesText(a), PropertiesText(b)) << where;
    spHandle* engineA = static_cast<auObject*>(a)->itsMdObj;
    spHandle* engineB = static_cast<auObject*>(b)->itsMdObj;
    ASSERT_TRUE(engineA && engineB) << where;
    EXPECT_EQ(PropertiesText(engineA), PropertiesText(engineB)) << where;
    frObject* ca = a->Ops()->GetDownObj(a);
    frObject* cb = b->Ops()->GetDownObj(b);
    for (; ca && cb; ca = ca->Ops()->GetRightObj(ca), cb = cb->Ops()->GetRightObj(cb))
      ExpectSameTree(ca, cb, where + "/" + Outline(ca));
    EXPECT_EQ(ca, nullptr) << where;
    EXPECT_EQ(cb, nullptr) << where;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  Pool* pool_ = nullptr;
  std::vector<frObject*> made_;
};

TEST_F(FileFixture, ATreeWrittenAndReadBackIsEqualFieldByField) {
  frObject* top = NewParent();
  ASSERT_NE(top, nullptr);
  const std::string text = PlainUnit("Root", PlainUnit("First", PlainUnit("Grandchild")) +
                                                 PlainUnit("\"Skipped one\"") + PlainUnit("\"Second one\""));
  FileReadResult r = Read(FileHeader() + text, top);
  ASSERT_EQ(r.code, 0) << r.message;
  frObject* root = r.first;
  ASSERT_NE(root, nullptr);
  frObject* first = root->Ops()->GetDownObj(root);
  frObject* skipped = first->Ops()->GetRightObj(first);
  frObject* second = skipped->Ops()->GetRightObj(skipped);
  ASSERT_NE(second, nullptr);
  // Fields of both kinds changed from their defaults: the engine object's
  // flags and the unit's modification time.
  static_cast<Object*>(static_cast<auObject*>(first)->itsMdObj.get())->flags = 8;
  second->modTime = 12345;
  skipped->frameFlags &= ~static_cast<UINT32>(ffFileWrite);

  ASSERT_EQ(Save(root, "K:\\tree.mdl"), TRUE);
  frObject* back = NewParent();
  FileReadResult again = Read(Get("tree.mdl"), back);
  ASSERT_EQ(again.code, 0) << again.message;
  EXPECT_EQ(Children(back),
            "auObject:Object:Root{auObject:Object:First{auObject:Object:Grandchild} "
            "auObject:Object:Second one}");
  ASSERT_NE(again.first, nullptr);
  skipped->Ops()->Detach(skipped, nullptr);
  skipped->Ops()->HDispose(skipped);
  ExpectSameTree(root, again.first, "Root");
}

// The class choice of records whose classes are not declared yet (auModel,
// auGroup): their empty property lists are read without a type model.
class FileClassFixture : public FileFixture {
 protected:
  bool WithTypes() const override { return false; }
};

TEST_F(FileClassFixture, RecordsReadWithTheirRenamingsSkipsAndFallbacks) {
  struct Case {
    const char* what;
    std::string records;
    UINT32 flags;
    const char* children;  // the parent's children afterwards
    const char* output;    // the message lines printed
  };
  const std::string wifo = "wifo Layout\r\n{\r\n\tframe { 1, 2, 3, 4 } ;\r\n\tinner { { 5 } } ;\r\n};\r\n";
  const Case cases[] = {
      {"a model of a non-world engine class is a group",
       UnitRecord("auModel", "M", "\"auModel\", \"Geometry\""), 0, "auGroup:Geometry:M", ""},
      {"one class name: the class's own engine class", UnitRecord("auObject", "One", "\"auObject\""), 0,
       "auObject:Object:One", ""},
      {"the old sprite class", UnitRecord("auObject", "S", "\"auObject\", \"Sprite\""), 0,
       "auObject:mdSprite:S", ""},
      {"a window layout after the header", wifo + PlainUnit("A"), 0, "auObject:Object:A", ""},
      {"scripts only: geometry records are passed over", PlainUnit("A", PlainUnit("B")) + PlainUnit("C"),
       rfScriptsOnly, "", ""},
      {"a palette record is passed over",
       "blPalette P\r\n{\r\n\tcolors { { 1 } } ;\r\n};\r\n" + PlainUnit("A"), 0, "auObject:Object:A", ""},
      {"a missing authoring class falls back to the tag's",
       UnitRecord("auObject", "F", "\"auNoSuchUnit\", \"Object\""), 0, "auObject:Object:F",
       "Missing class auNoSuchUnit referenced in file\n"},
      {"a missing engine class falls back to the unit's",
       UnitRecord("auObject", "G", "\"auObject\", \"NoSuchModel\""), 0, "auObject:Object:G",
       "Missing model class NoSuchModel referenced in file\n"},
      {"both missing: two lines", UnitRecord("auObject", "H", "\"auNoSuchUnit\", \"NoSuchModel\""), 0,
       "auObject:Object:H",
       "Missing class auNoSuchUnit referenced in file\nMissing model class NoSuchModel referenced in file\n"},
      {"an authoring class that does not derive from the tag's",
       UnitRecord("auObject", "N", "\"blDoc\", \"Object\""), 0, "auObject:Object:N",
       "Missing class blDoc referenced in file\n"},
      {"an engine class that is no kind of the unit's",
       UnitRecord("auObject", "K", "\"auObject\", \"uArray\""), 0, "auObject:Object:K",
       "Missing model class uArray referenced in file\n"},
  };
  for (const Case& c : cases) {
    frObject* parent = NewParent();
    ASSERT_NE(parent, nullptr);
    HostOutputRecorder output;
    FileReadResult r = Read(FileHeader() + c.records, parent, c.flags);
    EXPECT_EQ(r.code, 0) << c.what << ": " << r.message;
    EXPECT_EQ(Children(parent), c.children) << c.what;
    EXPECT_EQ(output.Text(), c.output) << c.what;
  }
}

// An engine class the registry does not know yet is asked of the project's
// scripts (the builder's answer) before the record falls back.
TEST_F(FileClassFixture, AnUnknownEngineClassComesFromTheProjectsScripts) {
  static std::string asked;
  static spClass* answer = nullptr;
  asked.clear();
  answer = host_->GetSpClassTable()->Ops()->FindClassByName(host_->GetSpClassTable(), "Geometry");
  ASSERT_NE(answer, nullptr);
  frBuilderAccess access = FrameBuilderAccess();
  access.LoadScriptClass = [](spInstance*, const CHAR* name) -> spClass* {
    asked = name;
    return std::string(name) == "ProjectScriptClass" ? answer : nullptr;
  };
  frObject* parent = NewParent();
  ASSERT_NE(parent, nullptr);  // before the test's answers are installed
  const frBuilderAccess* previous = SetFrameBuilderAccess(&access);
  HostOutputRecorder output;
  FileReadResult r = Read(FileHeader() + UnitRecord("auObject", "P", "\"auObject\", \"ProjectScriptClass\"") +
                              UnitRecord("auObject", "Q", "\"auObject\", \"NoScriptOfThatClass\""),
                          parent);
  SetFrameBuilderAccess(previous);
  EXPECT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(Children(parent), "auObject:Geometry:P auObject:Object:Q");
  EXPECT_EQ(asked, "NoScriptOfThatClass");
  EXPECT_EQ(output.Text(), "Missing model class NoScriptOfThatClass referenced in file\n");
}

TEST_F(FileFixture, DamagedFilesRaiseAndLeaveNothingAttached) {
  std::string deep;
  for (INT32 i = 0; i <= kGeometryMaxDepth; ++i)
    deep += "auObject D\r\n{\r\n\tClass { \"auObject\" } ;\r\n\tProperties { } ;\r\n\tProperties { } ;\r\n";
  struct Case {
    const char* what;
    std::string text;
    INT32 code;
    const char* message;  // null: not checked
    INT32 line;           // 0: not checked
  };
  const Case cases[] = {
      {"a tag without a class: 22 with the tag, at its line",
       FileHeader() + PlainUnit("A") + UnitRecord("auNoSuchUnit", "B", "\"auObject\""), exErrClassMissing,
       "auNoSuchUnit", 14},
      {"a lost brace", FileHeader() + "auObject A\r\n\tClass { \"auObject\" } ;\r\n};\r\n", exErrSyntax,
       nullptr, 0},
      {"a file cut after its third record",
       FileHeader() + PlainUnit("A", PlainUnit("A1")) + PlainUnit("B") + PlainUnit("C") +
           "auObject D\r\n{\r\n",
       exErrSyntax, nullptr, 0},
      {"a block cut inside a child", FileHeader() + PlainUnit("A") + "auObject B\r\n{\r\n" + PlainUnit("B1"),
       exErrSyntax, nullptr, 0},
      {"records nested deeper than a scene's tree", FileHeader() + deep, exErrFileCorrupt, nullptr, 0},
      {"a builder item among units: 12 with its tag",
       FileHeader() + PlainUnit("A") +
           "blPackage Pk\r\n{\r\n\tClass { \"blPackage\" } ;\r\n\tProperties { } ;\r\n" + PlainUnit("B") +
           "};\r\n",
       exErrFileCorrupt, "blPackage", 0},
  };
  for (const Case& c : cases) {
    frObject* parent = NewParent();
    ASSERT_NE(parent, nullptr);
    FileReadResult r = Read(c.text, parent);
    EXPECT_EQ(r.code, c.code) << c.what;
    if (c.message) {
      EXPECT_EQ(r.message, c.message) << c.what;
    }
    if (c.line) {
      EXPECT_EQ(r.line, c.line) << c.what;
    }
    EXPECT_EQ(Children(parent), "") << c.what;
  }
  // Read at the top level, the records' engine objects leave the pool's
  // list of top-level objects again.
  const auto topLevel = [&] { return pool_->root2 ? pool_->root2->GetNumElements() : 0; };
  const INT32 before = topLevel();
  FileReadResult r = Read(FileHeader() + PlainUnit("A") + PlainUnit("B") + "auObject C\r\n{\r\n", nullptr);
  EXPECT_EQ(r.code, exErrSyntax);
  EXPECT_EQ(topLevel(), before);
}

TEST_F(FileFixture, RecordsReadWithMemosGoOutWithOneUndo) {
  frObject* parent = NewParent();
  ASSERT_NE(parent, nullptr);
  UndoHistory* history = host_->undoHistory;
  history->SetLimit(-1);
  history->BeginGroup();
  FileReadResult r =
      Read(FileHeader() + PlainUnit("A", PlainUnit("A1")) + PlainUnit("B"), parent, rfMakeMemos);
  history->EndGroup();
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(Children(parent), "auObject:Object:A{auObject:Object:A1} auObject:Object:B");
  history->Undo();
  EXPECT_EQ(Children(parent), "");
}

TEST_F(FileFixture, AHeaderOutOfRangeReadsNothing) {
  const std::string headers[] = {FileHeader(199), FileHeader(203), FileHeader(201, kBehaviorFileKind),
                                 PlainUnit("NoHeader")};
  for (const std::string& header : headers) {
    frObject* parent = NewParent();
    ASSERT_NE(parent, nullptr);
    FileReadResult r = Read(header + PlainUnit("A"), parent);
    EXPECT_EQ(r.code, 0) << header;
    EXPECT_FALSE(r.started) << header;
    EXPECT_EQ(Children(parent), "") << header;
  }
}

TEST_F(FileFixture, SavingTwiceLeavesOnlyTheFile) {
  frObject* root = NewParent();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(Save(root, "K:\\twice.mdl"), TRUE);
  ASSERT_EQ(Save(root, "K:\\twice.mdl"), TRUE);
  std::vector<std::string> files = FolderFiles();
  std::erase(files, "in.mdl");
  EXPECT_EQ(files, std::vector<std::string>{"twice.mdl"});
  EXPECT_NE(Get("twice.mdl").find("auObject Top\r\n{"), std::string::npos);
  EXPECT_FALSE(root->IsDirty());
}

TEST_F(FileFixture, AFailedSaveLeavesTheOldFileWhole) {
  Put("old.mdl", "the old contents");
  // A class the type model does not know: writing its properties raises 4
  // after the temporary file was begun.
  spClass* untyped = spClass::Create(frObject::Methods(), "frUntypedFileObject", "frObject", 16, nullptr);
  untyped->superClass = frObjectClassDesc();
  auto* o = static_cast<frObject*>(untyped->vtbl->New(untyped, pool_));
  ASSERT_NE(o, nullptr);
  o->frameFlags = ffFileWrite;
  frObjectMethods methods = *frObject::Methods();
  methods.WriteFileHandle = auObject::WriteFileHandle;  // a header, then the record
  o->vtbl = MakeStaticTable(methods);
  EXPECT_EQ(Save(o, "K:\\old.mdl"), -exErrInvalidParam);
  EXPECT_EQ(Get("old.mdl"), "the old contents");
  std::vector<std::string> files = FolderFiles();
  std::erase(files, "in.mdl");
  EXPECT_EQ(files, std::vector<std::string>{"old.mdl"});

  // A locked file is not written over, whatever the path came from.
  std::filesystem::permissions(dir_ / "old.mdl", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  frObject* root = NewParent();
  EXPECT_EQ(Save(root, "K:\\old.mdl"), FALSE);
  EXPECT_EQ(Get("old.mdl"), "the old contents");
  o->Ops()->Release(o);
}

}  // namespace
