// libFuzzer target for the window layout records and the tool's
// preferences: the fuzz bytes are read (1) as a bare 'wifo' block into a
// layout list and (2) as Revuriz.prf by the tool's preferences, whose layout
// block goes into a default and a current list, whose programs statement
// goes to a program list and whose keyboard statement goes to an
// accelerator table, as the application's would. Either may raise (9 for
// syntax, 10, 12 for a bad keyboard table, 15 for a bad header); nothing may
// read outside the text, allocate beyond what the text holds, or hang. What
// was read, also before a fault, must write and read back equal: the bare
// list through the block writer, the preferences (every setting, both
// lists, the programs and the keyboard table) through the preferences' own
// writer.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/prefs/DigiPrefs.h"
#include "core/text/trText.h"
#include "framework/WindowLayout.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestHost.h"

// The target takes the lists' records and block (WindowLayout.cpp) on the
// kernel alone; the operations that reach windows and the application are
// not read by either reading and answer none here.
WindowLayout* WindowLayoutList::FindWithDefault(UINT32 kind, INT32 key) { return Find(kind, key); }
BOOL WindowLayoutList::SaveBounds(frView*) { return FALSE; }
BOOL WindowLayoutList::PlaceWindow(frView*, UINT32, INT32, frRect*) { return FALSE; }
BOOL WindowLayoutList::RestoreWindow(UINT32, INT32, frView*) { return FALSE; }

namespace {

// A host with the built-in services and a scratch file, made on the
// runner's thread by the first input; parallel runs use different files.
struct WindowLayoutFuzz {
  spInstance* host = nullptr;
  std::filesystem::path file;    // the bare block's bytes
  std::string enginePath;        // the same file as the engine names it
  std::filesystem::path folder;  // the program's folder, where Revuriz.prf goes
};

void FuzzCheck(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

// The lists the preferences read into and write from, as the application's.
WindowLayoutList* g_defaults = nullptr;
WindowLayoutList* g_current = nullptr;

BOOL FuzzReadLayouts(spInstance*, trStruct* in) {
  ReadWindowLayoutsInto(g_defaults, g_current, in);
  return TRUE;
}

BOOL FuzzWriteLayouts(spInstance*, trStruct* out, BOOL saveWindows) {
  WriteWindowLayoutsFrom(g_defaults, g_current, out, saveWindows);
  return TRUE;
}

const DigiPrefsLayoutAccess kFuzzAccess{.Read = FuzzReadLayouts, .Write = FuzzWriteLayouts};

// The program list and the accelerator table the preferences read into and
// write from, as the application's.
struct FuzzProgram {
  UINT32 kind;
  std::string name, program;
  bool operator==(const FuzzProgram&) const = default;
};
std::vector<FuzzProgram>* g_programs = nullptr;
std::vector<ACCEL>* g_keyboard = nullptr;
bool g_keyboardInstalled = false;

// The program list's statement: programs { kind "name" "program" ... };
BOOL FuzzReadPrograms(spInstance*, trStruct* in) {
  in->vtbl->ExpectName(in, "programs");
  in->vtbl->ExpectListBegin(in);
  CHAR token[kScanBufferSize];
  std::vector<FuzzProgram> read;
  while (exGetErrorCode() == exErrNone && in->vtbl->PeekToken(in, token, sizeof token) &&
         std::strcmp(token, "}") != 0) {
    INT32 kind = 0;
    CHAR name[256], program[256];
    in->vtbl->ReadInt(in, &kind, FALSE);
    in->vtbl->ReadString(in, name, sizeof name);
    in->vtbl->ReadString(in, program, sizeof program);
    read.push_back({static_cast<UINT32>(kind), name, program});
  }
  in->vtbl->ExpectListEnd(in);
  in->vtbl->ExpectStatementEnd(in);
  if (exGetErrorCode() == exErrNone) *g_programs = read;
  return TRUE;
}

BOOL FuzzWritePrograms(spInstance*, trStruct* out) {
  out->vtbl->WriteName(out, "programs");
  out->vtbl->BeginList(out);
  for (const FuzzProgram& p : *g_programs) {
    out->vtbl->WriteUInt(out, p.kind);
    out->vtbl->WriteString(out, p.name.c_str());
    out->vtbl->WriteString(out, p.program.c_str());
  }
  out->vtbl->EndList(out);
  out->vtbl->EndStatement(out);
  return TRUE;
}

BOOL FuzzKeyboardAccepts(spInstance*) { return TRUE; }
void FuzzKeyboardInstall(spInstance*, const ACCEL* entries, INT32 count) {
  FuzzCheck(count >= 0 && (count == 0 || entries), "a table to install");
  g_keyboard->assign(entries, entries + count);
  g_keyboardInstalled = true;
}
INT32 FuzzKeyboardCurrent(spInstance*, ACCEL* entries, INT32 capacity) {
  const INT32 n = static_cast<INT32>(g_keyboard->size());
  for (INT32 i = 0; i < n && i < capacity; ++i) entries[i] = (*g_keyboard)[static_cast<size_t>(i)];
  return n;
}

const DigiPrefsProgramsAccess kFuzzPrograms{.Read = FuzzReadPrograms, .Write = FuzzWritePrograms};
const DigiPrefsKeyboardAccess kFuzzKeyboard{
    .Accepts = FuzzKeyboardAccepts, .Install = FuzzKeyboardInstall, .Current = FuzzKeyboardCurrent};

bool SameTables(const std::vector<ACCEL>& a, const std::vector<ACCEL>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].fVirt != b[i].fVirt || a[i].key != b[i].key || a[i].cmd != b[i].cmd) return false;
  return true;
}

