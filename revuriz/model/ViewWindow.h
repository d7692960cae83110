// ViewWindow ('VWin'): the 3D view window of one camera view of a model (a
// dgRnView or dgRnCamera unit). A docked panel built from dialog 170: a row
// of buttons (selection lock, render mode, size, orientation, fit, the
// background colour swatch, the camera setting), the setting's value field
// and the view pane below them, which draws the view at the view's size.
// The application finds the window by its pane's key (the camera's).
#pragma once

#include "builder/blDoc.h"
#include "revuriz/StandInPanel.h"
#include "revuriz/model/ViewPane.h"

struct DigiModel;
struct auRnView;
class frColorSwatch;
class frPushButton;
class frRealEdit;

constexpr UINT32 kViewWindowDialogId = 170;
// The window's popups: menu 267, sub-menus in this order.
constexpr INT32 kViewWindowMenu = 267;
constexpr INT32 kViewPopupRender = 0;
constexpr INT32 kViewPopupSize = 1;
constexpr INT32 kViewPopupOrient = 2;
constexpr INT32 kViewPopupSetting = 3;

// The window's commands.
constexpr UINT32 kCmdWireFrame = 40338;
constexpr UINT32 kCmdFlatShade = 40339;
constexpr UINT32 kCmdFullRender = 40340;
constexpr UINT32 kCmdTransparent = 40341;
constexpr UINT32 kCmdSize640 = 40342;
constexpr UINT32 kCmdSize512 = 40343;
constexpr UINT32 kCmdSize320 = 40344;
constexpr UINT32 kCmdSize256 = 40345;
constexpr UINT32 kCmdCustomSize = 40346;
constexpr UINT32 kCmdEditViewAngle = 40354;
constexpr UINT32 kCmdEditHither = 40355;
constexpr UINT32 kCmdEditYon = 40356;
constexpr UINT32 kCmdSelectionLock = 40428;
constexpr UINT32 kCmdPaintRGB = 40457;
constexpr UINT32 kCmdPaintAlpha = 40458;
constexpr UINT32 kCmdPaintRed = 40459;
constexpr UINT32 kCmdPaintGreen = 40460;
constexpr UINT32 kCmdPaintBlue = 40461;

// A custom view size is kept inside these (4086, not 4096).
constexpr INT32 kViewSizeMin = blViewSizeMin;
constexpr INT32 kViewSizeMax = blViewSizeMax;

// The camera setting the value field edits.
constexpr INT32 kSettingViewAngle = 0;
constexpr INT32 kSettingHither = 1;
constexpr INT32 kSettingYon = 2;

class ViewWindow : public StandInPanel {
 public:
  // The panel under the application's frame, numbered by the count of open
  // view windows, its buttons, field and pane; shown at once, sized to
  // hold the pane.
  ViewWindow(BuilderApp* app, frObject* viewUnit, const frRect& bounds);
  ~ViewWindow() override;

  INT32 HandleEvent(frEvent* event) override;
  void Notify(void* source, INT32 type, void* data) override;
  // The panel's activation, then what a window that became active does.
  void Activate() override;
  // The panel's move (its pane following it); the view keeps its size.
  void Move(const frRect& r) override;

  // The view unit's size; for a camera also the project's "windowWidth"
  // and "windowHeight", in one undo group.
  void SetViewSize(INT32 width, INT32 height);
  // Pane and window size, value field and button pictures after the view
  // unit.
  void Refresh() override;
  // The "&Custom..." size: the view size dialog, its answer kept within
  // 64 to 4086.
  void CustomSize();

  // The number of view windows open now.
  static INT32 OpenCount();

  auRnView* GetView() const;
  BOOL IsCamera() const;
  // The world model the view unit lies under, or null.
  DigiModel* ViewModel() const;

  // Fields beyond the panel's, in order.
  frObject* viewUnit = nullptr;  // not owned; the unit notifies the window
  ViewPane* pane = nullptr;
  frRealEdit* valueField = nullptr;
  frColorSwatch* swatch = nullptr;
  INT32 settingChoice = kSettingViewAngle;
  frPushButton* lockButton = nullptr;
  frPushButton* fitButton = nullptr;
  frPushButton* renderButton = nullptr;
  frPushButton* sizeButton = nullptr;
  frPushButton* orientButton = nullptr;
  frPushButton* settingButton = nullptr;
  INT32 viewWidth = 0;
  INT32 viewHeight = 0;
  // The pane's selection lock, which the window's lock button switches.
  BOOL selectionLock = FALSE;

 private:
  INT32 HandleCommand(UINT32 id);
  INT32 HandleMenuInit(frEvent* event);
  INT32 HandleNotify(frEvent* event);
  // The value field's value put into the camera setting it shows.
  void CommitValue();
  // The value the field shows for the setting, and the shown value.
  float SettingValue() const;
  // Resizes the window so that it just holds the pane.
  void FitWindowToPane();
  float shownValue_ = 0;
  INT32 moving_ = 0;  // Move is under way: the view's size is settled after it
};
