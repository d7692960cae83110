// The video service (service 17) the tool supplies: up to four movies at a
// time, each in a DirectShow filter graph whose video goes to the renderer
// of the outside module "kemravid.ax"; it starts, stops and polls them,
// sets volume and balance, and copies the frame at a time into a pixel port
// (movie textures, MovieTexture.h). While a movie plays the engine's sound
// output and its background file reading are held back.
#pragma once

#include <cstddef>
#include <memory>

#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spService.h"
#include "platform/win/Handles.h"
#include "platform/win/Library.h"
#include "platform/win/User.h"

struct videoSvc;
struct osPlatformWindow;
struct rnPort;

// A movie handle is a slot number + 1; 0 is none.
constexpr INT32 kVideoSlots = 4;

// The operations after the 18 of spService, in slot order. h is a movie
// handle; times are in seconds; rectangles are INT32[4] left, top, right,
// bottom, points INT32[2].
struct videoSvcMethods : spServiceMethods {
  void (*Shutdown)(videoSvc* self);                                                                // 1
  INT32 (*OpenMovie)(videoSvc* self, const CHAR* path);                                            // 2
  void (*CloseMovie)(videoSvc* self, INT32 h);                                                     // 3
  INT32 (*OpenMovieWithPort)(videoSvc* self, const CHAR* path, const INT32* bounds, INT32 depth);  // 4
  void (*CloseMovieWithPort)(videoSvc* self, INT32 h);                                             // 5
  BOOL (*PlayMovie)(videoSvc* self, INT32 h);                                                      // 6
  void (*StopMovie)(videoSvc* self, INT32 h);                                                      // 7
  INT32 (*IsFinished)(videoSvc* self, INT32 h);                                                    // 8
  void (*Unused15)(videoSvc* self);                                                                // 9
  void (*Unused16)(videoSvc* self);                                                                // 10
  void (*GetVideoRect)(videoSvc* self, INT32 h, INT32* rect);                                      // 11
  REAL (*GetPosition)(videoSvc* self, INT32 h);                                                    // 12
  void (*GetVolume)(videoSvc* self, INT32 h, REAL* first, REAL* second);                           // 13
  REAL (*GetDuration)(videoSvc* self, INT32 h);                                                    // 14
  BOOL (*SetVideoPosition)(videoSvc* self, INT32 h, const INT32* point);                           // 15
  void (*SetVideoRect)(videoSvc* self, INT32 h, const INT32* rect);                                // 16
  void (*DrawFrame)(videoSvc* self, INT32 h, REAL time);                                           // 17
  void (*SetVolume)(videoSvc* self, INT32 h, REAL first, REAL second);                             // 18
  void (*Unused17)(videoSvc* self);                                                                // 19
  void (*SetUserData)(videoSvc* self, INT32 h, void* value);                                       // 20
  void* (*GetUserData)(videoSvc* self, INT32 h);                                                   // 21
  void (*PollEvents)(videoSvc* self);                                                              // 22
  void (*SetOwnerWindow)(videoSvc* self, osPlatformWindow* window);                                // 23
  void (*Unused18)(videoSvc* self);                                                                // 24
  void (*Unused19)(videoSvc* self);                                                                // 25
  BOOL (*AnyPlaying)(videoSvc* self);                                                              // 26
};
SP_SLOT_LIST(videoSvcMethods, spServiceMethods, Shutdown, OpenMovie, CloseMovie, OpenMovieWithPort,
             CloseMovieWithPort, PlayMovie, StopMovie, IsFinished, Unused15, Unused16, GetVideoRect,
             GetPosition, GetVolume, GetDuration, SetVideoPosition, SetVideoRect, DrawFrame, SetVolume,
             Unused17, SetUserData, GetUserData, PollEvents, SetOwnerWindow, Unused18, Unused19, AnyPlaying);
constexpr INT32 videoSvcNumMethods = spServiceNumMethods + 26;
static_assert(sizeof(videoSvcMethods) == videoSvcNumMethods * 8);

// One movie slot (40 bytes), free while its graph is 0. The interfaces are
// words of the platform's handle table (platform/win/Handles.h), each
// holding one reference that closing the handle lets go of.
struct videoSlot {
  HANDLE graph;          // IGraphBuilder
  HANDLE control;        // IMediaControl
  HANDLE position;       // IMediaPosition
  HANDLE events;         // IMediaEvent
  HANDLE audio;          // IBasicAudio
  HANDLE video;          // IBasicVideo
  HANDLE renderer;       // the renderer object of the outside module
  ptr32<void> userData;  // kept for the caller: a movie texture's pixel port
  BOOL playing;
  BOOL finished;
};
static_assert(sizeof(videoSlot) == 40);

// 192 bytes in the host's pool.
struct videoSvc {
  ptr32<const videoSvcMethods> vtbl;
  UINT32 refCount;
  ptr32<IKemraComponent> component;
  spCallbackHandle createRenderer;  // the module's CreateVideoRenderer (callback registry), 0 when none
  HMODULE module;                   // the renderer module, 0 when not loaded
  BOOL loadFailed;                  // loading the module or finding its export failed
  videoSlot slots[kVideoSlots];
  HWND owner;       // owner window of the renderers of movies opened from now on
  UINT32 pollTask;  // the polling task's id with the task service

  spService* AsService() { return reinterpret_cast<spService*>(this); }
  const videoSvcMethods* Ops() const { return vtbl; }
};
static_assert(sizeof(videoSvc) == 192);
static_assert(offsetof(videoSvc, createRenderer) == 12 && offsetof(videoSvc, slots) == 24 &&
              offsetof(videoSvc, owner) == 184 && offsetof(videoSvc, pollTask) == 188);

// A movie texture: the open movie h whose user data is a port whose movie
// field names h holds one reference to that port from now on. The movie
// closes once nothing else holds the port (at the service's next poll or
// movie opening), which lets the port go; when the port's pool dies, the
// movie closes with it. Closing the movie otherwise, other user data or the
// service's shutdown also let the port go and clear its movie field.
void VideoKeepMovieTexture(videoSvc* self, INT32 h);

// The factory of service 17 (Startup.h declares it): the service with one
// reference, its renderer module looked up and its polling task registered.
// Answers 0.
INT32 CreateVideoSvc(spInstance* host, void** out);

// An interface a slot holds: its reference moves into a handle of the
// platform's table, and closing the handle lets go of it.
template <class I>
struct VideoHeld : platform::KernelObject {
  I* object;
  explicit VideoHeld(I* o) : object(o) {}
  ~VideoHeld() override { object->Release(); }
};

// The handle of an interface (its reference moves into it); 0 for none, or
// when the table is full (the reference is let go of then).
template <class I>
HANDLE VideoHold(I* object) {
  return object ? platform::AddHandle(std::make_shared<VideoHeld<I>>(object)) : 0;
}

// The interface a slot's word holds, or null.
template <class I>
I* VideoInterface(HANDLE h) {
  if (!h) return nullptr;
  auto held = platform::FindHandleOf<VideoHeld<I>>(h);
  return held ? held->object : nullptr;
}

// DrawFrame's last step: stretches a packed DIB of `bytes` bytes (its
// header, then a 1024-byte palette at 8 bits or three masks at 16 and 32
// bits when compressed, then the rows) over the whole port. Only when all
// of it lies inside the bytes and the depth is 8, 16, 24 or 32; TRUE when
// it was drawn.
BOOL VideoDrawImage(rnPort* port, const UINT8* buffer, int64_t bytes);