bool SameLists(WindowLayoutList* a, WindowLayoutList* b) {
  if (a->Count() != b->Count()) return false;
  for (INT32 i = 0; i < a->Count(); ++i)
    if (std::memcmp(a->At(i), b->At(i), sizeof(WindowLayout)) != 0) return false;
  return true;
}

void WriteBytes(const std::filesystem::path& file, const uint8_t* data, size_t size) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// (1) The bytes as a bare block; the list, written and read again, is the same.
void ReadBareBlock(WindowLayoutFuzz& e, const uint8_t* data, size_t size) {
  WriteBytes(e.file, data, size);
  WindowLayoutList first;
  RaisedCode([&] {
    trText in(e.host);
    in.OpenRead(e.enginePath.c_str());
    first.Read(&in);
  });
  const INT32 written = RaisedCode([&] {
    trText out(e.host);
    out.OpenWrite(e.enginePath.c_str(), 0);
    first.Write(&out);
    out.Close();
  });
  FuzzCheck(written == 0, "the block writes");
  WindowLayoutList second;
  const INT32 again = RaisedCode([&] {
    trText in(e.host);
    in.OpenRead(e.enginePath.c_str());
    second.Read(&in);
  });
  FuzzCheck(again == 0, "the written block reads back");
  FuzzCheck(SameLists(&first, &second), "the block reads back the same records");
}

// A real as the file writes it (six significant digits; not finite: 0).
std::string RealText(REAL value) {
  CHAR text[64];
  std::snprintf(text, sizeof text, "%g", std::isfinite(value) ? static_cast<double>(value) : 0.0);
  return text;
}

struct PrefsState {
  std::string document;
  INT32 digitizer, polhemus;
  std::string polhemusScale, scoreIncrement;
  INT32 curveConvertAll, materialViewBy;
  std::vector<INT32> widths;
  std::string scoreControlRate, scoreShiftRate, brushSet;
  INT32 brush;
  std::string colorPalette;
  INT32 colorModel, hirezMaterials, undoLimit, exportAlpha, savewinfo, beMinSec, beSnap, jpegQuality,
      scoreAutoScroll, autoCheckUpdate, lastUpdateCheck, genGroundplane;
  bool operator==(const PrefsState&) const = default;
};

PrefsState StateOf(const DigiPrefs& p) {
  std::vector<INT32> widths;
  if (p.bePanelWidths) widths.assign(p.bePanelWidths, p.bePanelWidths + p.bePanelWidthCount);
  return {p.document ? p.document : "",
          p.digitizer,
          p.polhemus,
          RealText(p.polhemusScale),
          RealText(p.scoreIncrement),
          p.curveConvertAll,
          p.materialViewBy,
          widths,
          RealText(p.scoreControlRate),
          RealText(p.scoreShiftRate),
          p.brushSet ? p.brushSet : "",
          p.brush,
          p.colorPalette ? p.colorPalette : "",
          p.colorModel,
          p.hirezMaterials,
          p.undoLimit,
          p.exportAlpha,
          p.savewinfo,
          p.beMinSec,
          p.beSnap,
          p.jpegQuality,
          p.scoreAutoScroll,
          p.autoCheckUpdate,
          p.lastUpdateCheck,
          p.genGroundplane};
}

