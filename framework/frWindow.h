// frWindow ('fwin'): the base of every window, panel, dialog and control of
// the tool. A view bound to one platform window record that the
// window-system service creates and owns; the window forwards geometry,
// visibility, enabling, focus, text and drawing to the record, keeps its
// placement in the application's current layout list, manages its scroll
// bars and the automatic scrolling during drags, moves the keyboard focus
// between its controls and finds them by item number.
#pragma once

#include "core/kernel/piCom.h"
#include "core/render/ctColor.h"
#include "framework/frView.h"

struct frEvent;
struct osDevice;
struct osPlatformWindow;
struct PtrList;
class frEventNode;
class frWindow;

constexpr UINT32 kTagEdit = MakeTag("Edit");
constexpr UINT32 kTagFrame = MakeTag("Fram");
constexpr UINT32 kTagAuth = MakeTag("Auth");

// Creation flags, given to the platform window when it is made.
constexpr INT32 kWinSystemMenu = 0x01;
constexpr INT32 kWinResizable = 0x02;
constexpr INT32 kWinVScroll = 0x08;
constexpr INT32 kWinHScroll = 0x10;
constexpr INT32 kWinHidden = 0x20;
constexpr INT32 kWinNoLayout = 0x40;  // not kept in the window layouts

// State flags (2 at construction).
constexpr INT32 kWinStateActive = 0x01;
constexpr INT32 kWinStateHideOnClose = 0x04;
constexpr INT32 kWinStateInitial = 0x02;

// Which drawing attributes the window applies to its drawing contexts.
constexpr INT32 kDrawAttrForeColor = 0x01;
constexpr INT32 kDrawAttrBackColor = 0x02;
constexpr INT32 kDrawAttrFont = 0x04;
constexpr INT32 kDrawAttrTextMode = 0x08;

class frWindow : public frView {
 public:
  // A window under the parent with the rectangle (parent coordinates) and
  // the creation flags; the parent window is remembered when the parent is
  // a window. Makes a kind-0 platform window inside the parent window's.
  frWindow(frLink* parent, const frRect& bounds, INT32 creationFlags);
  // The bare form: the same without a platform window (the frame, dialogs
  // and native controls make their own record afterwards).
  explicit frWindow(frLink* parent);
  // ReleaseContents.
  ~frWindow() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;

  // frView's operations that the window replaces.
  // frROLLOVER sets the arrow cursor; frIDLE is handled; the rest climbs.
  INT32 HandleEvent(frEvent* event) override;
  // The view's bounds, then the platform window's rectangle, then
  // UpdateScrollBars.
  void SetBounds(const frRect& r) override;
  // Passes the local rectangle on to the platform window.
  void OnResize(const frRect& local) override;
  void Enable(BOOL on) override;
  BOOL IsEnabled() override;
  // The view's move; the new bounds are stored in the current layout list.
  void Move(const frRect& r) override;
  // The view's rule (SetBounds updates the scroll bars).
  void FollowParent(const frRect& d) override;

  // Operation table after frView's, in order.
  // Saves the placement, then hides (hide on close) or deletes the window.
  virtual void Close();
  // Deletes the child chain, makes the frame forget the window and
  // releases the platform window.
  virtual void ReleaseContents();
  // Content coordinates to outermost-view coordinates and back.
  virtual frPoint ContentToWindow(frPoint p);
  virtual frPoint WindowToContent(frPoint p);
  // A drawing context on the platform window with the window's font and
  // colours applied (none without a platform window); give it back with
  // ReleaseDrawContext.
  virtual osDevice* GetDrawContext();
  virtual void ReleaseDrawContext(osDevice* context);
  virtual void Show(BOOL on);
  virtual void Activate();
  virtual void Deactivate();
  virtual void SetFocus();
  // Plain windows always accept the focus.
  virtual BOOL CanFocus();
  // The focus moves on to another window; empty here.
  virtual void LoseFocus(frWindow* to);
  // The frame window's focus window is this one.
  virtual BOOL HasFocus();
  virtual void UpdateTip();
  virtual void GetText(CHAR* buffer, INT32 size);
  virtual void SetText(const CHAR* text);
  // Frees a pointer list's nodes and the list (not the objects); the list
  // comes from the low heap, as drag payloads do.
  virtual void FreeList(PtrList* list);
  // Shows sub-menu `subMenu` of menu resource `menuId` at the point
  // (content coordinates) and sends the chosen command to the target.
  virtual void TrackContextMenu(frEventNode* target, frPoint p, INT32 menuId, INT32 subMenu);
  // Hands the content size, page and scroll position to the scroll bars
  // and adopts the positions they hold.
  virtual void UpdateScrollBars();
  // One automatic scroll step during a drag near the edge.
  virtual void AutoScroll(frEvent* mouse);
  virtual void BeforeScroll();
  virtual void AfterScroll();
  // Repaint later (Refresh) and at once (UpdateNow).
  virtual void Refresh();
  // Each records the attribute and applies it to the context when given.
  virtual void SetFont(osDevice* context, UINT32 face, UINT32 style, INT32 points);
  virtual void SetForeColor(osDevice* context, const ctColor& color);
  virtual void SetBackColor(osDevice* context, const ctColor& color);
  virtual void SetTextMode(osDevice* context, INT32 mode);
  virtual void UpdateNow();
  // The first control (pre-order) with the item number, or none.
  virtual frWindow* FindChild(INT32 item);

  // The platform window's rectangle (osPlatformWindow.h) on the screen.
  frRect GetScreenRect();
  // Content size (x = width, y = height), then UpdateScrollBars.
  void SetContentSize(INT32 width, INT32 height);
  frPoint GetContentSize();
  // The number of controls below the window.
  INT32 CountItems();
  // Tab and Shift+Tab among the controls by item number.
  void CycleFocus(frEvent* key);
  void SetButtonState(INT32 item, BOOL enabled, BOOL pressed, UINT32 normalBitmap, UINT32 pressedBitmap,
                      UINT32 disabledBitmap);
  void DrawSeparator(osDevice* device, INT32 item, INT32 offset);
  // Starts a framework drag of the payload list (or none) from the window.
  void BeginDrag(PtrList* payload);

  // Fields after the view's, in order.
  INT32 creationFlags = 0;
  frWindow* parentWindow = nullptr;  // the enclosing window given at construction
  INT32 contentWidth = 0;
  INT32 contentHeight = 0;
  INT32 stateFlags = kWinStateInitial;
  ptr32<osPlatformWindow> platformWindow;  // set by the service's CreatePlatformWindow
  INT32 scrollStep = 0;                    // 0: an eighth of the view's height
  // Drawing attributes: which are set (kDrawAttr bits), then their values.
  INT32 drawAttrs = 0;
  ctColor foreColor{};
  ctColor backColor{};
  INT32 textMode = 0;
  UINT32 fontFace = 0;
  UINT32 fontStyle = 0;
  INT32 fontPoints = 0;
  UINT32 layoutKind = 0;  // 0: not kept in the layout lists
  INT32 layoutKey = 0;

 private:
  // The service's drawing port before GetDrawContext, put back by
  // ReleaseDrawContext.
  osDevice* drawPrevious_ = nullptr;
};

// A bitmap push button under the parent at the rectangle's top-left corner,
// sized by the normal bitmap, momentary, with the command as its item number
// and its tip from the string table.
frWindow* CreateBitmapButton(frWindow* parent, const frRect& r, INT32 command, UINT32 normalBitmap,
                             UINT32 pressedBitmap, UINT32 tipStringId);
