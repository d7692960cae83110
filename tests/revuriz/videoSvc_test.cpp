// The video service and movie textures in the tool's own host: test movies
// from tests/support/AviWriter (whose pixels are the expected values) played
// through the DirectShow stand-in on the fake clock, frames copied into
// ports, the hold on the engine's sound and file reading, volume and
// balance, and the module absent.
#include "revuriz/videoSvc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "RevurizFixture.h"
#include "core/files/fiSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spStdFile.h"
#include "core/kernel/taskSvc.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPortSvc.h"
#include "core/render/rnRender.h"
#include "core/sound/wave.h"
#include "platform/AudioDevice.h"
#include "platform/Paths.h"
#include "platform/win/DirectShow.h"
#include "platform/win/Gdi.h"
#include "revuriz/MovieTexture.h"
#include "support/AviWriter.h"

namespace {

namespace fs = std::filesystem;

// Drives the video service through its method table and checks the results in port pixels, slot
// state and the engine's wave and fiSys. A test sets up the movie description, writes it to disk
// with MoviePath, opens it and compares what reaches a port with pixels computed from that same
// description. Time moves only when a test advances the fake clock, and the service's polling gets
// its turn through RunTasks. MovieTextureTest adds a fake file dialog on top, so that ports which
// own a movie can be made, seeked and released.
class VideoSvcTest : public RevurizFixture {
 protected:
  void SetUp() override {
    platform::ResetDirectShow();
    platform::ResetAudioDevice();
    folder = fs::temp_directory_path() / ("kemra-video-" + std::to_string(getpid()));
    fs::create_directories(folder);
    RevurizFixture::SetUp();
    video = host->GetVideo();
    ASSERT_NE(video, nullptr);
  }
  // Ports go first, while the host whose pool they were made in is still there. The count of live
  // DirectShow objects comes after the base teardown, which makes it a leak check for each test
  // that uses this fixture. Removing the folder uses the error_code form, so a failed cleanup does
  // not throw.
  void TearDown() override {
    for (rnPort* p : ports) p->vtbl->Release(p);
    RevurizFixture::TearDown();
    platform::ResetDirectShow();
    EXPECT_EQ(platform::DirectShowObjectsAlive(), 0);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  // Tests that open real movies skip themselves when this is false. The absent-renderer test and
  // the VideoDrawImage test decode nothing and run either way.
  bool Built() const { return platform::DirectShowBuilt(); }

  // Writes the bytes and answers the engine path.
  std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
    const fs::path p = folder / name;
    EXPECT_TRUE(WriteTestFile(p.string(), bytes));
    return platform::EnginePath(p.string().c_str());
  }
  // Encodes the movie as it is described at the moment of the call. Set frames and rate
  // beforehand: a later change would alter the expected pixels and times but not the file.
  std::string MoviePath() { return Write("m.avi", TestMovieBytes(movie)); }

  // A port of the host's pool, released at the end.
  rnPort* Port(INT32 width, INT32 height, INT32 bytesPerPixel) {
    rnPortSvc* svc = host->GetRnPort();
    const INT32 bounds[4] = {0, 0, width, height};
    rnPort* p = svc->Ops()->CreatePort(svc, host->pool, bounds, bytesPerPixel, 0, nullptr);
    ports.push_back(p);
    return p;
  }
  // Pixel (x, y) of a port as 0xRRGGBB (16-bit 5-5-5 pixels widened).
  static uint32_t PortPixel(rnPort* p, INT32 x, INT32 y) {
    p->vtbl->LockPixels(p);
    // The row offset is computed in 64 bits before the pixel offset is added, and the address is
    // used only between lock and unlock.
    const UINT8* at = p->pixels.get() + int64_t{y} * p->rowBytes + int64_t{x} * p->bytesPerPixel;
    uint32_t v = 0;
    // Copies two or four bytes into a zeroed word, so a 16-bit pixel ends up in the low half,
    // where the shifts below expect it.
    std::memcpy(&v, at, static_cast<size_t>(p->bytesPerPixel));
    p->vtbl->UnlockPixels(p);
    if (p->bytesPerPixel == 4) return v & 0xFFFFFF;
    // Repeats the top bits of a 5-bit value in the low ones so that full scale stays full: 31
    // gives 248 + 7 = 255, and 16 gives 128 + 4 = 132.
    auto widen = [](uint32_t c) { return (c << 3 | c >> 2) & 0xFF; };
    return widen(v >> 10 & 31) << 16 | widen(v >> 5 & 31) << 8 | widen(v & 31);
  }
  // Pixels of the port (scale times the movie's size) that differ from frame k.
  int Mismatches(rnPort* p, INT32 k, INT32 scale = 1) {
    int wrong = 0;
    for (INT32 y = 0; y < movie.height * scale; ++y)
      for (INT32 x = 0; x < movie.width * scale; ++x)
        wrong += PortPixel(p, x, y) != TestMoviePixel(movie, k, x / scale, y / scale);
    return wrong;
  }
  // The start of frame k in seconds: with a scale of 1 and a rate of 8, frame 3 starts at 0.375.
  REAL FrameTime(INT32 k) const { return static_cast<REAL>(k) * movie.scale / movie.rate; }

