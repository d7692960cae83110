// A stream package saved as a stream file (".kws"): the head, block record
// and directory against the bytes of the format's tables, every block
// inflated from its directory offset, the bit rates against an independent
// model of them (stream_rates_model.py), a stream without a transform
// behaviour, one of no length, a file that cannot be written, and the
// warning about tracks that cannot be sought.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blDocSvc.h"
#include "builder/blPackage.h"
#include "builder/blScript.h"
#include "builder/blWebFile.h"
#include "builder/blWebSave.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/spHandleTestKit.h"
#include "platform/LowMemory.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/User.h"
#include "support/AddTestClasses.h"
#include "support/FaultInjector.h"
#include "support/FileTestHost.h"
#include "support/HostOutputRecorder.h"
#include "support/MessageBoxTexts.h"
#include "support/TestAuthoringApp.h"
#include "support/TestHost.h"

namespace {

namespace fs = std::filesystem;

constexpr HMODULE kStreamTestModule = 0x1237;
constexpr UINT32 kProbeId = 4711;

// The bits the probe reports for block i (sound, behaviour), and what the
// writer's counters held once it had added them (it is the walk's last
// object).
struct ProbeBits {
  INT32 sound;
  INT32 behave;
};
std::vector<ProbeBits>& ProbePlan() {
  static std::vector<ProbeBits> plan;
  return plan;
}
std::vector<ProbeBits>& ProbeSeen() {
  static std::vector<ProbeBits> seen;
  return seen;
}

// "StreamProbe": writes for block i a record of its id, a length and
// behave/8 bytes of varied data, adds the plan's bits to the counters and
// records what the counters came to.
BOOL ProbeWriteStream(Object* self, WriteStreamArgs* args) {
  const INT32 block = static_cast<INT32>(args->start / 2.0f);
  const ProbeBits bits =
      block < static_cast<INT32>(ProbePlan().size()) ? ProbePlan()[block] : ProbeBits{0, 0};
  std::vector<UINT8> data(static_cast<size_t>(bits.behave / 8));
  UINT32 x = 2463534242u + static_cast<UINT32>(block);
  for (UINT8& b : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<UINT8>(x & 0x3F);
  }
  const UINT32 head[2] = {self->id, static_cast<UINT32>(data.size())};
  // A failed write raises the stream's error, as the engine's tracks do.
  fiFile* file = args->file;
  if (!file->vtbl->Write(file, head, 8, nullptr) ||
      (!data.empty() && !file->vtbl->Write(file, data.data(), static_cast<INT32>(data.size()), nullptr))) {
    file->vtbl->RaiseError(file, exErrWriteFailed);
    return FALSE;
  }
  args->soundBits += bits.sound;
  args->behaveBits += bits.behave;
  ProbeSeen().push_back({args->soundBits, args->behaveBits});
  return TRUE;
}

spClass* ProbeClass() {
  static spClass* cls = [] {
    static const ObjectMethods* ops = [] {
      ObjectMethods t = *static_cast<const ObjectMethods*>(ObjectClass()->MethodTable());
      t.WriteStream = ProbeWriteStream;
      return MakeStaticTable(t);
    }();
    static const GUID guid = {0x6b656d72, 0x7370, 0x726f, {0x62, 0x65, 0x73, 0x74, 0x72, 0x65, 0x61, 0x6d}};
    spClass* c = spClass::Create(ops, "StreamProbe", "Object", sizeof(Object), &guid);
    c->superClass = ObjectClass();
    // No fields of its own: the pointer fields are Object's, which the
    // superclass lists.
    auto* info = static_cast<spClassInfo*>(platform::StaticAlloc(ClassInfoLength(0, 0), 4));
    info->numMethods = methNumObject;
    spClass::SetClassInfo(c, info);
    return c;
  }();
  return cls;
}

// The warnings the application was asked to show, and its answer.
std::vector<std::vector<std::string>>& Warnings() {
  static std::vector<std::vector<std::string>> warnings;
  return warnings;
}
INT32& WarningAnswer() {
  static INT32 answer = blStreamWarningContinue;
  return answer;
}
INT32 RecordWarning(const CHAR* const* lines, INT32 count) {
  Warnings().emplace_back(lines, lines + count);
  return WarningAnswer();
}

UINT32 WordAt(const std::vector<UINT8>& bytes, size_t at) {
  UINT32 w = 0;
  std::memcpy(&w, bytes.data() + at, 4);
  return w;
}

// A new project K:\proj\game.bld with a stream package "movie" after its
// main package, whose chunk holds a transform behaviour "Spin" of the
// geometry "Ball" with the probe below it.
class blWebStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = NewTempFolder("blstream-");
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "proj");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\prog.exe");
    host_ = OpenBuilderHost(kStreamTestModule);
    ASSERT_NE(host_, nullptr);
    app_ = std::make_unique<TestAuthoringApp>(host_, FALSE);
    host_->Ops()->ReloadClasses(host_);
    AddTestClasses(host_, {ProbeClass()});
    ASSERT_EQ(RaisedCode([&] { doc_ = blDocSvc::NewDocument(host_, "K:\\proj\\game.bld"); }), exErrNone);
    ASSERT_NE(doc_, nullptr);
    host_->project = doc_;
    movie_ = blDoc::NewPackage(doc_, blDoc::FindMainPackage(doc_), "movie");
    ASSERT_NE(movie_, nullptr);
    movie_->pkgFlags |= blPkgfStream;
    platform::ClearMessageBoxes();
    ProbePlan().clear();
    ProbeSeen().clear();
    Warnings().clear();
    savedAccess_ = blDoc::AppBuildAccess();
  }
  void TearDown() override {
    blDoc::SetAppBuildAccess(savedAccess_);
    platform::ClearMessageBoxes();
    if (host_) host_->project = nullptr;
    if (doc_) blDoc::Release(doc_);
    app_.reset();
    if (host_) CloseBuilderHost(host_);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The handle of a text added to the pool's string table.
  static strHandle Text(Pool* pool, const char* text) {
    StrTable* table = StrTableOfPool(pool);
    strHandle handle = 0;
    pool->root0 = table->Ops()->Add(table, text, &handle);
    return handle;
  }
  // The behaviour of the length in seconds (and the probe below it) put
  // into the package's chunk, which is saved and unloaded.
  void PutBehavior(REAL seconds, bool withBehavior = true) {
    Pool* pool = movie_->BlOps()->LoadChunk(movie_);
    ASSERT_NE(pool, nullptr);
    ModelArray* models = pool->root2;
    auto* probe = static_cast<Object*>(ProbeClass()->vtbl->New(ProbeClass(), pool));
    probe->id = kProbeId;
    probe->Ops()->SetName(probe, "probe");
    if (withBehavior) {
      auto* spin = static_cast<BeXform*>(BeXformClass()->vtbl->New(BeXformClass(), pool));
      spin->Ops()->SetName(spin, "Spin");
      spin->tag = Text(pool, "Spin");
      spin->geomTag = Text(pool, "Ball");
      spin->SetTimeBase(seconds);
      probe->Ops()->Attach(probe, spin);
      models->Ops()->AddModel(models, spin);
    } else {
      models->Ops()->AddModel(models, probe);
    }
    movie_->PkgOps()->SaveChunk(movie_);
    movie_->BlOps()->UnloadChunk(movie_);
  }

  BOOL Save(blSaveWebParms* parms, const char* name = "K:\\proj\\WebSeekable\\movie.kws") {
    BOOL ok = FALSE;
    EXPECT_EQ(RaisedCode([&] { ok = movie_->PkgOps()->SaveAsStream(movie_, name, parms); }), exErrNone);
    return ok;
  }
  std::vector<UINT8> Bytes(const char* name = "proj/WebSeekable/movie.kws") {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::vector<UINT8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::vector<blBitRateElem> Rates() {
    std::vector<blBitRateElem> rates;
    uArray* a = movie_->rates;
    for (INT32 i = 0; a && i < a->numElems; ++i)
      rates.push_back(*static_cast<blBitRateElem*>(a->Ops()->GetElemPtr(a, i)));
    return rates;
  }
  // The words of a compressed section that starts at `at`, read through
  // the file service's inflating reader.
  std::vector<UINT32> Inflate(const char* path, INT32 at, INT32 words) {
    fiSys* fi = host_->GetFiSys();
    fiFile* in = fi->Ops()->OpenFile(fi, path, fiModeRead, 0);
    std::vector<UINT32> out(static_cast<size_t>(words));
    if (!in) return {};
    in->vtbl->Seek(in, at);
    in->compressed = TRUE;
    const BOOL ok = in->vtbl->Read(in, out.data(), words * 4, nullptr);
    in->vtbl->Release(in);
    return ok ? out : std::vector<UINT32>{};
  }
  // The model's words for this save (stream_rates_model.py).
  static std::vector<long long> Model(bool seekable, UINT32 durationMs, UINT32 fileSize, UINT32 firstBlock,
                                      const std::vector<ProbeBits>& blocks) {
    std::string command =
        "/usr/bin/python3 " + (fs::path(__FILE__).parent_path() / "stream_rates_model.py").string();
    for (unsigned long long v :
         {seekable ? 1ull : 0ull, 0ull + durationMs, 0ull + fileSize, 0ull + firstBlock})
      command += " " + std::to_string(v);
    for (const ProbeBits& b : blocks)
      command += " " + std::to_string(b.sound) + " " + std::to_string(b.behave);
    std::vector<long long> words;
    if (FILE* p = popen(command.c_str(), "r")) {
      long long v = 0;
      while (std::fscanf(p, "%lld", &v) == 1) words.push_back(v);
      pclose(p);
    }
    return words;
  }

  fs::path dir_;
  BuilderHost* host_ = nullptr;
  std::unique_ptr<TestAuthoringApp> app_;
  blDoc* doc_ = nullptr;
  blPackage* movie_ = nullptr;
  const blAppBuildAccess* savedAccess_ = nullptr;
};

// A seekable stream of a 0.5 s behaviour: one block, a directory of two
// words (8 bytes), header length 40; the head as the format's table gives
// it, the block at its directory offset, the last entry the file's size.
TEST_F(blWebStreamTest, AHalfSecondSeekableStreamHasOneBlockAndAnEightByteDirectory) {
  PutBehavior(0.5f);
  ProbePlan() = {{0, 800}};
  blSaveWebParms parms{};
  parms.version = kWebVersion50;
  parms.streamPkg = movie_;
  ASSERT_TRUE(Save(&parms));
  const std::vector<UINT8> got = Bytes();
  ASSERT_GT(got.size(), 48u);
  EXPECT_EQ(std::string(got.begin(), got.begin() + 4), "KWS2");
  const UINT32 size = static_cast<UINT32>(got.size());
  const UINT32 block0 = WordAt(got, 32);
  // magic, version, header length, bit rate | block ms, duration, record
  // length, directory offset, N, directory.
  const UINT32 rate = 8 * (size - block0) / 500;
  const UINT32 want[] = {FourCC("KWS2"), 224, 40, (2000u << 16) | (rate & 0xFFFF), 500, 12, 32, 1,
                         block0,         size};
  for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(WordAt(got, 4 * i), want[i]) << "word " << i;
  EXPECT_EQ(WordAt(got, 40), 0u);  // no components: the record list's empty length
  EXPECT_EQ(movie_->diskSize, size);
  EXPECT_EQ(parms.duration, 500u);
  EXPECT_EQ(parms.bandwidth, (rate & 0xFFFF) * 1000);
  EXPECT_STREQ(parms.geomName, "Ball");
  EXPECT_STREQ(parms.behaveName, "Spin");
  const std::vector<UINT32> block =
      Inflate("K:\\proj\\WebSeekable\\movie.kws", static_cast<INT32>(block0), 3);
  ASSERT_EQ(block.size(), 3u);
  EXPECT_EQ(block[0], 0u);  // start time
}

// A seekable stream of 5 s: three blocks, each a compressed section of its
// own from its directory offset (start time, the transform's and the
// probe's records, u32 0), the end mark after the last; the rates and
// bit rates as the model works them out, and with a command already given
// the names are left alone. Without a directory (not the record's
// streamPkg) the same blocks give the linear head's bit rate.
TEST_F(blWebStreamTest, BlocksStartAtTheirDirectoryOffsetsAndTheRatesFollowTheModel) {
  PutBehavior(5.0f);
  ProbePlan() = {{16000, 4000}, {24000, 12000}, {8000, 800}};
  for (bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "seekable" : "linear");
    ProbeSeen().clear();
    blSaveWebParms parms{};
    parms.version = kWebVersion50;
    parms.streamPkg = seekable ? movie_ : nullptr;
    std::snprintf(parms.streamCmd, sizeof parms.streamCmd, "play");
    ASSERT_TRUE(Save(&parms));
    EXPECT_STREQ(parms.geomName, "");
    const std::vector<UINT8> got = Bytes();
    ASSERT_GT(got.size(), 64u);
    const UINT32 size = static_cast<UINT32>(got.size());
    EXPECT_EQ(WordAt(got, 28), 3u);
    EXPECT_EQ(WordAt(got, 8), seekable ? 48u : 32u);
    ASSERT_EQ(ProbeSeen().size(), 3u);
    UINT32 firstBlock = 0;
    if (seekable) {
      std::vector<UINT32> offsets;
      for (size_t i = 0; i < 4; ++i) offsets.push_back(WordAt(got, 32 + 4 * i));
      EXPECT_EQ(offsets[3], size);
      firstBlock = offsets[0];
      for (INT32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_LT(offsets[i], offsets[i + 1]);
        const std::vector<UINT32> words =
            Inflate("K:\\proj\\WebSeekable\\movie.kws", static_cast<INT32>(offsets[i]), 1);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0], static_cast<UINT32>(2000 * i));
      }
    }
    const std::vector<long long> model = Model(seekable, 5000, size, firstBlock, ProbeSeen());
    ASSERT_EQ(model.size(), 8u);
    EXPECT_EQ(movie_->maxSoundBitRate, model[0]);
    EXPECT_EQ(movie_->maxBehaveBitRate, model[1]);
    EXPECT_EQ(movie_->avgBehaveBitRate, model[2]);
    EXPECT_EQ(got[12] | got[13] << 8, model[3]);
    EXPECT_EQ(parms.bandwidth, static_cast<UINT32>(model[4]));
    EXPECT_EQ(parms.duration, seekable ? 5000u : 0u);
    const std::vector<blBitRateElem> rates = Rates();
    ASSERT_EQ(rates.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(rates[i].msec, 2000);
      EXPECT_EQ(rates[i].soundBits, ProbeSeen()[i].sound);
      EXPECT_EQ(rates[i].behaveBits, model[5 + i]) << i;
    }
  }
}

