// The DirectShow stand-in: the filter graph class and "kemravid.ax" driven
// as the video service drives them, over test movies written by
// tests/support/AviWriter (whose pixels and tone are the expected values),
// stepped with the fake clock.
#include "platform/win/DirectShow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/win/Com.h"
#include "platform/win/Gdi.h"
#include "platform/win/Library.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"
#include "support/AviWriter.h"
#include "support/MovieGraph.h"

namespace {

namespace fs = std::filesystem;

// A folder of test files, removed at the end.
class ShowFolder {
 public:
  ShowFolder() {
    // The process id keeps test programs running side by side out of each other's folders. Tests
    // of one process share the same path, one after another, because the destructor removes it
    // before the next fixture is made.
    path_ = fs::temp_directory_path() / ("kemra-dshow-" + std::to_string(getpid()));
    fs::create_directories(path_);
  }
  ~ShowFolder() {
    // The error_code overload reports failure instead of throwing, which a destructor must not do.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Writes the bytes and answers the file's engine path.
  std::string Write(const char* name, const std::vector<uint8_t>& bytes) const {
    const fs::path p = path_ / name;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and so cannot be used in a
    // function that answers a string.
    EXPECT_TRUE(WriteTestFile(p.string(), bytes));
    return platform::EnginePath(p.string().c_str());
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Reads a packed DIB the way its header describes it, independently of the
// stand-in: pixel (x, y), y from the top, as 0xRRGGBB.
uint32_t ShowDibPixel(const std::vector<uint8_t>& dib, int32_t x, int32_t y) {
  // The caller must pass a complete image and a pixel inside it: nothing here checks the vector's
  // size or the coordinates.
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), sizeof h);
  // A biClrUsed of 0 on a palette image means the full table, so 8 bits give 256 entries and 4
  // bits give 16. Deeper images count as having no table unless masks follow the header.
  const uint32_t colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) : 0;
  const uint32_t masks = h.biCompression == BI_BITFIELDS ? 3 : 0;
  const uint8_t* table = dib.data() + h.biSize;
  const uint8_t* bits = table + 4 * (colours + masks);
  // Rows are padded to a multiple of four bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) /
  // 32 = 8 words, thus 32 bytes rather than 30. The 64-bit product cannot overflow on a large
  // width.
  const int64_t rowBytes = (int64_t{h.biWidth} * h.biBitCount + 31) / 32 * 4;
  const int32_t rows = std::abs(h.biHeight);
  // A positive height means the bottom row is stored first, so y = 0 is found at row rows - 1; a
  // negative height stores the top row first.
  const uint8_t* row = bits + rowBytes * (h.biHeight < 0 ? y : rows - 1 - y);
  auto entry = [&](uint32_t i) {
    uint32_t c;
    std::memcpy(&c, table + 4 * i, 4);
    return c & 0xFFFFFF;
  };
  // Repeats the top bits in the freed low ones so that full intensity stays full: 31 in five bits
  // becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132. A plain shift would stop at 248.
  auto widen = [](uint32_t v, int bits) {
    const uint32_t top = v << (8 - bits);
    return top | top >> bits;
  };
  switch (h.biBitCount) {
    case 4:
      // Two pixels share a byte, the left one in the high half.
      return entry((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    case 8:
      return entry(row[x]);
    case 16: {
      uint16_t v;
      std::memcpy(&v, row + 2 * x, 2);
      uint32_t m[3] = {0x7C00, 0x03E0, 0x001F};
      if (masks) std::memcpy(m, table, sizeof m);
      // The green mask alone tells 5-6-5 from 5-5-5. Green starts at bit 5 in both, so just red's
      // shift and green's width depend on it.
      const bool six = m[1] == 0x07E0;
      const uint32_t r = (v & m[0]) >> (six ? 11 : 10), g = (v & m[1]) >> 5, b = v & m[2];
      return widen(r, 5) << 16 | widen(g, six ? 6 : 5) << 8 | widen(b, 5);
    }
    case 24:
      return uint32_t{row[3 * x + 2]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x];
    default: {
      // The masks of a 32-bit image are not consulted: the value is read as 0xRRGGBB with the top
      // byte dropped.
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return v & 0xFFFFFF;
    }
  }
}

// How many pixels of an image differ from the test movie's frame k.
int ShowFrameMismatches(const TestMovie& m, int32_t k, const std::vector<uint8_t>& dib) {
  int wrong = 0;
  for (int32_t y = 0; y < m.height; ++y)
    for (int32_t x = 0; x < m.width; ++x) wrong += ShowDibPixel(dib, x, y) != TestMoviePixel(m, k, x, y);
  return wrong;
}

// Leaves all messages to the default handling; the tests look at the window's pixels, not at its
// messages.
LRESULT ShowTestWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// A popup without border or caption has a client area of the full width and height, so client
// coordinates can be tested directly. The caller destroys the window.
HWND ShowTestWindow(int32_t width, int32_t height) {
  WNDCLASSA c{};
  c.lpfnWndProc = ShowTestWindowProc;
  c.lpszClassName = "dshowtestwindow";
  RegisterClassA(&c);  // once per process; later calls fail harmlessly
  return CreateWindowExA(0, "dshowtestwindow", "", WS_POPUP, 0, 0, width, height, 0, 0, 0, nullptr);
}

// Answers a client pixel as 0xRRGGBB. The failure value has bits above the low 24 set, so it
// cannot equal a real pixel and a failed read shows up as a mismatch.
uint32_t ShowWindowPixel(HWND window, int32_t x, int32_t y) {
  platform::WindowPixelsView v{};
  if (!platform::WindowPixels(window, &v) || !v.bits) return 0xDEADBEEF;
  uint32_t p;
  std::memcpy(&p, v.bits + static_cast<int64_t>(y) * v.rowBytes + 4 * x, 4);
  return p & 0xFFFFFF;
}

// Gives each test a fake clock starting at 5000 ms and fresh audio and DirectShow state. Graphs
// are locals of the test bodies, so they are gone before TearDown counts the objects still alive;
// the folder is a member and outlives them. Some tests leave a missing renderer or an image format
// set and rely on these resets.
class DirectShowTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::SetFakeClock(5000);
    platform::ResetAudioDevice();
    platform::ResetDirectShow();
  }
  void TearDown() override {
    platform::ResetDirectShow();
    platform::ClearFakeClock();
    EXPECT_EQ(platform::DirectShowObjectsAlive(), 0);
  }
  bool Built() const { return platform::DirectShowBuilt(); }

