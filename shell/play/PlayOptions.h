// kemra-play's command line:
//   kemra-play CONTENT [--frames N] [--out DIR] [--window] [--command [F:]TEXT]...
//              [--click [F:]X,Y]... [--size WxH] [--fps R] [--hardware 0|1|2]
//              [--renderer sw|ogl|dx] [--wav FILE] [--timeout S] [--allow-download]
//   kemra-play --help | -h | --version
// A switch is written "--name" or "/name" (an argument is a "/name" switch
// only when it holds no further '/' and no '.', so a Linux path is content).
#pragma once

#include <string>
#include <vector>

#include "generic/Types.h"

// A command or a click sent before tick `tick` (1 is the first); 0 sends
// it before the tick after the one in which "Load Main" fired.
struct PlayTimedInput {
  INT32 tick = 0;
  std::string command;  // a command's text
  INT32 x = 0, y = 0;   // a click's client point
};

struct PlayOptions {
  std::string content;  // a path (Linux or drive form), a "file:" or an http:// URL
  INT32 frames = 30;
  bool framesGiven = false;  // --frames was given (the window mode plays on without)
  std::string outDir;        // frames written as DIR/frame-%04d.png when not empty
  bool window = false;
  std::vector<PlayTimedInput> commands;
  std::vector<PlayTimedInput> clicks;
  INT32 width = 0, height = 0;  // 0: the content header's size, else 320 x 240
  INT32 fps = 15;
  INT32 hardware = -1;   // -1: 1 with --renderer ogl or dx, else 0 headless, 2 with --window
  std::string renderer;  // "sw", "ogl" or "dx": that render component alone; empty: the manifest's choice
  std::string wav;       // the sound mix written there when not empty
  INT32 timeoutSeconds = 30;
  bool allowDownload = false;

  INT32 Hardware() const {
    if (hardware >= 0) return hardware;
    if (!renderer.empty()) return renderer == "sw" ? 0 : 1;
    return window ? 2 : 0;
  }
};

// The component name of a --renderer value ("render.sw.32", "render.hw.ogl",
// "render.hw.dx"); null for any other value.
const char* PlayRendererComponent(const std::string& renderer);

constexpr INT32 kPlayMostFrames = 1000000;
constexpr INT32 kPlayMostSide = 8192;

// Reads the arguments after the program name; false with a message in
// *error for anything it does not take.
bool ParsePlayOptions(const std::vector<std::string>& args, PlayOptions* out, std::string* error);
// The usage text, one switch a line.
const char* PlayUsage();
