// kemra-play's command line (PlayOptions.h).
#include "shell/play/PlayOptions.h"

#include <cerrno>
#include <cstdlib>

namespace {

// A whole decimal number within [lowest, highest].
bool ReadNumber(const std::string& text, INT32 lowest, INT32 highest, INT32* out) {
  // Ten digits at most keep strtoll far from overflow. Leading zeros count too, so "00000000001"
  // is refused although its value is 1. The digit test below also refuses signs and spaces, which
  // strtoll would accept.
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  // *out is written only after this test, so a refused number leaves the caller's default in
  // place.
  if (v < lowest || v > highest) return false;
  *out = static_cast<INT32>(v);
  return true;
}

// "F:REST" with F a tick number from 1 on; otherwise the whole text is the
// rest and the tick 0.
void SplitTick(const std::string& text, INT32* tick, std::string* rest) {
  // Only the first colon can split: "5:go:x" gives tick 5 and "go:x". "goto:5" stays whole with
  // tick 0, because "goto" is no number, and so does "0:go", because ticks start at 1.
  const size_t colon = text.find(':');
  INT32 f = 0;
  if (colon != std::string::npos && ReadNumber(text.substr(0, colon), 1, kPlayMostFrames, &f)) {
    *tick = f;
    *rest = text.substr(colon + 1);
    return;
  }
  *tick = 0;
  *rest = text;
}

bool ReadPair(const std::string& text, char separator, INT32 lowest, INT32 highest, INT32* a, INT32* b) {
  const size_t at = text.find(separator);
  // The split is at the first separator, so "1,2,3" fails on its second half "2,3". *a may already
  // be set when the second number fails.
  return at != std::string::npos && ReadNumber(text.substr(0, at), lowest, highest, a) &&
         ReadNumber(text.substr(at + 1), lowest, highest, b);
}

// The switch's name, or empty for an argument that is no switch.
std::string SwitchName(const std::string& arg) {
  if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') return arg.substr(2);
  // "/frames" is a switch, while "/home/a" and "/a.kmr" are content. A file directly under the
  // root without a dot, such as "/movie", reads as a switch.
  if (arg.size() > 1 && arg[0] == '/' && arg.find('/', 1) == std::string::npos &&
      arg.find('.') == std::string::npos)
    return arg.substr(1);
  return "";
}

}  // namespace

const char* PlayRendererComponent(const std::string& renderer) {
  if (renderer == "sw") return "render.sw.32";
  if (renderer == "ogl") return "render.hw.ogl";
  if (renderer == "dx") return "render.hw.dx";
  return nullptr;
}

const char* PlayUsage() {
  return "usage: kemra-play CONTENT [options]\n"
         "       kemra-play --help | -h | --version\n"
         "  CONTENT              a content file (path or drive form) or an http:// URL\n"
         "  --frames N           ticks to play (30)\n"
         "  --out DIR            each frame written as DIR/frame-0001.png ...\n"
         "  --window             show the content in a window, with sound\n"
         "  --command [F:]TEXT   a page command before tick F (default: after \"Load Main\")\n"
         "  --click [F:]X,Y      a left click at the client point before tick F\n"
         "  --size WxH           the window's size (default: the content's, else 320x240)\n"
         "  --fps R              frames a second (15)\n"
         "  --hardware 0|1|2     the hardware setting (0; 2 with --window; 1 with --renderer ogl|dx)\n"
         "  --renderer sw|ogl|dx only that render component: software, OpenGL or DirectX\n"
         "  --wav FILE           the sound mix written as a WAV file\n"
         "  --timeout S          seconds a download may take (30)\n"
         "  --allow-download     lets a missing core be downloaded\n";
}

// Everything is gathered in a local copy and handed over at the end, so *out is untouched when
// parsing fails.
bool ParsePlayOptions(const std::vector<std::string>& args, PlayOptions* out, std::string* error) {
  PlayOptions o;
  bool haveContent = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string name = SwitchName(arg);
    if (name.empty()) {
      if (haveContent || arg.empty()) {
        *error = haveContent ? "more than one content: " + arg : "an empty content";
        return false;
      }
      o.content = arg;
      haveContent = true;
      continue;
    }
    // Switches without a value.
    if (name == "window") {
      o.window = true;
      continue;
    }
    if (name == "allow-download") {
      o.allowDownload = true;
      continue;
    }
    // This comes before the name is looked up, so an unknown switch in last place is reported as
    // lacking a value.
    if (i + 1 >= args.size()) {
      *error = "--" + name + " needs a value";
      return false;
    }
    // The next argument is taken whatever it looks like, so a command's text may begin with '-' or
    // '/'.
    const std::string& value = args[++i];
    bool ok = true;
    if (name == "frames") {
      ok = ReadNumber(value, 1, kPlayMostFrames, &o.frames);
      // Lets the window mode tell an explicit "--frames 30" from the default of 30, which sets no
      // last tick there.
      o.framesGiven = true;
    } else if (name == "out") {
      ok = !value.empty();
      o.outDir = value;
    } else if (name == "command") {
      PlayTimedInput c;
      SplitTick(value, &c.tick, &c.command);
      // "5:" leaves an empty text after the split and is refused.
      ok = !c.command.empty();
      o.commands.push_back(c);
    } else if (name == "click") {
      PlayTimedInput c;
      std::string point;
      SplitTick(value, &c.tick, &point);
      // Points count from 0, so the last one within 8192 pixels is 8191. "3:10,20" clicks at 10,20
      // before tick 3; "0:10,20" is refused, as its unsplit "0:10" is no number.
      ok = ReadPair(point, ',', 0, kPlayMostSide - 1, &c.x, &c.y);
      o.clicks.push_back(c);
    } else if (name == "size") {
      // Zero is refused because a width or height of 0 means that no size was given.
      ok = ReadPair(value, 'x', 1, kPlayMostSide, &o.width, &o.height);
    } else if (name == "fps") {
      ok = ReadNumber(value, 1, 1000, &o.fps);
    } else if (name == "hardware") {
      // An explicit 0 differs from the default -1: Hardware() then returns it even with --renderer
      // ogl.
      ok = ReadNumber(value, 0, 2, &o.hardware);
    } else if (name == "renderer") {
      ok = PlayRendererComponent(value) != nullptr;
      o.renderer = value;
    } else if (name == "wav") {
      ok = !value.empty();
      o.wav = value;
    } else if (name == "timeout") {
      // The highest value, 86400, becomes 86,400,000 milliseconds, which still fits the UINT32
      // timeout.
      ok = ReadNumber(value, 0, 86400, &o.timeoutSeconds);
    } else {
      *error = "unknown option " + arg;
      return false;
    }
    if (!ok) {
      *error = "bad value for --" + name + ": " + value;
      return false;
    }
  }
  if (!haveContent) {
    *error = "no content given";
    return false;
  }
  *out = o;
  return true;
}
