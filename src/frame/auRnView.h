// The camera and view units of the engine's Camera, and the ground unit:
// auRnView, a camera seen as a view (screen position, projection, clipping
// planes, render style and background colour); dgRnView, the camera of a
// model document's view window; dgRnCamera, a camera placed in the scene
// and edited like an object; auGround, the ground grid, which starts
// locked. auRnView's table is auGeometry's followed by its own operations
// (auRnViewMethods); the other three take that table with replacements.
#pragma once

#include <cstddef>

#include "core/render/ctColor.h"
#include "frame/auGeometry.h"

struct Camera;
struct Ground;
struct auRnView;
struct frView;
struct osDevice;
struct rnRender;
struct trStruct;
class PictureStamp;

// View orientations (GetViewOrientation).
enum orientEnum : INT32 {
  oriPlan = 0,
  oriFront = 1,
  oriRight = 2,
  oriLeft = 3,
  oriBack = 4,
  oriSetting1 = 5,
  oriSetting2 = 6,
  oriSetting3 = 7,
  oriNone = 8,
};

// The view unit's own operations after auGeometry's, in slot order. The
// view's size has a slot of its own (GetViewSize) beside auObject's
// GetSize, between SetViewAngle and GetPosition.
struct auRnViewMethods : auGeometryMethods {
  void (*RenderView)(auRnView* self, osDevice* device, frView* view, const INT32* bounds);
  void (*GetViewMatrix)(auRnView* self, fxMat4* mat);
  void (*SetSize)(auRnView* self, const INT32* size);
  void (*SetProjection)(auRnView* self, BOOL orthographic, REAL viewDistance);
  void (*SetBounds)(auRnView* self, const INT32* rect);
  void (*Display)(auRnView* self, osDevice* device, rnRender* render, const INT32* bounds);
  void (*ReadLumTab)(auRnView* self, trStruct* in);
  void (*SetPosition)(auRnView* self, const INT32* pos);
  void (*SetViewStyle)(auRnView* self, INT32 style);
  void (*SetViewAngle)(auRnView* self, REAL degrees);
  void (*GetViewSize)(auRnView* self, INT32* size);
  void (*GetPosition)(auRnView* self, INT32* pos);
  void (*GetProjection)(auRnView* self, BOOL* orthographic, REAL* viewDistance);
  REAL (*GetViewAngle)(auRnView* self);
  void (*PointAt)(auRnView* self, auGeometry* target);
  void (*SetYon)(auRnView* self, REAL yon);
  void (*SetHither)(auRnView* self, REAL hither);
  void (*WriteLumMapPict)(auRnView* self, void* file);
  void (*ReadLumMapPict)(auRnView* self, void* file);
  void (*SetBackColor)(auRnView* self, const ctColor* color);
  INT32 (*GetViewOrientation)(auRnView* self);
  void (*UINewSprite)(auRnView* self);
  void (*ConvertFromView)(auRnView* self);
  void (*ConvertToView)(auRnView* self);
};
constexpr INT32 methNumauRnViewOwn = 24;
static_assert(sizeof(auRnViewMethods) == sizeof(auGeometryMethods) + methNumauRnViewOwn * 8);
SP_SLOT_LIST(auRnViewMethods, auGeometryMethods, RenderView, GetViewMatrix, SetSize, SetProjection, SetBounds,
             Display, ReadLumTab, SetPosition, SetViewStyle, SetViewAngle, GetViewSize, GetPosition,
             GetProjection, GetViewAngle, PointAt, SetYon, SetHither, WriteLumMapPict, ReadLumMapPict,
             SetBackColor, GetViewOrientation, UINewSprite, ConvertFromView, ConvertToView);

struct auRnView : auGeometry {
  INT32 position[2];  // left and top of the view on the screen, pixels
  INT32 viewStyle;    // the render style given to the view's render device; 21 (mdMAT_MAX) at creation
  ctColor backColor;  // (255, 255, 255, 0) at creation

  const auRnViewMethods* ViewOps() const { return static_cast<const auRnViewMethods*>(vtbl.get()); }
  // auGeometry's table with Init, Read, RenderSelectPart and ComputeBounds
  // replaced, then the view's own operations.
  static const auRnViewMethods* Methods();

  // Non-virtual accessors.
  Camera* GetMdCamera() const;
  ctColor GetBackColor() const { return backColor; }
  INT32 GetViewStyle() const { return viewStyle; }
  REAL GetYon() const;
  REAL GetHither() const;

  // Background (255, 255, 255, 0), style 21, SetProjection (0, 1000).
  static void Init(spHandle* self);
  // The geometry record, ReadLumTab, then the camera's projection, hither,
  // yon (as read) and the background colour applied again.
  static INT32 Read(frObject* self, ReadArgs* args);
  // A view draws no selected part.
  static void RenderSelectPart(auObject* self, INT32 subType, INT32 subPart, XformRec* xform);
  // The sphere round the corners of the hither and yon rectangles.
  static void ComputeBounds(auGeometry* self);

