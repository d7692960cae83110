// The video service (service 17): movie slots over DirectShow filter
// graphs, the hold on the engine's sound and file reading while movies
// play, the polling task, volume and balance, and frames copied into ports.
//
// Mended:
// - A movie that ended by itself kept the engine's sound off and its file
//   reading paused until it was closed (a movie texture never is): the hold
//   is released when a movie ends and no other plays.
// - A handle outside 1 to 4, or one of a free slot, acts as 0 (a port's
//   movie field may hold any word).
// - A frame is drawn only when the image's size, palette and masks lie
//   inside the buffer it came in (sizes counted in 64 bits).
// - GetVolume read SetVolume's gains back swapped; it is SetVolume's
//   inverse now (a negative balance lowers the first gain).
// - A second Shutdown does nothing.
// - A movie texture's movie was never closed, so four of them took every
//   slot for good: the movie holds its port and closes (letting the port
//   go) once nothing else holds it, and when the port's pool dies.
#include "revuriz/videoSvc.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "core/render/GdiDrawDevice.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPortSvc.h"
#include "core/sound/wave.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/CodePages.h"
#include "platform/win/DirectShow.h"
#include "platform/win/Gdi.h"
#include "platform/win/Handles.h"
#include "revuriz/MovieTexture.h"

namespace {

void VideoLetGo(HANDLE* h) {
  if (*h) CloseHandle(*h);
  *h = 0;
}

// ---- slots, handles and the hold ------------------------------------------------

// The open slot a handle names, or null (0, a number outside 1 to 4, a free slot).
videoSlot* VideoSlotOf(videoSvc* self, INT32 h) {
  if (h < 1 || h > kVideoSlots) return nullptr;
  videoSlot* slot = &self->slots[h - 1];
  return slot->graph ? slot : nullptr;
}

spInstance* VideoHost(videoSvc* self) { return spService::GetInst(self->AsService()); }

BOOL VideoAnyPlaying(videoSvc* self) {
  for (const videoSlot& slot : self->slots)
    if (slot.graph && slot.playing) return TRUE;
  return FALSE;
}

// Before a graph is built or a movie started: the sound service closes its
// voices and lets its device go (7), the file service's read worker pauses
// and is waited for.
void VideoHoldEngine(videoSvc* self) {
  spInstance* host = VideoHost(self);
  if (wave* w = host->GetWave()) w->Ops()->Control(w, wcCloseAll, 0);
  if (fiSys* files = host->GetFiSys()) files->Ops()->PauseWorker(files, TRUE);
}

// Whenever no movie plays: the read worker resumes and the sound service
// has a device again (6).
void VideoReleaseHoldWhenIdle(videoSvc* self) {
  if (VideoAnyPlaying(self)) return;
  spInstance* host = VideoHost(self);
  if (fiSys* files = host->GetFiSys()) files->Ops()->ResumeWorker(files);
  if (wave* w = host->GetWave()) w->Ops()->Control(w, wcRetry, 0);
}

// ---- volume ---------------------------------------------------------------------

// L(g) = 20 x log2(g), at least -100; the engine's DirectSound output maps
// gains the same way (base 2, not 10).
REAL VideoLevel(REAL gain) {
  if (!(gain >= 0.00001f)) return -100.0f;
  const REAL level = 20.0f * std::log2(gain);
  return level < -100.0f ? -100.0f : level;
}

// g = 2^(value / 2000) of a DirectShow volume or balance.
REAL VideoGain(INT32 value) { return std::exp2(static_cast<REAL>(value) / 2000.0f); }

INT32 VideoHundredths(REAL level) { return static_cast<INT32>(100.0f * level); }

// ---- the operations ---------------------------------------------------------------

// Stops and lets go of everything the slot holds and clears it; whether it
// was playing.
bool VideoEmptySlot(videoSlot* slot) {
  if (IMediaControl* control = VideoInterface<IMediaControl>(slot->control)) control->Stop();
  VideoLetGo(&slot->control);
  VideoLetGo(&slot->video);
  VideoLetGo(&slot->renderer);
  VideoLetGo(&slot->audio);
  VideoLetGo(&slot->position);
  VideoLetGo(&slot->events);
  VideoLetGo(&slot->graph);
  const bool wasPlaying = slot->playing != FALSE;
  *slot = videoSlot{};
  return wasPlaying;
}

// ---- movie textures ----------------------------------------------------------------

// The live services and, per slot, the movie texture port its movie holds a
// reference to (kept in memory beside the service, whose layout is fixed).
struct VideoTextures {
  videoSvc* service;
  rnPort* ports[kVideoSlots];
};

std::vector<VideoTextures>& VideoLiveServices() {
  static std::vector<VideoTextures> live;
  return live;
}

VideoTextures* VideoTexturesOf(const videoSvc* self) {
  for (VideoTextures& t : VideoLiveServices())
    if (t.service == self) return &t;
  return nullptr;
}

// The slot's movie texture is no more: the port's movie field is cleared
// when it still names the slot, and the slot's reference goes when asked.
void VideoDropTexture(videoSvc* self, INT32 h, bool release) {
  VideoTextures* t = VideoTexturesOf(self);
  rnPort* port = t ? t->ports[h - 1] : nullptr;
  if (!port) return;
  t->ports[h - 1] = nullptr;
  if (port->movie == h) port->movie = 0;
  if (release) port->vtbl->Release(port);
}

void VideoCloseMovie(videoSvc* self, INT32 h) {
  videoSlot* slot = VideoSlotOf(self, h);
  if (!slot) return;
  const bool wasPlaying = VideoEmptySlot(slot);
  VideoDropTexture(self, h, true);
  if (wasPlaying) VideoReleaseHoldWhenIdle(self);
}

// A movie texture that nothing but its movie holds any more is shown
// nowhere: its movie closes and gives the slot back, and its port goes.
void VideoCloseUnheldTextures(videoSvc* self) {
  VideoTextures* t = VideoTexturesOf(self);
  if (!t) return;
  for (INT32 h = 1; h <= kVideoSlots; ++h)
    if (rnPort* port = t->ports[h - 1]; port && BlockHeader(port)->refCount == 1) VideoCloseMovie(self, h);
}

// A pool whose destruction begins takes its movie textures with it: their
// movies close without touching the ports, whose blocks die with the pool.
// A service of that pool leaves the list.
void VideoPoolDies(Pool* pool) {
  std::vector<VideoTextures>& live = VideoLiveServices();
  for (size_t i = 0; i < live.size();) {
    videoSvc* self = live[i].service;
    if (PoolOf(self) == pool) {
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    for (INT32 h = 1; h <= kVideoSlots; ++h) {
      rnPort* port = live[i].ports[h - 1];
      if (!port || PoolOf(port) != pool) continue;
      VideoDropTexture(self, h, false);
      self->slots[h - 1].userData = nullptr;
      VideoCloseMovie(self, h);
    }
    ++i;
  }
}

// DrawFrame's image buffer, kept from frame to frame for the service that
// drew last: a frame of a large movie is a large block, and taking it fresh
// from the host's pool for every frame cost more than decoding the frame.
// Shutdown hands it back.
struct VideoKeptImage {
  videoSvc* owner = nullptr;
  Pool* pool = nullptr;
  void* block = nullptr;
  int32_t size = 0;
};

VideoKeptImage& VideoKeptImageOf() {
  static VideoKeptImage kept;
  return kept;
}

void VideoReleaseKeptImage(videoSvc* self) {
  VideoKeptImage& kept = VideoKeptImageOf();
  if (kept.owner != self) return;
  if (kept.block) kept.pool->vtbl->ReleaseBlock(kept.pool, kept.block);
  kept = VideoKeptImage{};
}

void VideoShutdown(videoSvc* self) {
  VideoReleaseKeptImage(self);
  for (INT32 h = 1; h <= kVideoSlots; ++h) VideoCloseMovie(self, h);
  if (self->pollTask) {
    if (taskSvc* tasks = VideoHost(self)->GetTask()) tasks->Ops()->RemoveTask(tasks, self->pollTask);
    self->pollTask = 0;
  }
  if (self->module) FreeLibrary(self->module);
  self->module = 0;
  self->createRenderer = 0;
}

BOOL VideoSetVideoPosition(videoSvc* self, INT32 h, const INT32* point) {
  videoSlot* slot = VideoSlotOf(self, h);
  IKemraVideoRenderer* renderer = slot ? VideoInterface<IKemraVideoRenderer>(slot->renderer) : nullptr;
  if (!renderer || !point) return FALSE;
  RECT r{};
  if (FAILED(renderer->GetRect(&r))) return FALSE;
  const int64_t width = int64_t{r.right} - r.left, height = int64_t{r.bottom} - r.top;
  const int64_t right = point[0] + width, bottom = point[1] + height;
  if (right < INT32_MIN || right > INT32_MAX || bottom < INT32_MIN || bottom > INT32_MAX) return FALSE;
  return SUCCEEDED(
             renderer->SetRect(point[0], point[1], static_cast<int32_t>(right), static_cast<int32_t>(bottom)))
             ? TRUE
             : FALSE;
}

// Builds the slot's graph: the file as its source, the module's renderer,
// every output pin of the source rendered, the owner given. FALSE at the
// first step that fails.
bool VideoBuildGraph(videoSvc* self, videoSlot* slot, const CHAR* path) {
  IGraphBuilder* graph = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&graph))) ||
      !graph)
    return false;
  slot->graph = VideoHold(graph);
  if (!slot->graph) return false;
  // The path in UTF-16, at most 260 characters with its end.
  char16_t wide[260];
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 260) <= 0) return false;
  IBaseFilter* source = nullptr;
  if (FAILED(graph->AddSourceFilter(wide, wide, &source)) || !source) return false;
  const std::unique_ptr<IBaseFilter, void (*)(IBaseFilter*)> sourceHeld(source,
                                                                        [](IBaseFilter* f) { f->Release(); });
  auto* create = spCallbackRegistry::Find<HRESULT(void**, uint32_t)>(self->createRenderer);
  void* made = nullptr;
  if (!create || create(&made, 0) < 0 || !made) return false;
  auto* renderer = static_cast<IKemraVideoRenderer*>(made);
  slot->renderer = VideoHold(renderer);
  if (!slot->renderer) return false;
  IBaseFilter* filter = nullptr;
  if (FAILED(renderer->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter))) || !filter)
    return false;
  const HRESULT added = graph->AddFilter(filter, u"Video Renderer");
  filter->Release();
  if (FAILED(added)) return false;
  IEnumPins* pins = nullptr;
  if (FAILED(source->EnumPins(&pins)) || !pins) return false;
  bool rendered = true;
  IPin* pin = nullptr;
  uint32_t fetched = 0;
  while (rendered && pins->Next(1, &pin, &fetched) == S_OK && fetched == 1) {
    PIN_DIRECTION direction = PINDIR_INPUT;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
        FAILED(graph->Render(pin)))
      rendered = false;
    pin->Release();
  }
  pins->Release();
  if (!rendered) return false;
  renderer->SetOwner(self->owner);
  return true;
}

