// Every request of memory and every file write of the paths that read or
// write stored data, made to fail one at a time (FaultDriver.h): each
// scenario below is run once to count its requests, then once per failure
// point in a fresh host, and must raise 1 or 6 (or finish), leave the heap
// and the pool table as they were, close its files and leave the files on
// disk whole.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "builder/blWebFile.h"
#include "core/PoolTestKit.h"
#include "core/TypedTextTestKit.h"
#include "core/files/fiCache.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/objects/ModelArray.h"
#include "core/objects/spObjRefTable.h"
#include "core/picture/Picture.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/world/World.h"
#include "core/sound/MidiFileReader.h"
#include "core/sound/SoundFiles.h"
#include "core/sound/midiSvc.h"
#include "core/text/trText.h"
#include "package/KepTestKit.h"
#include "player/CoreInstance.h"
#include "player/PlayerConfiguration.h"
#include "player/PlayerStreams.h"
#include "player/PlayerTestKit.h"
#include "reliability/FaultDriver.h"
#include "script/LoadTypeSymbols.h"
#include "script/Script.h"
#include "script/ScriptCompile.h"
#include "script/typed/ObjectProperties.h"
#include "sound/MidiTestKit.h"
#include "support/HostOutputRecorder.h"
#include "support/ScriptRunCases.h"
#include "support/StreamRecorder.h"
#include "support/TestShellSite.h"

namespace {

// Failure points run at most per scenario; more are sampled evenly.
constexpr int64_t kBound = 1500;

// ---------------------------------------------------------------------------
// A pool image read from bytes (the sample pool of the pool tests).

class PoolImageRun : public FaultRun {
 public:
  explicit PoolImageRun(bool headerFirst) : headerFirst_(headerFirst) {
    static const std::vector<UINT8> bytes = [] {
      PoolHost saver(true);
      Pool* other = saver.NewPool();
      return SaveBytes(BuildSample(saver, other));
    }();
    bytes_ = &bytes;
  }
  spInstance* host() const override { return h_.host(); }
  void Run() override {
    ByteStream in(*bytes_);
    pool_ = h_.mm()->vtbl->LoadPool(h_.mm(), &in, nullptr,
                                    headerFirst_ ? 0 : static_cast<UINT32>(bytes_->size()), nullptr);
  }
  void Finish() override {
    if (pool_) pool_->vtbl->Release(pool_);
  }

 private:
  PoolHost h_;
  bool headerFirst_;
  const std::vector<UINT8>* bytes_;
  Pool* pool_ = nullptr;
};

// ---------------------------------------------------------------------------
// Package files: a package with a document and three chunk pools.

const char* const kPayloads[3] = {"first chunk", "second chunk, a little longer", "third"};

// The package's bytes, written once in a host of its own.
const std::vector<UINT8>& PackageBytes() {
  static const std::vector<UINT8> bytes = [] {
    pkgtest::TempDir dir;
    const std::string path = dir.Path("scene.kep");
    pkgtest::Host h;
    Document* doc = nullptr;
    KepFile* kep = h.oft()->Ops()->CreatePackage(h.oft(), path.c_str(), h.NewDirectoryPool(&doc));
    kep->document = doc;
    for (const char* p : kPayloads) KepFile::AddChunk(kep, pkgtest::Host::NewChunkPool(kep, p));
    KepFile::WriteHeader(kep);
    KepFile::Close(kep);
    return pkgtest::ReadBytes(dir.HostPath("scene.kep"));
  }();
  return bytes;
}

// The payloads of the chunks `ids` of the package at path, opened in a host
// of its own ("<none>" for a chunk that does not load); a text saying why
// when the package does not open.
std::string PackagePayloads(const std::string& path, const std::vector<UINT32>& ids,
                            std::vector<std::string>* payloads) {
  pkgtest::Host h;
  KepFile* kep = nullptr;
  const INT32 code =
      RaisedCode([&] { kep = h.oft()->Ops()->ReadPackageHeader(h.oft(), path.c_str(), nullptr, 0, TRUE); });
  if (code || !kep) return "the package on disk does not open (" + std::to_string(code) + ")";
  for (UINT32 id : ids) {
    Pool* pool = nullptr;
    RaisedCode([&] { pool = KepFile::LoadChunkSync(kep, id); });
    payloads->push_back(pool ? pkgtest::Payload(pool) : "<none>");
    if (pool) KepFile::ReleasePool(kep, pool);
  }
  KepFile::Close(kep);
  return {};
}

class PackageRun : public FaultRun {
 public:
  PackageRun() : path_(dir_.Path("scene.kep")) {
    pkgtest::WriteBytes(dir_.HostPath("scene.kep"), PackageBytes());
  }
  spInstance* host() const override { return h_.host(); }
  void Finish() override {
    if (kep_) KepFile::Close(kep_);
  }
  // A package only read stays byte for byte as it was.
  std::string CheckAfter(INT32) override {
    return pkgtest::ReadBytes(dir_.HostPath("scene.kep")) == PackageBytes() ? "" : "the package file changed";
  }

 protected:
  void Open(BOOL readOnly) {
    kep_ = h_.oft()->Ops()->ReadPackageHeader(h_.oft(), path_.c_str(), nullptr, 0, readOnly);
  }

