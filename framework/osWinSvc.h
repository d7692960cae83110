// The window framework's window-system service (service 4): it owns every
// native window of the program, registers the window classes, creates a native
// window for each framework window object by its kind, binds native windows
// to their records through window properties, runs the message loop with MDI
// and accelerator translation, keeps the accelerator table, reads the
// command line, and carries errors raised inside window procedures back to
// the loop. Its first two fields and slots 48 and 49 are the kernel's
// (core/kernel/osWinSvc.h).
#pragma once

#include "core/kernel/frEvent.h"
#include "core/kernel/osWinSvc.h"
#include "framework/frApp.h"
#include "framework/frMenuItem.h"
#include "platform/win/Accelerators.h"
#include "platform/win/Desktop.h"
#include "platform/win/Gdi.h"
#include "platform/win/Menus.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"

class frEventNode;
class frView;
class frWindow;
struct frWindowMenu;
struct osDevice;
struct osPlatformWindow;
struct uArray;
struct spInstance;

// Platform window kinds (the record's kind).
enum osWindowKind : INT32 {
  osKindAttached = 0,
  osKindControl = 1,
  osKindDocument = 2,
  osKindFloating = 3,
  osKindModalDialog = 4,
  osKindModelessDialog = 5,
  osKindFrame = 6,
  osKindTip = 7,
};

// Creation flags (a 16-bit word given with the kind).
constexpr UINT32 osFlagSysMenu = 0x1;
constexpr UINT32 osFlagResizable = 0x2;
constexpr UINT32 osFlagVScroll = 0x8;
constexpr UINT32 osFlagHScroll = 0x10;
constexpr UINT32 osFlagHidden = 0x20;

// Command ids the service knows.
constexpr UINT32 kCmdWindowFirst = 33300;  // Window-menu entries 33300..33500
constexpr UINT32 kCmdWindowLast = 33500;
constexpr UINT32 kCmdRecentFirst = 33501;  // recent lists 33501..33601
constexpr UINT32 kCmdRecentLast = 33601;
constexpr UINT32 kCmdTile = 40109;
constexpr UINT32 kCmdCascade = 40110;
constexpr UINT32 kCmdExit = 40017;
static_assert(kCmdExit == kCmdExitCommand);

// Resources of the program the service reads.
constexpr UINT32 kFrameMenuId = 101;
constexpr UINT32 kAcceleratorsId = 136;
constexpr UINT32 kProgramIconId = 1;
constexpr UINT32 kPinnedBitmapId = 391;
constexpr UINT32 kUnpinnedBitmapId = 2356;
// A floating palette's pin box: 15 by 15 pixels at (5, 5) of the window's
// top-left corner, over its caption; the caption's title starts after it.
constexpr INT32 kPinBoxSide = 15;
constexpr INT32 kPinBoxOffset = 5;
constexpr INT32 kPaletteTitleLeft = kPinBoxOffset + kPinBoxSide + 3;
constexpr UINT32 kMdiClientId = 3244;
constexpr UINT32 kFrameTimerId = 1;
constexpr UINT32 kFrameTimerPeriod = 500;  // ms

// Key and character messages: WM_KEYDOWN (0x100) to WM_SYSDEADCHAR.
constexpr UINT32 kLastKeyMessage = 0x0107;

// The pending error message: 255 characters and the NUL.
constexpr INT32 kPendingMessageBytes = 256;

// The activation stack's depth.
constexpr INT32 kActivationDepth = 10;

// One accelerator list entry as the engine array keeps it (the ACCEL layout).
static_assert(sizeof(ACCEL) == 6);

// A callback of EnumMenuItems: a command item of the menu bar with the path
// of its sub-menus (titles joined by ">"); false stops the walk.
typedef BOOL (*osMenuItemVisitor)(frMenuItem* item, const CHAR* path, void* data);

