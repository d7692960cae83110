// The render view: the host's view record (376 bytes), its records and its
// operations' slot table. The view's module (src/view) runs the frame; the
// scene reads the fields below (the device, the last view matrix, the flags,
// the render arguments, the focus and the mouse capture) and calls the view
// through its table (SetCamera, SetBackground, AddCommand, ...).
#pragma once

#include <cstddef>

#include "core/kernel/frEvent.h"
#include "core/kernel/spHandle.h"
#include "core/math/fxMat4.h"
#include "core/render/rnRender.h"

struct Geometry;
struct Camera;
struct Material;
struct RenderArgs;
struct EventArgs;
struct rnRender;
struct cvRender;
struct KepFile;
struct osWindow;
struct osDevice;
struct Package;
struct fiFile;
struct Pool;
struct uArray;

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

// The kinds of movie the view records.
enum cvRenderMovieType : INT32 { cvMovieAVI = 1 };

// The debug states of the game clock.
enum gameDebug : INT32 { gameDEBUG_STOP = 0, gameDEBUG_RUN = 1, gameDEBUG_STEP = 2, gameDEBUG_TEST = 3 };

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

// One entry of the invalidation list: a geometry whose screen area is
// redrawn when it changes (28 bytes).
struct cvInvalRec {
  ptr32<Geometry> hObj;  // the geometry
  UINT32 shObjName;  // its name handle when the record was made: a mismatch shows it was freed or replaced
  INT32 iLastBounds[4];  // the screen rectangle it covered when last drawn
  BOOL bDirty;
};
static_assert(sizeof(cvInvalRec) == 28);

// The movie recording state as the view reads it (12 bytes).
struct cvMovieInfo {
  INT32 frameRate;    // frames per second
  INT32 frameNumber;  // the frame being written
  REAL startTime;     // game time of frame 0
};
static_assert(sizeof(cvMovieInfo) == 12);

// The current event in the older layout: the event record without its size
// word (32 bytes).
struct cvOldEvent {
  INT32 type;
  UINT32 value;
  UINT32 modifiers;
  INT16 mouseX;
  INT16 mouseY;
  UINT32 osEvent[4];
};
static_assert(sizeof(cvOldEvent) == 32);

// The view's operations after spHandle's 17, in slot order.
struct cvRenderMethods : spHandleMethods {
  void (*Update)(cvRender* self);
  void (*Display)(cvRender* self, BOOL useUpdate, BOOL updateOverlay);
  void (*Pump)(cvRender* self);
  BOOL (*DoEvent)(cvRender* self, frEvent* event);
  BOOL (*OpenModel)(cvRender* self, KepFile* fid);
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
  void (*SetProgress)(cvRender* self, BOOL show, INT32 percent);
  void (*AddCommand)(cvRender* self, const CHAR* command);
  BOOL (*Pause)(cvRender* self);
  void (*Resume)(cvRender* self);
  INT32 (*GetMaxFrameRate)(cvRender* self);
  BOOL (*SetMaxFrameRate)(cvRender* self, INT32 rate);
  BOOL (*WriteMovie)(cvRender* self, INT32 kind, INT32 rate, const CHAR* file);
  void (*WriteMovieFrame)(cvRender* self);
  void (*CloseMovie)(cvRender* self);
  void (*HRenderGeom)(cvRender* self, Geometry* geom, RenderArgs* args);
};
constexpr INT32 methNumcvRender = 56;
static_assert(sizeof(cvRenderMethods) == methNumcvRender * 8);
SP_SLOT_LIST(cvRenderMethods, spHandleMethods, Update, Display, Pump, DoEvent, OpenModel, CloseModel,
             SetCamera, SetBackground, Inval, SetUpdateMode, GetLastViewMat, SetRenderBounds, GetRenderBounds,
             SetDisplayBounds, GetDisplayBounds, SetBounds, InvalListNew, InvalListGeomAdd,
             InvalListGeomInval, InvalListGeomRemove, InvalListUpdate, InvalListClear, GovernTime, DrawFrame,
             ShowPicture, SetFocus, RenderPump, CoverPump, DoContextMenu, SetProgress, AddCommand, Pause,
             Resume, GetMaxFrameRate, SetMaxFrameRate, WriteMovie, WriteMovieFrame, CloseMovie, HRenderGeom);

struct cvRender : spHandle {
  ptr32<rnRender> render;    // the render device, or none
  REAL viewDistance;         // projection distance last handed to the device
  ptr32<Geometry> hModel;    // the World being shown, or none
  ptr32<KepFile> openFile;   // the package file the model came from
  ptr32<Camera> hCamera;     // the current camera, or none
  UINT32 hPalette;           // kept for the host
  INT32 renderBounds[4];     // left, top, right, bottom in window pixels
  INT32 displayBounds[4];    // the window rectangle the frame is shown in
  REAL startTime;            // game time at which the main world started
  INT32 frames;              // frames pumped since the model was opened
  cvOldEvent oldEvent;       // the current event without its size word
  gameTime vTime;            // the view's game clock
  ptr32<osWindow> oswin;     // the host window
  UINT32 flags;              // cvRenderFlagsEnum bits
  ptr32<uArray> hInvalList;  // cvInvalRec records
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
  ptr32<Material> coverLogo;  // the loading cover's logo (player view)
  ptr32<uArray> commands;     // queued command strings
  INT32 mousePt[2];           // mouse position in window coordinates
  ptr32<Geometry> coverWorld;
  frEvent event;  // the current event
  ptr32<Geometry> mainWorld;
  INT32 startSize[2];
  INT32 pauseFrameRate;
  ptr32<RenderArgs> rargs;         // the frame's render arguments ("rarg" block)
  ptr32<EventArgs> eargs;          // the event arguments ("earg" block)
  ptr32<cvMovieInfo> movieState;   // movie recording state, or none
  ptr32<rnScreenMode> screenMode;  // the screen mode handed to the device ("rnsm" block)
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
  KepFile* GetFile() const { return openFile; }
  osWindow* GetWindow() const { return oswin; }
  void SetWindow(osWindow* win) { oswin = win; }
  frEvent* GetEvent() { return &event; }
  INT32* GetMouse() { return mousePt; }
  Material* GetCoverLogo() const { return coverLogo; }
  gameTime* GetTimeState() { return &vTime; }
  void SetTimeState(const gameTime* t) { vTime = *t; }
  UINT32 GetModifiers() const { return event.modifiers; }
  void SetChanged() { flags |= cvfChanged; }

