// libFuzzer target for KemraEdit's documents: the input is a file's bytes,
// opened as a script document and as an HTML document. Each is coloured
// (through the toolset's type model for the script), edited by a run of
// steps that the input's bytes choose, read from its end backward (caret
// moves, typed characters, keys, selections, pastes, deletions, undo and
// redo through the view), and saved. After every step the caret lies in the
// text and no two lines share a saved line number; at the end every line's
// stored state is what a fresh scan of the text gives, every token lies in
// its line, undoing every step gives back the lines that were read, and the
// saved bytes read back as the same lines. The same bytes are then an error
// file loaded into the error bar's list: one item a line, each the line's
// text or a part of it from its start; each item read as a compiler message
// names a file shorter than a path and without "(", and the message written
// again from what was read reads the same; going to it with no document
// open goes nowhere.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "editor/Compile.h"
#include "editor/ErrorBar.h"
#include "editor/HtmlLanguage.h"
#include "editor/ScriptLanguage.h"
#include "editor/SrceditDoc.h"
#include "editor/SrceditView.h"
#include "platform/Paths.h"
#include "platform/mfc/Archive.h"
#include "platform/win/Module.h"
#include "platform/win/WindowTree.h"
#include "tests/fuzz/FuzzRunner.h"

namespace {

void SrceditCheck(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "srcedit_fuzz: %s\n", what);
  std::abort();
}

// Steps come from the input's bytes, last first.
struct SrceditSteps {
  const uint8_t* data;
  size_t size;
  size_t left;
  uint8_t Byte() { return left > 0 ? data[--left] : 0; }
};

std::vector<std::string> SrceditLines(CSrceditDoc& doc) {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < doc.GetLineCount(); ++i) lines.push_back(doc.GetLine(i));
  return lines;
}

void SrceditLoad(CSrceditDoc& doc, const uint8_t* data, size_t size) {
  CArchive ar(data, size);
  doc.Serialize(ar);
}

std::vector<uint8_t> SrceditSave(CSrceditDoc& doc) {
  std::vector<uint8_t> bytes;
  CArchive ar(&bytes);
  doc.Serialize(ar);
  return bytes;
}

void SrceditCheckDocument(CSrceditDoc& doc, CSrceditView& view) {
  SrceditCheck(doc.GetLineCount() >= 1, "the document keeps a line");
  SrceditCheck(doc.Clamp(view.GetCaret()) == view.GetCaret(), "the caret lies in the text");
  SrceditCheck(doc.Clamp(view.GetAnchor()) == view.GetAnchor(), "the anchor lies in the text");
  std::set<int32_t> saved;
  for (int32_t i = 0; i < doc.GetLineCount(); ++i) {
    const int32_t n = doc.GetSavedLine(i);
    SrceditCheck(n >= -1, "a saved line number is a line or none");
    SrceditCheck(n < 0 || saved.insert(n).second, "no two lines share a saved line number");
  }
}

// The stored states are a fresh scan's, and every token lies in its line.
void SrceditCheckColours(CSrceditDoc& doc) {
  CSourceLanguage* language = doc.GetLanguage();
  if (language == nullptr) return;
  uint16_t state = 0;
  for (int32_t line = 0; line < doc.GetLineCount(); ++line) {
    const std::string text = doc.GetLine(line);
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t pos = 0;;) {
      int32_t end = pos;
      const int32_t cls = language->GetToken(text.data(), length, pos, state, end);
      if (cls == kTokenEnd) break;
      SrceditCheck(end > pos && end <= length, "a token lies in its line");
      SrceditCheck(
          (cls >= kTokenSpace && cls <= kTokenReserved) || (cls >= kTokenEngineType && cls <= kTokenHtmlText),
          "a token has a class of the colour table");
      pos = end;
    }
    if (state != doc.GetLineState(line))
      std::fprintf(stderr, "srcedit_fuzz: line %d of %d ends in state %u, stored %u\n", line,
                   doc.GetLineCount(), state, doc.GetLineState(line));
    SrceditCheck(state == doc.GetLineState(line), "the stored state is the scan's");
  }
}

