// What the shells' end-to-end tests hold a shell's painting to: the frames
// kemra-play writes for a content (its PNG files, one per tick, read back
// as RGB rows) and a window's pixels as the same RGB rows; the content's
// folder served to the shell by the loopback server.
//
// kemra-play's first tick runs at 1000 ms on its fake clock, right after the
// core's start. A shell whose pump first fires one period after the start
// plays the same frames when it starts at 1000 ms less one period.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/win/User.h"
#include "support/LoopbackHttpServer.h"
#include "support/PngReader.h"
#include "support/SpawnProgram.h"

namespace playframes {

// The fake clock a shell starts the core at so that its pump's ticks fall
// on kemra-play's.
constexpr uint32_t StartClock(uint32_t periodMs) { return 1000 - periodMs; }

// Runs kemra-play (`program`) on `content` for `ticks` frames written into
// `out`, with `extra` arguments after those; its temporary, data and runtime
// folders are made under `scratch`, its output is scratch/play.out and
// play.err. The exit status, or -1 (not started, or killed after `limitMs`).
inline int RunPlay(const std::string& program, const std::string& content, int ticks,
                   const std::filesystem::path& out, const std::filesystem::path& scratch,
                   const std::vector<std::string>& extra = {}, int limitMs = 240000) {
  namespace fs = std::filesystem;
  for (const char* d : {"runtime", "playdata", "playtmp"}) fs::create_directories(scratch / d);
  fs::permissions(scratch / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  std::vector<std::string> args = {program, content,     "--frames", std::to_string(ticks),
                                   "--out", out.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  const pid_t pid = testspawn::Spawn(args,
                                     {{"TMPDIR", (scratch / "playtmp").string()},
                                      {"XDG_DATA_HOME", (scratch / "playdata").string()},
                                      {"XDG_RUNTIME_DIR", (scratch / "runtime").string()}},
                                     scratch / "play.out", scratch / "play.err", {"KEMRA_PROGRAM_FILES"});
  return pid > 0 ? testspawn::WaitFor(pid, limitMs) : -1;
}

// A content folder's files served under `prefix` ("/site/"), with an empty
// page.html beside them for the page that embeds the content.
inline std::map<std::string, LoopbackHttpServer::Response> SampleRoutes(const std::filesystem::path& folder,
                                                                        const std::string& prefix) {
  std::map<std::string, LoopbackHttpServer::Response> routes;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      routes[prefix + e.path().filename().string()] =
          LoopbackHttpServer::Response::Ok(std::string(std::istreambuf_iterator<char>(in), {}));
    }
  routes[prefix + "page.html"] = LoopbackHttpServer::Response::Ok("<html></html>");
  return routes;
}

// The frame kemra-play wrote for `tick` into `out` (empty when unreadable).
inline PngImage PlayFrame(const std::filesystem::path& out, int tick) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04d.png", tick);
  PngImage image;
  if (!ReadPng((out / name).string(), &image)) image = PngImage{};
  return image;
}

// The window's pixels within `area` (the whole window when null) as RGB
// rows; empty when the window has no pixels or the area leaves it.
inline std::vector<uint8_t> WindowRgb(HWND window, const RECT* area = nullptr) {
  platform::WindowPixelsView v{};
  std::vector<uint8_t> rgb;
  if (!platform::WindowPixels(window, &v) || !v.bits) return rgb;
  const RECT r = area ? *area : RECT{0, 0, v.width, v.height};
  if (r.left < 0 || r.top < 0 || r.right > v.width || r.bottom > v.height || r.left >= r.right ||
      r.top >= r.bottom)
    return rgb;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      uint32_t c;
      std::memcpy(&c, v.bits + static_cast<size_t>(y) * v.rowBytes + 4 * x, 4);
      rgb.push_back(static_cast<uint8_t>(c >> 16));
      rgb.push_back(static_cast<uint8_t>(c >> 8));
      rgb.push_back(static_cast<uint8_t>(c));
    }
  return rgb;
}

}  // namespace playframes
