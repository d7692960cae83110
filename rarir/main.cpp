// rarir [--window] [--screenshot FILE] [--desktop NAME] [PAGE | DOCUMENT]:
// the script debugger. A page (.htm, .html) opens as a new document named
// after it with ".scp"; a ".scp" document reads its page, scripts and
// breakpoints; either starts debugging at once. --screenshot FILE waits
// until the session settles (the engine stopped, or no debug thread) and
// writes the main window to FILE and the debug frame, when there is one,
// beside it with "-debug" before the extension.
#include <string>
#include <vector>

#include "core/picture/WindowPng.h"
#include "platform/mfc/ProgramStart.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"
#include "rarir/DebugSession.h"
#include "rarir/RarirApp.h"

namespace {

CRarirApp theApp;

// The debug frame's picture file: FILE with "-debug" before its extension
// (the text from the last '.' after the last folder separator).
std::string DebugPictureFile(const std::string& file) {
  const size_t slash = file.find_last_of("/\\");
  const size_t dot = file.rfind('.');
  const size_t cut =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? file.size() : dot;
  return file.substr(0, cut) + "-debug" + file.substr(cut);
}

// The session has settled: the engine waits at a break, or no debug
// thread runs. A stopped engine waits on the debug thread, so its frame
// holds still while it is pictured.
bool SessionSettled() {
  DebugSession& session = TheDebugSession();
  session.Lock();
  const bool settled = !session.GetThread() || session.GetStopped(nullptr);
  session.Unlock();
  return settled;
}

// The main window, then the debug frame when one is shown.
bool WriteWindowPictures(HWND window, const std::string& file) {
  if (!WriteWindowFramePng(window, file)) return false;
  DebugSession& session = TheDebugSession();
  session.Lock();
  const HWND debugWindow = session.GetDebugWindow();
  session.Unlock();
  return !debugWindow || WriteWindowFramePng(debugWindow, DebugPictureFile(file));
}

}  // namespace

int main(int argc, char** argv) {
  return AfxRunProgram(argc, argv, "rarir",
                       "usage: rarir [--window] [--screenshot FILE] [--desktop NAME] [PAGE | DOCUMENT]\n",
                       nullptr, WriteWindowPictures, SessionSettled);
}