  ShowFolder folder_;
  // Both the file's bytes and the expected pixels and tone come from this description, so change
  // it before writing the file and leave it alone until the checks are done.
  TestMovie movie_;
};

TEST_F(DirectShowTest, TheRendererModuleIsBuiltInAndNeverFoundByASearchPath) {
  // A file of the module's name beside the program or in the current
  // folder is never loaded in its place.
  const fs::path current = fs::current_path();
  fs::current_path(folder_.Path());
  folder_.Write("kemravid.ax", {0x7F, 'E', 'L', 'F'});
  HMODULE m = LoadLibraryA("KEMRAVID.AX");
  // In a build without the module the load must fail even though a file of that name lies in the
  // current folder.
  EXPECT_EQ(m != 0, Built());
  if (m) {
    EXPECT_NE(GetProcAddress(m, "CreateVideoRenderer"), nullptr);
    EXPECT_EQ(GetProcAddress(m, "DllGetClassObject"), nullptr);
    FreeLibrary(m);
  }
  platform::SetVideoRendererAbsent(true);
  EXPECT_EQ(LoadLibraryA("kemravid.ax"), 0u);
  // The current folder belongs to the whole process and this one is about to be deleted. The
  // checks above are EXPECTs, so a failing one still gets here.
  fs::current_path(current);

  IGraphBuilder* graph = nullptr;
  // The filter graph does not depend on the renderer: it can be created although the renderer was
  // just made absent.
  EXPECT_EQ(SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                       reinterpret_cast<void**>(&graph))),
            Built());
  MovieRelease(graph);
}