  // The engine's sound device is there and its file reading runs.
  bool EngineRunning() {
    wave* w = host->GetWave();
    fiSys* files = host->GetFiSys();
    return w && w->device && files && !files->paused;
  }
  // Not the plain opposite of EngineRunning: if only one of sound and file reading were held, both
  // would answer false. Tests therefore assert the state they expect instead of negating the
  // other.
  bool EngineHeld() {
    wave* w = host->GetWave();
    fiSys* files = host->GetFiSys();
    return w && !w->device && files && files->paused;
  }
  // Handles count from 1 and slots from 0, so handle 4 is slots[3]. There is no range check; pass
  // only 1 to 4.
  videoSlot& Slot(INT32 h) { return video->slots[h - 1]; }
  void RunTasks() {
    taskSvc* tasks = host->GetTask();
    tasks->Ops()->RunUpdateTasks(tasks, 0x8000, 0x8000);
  }

  fs::path folder;
  // Both the source of the file's bytes and the reference for its expected pixels.
  TestMovie movie;
  videoSvc* video = nullptr;
  // Holds one reference for each port, given back in TearDown. A port that a test releases itself
  // must not be added here.
  std::vector<rnPort*> ports;
};

TEST_F(VideoSvcTest, WithoutTheRendererModuleNothingOpensAndTheEngineRuns) {
  // Has to come before CreateVideoSvc, because the new service already reports the failed load
  // when it is returned. The host's own service was created earlier, so the test talks to a second
  // one.
  platform::SetVideoRendererAbsent(true);
  void* made = nullptr;
  ASSERT_EQ(CreateVideoSvc(host, &made), 0);
  auto* absent = static_cast<videoSvc*>(made);
  EXPECT_TRUE(absent->loadFailed);
  EXPECT_EQ(absent->createRenderer, 0u);
  EXPECT_EQ(absent->module, 0u);
  // The polling task is registered even though the renderer could not be loaded.
  EXPECT_NE(absent->pollTask, 0u);
  const std::string path = MoviePath();
  const INT32 bounds[4] = {0, 0, 8, 8};
  EXPECT_EQ(absent->Ops()->OpenMovie(absent, path.c_str()), 0);
  EXPECT_EQ(absent->Ops()->OpenMovieWithPort(absent, path.c_str(), bounds, 32), 0);
  EXPECT_FALSE(absent->Ops()->AnyPlaying(absent));
  EXPECT_TRUE(EngineRunning());
  // The test created this service and so releases it; the fixture knows only the host's own.
  absent->AsService()->vtbl->Release(absent->AsService());
}

TEST_F(VideoSvcTest, AMovieOpensWithItsDurationAndItsFramesReachPorts) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  movie.frames = 12;
  movie.rate = 8;
  const std::string path = MoviePath();
  const INT32 h = video->Ops()->OpenMovie(video, path.c_str());
  ASSERT_EQ(h, 1);
  EXPECT_TRUE(EngineRunning()) << "released once open";
  EXPECT_FLOAT_EQ(video->Ops()->GetDuration(video, h), 12.0f / 8.0f);
  // Filled with -1 so that an entry GetVideoRect leaves unwritten would show up.
  INT32 rect[4] = {-1, -1, -1, -1};
  video->Ops()->GetVideoRect(video, h, rect);
  EXPECT_EQ(rect[0], 0);
  EXPECT_EQ(rect[1], 0);
  EXPECT_EQ(rect[2], movie.width);
  EXPECT_EQ(rect[3], movie.height);
  // Moving keeps the size: the left edge becomes 5 and the bottom edge 7 plus the height.
  const INT32 to[2] = {5, 7};
  EXPECT_TRUE(video->Ops()->SetVideoPosition(video, h, to));
  video->Ops()->GetVideoRect(video, h, rect);
  EXPECT_EQ(rect[0], 5);
  EXPECT_EQ(rect[3], 7 + movie.height);