void SrceditRun(const uint8_t* data, size_t size, const char* path) {
  CSrceditDoc doc;
  doc.m_bAutoDelete = FALSE;
  SrceditLoad(doc, data, size);
  doc.StampLineNumbers();
  doc.SetPathName(path, FALSE);
  const std::vector<std::string> read = SrceditLines(doc);
  const std::vector<uint8_t> first = SrceditSave(doc);
  SrceditCheckColours(doc);

  CSrceditView view;
  doc.AddView(&view);
  CSourceViewMfc::Overwrite() = FALSE;
  SrceditSteps steps{data, size, size};
  static const uint32_t kKeys[] = {VK_LEFT,   VK_RIGHT, VK_UP,    VK_DOWN, VK_HOME,  VK_END,
                                   VK_DELETE, VK_BACK,  VK_PRIOR, VK_NEXT, VK_INSERT};
  CSourceViewMfc::Options() =
      kSourceOptMargin | (steps.Byte() & (kSourceOptSpacesForTabs | kSourceOptAutoIndent));
  for (int32_t step = 0; step < 48 && steps.left > 0; ++step) {
    const int32_t count = doc.GetLineCount();
    switch (steps.Byte() % 8) {
      case 0: {
        const int32_t line = (steps.Byte() << 8 | steps.Byte()) % (count + 1);
        view.SetCaret({line, steps.Byte() % 80});
        break;
      }
      case 1:
        view.OnChar(steps.Byte(), 1, 0);
        break;
      case 2:
        view.OnKeyDown(kKeys[steps.Byte() % (sizeof kKeys / sizeof kKeys[0])], 1, 0);
        break;
      case 3: {
        const int32_t line = (steps.Byte() << 8 | steps.Byte()) % (count + 1);
        view.SetSelection({line, steps.Byte() % 80}, view.GetCaret());
        break;
      }
      case 4: {
        // A paste's text: the clipboard's line ends become the view's.
        std::string text;
        for (int32_t n = steps.Byte() % 40; n > 0; --n) {
          const char c = static_cast<char>(steps.Byte());
          text += c == '\r' ? '\n' : c;
        }
        view.ReplaceSelection(text);
        break;
      }
      case 5:
        view.OnEditUndo();
        break;
      case 6:
        view.OnEditRedo();
        break;
      default:
        view.DeleteRange(view.GetAnchor(), view.GetCaret());
        break;
    }
    SrceditCheckDocument(doc, view);
  }
  SrceditCheckColours(doc);
  view.GoToSavedLine(steps.Byte());
  SrceditCheckDocument(doc, view);

  // Saved and read back, the lines are the same.
  const std::vector<uint8_t> edited = SrceditSave(doc);
  {
    CSrceditDoc again;
    SrceditLoad(again, edited.data(), edited.size());
    SrceditCheck(SrceditLines(again) == SrceditLines(doc), "the saved lines read back the same");
  }
  // Every step undone, the document holds what was read.
  while (doc.CanUndo()) view.OnEditUndo();
  SrceditCheck(SrceditLines(doc) == read, "undoing every step gives back the lines read");
  SrceditCheck(SrceditSave(doc) == first, "saved again, the bytes are the first save's");
  SrceditCheckColours(doc);
  doc.RemoveView(&view);
  CSourceViewMfc::Options() = 0;
  CSourceViewMfc::Overwrite() = FALSE;
}

// The toolset whose type model colours the engine's types, opened anew now
// and then: colouring adds every new identifier's name to the model.
BuilderHost* SrceditToolset() {
  static BuilderHost* host = nullptr;
  static int32_t uses = 0;
  if (host != nullptr && ++uses % 4096 == 0) {
    CloseBuilderHost(host);
    host = nullptr;
  }
  if (host == nullptr) {
    static const bool placed = [] {
      const std::filesystem::path folder = FuzzScratchPath("srcedit");
      std::filesystem::create_directories(folder);
      platform::SetModuleFileName(platform::EnginePath((folder / "KemraEdit.exe").c_str()).c_str());
      return true;
    }();
    (void)placed;
    host = OpenBuilderHost(0);
    // The host lies in the engine's low memory, which the leak check does
    // not read: its preference objects stay reachable through here.
    static void* kept[3];
    kept[0] = host ? host->digiPrefs : nullptr;
    kept[1] = host ? host->builderPrefs : nullptr;
    kept[2] = host ? host->publisher : nullptr;
  }
  return host;
}

// The error bar, made once in a window of its own.
CErrorBar* SrceditErrorBar() {
  static CErrorBar* bar = [] {
    WNDCLASSA c{};
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = "SrceditFuzzFrame";
    RegisterClassA(&c);
    static CWnd frame;
    frame.Attach(
        CreateWindowExA(0, "SrceditFuzzFrame", "", WS_POPUP | WS_VISIBLE, 0, 0, 600, 200, 0, 0, 0, nullptr));
    auto* made = new CErrorBar;
    SrceditCheck(made->Create(&frame) != FALSE, "the error bar is made");
    return made;
  }();
  return bar;
}

void SrceditLoadErrors(const uint8_t* data, size_t size) {
  static const std::filesystem::path file = FuzzScratchPath("srcedit", ".err");
  {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    SrceditCheck(out != nullptr, "the error file is written");
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != '\n') {
      line += static_cast<char>(data[i]);
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  for (std::string& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  CErrorBar* bar = SrceditErrorBar();
  bar->LoadMessages(platform::EnginePath(file.c_str()).c_str());
  SrceditCheck(bar->GetMessageCount() == static_cast<int32_t>(lines.size()), "one item a line of the file");
  for (int32_t i = 0; i < bar->GetMessageCount(); ++i)
    SrceditCheck(lines[static_cast<size_t>(i)].rfind(bar->GetMessageText(i), 0) == 0,
                 "an item is its line or a part of it from its start");
  for (int32_t i = 0; i < bar->GetMessageCount(); ++i) {
    const std::string text = bar->GetMessageText(i);
    CompilerMessageRef ref;
    if (ParseCompilerMessage(text.c_str(), &ref)) {
      SrceditCheck(
          !ref.file.empty() && ref.file.size() < kMessageFileSize && ref.file.find('(') == std::string::npos,
          "a message names a file shorter than a path and without \"(\"");
      CompilerMessageRef again;
      const std::string written = "warning: " + ref.file + "(" + std::to_string(ref.line) + ") again";
      SrceditCheck(
          ParseCompilerMessage(written.c_str(), &again) && again.file == ref.file && again.line == ref.line,
          "a message written from what was read reads the same");
    }
    SrceditCheck(!GoToError(nullptr, text.c_str()), "no message goes anywhere without documents");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Runner().Run([&] {
    ScriptLanguage().FillReservedWords();
    ScriptLanguage().SetToolset(SrceditToolset());
    SrceditRun(data, size, "fuzz.ksc");
    SrceditRun(data, size, "fuzz.html");
    SrceditLoadErrors(data, size);
  });
  return 0;
}