TEST_F(DirectShowTest, AMovieOpensWithItsStreamsDurationAndSize) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  struct Case {
    int32_t frames;
    uint32_t rate, scale;
    bool tone;
    double duration;
  } cases[] = {{10, 10, 1, true, 1.0}, {7, 30000, 1001, false, 7 * 1001 / 30000.0}, {1, 4, 1, true, 0.25}};
  for (const Case& c : cases) {
    movie_.frames = c.frames;
    movie_.rate = c.rate;
    movie_.scale = c.scale;
    movie_.tone = c.tone;
    MovieGraph g(folder_.Write("m.avi", TestMovieBytes(movie_)));
    ASSERT_EQ(g.built, S_OK) << c.frames;
    double d = 0;
    EXPECT_EQ(g.position->get_Duration(&d), S_OK);
    EXPECT_NEAR(d, c.duration, 1e-9) << c.frames;
    int32_t w = 0, h = 0;
    EXPECT_EQ(g.video->GetVideoSize(&w, &h), S_OK);
    EXPECT_EQ(w, movie_.width);
    EXPECT_EQ(h, movie_.height);
    RECT r{};
    EXPECT_EQ(g.renderer->GetRect(&r), S_OK);
    EXPECT_EQ(r.right - r.left, movie_.width) << "the rectangle takes the video's size";
    int32_t volume = 1;
    // A movie without sound still has the audio interface, but its calls answer E_NOTIMPL.
    EXPECT_EQ(g.audio->get_Volume(&volume), c.tone ? S_OK : E_NOTIMPL);
  }
}

TEST_F(DirectShowTest, ImagesOfEveryDepthHoldTheFrameOfTheirTime) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  movie_.frames = 12;
  MovieGraph g(folder_.Write("m.avi", TestMovieBytes(movie_)));
  ASSERT_EQ(g.built, S_OK);
  struct Depth {
    uint16_t bits;
    bool masks;
  } depths[] = {{4, false}, {8, false}, {16, false}, {16, true}, {24, false}, {32, false}, {32, true}};
  // Frame k lasts from k / 10 to (k + 1) / 10 seconds.
  const struct {
    double seconds;
    int32_t frame;
  } times[] = {{0, 0}, {0.3, 3}, {0.35, 3}, {0.1, 1}, {1.1, 11}, {1.2, 11}, {0.999, 9}, {5, 11}, {0.05, 0}};
  for (const Depth& d : depths) {
    platform::SetDirectShowImageFormat(d.bits, d.masks);
    for (const auto& t : times) {
      const std::vector<uint8_t> image = g.ImageAt(t.seconds);
      ASSERT_FALSE(image.empty()) << d.bits << " bits at " << t.seconds;
      BITMAPINFOHEADER h;
      std::memcpy(&h, image.data(), sizeof h);
      EXPECT_EQ(h.biBitCount, d.bits);
      EXPECT_EQ(h.biCompression, d.masks ? BI_BITFIELDS : BI_RGB);
      EXPECT_EQ(ShowFrameMismatches(movie_, t.frame, image), 0) << d.bits << " bits at " << t.seconds;
      if (d.bits == 4) continue;
      // The platform's StretchDIBits draws each of them as the same picture.
      BITMAPINFO target{};
      // The negative height makes the target top-down, and 32-bit rows need no padding, so pixel
      // (x, y) is simply at y * width + x below.
      target.bmiHeader = {40, movie_.width, -movie_.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      HDC dc = CreateCompatibleDC(0);
      void* pixels = nullptr;
      HBITMAP dib = CreateDIBSection(dc, &target, DIB_RGB_COLORS, &pixels, 0, 0);
      HGDIOBJ old = SelectObject(dc, dib);
      // Pixels follow the 40-byte header, the palette and three masks if present: 40 + 12 = 52 for
      // a masked image without palette. Unlike ShowDibPixel, this takes biClrUsed literally, so an
      // 8-bit image has to state its palette's size.
      const uint8_t* bits = image.data() + 40 + 4 * (h.biClrUsed + (d.masks ? 3 : 0));
      EXPECT_EQ(StretchDIBits(dc, 0, 0, movie_.width, movie_.height, 0, 0, movie_.width, movie_.height, bits,
                              reinterpret_cast<const BITMAPINFO*>(image.data()), DIB_RGB_COLORS, SRCCOPY),
                movie_.height)
          << d.bits;
      int wrong = 0;
      for (int32_t y = 0; y < movie_.height; ++y)
        for (int32_t x = 0; x < movie_.width; ++x)
          wrong += (static_cast<const uint32_t*>(pixels)[y * movie_.width + x] & 0xFFFFFF) !=
                   TestMoviePixel(movie_, t.frame, x, y);
      EXPECT_EQ(wrong, 0) << d.bits << " bits drawn";
      // GDI does not delete a bitmap that is still selected into a device context, so the old one
      // goes back first.
      SelectObject(dc, old);
      DeleteObject(dib);
      DeleteDC(dc);
    }
  }
}