  // Frame k at frame k's time, into ports of 32 and 16 bits and one of
  // twice the movie's size.
  struct Case {
    INT32 bytes, scale;
  } cases[] = {{4, 1}, {2, 1}, {4, 2}};
  for (const Case& c : cases) {
    rnPort* port = Port(movie.width * c.scale, movie.height * c.scale, c.bytes);
    // DrawFrame takes no destination; it draws into the port stored as the movie's user data.
    // Swapping that port is what switches depth and size between the cases.
    video->Ops()->SetUserData(video, h, port);
    EXPECT_EQ(video->Ops()->GetUserData(video, h), port);
    // Includes the first and the last of the 12 frames: frame 11 starts at 1.375 s, inside the 1.5
    // s duration. The movie is never played here, as DrawFrame seeks by the time it is given.
    for (INT32 k : {0, 3, 7, 11}) {
      video->Ops()->DrawFrame(video, h, FrameTime(k));
      EXPECT_EQ(Mismatches(port, k, c.scale), 0) << c.bytes << " bytes, x" << c.scale << ", frame " << k;
    }
  }
  video->Ops()->CloseMovie(video, h);
  // A graph of 0 marks a free slot, the test used throughout for a closed movie.
  EXPECT_EQ(Slot(1).graph, 0u);
}

TEST_F(VideoSvcTest, ImagesOfEveryDepthGiveTheSamePictureAndFourBitsNone) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  const std::string path = MoviePath();
  const INT32 bounds[4] = {0, 0, movie.width, movie.height};
  struct Case {
    uint16_t bits;
    bool masks;
    bool drawn;
  } cases[] = {{8, false, true},  {16, false, true}, {16, true, true}, {24, false, true},
               {32, false, true}, {32, true, true},  {4, false, false}};
  for (const Case& c : cases) {
    // The format is set before each open, and the movie is closed again at the end of the round,
    // so every case gets a newly built graph.
    platform::SetDirectShowImageFormat(c.bits, c.masks);
    const INT32 h = video->Ops()->OpenMovieWithPort(video, path.c_str(), bounds, 32);
    // Opening succeeds at four bits too; only the copy into the port fails to happen.
    ASSERT_NE(h, 0) << c.bits;
    auto* port = static_cast<rnPort*>(video->Ops()->GetUserData(video, h));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->bytesPerPixel, 4);
    // Opening copied frame 0; the port starts cleared.
    EXPECT_EQ(Mismatches(port, 0) == 0, c.drawn) << c.bits << (c.masks ? " with masks" : "");
    video->Ops()->DrawFrame(video, h, FrameTime(6));
    EXPECT_EQ(Mismatches(port, 6) == 0, c.drawn) << c.bits << (c.masks ? " with masks" : "");
    if (!c.drawn) {
      // A picture that cannot be converted leaves the port at its cleared value, rather than
      // partly drawn.
      EXPECT_EQ(PortPixel(port, 20, 20), 0u);
    }
    // The service made this port, and it is not in the fixture's list, so it is closed together
    // with its movie.
    video->Ops()->CloseMovieWithPort(video, h);
  }
}

