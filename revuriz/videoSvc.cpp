// The video service (service 17): movie slots over DirectShow filter
// graphs, the hold on the engine's sound and file reading while movies
// play, the polling task, volume and balance, and frames copied into ports.
#include "revuriz/videoSvc.h"

#include <cstring>

#include "core/kernel/spInstance.h"

namespace {

void VideoShutdown(videoSvc*) {}
INT32 VideoOpenMovie(videoSvc*, const CHAR*) { return 0; }
void VideoCloseMovie(videoSvc*, INT32) {}
INT32 VideoOpenMovieWithPort(videoSvc*, const CHAR*, const INT32*, INT32) { return 0; }
void VideoCloseMovieWithPort(videoSvc*, INT32) {}
BOOL VideoPlayMovie(videoSvc*, INT32) { return FALSE; }
void VideoStopMovie(videoSvc*, INT32) {}
INT32 VideoIsFinished(videoSvc*, INT32) { return 1; }
void VideoNoOperation(videoSvc*) {}
void VideoGetVideoRect(videoSvc*, INT32, INT32* rect) {
  if (rect) std::memset(rect, 0, 4 * sizeof(INT32));
}
REAL VideoGetPosition(videoSvc*, INT32) { return 0; }
void VideoGetVolume(videoSvc*, INT32, REAL* first, REAL* second) {
  if (first) *first = 0;
  if (second) *second = 0;
}
REAL VideoGetDuration(videoSvc*, INT32) { return 0; }
BOOL VideoSetVideoPosition(videoSvc*, INT32, const INT32*) { return FALSE; }
void VideoSetVideoRect(videoSvc*, INT32, const INT32*) {}
void VideoDrawFrame(videoSvc*, INT32, REAL) {}
void VideoSetVolume(videoSvc*, INT32, REAL, REAL) {}
void VideoSetUserData(videoSvc*, INT32, void*) {}
void* VideoGetUserData(videoSvc*, INT32) { return nullptr; }
void VideoPollEvents(videoSvc*) {}
void VideoSetOwnerWindow(videoSvc*, osPlatformWindow*) {}
BOOL VideoAnyPlaying(videoSvc*) { return FALSE; }

const videoSvcMethods* VideoMethods() {
  static const videoSvcMethods* table = [] {
    videoSvcMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.Shutdown = VideoShutdown;
    m.OpenMovie = VideoOpenMovie;
    m.CloseMovie = VideoCloseMovie;
    m.OpenMovieWithPort = VideoOpenMovieWithPort;
    m.CloseMovieWithPort = VideoCloseMovieWithPort;
    m.PlayMovie = VideoPlayMovie;
    m.StopMovie = VideoStopMovie;
    m.IsFinished = VideoIsFinished;
    m.Unused15 = VideoNoOperation;
    m.Unused16 = VideoNoOperation;
    m.GetVideoRect = VideoGetVideoRect;
    m.GetPosition = VideoGetPosition;
    m.GetVolume = VideoGetVolume;
    m.GetDuration = VideoGetDuration;
    m.SetVideoPosition = VideoSetVideoPosition;
    m.SetVideoRect = VideoSetVideoRect;
    m.DrawFrame = VideoDrawFrame;
    m.SetVolume = VideoSetVolume;
    m.Unused17 = VideoNoOperation;
    m.SetUserData = VideoSetUserData;
    m.GetUserData = VideoGetUserData;
    m.PollEvents = VideoPollEvents;
    m.SetOwnerWindow = VideoSetOwnerWindow;
    m.Unused18 = VideoNoOperation;
    m.Unused19 = VideoNoOperation;
    m.AnyPlaying = VideoAnyPlaying;
    return MakeStaticTable(m);
  }();
  return table;
}

}  // namespace

INT32 CreateVideoSvc(spInstance* host, void** out) {
  spService* svc = NewService(host, sizeof(videoSvc), VideoMethods());
  auto* self = reinterpret_cast<videoSvc*>(svc);
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0, sizeof(videoSvc) - sizeof(spService));
  self->loadFailed = TRUE;
  *out = self;
  return 0;
}