// (2) The bytes as Revuriz.prf in the program's folder; deleting the
// preferences writes the file, which reads back the same settings and lists.
void ReadPrefsFile(WindowLayoutFuzz& e, const uint8_t* data, size_t size) {
  WriteBytes(e.folder / "Revuriz.prf", data, size);
  WindowLayoutList defaults, current;
  std::vector<FuzzProgram> programs;
  std::vector<ACCEL> keyboard;
  g_defaults = &defaults;
  g_current = &current;
  g_programs = &programs;
  g_keyboard = &keyboard;
  g_keyboardInstalled = false;
  PrefsState first;
  WindowLayoutList firstDefaults, firstCurrent;
  {
    DigiPrefs prefs(e.host);
    first = StateOf(prefs);
    // Writing merges the current list into the defaults when savewinfo is
    // set; the file then holds the defaults, which reading copies into both.
    if (prefs.savewinfo) current.MergeInto(&defaults);
    defaults.CopyTo(&firstDefaults);
  }
  const std::vector<FuzzProgram> firstPrograms = programs;
  const std::vector<ACCEL> firstKeyboard = keyboard;
  WindowLayoutList defaults2, current2;
  std::vector<FuzzProgram> programs2;
  std::vector<ACCEL> keyboard2;
  g_defaults = &defaults2;
  g_current = &current2;
  g_programs = &programs2;
  g_keyboard = &keyboard2;
  g_keyboardInstalled = false;
  {
    DigiPrefs prefs(e.host);
    FuzzCheck(StateOf(prefs) == first, "the preferences read back the same settings");
    FuzzCheck(SameLists(&firstDefaults, &defaults2), "the preferences read back the same layouts");
    FuzzCheck(SameLists(&defaults2, &current2), "the current list starts as the defaults");
    FuzzCheck(programs2 == firstPrograms, "the preferences read back the same programs");
    FuzzCheck(g_keyboardInstalled, "the written table is read back");
    FuzzCheck(SameTables(keyboard2, firstKeyboard), "the preferences read back the same keyboard table");
  }
  g_defaults = g_current = nullptr;
  g_programs = nullptr;
  g_keyboard = nullptr;
}

// The tool's preferences are written only for a host that holds an
// application object: every host of the target holds one, as the tool's does.
AuthoringAccess g_fuzzAuthoring;

}  // namespace

// The target's composition root: its stand-ins of the tool's window layout
// lists, editor programs and keyboard table, where the preferences reach
// them, and the application its host holds.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_fuzzAuthoring = Authoring();
  g_fuzzAuthoring.ApplicationOf = [](spInstance*) -> void* { return &g_fuzzAuthoring; };
  SetAuthoringAccess(&g_fuzzAuthoring);
  SetDigiPrefsLayoutAccess(&kFuzzAccess);
  SetDigiPrefsProgramsAccess(&kFuzzPrograms);
  SetDigiPrefsKeyboardAccess(&kFuzzKeyboard);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Runner().Run([&] {
    static WindowLayoutFuzz* e = [] {
      auto* made = new WindowLayoutFuzz;
      made->host = spInstance::Create();
      made->host->Init();
      made->file = FuzzScratchPath("windowlayout", ".txt");
      made->enginePath = platform::EnginePath(made->file.c_str());
      made->folder = std::filesystem::path(made->file).replace_extension(".bin");
      std::filesystem::create_directories(made->folder);
      const std::string program = platform::EnginePath((made->folder / "prog.exe").c_str());
      platform::SetModuleFileName(program.c_str());
      // The user's settings folder is the program's own, so the preferences
      // read the file the input was written to.
      platform::SetSettingsFolder(made->folder.c_str());
      return made;
    }();
    ReadBareBlock(*e, data, size);
    ReadPrefsFile(*e, data, size);
  });
  return 0;
}
