// libFuzzer target for the parser: the fuzz bytes after the first are a
// source, read as a script (a text in memory) when the first byte is even
// and as a declaration file (written to a temporary file) when it is odd.
// It is parsed over the tests' sample System table into a fresh pool with
// its own Local table inside a package, its method bodies go through the
// semantic checks, the last method's body is dumped; a source that checked
// clean is generated: its classes as a compile makes them, and each class's
// methods once more as one nameless image, which the verifier must accept
// (code the generator made from a checked source is sound). Then the
// package is discarded: the table is back at the package's word. A second
// reader then runs the class comment and class header searches over it.
// Nothing may crash, hang or read outside its data, the parse answers 0 or
// 1, and once the pool, the reader and the tree are gone no block of theirs
// is left.
//
// Engine code runs on a low stack: one platform::LowThread, started with
// the first input, makes the host and then runs every input while the
// fuzzer's thread waits.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/text/Scanner.h"
#include "script/ClassImageBuilder.h"
#include "script/ParseTree.h"
#include "script/ScriptParser.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"
#include "script/scVerify.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/ByteStream.h"
#include "tests/support/EngineProbes.h"
#include "tests/support/SymbolBuilder.h"
#include "tests/support/TestHost.h"

namespace {

void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "scriptparse_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

// Made on the runner's thread by the first input: a host whose pool holds
// the sample System table, and the declaration file's paths.
struct Setting {
  spInstance* host;
  std::string linuxPath;   // where a declaration file is written
  std::string enginePath;  // the same file as the engine names it
};

Setting& Set() {
  static Setting* setting = [] {
    auto* s = new Setting;
    s->host = spInstance::Create();
    s->host->Init();
    static SymbolBuilder system(s->host->pool, scLocSystem);
    static SampleSystem sample = BuildSampleSystem(system);
    (void)sample;
    system.Class("Geometry", 0, {});
    // A name of its own per run (the clock's tick), so that parallel jobs differ.
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    s->linuxPath =
        (std::filesystem::temp_directory_path() / ("scriptparse_fuzz_" + std::to_string(tick) + ".sym"))
            .string();
    s->enginePath = "Z:" + s->linuxPath;
    for (char& c : s->enginePath)
      if (c == '/') c = '\\';
    return s;
  }();
  return *setting;
}

// The classes of the open package generated as a compile does (a class
// the host cannot create, such as one over a declared class without a run
// time class, raises: that ends this step), then each class's compiled
// methods as one nameless image for the verifier.
void GenerateAndVerify(TypeModel* model) {
  RaisedCode([&] { model->GenerateClasses(nullptr, "fuzz.ksc"); });
  SymRecord* package = model->GetSymbol(model->openPackage);
  for (SymTok c = package ? package->child : 0; c;) {
    SymClass* cls = model->As<SymClass>(c, scTagClass);
    const SymTok next = model->GetSymbol(c)->next;
    if (cls && cls->numMethods) {
      Bytecode* code = nullptr;
      RaisedCode([&] { code = model->GenerateClass(c, cls->methods); });
      if (code) {
        std::string reason;
        scCodeInfo* info = nullptr;
        if (!scVerifyBytecode(code, BlockHeader(code)->size, info, &reason)) {
          std::fprintf(stderr, "scriptparse_fuzz: generated image refused: %s\n", reason.c_str());
          std::abort();
        }
        code->vtbl->Release(reinterpret_cast<spHandle*>(code));
      }
    }
    c = next;
  }
}

void RunOne(const uint8_t* data, size_t size) {
  Setting& s = Set();
  spInstance* host = s.host;
  const bool declarations = size > 0 && (data[0] & 1);
  const CHAR* text = size > 1 ? reinterpret_cast<const CHAR*>(data + 1) : "";
  const size_t length = size > 1 ? size - 1 : 0;
  const INT32 scannerTexts = LiveBlocksTagged(host->GetMmSys(), kScanTextTag);

  // The source, zero-terminated, in low memory or in the file.
  CHAR* memory = nullptr;
  UINT32 id = 0;
  std::string name;
  if (declarations) {
    std::ofstream(s.linuxPath, std::ios::binary | std::ios::trunc)
        .write(text, static_cast<std::streamsize>(length));
    name = s.enginePath;
  } else {
    memory = static_cast<CHAR*>(platform::LowAlloc(length + 1));
    std::memcpy(memory, text, length);
    memory[length] = 0;
    id = Scanner::RegisterText(memory);
    name = "#" + std::to_string(id);
  }

  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  RaisedCode([&] {
    StrTableOfPool(pool);
    TypeModel* model = TypeModel::Create(pool, scLocLocal, nullptr);
    SourceReader* reader = SourceReader::New(pool);
    ParseTree* tree = ParseTree::New(model, reader);
    reader->model = model;
    reader->tree = tree;
    model->tree = tree;
    const SymTok package = model->BeginPackage("fuzz");
    if (package && reader->OpenSource(name.c_str())) {
      ScriptParser parser(ScriptParser::kCompileDepth);
      INT32 result = parser.ParseScript(reader);
      Check(result == 0 || result == 1);
      // The semantic pass over what parsed: the classes' methods, and a
      // method outside any class as a chain.
      model->CheckMethodBodies();
      SymRecord* last = model->GetSymbol(reader->lastMethod);
      if (last && !model->As<SymClass>(last->parent, scTagClass))
        model->CheckMethodBodies(reader->lastMethod);
      SymMethod* method = model->As<SymMethod>(reader->lastMethod, scTagMethod);
      if (method && method->body) {
        ByteStream out;
        tree->Dump(WordNode(method->body), &out);
      }
      if (result == 0 && reader->errorCount == 0 && tree->errorCount == 0) GenerateAndVerify(model);
    }
    if (package) {
      model->EndPackage(FALSE);
      scSymbol* table = model->GetTable(scLocLocal);
      Check(table && table->index == SymWordOf(package));
      Check(!model->FindPackage(model->FindName("fuzz")));
    }
    ParseTree::Delete(tree);
    SourceReader::Delete(reader);
    model->Release();
  });
  // The reader's searches over the same source, in documentation mode: the
  // class comment, then the class header (which reads on from there).
  RaisedCode([&] {
    SourceReader* reader = SourceReader::New(pool);
    reader->SetDocMode(TRUE);
    if (reader->OpenSource(name.c_str())) {
      const CHAR* comment = reader->GetClassComment(nullptr);
      if (comment) Check(std::strlen(comment) < (1u << 24));
      CHAR className[kScanBufferSize];
      CHAR superName[kScanBufferSize];
      if (reader->FindClassHeader(className, superName)) Check(className[0] && superName[0]);
    }
    SourceReader::Delete(reader);
  });
  pool->vtbl->Release(pool);
  Check(LiveBlocksTagged(mm, kParseNodeTag) == 0);
  Check(LiveBlocksTagged(mm, kScanTextTag) == scannerTexts);
  if (declarations) {
    std::error_code ignored;
    std::filesystem::remove(s.linuxPath, ignored);
  }
  if (id) Scanner::UnregisterText(id);
  platform::LowFree(memory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Runner().Run([&] { RunOne(data, size); });
  return 0;
}
