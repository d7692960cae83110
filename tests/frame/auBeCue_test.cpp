// The cue track unit on real units of a builder host whose system
// declarations are loaded: cues compiled as methods CueN (geom, index, data)
// of the engine track's class into one image, keys without source left
// out, a cue that does not compile leaving no code and the indices as they
// were, UISetCue putting the old source back when the new one fails, the
// key's file form with its text block (cut at the buffer's size), a paste
// compiling the whole track again, and a behaviour file whose cues do not
// compile ending the read with 9.
#include "frame/auBeCue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeCue.h"
#include "core/scene/geometry/Geometry.h"
#include "core/text/Scanner.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/UnitFileText.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/auUnitOps.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"
#include "frame/frObjectClass.h"
#include "platform/LowMemory.h"
#include "script/ParseTree.h"
#include "script/ScriptParser.h"
#include "script/ScriptSvc.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"
#include "script/scTokens.h"
#include "script/scVerify.h"
#include "support/EngineProbes.h"
#include "support/HostOutputRecorder.h"

namespace {

// The blocks that hold the cues' texts.
constexpr UINT32 kCueTexts = FourCC("cuet");

class BeCueTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aubecue-", &dir_);
    ASSERT_NE(host_, nullptr);
    host_->undoHistory->SetLimit(-1);
    host_->Ops()->LoadScriptTypes(host_, host_->pool);
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
    ASSERT_NE(pool_, nullptr);
  }
  void TearDown() override {
    if (host_) host_->undoHistory->Clear();
    for (auto o = made_.rbegin(); o != made_.rend(); ++o) (*o)->Ops()->HDispose(*o);
    if (pool_) pool_->vtbl->Release(pool_);
    CloseHostInFolder(host_, dir_);
  }

  spClass* Find(const CHAR* name) {
    spClassTable* classes = host_->GetSpClassTable();
    return classes->Ops()->FindClassByName(classes, name);
  }

  // A cue track of its own pool (the cues' symbols go to that pool's
  // table), with a key at each time holding the source (none for null).
  auBeCue* NewTrack(const std::vector<std::pair<REAL, const char*>>& cues = {}) {
    auObject* unit =
        auClassOps::NewUnit(static_cast<auClass*>(auBeCueClass()), nullptr, pool_, Find("BeCue"));
    EXPECT_NE(unit, nullptr);
    if (!unit) return nullptr;
    made_.push_back(unit);
    auto* track = static_cast<auBeCue*>(unit);
    for (const auto& [t, source] : cues) {
      mdCueKey k{};
      k.t = t;
      k.methodIndex = -7;
      if (source) {
        const size_t n = std::strlen(source) + 1;
        k.source = static_cast<CHAR*>(pool_->vtbl->Alloc(pool_, static_cast<UINT32>(n), FourCC("test")));
        std::memcpy(k.source.get(), source, n);
      }
      track->KeyOps()->AppendKey(track, &k);
    }
    return track;
  }

  static mdCueKey Key(auBeCue* track, INT32 i) {
    mdCueKey k{};
    track->KeyOps()->GetKey(track, i, &k);
    return k;
  }
  static std::string Source(auBeCue* track, INT32 i) {
    const mdCueKey k = Key(track, i);
    return k.source ? k.source.get() : "(none)";
  }
  static std::vector<INT32> Indices(auBeCue* track) {
    std::vector<INT32> out;
    for (INT32 i = 0; i < track->KeyOps()->GetNumKeys(track); ++i) out.push_back(Key(track, i).methodIndex);
    return out;
  }
  std::string Name(auBeCue* track, INT32 i) {
    CHAR name[auCueNameChars + 1] = "";
    PoolStringText(pool_, Key(track, i).name, name, sizeof name);
    return name;
  }
  static Bytecode* Code(auBeCue* track) { return track->GetMdBeCue()->code; }

  // The slot and method counts of the class BeCue in the declarations.
  std::pair<UINT32, UINT32> ClassCounts() {
    TypeModel* types = TypeModel::Create(pool_, scLocLocal, nullptr);
    UINT32 type = 0;
    EXPECT_EQ(types->ClassifyIdentifier("BeCue", &type), tkTypeName);
    const SymTok cls = types->SetCurrentClass(type);
    const std::pair<UINT32, UINT32> counts{types->GetSlotCount(cls), types->GetMethodCount(cls)};
    types->Release();
    return counts;
  }

  // The keys statement of the track as text, and read into a track.
  std::string WrittenKeys(auBeCue* track) {
    EXPECT_EQ(WriteTextFile(host_, "K:\\keys.txt",
                            [&](trText* out) {
                              WriteArgs wr{out, 0, 0};
                              track->KeyOps()->WriteKeys(track, &wr);
                            }),
              0);
    std::ifstream in(dir_ / "keys.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  INT32 ReadKeys(auBeCue* track, const std::string& text) {
    std::ofstream(dir_ / "keys.txt", std::ios::binary) << text;
    trText in(host_);
    return RaisedCode([&] {
      in.OpenRead("K:\\keys.txt");
      ReadArgs args{&in, pool_, nullptr, 0};
      track->KeyOps()->ReadKeys(track, &args);
    });
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  Pool* pool_ = nullptr;
  std::vector<frObject*> made_;
};

// Cue i is the body of method Cui (geom, index, data) of the track's
// class: cue 1 calls Cue0 with those arguments and reads the class's
// timeBase, which compiles only so. Keys without source (none, or an empty
// text) get no method and -1; the others their key index.
TEST_F(BeCueTest, CuesCompileAsMethodsOfTheTrackClass) {
  auBeCue* track = NewTrack({{0.0f, "if (geom == null) index = 2;"},
                             {0.25f, nullptr},
                             {0.5f, "Cue0(geom, index + 1, data); timeBase = timeBase * 2.0;"},
                             {0.75f, ""}});
  ASSERT_NE(track, nullptr);
  const std::pair<UINT32, UINT32> counts = ClassCounts();
  HostOutputRecorder messages;
  EXPECT_TRUE(track->CueOps()->CompileKeys(track)) << messages.Text();
  EXPECT_EQ(Indices(track), (std::vector<INT32>{0, -1, 2, -1}));
  Bytecode* code = Code(track);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->ClassName()[0], 0);  // nameless
  ASSERT_EQ(code->NumEntries(), 2u);
  for (UINT32 m = 0; m < 2; ++m) EXPECT_EQ(code->Methods()[m].numArgs, 3) << m;
  // The class is as it was: its counts, and no cue among its methods.
  EXPECT_EQ(ClassCounts(), counts);
  auBeCue* other = NewTrack({{0.0f, "Cue1(geom, index, data);"}});
  EXPECT_FALSE(other->CueOps()->CompileKeys(other));

  // A compile again replaces the code; an empty track compiles at once.
  EXPECT_TRUE(track->CueOps()->CompileKeys(track));
  EXPECT_NE(Code(track), nullptr);
  auBeCue* empty = NewTrack();
  EXPECT_TRUE(empty->CueOps()->CompileKeys(empty));
  EXPECT_EQ(Code(empty), nullptr);

  // An image holds at most 255 methods: a track of more cues is refused
  // with a message.
  std::vector<std::pair<REAL, const char*>> many;
  for (INT32 i = 0; i < 256; ++i) many.push_back({i / 256.0f, "index = index + 1;"});
  auBeCue* largest = NewTrack({many.begin(), many.end() - 1});
  EXPECT_TRUE(largest->CueOps()->CompileKeys(largest)) << messages.Text();
  ASSERT_NE(Code(largest), nullptr);
  EXPECT_EQ(Code(largest)->NumEntries(), 255u);
  auBeCue* tooMany = NewTrack(many);
  messages.Clear();
  EXPECT_FALSE(tooMany->CueOps()->CompileKeys(tooMany));
  EXPECT_NE(messages.Text().find("too many methods"), std::string::npos) << messages.Text();
}

