// ViewWindow: the 3D view window (see the header). The button row is one
// table (pictures, tip, what a click does); the pictures the buttons show
// for the render mode, orientation and camera setting are tables too.
#include "revuriz/model/ViewWindow.h"

#include <algorithm>
#include <cmath>

#include "builder/blDoc.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "core/objects/PoolIterator.h"
#include "core/scene/world/Camera.h"
#include "frame/DigiModel.h"
#include "frame/auModel.h"
#include "frame/auRnView.h"
#include "frame/frEditRecorder.h"
#include "framework/frApp.h"
#include "framework/frColorSwatch.h"
#include "framework/frMenuItem.h"
#include "framework/frPushButton.h"
#include "framework/frRealEdit.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/model/ViewSizeDialog.h"

namespace {

// Open view windows; a new window's number in the saved layouts.
INT32 g_openViewWindows = 0;

// World units per unit shown.
constexpr float kUnitsPerShown = 72.0f;
// The dialog's items.
constexpr INT32 kItemPlaceholder = 1;
constexpr INT32 kItemValueField = 2;
// Update reasons the window reacts to.
constexpr INT32 kUpdDisposing = 2;
constexpr INT32 kUpdRenamed = 6;
constexpr INT32 kUpdDisplay = 7;
constexpr INT32 kUpdRemoved = 12;
constexpr INT32 kUpdProperty = 15;
constexpr INT32 kUpdClosing = 31;
constexpr INT32 kUpdReplaced = 34;
// The tip of the colour swatch and of the value field.
constexpr UINT32 kTipSwatch = 40351;
constexpr UINT32 kTipValueField = 40353;

// What a click on a button of the row does.
enum ViewButtonClick { kClickCommand, kClickPopup, kClickFit };

struct ViewButton {
  frPushButton* ViewWindow::*field;
  UINT32 normal, pressed;  // the pictures at start
  UINT32 tip;              // string id
  ViewButtonClick click;
  INT32 arg;  // the command, or the popup of menu 267
};

// The row, left to right; the colour swatch stands between fit and setting.
// clang-format off
const ViewButton kViewButtons[] = {
    // button                     normal pressed  tip    click          arg
    {&ViewWindow::lockButton,     437,   427,     40346, kClickCommand, static_cast<INT32>(kCmdSelectionLock)},
    {&ViewWindow::renderButton,   2340,  398,     40347, kClickPopup,   kViewPopupRender},
    {&ViewWindow::sizeButton,     277,   428,     40348, kClickPopup,   kViewPopupSize},
    {&ViewWindow::orientButton,   2047,  396,     40349, kClickPopup,   kViewPopupOrient},
    {&ViewWindow::fitButton,      907,   392,     40350, kClickFit,     0},
    {&ViewWindow::settingButton,  2354,  395,     40352, kClickPopup,   kViewPopupSetting},
};
// clang-format on
// The swatch comes after this many buttons.
constexpr INT32 kButtonsBeforeSwatch = 5;

// The window's commands: a render mode, a view size, a setting choice.
enum ViewCommandKind { kSetMode, kSetSize, kCustom, kSetChoice, kToggleLock };
struct ViewCommand {
  UINT32 id;
  ViewCommandKind kind;
  INT32 a, b;  // mode; width, height; choice
};
// clang-format off
const ViewCommand kViewCommands[] = {
    // id                 kind         a    b
    {kCmdWireFrame,       kSetMode,    5,   0},
    {kCmdFlatShade,       kSetMode,    0,   0},
    {kCmdFullRender,      kSetMode,    21,  0},
    {kCmdTransparent,     kSetMode,    13,  0},
    {kCmdPaintRGB,        kSetMode,    6,   0},
    {kCmdPaintAlpha,      kSetMode,    10,  0},
    {kCmdPaintRed,        kSetMode,    9,   0},
    {kCmdPaintGreen,      kSetMode,    8,   0},
    {kCmdPaintBlue,       kSetMode,    7,   0},
    {kCmdSize640,         kSetSize,    640, 480},
    {kCmdSize512,         kSetSize,    512, 384},
    {kCmdSize320,         kSetSize,    320, 240},
    {kCmdSize256,         kSetSize,    256, 192},
    {kCmdCustomSize,      kCustom,     0,   0},
    {kCmdEditViewAngle,   kSetChoice,  kSettingViewAngle, 0},
    {kCmdEditHither,      kSetChoice,  kSettingHither,    0},
    {kCmdEditYon,         kSetChoice,  kSettingYon,       0},
    {kCmdSelectionLock,   kToggleLock, 0,   0},
};

// Refresh's pictures: (key, normal, pressed); a key not listed leaves the
// button as it is.
struct ButtonPictures {
  INT32 key;
  UINT32 normal, pressed;
};
const ButtonPictures kRenderPictures[] = {
    // mode  normal pressed
    {0,      2339,  430},
    {5,      2338,  432},
    {13,     2341,  433},
    {21,     2340,  398},
};
const ButtonPictures kOrientPictures[] = {
    // orientEnum  normal pressed
    {oriPlan,      2047,  396},
    {oriFront,     2049,  393},
    {oriRight,     2050,  429},
    {oriLeft,      2051,  426},
    {oriBack,      2048,  397},
};
const ButtonPictures kSettingPictures[] = {
    // choice             normal pressed
    {kSettingViewAngle,   2354,  395},
    {kSettingHither,      2355,  399},
    {kSettingYon,         434,   431},
};
const ButtonPictures kLockPictures[] = {
    // lock  normal pressed
    {1,      437,   427},
    {0,      438,   439},
};
// clang-format on

template <size_t N>
void ShowPictures(frPushButton* button, const ButtonPictures (&table)[N], INT32 key) {
  if (!button) return;
  for (const ButtonPictures& p : table)
    if (p.key == key) button->SetBitmaps(p.normal, p.pressed);
}

const ViewCommand* FindCommand(UINT32 id) {
  for (const ViewCommand& c : kViewCommands)
    if (c.id == id) return &c;
  return nullptr;
}

INT32 ClampViewSize(INT32 v) { return std::clamp(v, kViewSizeMin, kViewSizeMax); }

BOOL IsCameraUnit(frObject* unit) { return unit && IsKindNamed(unit->GetClass(), "dgRnCamera"); }

auRnView* AsView(frObject* unit) {
  return unit && IsKindNamed(unit->GetClass(), "auRnView") ? static_cast<auRnView*>(unit) : nullptr;
}

// The camera's eye offset: the second of its two projection values.
float EyeOffset(auRnView* view) {
  BOOL orthographic = FALSE;
  REAL distance = 0;
  view->ViewOps()->GetProjection(view, &orthographic, &distance);
  return distance;
}

// The project's property by name, set as one recorded change (update 15).
void SetProjectProperty(blDoc* project, const CHAR* name, INT32 value) {
  moPropId id{};
  if (!project->Ops()->GetPropInfo(project, name, TRUE, &id)) return;
  project->Ops()->UISetProp(project, &id, &value, frUpdPropChanged);
}

}  // namespace

