// The render view: the host's view record (376 bytes) and its operations'
// slot table. The view's module runs the frame; the scene reads the fields
// below (the device, the last view matrix, the flags, the render arguments,
// the focus and the mouse capture) and calls the view through its table
// (SetCamera, SetBackground, AddCommand, ...).
#pragma once

#include <cstddef>

#include "core/kernel/frEvent.h"
#include "core/kernel/spHandle.h"
#include "core/math/fxMat4.h"

struct Geometry;
struct Camera;
struct Material;
struct RenderArgs;
struct EventArgs;
struct rnRender;
struct cvRender;

// State bits of the view's `flags` word.
enum cvRenderFlagsEnum : UINT32 {
  cvfDirect3d = 1,
  cvfShowPerformance = 2,
  cvfForeground = 4,
  cvfFiredActive = 8,
  cvfShowProgress = 16,
  cvfProgressChanged = 32,
  cvfInPump = 64,
  cvfNoMain = 512,
  cvfHasHit = 1024,
  cvfLinearStream = 2048,
  cvfStreamStarted = 4096,
  cvfChanged = 8192,
  cvfStartAA = 16384,
  cvfNoMouseMoveAA = 32768,
  cvfSuspendRender = 65536,
};

// The view's game clock (28 bytes).
struct gameTime {
  REAL absT;  // game time of the frame
  REAL relT;  // the same time, compared by GovernTime
  REAL relDeltaT;
  REAL maxFrame;
  REAL midFrame;
  REAL minFrame;
  INT32 debugState;  // gameDEBUG_STOP, _RUN, _STEP, _TEST from 0
};
static_assert(sizeof(gameTime) == 28);

// The view's operations after spHandle's 17, in slot order.
struct cvRenderMethods : spHandleMethods {
  void (*Update)(cvRender* self);
  void (*Display)(cvRender* self, BOOL useUpdate, BOOL updateOverlay);
  void (*Pump)(cvRender* self);
  BOOL (*DoEvent)(cvRender* self, frEvent* event);
  BOOL (*OpenModel)(cvRender* self, UINT32 fid);
  void (*CloseModel)(cvRender* self);
  void (*SetCamera)(cvRender* self, Camera* newCamera);
  void (*SetBackground)(cvRender* self, Material* matr);
  void (*Inval)(cvRender* self, const INT32* bounds);
  void (*SetUpdateMode)(cvRender* self, INT32 mode);
  fxMat4* (*GetLastViewMat)(cvRender* self);
  void (*SetRenderBounds)(cvRender* self, const INT32* bounds);
  void (*GetRenderBounds)(cvRender* self, INT32* bounds);
  void (*SetDisplayBounds)(cvRender* self, const INT32* bounds);
  void (*GetDisplayBounds)(cvRender* self, INT32* bounds);
  void (*SetBounds)(cvRender* self, const INT32* rBounds, const INT32* dBounds);
  uArray* (*InvalListNew)(cvRender* self, Pool* pool);
  void (*InvalListGeomAdd)(cvRender* self, Geometry* geom);
  void (*InvalListGeomInval)(cvRender* self, Geometry* geom);
  void (*InvalListGeomRemove)(cvRender* self, Geometry* geom);
  void (*InvalListUpdate)(cvRender* self);
  void (*InvalListClear)(cvRender* self);
  BOOL (*GovernTime)(cvRender* self);
  void (*DrawFrame)(cvRender* self);
  void (*ShowPicture)(cvRender* self, INT32 resid);
  BOOL (*SetFocus)(cvRender* self, Geometry* geom);
  void (*RenderPump)(cvRender* self);
  void (*CoverPump)(cvRender* self);
  void (*DoContextMenu)(cvRender* self);
  void (*SetProgress)(cvRender* self, INT32 progress);
  void (*AddCommand)(cvRender* self, const CHAR* command);
  BOOL (*Pause)(cvRender* self);
  void (*Resume)(cvRender* self);
  REAL (*GetMaxFrameRate)(cvRender* self);
  void (*SetMaxFrameRate)(cvRender* self, REAL rate);
  BOOL (*WriteMovie)(cvRender* self, INT32 kind, INT32 rate, const CHAR* file);
  void (*WriteMovieFrame)(cvRender* self);
  void (*CloseMovie)(cvRender* self);
  void (*HRenderGeom)(cvRender* self, Geometry* geom, RenderArgs* args);
};
constexpr INT32 methNumcvRender = 56;
static_assert(sizeof(cvRenderMethods) == methNumcvRender * 8);

