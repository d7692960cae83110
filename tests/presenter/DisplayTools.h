// Programs the display tests start (no shell): the X tools (xdotool,
// ImageMagick's import) and kemra-play, with extra environment and their
// output in files.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/PngReader.h"
#include "support/SpawnProgram.h"

namespace displaytest {

using testspawn::ReadText;
using testspawn::Spawn;
using testspawn::WaitFor;

// Runs a tool to its end (at most 30 s): its exit status.
inline int RunTool(const std::vector<std::string>& args) {
  const pid_t pid = Spawn(args);
  return pid < 0 ? -1 : WaitFor(pid, 30000);
}

// Runs a tool to its end; what it printed (empty when it failed). `scratch`
// holds its output file.
inline std::string ToolOutput(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
  const pid_t pid = Spawn(args, {}, scratch / "tool.out");
  if (pid < 0 || WaitFor(pid, 30000) != 0) return "";
  return ReadText(scratch / "tool.out");
}

// Asks until `done` answers true or `seconds` pass (every 100 ms); its
// last answer.
template <typename F>
bool WaitUntil(F done, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// The desktop windows whose title matches the pattern (xdotool's search).
inline std::vector<std::string> DesktopWindows(const std::string& titlePattern,
                                               const std::filesystem::path& scratch) {
  std::istringstream ids(ToolOutput({"xdotool", "search", "--name", titlePattern}, scratch));
  std::vector<std::string> out;
  for (std::string line; std::getline(ids, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// The first desktop window whose title matches the pattern (xdotool's
// search), asked until it shows or `seconds` pass; empty when none did.
inline std::string FindDesktopWindow(const std::string& titlePattern, const std::filesystem::path& scratch,
                                     int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const std::string ids = ToolOutput({"xdotool", "search", "--name", titlePattern}, scratch);
    const std::string window = ids.substr(0, ids.find('\n'));
    if (!window.empty() || std::chrono::steady_clock::now() >= until) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The desktop window's top-left corner on the screen (-1, -1 when unknown);
// the whole of xdotool's answer goes to `geometry` when given.
inline void DesktopWindowCorner(const std::string& window, const std::filesystem::path& scratch, int* left,
                                int* top, std::string* geometry = nullptr) {
  const std::string answer = ToolOutput({"xdotool", "getwindowgeometry", "--shell", window}, scratch);
  *left = *top = -1;
  std::istringstream lines(answer);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("X=", 0) == 0) *left = std::atoi(line.c_str() + 2);
    if (line.rfind("Y=", 0) == 0) *top = std::atoi(line.c_str() + 2);
  }
  if (geometry) *geometry = answer;
}

// Pixels of the picture unlike the screenshot where the window lies (its
// corner at left, top): all of them when it does not lie wholly inside.
inline int UnlikePixels(const PngImage& picture, const PngImage& shot, int left, int top) {
  if (left < 0 || top < 0 || left + picture.width > shot.width || top + picture.height > shot.height)
    return picture.width * picture.height;
  int unlike = 0;
  for (int32_t y = 0; y < picture.height; ++y)
    for (int32_t x = 0; x < picture.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (picture.rgb[3 * (static_cast<size_t>(y) * picture.width + x) + c] !=
            shot.rgb[3 * (static_cast<size_t>(y + top) * shot.width + x + left) + c]) {
          ++unlike;
          break;
        }
  return unlike;
}

// The screen taken with import until the picture shows where the window
// lies, at most `seconds`: the pixels unlike it in the last screen taken
// (-1 when no screen could be read).
inline int WaitForPicture(const PngImage& picture, int left, int top, const std::filesystem::path& scratch,
                          int seconds) {
  int unlike = -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  do {
    PngImage screen;
    const std::filesystem::path path = scratch / "screen.png";
    RunTool({"import", "-window", "root", "PNG24:" + path.string()});
    unlike = ReadPng(path.string(), &screen) ? UnlikePixels(picture, screen, left, top) : -1;
    if (unlike == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < until);
  return unlike;
}

// The popup geometry of the platform's menus: a border, then rows of items
// and separators.
constexpr int kMenuBorder = 3;
constexpr int kMenuItemHeight = 18;
constexpr int kMenuSeparatorHeight = 8;

// The middle of an item's row in a popup of a menu resource, from the
// popup's top: the popup `popupTitle` of MENU `menuId` in the resource text
// `krcFile` (the tool's revuriz/revuriz.krc unless given); -1 when the
// popup or the item is not there.
inline int MenuItemMiddle(
    const std::string& popupTitle, const std::string& itemText, int menuId = 101,
    const std::filesystem::path& krcFile = std::filesystem::path(__FILE__).parent_path() / ".." / ".." /
                                           "revuriz" / "revuriz.krc") {
  std::ifstream krc(krcFile);
  std::string line;
  bool inBar = false, inPopup = false;
  int depth = 0, y = kMenuBorder;
  while (std::getline(krc, line)) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const std::string text = line.substr(first);
    if (!inBar) {
      inBar = text == "MENU " + std::to_string(menuId);
      continue;
    }
    if (!inPopup) {
      if (text == "POPUP \"" + popupTitle + "\"") inPopup = true;
      if (text == "END" && first == 0) return -1;
      continue;
    }
    if (text.rfind("END", 0) == 0) {
      if (depth == 0) return -1;
      --depth;
      continue;
    }
    if (depth > 0) {
      if (text.rfind("POPUP", 0) == 0) ++depth;
      continue;
    }
    if (text == "MENUITEM SEPARATOR") {
      y += kMenuSeparatorHeight;
      continue;
    }
    if (text.rfind("MENUITEM \"" + itemText + "\"", 0) == 0) return y + kMenuItemHeight / 2;
    if (text.rfind("POPUP", 0) == 0) ++depth;
    y += kMenuItemHeight;
  }
  return -1;
}

// A drive-form path of the tool as a Linux path ("Z:" is "/").
inline std::string LinuxPath(const std::string& path) {
  std::string out = path.rfind("Z:", 0) == 0 ? path.substr(2) : path;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// The settings file's escape of a value's text.
inline std::string SettingsText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '=' || c == '[' || c == ']') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02x", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// The picture kept for a person: copied into KEMRA_PNG_DIR when it is set.
inline void KeepPicture(const std::filesystem::path& picture, const std::string& name) {
  const char* dir = std::getenv("KEMRA_PNG_DIR");
  if (!dir || !*dir) return;
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  std::filesystem::copy_file(picture, std::filesystem::path(dir) / name,
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

// A popup window of the tool (a desktop window titled "Kemra") that was
// not among `before`, asked for until one shows or `seconds` pass; empty
// when none did.
inline std::string NewPopup(const std::vector<std::string>& before, const std::filesystem::path& scratch,
                            int seconds) {
  std::string popup;
  WaitUntil(
      [&] {
        for (const std::string& w : DesktopWindows("^Kemra$", scratch))
          if (std::find(before.begin(), before.end(), w) == before.end()) popup = w;
        return !popup.empty();
      },
      seconds);
  return popup;
}

}  // namespace displaytest
