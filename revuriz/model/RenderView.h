// RenderView ('rndv'): the window that draws a camera-view unit (dgRnView or
// dgRnCamera) through a render device of its own. It keeps the device in
// step with the camera, invalidates only what a unit's notification changed,
// hosts the current editing tool and lets the arrow keys (with Alt) steer the
// camera or the selected objects. The view pane (ViewPane.h) derives from it.
#pragma once

#include "framework/frWindow.h"

struct auModel;
struct auRnView;
struct frObject;
struct rnRender;
struct osSupSvc;

// The render view's grey beyond the view size, out to 4000 pixels.
constexpr UINT8 kRenderViewGrey = 112;
constexpr INT32 kRenderViewGreyExtent = 4000;
// A unit's invalidated rectangle is at least this wide and high.
constexpr INT32 kRenderViewMinInval = 92;

class RenderView : public frWindow {
 public:
  // Under an error frame: the window, the camera stored and, for a camera
  // of a model, the device made and the window put at the head of the
  // application's window list. A failed creation deletes the half-made
  // window and raises the error outward.
  RenderView(frWindow* parent, const frRect& bounds, frObject* camera, INT32 style);
  // Returns the application to its primary tool when the attached tool is
  // the decal, brush or drop tool; leaves the window list; releases the
  // device and forgets the camera.
  ~RenderView() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // The model's event hook first; painting on frNULL and frUPDATE; frIDLE
  // consumed; arrows with Alt steer, without it go to the model panel's
  // object list; frROLLOVER shows the cross cursor; the rest climbs.
  INT32 HandleEvent(frEvent* event) override;
  // Update notifications from the camera, its model and other units.
  void Notify(void* source, INT32 type, void* data) override;
  // Follows the parent; under a docked panel the camera takes the panel's
  // new size as its view size.
  void FollowParent(const frRect& d) override;
  // Painting when the window system asks for it.
  void Draw() override;
  // The whole view invalidated in the device, then repainted.
  void Refresh() override;

  // (Re)creates the device for the camera's view size (a software device,
  // kind 1), keeping display flags 1, 2 and 4, and hands it the camera's
  // render mode, projection, hither and yon. Nothing without a camera or
  // before the window has a platform window.
  virtual void CreateDevice();
  // The camera's model, or null.
  auModel* GetModel() const;
  // Passes the rectangle (left, top, right, bottom) to the device.
  void Invalidate(const INT32* rect);
  // Notifies the camera unit with reason 21.
  void NotifyCamera();
  // The camera as a view unit (null without one).
  auRnView* GetView() const;

  // Draws the camera's view through the device into an open context and
  // fills the grey beyond the view size.
  virtual void Paint();
  // Hands the camera's render mode, projection, hither and yon to the
  // device.
  void TakeCameraSettings();

  // Fields beyond the window's, in order.
  frObject* camera = nullptr;  // the view unit drawn; not owned
  rnRender* device = nullptr;  // owned
  void* spare = nullptr;       // kept for the derived pane
  // Set while the view paints: notices the painting itself sends (a drop
  // target drawn as selected) invalidate nothing, so the paint does not ask
  // for another without end.
  BOOL painting = FALSE;

 protected:
  // Whether the object is of the class (by name), and the host's input
  // service (null without an application).
  static BOOL IsUnitOf(const void* object, const CHAR* className);
  static osSupSvc* InputService();
  // The screen rectangle the unit covers, through the device and the
  // camera's world matrix; FALSE when it covers none.
  BOOL UnitScreenRect(frObject* unit, INT32* rect) const;
  // The arrow keys with Alt (Part of HandleEvent).
  void SteerByArrow(UINT32 key, UINT32 modifiers);
  // The device re-created under an error frame; on an error the window
  // closes and the error is reported.
  void RecreateDevice();
};