  pkgtest::Host h_;
  pkgtest::TempDir dir_;
  std::string path_;
  KepFile* kep_ = nullptr;
};

// Opens the package and loads each chunk at once.
class PackageLoadRun : public PackageRun {
 public:
  void Run() override {
    Open(TRUE);
    for (UINT32 id = 2; id <= 4; ++id) {
      Pool* pool = KepFile::LoadChunkSync(kep_, id);
      if (pkgtest::Payload(pool) != kPayloads[id - 2]) exTHROW(exErrFileCorrupt);
      KepFile::ReleasePool(kep_, pool);
    }
  }
};

// Opens the package and loads each chunk through the request worker.
std::vector<Pool*> g_workerLoaded;
INT32 WorkerLoaded(oftPreloadRec* r) {
  g_workerLoaded.push_back(r->pool);
  return 1;
}

class PackageWorkerRun : public PackageRun {
 public:
  void Run() override {
    Open(TRUE);
    g_workerLoaded.clear();
    Pool* low = h_.host()->pool;
    requests_ = static_cast<oftPreloadRec*>(low->vtbl->Alloc(low, sizeof(oftPreloadRec) * 3, 0));
    INT32 queued = 0;
    for (UINT32 i = 0; i < 3; ++i) {
      requests_[i] = oftPreloadRec{};
      requests_[i].mode = fiRequestQueued;
      requests_[i].chunkId = i + 2;
      requests_[i].callerCallback = spCallbackRegistry::Register(&WorkerLoaded);
      if (KepFile::PreloadChunk(kep_, &requests_[i])) ++queued;
    }
    for (int i = 0; i < 20000 && static_cast<INT32>(g_workerLoaded.size()) < queued; ++i) {
      h_.fi()->Ops()->PollRequests(h_.fi());
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  void Finish() override {
    for (Pool* pool : g_workerLoaded)
      if (pool) KepFile::ReleasePool(kep_, pool);
    g_workerLoaded.clear();
    PackageRun::Finish();
    kep_ = nullptr;
    if (requests_) h_.host()->pool->vtbl->ReleaseBlock(h_.host()->pool, requests_);
  }

 private:
  oftPreloadRec* requests_ = nullptr;
};

// Opens the package for update, changes the second chunk, deletes the
// third, adds a new one and saves the package (its changed chunks, the
// directory and the header: the commit).
constexpr char kChanged[] = "the second chunk, changed and saved";
constexpr char kAdded[] = "a fourth chunk, added before the commit";

class PackageSaveRun : public PackageRun {
 public:
  void Run() override {
    Open(FALSE);
    Pool* pool = KepFile::LoadChunkSync(kep_, 3);
    held_ = pool;
    void* block = pool->vtbl->ResizeBlock(pool, pool->root4, sizeof kChanged);
    std::memcpy(block, kChanged, sizeof kChanged);
    pool->root4 = block;
    pool->flags |= poolfChanged;
    KepFile::DeleteChunk(kep_, 4);
    added_ = pkgtest::Host::NewChunkPool(kep_, kAdded);
    KepFile::AddChunk(kep_, added_);
    KepFile::WriteHeader(kep_);
  }
  void Finish() override {
    if (held_) KepFile::ReleasePool(kep_, held_);
    if (added_) KepFile::ReleasePool(kep_, added_);
    PackageRun::Finish();
  }
  // The package on disk opens with every chunk whole: the committed state
  // (chunks 2 to 4 as written, no 5), or after a whole save the new one (2,
  // the changed 3, the added chunk in the id that the deleted 4 gave back).
  std::string CheckAfter(INT32 code) override {
    std::vector<std::string> got;
    if (std::string fault = PackagePayloads(path_, {2, 3, 4, 5}, &got); !fault.empty()) return fault;
    const std::vector<std::string> committed = {kPayloads[0], kPayloads[1], kPayloads[2], "<none>"};
    const std::vector<std::string> saved = {kPayloads[0], kChanged, kAdded, "<none>"};
    if (got == committed)
      return code == exErrNone ? "a save that raised nothing kept the committed state" : "";
    if (got == saved) return {};
    std::string text = "the chunks on disk are neither the committed nor the saved ones:";
    for (const std::string& g : got) text += " [" + g + "]";
    return text;
  }

 private:
  Pool* held_ = nullptr;
  Pool* added_ = nullptr;
};

// ---------------------------------------------------------------------------
// The web package and stream file writers (the files the player fetches):
// a pool with a payload written as a ".kwc" of version 224 with a component
// list, or as a seekable ".kws" whose blocks carry a few bytes each. A
// normal finish leaves a file whose body (the first compressed section
// after the head and record list) loads back with the payload.

class WebWriterRun : public FaultRun {
 public:
  explicit WebWriterRun(bool streamFile) : stream_(streamFile), path_(dir_.Path("out.web")) {}
  spInstance* host() const override { return h_.host(); }
  void Run() override {
    mmSys* mm = h_.mm();
    pool_ = mm->vtbl->NewPool(mm);
    StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool_);
    auto* block = static_cast<CHAR*>(pool_->vtbl->Alloc(pool_, sizeof kPayload, pkgtest::kPayloadTag));
    std::memcpy(block, kPayload, sizeof kPayload);
    pool_->root4 = block;
    fiSys* fi = h_.fi();
    out_ = fi->Ops()->OpenFile(fi, path_.c_str(), fiModeWrite, 0);
    if (!out_) exTHROW(exErrWriteFailed);
    if (stream_) {
      blStreamFileArgs args{};
      args.version = 224;
      args.seekable = TRUE;
      args.durationMs = 6000;
      args.components = "render.hw";
      args.writeBlock = [](fiFile* stream, INT32 index, REAL, void*) -> BOOL {
        const UINT32 record[3] = {7, 4, 0x01010101u * static_cast<UINT32>(index + 1)};
        return stream->vtbl->Write(stream, record, sizeof record, nullptr);
      };
      bodyAt_ = kStreamHeadLength + 4 * 4;  // head, block record, directory of 3 + 1
      blWriteStreamFile(out_, pool_, &args);
    } else {
      blWebFileArgs args{224, FALSE, FALSE, "render.hw"};
      bodyAt_ = kWebHeadLength;
      blWriteWebFile(out_, pool_, &args);
    }
    fiFile* out = out_;
    out_ = nullptr;
    if (out->vtbl->Release(out) != 0) exTHROW(exErrWriteFailed);
  }
  void Finish() override {
    if (out_) out_->vtbl->Release(out_);
    if (pool_) pool_->vtbl->Release(pool_);
  }
  std::string CheckAfter(INT32 code) override {
    if (code != exErrNone) return {};
    pkgtest::Host h;
    fiSys* fi = h.fi();
    fiFile* in = fi->Ops()->OpenFile(fi, path_.c_str(), fiModeRead, 0);
    if (!in) return "the written file does not open";
    // The record list: its length word, then the records.
    UINT32 listLength = 0;
    in->vtbl->Seek(in, bodyAt_);
    in->vtbl->Read(in, &listLength, 4, nullptr);
    in->vtbl->Seek(in, bodyAt_ + 4 + static_cast<INT32>(listLength));
    in->compressed = TRUE;
    mmSys* mm = h.mm();
    Pool* loaded = nullptr;
    RaisedCode([&] { loaded = mm->vtbl->LoadPool(mm, in, nullptr, 0, nullptr); });
    const std::string payload = pkgtest::Payload(loaded);
    if (loaded) loaded->vtbl->Release(loaded);
    in->vtbl->Release(in);
    return payload == kPayload ? "" : "the body holds \"" + payload + "\"";
  }

 private:
  static constexpr char kPayload[] = "the payload of the web package";
  pkgtest::Host h_;
  pkgtest::TempDir dir_;
  bool stream_;
  std::string path_;
  INT32 bodyAt_ = 0;
  Pool* pool_ = nullptr;
  fiFile* out_ = nullptr;
};

// ---------------------------------------------------------------------------
// The player's stream reader: a core instance whose view names a package
// file opens a ".kwc" URL, and the host feeds the web file through the
// core's stream-data operation in pieces. The core's entries catch what is
// raised, so a run finishes; every stream, request, package and pool it
// made must be given back.

class StreamReaderRun : public FaultRun {
 public:
  StreamReaderRun() {
    // The core's composition root, as its library makes it before an
    // instance: the program's own root is the engine's alone.
    CoreModuleAttach(0);
    InstallPlayerConfiguration();
    site_ = TestShellSite::Create();
    CoreCreateInstance(&core_);
    CoreStartBlock b = site_->StartBlock("/nonexistent/main.kwc", "main.kwc", 64, 48);
    core_->vtbl->Start(core_, &b);
    PlayerInstance* p = core_->player;
    view_ = std::make_unique<playertest::ViewOverPackage>(p, playertest::WriteEmptyPackage(dir_),
                                                          "http://example.test/content/main.kwc");
    CoreBindInstance(p);
    url_ = site_->Text("http://example.test/content/scene.kwc");
    static const std::vector<UINT8> bytes = [] {
      pkgtest::TempDir dir;
      const std::string path = dir.Path("scene.kwc");
      pkgtest::Host h;
      Pool* pool = NewPayloadPool(h.mm(), "the payload of the package");
      fiSys* fi = h.fi();
      fiFile* out = fi->Ops()->OpenFile(fi, path.c_str(), fiModeWrite, 0);
      blWebFileArgs args{224, FALSE, FALSE, nullptr};
      blWriteWebFile(out, pool, &args);
      out->vtbl->Release(out);
      pool->vtbl->Release(pool);
      return pkgtest::ReadBytes(dir.HostPath("scene.kwc"));
    }();
    // The host's readers are made here: their memory is not the core's.
    for (size_t at = 0; at <= bytes.size(); at += kPiece) {
      const size_t n = std::min(kPiece, bytes.size() - std::min(at, bytes.size()));
      readers_.push_back(TestShellStream::Create(std::vector<UINT8>(
          bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n))));
    }
  }
  ~StreamReaderRun() override {
    for (TestShellStream* reader : readers_) reader->vtbl->Release(reader);
    view_.reset();
    core_->vtbl->Release(core_);
    CoreBindInstance(nullptr);
    TestShellSite::Destroy(site_);
  }
  spInstance* host() const override { return core_->player; }
  void Run() override {
    PlayerInstance* p = core_->player;
    CoreBindInstance(p);
    site_->requested.clear();
    pkg_ = p->Ops()->OpenUrl(p, url_, nullptr, 0, 0);
    if (!pkg_ || site_->requested.empty()) return;
    const UINT32 word = site_->requested.back();
    for (size_t i = 0; i < readers_.size(); ++i) {
      TestShellStream* reader = readers_[i];
      StreamDataBlock b{};
      b.size = 48;
      b.stream = word;
      b.reader = reader;
      b.length = static_cast<UINT32>(reader->bytes.size());
      b.first = i == 0;
      b.last = i + 1 == readers_.size();
      const INT32 result = core_->vtbl->StreamData(core_, &b);
      if (b.last || result != 0) break;
    }
    core_->vtbl->ReleaseStream(core_, word);  // a host that stops early lets go of the stream
    if (!pkg_->pool) exTHROW(kAnsweredFalse);
    if (pkgtest::Payload(pkg_->pool) != "the payload of the package") exTHROW(exErrFileCorrupt);
  }
  void Finish() override {
    CoreBindInstance(core_->player);
    PlayerDropStartRequests(core_->player);
    // A load that failed on the way may still have made the package: the
    // document holds it by its name.
    if (!pkg_) {
      Document* doc = view_->file->document;
      pkg_ = doc ? doc->Ops()->FindPackageName(doc, "scene") : nullptr;
    }
    if (pkg_) {
      Pool* pool = pkg_->pool;
      pkg_->Ops()->UnloadChunk(pkg_);
      pkg_->Ops()->Detach(pkg_);
      pkg_->vtbl->Release(pkg_);
      // An unloaded pool stays in the table until its file unloads its
      // pools (at its close): let it go as the close would.
      mmSys* mm = core_->player->GetMmSys();
      if (pool && FindLiveBlock(mm->heap, pool) && pool->refCount == 1) pool->vtbl->Release(pool);
    }
  }

