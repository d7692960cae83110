// libFuzzer target for the dialog-template parser: the input is a DIALOG
// resource and its init data (type 240), split by the input's first two
// bytes (the template's length, little-endian; the rest is the init data),
// built by BuildDialogControls into a test dialog window of the authoring
// tool's window-system service; the init strings go to the real list and
// combo boxes and are also read as the number fields read typed text.
// Nothing may be read outside either resource, whatever its counts,
// lengths and texts say; every control made must carry an item number
// within the template's count. Seeds: krc's output for the
// project's dialogs (dialogtemplate_seeds writes them).
#include <unistd.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/DialogTemplate.h"
#include "framework/frIntEdit.h"
#include "framework/frRealEdit.h"
#include "framework/frWidget.h"
#include "framework/frWindow.h"
#include "framework/osWinSvc.h"
#include "platform/win/Desktop.h"
#include "revuriz/AuthApp.h"
#include "revuriz/Startup.h"
#include "revuriz/ToolConfiguration.h"
#include "tests/fuzz/FuzzRunner.h"

namespace {

// The two resources of the input under way, as the parser's finder gives them.
const uint8_t* g_template = nullptr;
UINT32 g_templateSize = 0;
const uint8_t* g_init = nullptr;
UINT32 g_initSize = 0;

const UINT8* FindFuzzResource(UINT32 type, UINT32, UINT32* size) {
  if (type == kDialogResourceType) return *size = g_templateSize, g_template;
  if (type == kDialogInitResourceType) return *size = g_initSize, g_init;
  return nullptr;
}

// The parser's own string appenders, which the checking ones call.
DialogLateControls g_defaultMakers{};

// Checks an init string, then appends it to the real list or combo box.
BOOL AppendFuzzString(frWindow* control, const CHAR* text, UINT32 data) {
  // The text must end within the parser's buffer.
  const size_t n = strnlen(text, kDialogTextBytes);
  if (n >= static_cast<size_t>(kDialogTextBytes)) __builtin_trap();
  // Read as the number fields read typed text: a real number is always
  // finite (saturating at the float range), and its text never overruns.
  frParseIntText(text);
  const float real = frParseRealText(text);
  if (!(real >= -FLT_MAX && real <= FLT_MAX)) __builtin_trap();
  CHAR shown[kRealEditTextBytes];
  frFormatRealText(real, static_cast<INT32>(n) - 3, shown, sizeof shown);
  return control->IsKindOf(kTagComboBox) ? g_defaultMakers.addComboString(control, text, data)
                                         : g_defaultMakers.addListString(control, text, data);
}

// The leak checker of a sanitizer build (weak: absent elsewhere). It scans
// no low memory, where the tool's objects live, so what only they hold
// looks leaked.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

struct FuzzTool {
  spInstance* host = nullptr;
  osWinSvcFull* svc = nullptr;
  AuthApp* app = nullptr;
};

FuzzTool& Tool() {
  static FuzzTool tool = [] {
    // The tool is made once for the whole run: its blocks are no input's leak.
    if (__lsan_disable) __lsan_disable();
    FuzzTool t;
    // A desktop of its own: the tool's frame window would otherwise be
    // published on the user's desktop, where running programs and tests
    // looking for the tool's frame would find it.
    const std::string desktop = "fuzz-dialogtemplate-" + std::to_string(getpid());
    platform::SetDesktopName(desktop.c_str());
    RegisterWindowAtoms();
    t.host = CreateHost();
    if (!t.host) __builtin_trap();
    BindHostToWindowSystem(t.host);
    t.svc = OsWinSvcOf(t.host);
    t.app = new AuthApp(t.host);
    SetDialogResourceFinder(FindFuzzResource);
    DialogLateControls* late = DialogLateControlMakers();
    g_defaultMakers = *late;
    late->addListString = AppendFuzzString;
    late->addComboString = AppendFuzzString;
    if (__lsan_enable) __lsan_enable();
    return t;
  }();
  return tool;
}

}  // namespace

// The target's composition root: the tool's, whose host and application it
// starts (the engine's part with it).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallToolConfiguration();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 8192) return 0;
  Runner().Run([&] {
    FuzzTool& tool = Tool();
    // Each resource gets a copy of its own, so that a read past either one
    // is outside its heap block.
    const size_t split = std::min<size_t>(size - 2, data[0] | data[1] << 8);
    std::vector<uint8_t> dialog(data + 2, data + 2 + split);
    std::vector<uint8_t> init(data + 2 + split, data + size);
    dialog.shrink_to_fit();
    init.shrink_to_fit();
    g_template = dialog.data();
    g_templateSize = static_cast<UINT32>(dialog.size());
    g_init = init.data();
    g_initSize = static_cast<UINT32>(init.size());

    const INT32 rect[4] = {50, 50, 250, 200};
    frWindow* window = new frWindow(nullptr);
    tool.svc->Ops()->CreatePlatformWindow(tool.svc, window, nullptr, rect, osKindModelessDialog, 0, "Fuzz");
    BuildDialogControls(window, 1, TRUE, TRUE);
    UINT16 count = dialog.size() >= 10 ? static_cast<UINT16>(dialog[8] | dialog[9] << 8) : 0;
    for (frLink* c = window->FirstChild(); c; c = c->Next()) {
      if (!c->IsKindOf(kTagWidg)) continue;
      const INT32 id = static_cast<frWidget*>(c)->controlId;
      if (id < 1 || id > count) __builtin_trap();
    }
    window->Destroy(1);
    // What the build and the destruction posted is handled, paints included,
    // so the queue stays empty between inputs.
    tool.svc->Ops()->RunMessageLoop(tool.svc, FALSE);
  });
  return 0;
}