TEST_F(VideoSvcTest, ImagesAreDrawnOnlyWhenTheyFitTheirBuffer) {
  rnPort* port = Port(2, 2, 4);
  // Laid out as a DIB in memory: a 40-byte header, room for 256 palette entries (1024 bytes) and
  // 16 bytes of pixels, 1080 bytes in all.
  struct Image {
    BITMAPINFOHEADER header;
    uint32_t table[256];
    uint32_t pixels[4];
  } image{};
  image.header.biSize = 40;
  image.header.biWidth = 2;
  // A negative height means the rows are stored top-down.
  image.header.biHeight = -2;
  image.header.biPlanes = 1;
  image.header.biBitCount = 32;
  for (int i = 0; i < 4; ++i) image.table[i] = 0x123456;  // 32-bit BI_RGB rows follow the header
  const auto* bytes = reinterpret_cast<const UINT8*>(&image);
  struct Case {
    const char* what;
    uint16_t bits;
    // With BI_BITFIELDS three 4-byte masks follow the header, so 8 bytes are too few for the 12
    // needed. A colour count of 0 at 8 bits means the full 256 entries, 1024 bytes, which 1000
    // cannot hold.
    uint32_t compression, colours;
    int32_t width, height;
    // The byte count that VideoDrawImage is told, not the real size of the buffer. Two rows of two
    // 32-bit pixels take 16 bytes, so 56 just fits and 55 does not. Most refused cases pass the
    // whole 1080 bytes, leaving the field under test as the reason for refusal.
    int64_t size;
    bool drawn;
  } cases[] = {
      {"32 bits, pixels after the header", 32, BI_RGB, 0, 2, -2, 40 + 16, true},
      {"one row short", 32, BI_RGB, 0, 2, -2, 40 + 15, false},
      {"masks that do not fit", 32, BI_BITFIELDS, 0, 2, -2, 40 + 8, false},
      {"a palette that does not fit", 8, BI_RGB, 0, 2, -2, 40 + 1000, false},
      {"more colours than a palette holds", 8, BI_RGB, 257, 2, -2, sizeof image, false},
      {"rows beyond 32 bits of bytes", 32, BI_RGB, 0, 0x7FFFFFFF, 0x7FFFFFFF, sizeof image, false},
      {"a width of 0", 32, BI_RGB, 0, 0, -2, sizeof image, false},
      {"4 bits", 4, BI_RGB, 0, 2, -2, sizeof image, false},
      {"shorter than a header", 32, BI_RGB, 0, 2, -2, 39, false},
  };
  for (const Case& c : cases) {
    image.header.biBitCount = c.bits;
    image.header.biCompression = c.compression;
    image.header.biClrUsed = c.colours;
    image.header.biWidth = c.width;
    image.header.biHeight = c.height;
    EXPECT_EQ(VideoDrawImage(port, bytes, c.size), c.drawn ? TRUE : FALSE) << c.what;
  }
  // Drawn by the first case and still there after all the refused ones, which must not touch the
  // port.
  EXPECT_EQ(PortPixel(port, 1, 1), 0x123456u);
}

TEST_F(VideoSvcTest, AFifthMovieAndARefusedFileGiveNoneAndLeaveTheEngineRunning) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  // One file that exists but is no movie, and below it a path that does not exist: the two ways an
  // open can fail are expected to look the same to the caller.
  const std::string bad = Write("bad.avi", std::vector<uint8_t>(300, 0x5A));
  EXPECT_EQ(video->Ops()->OpenMovie(video, bad.c_str()), 0);
  EXPECT_EQ(video->Ops()->OpenMovie(video, (bad + ".missing").c_str()), 0);
  EXPECT_TRUE(EngineRunning());
  for (const videoSlot& s : video->slots) EXPECT_EQ(s.graph, 0u);

  const std::string path = MoviePath();
  // Slots are handed out from the lowest, so the handles come in order; the same file may be open
  // several times.
  for (INT32 h = 1; h <= 4; ++h) EXPECT_EQ(video->Ops()->OpenMovie(video, path.c_str()), h);
  EXPECT_EQ(video->Ops()->OpenMovie(video, path.c_str()), 0);
  EXPECT_TRUE(EngineRunning());
  // A freed slot is taken again.
  video->Ops()->CloseMovie(video, 3);
  EXPECT_EQ(video->Ops()->OpenMovie(video, path.c_str()), 3);
  // Shutdown closes all four, the one in the fourth slot too; a second one
  // does nothing.
  ASSERT_NE(Slot(4).graph, 0u);
  video->Ops()->Shutdown(video);
  for (const videoSlot& s : video->slots) EXPECT_EQ(s.graph, 0u);
  EXPECT_EQ(video->pollTask, 0u);
  EXPECT_EQ(video->module, 0u);
  EXPECT_EQ(video->createRenderer, 0u);
  EXPECT_EQ(platform::DirectShowObjectsAlive(), 0);
  // Must be harmless, since the host still owns the service and takes it down later in the
  // fixture's teardown.
  video->Ops()->Shutdown(video);
  EXPECT_EQ(video->Ops()->OpenMovie(video, path.c_str()), 0) << "no renderer after shutdown";
  EXPECT_TRUE(EngineRunning());
}