INT32 ViewWindow::OpenCount() { return g_openViewWindows; }

ViewWindow::ViewWindow(BuilderApp* application, frObject* unit, const frRect& bounds)
    : StandInPanel(application, kTagViewWindow, unit, bounds, 1, kTagViewWindow, g_openViewWindows),
      viewUnit(unit) {
  // 1.
  BuildContents(kViewWindowDialogId, FALSE, TRUE, kTagViewWindow, g_openViewWindows);
  ++g_openViewWindows;
  // 2.
  if (auRnView* view = GetView()) {
    INT32 size[2] = {0, 0};
    view->ViewOps()->GetViewSize(view, size);
    viewWidth = size[0];
    viewHeight = size[1];
  }
  // 3. The row starts at the placeholder's top-left corner. The dialog's
  // controls are found first: a button's id is its command or, for the
  // others, its tip, never an item number.
  frWindow* placeholder = FindChild(kItemPlaceholder);
  frWindow* field = FindChild(kItemValueField);
  const frRect origin = placeholder ? placeholder->GetBounds() : frRect{0, 0, 0, 0};
  INT32 left = origin.left;
  INT32 bottom = origin.top;
  INT32 index = 0;
  auto place = [&](frWindow* control) {
    const frRect r = control->GetBounds();
    left = r.right;
    bottom = std::max(bottom, r.bottom);
  };
  for (const ViewButton& b : kViewButtons) {
    if (index++ == kButtonsBeforeSwatch) {
      // The swatch is as high as the buttons before it, and square.
      const INT32 side = bottom - origin.top;
      swatch = new frColorSwatch(this, frRect{left, origin.top, left + side, origin.top + side}, ctColor{});
      swatch->SetTipTextFromResource(kTipSwatch);
      place(swatch);
    }
    const INT32 id = b.click == kClickCommand ? b.arg : static_cast<INT32>(b.tip);
    frWindow* button =
        CreateBitmapButton(this, frRect{left, origin.top, left, origin.top}, id, b.normal, b.pressed, b.tip);
    this->*b.field = static_cast<frPushButton*>(button);
    place(button);
  }
  // 4.
  if (field && field->IsKindOf(kTagRealEdit)) {
    valueField = static_cast<frRealEdit*>(field);
    const frRect r = valueField->GetBounds();
    // Right of the swatch, past the setting button that stands there.
    valueField->Move(frRect{left, origin.top, left + (r.right - r.left), origin.top + (r.bottom - r.top)});
    valueField->SetTipTextFromResource(kTipValueField);
    bottom = std::max(bottom, valueField->GetBounds().bottom);
  }
  if (auRnView* view = GetView(); view && swatch) swatch->SetColor(view->GetBackColor());
  // 5.
  if (placeholder) placeholder->Destroy(1);
  pane = new ViewPane(this, frRect{origin.left, bottom, origin.left + viewWidth, bottom + viewHeight},
                      viewUnit, 0);
  contentTag = kTagRenderPane;
  Refresh();
  Show(TRUE);
  // A window of no view unit keeps its rectangle: there is no size to hold.
  if (GetView()) FitWindowToPane();
}