template <class I>
bool VideoQuery(videoSlot* slot, const GUID& iid, HANDLE* out) {
  IGraphBuilder* graph = VideoInterface<IGraphBuilder>(slot->graph);
  I* object = nullptr;
  if (!graph || FAILED(graph->QueryInterface(iid, reinterpret_cast<void**>(&object))) || !object)
    return false;
  *out = VideoHold(object);
  return *out != 0;
}

INT32 VideoOpenMovie(videoSvc* self, const CHAR* path) {
  if (!self->createRenderer || !path) return 0;
  VideoCloseUnheldTextures(self);
  INT32 h = 0;
  for (INT32 i = 0; i < kVideoSlots && !h; ++i)
    if (!self->slots[i].graph) h = i + 1;
  if (!h) return 0;
  VideoHoldEngine(self);
  videoSlot* slot = &self->slots[h - 1];
  bool ok = VideoBuildGraph(self, slot, path) &&
            VideoQuery<IMediaControl>(slot, IID_IMediaControl, &slot->control) &&
            VideoQuery<IMediaPosition>(slot, IID_IMediaPosition, &slot->position) &&
            VideoQuery<IMediaEvent>(slot, IID_IMediaEvent, &slot->events) &&
            VideoQuery<IBasicAudio>(slot, IID_IBasicAudio, &slot->audio) &&
            VideoQuery<IBasicVideo>(slot, IID_IBasicVideo, &slot->video);
  if (ok) {
    const INT32 origin[2] = {0, 0};
    VideoSetVideoPosition(self, h, origin);
  } else {
    VideoEmptySlot(slot);
  }
  VideoReleaseHoldWhenIdle(self);
  return ok ? h : 0;
}