TEST_F(VideoSvcTest, AMoviePlayedToItsEndFinishesAndLetsTheEngineGo) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  movie.frames = 5;
  movie.rate = 10;
  const std::string path = MoviePath();
  const INT32 h = video->Ops()->OpenMovie(video, path.c_str());
  ASSERT_NE(h, 0);
  EXPECT_EQ(video->Ops()->IsFinished(video, h), 0);
  ASSERT_TRUE(video->Ops()->PlayMovie(video, h));
  EXPECT_TRUE(video->Ops()->AnyPlaying(video));
  EXPECT_TRUE(EngineHeld());
  // Five frames at 10 a second last 0.5 s, so 200 ms is inside the movie and the further 400 ms
  // below pass its end at 0.6 s.
  platform::AdvanceFakeClock(200);
  RunTasks();
  EXPECT_NEAR(video->Ops()->GetPosition(video, h), 0.2f, 0.02f);
  EXPECT_EQ(video->Ops()->IsFinished(video, h), 0);
  EXPECT_TRUE(EngineHeld());
  platform::AdvanceFakeClock(400);
  RunTasks();  // the polling task is registered with the task service
  EXPECT_EQ(video->Ops()->IsFinished(video, h), 1);
  EXPECT_FALSE(video->Ops()->AnyPlaying(video));
  EXPECT_TRUE(EngineRunning()) << "the hold ends with the movie";

  // A stopped movie still counts as playing until it is closed.
  ASSERT_TRUE(video->Ops()->PlayMovie(video, h));
  EXPECT_EQ(video->Ops()->IsFinished(video, h), 0);
  video->Ops()->StopMovie(video, h);
  EXPECT_TRUE(video->Ops()->AnyPlaying(video));
  EXPECT_TRUE(EngineHeld());
  video->Ops()->CloseMovie(video, h);
  EXPECT_FALSE(video->Ops()->AnyPlaying(video));
  EXPECT_TRUE(EngineRunning());
}

TEST_F(VideoSvcTest, HandlesOfNoOpenMovieActAsNone) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  const std::string path = MoviePath();
  ASSERT_EQ(video->Ops()->OpenMovie(video, path.c_str()), 1);
  rnPort* port = Port(movie.width, movie.height, 4);
  // Covers zero, negatives, free slots inside the range (2 and 4), the first number past it, and
  // both INT32 extremes. Subtracting 1 from the lowest one would overflow.
  for (INT32 h : {0, -1, 2, 4, 5, 0x7FFFFFFF, INT32(0x80000000)}) {
    // A handle without a movie counts as finished, so a caller waiting for the end is not left
    // waiting.
    EXPECT_EQ(video->Ops()->IsFinished(video, h), 1) << h;
    EXPECT_FALSE(video->Ops()->PlayMovie(video, h)) << h;
    EXPECT_EQ(video->Ops()->GetDuration(video, h), 0.0f) << h;
    EXPECT_EQ(video->Ops()->GetPosition(video, h), 0.0f) << h;
    video->Ops()->SetUserData(video, h, port);
    EXPECT_EQ(video->Ops()->GetUserData(video, h), nullptr) << h;
    // Starts at 9 to show that the outputs are set to zero and not merely left alone.
    REAL a = 9, b = 9;
    video->Ops()->GetVolume(video, h, &a, &b);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    INT32 rect[4] = {9, 9, 9, 9};
    video->Ops()->GetVideoRect(video, h, rect);
    for (INT32 v : rect) EXPECT_EQ(v, 0);
    const INT32 point[2] = {1, 1};
    EXPECT_FALSE(video->Ops()->SetVideoPosition(video, h, point));
    // These calls return nothing to check. Their lack of effect shows after the loop, in the open
    // movie's slot and the still black port.
    video->Ops()->DrawFrame(video, h, 0.5f);
    video->Ops()->SetVolume(video, h, 0.5f, 0.5f);
    video->Ops()->StopMovie(video, h);
    video->Ops()->CloseMovie(video, h);
    video->Ops()->CloseMovieWithPort(video, h);
  }
  EXPECT_NE(Slot(1).graph, 0u) << "the open movie stays";
  EXPECT_EQ(PortPixel(port, 30, 30), 0u);
  EXPECT_FALSE(video->Ops()->AnyPlaying(video));
}

