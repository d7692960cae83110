// FFmpeg's libraries as the tool meets them: loaded by the first movie
// the video service opens (not by the tool's start), and, when one of them
// is missing, no movie, one line on standard error naming the library,
// and the tool running on. Each case runs in a fresh child of this program
// (the libraries, once loaded, stay for the process), with the library
// taken as not installed through KEMRA_FFMPEG_ABSENT.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "RevurizFixture.h"
#include "core/files/fiSys.h"
#include "core/sound/wave.h"
#include "platform/Paths.h"
#include "platform/win/Com.h"
#include "platform/win/DirectShow.h"
#include "revuriz/videoSvc.h"
#include "support/AviWriter.h"
#include "support/SpawnProgram.h"

namespace {

namespace fs = std::filesystem;

// Whether this process maps any library of FFmpeg.
bool MapsFfmpeg() {
  static const char* const kNames[] = {"libavcodec.so", "libavformat.so", "libavutil.so", "libswscale.so",
                                       "libswresample.so"};
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const std::string file = line.substr(line.find_last_of('/') + 1);
    for (const char* name : kNames)
      if (file.rfind(name, 0) == 0) return true;
  }
  return false;
}

// The child: the tool's host with its video service, a movie opened twice.
// With KEMRA_FFMPEG_ABSENT set, nothing opens and the engine runs on; else
// the first movie loads the libraries.
class VideoSvcFfmpegChild : public RevurizFixture {};

TEST_F(VideoSvcFfmpegChild, DISABLED_OpenAMovie) {
  const bool absent = std::getenv("KEMRA_FFMPEG_ABSENT") != nullptr;
  EXPECT_FALSE(MapsFfmpeg()) << "the tool's start loads none of the libraries";
  EXPECT_STREQ(platform::DirectShowLoadFailure(), "");
  videoSvc* video = host->GetVideo();
  ASSERT_NE(video, nullptr);
  const fs::path file = fs::temp_directory_path() / ("kemra-ffmpeg-" + std::to_string(getpid()) + ".avi");
  ASSERT_TRUE(WriteTestFile(file.string(), TestMovieBytes(TestMovie{})));
  const std::string path = platform::EnginePath(file.string().c_str());
  const INT32 bounds[4] = {0, 0, 64, 48};
  for (int round = 0; round < 2; ++round) {
    const INT32 h = video->Ops()->OpenMovie(video, path.c_str());
    if (!absent) {
      EXPECT_EQ(h, 1);
      EXPECT_TRUE(MapsFfmpeg());
      video->Ops()->CloseMovie(video, h);
      continue;
    }
    EXPECT_EQ(h, 0);
    EXPECT_EQ(video->Ops()->OpenMovieWithPort(video, path.c_str(), bounds, 32), 0);
    IGraphBuilder* graph = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              CO_E_DLLNOTFOUND);
    EXPECT_EQ(graph, nullptr);
    EXPECT_NE(std::string(platform::DirectShowLoadFailure()).find(" is missing"), std::string::npos);
    // The engine's sound and file reading are not held by a movie that
    // never opened, and the tool's loop runs.
    wave* w = host->GetWave();
    fiSys* files = host->GetFiSys();
    EXPECT_TRUE(w && w->device);
    EXPECT_TRUE(files && !files->paused);
    EXPECT_FALSE(video->Ops()->AnyPlaying(video));
    EXPECT_EQ(Pump(), 0);
  }
  fs::remove(file);
}

struct ChildRun {
  int status = -1;
  std::string out, err;
};

ChildRun RunChild(const std::vector<std::pair<std::string, std::string>>& environment) {
  const fs::path scratch = fs::temp_directory_path() / ("kemra-ffmpeg-run-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  ChildRun run;
  const pid_t pid = testspawn::Spawn(
      {self, "--gtest_filter=VideoSvcFfmpegChild.DISABLED_OpenAMovie", "--gtest_also_run_disabled_tests"},
      environment, scratch / "out.txt", scratch / "err.txt", {"KEMRA_FFMPEG_ABSENT"});
  if (pid > 0) run.status = testspawn::WaitFor(pid, 120 * 1000);
  run.out = testspawn::ReadText(scratch / "out.txt");
  run.err = testspawn::ReadText(scratch / "err.txt");
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return run;
}

TEST(VideoSvcFfmpeg, TheLibrariesAreLoadedByTheFirstMovieAlone) {
  if (!platform::DirectShowBuilt()) GTEST_SKIP() << "built without FFmpeg";
  const ChildRun run = RunChild({});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("movies cannot play"), std::string::npos) << run.err;
}

TEST(VideoSvcFfmpeg, WithALibraryMissingNoMovieOpensOneLineNamesItAndTheToolRunsOn) {
  if (!platform::DirectShowBuilt()) GTEST_SKIP() << "built without FFmpeg";
  for (const char* library : {"libavutil", "libswresample", "libswscale", "libavcodec", "libavformat"}) {
    const ChildRun run = RunChild({{"KEMRA_FFMPEG_ABSENT", library}});
    EXPECT_EQ(run.status, 0) << library << "\n" << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << library << "\n" << run.out;
    // Said once, however many movies the tool then asks for.
    const std::regex said(std::string("(^|\n)kemra: movies cannot play: FFmpeg's library ") + library +
                          "\\.so\\.[0-9]+ is missing \\(KEMRA_FFMPEG_ABSENT\\)\n");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(run.err, found, said)) << library << "\n" << run.err;
    EXPECT_EQ(run.err.find("movies cannot play", found.position(0) + found.length(0)), std::string::npos)
        << run.err;
  }
}

}  // namespace
