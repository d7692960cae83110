// revuriz-clip-probe DESKTOP FILE TEXT: the authoring tool as `revuriz
// --window --desktop DESKTOP` starts it, whose main frame holds one edit
// field with TEXT, focused with its text selected. Whenever the field's
// text changes it is written to FILE (first at the first idle), so a
// display test can copy from the field and paste into it through the
// desktop's clipboard and read the result.
#include <cstdio>
#include <fstream>
#include <string>

#include "framework/frEdit.h"
#include "framework/frFrameWindow.h"
#include "framework/osPlatformWindow.h"
#include "generic/ProgramInfo.h"
#include "platform/LowThread.h"
#include "platform/win/Desktop.h"
#include "platform/win/Library.h"
#include "platform/win/User.h"
#include "revuriz/RevurizScreens.h"
#include "revuriz/Startup.h"
#include "revuriz/ToolConfiguration.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: revuriz-clip-probe DESKTOP FILE TEXT\n       revuriz-clip-probe --help | -h | --version\n";
  if (AnswerProgramInfo(argc, argv, "revuriz-clip-probe", kUsage)) return 0;
  if (argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  InstallToolConfiguration();  // the tool's composition root, as revuriz's main
  const std::string file = argv[2], text = argv[3];
  if (!platform::SetDesktopName(argv[1])) return 2;
  return platform::RunOnLowStack([&] {
    if (!StartWindowMode()) return 2;
    Seams().onApplication = [previous = Seams().onApplication, file, text](BuilderApp* app) {
      if (previous) previous(app);
      auto* edit = new frEdit(app->GetFrameWindow(), frRect{20, 20, 320, 44}, 0, text.c_str());
      app->onIdle = [edit, file, focused = false, written = std::string()](frApp*) mutable {
        const HWND native = edit->platformWindow ? edit->platformWindow->window : 0;
        if (!native) return;
        if (!focused) edit->SetFocus();
        char now[512] = {};
        GetWindowTextA(native, now, sizeof now);
        if (focused && written == now) return;
        focused = true;
        written = now;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << written;
      };
    };
    const int code = WinMain(platform::OwnModule(), 0, "", SW_SHOWNORMAL);
    StopWindowMode();
    return code;
  });
}