ViewWindow::~ViewWindow() { --g_openViewWindows; }

auRnView* ViewWindow::GetView() const { return AsView(viewUnit); }

BOOL ViewWindow::IsCamera() const { return IsCameraUnit(viewUnit); }

// Only a view unit is asked for its model: the window may be activated
// while it is still being made, or shows no view at all.
DigiModel* ViewWindow::ViewModel() const { return GetView() ? DigiModel::Above(viewUnit) : nullptr; }

void ViewWindow::Activate() {
  StandInPanel::Activate();
  frEvent selected{};
  selected.type = frSELECT;
  HandleEvent(&selected);
}

// ---------------------------------------------------------------------------
// Size and refresh

void ViewWindow::SetViewSize(INT32 width, INT32 height) {
  auRnView* view = GetView();
  if (!view) return;
  const INT32 size[2] = {width, height};
  if (!IsCamera()) {
    view->ViewOps()->SetSize(view, size);
    return;
  }
  frEditGroup group(frObject::EditHistoryOf(view));
  view->ViewOps()->SetSize(view, size);
  if (blDoc* project = app ? app->GetProject() : nullptr) {
    SetProjectProperty(project, "windowWidth", width);
    SetProjectProperty(project, "windowHeight", height);
  }
}

void ViewWindow::CustomSize() {
  auto* dialog = new ViewSizeDialog();
  dialog->SetSize(viewWidth, viewHeight);
  const INT32 ended = dialog->RunModal(nullptr);
  const INT32 width = ClampViewSize(dialog->width);
  const INT32 height = ClampViewSize(dialog->height);
  delete dialog;
  if (ended != 1) return;
  if (width != viewWidth || height != viewHeight) SetViewSize(width, height);
}

float ViewWindow::SettingValue() const {
  auRnView* view = GetView();
  if (!view) return 0;
  switch (settingChoice) {
    case kSettingHither:
      return (view->GetHither() + EyeOffset(view)) / kUnitsPerShown;
    case kSettingYon:
      return (view->GetYon() + EyeOffset(view)) / kUnitsPerShown;
    default:
      return view->ViewOps()->GetViewAngle(view);
  }
}

// The framework's repaint request has this name too: the window has nothing
// to paint of its own (its buttons, field and pane paint themselves), so
// answering it with these steps repaints only what changed.
void ViewWindow::Refresh() {
  if (auRnView* view = GetView(); view && pane) {
    // 1.
    INT32 size[2] = {0, 0};
    view->ViewOps()->GetViewSize(view, size);
    if (!moving_ && (size[0] != viewWidth || size[1] != viewHeight)) {
      viewWidth = size[0];
      viewHeight = size[1];
      const frRect r = pane->GetBounds();
      pane->SetBounds(frRect{r.left, r.top, r.left + viewWidth, r.top + viewHeight});
      FitWindowToPane();
    }
    // 2.
    shownValue_ = SettingValue();
    if (valueField) valueField->SetValue(shownValue_);
    ShowPictures(settingButton, kSettingPictures, settingChoice);
    // 3. Paint modes leave the button's picture.
    ShowPictures(renderButton, kRenderPictures, view->GetViewStyle());
    // 4.
    ShowPictures(orientButton, kOrientPictures, view->ViewOps()->GetViewOrientation(view));
    // 5.
    ShowPictures(lockButton, kLockPictures, selectionLock ? 1 : 0);
  }
}