struct osWinSvcMethodsFull : spServiceMethods {
  // slots 18..47
  osPlatformWindow* (*CreatePlatformWindow)(osWinSvc* self, frWindow* owner, osPlatformWindow* parent,
                                            const INT32* rect, INT32 kind, UINT32 flags, const CHAR* title);
  osPlatformWindow* (*WrapNativeWindow)(osWinSvc* self, frWindow* owner, HWND window);
  void (*RunMessageLoop)(osWinSvc* self, BOOL waitForFirst);
  void (*GetWorkArea)(osWinSvc* self, INT32* rect);
  void (*FillRecord)(osWinSvc* self, UINT32* record, UINT32 first, UINT32 second, const INT32* point,
                     const INT32* rect);
  osDevice* (*CreatePortForDC)(osWinSvc* self, HDC dc);
  BOOL (*IsInForeground)(osWinSvc* self);
  osPlatformWindow* (*CreateChildControl)(osWinSvc* self, frWindow* owner, frWindow* parent,
                                          const INT32* rect, const CHAR* title, const CHAR* className,
                                          UINT32 style);
  frWindow* (*GetFocusPlatformWindow)(osWinSvc* self);
  BOOL (*KeepInFrame)(osWinSvc* self, INT32* rect);
  void (*GetScrollBarSizes)(osWinSvc* self, INT32* width, INT32* height);
  void (*RunNested)(osWinSvc* self);
  osPlatformWindow* (*FindWindowAt)(osWinSvc* self, osPlatformWindow* start, INT32* point,
                                    BOOL acceptScrollBars);
  BOOL (*HasSwitch)(osWinSvc* self, const CHAR* name);
  void (*PushActivation)(osWinSvc* self, osPlatformWindow* record);
  void (*RemoveActivation)(osWinSvc* self, osPlatformWindow* record);
  void (*ClearActivation)(osWinSvc* self);
  BOOL (*RemoveMenuItem)(osWinSvc* self, UINT32 id);
  BOOL (*MovedBeyondClick)(osWinSvc* self, float time, const INT32* a, const INT32* b, const INT32* box);
  void (*GetEventScreenPoint)(osWinSvc* self, const frEvent* event, INT32* point);
  void (*GetLastMousePoint)(osWinSvc* self, INT32* point);
  BOOL (*EnumMenuItems)(osWinSvc* self, INT32 position, osMenuItemVisitor callback, void* data);
  void (*AccelToText)(osWinSvc* self, const ACCEL* entry, CHAR* text);
  BOOL (*TextToAccel)(osWinSvc* self, ACCEL* entry, const CHAR* text);
  uArray* (*CopyAccelerators)(osWinSvc* self);
  void (*SetAccelerators)(osWinSvc* self, uArray* list);
  uArray* (*LoadAcceleratorList)(osWinSvc* self, UINT32 resourceId);
  frWindow* (*FindWindowByTag)(osWinSvc* self, UINT32 tag);
  UINT32 (*GetEventSerial)(osWinSvc* self);
  INT32 (*DeliverEvent)(osWinSvc* self, frEventNode* window, frEvent* event);
  // slots 48, 49: the kernel's
  UINT32 (*GetInstance)(osWinSvc* self);
  HWND (*GetFrameWindow)(osWinSvc* self);
  // slots 50..55
  void (*SetWindowFont)(osWinSvc* self, HWND window, HFONT font);
  void (*GetFontMetrics)(osWinSvc* self, HFONT font, INT32* averageWidth, INT32* height);
  HFONT (*GetWindowFont)(osWinSvc* self, HWND window);
  HFONT (*GetDefaultFont)(osWinSvc* self);
  HFONT (*CreateFontFace)(osWinSvc* self, const CHAR* face, INT32 points);
  void (*SetMenuBitmaps)(osWinSvc* self, UINT32 menu);
};
constexpr INT32 kOsWinSvcNumMethods = 56;
static_assert(sizeof(osWinSvcMethodsFull) == kOsWinSvcNumMethods * 8);
SP_NATIVE_SLOT(osWinSvcMethodsFull, EnumMenuItems);
SP_SLOT_LIST(osWinSvcMethodsFull, spServiceMethods, CreatePlatformWindow, WrapNativeWindow, RunMessageLoop,
             GetWorkArea, FillRecord, CreatePortForDC, IsInForeground, CreateChildControl,
             GetFocusPlatformWindow, KeepInFrame, GetScrollBarSizes, RunNested, FindWindowAt, HasSwitch,
             PushActivation, RemoveActivation, ClearActivation, RemoveMenuItem, MovedBeyondClick,
             GetEventScreenPoint, GetLastMousePoint, EnumMenuItems, AccelToText, TextToAccel,
             CopyAccelerators, SetAccelerators, LoadAcceleratorList, FindWindowByTag, GetEventSerial,
             DeliverEvent, GetInstance, GetFrameWindow, SetWindowFont, GetFontMetrics, GetWindowFont,
             GetDefaultFont, CreateFontFace, SetMenuBitmaps);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(osWinSvcMethodsFull, CreatePlatformWindow) == 18 * 8);
