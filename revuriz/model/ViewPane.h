// ViewPane ('dgRV'): the drawing area of a 3D view window, a render view
// that adds the main menu's view commands (fit, face front, home, object
// and preset orientations, display flags, saving the picture or the
// geometry, a movie behind the view), the orientation keys, dragging
// geometry from the project into the model and the per-class context
// menus. The first pane made while none is active becomes the
// application's active view pane. Its key is the camera's, by which the
// application finds its window.
#pragma once

#include "core/math/fxMat4.h"
#include "revuriz/model/RenderView.h"

struct auActBox;
struct rnPort;
struct ModelExporter;
struct spInstance;

// The view commands of the main menu that the pane handles.
constexpr UINT32 kCmdFitToWindow = 40037;
constexpr UINT32 kCmdFaceFront = 40040;
constexpr UINT32 kCmdHome = 40045;
constexpr UINT32 kCmdObjectFront = 40046;
constexpr UINT32 kCmdPlan = 40047;
constexpr UINT32 kCmdFront = 40048;
constexpr UINT32 kCmdBack = 40049;
constexpr UINT32 kCmdRight = 40050;
constexpr UINT32 kCmdLeft = 40051;
constexpr UINT32 kCmdSavePicture = 40091;
constexpr UINT32 kCmdViewMovie = 40094;
constexpr UINT32 kCmdSetting1 = 40098;  // 40099, 40100: settings 2 and 3
constexpr UINT32 kCmdShowBones = 40118;
constexpr UINT32 kCmdNewSprite = 40122;
constexpr UINT32 kCmdMakeInterestCube = 40131;
constexpr UINT32 kCmdRotateX = 40137;  // 40138 Y, 40139 Z
constexpr UINT32 kCmdShowAxis = 40145;
constexpr UINT32 kCmdShowVerts = 40146;
constexpr UINT32 kCmdSelectBounds = 40147;
constexpr UINT32 kCmdObjectLeft = 40431;
constexpr UINT32 kCmdObjectRight = 40432;
constexpr UINT32 kCmdObjectBack = 40433;

// The context menus' resource and its popups by class.
constexpr INT32 kMenuViewPanePopups = 268;
constexpr INT32 kPopupGeometry = 0;
constexpr INT32 kPopupParticle = 1;
constexpr INT32 kPopupPoly = 2;
constexpr INT32 kPopupLink = 3;
constexpr INT32 kPopupCamera = 4;
constexpr INT32 kPopupMorph = 5;

// The model exporters SaveByExtension makes: kind 'D' the DXF writer, 'L'
// the LightWave translator; the builder's own unless another factory is
// installed (null puts the builder's back). Answers the previous factory.
using ModelExporterFactory = ModelExporter* (*)(spInstance* host, CHAR kind);
ModelExporterFactory SetModelExporterFactory(ModelExporterFactory factory);

class ViewPane : public RenderView {
 public:
  // The render view; the pane joins the head of the application's
  // command-listener list and becomes its active view pane when there is
  // none; the camera is notified (reason 11); the drag ghost is made.
  ViewPane(frWindow* parent, const frRect& bounds, frObject* camera, INT32 style);
  // The brush palette's preview refreshed, the command-listener list left,
  // the drag ghost released, a movie texture taken off the device and
  // released; then the render view goes.
  ~ViewPane() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  INT32 HandleEvent(frEvent* event) override;
  void Notify(void* source, INT32 type, void* data) override;
  void Paint() override;

  // Passes the event on only while this pane is the active view pane.
  INT32 SendEvent(frEvent* event);

  void FitToWindow();
  void FaceFront();
  // The camera's world matrix becomes m with the camera's own translation
  // (SetOrientation) or m whole (SetMatrix); one undo group for a camera.
  void SetOrientation(const fxMat4& m);
  void SetMatrix(const fxMat4& m);
  // The first whole geometry unit's world matrix turned by the angle
  // (degrees) about Y, through SetMatrix.
  void ObjectView(REAL angle);
  // The selection turned 90 degrees about the view's X (0), Y (1) or Z (2).
  void Rotate90(INT32 axis);
  // Writes the picture or the model by the path's extension.
  void SaveByExtension(const CHAR* path);
  // The save dialog, then SaveByExtension.
  void SavePicture();
  // A movie chosen by the user shown behind the view.
  void ViewMovie();
  // The unit drawn under the point (pane pixels): the point, then its eight
  // neighbours; null when none.
  frObject* HitTest(INT32 x, INT32 y) const;
  // The camera's axes, normalised, placed at the point's offset from the
  // projection centre, in world space.
  fxMat4 DropMatrix(INT32 x, INT32 y) const;
  // Orientation n of the keys: 0 plan, 1 identity, 2 right, 3 left, 4 back.
  static fxMat4 OrientationMatrix(INT32 n);

  // Fields beyond the render view's, in order.
  INT32 dirty = 0;                 // set by every notification and repaint request
  auActBox* dragGhost = nullptr;   // the box shown under the pointer while dragging
  frObject* dragModel = nullptr;   // the model the ghost is attached under, or null
  frObject* dropTarget = nullptr;  // the unit a dropped item would go to, or null
  UINT32 key = 0;                  // the camera's key, by which its window is found
  rnPort* movie = nullptr;         // the movie texture behind the view, owned

 private:
  INT32 HandleCommand(UINT32 id, UINT32 modifiers);
  INT32 HandleMenuInit(frEvent* event);
  INT32 HandleDrag(frEvent* event);
  INT32 HandleDrop(frEvent* event);
  INT32 HandleContextMenu(frEvent* event);
  void ClearDropTarget();
  static void SetPaneCursor(INT32 kind);
  void DetachGhost();

  BOOL inTool = FALSE;  // an event is with the current tool
};