void ViewWindow::FitWindowToPane() {
  osPlatformWindow* record = platformWindow;
  if (!pane || !record) return;
  INT32 outer[4] = {0, 0, 0, 0};
  record->vtbl->GetBounds(record, outer);
  const frRect inner = GetLocalRect();
  const frRect p = pane->GetBounds();
  // The frame around the panel's inside keeps its width.
  const INT32 extraX = (outer[2] - outer[0]) - (inner.right - inner.left);
  const INT32 extraY = (outer[3] - outer[1]) - (inner.bottom - inner.top);
  const frRect fitted{outer[0], outer[1], outer[0] + p.right + extraX, outer[1] + p.bottom + extraY};
  if (fitted.right != outer[2] || fitted.bottom != outer[3]) SetBounds(fitted);
}

// The pane's render view takes its panel's size when it follows the panel;
// the panel holds the button row above the pane as well, and the window
// sizes itself to hold the pane (or as near as the screen and the
// platform's smallest window allow), so a move keeps the view's size: the
// size commands set it, and the window follows them.
void ViewWindow::Move(const frRect& r) {
  ++moving_;
  StandInPanel::Move(r);
  --moving_;
  auRnView* view = GetView();
  if (moving_ || !view || !pane) return;
  INT32 size[2] = {0, 0};
  view->ViewOps()->GetViewSize(view, size);
  const INT32 kept[2] = {viewWidth, viewHeight};
  if (size[0] != kept[0] || size[1] != kept[1]) view->ViewOps()->SetSize(view, kept);
  Refresh();
}

// ---------------------------------------------------------------------------
// Value field

void ViewWindow::CommitValue() {
  auRnView* view = GetView();
  if (!view || !valueField) return;
  const float v = valueField->GetValue();
  // A field left without a change puts nothing back: the shown value is
  // rounded, and taking it again would move the plane and record a step.
  if (v == shownValue_) return;
  {
    frEditGroup group(IsCamera() ? frObject::EditHistoryOf(view) : nullptr);
    if (IsCamera()) {
      if (Camera* cam = view->GetMdCamera(); cam && FrameEditRecorder().CameraSettings)
        FrameEditRecorder().CameraSettings(view, &cam->attributes, &cam->lightModel);
    }
    const float eye = EyeOffset(view);
    switch (settingChoice) {
      case kSettingHither:
        view->ViewOps()->SetHither(view, v * kUnitsPerShown - eye);
        break;
      case kSettingYon:
        view->ViewOps()->SetYon(view, v * kUnitsPerShown - eye);
        break;
      default:
        view->ViewOps()->SetViewAngle(view, v);
        break;
    }
  }
  Refresh();
}

// ---------------------------------------------------------------------------
// Events

INT32 ViewWindow::HandleCommand(UINT32 id) {
  const ViewCommand* c = FindCommand(id);
  if (!c) return 0;
  auRnView* view = GetView();
  switch (c->kind) {
    case kSetMode:
      if (view) view->ViewOps()->SetViewStyle(view, c->a);
      break;
    case kSetSize:
      SetViewSize(c->a, c->b);
      break;
    case kCustom:
      CustomSize();
      break;
    case kSetChoice:
      settingChoice = c->a;
      Refresh();
      break;
    case kToggleLock:
      selectionLock = !selectionLock;
      Refresh();
      break;
  }
  return 1;
}

INT32 ViewWindow::HandleMenuInit(frEvent* event) {
  auto* item = FromLowWord<frMenuItem>(event->value);
  const ViewCommand* c = item ? FindCommand(static_cast<UINT32>(item->id)) : nullptr;
  if (!c) return 0;
  item->Enable(TRUE);
  auRnView* view = GetView();
  if (!view) return 1;
  switch (c->kind) {
    case kSetMode:
      item->Check(view->GetViewStyle() == c->a);
      break;
    case kSetSize:
      item->Check(viewWidth == c->a && viewHeight == c->b);
      break;
    default:
      break;
  }
  return 1;
}