TEST_F(DirectShowTest, PlaybackFollowsTheClockToItsEndWithTheTone) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  MovieGraph g(folder_.Write("m.avi", TestMovieBytes(movie_)));
  ASSERT_EQ(g.built, S_OK);
  int32_t code = 0;
  intptr_t p1 = 0, p2 = 0;
  ASSERT_EQ(g.control->Run(), S_OK);
  platform::AdvanceFakeClock(400);
  double at = 0;
  EXPECT_EQ(g.position->get_CurrentPosition(&at), S_OK);
  EXPECT_DOUBLE_EQ(at, 0.4);
  EXPECT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  // Now 1.1 s after Run, past the end of the one-second movie; the position below must stop at 1.0
  // instead of following the clock.
  platform::AdvanceFakeClock(700);
  EXPECT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), E_ABORT) << "the end comes once";
  EXPECT_EQ(g.position->get_CurrentPosition(&at), S_OK);
  EXPECT_DOUBLE_EQ(at, 1.0);
  EXPECT_EQ(g.control->Stop(), S_OK);

  // The tone played as a voice of the output device, sample for sample.
  std::vector<platform::AudioVoiceInfo> voices = platform::AudioVoices();
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_EQ(voices[0].kind, "DirectShow");
  EXPECT_EQ(voices[0].format.nSamplesPerSec, movie_.sampleRate);
  const std::vector<uint8_t> log = platform::AudioVoiceLog(voices[0].id);
  const std::vector<int16_t> tone = TestMovieTone(movie_, movie_.sampleRate);
  // The log is in bytes and the tone in 16-bit samples, hence the factor of two.
  ASSERT_EQ(log.size(), tone.size() * 2);
  EXPECT_EQ(std::memcmp(log.data(), tone.data(), log.size()), 0);

  // Played again from within a sound chunk: the sound starts there too.
  platform::ResetAudioDevice();
  EXPECT_EQ(g.position->put_CurrentPosition(0.55), S_OK);
  EXPECT_EQ(g.control->Run(), S_OK);
  platform::AdvanceFakeClock(100);
  EXPECT_EQ(g.control->Pause(), S_OK);
  voices = platform::AudioVoices();
  ASSERT_EQ(voices.size(), 1u);
  const std::vector<uint8_t> part = platform::AudioVoiceLog(voices[0].id);
  ASSERT_EQ(part.size(), movie_.sampleRate / 10 * 2u);
  // 0.55 * 22050 is 12127.5, cut down to a whole sample. The 100 ms played from there are 2205
  // samples, or 4410 bytes.
  const size_t from = static_cast<size_t>(0.55 * movie_.sampleRate);  // sample 12127
  EXPECT_EQ(std::memcmp(part.data(), tone.data() + from, part.size()), 0);
}