BOOL VideoPlayMovie(videoSvc* self, INT32 h) {
  videoSlot* slot = VideoSlotOf(self, h);
  if (!slot) return FALSE;
  IMediaControl* control = VideoInterface<IMediaControl>(slot->control);
  VideoHoldEngine(self);
  if (control && SUCCEEDED(control->Run())) {
    slot->playing = TRUE;
    slot->finished = FALSE;
    return TRUE;
  }
  VideoReleaseHoldWhenIdle(self);
  return FALSE;
}

void VideoStopMovie(videoSvc* self, INT32 h) {
  videoSlot* slot = VideoSlotOf(self, h);
  if (IMediaControl* control = slot ? VideoInterface<IMediaControl>(slot->control) : nullptr) control->Stop();
}

INT32 VideoIsFinished(videoSvc* self, INT32 h) {
  videoSlot* slot = VideoSlotOf(self, h);
  return slot ? slot->finished : 1;
}

void VideoNoOperation(videoSvc*) {}

void VideoGetVideoRect(videoSvc* self, INT32 h, INT32* rect) {
  if (!rect) return;
  std::memset(rect, 0, 4 * sizeof(INT32));
  videoSlot* slot = VideoSlotOf(self, h);
  IKemraVideoRenderer* renderer = slot ? VideoInterface<IKemraVideoRenderer>(slot->renderer) : nullptr;
  RECT r{};
  if (!renderer || FAILED(renderer->GetRect(&r))) return;
  rect[0] = r.left;
  rect[1] = r.top;
  rect[2] = r.right;
  rect[3] = r.bottom;
}

