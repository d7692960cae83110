// libFuzzer target for the hand-over between processes. The first byte picks
// the input's kind:
//  0: the bytes that arrive on a desktop socket, served as the socket thread
//     serves them (requests about this process's windows, WM_COPYDATA among
//     them). The word "DNIW" in the input stands for the handle of the one
//     window this target makes, so requests can reach it; its procedure reads
//     exactly the cbData bytes it is given and checks the NUL after them.
//  1: the answer to a window list, as the asking side reads it.
//  2: a kind-1 command line as the authoring tool takes it: copied as the
//     hand-over copies it (cbData bytes, terminated), split into its items
//     and asked for the batch switch.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win/Atoms.h"
#include "platform/win/Desktop.h"
#include "revuriz/CommandLine.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

LRESULT FuzzToolProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    Check(cds->cbData <= platform::kDesktopMaxData);
    Check((cds->cbData == 0) == (cds->lpData == nullptr));
    if (!cds->lpData) return 0;
    const auto* bytes = static_cast<const uint8_t*>(cds->lpData);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < cds->cbData; ++i) sum += bytes[i];  // every byte readable
    Check(bytes[cds->cbData] == 0);
    return sum;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND FuzzWindow() {
  static HWND window = [] {
    platform::SetDesktopName("handover-fuzz");  // its window is published apart from the user's
    WNDCLASSA c{};
    c.lpfnWndProc = FuzzToolProc;
    c.lpszClassName = "FuzzTool";
    RegisterClassA(&c);
    HWND w = CreateWindowExA(0, "FuzzTool", "Tool", 0, 0, 0, 8, 8, 0, 0, 0, nullptr);
    SetPropA(w, "KemraType", 0x72635362);
    return w;
  }();
  return window;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const HWND window = FuzzWindow();
  Check(window != 0);
  std::vector<uint8_t> bytes(data + 1, data + size);
  for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], "DNIW", 4) == 0) std::memcpy(&bytes[i], &window, 4);
  switch (data[0]) {
    case 0:
      platform::ServeDesktopBytes(bytes.data(), bytes.size());
      break;
    case 1:
      platform::ReadDesktopListBytes(bytes.data(), bytes.size());
      break;
    case 2: {
      char* line = CopyHandedOverLine(bytes.data(), static_cast<unsigned>(bytes.size()));
      Check((line == nullptr) == bytes.empty());
      if (!line) break;
      const CommandLineItems items = SplitCommandLine(line);
      size_t total = 0;
      for (const std::string& p : items.paths) total += p.size();
      Check(total <= bytes.size());
      Check(!items.isSetting || items.settingLength == std::strlen(line) + 1);
      CommandLineHasSwitch(line, "batch");
      FreeHandedOverLine(line);
      break;
    }
    default:
      break;
  }
  // What the requests posted to the window (showing, activation, painting)
  // is handled as the window's loop would, so nothing piles up between inputs.
  MSG m;
  while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  return 0;
}