static_assert(offsetof(osWinSvcMethodsFull, IsInForeground) == 8 * kOsWinAuthoringForegroundSlot);
static_assert(offsetof(osWinSvcMethodsFull, GetInstance) == offsetof(osWinSvcMethods, GetInstance));
static_assert(offsetof(osWinSvcMethodsFull, GetFrameWindow) == offsetof(osWinSvcMethods, GetFrameWindow));
#pragma GCC diagnostic pop

// The service: the kernel's two fields, then the framework's, in order. It
// lives in a block of the host's pool; pointer fields are 32-bit words.
struct osWinSvcFull : osWinSvc {
  ptr32<osDevice> drawPort;   // the device window objects draw into between BeginDraw and EndDraw
  ptr32<osDevice> paintPort;  // the device of the window being painted (WM_PAINT only)
  HWND paintWindow;
  BOOL commandLineDone;     // the first start's command line has been processed
  BOOL appActive;           // WM_ACTIVATEAPP; 1 at start
  ptr32<CHAR> commandLine;  // a fixed global text, or none
  CHAR pendingMessage[kPendingMessageBytes];
  INT32 pendingCode;  // 0: none
  ptr32<frWindow> frameObject;
  ptr32<osPlatformWindow> frameRecord;
  BOOL frameKeepsActiveCaption;
  BOOL palettesActive;
  INT32 restPoint[2];
  UINT32 lastMoveTime;
  BOOL mouseUnmoved;
  BOOL tipArmed;
  HWND tipWindow;
  BOOL nestedLoop;
  INT32 dragKind;
  ptr32<frView> dropTarget;  // a view: drops go to the deepest view at the point
  ptr32<frView> dragSource;
  ptr32<frWindowMenu> windowMenu;
  HWND captureWindow;
  HWND mdiClient;
  ptr32<osPlatformWindow> activation[kActivationDepth];
  INT32 activationCount;
  INT32 lastMousePoint[2];
  ptr32<uArray> accelList;  // 6-byte ACCEL entries
  BOOL accelTableOwned;
  HACCEL accelTable;
  UINT32 eventSerial;

  const osWinSvcMethodsFull* Ops() const { return static_cast<const osWinSvcMethodsFull*>(vtbl.get()); }
};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(osWinSvcFull, drawPort) == 20);
static_assert(offsetof(osWinSvcFull, pendingMessage) == 44);
static_assert(offsetof(osWinSvcFull, pendingCode) == 300);
static_assert(offsetof(osWinSvcFull, activation) == 372);
static_assert(offsetof(osWinSvcFull, eventSerial) == 436);
static_assert(sizeof(osWinSvcFull) == 440);
#pragma GCC diagnostic pop

// The factory: the service from the host's pool, zeroed, with its table,
// one reference, initialised. 0, or 1 when memory runs out.
INT32 CreateOsWinSvc(spInstance* host, void** out);

// The service of the host, or null.
osWinSvcFull* OsWinSvcOf(spInstance* host);

// The record bound to a native window ("RefToWindow"), when it is a live
// record of the service; its owner; the live service of the process.
osPlatformWindow* osWinSvcRecordOf(HWND window);
frWindow* osWinSvcOwnerOf(HWND window);
osWinSvcFull* osWinSvcLive();

// Binding: the module instance and the command-line copy (owned from then on).
void osWinSvcBind(osWinSvcFull* self, UINT32 module, CHAR* commandLine);

// Operations of the service that are not slots (window procedures and the
// parts of the loop that tests reach directly).
void osWinSvcProcessCommandLine(osWinSvcFull* self);