INT32 ViewWindow::HandleNotify(frEvent* event) {
  frTag* from = FromLowWord<frTag>(event->value);
  if (!from) return 0;
  if (from == valueField) {
    if (valueField->changeKind == kEditChangeFinished) CommitValue();
    return 1;
  }
  if (from == swatch) {
    ctColor colour{};
    swatch->GetColor(&colour);
    if (auRnView* view = GetView()) view->ViewOps()->SetBackColor(view, &colour);
    return 1;
  }
  for (const ViewButton& b : kViewButtons) {
    if (from != this->*b.field) continue;
    switch (b.click) {
      case kClickCommand:
        HandleCommand(static_cast<UINT32>(b.arg));
        break;
      case kClickFit:
        if (pane) pane->FitToWindow();
        break;
      case kClickPopup: {
        // At the mouse, in this window's coordinates.
        INT32 screen[2] = {0, 0};
        if (osWinSvcFull* svc = app ? app->GetService() : nullptr) svc->Ops()->GetLastMousePoint(svc, screen);
        const frRect at = GetScreenRect();
        if (pane)
          TrackContextMenu(pane, frPoint{screen[0] - at.left, screen[1] - at.top}, kViewWindowMenu, b.arg);
        break;
      }
    }
    return 1;
  }
  return 0;
}

INT32 ViewWindow::HandleEvent(frEvent* event) {
  if (!event) return 0;
  switch (event->type) {
    case frKEY:
      if (event->value == K_RETURN && valueField && valueField->HasFocus()) {
        CommitValue();
        return 1;
      }
      break;
    case frMENU:
      if (HandleCommand(event->value)) return 1;
      break;
    case frMENUINIT:
      if (HandleMenuInit(event)) return 1;
      break;
    case frNOTIFY:
      if (HandleNotify(event)) return 1;
      break;
    case frNULL:
    case frIDLE:
      return 1;
    case frSELECT:
      if (app) {
        app->SetCurrentPanel(this);
        if (DigiModel* model = ViewModel()) app->SetCurrentObject(model);
      }
      return 1;
    default:
      break;
  }
  DigiModel* model = ViewModel();
  if (model && app && app->RouteToEditors(model, event)) return 1;
  return StandInPanel::HandleEvent(event);
}

void ViewWindow::Notify(void* source, INT32 type, void* data) {
  auto* unit = static_cast<frObject*>(source);
  frObject* shownModel = pane ? pane->GetModel() : nullptr;
  const BOOL aboutView = unit && unit == viewUnit;
  const BOOL aboutModel = unit && shownModel && unit == shownModel;
  // The pane hears every notice first (a device it fails to make again
  // closes this window through a posted close, once the notice has gone
  // round).
  if (pane) pane->Notify(source, type, data);
  if (((type == kUpdDisposing || type == kUpdRemoved) && (aboutView || aboutModel)) || type == kUpdClosing) {
    viewUnit = nullptr;
    Close();
    return;
  }
  if (type == kUpdReplaced && aboutModel) {
    viewUnit = nullptr;
    Close();
    return;
  }
  if (type == kUpdReplaced && aboutView) {
    viewUnit = FromLowWord<frObject>(static_cast<UINT32>(reinterpret_cast<uintptr_t>(data)));
    object = viewUnit;
    Refresh();
    return;
  }
  if (aboutView && type == kUpdRenamed) {
    CHAR name[64] = {};
    viewUnit->Ops()->GetName(viewUnit, name);
    SetText(name);
    return;
  }
  if (aboutView && type == kUpdDisplay) {
    Refresh();
    return;
  }
  if (type == kUpdProperty && IsCamera() && app && unit && unit == app->GetProject()) {
    // A camera takes the project's player size, kept within the view
    // sizes a view can have.
    blDoc* project = app->GetProject();
    const INT32 width = ClampViewSize(project->windowWidth);
    const INT32 height = ClampViewSize(project->windowHeight);
    auRnView* view = GetView();
    INT32 size[2] = {0, 0};
    if (view) view->ViewOps()->GetViewSize(view, size);
    if (view && (width != size[0] || height != size[1])) {
      const INT32 taken[2] = {width, height};
      view->ViewOps()->SetSize(view, taken);
    }
  }
}