// A seekable stream of no length: no blocks, a directory of the file size
// alone, and a bit rate and bandwidth of 0 (the rule divides by the
// duration).
TEST_F(blWebStreamTest, ASeekableStreamOfNoLengthHasNoBlocksAndNoBitRate) {
  PutBehavior(0.0004f);
  blSaveWebParms parms{};
  parms.version = kWebVersion50;
  parms.streamPkg = movie_;
  ASSERT_TRUE(Save(&parms));
  const std::vector<UINT8> got = Bytes();
  ASSERT_GT(got.size(), 40u);
  EXPECT_EQ(WordAt(got, 8), 36u);
  EXPECT_EQ(got[12] | got[13] << 8, 0);
  EXPECT_EQ(WordAt(got, 16), 0u);
  EXPECT_EQ(WordAt(got, 28), 0u);
  EXPECT_EQ(WordAt(got, 32), got.size());
  EXPECT_EQ(parms.bandwidth, 0u);
  EXPECT_EQ(parms.duration, 0u);
  EXPECT_TRUE(Rates().empty());
  EXPECT_TRUE(ProbeSeen().empty());
}

// No transform behaviour: the message, nothing written, success. A file
// that cannot be opened: the save's message, failure, no disk size.
TEST_F(blWebStreamTest, NoBehaviorWritesNothingAndAFileThatCannotBeOpenedFails) {
  PutBehavior(1.0f, false);
  blSaveWebParms parms{};
  parms.version = kWebVersion50;
  EXPECT_TRUE(Save(&parms, "K:\\proj\\Web\\movie.kws"));
  EXPECT_EQ(MessageBoxTexts(),
            (std::vector<std::string>{"There is no behavior in stream movie, nothing written"}));
  EXPECT_FALSE(fs::exists(dir_ / "proj" / "Web"));

  platform::ClearMessageBoxes();
  PutBehavior(1.0f);
  movie_->diskSize = 99;
  fs::create_directories(dir_ / "proj" / "Web" / "movie.kws");
  EXPECT_FALSE(Save(&parms, "K:\\proj\\Web\\movie.kws"));
  EXPECT_EQ(MessageBoxTexts(), (std::vector<std::string>{"Error saving web file K:\\proj\\Web\\movie.kws"}));
  EXPECT_EQ(movie_->diskSize, 0u);
  // The package's pool loads as before.
  Pool* pool = movie_->BlOps()->LoadChunk(movie_);
  ASSERT_NE(pool, nullptr);
  EXPECT_NE(pool->root2->Ops()->FindObject(pool->root2, ProbeClass(), "probe"), nullptr);
  movie_->BlOps()->UnloadChunk(movie_);
}