  // auRnViewRender.cpp. The model drawn into a render view window ('rndv'
  // or a kind of it) through the window's render device, for a unit of a
  // model: the update begun, the background set, the model rendered (unlit
  // under the paint, decal and eyedropper tools), the frame shown in the
  // bounds of the drawing device and the update ended, also when an error
  // goes on to the caller.
  static void RenderView(auRnView* self, osDevice* device, frView* view, const INT32* bounds);
  // The whole frame of the render device shown in the bounds of the drawing
  // device; nothing without a render device.
  static void Display(auRnView* self, osDevice* device, rnRender* render, const INT32* bounds);

  static void GetViewMatrix(auRnView* self, fxMat4* mat);
  // r = new width / old width: a perspective camera's planes and view
  // distance scale by r about the eye, the size is stored, the relative
  // matrix scales by 1 / r. An old or new width of 0 or less stores the
  // size only: no ratio can be taken.
  static void SetSize(auRnView* self, const INT32* size);
  static void SetProjection(auRnView* self, BOOL orthographic, REAL viewDistance);
  static void SetBounds(auRnView* self, const INT32* rect);
  static void ReadLumTab(auRnView* self, trStruct* in);
  static void SetPosition(auRnView* self, const INT32* pos);
  static void SetViewStyle(auRnView* self, INT32 style);
  // Not above 5 degrees: orthographic at 6000; otherwise the view distance
  // that shows the larger side under the angle, its half at most 80.
  static void SetViewAngle(auRnView* self, REAL degrees);
  static void GetViewSize(auRnView* self, INT32* size);
  static void GetPosition(auRnView* self, INT32* pos);
  static void GetProjection(auRnView* self, BOOL* orthographic, REAL* viewDistance);
  // 0 for an orthographic camera.
  static REAL GetViewAngle(auRnView* self);
  // The camera turned, in place, to look at the target's world position
  // (its y axis kept as near up as can be).
  static void PointAt(auRnView* self, auGeometry* target);
  // The yon plane at least hither + 1.
  static void SetYon(auRnView* self, REAL yon);
  // The hither plane at most yon - 1 and never at or behind the eye
  // (at least -0.999 x viewDistance).
  static void SetHither(auRnView* self, REAL hither);
  static void SetBackColor(auRnView* self, const ctColor* color);
  static INT32 GetViewOrientation(auRnView* self);
  // A picture asked for ("Choose a bitmap file") becomes a sprite under
  // the view, inserted as one undo step; nothing when none is chosen.
  static void UINewSprite(auRnView* self);
};
static_assert(sizeof(auRnView) == 300);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auRnView, position) == 284 && offsetof(auRnView, viewStyle) == 292 &&
              offsetof(auRnView, backColor) == 296);
#pragma GCC diagnostic pop

struct dgRnView;

// The view window camera's own operations after auRnView's, in slot order.
struct dgRnViewMethods : auRnViewMethods {
  PictureStamp* (*GetForePort)(dgRnView* self, frView* view);
  void (*UISetMaterial)(dgRnView* self, auMaterial* material);
};
constexpr INT32 methNumdgRnViewOwn = 2;
static_assert(sizeof(dgRnViewMethods) == sizeof(auRnViewMethods) + methNumdgRnViewOwn * 8);
SP_SLOT_LIST(dgRnViewMethods, auRnViewMethods, GetForePort, UISetMaterial);

struct dgRnView : auRnView {
  const dgRnViewMethods* DgViewOps() const { return static_cast<const dgRnViewMethods*>(vtbl.get()); }
  // auRnView's table with Copy, HandleMessage, Bind, MakeViewer,
  // UIMarkChange (nothing to mark), UITransformMemoPart, UniqueName and
  // UIHSetGeomPreset replaced, then its own operations.
  static const dgRnViewMethods* Methods();
  // The geometry unit's copy, given a name of its own (UniqueName).
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  // The view window's messages: 2 the drag memo (not when locked); 7 a
  // mirroring, 18 a new edit level, 27 a placement (the whole object or its
  // centre, not when locked) and 44 a constraint record, each applied once
  // and kept out of the undo history, the caller's open group too; 9 the
  // material (UISetMaterial). Others go to the geometry unit.
  static INT32 HandleMessage(frObject* self, INT32 message, INT32 subType, INT32 subPart, void* data);
  // The geometry unit's binding; under a digitizer world model (DigiModel)
  // the engine camera also joins the model list of the pool.
  static void Bind(frObject* self);
  // The application opens the view's window, or brings it forward.
  static void MakeViewer(frObject* self);
  // The views below it first, then preset n (when the unit has one)
  // applied once, kept out of the undo history.
  static void UIHSetGeomPreset(auGeometry* self, INT32 preset);
  // Nothing when the material is already the view's, or when the material
  // unit cannot crop its textures; otherwise the material change applied
  // and recorded (null takes the material off).
  static void UISetMaterial(dgRnView* self, auMaterial* material);
  // For the whole object the relative matrix becomes the placement as the
  // user dragged it and the parent group's bounds follow; other parts go
  // to the geometry unit.
  static INT32 UITransformMemoPart(auObject* self, INT32 subType, INT32 subPart);
  // "View" followed by the next value of the counter the views, cameras,
  // layers and sprites share; "Camera" for a class below dgRnView.
  static void UniqueName(auObject* self);
  // auRnViewRender.cpp. auRnView's drawing, with the background set before
  // the update begins and nothing drawn when it does not; between the
  // model and the frame shown, the current tool's paint brush (GetForePort)
  // is drawn into the device's back port with the application's preview
  // opacity.
  static void RenderView(auRnView* self, osDevice* device, frView* view, const INT32* bounds);
  // The view window's current tool's brush when it is a paint brush
  // (class tag 'Bprt'), or null.
  static PictureStamp* GetForePort(dgRnView* self, frView* view);
};
static_assert(sizeof(dgRnView) == 300);

