// The compile driver: one compile from opening the source to cleaning up,
// with the System compile's layout and symbol files and the type reference
// pages.
#include "script/ScriptCompile.h"

#include <cstdio>
#include <cstring>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/text/Scanner.h"
#include "platform/LowMemory.h"
#include "script/ParseTree.h"
#include "script/Script.h"
#include "script/ScriptParser.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"
#include "script/scSymbol.h"

namespace {

constexpr const CHAR* kCompileSymbolFile = "system.sm2";
constexpr const CHAR* kCompileFileFormatMark = "//FileFormat";
constexpr INT32 kCompileFirstLineBytes = 256;

// The file name part of a path: what follows the last '\', '/' or ':'.
const CHAR* CompileFileNamePart(const CHAR* path) {
  const CHAR* part = path;
  for (const CHAR* c = path; *c; ++c)
    if (*c == '\\' || *c == '/' || *c == ':') part = c + 1;
  return part;
}

// Whether the source's first line (at most 256 characters) begins with
// "//FileFormat". A source that cannot be read has no such line.
BOOL CompileFirstLineIsFileFormat(spInstance* host, const CHAR* filename) {
  Scanner* scanner = platform::LowNew<Scanner>();
  if (!scanner) return FALSE;
  CHAR line[kCompileFirstLineBytes + 1] = {};
  if (scanner->Open(host, filename)) {
    for (INT32 n = 0; n < kCompileFirstLineBytes; ++n) {
      const CHAR c = scanner->ReadByte();
      if (!c || c == '\n' || c == '\r') break;
      line[n] = c;
    }
    scanner->Close();
  }
  platform::LowDelete(scanner);
  return std::strncmp(line, kCompileFileFormatMark, std::strlen(kCompileFileFormatMark)) == 0 ? TRUE : FALSE;
}

// Releases a chain of images, first to last.
void CompileReleaseChain(Bytecode* code) {
  while (code) {
    Bytecode* next = code->nextCode;
    code->vtbl->Release(reinterpret_cast<spHandle*>(code));
    code = next;
  }
}

// The System compile's files: every class's layout built anew from the
// model and written to "system.ifo"; the symbol table of mainPool written
// to "system.sm2". Failures to write are reported; the compile stands.
void CompileWriteSystemFiles(spInstance* host, TypeModel* model, Pool* mainPool) {
  spClassTable* classes = host->GetSpClassTable();
  // The layouts live as long as the classes do: in mainPool, or, when the
  // compile has none, in the host's pool with the System table.
  Pool* layoutPool = mainPool ? mainPool : host->pool.get();
  classes->Ops()->BuildClassLayouts(classes, model, layoutPool, TRUE);
  if (classes->Ops()->WriteClassLayouts(classes, kClassLayoutFile))
    OutputPrintf(host, "Resource file system.ifo saved\n");
  else
    OutputPrintf(host, "error : could not write to system.ifo\n");

  scSymbol* table = mainPool ? PoolSymbolTable(mainPool) : nullptr;
  if (!table) return;
  fiSys* files = host->GetFiSys();
  // The third argument (the package file type code elsewhere) is ignored here.
  fiFile* stream = files ? files->Ops()->OpenFile(files, kCompileSymbolFile, fiModeWrite, 0) : nullptr;
  if (!stream) {
    OutputPrintf(host, "error : could not write to system.sm2\n");
    return;
  }
  // A table that could not be written whole is no saved file either.
  const BOOL written = table->Ops()->SerializeToFile(table, stream);
  stream->vtbl->Release(stream);
  if (written)
    OutputPrintf(host, "Resource file system.sm2 saved\n");
  else
    OutputPrintf(host, "error : could not write to system.sm2\n");
}

// What one compile makes; whatever is left is cleaned up on every path,
// a raise that passes on included.
struct CompileParts {
  SourceReader* reader = nullptr;
  TypeModel* model = nullptr;
  ParseTree* tree = nullptr;
  BOOL packageOpen = FALSE;
  BOOL kept = FALSE;

  ~CompileParts() {
    if (packageOpen) model->EndPackage(kept);
    if (tree) ParseTree::Delete(tree);
    if (model) model->Release();
    if (reader) SourceReader::Delete(reader);  // closes every source
  }
};

}  // namespace

BOOL CompileScriptSource(const ScriptCompileTarget& target, const CHAR* filename, UINT32 theLoc,
                         Pool* mainPool) {
  if (!target.pool || !filename) {
    exTHROW(exErrInvalidParam);
    return FALSE;
  }
  spInstance* host = HostOfPool(target.pool);
  const BOOL scriptMap = BuilderPrefs::ScriptMap(host);
  const BOOL fileFormat = scriptMap && CompileFirstLineIsFileFormat(host, filename);

  CompileParts parts;
  parts.reader = SourceReader::New(target.pool);
  if (!parts.reader) return FALSE;
  if (!parts.reader->OpenSource(filename)) {
    OutputPrintf(host, "Unable to open script file : %s\n", filename);
    return FALSE;
  }
  ScriptParser parser(ScriptParser::kCompileDepth);
  // Documentation mode: the open source keeps its comments.
  if (scriptMap) parts.reader->SetDocMode(TRUE);

  parts.model = TypeModel::Create(target.pool, theLoc, mainPool);
  if (!parts.model) return FALSE;
  parts.reader->model = parts.model;
  parts.model->BeginPackage(target.name ? target.name : "");
  parts.packageOpen = TRUE;
  parts.tree = ParseTree::New(parts.model, parts.reader);
  if (!parts.tree) return FALSE;
  parts.reader->tree = parts.tree;
  parts.model->tree = parts.tree;

  // An engine error while the source is read (memory, a table full) is
  // reported at the line being read: no compile fails without a file and line.
  INT32 parsed = 1;
  INT32 raised = 0;
  exTRY {
    parsed = parser.ParseScript(parts.reader);
    exPopTry(FALSE);
  }
  exCATCH {
    raised = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  if (raised) {
    const CHAR* meaning = exErrorText(raised);
    CHAR text[128];
    std::snprintf(text, sizeof text, "error %d (%s) while reading the source", raised,
                  meaning ? meaning : "");
    parts.reader->ErrorAt(parts.reader->position, text);
  }
  if (raised || parsed != 0 || parts.reader->errorCount != 0) return FALSE;

  BOOL result = FALSE;
  Bytecode* made = nullptr;
  exTRY {
    parts.model->CheckMethodBodies();
    if (parts.tree->errorCount == 0) {
      // The classes compiled before go first: a class of the same name
      // registered beside them would never be found.
      if (target.script) Script::Dispose(target.script);
      made = parts.model->GenerateClasses(target.unit, filename);
      if (target.script) Script::SetChain(target.script, made);
    }
    if (parts.tree->errorCount == 0 && parts.reader->errorCount == 0) {
      QuietNextMessage();
      OutputPrintf(host, "%s ok\n", CompileFileNamePart(filename));
      if (theLoc == scLocSystem && !scriptMap) CompileWriteSystemFiles(host, parts.model, mainPool);
      if (scriptMap) WriteTypeReference(parts.model, filename, fileFormat);
      result = TRUE;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    const INT32 code = exGetErrorCode();
    exPopTry(FALSE);
    OutputPrintf(host, "Error %d in %s\n", code, filename);
    result = FALSE;
  }
  exEND

  // Nothing keeps the classes of a failed compile, nor those of a compile
  // without a Script object.
  if (made && (!result || !target.script)) {
    if (target.script)
      Script::Dispose(target.script);
    else
      CompileReleaseChain(made);
  }
  parts.kept = result;
  return result;
}