// Every object of the behaviour's tree whose class is not declared to
// support seeking is listed; the application's answer decides. Without
// an application to ask the save goes on.
TEST_F(blWebStreamTest, TracksThatCannotSeekAreListedAndTheAnswerDecides) {
  PutBehavior(1.0f);
  Pool* held = movie_->mdpkg->GetPool();
  EXPECT_TRUE(movie_->PkgOps()->CheckForNonSeekableTracks(movie_));
  const blAppBuildAccess access{nullptr, nullptr, nullptr, nullptr, RecordWarning};
  blDoc::SetAppBuildAccess(&access);
  for (INT32 answer : {blStreamWarningContinue, blStreamWarningCancel, 0}) {
    SCOPED_TRACE(answer);
    Warnings().clear();
    WarningAnswer() = answer;
    EXPECT_EQ(movie_->PkgOps()->CheckForNonSeekableTracks(movie_), answer == blStreamWarningContinue);
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], (std::vector<std::string>{"Spin\tBeXform", "probe\tStreamProbe"}));
  }
  EXPECT_EQ(movie_->mdpkg->GetPool(), held);
}

}  // namespace

namespace {

// A class compiled from a project script and declared with "aCanSeek" is
// not listed; the transform behaviour and the probe still are.
TEST_F(blWebStreamTest, AScriptClassDeclaredToSeekIsNotListed) {
  host_->Ops()->LoadScriptTypes(host_, host_->pool);
  std::ofstream(dir_ / "proj" / "Seeker.ksc", std::ios::binary)
      << "class Seeker : Object attr(aCanSeek) {\n  int32 where;\n  boolean OnUpdate() { return "
         "super.OnUpdate(); }\n}\n";
  HostOutputRecorder output;
  blPackage* main = blDoc::FindMainPackage(doc_);
  auto* script = static_cast<blScript*>(blDoc::AddFile(doc_, "K:\\proj\\Seeker.ksc", main, nullptr));
  ASSERT_NE(script, nullptr) << output.Text();
  spClass* seeker = script->ScriptOps()->GetFirstClass(script);
  ASSERT_NE(seeker, nullptr) << output.Text();
  Pool* pool = main->BlOps()->LoadChunk(main);
  ASSERT_NE(pool, nullptr);
  auto* spin = static_cast<BeXform*>(BeXformClass()->vtbl->New(BeXformClass(), pool));
  spin->Ops()->SetName(spin, "Spin");
  for (spClass* cls : {seeker, ProbeClass()}) {
    auto* o = static_cast<Object*>(cls->vtbl->New(cls, pool));
    o->Ops()->SetName(o, cls == seeker ? "seeker" : "probe");
    o->Ops()->Attach(o, spin);
  }
  pool->root2->Ops()->AddModel(pool->root2, spin);
  const blAppBuildAccess access{nullptr, nullptr, nullptr, nullptr, RecordWarning};
  blDoc::SetAppBuildAccess(&access);
  WarningAnswer() = blStreamWarningContinue;
  EXPECT_TRUE(main->PkgOps()->CheckForNonSeekableTracks(main));
  main->BlOps()->UnloadChunk(main);
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0], (std::vector<std::string>{"Spin\tBeXform", "probe\tStreamProbe"}));
}

}  // namespace