TEST_F(VideoSvcTest, VolumeAndBalanceInHundredthsOfADecibelAndBack) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  const std::string path = MoviePath();
  const INT32 h = video->Ops()->OpenMovie(video, path.c_str());
  ASSERT_NE(h, 0);
  IBasicAudio* audio = VideoInterface<IBasicAudio>(Slot(h).audio);
  ASSERT_NE(audio, nullptr);
  // Levels are 20 x log2(gain), in hundredths; GetVolume reads 2^(v / 2000).
  // (0, 0) sets the quietest volume, which reads back as 2^-5.
  struct Case {
    REAL first, second;
    int32_t volume, balance;
    REAL readFirst, readSecond;
  } cases[] = {
      {1, 1, 0, 0, 1, 1},
      {0, 0, -10000, 0, 0.03125f, 0.03125f},
      {0.5f, 0.5f, -2000, 0, 0.5f, 0.5f},
      {0.5f, 1, 0, -2000, 0.5f, 1},
      {1, 0.5f, 0, 2000, 1, 0.5f},
      {0.25f, 0.5f, -2000, -2000, 0.25f, 0.5f},
      {0.000001f, 0.5f, -2000, -10000, 0.5f * 0.03125f, 0.5f},
  };
  for (const Case& c : cases) {
    video->Ops()->SetVolume(video, h, c.first, c.second);
    // Starts at 1, a value no case expects, so a getter that wrote nothing would fail.
    int32_t volume = 1, balance = 1;
    EXPECT_EQ(audio->get_Volume(&volume), S_OK);
    EXPECT_EQ(audio->get_Balance(&balance), S_OK);
    EXPECT_EQ(volume, c.volume) << c.first << ", " << c.second;
    EXPECT_EQ(balance, c.balance) << c.first << ", " << c.second;
    REAL a = 0, b = 0;
    video->Ops()->GetVolume(video, h, &a, &b);
    EXPECT_FLOAT_EQ(a, c.readFirst) << c.first << ", " << c.second;
    EXPECT_FLOAT_EQ(b, c.readSecond) << c.first << ", " << c.second;
  }
}

// A file-dialog service that answers OpenFile with a set path, or cancels.
struct FakeStdFile {
  static inline std::string answer;
  static inline int calls = 0;
  static inline std::vector<UINT32> types;
  static inline std::string title;
  static INT32 OpenFile(spStdFile*, INT32 count, const UINT32* t, const CHAR* titleText, const CHAR* initial,
                        spStdFileResult* result, void* owner) {
    ++calls;
    types.assign(t, t + count);
    title = titleText ? titleText : "";
    EXPECT_EQ(initial, nullptr);
    EXPECT_EQ(owner, nullptr);
    *result = spStdFileResult{};
    // The result has been cleared by now, so a cancelled dialog leaves no old path behind.
    if (answer.empty()) return 0;
    std::snprintf(result->path, sizeof result->path, "%s", answer.c_str());
    return 1;
  }
};

