// What the geometry unit asks of the authoring tool's application, which
// lies above the frame: the move tool's state that picking its axis handles
// reads and writes, the movement preference that drags read ("Apply
// Movement and Rotation :" Object Relative or Screen Relative), the
// camera matrix of the active render view that keypad nudges turn by, a
// camera's view window and a unit's viewer opened, what the view units
// drawing into a view window ask of it (its kind, render device, current
// tool and brush) and of the application (the brush preview's opacity),
// and the questions and file dialog of the material unit.
// The tool installs the answers (InstallToolAccess in revuriz); until then
// no move tool is active, drags are screen-relative, there is no view, no
// window opens and no window is a render view.
#pragma once

#include "core/math/fxMat4.h"

struct frObject;
struct frView;
struct rnBackPort;
struct rnRender;
class PictureStamp;

// The application's move tool as picking sees it.
struct auMoveToolState {
  BOOL active;     // the move tool is the current tool
  BOOL hit;        // the last pick found one of its axis handles
  INT32 axis;      // the axis handle found: 1 X, 2 Y, 3 Z
  frObject* unit;  // the unit whose handle was found
  fxVect3 origin;  // the picked unit's origin in view space
};

struct auToolAccess {
  // The move tool's state, or null when the application has none.
  auMoveToolState* (*MoveToolState)();
  // TRUE while the movement preference is object-relative.
  BOOL (*IsObjectRelative)();
  // The camera matrix of the application's active render view into mat;
  // FALSE, mat untouched, when no render view is active.
  BOOL (*GetActiveCameraMatrix)(fxMat4* mat);
  // The application opens the view window of the camera unit, or brings
  // its open one forward.
  void (*OpenViewWindow)(frObject* camera);
  // The application opens its viewer window on the unit, or brings its
  // open one forward.
  void (*OpenUnitViewer)(frObject* unit);

  // What a view unit drawing into a view window asks of the window: whether
  // it is of the kind of the class tag (its own or a base's), its render
  // device (null: none), its current tool's class tag (0: none) and that
  // tool's brush when it is a paint brush ('Bprt'; null otherwise).
  BOOL (*ViewIsKindOf)(frView* view, UINT32 tag);
  rnRender* (*ViewRenderDevice)(frView* view);
  UINT32 (*ViewToolTag)(frView* view);
  PictureStamp* (*ViewToolBrush)(frView* view);
  // Draws the brush into the back port with the opacity (0 ... 255).
  void (*DrawBrush)(PictureStamp* brush, rnBackPort* port, INT32 opacity);
  // The application's opacity of the brush's preview over a view, 0 ... 1
  // (1 until the application sets it).
  REAL (*BrushOpacity)();

  // The application's user-interface service as the material unit asks it:
  // a yes/no question (1 yes, 0 no; -1 when the application has no
  // user-interface service), and a file to save to asked for with a title,
  // the picture type code and a suggested name in path (260 bytes), which
  // receives the chosen path (FALSE: none chosen, or no service).
  INT32 (*AskYesNo)(const CHAR* text);
  BOOL (*AskSaveFile)(const CHAR* title, const CHAR* types, CHAR* path);

  // The application's clipboard given size bytes of data in a clip format
  // (the behaviour units' key clip is auKeyClipFormat).
  void (*SetClip)(INT32 format, const void* data, INT32 size);
};

// The clip format of copied keys.
constexpr INT32 auKeyClipFormat = 5;

// Installs the answers (null: none); answers the previous ones.
const auToolAccess* SetToolAccess(const auToolAccess* access);
// The installed answers, or the "none" answers; never null.
const auToolAccess& ToolAccess();
