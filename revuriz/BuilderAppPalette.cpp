// BuilderApp: the tool palette. One table gives its tools in order (the
// controller each button owns, its two bitmaps, its tip and the command that
// selects it); BuildToolPalette lays them out the way the palette places
// buttons, and the application keeps the pan and move buttons, the axis tool
// and the shared tool state for the commands and keys.
#include <cstdio>
#include <cstring>

#include "authoring/host/BuilderHost.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/prefs/PrefsFile.h"
#include "framework/WindowLayout.h"
#include "framework/frToolButton.h"
#include "framework/frToolPalette.h"
#include "platform/win/Files.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/tools/ActionBoxTool.h"
#include "revuriz/tools/AxisConstraintTool.h"
#include "revuriz/tools/BoneTool.h"
#include "revuriz/tools/BoxTool.h"
#include "revuriz/tools/DecalTool.h"
#include "revuriz/tools/EyedropperTool.h"
#include "revuriz/tools/LinkTool.h"
#include "revuriz/tools/MoveScaleTool.h"
#include "revuriz/tools/PaintTool.h"
#include "revuriz/tools/PolygonTool.h"
#include "revuriz/tools/RectangleTool.h"
#include "revuriz/tools/RotateTool.h"
#include "revuriz/tools/ToolState.h"
#include "revuriz/tools/VertexLinkTool.h"
#include "revuriz/tools/VertexTool.h"
#include "revuriz/tools/ViewDragTool.h"

namespace {

// The axis tool's cells: bitmap 376 each, tip 40326.
constexpr UINT32 kAxisBitmap = 376;
constexpr UINT32 kAxisTip = 40326;
// Without a saved record the palette's top-left corner.
constexpr INT32 kPaletteLeft = 3;
constexpr INT32 kPaletteTop = 20;
// The action box's two colours (red, green, blue).
constexpr ctColor kActionBoxFirst{16, 128, 16, 0};
constexpr ctColor kActionBoxSecond{16, 16, 128, 0};

frController* NewPanTool() { return new ViewDragTool(0); }
frController* NewZoomTool() { return new ViewDragTool(1); }
frController* NewTurnTool() { return new ViewDragTool(2); }
frController* NewMoveTool() { return new MoveScaleTool(0); }
frController* NewScaleTool() { return new MoveScaleTool(1); }
frController* NewRotateTool() { return new RotateTool; }
frController* NewPaintTool() { return new PaintTool; }
frController* NewDecalTool() { return new DecalTool; }
frController* NewEyedropperTool() { return new EyedropperTool; }
frController* NewRectangleTool() { return new RectangleTool; }
frController* NewBoxTool() { return new BoxTool; }
frController* NewVertexTool() { return new VertexTool; }
frController* NewPolygonTool() { return new PolygonTool; }
frController* NewLinkTool() { return new LinkTool; }
frController* NewBoneTool() { return new BoneTool; }
frController* NewVertexLinkTool() { return new VertexLinkTool; }
// The action-box unit class comes with the units: none until then.
frController* NewActionBoxTool() { return new ActionBoxTool(kActionBoxFirst, kActionBoxSecond, nullptr); }

// Tools 1 to 17 of the palette, in order (tool 0 is the axis tool).
struct PaletteTool {
  frController* (*make)();
  UINT32 normalBitmap;
  UINT32 pressedBitmap;
  UINT32 tip;      // string id
  UINT32 command;  // the menu command that selects it
};
// clang-format off
const PaletteTool kPaletteTools[] = {
    // controller          bitmaps     tip    command
    {NewPanTool,           365, 364,   40327, 40482},  //  1 pan the view
    {NewZoomTool,          345, 356,   40328, 40497},  //  2 zoom
    {NewTurnTool,          383, 387,   40329, 40498},  //  3 rotate the view
    {NewMoveTool,          378, 380,   40330, 40499},  //  4 move objects
    {NewScaleTool,         385, 384,   40331, 40483},  //  5 scale objects
    {NewRotateTool,        367, 366,   40332, 40484},  //  6 rotate objects
    {NewPaintTool,         363, 362,   40334, 40485},  //  7 paint
    {NewDecalTool,         354, 353,   40335, 40486},  //  8 decal
    {NewEyedropperTool,    357, 355,   40336, 40487},  //  9 eyedropper
    {NewRectangleTool,     350, 349,   40337, 40488},  // 10 rectangle
    {NewBoxTool,           348, 347,   40338, 40489},  // 11 box
    {NewVertexTool,        346, 370,   40339, 40490},  // 12 vertex
    {NewPolygonTool,       352, 351,   40333, 40491},  // 13 polygon
    {NewLinkTool,          359, 358,   40340, 40492},  // 14 link objects
    {NewBoneTool,          361, 360,   40341, 40493},  // 15 bone
    {NewVertexLinkTool,    368, 369,   40342, 40494},  // 16 link a vertex to a bone
    {NewActionBoxTool,     379, 388,   40343, 40495},  // 17 action box, after a gap
};
// clang-format on
static_assert(sizeof kPaletteTools / sizeof kPaletteTools[0] == 17);
constexpr INT32 kPanIndex = 0;      // tool 1
constexpr INT32 kMoveIndex = 3;     // tool 4
constexpr INT32 kActionIndex = 16;  // tool 17

// The bitmap's width and height (0 when it is missing).
void PaletteBitmapSize(spInstance* host, UINT32 id, INT32* width, INT32* height) {
  INT32 r[4] = {0, 0, 0, 0};
  if (osSupSvc* sup = host ? host->GetOsSup() : nullptr) sup->Ops()->GetBitmapSize(sup, id, r);
  *width = r[2] - r[0];
  *height = r[3] - r[1];
}

}  // namespace

