// The window mode's loop: presenter turns and the thread's messages, with
// the tick messages of the host's frame pump taken one by one so that the
// work due before and after each tick can be done around it.
#include "shell/play/PlayWindow.h"

#include <cstdio>

#include "platform/AudioSink.h"
#include "platform/Presenter.h"
#include "shell/FramePump.h"

namespace {

// The longest wait of a turn for desktop input or a message, in
// milliseconds: the pump's ticks arrive as messages and end it sooner.
constexpr UINT32 kTurnWaitMs = 10;

}  // namespace

INT32 RunPlayWindow(PlayHost* host, const PlayOptions& options) {
  if (!platform::StartPresenter()) {
    std::fprintf(stderr, "kemra-play: --window needs a display: %s\n", platform::PresenterError().c_str());
    return playExitBadCommandLine;
  }
  if (!platform::OpenAudioSink())
    std::fprintf(stderr, "kemra-play: no sound output; playing without sound\n");
  ShowWindow(host->Window(), SW_SHOW);
  const UINT32 timeoutMs = static_cast<UINT32>(options.timeoutSeconds) * 1000u;
  bool unwritten = false;  // a frame could not be written
  while (!host->Closed()) {
    platform::PresenterTurn();
    MSG msg;
    while (!host->Closed() && PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
      const bool tick = msg.message == kFramePumpTick && msg.hwnd == host->Pump().window;
      const INT32 before = host->Ticks();
      if (tick) {
        host->DeliverDownloads(timeoutMs);
        host->SendInputsBefore(before + 1);
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      if (!tick || host->Ticks() == before) continue;
      const INT32 last = options.framesGiven ? options.frames : 0;  // 0: no last tick
      if (!options.outDir.empty() && (last == 0 || host->Ticks() <= last) &&
          !WritePlayFrame(host, options.outDir, host->Ticks()))
        unwritten = true;
      if (last > 0 && host->Ticks() >= last) StopFramePump(&host->Pump());
    }
    platform::PresenterWait(kTurnWaitMs);
  }
  platform::CloseAudioSink();
  platform::StopPresenter();
  const INT32 status = host->ExitStatus();
  return status == 0 && unwritten ? playExitCannotWrite : status;
}
