// BuilderApp ('MFRM'): the authoring tool's application object. It holds the
// tool's global editing state (current object, paint colours, the tool
// palette and tools, the build log, batch mode), runs the tool's start-up
// and loop (Run: tool palette, Tools window, Browser), reports the last
// captured engine error, handles the tool-wide commands and keys, and opens,
// finds and reuses the tool's documents, panels and dialogs. The project
// operations (new, open, exit check, folders, file types, help, update) are
// marked seams with empty bodies until the project commands come.
// BuilderAppPalette.cpp holds the tool palette, BuilderAppWindows.cpp the
// documents and panels, BuilderAppCommands.cpp the commands and keys.
#pragma once

#include "core/render/ctColor.h"
#include "framework/frTag.h"
#include "framework/osWinSvc.h"
#include "revuriz/AuthApp.h"

struct Pool;
struct blDoc;
struct fiFile;
struct rnRender;
struct rnScreenMode;
struct spStdFileResult;
struct frObject;
struct frEvent;
class frView;
class frWindow;
class frController;
// The tool's windows, panels and dialogs that later work supplies; the
// application keeps them only by pointer.
class frDialog;
class frToolButton;
class frToolPalette;
class AxisConstraintTool;
class ToolState;

constexpr UINT32 kTagBuilderApp = MakeTag("MFRM");
// Window kinds the application looks for by tag.
constexpr UINT32 kTagViewWindow = MakeTag("VWin");      // 3D view window
constexpr UINT32 kTagProjectPanel = MakeTag("bPnl");    // project panel
constexpr UINT32 kTagModelDocument = MakeTag("dgDc");   // model document
constexpr UINT32 kTagRenderPane = MakeTag("dgRV");      // render view pane
constexpr UINT32 kTagRenderView = MakeTag("rndv");      // render pane of a view window
constexpr UINT32 kTagBehaviorPanel = MakeTag("bepn");   // behaviour panel
constexpr UINT32 kTagModelDocWindow = MakeTag("mdoc");  // a model document window
constexpr UINT32 kTagMessagesLayout = MakeTag("tprt");  // the Messages window's layout kind
constexpr UINT32 kTagToolsWindow = MakeTag("ftop");     // Tools window
constexpr UINT32 kTagObjectBrowser = MakeTag("fbpl");   // object Browser
constexpr UINT32 kTagModelDocLayout = MakeTag("mlst");  // a model document's layout kind
constexpr UINT32 kTagTaskPanel = MakeTag("tapl");
constexpr UINT32 kTagMaterialsPanel = MakeTag("maPl");
constexpr UINT32 kTagEnvMapsPanel = MakeTag("EMPl");
constexpr UINT32 kTagValueGridPanel = MakeTag("lkvp");
constexpr UINT32 kTagContributionPanel = MakeTag("CtbP");

// The layout key of a start-up window without a saved record.
constexpr INT32 kDefaultLayoutKey = 0xFFFF;

// The application's default window rectangles (frame client coordinates),
// narrow and wide: wide when the work area's right edge lies beyond 800.
enum BuilderWindowKind : INT32 {
  bwToolsWindow,
  bwBrowserAtStart,
  bwBrowserForTab,
  bwModelDocument,
  bwCameraView,  // the default camera view of a new model document
  bwViewWindow,
  bwBehaviorPanel,
  bwTaskPanel,
  bwMaterialsPanel,
  bwValueGridPanel,
  bwContributionPanel,
  bwWindowKindCount
};
struct BuilderWindowDefault {
  BuilderWindowKind kind;
  UINT32 tag;  // the window's class tag (0: none of its own)
  frRect narrow;
  frRect wide;
  INT32 flags;
};
// The row of the kind.
const BuilderWindowDefault& GetBuilderWindowDefault(BuilderWindowKind kind);
// The rectangle of the kind on the current work area.
frRect DefaultWindowRect(BuilderWindowKind kind);

// The Browser's tabs by index (ShowInBrowser): "Props", "Package",
// "Xform", "Constrain", "Particle", "Snap", "Compress", "Render", "Project".
constexpr INT32 kBrowserTabCount = 9;
const CHAR* BrowserTabName(INT32 index);