// What a player that reaches a cue's time does with the track's data: the
// nameless image, proved by the machine's verifier, lent a class of its
// own for the call; the key at or before the time runs its method on the
// track with (geometry, key index, null). A key's method index is the N of
// its method CueN, its key index; the image numbers the methods in key
// order, so the n-th key with source runs slot n.
class CueCaller {
 public:
  explicit CueCaller(Bytecode* code) : code_(code) {
    std::string reason;
    info_ = platform::LowNew<scCodeInfo>();
    EXPECT_TRUE(scVerifyBytecode(code, BlockHeader(code)->size, info_, &reason)) << reason;
    rec_ = static_cast<scScriptClass*>(platform::LowAlloc(sizeof(scScriptClass)));
    std::memset(rec_, 0, sizeof *rec_);
    const GUID none{};
    spClass::ConstructRuntime(&rec_->cls, nullptr, "CueCaller", "BeCue", sizeof(BeCue), &none);
    rec_->info = info_;
    rec_->cls.byteCode = code;
    code->classRec = &rec_->cls;
  }
  ~CueCaller() {
    code_->classRec = nullptr;
    platform::LowFree(rec_);
    platform::LowDelete(info_);
  }
  CueCaller(const CueCaller&) = delete;
  CueCaller& operator=(const CueCaller&) = delete;

