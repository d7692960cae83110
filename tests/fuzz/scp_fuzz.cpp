// libFuzzer target for the debugger's ".scp" documents: the input is the
// archive's bytes, loaded by the document into a session of its own. Drive
// K: (and Z:) is a scratch folder holding the two scripts the seeds name
// (K:\scripts\Main.ksc and Clicker.ksc), so loading reaches the line
// tables; any other path an input names is opened only when it is a
// regular file. A load either fails with the archive's error and leaves the
// session empty, or holds exactly the file's scripts and breakpoints, saves
// to bytes that load again to the same save, and every text's markers lie
// on its lines. Seeds: tests/data/fuzz/scp (tests/rarir/scp_reference.py).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/mfc/Archive.h"
#include "rarir/DebugSession.h"
#include "rarir/RarirDoc.h"
#include "rarir/ScriptText.h"
#include "tests/fuzz/FuzzRunner.h"

namespace {

void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "scp_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define CHECK(c) CheckAt((c), __LINE__)

void PrepareDrive() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  const std::filesystem::path folder = FuzzScratchPath("scp_fuzz");
  std::filesystem::create_directories(folder / "scripts");
  std::ofstream(folder / "scripts" / "Main.ksc", std::ios::binary) << "a\r\nb\r\n\tc\r\nd\r\n";
  std::string clicker;
  for (int line = 1; line <= 12; ++line)
    clicker += "line\t" + std::to_string(line) + (line % 3 ? "\n" : "\n\r");
  std::ofstream(folder / "scripts" / "Clicker.ksc", std::ios::binary) << clicker << "last";
  platform::SetDriveFolder('K', folder.c_str());
  platform::SetDriveFolder('Z', folder.c_str());
}

std::vector<uint8_t> Save(CRarirDoc& doc) {
  std::vector<uint8_t> bytes;
  CArchive ar(&bytes);
  doc.Serialize(ar);
  return bytes;
}

// Loads the bytes into the session; false when the archive refused them.
bool Load(CRarirDoc& doc, const uint8_t* data, size_t size) {
  try {
    CArchive ar(data, size);
    doc.Serialize(ar);
    return true;
  } catch (const CArchiveException&) {
    return false;
  }
}

void RunOne(const uint8_t* data, size_t size) {
  DebugSession session;
  CRarirDoc doc(&session);
  doc.OnNewDocument();
  if (!Load(doc, data, size)) {
    session.Lock();
    CHECK(session.ScriptCount() == 0 && session.BreakpointCount() == 0);
    session.Unlock();
    CHECK(doc.GetPage().empty() && doc.GetScriptFolder().empty());
    return;
  }
  session.Lock();
  const INT32 scripts = session.ScriptCount();
  for (INT32 i = 0; i < scripts; ++i) {
    const ScriptText* text = session.GetScriptText(i);
    if (!text) continue;
    CHECK(text->scriptIndex == i && text->lineCount >= 0);
    for (INT32 line = 0; line < text->lineCount; ++line) {
      const CHAR marker = text->lines[line][0];
      CHECK(marker == kNoBreakpointMarker || marker == kEnabledMarker || marker == kDisabledMarker);
      if (marker != kNoBreakpointMarker)
        CHECK(session.FindBreakpoint(i, static_cast<UINT32>(line + 1)) != nullptr);
    }
  }
  for (BreakpointEntry* e = session.FirstBreakpoint(-1); e; e = session.NextBreakpoint(-1, e))
    CHECK(e->scriptIndex >= 0 && e->scriptIndex < scripts);
  session.Unlock();

  // The save loads again, in a session of its own, to the same save.
  const std::vector<uint8_t> saved = Save(doc);
  DebugSession again;
  CRarirDoc second(&again);
  CHECK(Load(second, saved.data(), saved.size()));
  CHECK(Save(second) == saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PrepareDrive();
  RunOne(data, size);
  return 0;
}