void BuilderApp::BuildToolPalette() {
  frFrameWindow* frame = GetFrameWindow();
  if (!frame || ToolPaletteLives()) return;
  // 1. The saved placement decides the corner and the direction.
  INT32 left = kPaletteLeft, top = kPaletteTop;
  BOOL vertical = TRUE;
  WindowLayoutList* layouts = currentLayouts;
  if (WindowLayout* saved = layouts ? layouts->FindWithDefault(kTagTlwn, 0) : nullptr) {
    saved->user2 = 1;  // used
    left = saved->bounds[0];
    top = saved->bounds[1];
    vertical = saved->bounds[2] - saved->bounds[0] < saved->bounds[3] - saved->bounds[1];
  }
  // 2. The palette, hidden, one pixel at its corner for now.
  auto* palette = new frToolPalette(frame, frRect{left, top, left + 1, top + 1}, kWinHidden);
  palette->vertical = vertical;
  toolPalette = palette;
  // 3. The axis tool: three cells of bitmap 376 along the direction, one
  // pixel less each way.
  INT32 w = 0, h = 0;
  PaletteBitmapSize(GetHost(), kAxisBitmap, &w, &h);
  const frRect cell = vertical ? frRect{0, 0, w - 1, 3 * h - 1} : frRect{0, 0, 3 * w - 1, h - 1};
  axisTool = new AxisConstraintTool(palette, cell, vertical, kAxisBitmap);
  axisTool->SetTipTextFromResource(kAxisTip);
  // 4. The shared tool state.
  if (!toolState) toolState = new ToolState;
  axisTool->toolState = toolState;
  // 5. The tools in order, each placed after the previous one.
  frWindow* prev = axisTool;
  frRect r = cell;
  INT32 right = cell.right, bottom = cell.bottom;
  for (INT32 i = 0; i < 17; ++i) {
    const PaletteTool& t = kPaletteTools[i];
    palette->PlaceNextButton(prev, t.normalBitmap, &r);
    if (i == kActionIndex) {
      INT32 gw = 0, gh = 0;
      PaletteBitmapSize(GetHost(), t.normalBitmap, &gw, &gh);
      if (vertical) {
        r.top += gh;
        r.bottom += gh;
      } else {
        r.left += gw;
        r.right += gw;
      }
    }
    auto* button = new frToolButton(palette, r, t.make(), t.normalBitmap, t.pressedBitmap);
    button->SetTipTextFromResource(t.tip);
    button->SetId(static_cast<INT32>(t.command));
    toolButtons[i] = button;
    prev = button;
    if (r.right > right) right = r.right;
    if (r.bottom > bottom) bottom = r.bottom;
  }
  panTool = toolButtons[kPanIndex];
  moveTool = toolButtons[kMoveIndex];
  // 6. The palette's size, its layout record, the pan tool, shown.
  const frRect bounds{left, top, left + right, top + bottom};
  palette->SetBounds(bounds);
  if (layouts) {
    INT32 b[4];
    frRectToInts(bounds, b);
    if (!layouts->SetBounds(kTagTlwn, 0, b)) layouts->Set(kTagTlwn, 0, b, FALSE, TRUE);
  }
  panTool->Select();
  palette->Show(TRUE);
  // 7. Java export needs a "Java" folder in the script folder.
  CHAR folder[256] = "";
  BuilderHost* bh = AsBuilderHost(GetHost());
  if (bh && bh->builderPrefs) bh->builderPrefs->GetScriptPath(folder);
  CHAR path[300];
  if (folder[0]) {
    std::snprintf(path, sizeof path, "%s\\Java", folder);
  } else {
    prefs::ProgramFolderPath(GetHost(), "Java", path);
  }
  const uint32_t attributes = GetFileAttributesA(path);
  javaAvailable =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE;
}

BOOL BuilderApp::ToolPaletteLives() {
  if (!toolPalette) return FALSE;
  if (frFrameWindow* frame = GetFrameWindow(); frame && frame->ContainsWindow(toolPalette)) return TRUE;
  toolPalette = nullptr;
  axisTool = nullptr;
  panTool = moveTool = nullptr;
  for (frToolButton*& b : toolButtons) b = nullptr;
  return FALSE;
}

void BuilderApp::ForgetToolTarget(frView* view) {
  if (!ToolPaletteLives()) return;
  for (frToolButton* b : toolButtons) {
    frController* tool = b ? b->GetController() : nullptr;
    if (tool && (!view || tool->GetTarget() == view)) tool->SetTarget(nullptr);
  }
}

frToolButton* BuilderApp::FindToolButton(UINT32 command) {
  if (!ToolPaletteLives()) return nullptr;
  for (frToolButton* b : toolButtons)
    if (b && static_cast<UINT32>(b->GetId()) == command) return b;
  return nullptr;
}

void BuilderApp::ToggleAxis(INT32 axis) {
  if (ToolPaletteLives() && axisTool) axisTool->Toggle(axis);
}

void BuilderApp::ToggleTool() {
  if (!ToolPaletteLives() || !panTool || !moveTool) return;
  if (currentToolButton == panTool) {
    moveTool->Select();
  } else {
    panTool->Select();
  }
}

frEventNode* BuilderApp::GetToolController(UINT32 paneTag) {
  if (paneTag != kTagRenderPane && paneTag != kTagRenderView) return nullptr;
  if (!currentToolButton || !currentToolButton->IsKindOf(kTagTool)) return nullptr;
  return static_cast<frToolButton*>(currentToolButton)->GetController();
}

frEventNode* BuilderApp::GetPanController() {
  return ToolPaletteLives() && panTool ? panTool->GetController() : nullptr;
}