// --- Event translation (osWinSvcEvents.cpp) ----------------------------------

// Builds an event of the type and value (the message, when given, in
// osEvent; Shift, Ctrl and Alt as of the last message taken), delivers it to
// the frame's focus window (keys, commands, documents, suspend and resume),
// else its active window, else the frame object, and offers unhandled keys
// and commands to the application's listener lists. The handler's result.
INT32 osWinSvcPostEvent(osWinSvcFull* self, INT32 type, UINT32 value, const MSG* message);
// Slots of the table that the event road implements.
INT32 osWinSvcDeliverEvent(osWinSvcFull* self, frEventNode* window, frEvent* event);
osPlatformWindow* osWinSvcFindWindowAt(osWinSvcFull* self, osPlatformWindow* start, INT32* point,
                                       BOOL acceptScrollBars);
frWindow* osWinSvcGetFocusPlatformWindow(osWinSvcFull* self);
// A mouse message of a framework window (frame, documents, dialogs,
// palettes, tips, the MDI client): the event, its target, capture, double
// clicks and the framework's drag and drop.
void osWinSvcMouseEvent(osWinSvcFull* self, const MSG* message);
// The same from a window procedure that found the window's record already
// (as osWinSvcRecordOf answers for message->hwnd; null: found here). A
// press finds it again after closing the drop-down lists.
void osWinSvcMouseEventOf(osWinSvcFull* self, const MSG* message, osPlatformWindow* record);
// A mouse message of a subclassed native control.
void osWinSvcControlMouseEvent(osWinSvcFull* self, const MSG* message);
// WM_KEYDOWN (WM_SYSKEYDOWN) and WM_KEYUP (WM_SYSKEYUP): frKEY and frKEYUP
// with the key value of wParam; always 1 (consumed).
LRESULT osWinSvcOnKeyDown(osWinSvcFull* self, const MSG* message);
LRESULT osWinSvcOnKeyUp(osWinSvcFull* self, const MSG* message);
// WM_COMMAND of documents, dialogs, palettes and tips: a widget's notice
// to its owner, or a menu or accelerator command as frMENU.
void osWinSvcOnCommand(osWinSvcFull* self, const MSG* message);
// WM_INITMENUPOPUP: the enable queries of the opening popup.
void osWinSvcOnInitMenu(osWinSvcFull* self, const MSG* message);
void osWinSvcQueryMenuItems(osWinSvcFull* self, HMENU menu, BOOL systemMenu);
// WM_ACTIVATEAPP of the frame: the active flag, the sound service, and
// frRESUME or frSUSPEND.
void osWinSvcOnActivateApp(osWinSvcFull* self, BOOL active);
// Tips: the loop shows every message to the tracker while the application
// is active, and asks for a due tip when the queue is empty.
void osWinSvcTrackMouseRest(osWinSvcFull* self, const MSG* message);
void osWinSvcSendTipIfRested(osWinSvcFull* self);
// A press in a window closes another window's open combo-box list.
void osWinSvcCloseDropDowns(osWinSvcFull* self, HWND pressed);
// A window object is ending: the service forgets it as the pending
// double-click target, drop target and drag source.
void osWinSvcForgetWindow(osWinSvcFull* self, frView* window);

// What the service asks of window objects beyond the window class: the
// frame window's active and focus windows, a drag source's end of drag, a
// widget's notice to its owner and a floating palette's pin. The window
// classes install these; a missing one answers none or does nothing (until
// the frame class installs its own, the frame has no active or focus window
// and events go to the frame object itself).
struct osWindowCalls {
  frWindow* (*activeWindow)(frWindow* frame);
  frWindow* (*focusWindow)(frWindow* frame);
  void (*setFocusWindow)(frWindow* frame, frWindow* window);
  void (*dragEnded)(frView* source, INT32 kind);
  void (*notifyOwner)(frWindow* widget);
  // A floating palette's pin: the click on its pin box flips the pinned
  // flag, which the pin box shows. The floating window class installs them.
  void (*pin)(frWindow* palette);
  BOOL (*isPinned)(frWindow* palette);
};
void osWinSvcSetWindowCalls(const osWindowCalls* calls);
const osWindowCalls& osWinSvcWindowCalls();
// The frame's active and focus windows through those calls (none when the
// frame class has not installed them).
frWindow* osWinSvcFrameActiveWindow(osWinSvcFull* self);
frWindow* osWinSvcFrameFocusWindow(osWinSvcFull* self);