// The tool-wide commands.
constexpr UINT32 kCmdAbout = 40000;
constexpr UINT32 kCmdNewProject = 40001;
constexpr UINT32 kCmdOpenProject = 40002;
constexpr UINT32 kCmdRevurizPrefs = 40114;
constexpr UINT32 kCmdSetEditors = 40127;
constexpr UINT32 kCmdBuildPrefs = 40277;
constexpr UINT32 kCmdCustomizeKeyboard = 40367;
constexpr UINT32 kCmdRegisterFileTypes = 40373;
constexpr UINT32 kCmdBrowseScriptFolder = 40443;
constexpr UINT32 kCmdBrowseFolder = 40450;
constexpr UINT32 kCmdWebSite = 40462;
constexpr UINT32 kCmdDeveloperResources = 40463;
constexpr UINT32 kCmdDocumentation = 40471;
constexpr UINT32 kCmdCheckForUpdate = 40476;
constexpr UINT32 kCmdAxisX = 40479;  // 40480 Y, 40481 Z
constexpr UINT32 kCmdPan = 40482;
constexpr UINT32 kCmdPaint = 40485;  // 40486 Decal, 40487 Eyedropper: only with a 3D view open
constexpr UINT32 kCmdEyedropper = 40487;
constexpr UINT32 kCmdMoveObject = 40499;

// The dialogs the commands run (resource ids).
constexpr UINT32 kDlgAbout = 107;
constexpr UINT32 kDlgBehaviorName = 136;
constexpr UINT32 kDlgRevurizPrefs = 158;
constexpr UINT32 kDlgEditorPrograms = 171;
constexpr UINT32 kDlgBuildPrefs = 218;
constexpr UINT32 kDlgKeyboard = 340;

// Strings of the web commands: the addresses they open.
constexpr UINT32 kStrWebSite = 24;
constexpr UINT32 kStrDeveloperResources = 25;

// The Notify type of the application's state changes and its records:
// {1, colour} foreground, {2, colour} background, {3, object} current
// object, {5} a project was opened.
constexpr INT32 kNotifyAppState = 32;
struct AppStateNotice {
  INT32 what;
  UINT32 value;
};
static_assert(sizeof(AppStateNotice) == 8);
constexpr INT32 kNoticeForeColor = 1;
constexpr INT32 kNoticeBackColor = 2;
constexpr INT32 kNoticeCurrentObject = 3;
constexpr INT32 kNoticeResumed = 4;  // {4}: the tool is the active application again

// Render component kinds of CreateRenderComponent: 1 the built-in software
// device; the others create nothing.
constexpr INT32 kRenderKindSoftware = 1;

// Buttons the seam dialogs answer.
constexpr INT32 kDialogCancel = 2;

class BuilderApp : public AuthApp {
 public:
  // Construction in the fixed order: the AuthApp part (frame window), the
  // process-wide application pointer, the build log, the editor programs,
  // the host's message callback and preference objects, the remaining
  // state, the frame title, the batch switch, output logging and the undo
  // history's limit.
  explicit BuilderApp(spInstance* host);
  // The host's preference and publishing objects are destroyed (which
  // writes "Revuriz.prf" and "Builder.prf"), then the AuthApp part.
  ~BuilderApp() override;

  static BuilderApp* Current();

  // frTag's.
  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;

  // frApp's, replaced.
  // Arms a handler frame, sets the running flag, runs the start-up steps
  // (splash, digitizer, layout, script folder, update check), pumps while
  // running, then waits for the download worker, closes the tool palette,
  // switches the digitizer off and answers the exit code. An error of the
  // start-up steps skips the loop and is passed on after the shutdown steps.
  INT32 Run() override;
  // For the pane tags 'dgRV' and 'rndv' the controller of the current tool
  // button; 0 for other tags.
  frEventNode* GetToolController(UINT32 paneTag) override;
  // Shows the last captured error: string 64 + code ("Error %ld" when the
  // table has none), with the captured message as "%s: '%s'"; in batch
  // mode through the host's message output instead of a message box. The
  // captured message is cleared afterwards.
  void ReportError() override;
  // The tool-wide commands, their enable queries, the keys x, y, z and
  // Tab, document-open requests and the return to the foreground; the
  // rest goes to the base.
  INT32 OnEvent(frEvent* event) override;
  // Accepts only a 3D view window ('VWin') or null.
  void SetCurrentPanel(frWindow* panel) override;

