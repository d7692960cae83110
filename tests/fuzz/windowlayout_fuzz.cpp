// libFuzzer target for the window layout records: the fuzz bytes are read
// (1) as a bare 'wifo' block into a layout list and (2) as Revuriz.prf by
// the tool's preferences, whose layout block goes into a default and a
// current list as the application's would. Either may raise (9 for syntax,
// 10, 15 for a bad header); nothing may read outside the text or hang. What
// was read, also before a fault, must write and read back equal: the bare
// list through the block writer, the preferences (their settings and both
// lists) through the preferences' own writer.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/prefs/DigiPrefs.h"
#include "core/text/trText.h"
#include "platform/win/Module.h"
#include "revuriz/WindowLayout.h"
#include "tests/fuzz/FuzzRunner.h"
//
#include "tests/fuzz/FuzzEngine.h"
#include "tests/support/TestHost.h"

namespace {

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

const DigiPrefsLayoutAccess kFuzzAccess{FuzzReadLayouts, FuzzWriteLayouts};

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
void ReadBareBlock(FuzzEngine& e, const uint8_t* data, size_t size) {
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

struct PrefsState {
  INT32 undoLimit, exportAlpha, hirezMaterials, savewinfo;
  std::string document;
};

PrefsState StateOf(const DigiPrefs& p) {
  return {p.undoLimit, p.exportAlpha, p.hirezMaterials, p.savewinfo, p.document ? p.document : ""};
}

// (2) The bytes as Revuriz.prf in the program's folder; deleting the
// preferences writes the file, which reads back the same settings and lists.
void ReadPrefsFile(FuzzEngine& e, const std::filesystem::path& folder, const uint8_t* data, size_t size) {
  WriteBytes(folder / "Revuriz.prf", data, size);
  WindowLayoutList defaults, current;
  g_defaults = &defaults;
  g_current = &current;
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
  WindowLayoutList defaults2, current2;
  g_defaults = &defaults2;
  g_current = &current2;
  {
    DigiPrefs prefs(e.host);
    const PrefsState second = StateOf(prefs);
    FuzzCheck(second.undoLimit == first.undoLimit && second.exportAlpha == first.exportAlpha &&
                  second.hirezMaterials == first.hirezMaterials && second.savewinfo == first.savewinfo &&
                  second.document == first.document,
              "the preferences read back the same settings");
    FuzzCheck(SameLists(&firstDefaults, &defaults2), "the preferences read back the same layouts");
    FuzzCheck(SameLists(&defaults2, &current2), "the current list starts as the defaults");
  }
  g_defaults = g_current = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Runner().Run([&] {
    FuzzEngine& e = TheFuzzEngine("windowlayout", ".txt");
    static const std::filesystem::path folder = [&] {
      std::filesystem::path made = e.file;
      made += ".bin";
      std::filesystem::create_directories(made);
      const std::string program = platform::EnginePath((made / "prog.exe").c_str());
      platform::SetModuleFileName(program.c_str());
      SetDigiPrefsLayoutAccess(&kFuzzAccess);
      return made;
    }();
    ReadBareBlock(e, data, size);
    ReadPrefsFile(e, folder, data, size);
  });
  return 0;
}
