// The preview page the tool writes (default.html of the second sample, which
// the build saves for the web into build/samples/project/Web) as a browser
// reads it: its object tag's class, size and PARAMs create the control on the
// browser host harness, the Web folder served by the loopback server, and
// the frames the pump's ticks paint are those kemra-play writes for the main
// web file at the same ticks. The page's behaviour link carries a DoCmd
// command; sent through Do before a tick, as kemra-play sends it with
// --command, it starts the box's turn in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ax/AxCoreWorld.h"
#include "platform/Clock.h"
#include "shell/ShellTestKit.h"
#include "shell/ax/AxKemraInterfaces.h"
#include "support/BrowserHost.h"
#include "support/LoopbackHttpServer.h"
#include "support/PlayFrames.h"

namespace ax_web_page_test {

using namespace shelltest;

constexpr uint32_t kPeriod = 1000 / 15;  // the control's default 15 frames a second
constexpr int kTicks = 30;
constexpr int kCommandTick = 10;  // the page's button is pressed before this tick
const int kComparedTicks[] = {2, kCommandTick - 1, kCommandTick + 5, kTicks};

// What a browser takes from the page: the object tag's attributes, its
// PARAMs in order and the commands of the page's DoCmd links.
struct PageObject {
  std::map<std::string, std::string> attributes;  // names in lower case
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<std::string> commands;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An attribute value's character references, as an HTML reader resolves
// them.
std::string HtmlText(const std::string& s) {
  static const std::pair<const char*, char> kNamed[] = {{"&amp;", '&'},  {"&lt;", '<'},   {"&gt;", '>'},
                                                        {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool named = false;
    for (const auto& [text, c] : kNamed)
      if (s.compare(i, std::strlen(text), text) == 0) {
        out += c;
        i += std::strlen(text);
        named = true;
        break;
      }
    if (named) continue;
    if (s.compare(i, 2, "&#") == 0) {
      const size_t end = s.find(';', i);
      if (end != std::string::npos) {
        const bool hex = i + 2 < s.size() && (s[i + 2] == 'x' || s[i + 2] == 'X');
        out += static_cast<char>(
            std::stoi(s.substr(i + (hex ? 3 : 2), end - i - (hex ? 3 : 2)), nullptr, hex ? 16 : 10));
        i = end + 1;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

// A single-quoted script string's escapes, as the page's script reads it.
std::string ScriptText(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    if (c == 'x' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else if (c == 'u' && i + 4 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 4), nullptr, 16));
      i += 4;
    } else {
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
  }
  return out;
}

// The attributes of the tag that starts at `at` (its '<'), names in lower
// case; `end` is set past its '>'.
std::map<std::string, std::string> TagAttributes(const std::string& page, size_t at, size_t* end) {
  std::map<std::string, std::string> attributes;
  size_t i = page.find_first_of(" \t\r\n>", at);
  while (i < page.size() && page[i] != '>') {
    while (i < page.size() && std::isspace(static_cast<unsigned char>(page[i]))) ++i;
    if (i >= page.size() || page[i] == '>' || page[i] == '/') {
      if (i < page.size() && page[i] == '/') ++i;
      continue;
    }
    const size_t nameEnd = page.find_first_of(" \t\r\n=>", i);
    const std::string name = Lower(page.substr(i, nameEnd - i));
    i = nameEnd;
    std::string value;
    if (i < page.size() && page[i] == '=') {
      ++i;
      const char quote = page[i];
      if (quote == '"' || quote == '\'') {
        const size_t close = page.find(quote, i + 1);
        value = page.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        const size_t valueEnd = page.find_first_of(" \t\r\n>", i);
        value = page.substr(i, valueEnd - i);
        i = valueEnd;
      }
    }
    attributes[name] = HtmlText(value);
  }
  *end = i + 1;
  return attributes;
}

PageObject ReadPage(const std::string& page) {
  PageObject object;
  const std::string lower = Lower(page);
  const size_t at = lower.find("<object");
  if (at == std::string::npos) return object;
  size_t i = 0;
  object.attributes = TagAttributes(page, at, &i);
  const size_t close = lower.find("</object", i);
  for (size_t p = lower.find("<param", i); p != std::string::npos && p < close; p = lower.find("<param", i)) {
    std::map<std::string, std::string> param = TagAttributes(page, p, &i);
    object.params.emplace_back(param["name"], param["value"]);
  }
  // Each link's DoCmd('...') in its onclick attribute: the attribute read
  // as HTML first, then the script string.
  for (size_t a = lower.find("<a "); a != std::string::npos; a = lower.find("<a ", i)) {
    std::map<std::string, std::string> link = TagAttributes(page, a, &i);
    const std::string& onclick = link["onclick"];
    const size_t call = onclick.find("DoCmd('");
    if (call == std::string::npos) continue;
    size_t q = call + 7;
    while (q < onclick.size() && onclick[q] != '\'') q += onclick[q] == '\\' ? 2 : 1;
    object.commands.push_back(ScriptText(onclick.substr(call + 7, q - call - 7)));
  }
  return object;
}

class AxWebPage : public axtest::AxCoreWorld {};

TEST_F(AxWebPage, ThePreviewPagePlaysAsKemraPlayAndItsButtonStartsTheBehaviour) {
  const fs::path web = fs::path(KEMRA_SAMPLE_DIR) / "project" / "Web";
  std::ifstream in(web / "default.html", std::ios::binary);
  ASSERT_TRUE(in) << web;
  const PageObject page = ReadPage(std::string(std::istreambuf_iterator<char>(in), {}));

  // The object tag names the control's class and the content's window.
  std::string classId = page.attributes.count("classid") ? page.attributes.at("classid") : "";
  ASSERT_EQ(Lower(classId).rfind("clsid:", 0), 0u) << classId;
  std::string registered = kAxClsidText;
  registered = registered.substr(1, registered.size() - 2);
  EXPECT_EQ(Lower(classId.substr(6)), Lower(registered));
  ASSERT_EQ(page.attributes.count("width"), 1u);
  ASSERT_EQ(page.attributes.count("height"), 1u);
  const int32_t width = std::stoi(page.attributes.at("width"));
  const int32_t height = std::stoi(page.attributes.at("height"));
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  // One button, for the box's turn, in the main package.
  ASSERT_EQ(page.commands.size(), 1u);
  EXPECT_EQ(page.commands[0], "play obj=Box  transition=0.00 heading=no behave=Spin");
  std::string url;
  for (const auto& [name, value] : page.params)
    if (Lower(name) == "url") url = value;
  EXPECT_EQ(url, "sample.kwc");

  const fs::path out = root_ / "frames";
  ASSERT_EQ(
      playframes::RunPlay(KEMRA_PLAY_PROGRAM, (web / "sample.kwc").string(), kTicks, out, root_ / "play",
                          {"--command", std::to_string(kCommandTick) + ":" + page.commands[0]}),
      0)
      << testspawn::ReadText(root_ / "play" / "play.err");
  EXPECT_EQ(testspawn::ReadText(root_ / "play" / "play.out"), "Load Main\n");

  LoopbackHttpServer server(playframes::SampleRoutes(web, "/site/"), 64, 120000);
  BrowserPage browser;
  browser.classId = CLSID_AxKemra;
  browser.eventInterface = DIID_IAxKemraEvent;
  browser.pageUrl = server.Url("/site/default.html");
  browser.params = page.params;
  browser.width = width;
  browser.height = height;
  BrowserHost host(browser);
  ASSERT_EQ(host.Create(), S_OK);
  platform::SetFakeClock(playframes::StartClock(kPeriod));
  ASSERT_EQ(host.Activate(), S_OK);
  const RECT object = host.ObjectRect();
  ASSERT_EQ(object.right - object.left, width);
  uint32_t sleepers = 0;
  for (int tick = 1; tick <= kTicks; ++tick) {
    if (tick == kCommandTick)
      EXPECT_EQ(
          host.Invoke(axDispDo, DISPATCH_METHOD, {platform::VariantAnsi(page.commands[0].c_str())}, nullptr),
          S_OK);
    ASSERT_TRUE(axtest::DeliverDownloadsWhole(host)) << "tick " << tick;
    platform::AdvanceFakeClockSettled(kPeriod, &sleepers);
    host.PumpMessages();
    if (tick == 1) EXPECT_EQ(host.EventTexts(), std::vector<std::string>{"Load Main"});
    if (std::find(std::begin(kComparedTicks), std::end(kComparedTicks), tick) == std::end(kComparedTicks))
      continue;
    const PngImage frame = playframes::PlayFrame(out, tick);
    ASSERT_EQ(frame.rgb.size(), static_cast<size_t>(width * height * 3)) << "frame " << tick;
    EXPECT_TRUE(axtest::ShownRgb(host, object) == frame.rgb) << "the tick's frame " << tick;
  }
  // The box stood still until the button's command, then turned.
  EXPECT_EQ(playframes::PlayFrame(out, 2).rgb, playframes::PlayFrame(out, kCommandTick - 1).rgb);
  EXPECT_NE(playframes::PlayFrame(out, kCommandTick - 1).rgb,
            playframes::PlayFrame(out, kCommandTick + 5).rgb);
  for (const std::string& text : host.EventTexts())
    EXPECT_EQ(text.rfind("Error", 0), std::string::npos) << text;
  host.Close();
}

}  // namespace ax_web_page_test
