// testsym2 OUT: compiles the tests' engine declarations (kTestSystemDeclarations)
// as a System symbol table and writes it to OUT as the resource "SYM2"
// holds it: the 'SymT' chunk, then its 'strT' chunk. The core tests' program
// carries the file as its SYM2 resource id 1. Exits 1 when the declarations
// do not compile or OUT cannot be written.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"
#include "script/ParseTree.h"
#include "script/ScriptParser.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"
#include "support/ByteStream.h"
#include "support/TestHost.h"
#include "support/TestScriptModule.h"

namespace {

// The declarations parsed into the host pool's new System table, as a
// System compile reads them; FALSE after any error.
bool CompileDeclarations(spInstance* host, const std::filesystem::path& source) {
  spFactoryTable factories = AuthoringFactoryTable();
  if (!host->InitServices(factories)) return false;
  spClassTable* classes = host->GetSpClassTable();
  classes->Ops()->InitAuthoringClasses(classes);
  Pool* hostPool = host->pool;
  bool ok = false;
  INT32 raised = RaisedCode([&] {
    TypeModel* system = TypeModel::Create(hostPool, scLocSystem, nullptr);
    SourceReader* reader = SourceReader::New(hostPool);
    reader->model = system;
    ParseTree* tree = ParseTree::New(system, reader);
    reader->tree = tree;
    system->tree = tree;
    if (reader->OpenSource(platform::EnginePath(source.c_str()).c_str())) {
      system->BeginPackage("system");
      ScriptParser parser(ScriptParser::kCompileDepth);
      ok = parser.ParseScript(reader) == 0 && reader->errorCount == 0;
      system->EndPackage(TRUE);
    }
    ParseTree::Delete(tree);
    SourceReader::Delete(reader);
    system->Release();
  });
  return ok && raised == 0;
}

int WriteTable(const char* out) {
  const std::filesystem::path target(out);
  std::error_code ignored;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ignored);
  const std::filesystem::path source = target.string() + ".sym";
  std::ofstream(source, std::ios::binary | std::ios::trunc) << kTestSystemDeclarations;

  TestHost testHost;
  spInstance* host = testHost.host();
  bool ok = CompileDeclarations(host, source);
  std::filesystem::remove(source, ignored);
  scSymbol* table = ok ? PoolSymbolTable(host->pool) : nullptr;
  ByteStream bytes;
  if (!table || !table->Ops()->SerializeToFile(table, &bytes)) {
    std::fprintf(stderr, "testsym2: the declarations do not compile\n");
    return 1;
  }
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.bytes.data()),
             static_cast<std::streamsize>(bytes.bytes.size()));
  if (!file) {
    std::fprintf(stderr, "testsym2: cannot write %s\n", out);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: testsym2 OUT\n");
    return 1;
  }
  return platform::RunOnLowStack([&] { return WriteTable(argv[1]); });
}
