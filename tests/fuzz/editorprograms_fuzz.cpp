// libFuzzer target for the editor programs' statement of Revuriz.prf: the
// first byte chooses the file's version (3 or 4), the rest is read as the
// `programs` statement into an editor-program list, as the preferences hand
// it over. It may raise (9 for syntax); nothing may read outside the text,
// keep a name or path beyond 255 characters, or hang. What was read, also
// before a fault, writes and reads back with the same entries whose program
// exists: an entry whose program went missing keeps its kind's default
// program, which may be none, and reading that back drops it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/text/trText.h"
#include "platform/Paths.h"
#include "revuriz/EditorProgram.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestHost.h"

namespace {

struct EditorProgramsFuzz {
  spInstance* host = nullptr;
  std::filesystem::path file;
  std::string enginePath;
};

void EditorFuzzCheck(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

struct EditorFuzzEntry {
  UINT32 kind;
  std::string name, program;
  bool operator==(const EditorFuzzEntry&) const = default;
};

// The entries whose program exists, in order.
std::vector<EditorFuzzEntry> EntriesOf(spInstance* host, const EditorProgramList& list) {
  std::vector<EditorFuzzEntry> out;
  fiSys* files = host->GetFiSys();
  for (const EditorProgram* e : list.entries) {
    EditorFuzzCheck(strnlen(e->name, kEditorTextSize) < kEditorTextSize, "a name within 255 characters");
    EditorFuzzCheck(strnlen(e->program, kEditorTextSize) < kEditorTextSize, "a path within 255 characters");
    if (e->program[0] && files->Ops()->IsFile(files, e->program))
      out.push_back({e->kind, e->name, e->program});
  }
  return out;
}

void ReadEditorStatement(EditorProgramsFuzz& e, const uint8_t* data, size_t size) {
  if (size < 1) return;
  const UINT32 version = (data[0] & 1) ? 4 : 3;
  std::ofstream(e.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  EditorProgramList first(e.host);
  RaisedCode([&] {
    trText in(e.host);
    in.OpenRead(e.enginePath.c_str());
    first.Read(&in, version);
  });
  const std::vector<EditorFuzzEntry> read = EntriesOf(e.host, first);
  const INT32 written = RaisedCode([&] {
    trText out(e.host);
    out.OpenWrite(e.enginePath.c_str(), 0);
    first.Write(&out);
    out.Close();
  });
  EditorFuzzCheck(written == 0, "the statement writes");
  EditorProgramList second(e.host);
  const INT32 again = RaisedCode([&] {
    trText in(e.host);
    in.OpenRead(e.enginePath.c_str());
    second.Read(&in, 4);
  });
  EditorFuzzCheck(again == 0, "the written statement reads back");
  EditorFuzzCheck(EntriesOf(e.host, second) == read, "the statement reads back the same entries");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Runner().Run([&] {
    static EditorProgramsFuzz* e = [] {
      auto* made = new EditorProgramsFuzz;
      made->host = spInstance::Create();
      made->host->Init();
      made->file = FuzzScratchPath("editorprograms", ".txt");
      made->enginePath = platform::EnginePath(made->file.c_str());
      return made;
    }();
    ReadEditorStatement(*e, data, size);
  });
  return 0;
}