  // BuilderApp's own operations, in order after frApp's.
  virtual frWindow* FindModelDocument(frObject* model);
  virtual frWindow* FindModelDocumentByFile(const CHAR* path);
  virtual frWindow* OpenModelDocument(frObject* model);
  virtual blDoc* OpenFile(const CHAR* path);
  // The Browser on the tab (BrowserTabName) for the object (null: the
  // project's first selected object); answers it.
  virtual frWindow* ShowInBrowser(frObject* object, INT32 tab);
  // The behaviour panel of the object, showing the behaviour when given.
  virtual void EditBehaviors(frObject* object, frObject* behavior);
  virtual void SetCurrentObject(frObject* object);
  virtual void BeginBuildLog();
  virtual void EndBuildLog();
  virtual frWindow* OpenTaskPanel(frObject* object);
  virtual frObject* ChoosePhonemeTemplate();
  virtual frWindow* OpenMaterialsPanel(frObject* object);
  virtual INT32 AskMaterialFileNames(const CHAR* name);
  virtual frDialog* CreateDialog(UINT32 resourceId, UINT32 flags);
  virtual rnRender* CreateRenderComponent(frWindow* owner, const INT32* bounds, INT32 kind,
                                          rnScreenMode* mode);
  virtual BOOL ReadDigitizerPose(REAL* transform);
  // Dialog 203: use the geometry of the name to read the file of the path?
  virtual INT32 AskUseGeometry(const CHAR* name, const CHAR* path);
  virtual frWindow* OpenValueGridPanel(frObject* object);
  virtual INT32 AskReloadMaterial(const CHAR* name);
  virtual void ShowMessage(const CHAR* text);
  virtual INT32 AskCropTexture(const CHAR* name);
  virtual frWindow* ShowContributionPanel(frObject* object);
  virtual frWindow* OpenViewWindow(frObject* camera);
  virtual frWindow* FindViewWindow(UINT32 key);
  virtual void BeginFileBatch();
  virtual void EndFileBatch();
  // The Locate File prompt (LocateFileDialog.h): 3 found, 1 skip, 2 skip
  // all, 0 cancel.
  virtual INT32 AskLocateFile(INT32 typeCount, const UINT32* types, const CHAR* message, const CHAR* path,
                              spStdFileResult* result);
  virtual blDoc* OpenRecent(UINT32 commandId);
  virtual frWindow* GetMessagesWindow();
  virtual void CloseMessagesWindow();
  virtual void PrintMessage(const CHAR* text, BOOL show);
  virtual INT32 AskNameConflict(const CHAR* message);
  virtual frWindow* GetProjectPanel();
  virtual BOOL AskSaveOverOldProject(const CHAR* path);
  virtual void* AddFileToProject(void* fileRecord);
  virtual void UnbindMapInViews(void* map);

  // Non-virtual operations other windows use.
  blDoc* GetProject();
  frView* GetActiveViewPane();
  INT32 RouteToEditors(frObject* object, frEvent* event);
  // Valid when not "world" (any case), starting with a letter and holding
  // only letters, digits, '_' and '-'. With report, an invalid name shows
  // why in a message box.
  BOOL ValidateName(const CHAR* text, BOOL report);
  // Asks for a name (dialog 136) and gives the object a new behaviour of
  // it in one undo group; answers the behaviour, null when none was made.
  frObject* NewBehavior(frObject* object, const CHAR* group);
  // The first open behaviour panel's row of the object, or null.
  void* FindBehaviorInPanels(frObject* object);
  void OpenInBrowser(frObject* object);
  void GetForeColor(ctColor* out) const { *out = foreColor; }
  void GetBackColor(ctColor* out) const { *out = backColor; }
  // Store the colour and broadcast Notify 32 {1 or 2, colour}.
  void SetForeColor(ctColor color);
  void SetBackColor(ctColor color);
  void ToggleTool();
  // Switches the digitizer on or off; answers its handle (0 when off).
  UINT32 SetDigitizer(BOOL on);
  // The frame's title: string 19 with the name, or string 18 for null.
  void UpdateTitle(const CHAR* name);
  frEventNode* GetPanController();

  // Start-up: Run's layout steps.
  // The tool palette with the axis tool and the seventeen tool buttons.
  void BuildToolPalette();
  // One Tools window (Browser) per saved layout record of the kind, else
  // one with the key 0xFFFF.
  void OpenToolsWindows();
  void OpenBrowsers();
  // The tool palette's button whose command id is the command, or null.
  frToolButton* FindToolButton(UINT32 command);
  // The palette's tools that target the view (every tool, for null) are
  // left without a target: a view that goes, or the application's end,
  // when the tools' buttons may outlive the views they last worked on.
  void ForgetToolTarget(frView* view);
  // Toggles the axis tool's X (0), Y (1) or Z (2) button; nothing without
  // the axis tool.
  void ToggleAxis(INT32 axis);
  // The first 3D view window of the frame, or null.
  frWindow* FindAnyViewWindow();
  // The frame's windows in order, up to the first that is no framework
  // window; the walk stops when fn answers TRUE and answers that window.
  template <class Fn>
  frWindow* FindFrameWindow(Fn fn);