namespace {

// Every write or flush of the file that fails (as a full disk makes it),
// and every block of memory refused, fails the save with its message and
// no disk size; the next save writes the stream whole.
TEST_F(blWebStreamTest, EveryFailedWriteOrBlockFailsTheSave) {
  PutBehavior(5.0f);
  ProbePlan() = {{16000, 4000}, {24000, 12000}, {8000, 800}};
  blSaveWebParms parms{};
  parms.version = kWebVersion50;
  parms.streamPkg = movie_;
  FaultInjector faults;
  faults.Arm(0);
  ASSERT_TRUE(Save(&parms));
  const int64_t requests = faults.Requests();
  faults.Disarm();
  INT32 failed = 0;
  for (int64_t at = 1; at <= requests; ++at) {
    platform::ClearMessageBoxes();
    movie_->diskSize = 1;
    BOOL ok = FALSE;
    faults.Arm(at);
    const INT32 code = RaisedCode(
        [&] { ok = movie_->PkgOps()->SaveAsStream(movie_, "K:\\proj\\WebSeekable\\movie.kws", &parms); });
    const FaultKind kind = faults.Failed();
    faults.Disarm();
    if (kind == FaultKind::kNone) continue;
    SCOPED_TRACE(std::string(FaultKindName(kind)) + " " + std::to_string(at));
    ++failed;
    EXPECT_EQ(code, exErrNone);
    EXPECT_FALSE(ok);
    EXPECT_EQ(movie_->diskSize, 0u);
    EXPECT_EQ(MessageBoxTexts(),
              (std::vector<std::string>{"Error saving web file K:\\proj\\WebSeekable\\movie.kws"}));
  }
  EXPECT_GT(failed, 0);
  platform::ClearMessageBoxes();
  ASSERT_TRUE(Save(&parms));
  const std::vector<UINT8> got = Bytes();
  ASSERT_GT(got.size(), 48u);
  EXPECT_EQ(WordAt(got, 28), 3u);
  EXPECT_EQ(WordAt(got, 44), got.size());
  EXPECT_EQ(movie_->diskSize, got.size());
  EXPECT_TRUE(MessageBoxTexts().empty());
}

}  // namespace
