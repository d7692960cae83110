// BuilderApp ('MFRM'): the authoring tool's application object. It holds the
// tool's global editing state (current object, paint colours, the tool
// palette and tools, the build log, batch mode), runs the tool's start-up
// and loop (Run), reports the last captured engine error, and offers the
// project, model and view windows operations for finding and opening the
// tool's documents, panels and dialogs. Those windows, panels and dialogs
// come with later work: until then each such operation is a marked seam
// answering none, 0 or Cancel.
#pragma once

#include "core/render/ctColor.h"
#include "revuriz/AuthApp.h"

struct Pool;
struct blDoc;
struct fiFile;
struct rnRender;
struct rnScreenMode;
struct frObject;
struct frEvent;
class frView;
class frWindow;
class frController;
// The tool's windows, panels and dialogs that later work supplies; the
// application keeps them only by pointer.
class frDialog;
class frToolButton;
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
  // The application's commands; until they come, the base's.
  INT32 OnEvent(frEvent* event) override;
  // Accepts only a 3D view window ('VWin') or null.
  void SetCurrentPanel(frWindow* panel) override;

  // BuilderApp's own operations, in order after frApp's.
  virtual frWindow* FindModelDocument(frObject* model);
  virtual frWindow* FindModelDocumentByFile(const CHAR* path);
  virtual frWindow* OpenModelDocument(frObject* model);
  virtual blDoc* OpenFile(const CHAR* path);
  virtual void ShowInBrowser(frObject* object);
  virtual void EditBehaviors(frObject* object);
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
  virtual INT32 AskUseGeometry(const CHAR* name);
  virtual frWindow* OpenValueGridPanel(frObject* object);
  virtual INT32 AskReloadMaterial(const CHAR* name);
  virtual void ShowMessage(const CHAR* text);
  virtual INT32 AskCropTexture(const CHAR* name);
  virtual frWindow* ShowContributionPanel(frObject* object);
  virtual frWindow* OpenViewWindow(frObject* camera);
  virtual frWindow* FindViewWindow(UINT32 key);
  virtual void BeginFileBatch();
  virtual void EndFileBatch();
  virtual BOOL AskLocateFile(const CHAR* name, CHAR* found);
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
  frObject* NewBehavior(frObject* parent);
  frObject* FindBehaviorInPanels(const CHAR* name);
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

  // The host's message callback: every engine, compiler and builder text.
  static INT32 OnHostMessage(void* app, const CHAR* text);

  // Fields, after AuthApp's.
  frWindow* toolPalette = nullptr;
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

 private:
  void RegisterEditors();
  void BroadcastState(INT32 what, UINT32 value);
};

// Tests' seam: the software device CreateRenderComponent makes for kind 1
// (default: the engine's software render device).
using RenderDeviceFactory = INT32 (*)(spInstance* host, rnRender** out);
void SetRenderDeviceFactory(RenderDeviceFactory factory);
