// ModelPanel ('Mdpa'): the docked panel of a model document: a row of ten
// tool buttons in four groups, the model's object list below them (the
// 'mlst' pane) with three column pictures over it, and the buttons' refresh
// from the model's selection. Every event is first offered to the document
// event hook (ModelDocument and DigiModelDocument answer it); the panel
// itself handles Find Attached Geometry, the "Empty" popup, the list's
// column clicks and tips, and its buttons' notifications.
#pragma once

#include "framework/frDock.h"

struct frObject;
class frSelect;
class BuilderApp;
class ModelListStandIn;

constexpr UINT32 kTagModelPanel = MakeTag("Mdpa");
constexpr UINT32 kModelPanelKind = MakeTag("mdoc");

// One tool button: its group (buttons of a new group stand 6 pixels apart),
// its command, tip string and normal, pressed and disabled pictures (0:
// the normal one stands for the disabled).
struct ModelToolButton {
  INT32 group;
  UINT32 command;
  UINT32 tip;
  UINT32 normal;
  UINT32 pressed;
  UINT32 disabled;
};
constexpr INT32 kModelToolButtonCount = 10;
extern const ModelToolButton kModelToolButtons[kModelToolButtonCount];
constexpr INT32 kModelButtonGroupGap = 6;

// The button refresh's rules, one row per refreshed button.
enum ModelButtonRule : INT32 {
  mbNever = 0,
  mbGeometry,         // G: a whole geometry unit is selected
  mbMesh,             // M: a whole mesh unit is selected
  mbTwoPolysOneMesh,  // exactly two polygon entries of one mesh
  mbMeshVertex,       // a vertex entry of a polygon mesh
  mbLevel1,           // pressed: the edit level E is 1
  mbLevel2,
  mbLevel4,
  mbLevel5,
  mbCalcIK,  // pressed: the model solves IK
};
struct ModelButtonRefresh {
  UINT32 command;
  INT32 enabled;
  INT32 pressed;
};
constexpr INT32 kModelButtonRefreshCount = 8;
extern const ModelButtonRefresh kModelButtonRefresh[kModelButtonRefreshCount];

// Tips over the list's columns and the menu of the secondary click.
constexpr UINT32 kStrSelectLayer = 40356;
constexpr UINT32 kStrVisibility = 40355;
constexpr UINT32 kStrLockObject = 40354;
constexpr UINT32 kModelPopupMenu = 268;
constexpr INT32 kModelPopupEmpty = 0;
constexpr UINT32 kCmdFindAttachedGeometry = 40212;

// What the button refresh and the commands read of a selection: the first
// whole geometry unit G, the first whole mesh M, the edit level E (of M,
// else of G).
struct ModelSelectionFacts {
  frObject* geometry = nullptr;
  frObject* mesh = nullptr;
  INT32 level = 0;
};
ModelSelectionFacts ReadModelSelection(frSelect* head);
// The object of the first entry of the kind (1 whole object, 0 any) whose
// unit is of the ModelUnitKind, after the head; null.
frObject* FirstSelected(frSelect* head, INT32 unitKind, INT32 partKind = 1);
// Exactly two polygon entries of polygon meshes, both of one object.
BOOL TwoPolygonsOfOneMesh(frSelect* head);

class ModelPanel : public frDock {
 public:
  ModelPanel(BuilderApp* app, frLink* parent, const frRect& bounds, UINT32 style, frObject* unit);
  ~ModelPanel() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  INT32 HandleEvent(frEvent* event) override;
  void Notify(void* source, INT32 type, void* data) override;
  void Draw() override;

  // The document event hook: TRUE when the event is handled; the panel has
  // none.
  virtual INT32 DocumentHook(frEvent* event);

  // The buttons' enable and pressed states from the selection.
  void RefreshButtons();
  // A click on the list's column headers at x (list coordinates).
  void ColumnClick(INT32 x, UINT32 modifiers);
  // The tip string over the headers at x, 0 for none.
  UINT32 HeaderTip(INT32 x);
  // The left edge of the list's flag columns, in panel coordinates.
  INT32 FlagColumnsLeft();
  // Find Attached Geometry.
  void FindAttachedGeometry();
  frSelect* Selection();

  // Fields, in order.
  ModelListStandIn* list = nullptr;
  frObject* model = nullptr;
  INT32 buttonsStale = 1;

 protected:
  BuilderApp* app_ = nullptr;
};