// Replaces the host's file-dialog service for the length of a test. With an empty answer, the
// state after SetUp, choosing a movie counts as cancelled.
class MovieTextureTest : public VideoSvcTest {
 protected:
  void SetUp() override {
    VideoSvcTest::SetUp();
    // Built once and shared by the tests. The base service entries are copied in first, then
    // OpenFile is set; entries beyond those stay null, so code under test can call no other dialog
    // method.
    static const spStdFileMethods* table = [] {
      spStdFileMethods m{};
      static_cast<spServiceMethods&>(m) = spService::BaseMethods();
      m.OpenFile = FakeStdFile::OpenFile;
      return MakeStaticTable(m);
    }();
    original = host->GetService(spSvcSTDFILE);
    fake = NewService(host, sizeof(spStdFile), table);
    host->SetService(spSvcSTDFILE, fake);
    FakeStdFile::answer.clear();
    FakeStdFile::calls = 0;
  }
  // The original goes back before the fake is released, so the host never points at a dead
  // service, and before the base teardown takes the host apart.
  void TearDown() override {
    host->SetService(spSvcSTDFILE, original);
    fake->vtbl->Release(fake);
    VideoSvcTest::TearDown();
  }
  void* original = nullptr;
  spService* fake = nullptr;
  // Adds the port to the fixture's list for release in TearDown. Null, the answer to a cancelled
  // dialog, is passed on and not listed.
  rnPort* Choose() {
    const INT32 rect[4] = {0, 0, movie.width, movie.height};
    rnPort* p = ChooseMovieTexture(host->pool, rect, 32);
    if (p) ports.push_back(p);
    return p;
  }
};

TEST_F(MovieTextureTest, APortShowsTheFrameAtAFractionOfTheMovie) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  // Eleven frames put the fractions on whole frames: 0.5 x 10 is frame 5, 0.3 x 10 is frame 3 and
  // 1.0 is frame 10.
  movie.frames = 11;
  movie.rate = 10;
  FakeStdFile::answer = MoviePath();
  rnPort* port = Choose();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(FakeStdFile::types, std::vector<UINT32>{StdFileType(".avi")});
  EXPECT_EQ(FakeStdFile::title, "Open a movie file");
  EXPECT_EQ(video->owner, svc->frameWindow);
  EXPECT_EQ(port->bytesPerPixel, 4);
  EXPECT_EQ(port->bounds[2], movie.width);
  // The link runs both ways: the port holds the movie's handle, and the movie's user data is the
  // port.
  ASSERT_EQ(port->movie, 1);
  EXPECT_EQ(video->Ops()->GetUserData(video, 1), port);
  EXPECT_EQ(Mismatches(port, 0), 0) << "the first frame at once";
  SetMovieTexturePosition(port, 0.5f);
  EXPECT_EQ(Mismatches(port, 5), 0) << "the middle frame";
  SetMovieTexturePosition(port, 1.0f);
  EXPECT_EQ(Mismatches(port, 10), 0) << "the last frame";
  // A null port is accepted and ignored.
  SetMovieTexturePosition(nullptr, 0.5f);

  // A software render device with the port as its back image seeks it by
  // its back-image time.
  rnRender* device = nullptr;
  ASSERT_EQ(CreateSoftwareRenderer(host, &device), 0);
  ASSERT_NE(device, nullptr);
  device->Ops()->SetBackImage(device, port);
  device->Ops()->SetBackImageTime(device, 0.3f);
  EXPECT_EQ(Mismatches(port, 3), 0);
  device->Ops()->SetBackImage(device, nullptr);
  device->Ops()->SetBackImageTime(device, 0.6f);  // without a back image: nothing
  EXPECT_EQ(Mismatches(port, 3), 0);
  device->vtbl->Release(device);
}

TEST_F(MovieTextureTest, WithFourMoviesOpenThePortHasNoMovieAndCancelGivesNone) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  EXPECT_EQ(Choose(), nullptr) << "cancelled";
  EXPECT_EQ(FakeStdFile::calls, 1);
  const std::string path = MoviePath();
  // Opened directly on the service, so these four use up the slots without any port.
  for (INT32 h = 1; h <= 4; ++h) ASSERT_EQ(video->Ops()->OpenMovie(video, path.c_str()), h);
  FakeStdFile::answer = path;
  rnPort* port = Choose();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->movie, 0);
  for (REAL t : {0.0f, 0.5f, 1.0f}) {
    SetMovieTexturePosition(port, t);
    EXPECT_EQ(PortPixel(port, 30, 30), 0u) << "unchanged by time";
  }
  // A port whose movie field names no open movie stays as it is too.
  port->movie = 7;
  SetMovieTexturePosition(port, 0.5f);
  EXPECT_EQ(PortPixel(port, 30, 30), 0u);
  // Put back before TearDown releases the port, so that its release does not meet a handle that
  // names nothing.
  port->movie = 0;
}