  // Runs the cue of the key at or before relative time t; FALSE when none.
  BOOL ReachTime(auBeCue* track, Geometry* geom, REAL t) {
    const INT32 key = track->KeyOps()->GetPriorKeyIndex(track, -1, t);
    mdCueKey k{};
    track->KeyOps()->GetKey(track, key, &k);
    if (key < 0 || k.methodIndex < 0) return FALSE;
    // The image's methods follow the keys with source in key order.
    UINT32 slot = 0;
    for (INT32 i = 0; i < key; ++i) {
      mdCueKey before{};
      track->KeyOps()->GetKey(track, i, &before);
      if (before.methodIndex >= 0) ++slot;
    }
    UINT32 args[3] = {geom ? LowWord(geom) : 0u, static_cast<UINT32>(key), 0u};
    scCallRecord record{3, 0, 0};
    EXPECT_EQ(RaisedCode([&] { DispatchMethod(track->GetMdBeCue(), args, &record, slot, &rec_->cls); }), 0);
    return TRUE;
  }

 private:
  Bytecode* code_;
  scCodeInfo* info_ = nullptr;
  scScriptClass* rec_ = nullptr;
};

// The compiled code runs: each key's method, called at its time with the
// geometry and its index, changes the track's time base and the geometry's
// texture index as its source says.
TEST_F(BeCueTest, CompiledCuesRunOnTheTrack) {
  auBeCue* track = NewTrack({{0.0f, "timeBase = 3.0;"},
                             {0.5f, nullptr},
                             {0.75f,
                              "if (geom != null && data == null) geom->textureIndex = index * 10;\r\n"
                              "timeBase = timeBase * 2.0;"}});
  HostOutputRecorder messages;
  ASSERT_TRUE(track->CueOps()->CompileKeys(track)) << messages.Text();
  auto* man = static_cast<auGeometry*>(
      auClassOps::NewUnit(static_cast<auClass*>(Find("auGroup")), nullptr, pool_, nullptr));
  ASSERT_NE(man, nullptr);
  made_.push_back(man);
  Geometry* geom = man->GetMdGeom();
  CueCaller caller(Code(track));
  EXPECT_TRUE(caller.ReachTime(track, geom, 0.1f));
  EXPECT_EQ(track->GetMdBeCue()->timeBase, 3.0f);
  EXPECT_FALSE(caller.ReachTime(track, geom, 0.6f));  // the key without source
  EXPECT_TRUE(caller.ReachTime(track, geom, 0.8f));
  EXPECT_EQ(track->GetMdBeCue()->timeBase, 6.0f);
  EXPECT_EQ(geom->textureIndex, 20);
}

// Each key owns its source: a snapshot of the track holds copies, a cue
// set gives its former text back, the history's copies go with it, and a
// copied track's keys hold texts of their own.
TEST_F(BeCueTest, KeysOwnTheirSources) {
  auBeCue* track = NewTrack({{0.0f, nullptr}, {0.5f, nullptr}});
  ASSERT_TRUE(track->CueOps()->UISetCue(track, 0, "", "index = 1;", 0));
  ASSERT_TRUE(track->CueOps()->UISetCue(track, 1, "", "index = 2;", 0));
  mmSys* mm = host_->GetMmSys();
  const INT32 texts = LiveBlocksTagged(mm, kCueTexts);
  EXPECT_EQ(texts, 2);
  UndoHistory* history = host_->undoHistory;
  history->BeginGroup();
  FrameEditRecorder().KeyTrackSnapshot(track);
  history->EndGroup();
  EXPECT_EQ(LiveBlocksTagged(mm, kCueTexts), texts + 2);
  ASSERT_TRUE(track->CueOps()->UISetCue(track, 1, "", "index = 5;", 0));
  EXPECT_EQ(LiveBlocksTagged(mm, kCueTexts), texts + 2);
  history->Undo();
  EXPECT_EQ(Source(track, 1), "index = 2;");
  EXPECT_EQ(Indices(track), (std::vector<INT32>{0, 1}));
  history->Clear();
  EXPECT_EQ(LiveBlocksTagged(mm, kCueTexts), texts);

  auto* copy = static_cast<auBeCue*>(track->Ops()->HCopy(track, pool_, nullptr, spCOPYOWNED));
  ASSERT_NE(copy, nullptr);
  made_.push_back(copy);
  ASSERT_NE(copy->GetMdBeCue(), track->GetMdBeCue());
  EXPECT_NE(Key(copy, 0).source.get(), Key(track, 0).source.get());
  EXPECT_EQ(Source(copy, 0), "index = 1;");
  EXPECT_EQ(LiveBlocksTagged(mm, kCueTexts), texts + 2);
}