REAL VideoGetPosition(videoSvc* self, INT32 h) {
  videoSlot* slot = VideoSlotOf(self, h);
  IMediaPosition* position = slot ? VideoInterface<IMediaPosition>(slot->position) : nullptr;
  double seconds = 0;
  if (!position || FAILED(position->get_CurrentPosition(&seconds))) return 0;
  return static_cast<REAL>(seconds);
}

// Both gains g(volume); then a negative balance lowers the first by
// g(balance), a positive one the second by g(-balance): what SetVolume set.
void VideoGetVolume(videoSvc* self, INT32 h, REAL* first, REAL* second) {
  REAL a = 0, b = 0;
  videoSlot* slot = VideoSlotOf(self, h);
  IBasicAudio* audio = slot ? VideoInterface<IBasicAudio>(slot->audio) : nullptr;
  int32_t volume = 0, balance = 0;
  if (audio && SUCCEEDED(audio->get_Volume(&volume)) && SUCCEEDED(audio->get_Balance(&balance))) {
    a = b = VideoGain(volume);
    if (balance < 0) a *= VideoGain(balance);
    if (balance > 0) b *= VideoGain(-balance);
  }
  if (first) *first = a;
  if (second) *second = b;
}

REAL VideoGetDuration(videoSvc* self, INT32 h) {
  videoSlot* slot = VideoSlotOf(self, h);
  IMediaPosition* position = slot ? VideoInterface<IMediaPosition>(slot->position) : nullptr;
  double seconds = 0;
  if (!position || FAILED(position->get_Duration(&seconds))) return 0;
  return static_cast<REAL>(seconds);
}

void VideoSetVideoRect(videoSvc* self, INT32 h, const INT32* rect) {
  videoSlot* slot = VideoSlotOf(self, h);
  IKemraVideoRenderer* renderer = slot ? VideoInterface<IKemraVideoRenderer>(slot->renderer) : nullptr;
  if (renderer && rect) renderer->SetRect(rect[0], rect[1], rect[2], rect[3]);
}

// Where the pixels of a packed DIB begin after its 40-byte header: a
// 1024-byte palette at 8 bits, three masks at 16 and 32 bits when
// compressed, nothing at 24; -1 for a depth that is not drawn.
int64_t VideoPixelOffset(const BITMAPINFOHEADER& h) {
  const int64_t header = sizeof(BITMAPINFOHEADER);
  switch (h.biBitCount) {
    case 8:
      return h.biClrUsed <= 256 ? header + 1024 : -1;
    case 16:
    case 32:
      return h.biCompression ? header + 12 : header;
    case 24:
      return header;
    default:
      return -1;
  }
}

}  // namespace

BOOL VideoDrawImage(rnPort* port, const UINT8* buffer, int64_t bytes) {
  if (!port || !buffer || bytes < static_cast<int64_t>(sizeof(BITMAPINFOHEADER))) return FALSE;
  BITMAPINFOHEADER header;
  std::memcpy(&header, buffer, sizeof header);
  const int64_t offset = VideoPixelOffset(header);
  if (offset < 0 || header.biWidth <= 0 || header.biHeight == 0) return FALSE;
  const int64_t rows = header.biHeight < 0 ? -int64_t{header.biHeight} : int64_t{header.biHeight};
  const int64_t rowBytes = (int64_t{header.biWidth} * header.biBitCount + 31) / 32 * 4;
  if (offset > bytes || rows > (bytes - offset) / rowBytes) return FALSE;  // no product that could overflow
  const INT32 width = port->bounds[2], height = port->bounds[3];
  if (width <= 0 || height <= 0) return FALSE;
  INT32 x = 0, y = 0;
  osDevice* device = port->vtbl->AcquireDrawDevice(port, &x, &y);
  if (!device) return FALSE;
  const int32_t drawn =
      StretchDIBits(device->dc, 0, 0, width, height, 0, 0, header.biWidth, static_cast<int32_t>(rows),
                    buffer + offset, reinterpret_cast<const BITMAPINFO*>(buffer), DIB_RGB_COLORS, SRCCOPY);
  port->vtbl->ReleaseDrawDevice(port);
  return drawn > 0 ? TRUE : FALSE;
}