struct dgRnCamera;

// The placed camera's own operation after dgRnView's.
struct dgRnCameraMethods : dgRnViewMethods {
  void (*UIMakeViewCube)(dgRnCamera* self);
};
constexpr INT32 methNumdgRnCameraOwn = 1;
static_assert(sizeof(dgRnCameraMethods) == sizeof(dgRnViewMethods) + methNumdgRnCameraOwn * 8);
SP_SLOT_LIST(dgRnCameraMethods, dgRnViewMethods, UIMakeViewCube);

struct dgRnCamera : dgRnView {
  const dgRnCameraMethods* CameraOps() const { return static_cast<const dgRnCameraMethods*>(vtbl.get()); }
  // dgRnView's table with Init, Find, RenderSelectPart, UITransformPart,
  // UITransformMemoPart,
  // GetViewMatrix, SetSize, SetProjection, ConvertFromView and
  // ConvertToView replaced; Copy, Bind, UIMarkChange and UIHSetGeomPreset
  // are the geometry unit's again; then its own operation.
  static const dgRnCameraMethods* Methods();
  // A wire box of the view as the camera's first child, named after the
  // camera with "Bounds" appended: a third of the width and of the height
  // out to each side, their mean deep, centred on the screen plane (the
  // view distance ahead), in purple. A box of that name already under the
  // camera is taken out first; both edits are one undo step.
  static void UIMakeViewCube(dgRnCamera* self);
  // The view's Init does not hold for a camera: style and background 0.
  // The engine object shows its vertices; SetProjection (0, 800), yon 2600,
  // hither -700, then the camera moves from the eye to the screen plane
  // (ConvertFromView).
  static void Init(spHandle* self);
  // The camera moves along its view axis by the view distance: from the
  // eye to the screen plane (from view) or back (to view).
  static void ConvertFromView(auRnView* self);
  static void ConvertToView(auRnView* self);
  // A hither (0) or yon (1) point dragged by a matrix acting in the world:
  // the plane goes where the point lands along the view axis. Steps by
  // degrees of freedom and other parts go to the geometry unit; another
  // index or transform kind does nothing.
  static void UITransformPart(auObject* self, INT32 subType, INT32 subPart, XformRec* xform);
  // Before a hither (0) or yon (1) drag the plane's distance goes into the
  // undo history unapplied (CameraClipPlaneCommand) and the unit is made
  // dirty; other parts go to the geometry unit.
  static INT32 UITransformMemoPart(auObject* self, INT32 subType, INT32 subPart);
  // At the sub-object level its two vertices, the centres of the hither
  // (0) and yon (1) planes, are picked: a bound find selects each projected
  // into the rectangle (the first in the current entry when it asks for no
  // index, each other in a new entry after it), a point find the one in the
  // rectangle nearer than the best depth, lowering it. Other levels and
  // finds go to the geometry unit.
  static void Find(auObject* self, INT32 findHow, void* findData, INT32* findInfo, frSelect* theSelect);
  // After the scene, for the whole object or its centre, the camera's axes
  // (world x the transform's matrix, each axis normalised) when the device
  // shows axes; before the scene, its selected hither (0) or yon (1) point
  // as a selected vertex with the engine object's id. Nothing else.
  static void RenderSelectPart(auObject* self, INT32 subType, INT32 subPart, XformRec* xform);
  // The mirrored world matrix inverted, then moved back by the view
  // distance.
  static void GetViewMatrix(auRnView* self, fxMat4* mat);
  // The planes keep their distance from the eye while the view distance
  // scales with the width; the matrix is not scaled.
  static void SetSize(auRnView* self, const INT32* size);
  static void SetProjection(auRnView* self, BOOL orthographic, REAL viewDistance);
};
static_assert(sizeof(dgRnCamera) == 300);

struct auGround : auGeometry {
  // auGeometry's table with Init replaced.
  static const auGeometryMethods* Methods();
  Ground* GetMdGround() const;
  // The ground starts locked (geoLocked).
  static void Init(spHandle* self);
};
static_assert(sizeof(auGround) == 284);

// The descriptors ("auRnView" under "auGeometry", "dgRnView" under
// "auRnView", "dgRnCamera" under "dgRnView", editing "Camera", 300 bytes;
// "auGround" under "auGeometry", editing "Ground", 284 bytes), built on
// first use; the class registry names them.
spClass* auRnViewClass();
spClass* dgRnViewClass();
spClass* dgRnCameraClass();
spClass* auGroundClass();