TEST_F(DirectShowTest, VolumeAndBalanceInHundredthsOfADecibel) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  MovieGraph g(folder_.Write("m.avi", TestMovieBytes(movie_)));
  ASSERT_EQ(g.built, S_OK);
  const struct {
    int32_t value;
    HRESULT volume, balance;
  } cases[] = {{0, S_OK, S_OK},
               {-2000, S_OK, S_OK},
               {-10000, S_OK, S_OK},
               {10000, E_INVALIDARG, S_OK},
               {-10001, E_INVALIDARG, E_INVALIDARG},
               {1, E_INVALIDARG, S_OK}};
  for (const auto& c : cases) {
    EXPECT_EQ(g.audio->put_Volume(c.value), c.volume) << c.value;
    EXPECT_EQ(g.audio->put_Balance(c.value), c.balance) << c.value;
    int32_t v = 1, b = 1;
    EXPECT_EQ(g.audio->get_Volume(&v), S_OK);
    EXPECT_EQ(g.audio->get_Balance(&b), S_OK);
    if (c.volume == S_OK) EXPECT_EQ(v, c.value);
    if (c.balance == S_OK) EXPECT_EQ(b, c.value);
  }
  // -20 dB and the right side down 20 dB more: the mix's peaks.
  ASSERT_EQ(g.audio->put_Volume(-2000), S_OK);
  ASSERT_EQ(g.audio->put_Balance(-2000), S_OK);
  ASSERT_EQ(g.control->Run(), S_OK);
  platform::AdvanceFakeClock(500);
  ASSERT_EQ(g.control->Stop(), S_OK);
  const std::vector<int16_t> mix = platform::AudioMix();
  int left = 0, right = 0;
  // The mix interleaves left and right. Widening to int before abs keeps -32768 from overflowing.
  for (size_t i = 0; i + 1 < mix.size(); i += 2) {
    left = std::max(left, std::abs(static_cast<int>(mix[i])));
    right = std::max(right, std::abs(static_cast<int>(mix[i + 1])));
  }
  EXPECT_NEAR(left, movie_.amplitude / 10.0, 8);
  EXPECT_NEAR(right, movie_.amplitude / 100.0, 2);
}

TEST_F(DirectShowTest, TheRendererDrawsFramesIntoItsOwnersClientPixels) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  // Larger than the 64 by 48 movie, leaving room to check that pixels beside the picture stay
  // untouched.
  HWND window = ShowTestWindow(200, 150);
  ASSERT_NE(window, 0u);
  MovieGraph g(folder_.Write("m.avi", TestMovieBytes(movie_)));
  ASSERT_EQ(g.built, S_OK);
  HWND owner = 0;
  EXPECT_EQ(g.renderer->GetOwner(&owner), S_OK);
  EXPECT_EQ(owner, 0u);
  EXPECT_EQ(g.renderer->SetOwner(window), S_OK);
  // Paused at frame 2: drawn at the video's size in the top-left corner.
  g.ImageAt(0.25);
  for (int32_t y : {0, 4, 20, 47})
    for (int32_t x : {0, 3, 30, 63})
      EXPECT_EQ(ShowWindowPixel(window, x, y), TestMoviePixel(movie_, 2, x, y));
  EXPECT_EQ(ShowWindowPixel(window, 64, 10), 0u);
  // A rectangle of twice the size elsewhere.
  EXPECT_EQ(g.renderer->SetRect(10, 20, 138, 116), S_OK);
  RECT r{};
  EXPECT_EQ(g.renderer->GetRect(&r), S_OK);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 116);
  for (int32_t y : {0, 4, 20, 47})
    for (int32_t x : {0, 3, 30, 63})
      EXPECT_EQ(ShowWindowPixel(window, 10 + 2 * x + 1, 20 + 2 * y + 1), TestMoviePixel(movie_, 2, x, y));
  // Running, each poll draws the frame of the clock's time.
  ASSERT_EQ(g.control->Run(), S_OK);
  platform::AdvanceFakeClock(500);
  int32_t state = 0;
  EXPECT_EQ(g.control->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Running);
  // Playback went on from 0.25 s, so 500 ms later it is at 0.75 s, in frame 7. GetState comes
  // first because the poll does the drawing. Window pixel (100, 100) shows movie pixel (45, 40).
  EXPECT_EQ(ShowWindowPixel(window, 100, 100), TestMovieColour(7));
  EXPECT_EQ(g.control->Stop(), S_OK);
  DestroyWindow(window);
  EXPECT_EQ(g.renderer->Repaint(), S_OK) << "an owner that went is not drawn into";
}