// What the service asks of the program's application object above the
// framework (the authoring tool's AuthApp), installed by the program. While
// `application` answers none, or before anything is installed, events go to
// the windows' focus targets without the application, keys and commands no
// window handles go to no listeners, and messages of other tools are
// dropped. A call left null does nothing.
struct osWinSvcAppAccess {
  // The application the service serves, or null (none made yet, or gone).
  frApp* (*application)();
  // Delivers an event to a window (null: the application itself) through
  // the application, which keeps its delivery log; the handler's result.
  INT32 (*deliverEvent)(frWindow* target, frEvent* event);
  // A message record of another tool (WM_COPYDATA of a kind other than 1)
  // or a command line's setting record (kind 'OCtx'), handed to the
  // application; FALSE when there is none to take it.
  BOOL (*toolMessage)(UINT32 kind, UINT32 length, const CHAR* data, UINT32 sender);
  // After each event the service posted: the first user action ends the
  // splash screen.
  void (*eventPosted)();
  // The frame's native window is being destroyed: the program's own
  // services stop their work (the tool's video service closes its movies).
  void (*frameDestroyed)(osWinSvcFull* svc);
};
// Installs the calls (null: none); the table is copied.
void osWinSvcSetAppAccess(const osWinSvcAppAccess* access);
const osWinSvcAppAccess& osWinSvcAppAccessInForce();
// The application through the access, or null.
frApp* osWinSvcApplication();

// The message an event carries, rebuilt from its four words (lParam
// sign-extended), for a handler that passes it on.
MSG osWinSvcMessageOf(const frEvent* event);

// The framework drag in progress (osDragDrop.cpp): what a record's
// BeginDragDrop starts, and its end or cancel telling the source.
void osWinSvcBeginDragDrop(osWinSvcFull* self, frView* owner, INT32 kind);
void osWinSvcEndDrag(osWinSvcFull* self);
// osPlatformWindow::BeginDragDrop (kind): the drag of the record's owner.
void osPlatformWindowBeginDragDrop(osPlatformWindow* record, INT32 kind);
// WM_COPYDATA of the frame: a kind-1 text becomes the command line and is
// processed at once; other kinds go to the application's tool link.
LRESULT osWinSvcOnCopyData(osWinSvcFull* self, WPARAM sender, const COPYDATASTRUCT* data);

// The key-name table (virtual key → name), 40 entries.
struct osKeyName {
  UINT16 key;
  const CHAR* name;
};
constexpr INT32 kKeyNameCount = 40;
extern const osKeyName kKeyNames[kKeyNameCount];

// The accelerator texts, free of a service (slots 40 and 41 call these).
void AccelToText(const ACCEL* entry, CHAR* text);
BOOL TextToAccel(ACCEL* entry, const CHAR* text);

// Subclassing: the window's procedure becomes `proc`; the previous one is
// answered as the 32-bit word that CallWindowProcA and SetWindowLongA take.
UINT32 SubclassWindow(HWND window, WNDPROC proc);
LRESULT CallPreviousProc(UINT32 previous, HWND window, UINT32 message, WPARAM wParam, LPARAM lParam);

// The window procedures of the service (osWinSvcProcs.cpp).
LRESULT FrameWndProc(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam);
LRESULT DocumentWndProc(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam);
LRESULT FloatWndProc(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam);
LRESULT DialogWndProc(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam);
LRESULT TipWndProc(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam);
LRESULT ControlWndProc(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam);
LRESULT MdiClientWndProc(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam);

// Kinds and flags → window style and extended style, as CreatePlatformWindow
// makes them (title "About" changes dialogs).
struct osWindowStyle {
  UINT32 style;
  UINT32 exStyle;
};
osWindowStyle osWindowStyleOf(INT32 kind, UINT32 flags, const CHAR* title);