  // The operations. The view's module (src/view, above the scene) defines
  // them; code below it reaches the view through its method table only.
  static void Init(spHandle* self);
  static void Dispose(spHandle* self);
  static void OnPreload(spHandle* self, Package* package, BOOL success, void* parameters, fiFile* stream);
  static void Update(cvRender* self);
  static void Display(cvRender* self, BOOL useUpdate, BOOL updateOverlay);
  static void Pump(cvRender* self);
  static BOOL DoEvent(cvRender* self, frEvent* event);
  static BOOL OpenModel(cvRender* self, KepFile* fid);
  static void CloseModel(cvRender* self);
  static void SetCamera(cvRender* self, Camera* newCamera);
  static void SetBackground(cvRender* self, Material* matr);
  static void Inval(cvRender* self, const INT32* bounds);
  static void SetUpdateMode(cvRender* self, INT32 mode);
  static fxMat4* GetLastViewMat(cvRender* self);
  static void SetRenderBounds(cvRender* self, const INT32* bounds);
  static void GetRenderBounds(cvRender* self, INT32* bounds);
  static void SetDisplayBounds(cvRender* self, const INT32* bounds);
  static void GetDisplayBounds(cvRender* self, INT32* bounds);
  static void SetBounds(cvRender* self, const INT32* rBounds, const INT32* dBounds);
  static uArray* InvalListNew(cvRender* self, Pool* pool);
  static void InvalListGeomAdd(cvRender* self, Geometry* geom);
  static void InvalListGeomInval(cvRender* self, Geometry* geom);
  static void InvalListGeomRemove(cvRender* self, Geometry* geom);
  static void InvalListUpdate(cvRender* self);
  static void InvalListClear(cvRender* self);
  static BOOL GovernTime(cvRender* self);
  static void DrawFrame(cvRender* self);
  static void ShowPicture(cvRender* self, INT32 resid);
  static BOOL SetFocus(cvRender* self, Geometry* geom);
  static void RenderPump(cvRender* self);
  static void CoverPump(cvRender* self);
  static void DoContextMenu(cvRender* self);
  static void SetProgress(cvRender* self, BOOL show, INT32 percent);
  static void AddCommand(cvRender* self, const CHAR* command);
  static BOOL Pause(cvRender* self);
  static void Resume(cvRender* self);
  static INT32 GetMaxFrameRate(cvRender* self);
  static BOOL SetMaxFrameRate(cvRender* self, INT32 rate);
  static BOOL WriteMovie(cvRender* self, INT32 kind, INT32 rate, const CHAR* file);
  static void WriteMovieFrame(cvRender* self);
  static void CloseMovie(cvRender* self);
  static void HRenderGeom(cvRender* self, Geometry* geom, RenderArgs* args);

  // Non-virtual operations. MouseEvent, OnRenderLoad, OnAllComponentsLoaded
  // and DrawOverlays run the installed player operations (cvRenderPlayerOps).
  static void DetachModel(cvRender* self);
  static void LoadRenderer(cvRender* self);
  static INT32 ComponentCallback(BOOL status, const CHAR* name, void* view);
  static INT32 OnRenderLoad(cvRender* self, BOOL status, const CHAR* name);
  static void OnAllComponentsLoaded(cvRender* self, BOOL status);
  static BOOL MouseEvent(cvRender* self);
  static void DrawOverlays(cvRender* self, osDevice* port);
  static void ShowPerf(cvRender* self, osDevice* dev, REAL time, const INT32* bounds);
  static void ShowProgress(cvRender* self, osDevice* dev, const INT32* bounds);
  static void RunCommands(cvRender* self);

  // The one table instance.
  static const cvRenderMethods* Methods();
};
static_assert(sizeof(cvRender) == 376);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(cvRender, displayBounds) == 44 && offsetof(cvRender, oldEvent) == 68 &&
              offsetof(cvRender, vTime) == 100 && offsetof(cvRender, flags) == 132 &&
              offsetof(cvRender, lastViewMat) == 172 && offsetof(cvRender, focusObject) == 220 &&
              offsetof(cvRender, mouseCapture) == 224 && offsetof(cvRender, commands) == 280 &&
              offsetof(cvRender, event) == 296 && offsetof(cvRender, rargs) == 348 &&
              offsetof(cvRender, oswin) == 128 && offsetof(cvRender, movieState) == 356 &&
              offsetof(cvRender, screenMode) == 360 && offsetof(cvRender, openFile) == 16 &&
              offsetof(cvRender, failedComponent) == 372);
#pragma GCC diagnostic pop