// A track in a package other than the project's main one compiles with
// the main package's chunk lent for the compile, so that the script classes
// declared there are known: the track's class LoudCue and its field volume
// exist only in it. Without a project the cue does not compile.
TEST_F(BeCueTest, CuesCompileOverTheMainPackage) {
  mmSys* mm = host_->GetMmSys();
  Pool* mainPool = mm->vtbl->NewPool(mm);
  {
    TypeModel* types = TypeModel::Create(mainPool, scLocGlobal, nullptr);
    SourceReader* reader = SourceReader::New(mainPool);
    ParseTree* tree = ParseTree::New(types, reader);
    reader->model = types;
    reader->tree = tree;
    types->tree = tree;
    // A registered text lies in low memory.
    static const CHAR kDeclarations[] = "class LoudCue : BeCue {\n  INT32 volume;\n}\n";
    auto* text = static_cast<CHAR*>(platform::LowAlloc(sizeof kDeclarations));
    std::memcpy(text, kDeclarations, sizeof kDeclarations);
    const UINT32 id = Scanner::RegisterText(text);
    types->BeginPackage("main");
    HostOutputRecorder messages;
    ASSERT_TRUE(reader->OpenSource(("#" + std::to_string(id)).c_str()));
    ScriptParser parser(ScriptParser::kCompileDepth);
    EXPECT_EQ(parser.ParseScript(reader), 0) << messages.Text();
    types->EndPackage(TRUE);
    Scanner::UnregisterText(id);
    platform::LowFree(text);
    types->tree = nullptr;
    ParseTree::Delete(tree);
    SourceReader::Delete(reader);
    types->Release();
  }
  spClassTable* classes = host_->GetSpClassTable();
  classes->Ops()->AddClass(classes,
                           spClass::Create(BeCue::Methods(), "LoudCue", "BeCue", sizeof(BeCue) + 4, nullptr));
  auObject* unit =
      auClassOps::NewUnit(static_cast<auClass*>(auBeCueClass()), nullptr, pool_, Find("LoudCue"));
  ASSERT_NE(unit, nullptr);
  made_.push_back(unit);
  auto* track = static_cast<auBeCue*>(unit);
  ASSERT_NE(track->GetMdBeCue(), nullptr);
  mdCueKey k{0.5f, 0, -1, 0, {}};
  track->KeyOps()->AppendKey(track, &k);

  HostOutputRecorder messages;
  EXPECT_FALSE(track->CueOps()->UISetCue(track, 0, "", "volume = 3;", 0));

  static Pool* s_mainPool;
  static INT32 s_loads, s_unloads;
  s_mainPool = mainPool;
  s_loads = s_unloads = 0;
  frBuilderAccess project = FrameBuilderAccess();
  project.GetBlDoc = [](auObject*) { return reinterpret_cast<blDoc*>(&s_loads); };
  project.FindMainPackage = [](blDoc*) { return reinterpret_cast<blPackage*>(&s_unloads); };
  project.FindChunkPackage = [](blDoc*, Pool*) { return reinterpret_cast<blPackage*>(&s_mainPool); };
  project.LoadChunk = [](blPackage* package) -> Pool* {
    EXPECT_EQ(package, reinterpret_cast<blPackage*>(&s_unloads));
    ++s_loads;
    s_mainPool->vtbl->AddRef(s_mainPool);
    return s_mainPool;
  };
  project.UnloadChunk = [](blPackage*) {
    ++s_unloads;
    s_mainPool->vtbl->Release(s_mainPool);
  };
  const frBuilderAccess* before = SetFrameBuilderAccess(&project);
  EXPECT_TRUE(track->CueOps()->UISetCue(track, 0, "", "volume = 3;", 0)) << messages.Text();
  SetFrameBuilderAccess(before);
  EXPECT_EQ(s_loads, 1);
  EXPECT_EQ(s_unloads, 1);
  EXPECT_EQ(Indices(track), (std::vector<INT32>{0}));
  mainPool->vtbl->Release(mainPool);
}