  // The project operations: marked seams that the project commands fill.
  virtual void NewProject();
  // Closes the open project, then opens the path (null: a project file the
  // user chooses).
  virtual void OpenProjectDialog(const CHAR* path = nullptr);
  // Opens the project at path (read from the file, or a new document of
  // that path) in a project panel; in a batch run also saves it, reports a
  // failure and delivers Exit. The document, or null.
  virtual blDoc* OpenProject(const CHAR* path, BOOL fromFile);
  // Whether the tool may end now (open projects saved or given up); agrees.
  virtual BOOL CanExit();
  // The builder's notice that the project closes, its objects with it: the
  // document windows showing one of them close (the project panel closes
  // itself), and a Browser showing one lets go of it.
  void ProjectClosing(blDoc* doc);
  // Browses the folder (null: one the user chooses) in a file browser;
  // scriptFolder marks the script folder's browser.
  virtual void BrowseFolder(const CHAR* folder, BOOL scriptFolder = FALSE);
  virtual void RegisterFileTypes();
  // Opens the address held in the string.
  virtual void OpenWebLink(UINT32 stringId);
  virtual void ShowDocumentation();
  // The update check; userAsked reports when nothing is newer.
  virtual void CheckForUpdate(BOOL userAsked);
  // The start-up check: CheckForUpdate(FALSE) when the last one is more
  // than a day old.
  virtual void CheckForUpdateDaily();
  // The version file's download ended (path: the cached file; null when it
  // failed).
  virtual void OnUpdateDownloaded(const CHAR* path);

  // The host's message callback: every engine, compiler and builder text.
  static INT32 OnHostMessage(void* app, const CHAR* text);

  // Fields, after AuthApp's.
  frToolPalette* toolPalette = nullptr;
  AxisConstraintTool* axisTool = nullptr;
  ToolState* toolState = nullptr;
  ctColor foreColor{0, 0, 0, 0};
  ctColor backColor{0xFF, 0xFF, 0xFF, 0xFF};
  frObject* currentObject = nullptr;
  REAL groundScale = 1.0f;
  BOOL javaAvailable = FALSE;
  UINT32 digitizer = 0;
  frToolButton* panTool = nullptr;
  frToolButton* moveTool = nullptr;
  BOOL batch = FALSE;
  frView* activeRenderPane = nullptr;
  void* toolTarget = nullptr;
  INT32 buildLogDepth = 0;
  CHAR buildLogPath[256] = {};
  fiFile* buildLogFile = nullptr;
  frDialog* splash = nullptr;
  BOOL reportUpToDate = FALSE;
  Pool* pool = nullptr;
  INT32 fileBatchDepth = 0;
  frWindow* messagesWindow = nullptr;
  // The tool palette's buttons in table order (tools 1 to 17), for the
  // command ids.
  frToolButton* toolButtons[17] = {};

 private:
  // Whether the tool palette still stands in the frame; once it has gone
  // (the user or the desktop closed it) the palette, its axis tool and its
  // buttons are forgotten, so that no key or command reaches them.
  BOOL ToolPaletteLives();
  void RegisterEditors();
  void BroadcastState(INT32 what, UINT32 value);
};

// The host's message callback's work: brings up the tool's Messages window
// and prints the text into it, showing the window unless QuietNextMessage
// was called since the last message (HostOutput clears that flag after each
// message). Nothing for an application other than the tool's. Answers 0.
INT32 ShowHostMessage(frApp* application, const CHAR* text);

// The properties pane's call to the object Browser it sits in
// (PropEditAccess::showSelection): the Browser shows its selection in the
// mode. The tool's configuration installs it (ToolConfiguration.h).
void InstallBrowserPropEditAccess();

// Tests' seam: the software device CreateRenderComponent makes for kind 1
// (default: the engine's software render device).
using RenderDeviceFactory = INT32 (*)(spInstance* host, rnRender** out);
void SetRenderDeviceFactory(RenderDeviceFactory factory);

template <class Fn>
frWindow* BuilderApp::FindFrameWindow(Fn fn) {
  frLink* frame = GetFrameWindow();
  for (frLink* c = frame ? frame->FirstChild() : nullptr; c; c = c->Next()) {
    // The search ends at the first child that is no framework window.
    if (!c->IsKindOf(kTagFwin)) return nullptr;
    // Cast before the call: the function may close the window it matches.
    frWindow* w = static_cast<frWindow*>(c);
    if (fn(w)) return w;
  }
  return nullptr;
}
