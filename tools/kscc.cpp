// kscc: the script compiler's front end. Two fixed command lines:
//
//   kscc --system system.sym OUTDIR
//       compiles the engine's declaration files as the System table and
//       writes OUTDIR/system.sm2 (the symbol table), OUTDIR/system.ifo
//       (the class layout records) and OUTDIR/system.ptc (the class each
//       pointer field names; core/kernel/spPointerClasses.h);
//   kscc [-s system.sm2] [-o OUT] SOURCE
//       compiles a script against the System table the program carries as
//       its "SYM2" resource (or the one given) and saves the compiled
//       pool to OUT, for kdump.
//
// The compile's messages go to standard output in their own forms; the exit
// code is 0 on success and 1 on any error. kscc needs no 'Info' resource:
// the build runs it before the engine's records exist, and a System compile
// builds every class's record from the declarations it has just read.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spPointerClasses.h"
#include "core/objects/StrTable.h"
#include "engine/EngineConfiguration.h"
#include "generic/ProgramInfo.h"
#include "platform/LowThread.h"
#include "platform/Paths.h"
#include "script/LoadTypeSymbols.h"
#include "script/Script.h"
#include "script/ScriptCompile.h"
#include "script/TypeModel.h"
#include "script/scSymbol.h"

namespace {

// Every message text goes to standard output; a text that reports an error
// ("error: file(line) text", "error : could not write ...", "Error %d in
// ...") makes the run fail even where the compile itself stands.
struct KsccOutput {
  bool failed = false;
};

void KsccPrint(spInstance*, const CHAR* text, void* user) {
  std::fputs(text, stdout);
  if (std::strncmp(text, "error", 5) == 0 || std::strncmp(text, "Error", 5) == 0 ||
      std::strncmp(text, "Unable", 6) == 0)
    static_cast<KsccOutput*>(user)->failed = true;
}

// A path of the command line as the engine names it, made absolute first:
// the System compile moves the engine's current folder to OUTDIR.
std::string KsccEnginePath(const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  return platform::EnginePath(absolute.empty() ? path.c_str() : absolute.c_str());
}

constexpr const char* kKsccUsage =
    "usage: kscc --system system.sym OUTDIR\n"
    "       kscc [-s system.sm2] [-o OUT] SOURCE\n"
    "       kscc --help | -h | --version\n";

int KsccUsage() {
  std::fputs(kKsccUsage, stdout);
  return 1;
}

// Runs body inside an error frame; an engine error that escapes the compile
// is reported as the compile reports one, and fails the run.
template <class F>
bool KsccGuarded(spInstance* host, const std::string& source, F&& body) {
  bool ok = false;
  exTRY {
    ok = body();
    exPopTry(FALSE);
  }
  exCATCH {
    const INT32 code = exGetErrorCode();
    exPopTry(FALSE);
    OutputPrintf(host, "Error %d in %s\n", code, source.c_str());
    ok = false;
  }
  exEND
  return ok;
}

// Levels of embedded structures and arrays a field may nest (as the class
// table's layout builder allows).
constexpr int kKsccMaxNesting = 64;

// The entries of one field of className at offset: a pointer to a class
// (through any typedef) gives one; an embedded structure or class gives
// those of its own members, an array those of each element. Other pointers
// (void, records, values) give none.
void KsccPointerField(TypeModel* types, const char* className, SymTok declared, UINT32 offset, int depth,
                      std::vector<spPointerClassEntry>* out) {
  if (depth > kKsccMaxNesting) return;
  const SymTok resolved = types->ResolveType(declared);
  switch (types->GetBaseType(declared)) {
    case symPOINTER: {
      const SymTok pointed = types->GetPointedType(resolved);
      if (types->GetBaseType(pointed) != symCLASS) return;
      CHAR name[256] = {};
      types->GetTypeName(types->GetCompoundSymbol(pointed), name, sizeof(name));
      if (name[0]) out->push_back({className, offset, name});
      return;
    }
    case symSTRUCT:
    case symCLASS: {
      const SymTok holder = types->GetCompoundSymbol(resolved);
      SymTok child = holder ? types->GetFirstChild(holder) : 0;
      for (UINT32 steps = types->StepLimit(); child && steps; child = types->GetNextSibling(child), --steps)
        KsccPointerField(types, className, child, offset + types->GetFieldOffset(child), depth + 1, out);
      return;
    }
    case symARRAY: {
      const SymTok element = types->GetElementType(resolved);
      const UINT32 base = types->GetBaseType(element);
      const UINT32 size = types->GetSize(element);
      if (!size || (base != symPOINTER && base != symSTRUCT && base != symCLASS && base != symARRAY)) return;
      for (UINT32 i = 0, count = types->GetSize(resolved) / size; i < count; ++i)
        KsccPointerField(types, className, element, offset + i * size, depth + 1, out);
      return;
    }
    default:
      return;
  }
}

// The pointer-class table of every registered class the System table
// declares (the classes system.ifo has records of), each class's own
// fields only, written to "system.ptc" in outDir.
bool KsccWritePointerClasses(BuilderHost* host, const std::filesystem::path& outDir) {
  TypeModel* types = TypeModel::Create(host->pool, scLocSystem, nullptr);
  if (!types) return false;
  std::vector<spPointerClassEntry> entries;
  spClassTable* classes = host->GetSpClassTable();
  for (INT32 i = 1; classes && i < classes->count; ++i) {
    const spClass* cls = classes->Entry(i);
    if (!cls || !cls->className || cls->byteCode) continue;
    const SymTok type = types->FindTypeByName(cls->className);
    if (!type || types->GetBaseType(type) != symCLASS) continue;
    const SymTok holder = types->GetCompoundSymbol(type);
    SymTok child = holder ? types->GetFirstChild(holder) : 0;
    for (UINT32 steps = types->StepLimit(); child && steps; child = types->GetNextSibling(child), --steps)
      KsccPointerField(types, cls->className, child, types->GetFieldOffset(child), 0, &entries);
  }
  types->Release();
  const std::vector<UINT8> bytes = WritePointerClasses(entries);
  std::ofstream out(outDir / kPointerClassFile, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::printf("error : could not write to %s\n", kPointerClassFile);
    return false;
  }
  std::printf("Resource file %s saved\n", kPointerClassFile);
  return true;
}

// The System compile: the host's own pool holds the new table and is the
// compile's main pool, so its files are written into the engine's current
// folder, which is OUTDIR; the pointer-class table is written there after.
bool KsccCompileSystem(BuilderHost* host, const std::string& source, const std::string& outDir) {
  const std::string path = KsccEnginePath(source);
  std::error_code ignored;
  const std::filesystem::path outPath = std::filesystem::absolute(outDir, ignored);
  fiSys* files = host->GetFiSys();
  if (!files || !files->Ops()->SetCurrentFolder(files, KsccEnginePath(outDir).c_str())) {
    std::printf("error : cannot use the folder %s\n", outDir.c_str());
    return false;
  }
  Pool* hostPool = host->pool;
  return KsccGuarded(host, source, [&] {
    return CompileScriptSource({hostPool, "system", nullptr, nullptr}, path.c_str(), scLocSystem, hostPool) !=
               FALSE &&
           KsccWritePointerClasses(host, outPath);
  });
}

// The System table into the host's pool: from the file given, or from the
// program's "SYM2" resource.
bool KsccLoadSystem(BuilderHost* host, const std::string& symbolFile) {
  Pool* hostPool = host->pool;
  if (symbolFile.empty()) {
    if (LoadTypeSymbols(hostPool)) return true;
    std::printf("error : this program carries no System table; give one with -s\n");
    return false;
  }
  std::ifstream in(symbolFile, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && !in) {
    std::printf("error : could not read %s\n", symbolFile.c_str());
    return false;
  }
  if (!LoadTypeSymbolsFrom(hostPool, bytes.data(), static_cast<UINT32>(bytes.size()))) {
    std::printf("error : %s holds no System table\n", symbolFile.c_str());
    return false;
  }
  return true;
}

// A script compile into a fresh pool whose Script object keeps the compiled
// classes; the pool is then saved to out.
bool KsccCompileScript(BuilderHost* host, const std::string& symbolFile, const std::string& source,
                       const std::string& out) {
  if (!KsccGuarded(host, source, [&] { return KsccLoadSystem(host, symbolFile); })) return false;
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  if (!pool) return false;
  Script* script = nullptr;
  const std::string path = KsccEnginePath(source);
  bool ok = KsccGuarded(host, source, [&] {
    StrTableOfPool(pool);
    spClass* scriptClass = ScriptClass();
    script = static_cast<Script*>(scriptClass->vtbl->New(scriptClass, pool));
    return CompileScriptSource({pool, "script", script, nullptr}, path.c_str(), scLocLocal, nullptr) != FALSE;
  });
  if (ok && !out.empty()) {
    ok = KsccGuarded(host, source, [&] {
      fiSys* files = host->GetFiSys();
      fiFile* stream = files->Ops()->OpenFile(files, KsccEnginePath(out).c_str(), fiModeWrite, 0);
      if (!stream) {
        OutputPrintf(host, "error : could not write to %s\n", out.c_str());
        return false;
      }
      pool->vtbl->WriteToStream(pool, stream, nullptr);
      stream->vtbl->Release(stream);
      return true;
    });
  }
  if (script) script->vtbl->Release(script);
  pool->vtbl->Release(pool);
  return ok;
}

int KsccRun(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool system = false;
  std::string symbolFile, out, source, outDir;
  if (!args.empty() && args[0] == "--system") {
    if (args.size() != 3) return KsccUsage();
    system = true;
    source = args[1];
    outDir = args[2];
  } else {
    size_t i = 0;
    for (; i + 1 < args.size(); i += 2) {
      if (args[i] == "-s")
        symbolFile = args[i + 1];
      else if (args[i] == "-o")
        out = args[i + 1];
      else
        break;
    }
    if (i + 1 != args.size()) return KsccUsage();
    source = args[i];
  }

  BuilderHost* host = OpenBuilderHost(0);
  if (!host) {
    std::printf("error : the compiler's host does not start\n");
    return 1;
  }
  KsccOutput output;
  SetHostOutputHook(&KsccPrint, &output, nullptr, nullptr);
  const bool ok =
      system ? KsccCompileSystem(host, source, outDir) : KsccCompileScript(host, symbolFile, source, out);
  std::fflush(stdout);
  SetHostOutputHook(nullptr, nullptr, nullptr, nullptr);
  CloseBuilderHost(host);
  return ok && !output.failed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerProgramInfo(argc, argv, "kscc", kKsccUsage, kEngineVersion)) return 0;
  InstallEngineConfiguration();  // the tool's composition root: the engine's part alone
  return platform::RunOnLowStack([&] { return KsccRun(argc, argv); });
}