 private:
  pkgtest::TempDir dir_;
  TestShellSite* site_ = nullptr;
  CoreInstance* core_ = nullptr;
  std::unique_ptr<playertest::ViewOverPackage> view_;
  const CHAR* url_ = nullptr;
  std::vector<TestShellStream*> readers_;
  Package* pkg_ = nullptr;
  static constexpr size_t kPiece = 700;
};

// ---------------------------------------------------------------------------
// Text files, typed Properties, symbol tables and a script compile, in a
// host with every service and the authoring classes.

std::string EngineFile(pkgtest::TempDir& dir, const char* name) { return dir.Path(name); }

// Writes a text property file (a header and a block of values) and reads it
// back, comparing every value.
class TextFileRun : public FaultRun {
 public:
  TextFileRun() : path_(EngineFile(dir_, "values.mdl")) {}
  spInstance* host() const override { return h_.host(); }
  void Run() override {
    INT32 values[96];
    for (INT32 i = 0; i < 96; ++i) values[i] = 7 * i - 100;
    const std::string text(200, 'w');
    out_.emplace(h_.host());
    trStruct* s = &*out_;
    out_->OpenWrite(path_.c_str(), FourCC(".mdl"));
    trStruct::WriteFileHeader(s, "Geometry", 201);
    s->vtbl->BeginBlock(s, "Geometry", "Cube");
    s->vtbl->WriteName(s, "values");
    s->vtbl->BeginList(s);
    trStruct::WriteInts(s, values, 96);
    s->vtbl->EndList(s);
    s->vtbl->EndStatement(s);
    s->vtbl->WriteName(s, "text");
    s->vtbl->WriteString(s, text.c_str());
    s->vtbl->EndStatement(s);
    s->vtbl->EndBlock(s);
    out_->Close();  // a failed flush or close raises 6
    out_.reset();

    in_.emplace(h_.host());
    s = &*in_;
    in_->OpenRead(path_.c_str());
    if (!trStruct::CheckFileHeader(s, "Geometry", 200, 202)) exTHROW(exErrFileCorrupt);
    CHAR name[256];
    s->vtbl->ReadBlockBegin(s, "Geometry", name, sizeof name);
    s->vtbl->ExpectName(s, "values");
    s->vtbl->ExpectListBegin(s);
    for (INT32 i = 0; i < 96; ++i) {
      INT32 v = 0;
      s->vtbl->ReadInt(s, &v, TRUE);
      if (v != values[i]) exTHROW(exErrFileCorrupt);
    }
    s->vtbl->ExpectListEnd(s);
    s->vtbl->ExpectStatementEnd(s);
    s->vtbl->ExpectName(s, "text");
    s->vtbl->ReadString(s, name, sizeof name);
    if (text != name) exTHROW(exErrFileCorrupt);
    s->vtbl->ExpectStatementEnd(s);
    s->vtbl->ReadBlockEnd(s);
  }
  void Finish() override {
    out_.reset();
    in_.reset();
  }

