// Movie textures over the file-dialog, video and pixel-port services. The
// movie a texture opens holds its port and stays open while anyone else
// holds the port too (the render device with its back image): when the
// last other holder lets go, or the port's pool dies, the movie closes and
// its slot is free again.
#include "revuriz/MovieTexture.h"

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/render/rnPortSvc.h"
#include "framework/osWinSvc.h"
#include "revuriz/videoSvc.h"

rnPort* ChooseMovieTexture(Pool* pool, const INT32* rect, INT32 bitsPerPixel) {
  spInstance* host = HostOfPool(pool);
  if (!host || !rect) return nullptr;
  videoSvc* video = host->GetVideo();
  if (video) {
    osWinSvcFull* windows = OsWinSvcOf(host);
    video->Ops()->SetOwnerWindow(video, windows ? windows->frameRecord.get() : nullptr);
  }
  spStdFile* files = host->GetStdFile();
  if (!files) return nullptr;
  static const UINT32 kTypes[] = {StdFileType(".avi")};
  spStdFileResult result{};
  if (!files->Ops()->OpenFile(files, 1, kTypes, "Open a movie file", nullptr, &result, nullptr))
    return nullptr;
  rnPortSvc* ports = host->GetRnPort();
  if (!ports) return nullptr;
  rnPort* port = ports->Ops()->CreatePort(ports, pool, rect, bitsPerPixel / 8, rect[2], nullptr);
  if (!port) return nullptr;
  if (const INT32 h = video ? video->Ops()->OpenMovie(video, result.path) : 0) {
    port->movie = h;
    video->Ops()->SetUserData(video, h, port);
    VideoKeepMovieTexture(video, h);
  }
  SetMovieTexturePosition(port, 0);
  return port;
}

void SetMovieTexturePosition(rnPort* port, REAL fraction) {
  if (!port || !port->movie) return;
  spInstance* host = HostOfPool(PoolOf(port));
  videoSvc* video = host ? host->GetVideo() : nullptr;
  if (!video) return;
  const REAL duration = video->Ops()->GetDuration(video, port->movie);
  video->Ops()->DrawFrame(video, port->movie, duration * fraction);
}