TEST_F(DirectShowTest, WhatCannotBeOpenedOrPlayedIsRefused) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  EXPECT_EQ(MovieGraph(platform::EnginePath((folder_.Path() / "none.avi").string().c_str())).built,
            VFW_E_NOT_FOUND);
  std::vector<uint8_t> noise(4000);
  // A fixed formula rather than random numbers gives the same bytes on each run: 7, 138, 13 and so
  // on.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 131 + 7);
  EXPECT_EQ(MovieGraph(folder_.Write("noise.avi", noise)).built, VFW_E_UNSUPPORTED_STREAM);
  std::vector<uint8_t> cut = TestMovieBytes(movie_);
  cut.resize(300);  // headers without any frame
  EXPECT_TRUE(FAILED(MovieGraph(folder_.Write("cut.avi", cut)).built));
  // Without a renderer the picture cannot be rendered.
  EXPECT_EQ(MovieGraph(folder_.Write("m.avi", TestMovieBytes(movie_)), false).built, VFW_E_CANNOT_RENDER);

  MovieGraph g(folder_.Write("m2.avi", TestMovieBytes(movie_)));
  ASSERT_EQ(g.built, S_OK);
  int32_t size = 0;
  // An image can be fetched only from a paused graph, and this one has not been started; ImageAt
  // then brings it there.
  EXPECT_EQ(g.video->GetCurrentImage(&size, nullptr), VFW_E_NOT_PAUSED);
  std::vector<uint8_t> image = g.ImageAt(0);
  ASSERT_FALSE(image.empty());
  // One byte less than the image needs, the closest size that must still be refused.
  size = static_cast<int32_t>(image.size()) - 1;
  EXPECT_EQ(g.video->GetCurrentImage(&size, reinterpret_cast<int32_t*>(image.data())), E_OUTOFMEMORY);
  IBaseFilter* second = nullptr;
  // E_FAIL, not the VFW_E_NOT_FOUND that a missing file gave above: the graph already has its
  // source, whatever the path.
  EXPECT_EQ(g.graph->AddSourceFilter(u"Z:\\x.avi", nullptr, &second), E_FAIL) << "one source a graph";
}

TEST_F(DirectShowTest, AToneFilePlaysWithoutPicture) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  MovieGraph g(folder_.Write("tone.wav", TestToneWavBytes(11025, 2, 300, 5000, 0.4)));
  ASSERT_EQ(g.built, S_OK);
  double d = 0;
  EXPECT_EQ(g.position->get_Duration(&d), S_OK);
  EXPECT_NEAR(d, 0.4, 1e-9);
  int32_t w = 0, h = 0;
  EXPECT_EQ(g.video->GetVideoSize(&w, &h), VFW_E_NOT_CONNECTED);
  ASSERT_EQ(g.control->Run(), S_OK);
  platform::AdvanceFakeClock(500);
  int32_t code = 0;
  intptr_t p1 = 0, p2 = 0;
  EXPECT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  const std::vector<platform::AudioVoiceInfo> voices = platform::AudioVoices();
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_EQ(voices[0].format.nChannels, 2);
  TestMovie t;
  t.sampleRate = 11025;
  t.channels = 2;
  t.toneHz = 300;
  t.amplitude = 5000;
  // 0.4 s at 11025 Hz are 4410 samples for each channel, so two channels of 16 bits make a log of
  // 17640 bytes.
  const std::vector<int16_t> tone = TestMovieTone(t, 4410);
  const std::vector<uint8_t> log = platform::AudioVoiceLog(voices[0].id);
  ASSERT_EQ(log.size(), tone.size() * 2);
  EXPECT_EQ(std::memcmp(log.data(), tone.data(), log.size()), 0);
}

// Sound claiming a rate no recording has (13 Hz) stays silent rather than
// being converted (building the converter's filters from such a rate took
// seconds); the file still plays to its end.
TEST_F(DirectShowTest, SoundAtARateNoRecordingHasStaysSilent) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  MovieGraph g(folder_.Write("low.wav", TestToneWavBytes(13, 1, 3, 5000, 4.0)));
  if (g.built != S_OK) return;  // refused outright is as good
  ASSERT_EQ(g.control->Run(), S_OK);
  // Half a second beyond the file's 4 seconds, so the end must have been reached even though no
  // sound was played.
  platform::AdvanceFakeClock(4500);
  int32_t code = 0;
  intptr_t p1 = 0, p2 = 0;
  EXPECT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  // Passes whether no voice was opened or one was opened and given no data.
  for (const platform::AudioVoiceInfo& v : platform::AudioVoices())
    EXPECT_TRUE(platform::AudioVoiceLog(v.id).empty());
}

}  // namespace