 private:
  pkgtest::Host h_;
  pkgtest::TempDir dir_;
  std::string path_;
  std::optional<trText> out_, in_;
};

// Writes the typed Properties of an object holding every value form to a
// file and reads them into a fresh object.
class TypedPropertiesRun : public FaultRun {
 public:
  TypedPropertiesRun()
      : path_(EngineFile(dir_, "typed.txt")),
        builder_(h_.host()->pool, scLocSystem),
        t_(BuildTypedTestTypes(builder_)) {
    types_ = TypeModel::Create(h_.host()->pool, scLocSystem, nullptr);
    pool_ = h_.mm()->vtbl->NewPool(h_.mm());
    pool_->vtbl->AddRef(pool_);
    spClass* cls = SampleClass();
    sample_ = reinterpret_cast<TypedSample*>(cls->vtbl->New(cls, pool_));
    sample_->count = 123456789;
    sample_->ratio = -1.5e-3f;
    std::strcpy(sample_->name, "ident");
    std::strcpy(sample_->file, "K:\\maps\\stone.png");
    StrTable* strings = StrTableOfPool(pool_);
    strings = strings->Ops()->Add(strings, std::string(300, 'q').c_str(), &sample_->label);
    strings->Ops()->Add(strings, "K:\\sounds\\rain.wav", &sample_->path);
    uArray* a = NewArray(uArrayClassDesc(), pool_, 1, 4, 0);
    for (INT32 v : {5, -5, 0, 9}) a = a->Ops()->AddElems(a, &v, 1, nullptr);
    sample_->values = a;
    spClass* refs = spObjRefTableClassDesc();
    refs->vtbl->New(refs, pool_);
    spObjRefTable* table = ObjRefTableOfPool(pool_);
    sample_->target = table->Ops()->NewRefEx(table, reinterpret_cast<spHandle*>(sample_), "Sun", "Light", 0,
                                             "web:lights.kep");
  }
  ~TypedPropertiesRun() override {
    types_->Release();
    pool_->vtbl->Release(pool_);
    pool_->vtbl->Release(pool_);
  }
  spInstance* host() const override { return h_.host(); }
  void Run() override {
    out_.emplace(h_.host());
    out_->OpenWrite(path_.c_str(), 0);
    WriteObjectProperties(reinterpret_cast<spHandle*>(sample_), &*out_, types_);
    out_->Close();  // a failed flush or close raises 6
    out_.reset();
    spClass* cls = SampleClass();
    back_ = reinterpret_cast<TypedSample*>(cls->vtbl->New(cls, pool_));
    in_.emplace(h_.host());
    in_->OpenRead(path_.c_str());
    ReadObjectProperties(reinterpret_cast<spHandle*>(back_), pool_, &*in_, types_);
    if (back_->count != sample_->count || std::strcmp(back_->name, "ident") != 0) exTHROW(exErrFileCorrupt);
  }
  void Finish() override {
    out_.reset();
    in_.reset();
    if (back_) {
      // The class made here has no layout: its release leaves the array.
      if (uArray* values = back_->values) values->vtbl->Release(values);
      spHandle* back = reinterpret_cast<spHandle*>(back_);
      back->vtbl->Release(back);
    }
  }