// A cue that does not parse, or does not pass the checks, fails the
// compile: the track has no code, the keys keep their indices, and the
// reader's message names the line.
TEST_F(BeCueTest, ACueThatDoesNotCompileLeavesNoCode) {
  struct Case {
    const char* what;
    const char* source;
  };
  for (const Case& c : {Case{"syntax", "index = ;"}, Case{"closing brace", "index = 1; }"},
                        Case{"unknown name", "nowhere = 1;"}, Case{"wrong arguments", "Cue0(geom);"}}) {
    SCOPED_TRACE(c.what);
    auBeCue* track = NewTrack({{0.0f, "index = 1;"}, {0.5f, nullptr}, {0.7f, "index = 3;"}});
    ASSERT_TRUE(track->CueOps()->CompileKeys(track));
    auto* k = static_cast<mdCueKey*>(track->KeyOps()->GetKeyPtr(track, 2));
    const size_t n = std::strlen(c.source) + 1;
    k->source = static_cast<CHAR*>(pool_->vtbl->Alloc(pool_, static_cast<UINT32>(n), FourCC("test")));
    std::memcpy(k->source.get(), c.source, n);
    HostOutputRecorder messages;
    EXPECT_FALSE(track->CueOps()->CompileKeys(track));
    EXPECT_EQ(Code(track), nullptr);
    EXPECT_EQ(Indices(track), (std::vector<INT32>{0, -1, 2}));
    EXPECT_NE(messages.Text().find("error"), std::string::npos) << messages.Text();
    // Through the operation table, as the undo commands compile.
    EXPECT_FALSE(auBeCue::CompileKeys(track));
  }
}

// UISetCue: a cue that fails puts the former source back (the track then
// has no code), one that compiles takes the name and flags; an empty name
// unsets it.
TEST_F(BeCueTest, SettingACueThatFailsPutsTheOldSourceBack) {
  auBeCue* track = NewTrack({{0.0f, "index = 1;"}, {0.5f, "index = 2;"}});
  ASSERT_TRUE(track->CueOps()->UISetCue(track, 1, "Wave", "index = 5;", cuefEnableAuthor));
  EXPECT_EQ(Source(track, 1), "index = 5;");
  EXPECT_EQ(Name(track, 1), "Wave");
  EXPECT_EQ(Key(track, 1).flags, static_cast<UINT32>(cuefEnableAuthor));
  ASSERT_NE(Code(track), nullptr);

  HostOutputRecorder messages;
  EXPECT_FALSE(track->CueOps()->UISetCue(track, 1, "Other", "index = (;", 0));
  EXPECT_EQ(Source(track, 1), "index = 5;");
  EXPECT_EQ(Name(track, 1), "Wave");
  EXPECT_EQ(Key(track, 1).flags, static_cast<UINT32>(cuefEnableAuthor));
  EXPECT_EQ(Code(track), nullptr);

  EXPECT_TRUE(track->CueOps()->UISetCue(track, 1, "", nullptr, 0));
  EXPECT_EQ(Source(track, 1), "(none)");
  EXPECT_EQ(Key(track, 1).name, 0u);
  EXPECT_EQ(Indices(track), (std::vector<INT32>{0, -1}));
  EXPECT_FALSE(track->CueOps()->UISetCue(track, 2, "", "index = 1;", 0));  // no such key
  EXPECT_EQ(host_->undoHistory->undoStack.head.get(), nullptr);
}