// The service has four slots: movie textures made and let go of again and
// again each give theirs back, whoever let go last (the test itself, a render
// device's back image), and one whose pool dies gives it back at once.
TEST_F(MovieTextureTest, AMovieTextureClosesWhenItsPortOrItsPoolGoes) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  FakeStdFile::answer = MoviePath();
  const INT32 rect[4] = {0, 0, movie.width, movie.height};
  // Unlike Choose, this does not list the port for TearDown, since the test decides when the last
  // reference goes.
  auto open = [&](Pool* pool) {
    rnPort* port = ChooseMovieTexture(pool, rect, 32);
    EXPECT_NE(port, nullptr);
    return port;
  };
  // Six rounds are more than the four slots, so a slot that was not given back each time would
  // leave the fifth round without a movie.
  for (INT32 round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    rnPort* port = open(host->pool);
    ASSERT_NE(port, nullptr);
    const INT32 h = port->movie;
    ASSERT_NE(h, 0) << "a slot is free";
    port->vtbl->Release(port);
    RunTasks();
    EXPECT_EQ(Slot(h).graph, 0u) << "the movie closed with its port";
  }

  // A render device's back image: the movie stays while the device shows it.
  rnRender* device = nullptr;
  ASSERT_EQ(CreateSoftwareRenderer(host, &device), 0);
  rnPort* shown = open(host->pool);
  ASSERT_NE(shown, nullptr);
  const INT32 h = shown->movie;
  ASSERT_NE(h, 0);
  device->Ops()->SetBackImage(device, shown);
  // The device holds its own reference, so this is not the last one and the port may still be read
  // below.
  shown->vtbl->Release(shown);
  RunTasks();
  ASSERT_NE(Slot(h).graph, 0u) << "still shown";
  EXPECT_EQ(shown->movie, h);
  device->Ops()->SetBackImage(device, nullptr);
  RunTasks();
  EXPECT_EQ(Slot(h).graph, 0u) << "the released back image gave its slot up";
  device->vtbl->Release(device);

  // Four at once, then a pool that dies with one of them.
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  ASSERT_NE(pool, nullptr);
  rnPort* inPool = open(pool);
  for (INT32 i = 0; i < 3; ++i) ASSERT_NE(Choose()->movie, 0);
  ASSERT_NE(inPool, nullptr);
  // The handle is saved now because the port dies with its pool and cannot be read afterwards. For
  // the same reason the port is not in the fixture's list.
  const INT32 pooled = inPool->movie;
  ASSERT_NE(pooled, 0);
  rnPort* without = open(host->pool);
  ASSERT_NE(without, nullptr);
  ports.push_back(without);
  EXPECT_EQ(without->movie, 0) << "four movies open";
  pool->vtbl->Release(pool);
  // Checked without RunTasks in between: the slot is free as soon as the pool's release returns.
  EXPECT_EQ(Slot(pooled).graph, 0u) << "closed as its pool died";
  EXPECT_EQ(video->Ops()->GetUserData(video, pooled), nullptr);
  rnPort* again = Choose();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->movie, pooled);
}

}  // namespace

namespace {

TEST_F(VideoSvcTest, TheFramesDestructionShutsTheServiceDown) {
  if (!Built()) GTEST_SKIP() << "built without FFmpeg";
  const std::string path = MoviePath();
  const INT32 h = video->Ops()->OpenMovie(video, path.c_str());
  ASSERT_NE(h, 0);
  // Left playing on purpose, so the shutdown has a running movie to close and a held engine to let
  // go.
  ASSERT_TRUE(video->Ops()->PlayMovie(video, h));
  delete app;  // the frame window goes with the application
  // Cleared so that no later code, the fixture's teardown included, uses the deleted application.
  app = nullptr;
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(Slot(h).graph, 0u);
  EXPECT_EQ(video->pollTask, 0u);
  EXPECT_EQ(video->module, 0u);
  EXPECT_TRUE(EngineRunning());
  EXPECT_EQ(platform::DirectShowObjectsAlive(), 0);
}

}  // namespace