 private:
  static spClass* SampleClass() {
    static spClass* cls =
        spClass::Create(spHandle::Methods(), "TypedSample", "", sizeof(TypedSample), nullptr);
    return cls;
  }

  pkgtest::Host h_;
  pkgtest::TempDir dir_;
  std::string path_;
  SymbolBuilder builder_;
  TypedTestTypes t_;
  TypeModel* types_ = nullptr;
  Pool* pool_ = nullptr;
  TypedSample* sample_ = nullptr;
  TypedSample* back_ = nullptr;
  std::optional<trText> out_, in_;
};

// Loads the engine's System declarations (the program's 'SymT' and 'strT'
// chunks) into a new pool's symbol table.
class SymbolTableRun : public FaultRun {
 public:
  spInstance* host() const override { return h_.host(); }
  void Run() override {
    pool_ = h_.mm()->vtbl->NewPool(h_.mm());
    pool_->vtbl->AddRef(pool_);
    if (!LoadTypeSymbols(pool_)) exTHROW(kAnsweredFalse);
  }
  void Finish() override {
    if (!pool_) return;
    pool_->vtbl->Release(pool_);
    pool_->vtbl->Release(pool_);
  }

 private:
  pkgtest::Host h_;
  Pool* pool_ = nullptr;
};

// Compiles a script as kscc does: the System declarations in the host's
// pool, the source into a fresh pool whose Script keeps the classes. A
// compile reports an engine error as "Error <code> in <file>" and answers
// FALSE; the run raises that code.
class CompileRun : public FaultRun {
 public:
  CompileRun() : path_(EngineFile(dir_, "spin.ksc")) {
    pkgtest::WriteBytes(dir_.HostPath("spin.ksc"), SourceBytes());
    const INT32 code = RaisedCode([&] { LoadTypeSymbols(h_.host()->pool); });
    EXPECT_EQ(code, exErrNone);
    classes_ = Classes();
  }
  spInstance* host() const override { return h_.host(); }
  void Run() override {
    pool_ = h_.mm()->vtbl->NewPool(h_.mm());
    pool_->vtbl->AddRef(pool_);
    StrTableOfPool(pool_);
    spClass* scriptClass = ScriptClass();
    script_ = static_cast<Script*>(scriptClass->vtbl->New(scriptClass, pool_));
    if (CompileScriptSource({pool_, "script", script_, nullptr}, path_.c_str(), scLocLocal, nullptr)) return;
    const std::string text = out_.Text();
    const size_t at = text.find("Error ");
    exTHROW(at == std::string::npos ? kAnsweredFalse : std::atoi(text.c_str() + at + 6));
  }
  // The compile's classes go with its Script, whether it compiled or not.
  std::string CheckAfter(INT32) override {
    const INT32 now = Classes();
    return now == classes_ ? "" : std::to_string(now - classes_) + " classes more are registered";
  }
  void Finish() override {
    if (script_) script_->vtbl->Release(script_);
    if (pool_) {
      pool_->vtbl->Release(pool_);
      pool_->vtbl->Release(pool_);
    }
  }

 private:
  // A class per case of the machine's run tests, and two classes whose Init
  // and Dispose are scripted, one over the other.
  static std::vector<UINT8> SourceBytes() {
    std::string text;
    INT32 n = 0;
    for (const ScriptRunCase& c : kScriptRunCases)
      text += "class R" + std::to_string(n++) + " : Object {\n  " + c.members + "\n  " + c.type +
              " f() {\n    " + c.body + "\n  }\n}\n";
    text +=
        "class A : Object {\n  int32 n;\n  void Init() { n = 5; }\n  int32 Get() { return n; }\n}\n"
        "class B : A {\n  int32 m;\n  void Init() { m = Get() + 1; }\n  void Dispose() { m = 0; }\n}\n";
    return std::vector<UINT8>(text.begin(), text.end());
  }

  INT32 Classes() const {
    spClassTable* t = h_.host()->GetSpClassTable();
    INT32 n = 0;
    for (INT32 i = 1; i < t->count; ++i)
      if (t->elems.get()[i].get()) ++n;
    return n;
  }