namespace {

void VideoDrawFrame(videoSvc* self, INT32 h, REAL time) {
  videoSlot* slot = VideoSlotOf(self, h);
  if (!slot) return;
  IMediaPosition* position = VideoInterface<IMediaPosition>(slot->position);
  IMediaControl* control = VideoInterface<IMediaControl>(slot->control);
  if (!position || !control) return;
  auto* port = static_cast<rnPort*>(slot->userData.get());
  if (port) control->Stop();
  position->put_CurrentPosition(time);
  IBasicVideo* video = VideoInterface<IBasicVideo>(slot->video);
  if (!port || !video) return;
  control->Pause();
  int32_t state = 0;
  control->GetState(5000, &state);
  int32_t size = 0;
  if (FAILED(video->GetCurrentImage(&size, nullptr)) || size <= 0) return;
  Pool* pool = VideoHost(self)->pool;
  VideoKeptImage& kept = VideoKeptImageOf();
  if (kept.owner != self || kept.pool != pool || kept.size < size) {
    if (kept.owner) VideoReleaseKeptImage(kept.owner);
    void* buffer = nullptr;
    exTRY {
      buffer = pool->vtbl->Alloc(pool, static_cast<UINT32>(size), 0);
      exPopTry(FALSE);
    }
    exCATCH {
      buffer = nullptr;
      exPopTry(FALSE);
    }
    exEND
    if (!buffer) return;
    kept = VideoKeptImage{self, pool, buffer, size};
  }
  int32_t filled = size;
  if (SUCCEEDED(video->GetCurrentImage(&filled, static_cast<int32_t*>(kept.block))))
    VideoDrawImage(port, static_cast<const UINT8*>(kept.block), size);
}

// The larger gain m gives the volume, 100 x L(m); the smaller one's ratio to
// it the balance, 100 x L(first / m) (0 or below) when the first is the
// smaller, else -100 x L(second / m) (0 or above). These are the values the
// service has always set (a lower first gain gives a negative balance), so
// they stay; GetVolume reads them back the same way.
void VideoSetVolume(videoSvc* self, INT32 h, REAL first, REAL second) {
  videoSlot* slot = VideoSlotOf(self, h);
  IBasicAudio* audio = slot ? VideoInterface<IBasicAudio>(slot->audio) : nullptr;
  if (!audio) return;
  const REAL m = first > second ? first : second;
  INT32 volume = -10000, balance = 0;
  if (std::fabs(m) >= 0.00001f) {
    volume = VideoHundredths(VideoLevel(m));
    balance =
        first < second ? VideoHundredths(VideoLevel(first / m)) : -VideoHundredths(VideoLevel(second / m));
  }
  audio->put_Volume(volume);
  audio->put_Balance(balance);
}

// Other user data ends the slot's movie texture.
void VideoSetUserData(videoSvc* self, INT32 h, void* value) {
  videoSlot* slot = VideoSlotOf(self, h);
  if (!slot) return;
  if (slot->userData.get() != value) VideoDropTexture(self, h, true);
  slot->userData = value;
}

void* VideoGetUserData(videoSvc* self, INT32 h) {
  videoSlot* slot = VideoSlotOf(self, h);
  return slot ? slot->userData.get() : nullptr;
}

void VideoPollEvents(videoSvc* self) {
  VideoCloseUnheldTextures(self);
  bool ended = false;
  for (videoSlot& slot : self->slots) {
    IMediaEvent* events = VideoInterface<IMediaEvent>(slot.events);
    if (!events || !slot.playing) continue;
    int32_t code = 0;
    intptr_t param1 = 0, param2 = 0;
    while (slot.playing && events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
      events->FreeEventParams(code, param1, param2);
      if (code == EC_COMPLETE || code == EC_USERABORT || code == EC_ERRORABORT ||
          code == EC_STREAM_ERROR_STOPPED) {
        if (IMediaControl* control = VideoInterface<IMediaControl>(slot.control)) control->Stop();
        slot.playing = FALSE;
        slot.finished = TRUE;
        ended = true;
      }
    }
  }
  if (ended) VideoReleaseHoldWhenIdle(self);
}

void VideoSetOwnerWindow(videoSvc* self, osPlatformWindow* window) {
  self->owner = window ? window->window : 0;
}

INT32 VideoOpenMovieWithPort(videoSvc* self, const CHAR* path, const INT32* bounds, INT32 depth) {
  rnPortSvc* ports = VideoHost(self)->GetRnPort();
  if (!ports || !bounds) return 0;
  rnPort* port = nullptr;
  exTRY {
    port = ports->Ops()->CreatePort(ports, VideoHost(self)->pool, bounds, depth / 8, 0, nullptr);
    exPopTry(FALSE);
  }
  exCATCH {
    port = nullptr;
    exPopTry(FALSE);
  }
  exEND
  if (!port) return 0;
  const INT32 h = VideoOpenMovie(self, path);
  if (!h) {
    port->vtbl->Release(port);
    return 0;
  }
  self->slots[h - 1].userData = port;
  VideoDrawFrame(self, h, 0);
  return h;
}

void VideoCloseMovieWithPort(videoSvc* self, INT32 h) {
  videoSlot* slot = VideoSlotOf(self, h);
  if (!slot) return;
  auto* port = static_cast<rnPort*>(slot->userData.get());
  VideoCloseMovie(self, h);
  if (port) port->vtbl->Release(port);
}

// The polling task: every engine tick.
BOOL VideoPollTask(void* argument) {
  auto* self = FromLowWord<videoSvc>(static_cast<taskRecord*>(argument)->parameter);
  self->Ops()->PollEvents(self);
  return TRUE;
}

// The last release shuts the service down first.
UINT32 VideoRelease(spService* service) {
  auto* self = reinterpret_cast<videoSvc*>(service);
  if (self->refCount == 1) {
    self->Ops()->Shutdown(self);
    std::vector<VideoTextures>& live = VideoLiveServices();
    for (auto it = live.begin(); it != live.end(); ++it)
      if (it->service == self) {
        live.erase(it);
        break;
      }
  }
  return spService::Release(service);
}

const videoSvcMethods* VideoMethods() {
  static const videoSvcMethods* table = [] {
    videoSvcMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.Release = VideoRelease;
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

// Looks the renderer's entry point up unless it is known or loading failed
// already; a module without the export is let go of.
void VideoFindRenderer(videoSvc* self) {
  if (self->createRenderer || self->loadFailed) return;
  if (!self->module) self->module = LoadLibraryA(kVideoRendererModule);
  if (self->module) {
    auto entry =
        reinterpret_cast<CreateVideoRendererProc>(GetProcAddress(self->module, "CreateVideoRenderer"));
    self->createRenderer = spCallbackRegistry::Register(entry);
    if (!self->createRenderer) {
      FreeLibrary(self->module);
      self->module = 0;
    }
  }
  if (!self->createRenderer) self->loadFailed = TRUE;
}

}  // namespace

void VideoKeepMovieTexture(videoSvc* self, INT32 h) {
  videoSlot* slot = self ? VideoSlotOf(self, h) : nullptr;
  VideoTextures* t = self ? VideoTexturesOf(self) : nullptr;
  auto* port = slot ? static_cast<rnPort*>(slot->userData.get()) : nullptr;
  if (!t || !port || port->movie != h || t->ports[h - 1] == port) return;
  VideoDropTexture(self, h, true);
  port->vtbl->AddRef(port);
  t->ports[h - 1] = port;
}

INT32 CreateVideoSvc(spInstance* host, void** out) {
  spService* svc = NewService(host, sizeof(videoSvc), VideoMethods());  // one reference
  auto* self = reinterpret_cast<videoSvc*>(svc);
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0, sizeof(videoSvc) - sizeof(spService));
  VideoFindRenderer(self);
  VideoLiveServices().push_back(VideoTextures{self, {}});
  AddPoolDestroyHook(VideoPoolDies);
  if (taskSvc* tasks = host->GetTask())
    self->pollTask = tasks->Ops()->AddUpdateTask(tasks, spCallbackRegistry::Register(&VideoPollTask), 1,
                                                 0x8000, LowWord(self));
  *out = self;
  return 0;
}