// A key is { t, flags, "name", Source /#text#/ }: read back whole, an
// empty text read as no source, and a text longer than the buffer cut at
// its size.
TEST_F(BeCueTest, CueKeysWriteAndReadBack) {
  auBeCue* track = NewTrack({{0.25f, "if (index == 0) {\r\n  data = null;\r\n}\r\n"}, {0.5f, nullptr}});
  ASSERT_TRUE(track->CueOps()->UISetCue(track, 0, "Say \"hi\"", Source(track, 0).c_str(), 1));
  const std::string text = WrittenKeys(track);
  EXPECT_NE(
      text.find("{ 0.25, 1, \"Say \\\"hi\\\"\", Source/#if (index == 0) {\r\n  data = null;\r\n}\r\n#/}"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("{ 0.5, 0, \"\", Source/##/}"), std::string::npos) << text;

  auBeCue* copy = NewTrack();
  ASSERT_EQ(ReadKeys(copy, text), 0);
  ASSERT_EQ(copy->KeyOps()->GetNumKeys(copy), 2);
  EXPECT_EQ(Source(copy, 0), Source(track, 0));
  EXPECT_EQ(Name(copy, 0), "Say \"hi\"");
  EXPECT_EQ(Key(copy, 0).flags, 1u);
  EXPECT_EQ(Source(copy, 1), "(none)");
  // The source's block holds the text and its terminator only.
  EXPECT_EQ(BlockHeader(Key(copy, 0).source.get())->size, Source(track, 0).size() + 1);

  std::string longCue;
  while (longCue.size() < 5000) longCue += "index = index + 1;\n";
  auBeCue* cut = NewTrack();
  ASSERT_EQ(ReadKeys(cut, "keys { 1, { { 0, 0, \"long\", Source /#" + longCue + "#/} } } ;"), 0);
  ASSERT_EQ(cut->KeyOps()->GetNumKeys(cut), 1);
  EXPECT_EQ(Source(cut, 0), longCue.substr(0, auCueSourceChars - 1));
}

// Pasted cue keys are inserted (one undo step each) and the whole track
// compiles again.
TEST_F(BeCueTest, PastingCueKeysCompilesTheTrack) {
  auBeCue* track = NewTrack({{0.0f, "index = 1;"}});
  ASSERT_TRUE(track->CueOps()->CompileKeys(track));
  Bytecode* before = Code(track);
  std::ofstream(dir_ / "clip.txt", std::ios::binary)
      << "{ { 0.5, 0, \"b\", Source /#index = 2;#/} { 0.25, 0, \"a\", Source /#index = 3;#/} }";
  trText in(host_);
  ASSERT_EQ(RaisedCode([&] {
              in.OpenRead("K:\\clip.txt");
              ReadArgs args{&in, pool_, nullptr, 0};
              host_->undoHistory->BeginGroup();
              track->KeyOps()->PasteKeys(track, &args, nullptr, 0.0f, 1.0f);
              host_->undoHistory->EndGroup();
            }),
            0);
  ASSERT_EQ(track->KeyOps()->GetNumKeys(track), 3);
  EXPECT_EQ(Source(track, 1), "index = 3;");
  EXPECT_EQ(Indices(track), (std::vector<INT32>{0, 1, 2}));
  ASSERT_NE(Code(track), nullptr);
  EXPECT_NE(Code(track), before);
  EXPECT_EQ(Code(track)->NumEntries(), 3u);
}

// A behaviour file's cue track compiles as it is read; cues that do not
// compile end the read with 9.
TEST_F(BeCueTest, ReadingABehaviourFileCompilesItsCues) {
  auBeCue* track = NewTrack({{0.0f, "index = 1;"}, {0.5f, "index = 2;"}});
  auto* top = static_cast<auBehavior*>(
      auClassOps::NewUnit(static_cast<auClass*>(Find("auBehavior")), nullptr, pool_, Find("Behavior")));
  ASSERT_NE(top, nullptr);
  made_.push_back(top);
  top->BeOps()->SetBehaviorName(top, "Walk", "Man");
  track->Ops()->Detach(track, nullptr);
  made_.erase(std::find(made_.begin(), made_.end(), track));
  attachInfo under{top, nullptr};
  track->Ops()->Attach(track, &under);
  ASSERT_EQ(RaisedCode([&] { top->BeOps()->SaveTo(top, "K:\\cues.bvr", FALSE, FALSE); }), 0);

  frObject* read = nullptr;
  ASSERT_EQ(ReadUnitFile(host_, "K:\\cues.bvr", kBehaviorFileKind, kBehaviorFileVersion, kBehaviorFileVersion,
                         &read, 0, pool_),
            0);
  ASSERT_NE(read, nullptr);
  made_.push_back(read);
  auto* cues = static_cast<auBeCue*>(read->Ops()->GetDownObj(read));
  ASSERT_TRUE(auBeCue::IsCueUnit(cues));
  EXPECT_EQ(Indices(cues), (std::vector<INT32>{0, 1}));
  EXPECT_NE(Code(cues), nullptr);

  std::ifstream in(dir_ / "cues.bvr", std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  const size_t at = text.find("index = 2;");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 10, "index = ;");
  std::ofstream(dir_ / "bad.bvr", std::ios::binary) << text;
  HostOutputRecorder messages;
  read = nullptr;
  EXPECT_EQ(ReadUnitFile(host_, "K:\\bad.bvr", kBehaviorFileKind, kBehaviorFileVersion, kBehaviorFileVersion,
                         &read, 0, pool_),
            exErrSyntax);
}

}  // namespace