  HostOutputRecorder out_;
  pkgtest::Host h_;
  pkgtest::TempDir dir_;
  std::string path_;
  Pool* pool_ = nullptr;
  Script* script_ = nullptr;
  INT32 classes_ = 0;
};

// ---------------------------------------------------------------------------
// Pictures of each format (the seed pictures: our writers' files and ones of
// other writers, run-length and top-down rows among them): the file's kind,
// its information, its palette when it has one, and its pixels.

class PictureRun : public FaultRun {
 public:
  explicit PictureRun(const std::string& file) : path_(platform::EnginePath(file.c_str())) {}
  spInstance* host() const override { return h_.host(); }
  void Run() override {
    INT32 depth = 0, w = 0, h = 0;
    if (!IsPictureFile(h_.host(), path_.c_str())) exTHROW(kAnsweredFalse);
    if (!GetPictureFileInfo(h_.host(), path_.c_str(), &depth, &w, &h)) exTHROW(kAnsweredFalse);
    if (depth <= 8) {
      PicturePalette palette;
      if (!ReadIndexedPictureFile(h_.host(), path_.c_str(), &palette)) exTHROW(kAnsweredFalse);
    }
    std::vector<UINT32> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    std::vector<CHAR> comment(kPictCommentBytes);
    if (!ReadPictureFile(h_.host(), path_.c_str(), pixels.data(), w, h, w * 4, comment.data()))
      exTHROW(kAnsweredFalse);
  }

 private:
  pkgtest::Host h_;
  std::string path_;
};

// A sound file read by LoadSoundFile (each reader is tried in turn until
// one takes it), its block freed after.
class SoundFileRun : public FaultRun {
 public:
  explicit SoundFileRun(const std::string& file) : path_(platform::EnginePath(file.c_str())) {}
  spInstance* host() const override { return h_.host(); }
  void Run() override {
    sound_ = LoadSoundFile(h_.host(), path_.c_str());
    if (!sound_) exTHROW(kAnsweredFalse);
  }
  void Finish() override {
    if (!sound_) return;
    Pool* pool = BlockHeader(sound_)->pool;
    pool->vtbl->ReleaseBlock(pool, sound_);
  }

 private:
  pkgtest::Host h_;
  std::string path_;
  WaveData* sound_ = nullptr;
};

// ---------------------------------------------------------------------------
// Pool images of every kind of stored data the seed programs write (and the
// checked-in samples), loaded whole into a host with the authoring classes.

class PoolFileRun : public FaultRun {
 public:
  explicit PoolFileRun(const std::string& file) : bytes_(pkgtest::ReadBytes(file)) {}
  spInstance* host() const override { return h_.host(); }
  void Run() override {
    ByteStream in(bytes_);
    pool_ = h_.mm()->vtbl->LoadPool(h_.mm(), &in, nullptr, static_cast<UINT32>(bytes_.size()), nullptr);
    if (!pool_) exTHROW(kAnsweredFalse);
  }
  void Finish() override {
    if (pool_) pool_->vtbl->Release(pool_);
  }

 private:
  PoolHost h_;
  std::vector<UINT8> bytes_;
  Pool* pool_ = nullptr;
};

// A MIDI file loaded as a song of a pool, then its events read through.
class MidiRun : public FaultRun {
 public:
  MidiRun() : path_(EngineFile(dir_, "song.mid")) {
    const MidiBytes song =
        MidiFile(1, 96,
                 {WithEnd({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}),
                  WithEnd({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0x90, 64, 90, 0x30, 0x80, 64, 0})});
    pkgtest::WriteBytes(dir_.HostPath("song.mid"), std::vector<UINT8>(song.begin(), song.end()));
    pool_ = h_.mm()->vtbl->NewPool(h_.mm());
    pool_->vtbl->AddRef(pool_);
  }
  ~MidiRun() override {
    pool_->vtbl->Release(pool_);
    pool_->vtbl->Release(pool_);
  }
  spInstance* host() const override { return h_.host(); }
  void Run() override {
    midiSvc* midi = h_.host()->GetMidi();
    song_ = midi->Ops()->LoadSong(midi, pool_, path_.c_str());
    if (!song_) exTHROW(kAnsweredFalse);
    MidiFileReader r{};
    if (!MidiFileReader::Open(&r, static_cast<UINT8*>(song_))) exTHROW(exErrFileCorrupt);
    UINT8 data[64];
    MidiEvent e{};
    e.buffer = data;
    e.capacity = sizeof data;
    INT32 events = 0;
    while (MidiFileReader::NextEvent(&r, &e) && events < 100) ++events;
    MidiFileReader::Close(&r);
    if (events < 4) exTHROW(exErrFileCorrupt);
  }
  void Finish() override {
    if (!song_) return;
    midiSvc* midi = h_.host()->GetMidi();
    midi->Ops()->FreeSong(midi, song_);
  }