struct cvRender : spHandle {
  ptr32<rnRender> render;   // the render device, or none
  REAL viewDistance;        // projection distance last handed to the device
  ptr32<Geometry> hModel;   // the World being shown, or none
  UINT32 openFile;          // the package file the model came from
  ptr32<Camera> hCamera;    // the current camera, or none
  UINT32 hPalette;          // kept for the host
  INT32 renderBounds[4];    // left, top, right, bottom in window pixels
  INT32 displayBounds[4];   // the window rectangle the frame is shown in
  REAL startTime;           // game time at which the main world started
  INT32 frames;             // frames pumped since the model was opened
  UINT8 oldEvent[32];       // the current event without its size word
  gameTime vTime;           // the view's game clock
  UINT32 oswin;             // the host window
  UINT32 flags;             // cvRenderFlagsEnum bits
  ptr32<uArray> hInvalList; // cvInvalRec records
  UINT8 obsolete[32];
  fxMat4 lastViewMat;            // the view matrix of the last frame
  ptr32<Geometry> focusObject;   // the geometry that holds the input focus, or none
  ptr32<Geometry> mouseCapture;  // the geometry that receives mouse events while a click or drag lasts
  REAL lastTime;
  REAL frameTime;  // smoothed duration of one pump, seconds
  REAL totalTime;
  REAL coverTime;
  INT32 coverIndex;
  REAL lastPerfTime;
  INT32 lastFrames;
  INT32 polysPerFrame;
  REAL framesPerSec;
  INT32 progress;
  INT32 textAscent, textDescent;
  UINT32 coverLogo;
  ptr32<uArray> commands;    // queued command strings
  INT32 mousePt[2];          // mouse position in window coordinates
  ptr32<Geometry> coverWorld;
  frEvent event;             // the current event
  ptr32<Geometry> mainWorld;
  INT32 startSize[2];
  INT32 pauseFrameRate;
  ptr32<RenderArgs> rargs;   // the frame's render arguments ("rarg" block)
  ptr32<EventArgs> eargs;    // the event arguments ("earg" block)
  UINT32 movieState;
  UINT32 screenMode;
  REAL lastMouseMoveTime;
  REAL aaStartTime;
  ptr32<CHAR> failedComponent;

  const cvRenderMethods* Ops() const { return static_cast<const cvRenderMethods*>(vtbl.get()); }
  rnRender* GetRender() const { return render; }
  Geometry* GetModel() const { return hModel; }
  Camera* GetCamera() const { return hCamera; }
  Geometry* GetFocus() const { return focusObject; }
  Geometry* GetCapture() const { return mouseCapture; }
  void SetCapture(Geometry* geom) { mouseCapture = geom; }
  REAL GetFrameTime() const { return frameTime; }
  REAL GetTotalTime() const { return totalTime; }
};
static_assert(sizeof(cvRender) == 376);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(cvRender, displayBounds) == 44 && offsetof(cvRender, oldEvent) == 68 &&
              offsetof(cvRender, vTime) == 100 && offsetof(cvRender, flags) == 132 &&
              offsetof(cvRender, lastViewMat) == 172 && offsetof(cvRender, focusObject) == 220 &&
              offsetof(cvRender, mouseCapture) == 224 && offsetof(cvRender, commands) == 280 &&
              offsetof(cvRender, event) == 296 && offsetof(cvRender, rargs) == 348 &&
              offsetof(cvRender, failedComponent) == 372);
#pragma GCC diagnostic pop