 private:
  pkgtest::Host h_;
  pkgtest::TempDir dir_;
  std::string path_;
  Pool* pool_ = nullptr;
  void* song_ = nullptr;
};

// ---------------------------------------------------------------------------
// A world package: a package file whose document names a package of one
// chunk holding a World, geometries (a Poly among them) and materials. The
// run opens the file, loads the package's chunk, starts the world (the
// geometries attach to it) and steps it through one frame's phases.

constexpr const char* kWorldModels[] = {"A", "B", "C"};

struct WorldPackage {
  std::vector<UINT8> bytes;
  UINT32 chunk = 0;
};

const WorldPackage& WorldPackageBytes() {
  static const WorldPackage made = [] {
    WorldPackage w;
    pkgtest::TempDir dir;
    const std::string path = dir.Path("world.kep");
    pkgtest::Host h;
    Document* doc = nullptr;
    Pool* dirPool = h.NewDirectoryPool(&doc);
    KepFile* kep = h.oft()->Ops()->CreatePackage(h.oft(), path.c_str(), dirPool);
    kep->document = doc;
    auto* pkg = static_cast<Package*>(PackageClass()->vtbl->New(PackageClass(), dirPool));
    pkg->Ops()->Attach(pkg, doc);
    Pool* pool = KepFile::NewPool(kep);
    auto add = [&](spClass* cls, const char* name) {
      auto* o = static_cast<Object*>(cls->vtbl->New(cls, pool));
      o->Ops()->SetName(o, name);
      pool->root2 = pool->root2->Ops()->AddModel(pool->root2, o);
      return o;
    };
    StrTableOfPool(pool);
    spClass* models = ModelArrayClassDesc();
    models->vtbl->New(models, pool);
    add(WorldClass(), "World");
    add(PolyClass(), kWorldModels[0]);
    add(GeometryClass(), kWorldModels[1]);
    add(GeometryClass(), kWorldModels[2]);
    add(MaterialClass(), "Background");
    add(MaterialClass(), "Other");
    w.chunk = KepFile::AddChunk(kep, pool);
    pkg->SetChunk(w.chunk);
    KepFile::WriteHeader(kep);
    KepFile::Close(kep);
    w.bytes = pkgtest::ReadBytes(dir.HostPath("world.kep"));
    return w;
  }();
  return made;
}

class WorldRun : public FaultRun {
 public:
  WorldRun() : path_(dir_.Path("world.kep")) {
    pkgtest::WriteBytes(dir_.HostPath("world.kep"), WorldPackageBytes().bytes);
  }
  spInstance* host() const override { return h_.host(); }
  void Run() override {
    kep_ = h_.oft()->Ops()->ReadPackageHeader(h_.oft(), path_.c_str(), nullptr, 0, TRUE);
    Document* doc = kep_->document;
    pkg_ = doc ? doc->Ops()->FindPackage(doc, WorldPackageBytes().chunk) : nullptr;
    if (!pkg_) exTHROW(exErrFileCorrupt);
    if (!pkg_->Ops()->LoadChunk(pkg_)) exTHROW(kAnsweredFalse);
    auto* world = static_cast<World*>(pkg_->Ops()->FindModel(pkg_, WorldClass(), "World"));
    if (!world) exTHROW(exErrFileCorrupt);
    for (INT32 phase : {wpStart, wpPreUpdate, wpPreRender, wpPostRender}) world->Ops()->DoPhase(world, phase);
    for (const char* name : kWorldModels) {
      auto* o = static_cast<Object*>(pkg_->Ops()->FindModel(pkg_, GeometryClass(), name));
      if (!o || o->GetParent() != world) exTHROW(exErrFileCorrupt);
    }
    world->Ops()->DoPhase(world, wpStop);
  }
  void Finish() override {
    if (pkg_ && pkg_->GetPool()) pkg_->Ops()->UnloadChunk(pkg_);
    if (kep_) KepFile::Close(kep_);
  }

 private:
  pkgtest::Host h_;
  pkgtest::TempDir dir_;
  std::string path_;
  KepFile* kep_ = nullptr;
  Package* pkg_ = nullptr;
};

// ---------------------------------------------------------------------------
// The content cache: entries created, looked up, removed and evicted in a
// folder of its own. Whatever failed, the index on disk is whole (or
// absent) and every data file in the folder is one it names.

class CacheRun : public FaultRun {
 public:
  CacheRun() : folder_(dir_.Path("cache")) { std::filesystem::create_directories(dir_.HostPath("cache")); }
  spInstance* host() const override { return h_.host(); }
  void Run() override {
    void* out = nullptr;
    if (CreateFiCache(h_.host(), &out) != 0 || !out) exTHROW(kAnsweredFalse);
    cache_ = static_cast<fiCache*>(out);
    const fiCacheMethods* ops = cache_->Ops();
    if (!ops->AttachFolder(cache_, folder_.c_str())) exTHROW(kAnsweredFalse);
    for (const char* key :
         {"http://example.test/a.kwc", "http://example.test/b.kwc", "http://example.test/c.kwc"}) {
      fiFile* f = ops->CreateEntry(cache_, key);
      if (!f) exTHROW(kAnsweredFalse);
      f->vtbl->Write(f, key, 24, nullptr);
      if (!ops->CloseEntry(cache_, f, TRUE)) exTHROW(kAnsweredFalse);
    }
    // Each operation reports a failed save by its result; RemoveEntry
    // answers 0 either way, and its failed save leaves the index on disk as
    // it was.
    CHAR path[256];
    if (!ops->FindEntry(cache_, "http://example.test/a.kwc", path) || !ops->UnlockEntry(cache_, path))
      exTHROW(kAnsweredFalse);
    if (!ops->FindEntry(cache_, "http://example.test/b.kwc", path)) exTHROW(kAnsweredFalse);
    const std::filesystem::path index = dir_.HostPath("cache") / "cache.dir";
    const std::vector<UINT8> before = pkgtest::ReadBytes(index);
    ops->RemoveEntry(cache_, path);
    if (pkgtest::ReadBytes(index) == before) exTHROW(kAnsweredFalse);
    if (!ops->SetLimit(cache_, 30)) exTHROW(kAnsweredFalse);  // room for one entry: the oldest go
  }
  void Finish() override {
    if (cache_) cache_->vtbl->Release(cache_);
    cache_ = nullptr;
  }
  std::string CheckAfter(INT32) override {
    const std::filesystem::path folder = dir_.HostPath("cache");
    std::string index;
    if (std::filesystem::exists(folder / "cache.dir")) {
      const std::vector<UINT8> bytes = pkgtest::ReadBytes((folder / "cache.dir").string());
      if (const char* fault = CacheIndexFault(bytes.data(), static_cast<int64_t>(bytes.size())))
        return std::string("the index on disk is damaged: ") + fault;
      index.assign(bytes.begin(), bytes.end());
    }
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name == "cache.dir") continue;
      if (name.size() < 4 || name.substr(name.size() - 4) != ".kwc") return "a stray file " + name;
      if (index.find(name + std::string(1, '\0')) == std::string::npos)
        return "an orphaned data file " + name;
    }
    return {};
  }

 private:
  pkgtest::Host h_;
  pkgtest::TempDir dir_;
  std::string folder_;
  fiCache* cache_ = nullptr;
};

// ---------------------------------------------------------------------------

std::string Seed(const char* file) { return std::string(KEMRA_SEED_DATA) + "/" + file; }
std::string Source(const char* file) { return std::string(KEMRA_SOURCE_DATA) + "/" + file; }

template <class R, class... A>
std::function<std::unique_ptr<FaultRun>()> Make(A... a) {
  return [=] { return std::make_unique<R>(a...); };
}

// The scenarios; `needs` names a file a seed program writes (the scenario
// is skipped while it is missing).
const std::vector<FaultScenario>& Scenarios() {
  static const std::vector<FaultScenario> all = [] {
    std::vector<FaultScenario> t = {
        {"pool image, header first", Make<PoolImageRun>(true), {}},
        {"pool image, whole", Make<PoolImageRun>(false), {}},
        {"package, chunks at once", Make<PackageLoadRun>(), {}},
        {"package, chunks on the worker", Make<PackageWorkerRun>(), {}},
        {"package, save and commit", Make<PackageSaveRun>(), {}},
        {"web package writer", Make<WebWriterRun>(false), {}},
        {"stream file writer", Make<WebWriterRun>(true), {}},
        {"player stream reader, web package", Make<StreamReaderRun>(), {}},
        {"content cache, entries made, found, removed and evicted", Make<CacheRun>(), {}},
        {"text property file, write and read", Make<TextFileRun>(), {}},
        {"typed Properties, write and read", Make<TypedPropertiesRun>(), {}},
        {"SymT table (System declarations)", Make<SymbolTableRun>(), {}},
        {"kscc compile", Make<CompileRun>(), {}},
        {"MIDI file", Make<MidiRun>(), {}},
        {"world package, one frame", Make<WorldRun>(), {}},
        {"pool file core/sample.pool", Make<PoolFileRun>(Source("core/sample.pool")), {}},
        {"pool file scene/cxky.pool", Make<PoolFileRun>(Source("scene/cxky.pool")), {}},
    };
    for (const char* file :
         {"tone16_stereo.wav", "tone8_mono.aiff", "mpeg1_l3_44k_stereo.mp3", "video_pcm.avi"})
      t.push_back({std::string("sound file ") + file,
                   Make<SoundFileRun>(Source((std::string("sound/") + file).c_str())),
                   {}});
    for (const char* file :
         {"poly/polymesh.pool", "poly/poly_extended.pool", "camlight/camlight.pool", "camlight/skinning.pool",
          "material/material_mixed.pool", "particles/particles.pool", "sound/sounds.pool",
          "sound/soundtrack.pool", "texture/maps.pool", "wing/wing_cube.pool", "script/kscc_spin.pool"})
      t.push_back({std::string("pool file ") + file, Make<PoolFileRun>(Seed(file)), Seed(file)});
    for (const char* file :
         {"bmp8.bmp", "bmp24.bmp", "bmp24_topdown.bmp", "bmp32.bmp", "tga32.tga", "tga24_rle.tga",
          "tga32_rle_topdown.tga", "engine.jpg", "libjpeg.jpg", "pict32.pic"}) {
      const std::string path = Seed("picture/seeds/") + file;
      t.push_back({std::string("picture ") + file, Make<PictureRun>(path), path});
    }
    return t;
  }();
  return all;
}

class FaultsTest : public testing::TestWithParam<FaultScenario> {};

TEST_P(FaultsTest, EveryFailedRequestKeepsThePromises) {
  if (!GetParam().needs.empty() && !std::filesystem::exists(GetParam().needs))
    GTEST_SKIP() << GetParam().needs << " is missing: the seed programs write it";
  const FaultReport report = DriveFaults(GetParam(), kBound);
  EXPECT_GT(report.requests, 0);
  for (const std::string& f : report.faults) ADD_FAILURE() << f;
}

std::string ScenarioName(const testing::TestParamInfo<FaultScenario>& info) {
  std::string name;
  for (char c : info.param.name)
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultsTest, testing::ValuesIn(Scenarios()), ScenarioName);

}  // namespace

namespace {

// More requests than the bound: the points run are spread evenly over all of
// them, the first and the last among them, each once.
TEST(FaultDriverTest, PointsAreSampledEvenlyAboveTheBound) {
  EXPECT_EQ(faultdrv::Points(3, 1500), (std::vector<int64_t>{1, 2, 3}));
  const std::vector<int64_t> sampled = faultdrv::Points(10000, 1500);
  ASSERT_EQ(sampled.size(), 1500u);
  EXPECT_EQ(sampled.front(), 1);
  EXPECT_EQ(sampled.back(), 10000);
  for (size_t i = 1; i < sampled.size(); ++i) {
    EXPECT_GT(sampled[i], sampled[i - 1]);
    EXPECT_LE(sampled[i] - sampled[i - 1], 7);
  }
}

}  // namespace
