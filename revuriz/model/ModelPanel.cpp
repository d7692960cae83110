// ModelPanel: the model document's buttons, list, column headers and the
// events the panel keeps for itself.
#include "revuriz/model/ModelPanel.h"

#include <algorithm>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/render/GdiDrawDevice.h"
#include "frame/frSelect.h"
#include "framework/frMenuItem.h"
#include "framework/frTip.h"
#include "framework/osWinSvc.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/model/ModelListStandIn.h"
#include "revuriz/model/ModelUnits.h"

// clang-format off
const ModelToolButton kModelToolButtons[kModelToolButtonCount] = {
    // group  command  tip    normal  pressed  disabled
    {1,       40061,   40427, 569,    572,     575},  // Edit Object
    {1,       40063,   40428, 562,    566,     567},  // Edit Geometry
    {1,       40300,   40429, 596,    599,     595},  // Edit Splay
    {1,       40301,   40430, 571,    574,     570},  // Edit Bone Contributions
    {2,       40112,   40431, 582,    585,     0},    // New Camera
    {2,       40111,   40432, 590,    593,     0},    // New View
    {3,       40287,   40433, 576,    579,     580},  // New IK Effector
    {3,       40288,   40434, 584,    568,     583},  // Calculate IK
    {4,       40133,   40435, 588,    591,     592},  // Reduce One Vertex
    {4,       40283,   40436, 594,    597,     598},  // Swap Verts
};

// Joined to kModelToolButtons by command in RefreshButtons. Commands 40112 and 40111 have no row,
// so a refresh leaves those two buttons as they are.
const ModelButtonRefresh kModelButtonRefresh[kModelButtonRefreshCount] = {
    // command  enabled when        pressed when
    {40061,     mbGeometry,         mbLevel1},
    {40063,     mbGeometry,         mbLevel2},
    {40300,     mbMesh,             mbLevel5},
    {40301,     mbMesh,             mbLevel4},
    {40287,     mbGeometry,         mbNever},
    {40288,     mbGeometry,         mbCalcIK},
    {40283,     mbTwoPolysOneMesh,  mbNever},
    {40133,     mbMeshVertex,       mbNever},
};
// clang-format on

namespace {

// The buttons whose group gets a sunken frame end at these commands.
constexpr UINT32 kFramedGroupEnds[3] = {40301, 40111, 40288};
// The header pictures over the list: the layer picture and the two flag
// columns', drawn in a strip 9 pixels high above the list.
constexpr UINT32 kPicLayer = 325;
constexpr UINT32 kPicVisible = 911;
constexpr UINT32 kPicLocked = 912;
constexpr INT32 kPanelHeaderStrip = 9;
// The list's header bits turned on when the list is made.
constexpr UINT32 kPanelListHeaderBits = 0xF0;
// The panel's font.
constexpr INT32 kModelPanelFontKind = 9;
// Layer flag bits and the units' flag message.
constexpr INT32 kPanelLayerVisible = 1;
constexpr INT32 kPanelLayerLocked = 2;
constexpr INT32 kPanelMsgLayerFlags = 19;
constexpr INT32 kPanelUpdChanged = 3;
constexpr INT32 kPanelTipLength = 255;

// Null when the app, its host or the service is absent, so callers test the result.
osSupSvc* PanelInputOf(BuilderApp* app) {
  spInstance* host = app ? app->GetHost() : nullptr;
  return host ? host->GetOsSup() : nullptr;
}

// The payload of the layer flag message: mask names the flag and set is 0 or 1, not a bit pattern.
// Locking is {2, 1} and unlocking is {2, 0}.
struct PanelLayerMessage {
  INT32 mask;
  INT32 set;
};

}  // namespace

// ---------------------------------------------------------------------------
// Selection facts

frObject* FirstSelected(frSelect* head, INT32 unitKind, INT32 partKind) {
  // The head is a sentinel without an entry of interest, so the scan starts at its successor; a
  // null head counts as an empty selection. A partKind of 0 accepts entries of whatever part kind.
  ModelUnits& units = GetModelUnits();
  for (frSelect* n = head ? head->Next() : nullptr; n; n = n->Next()) {
    if (partKind && n->entry.kind != partKind) continue;
    if (units.IsKind(n->entry.object, unitKind)) return n->entry.object;
  }
  return nullptr;
}

// The level comes from the mesh when there is one, even if another geometry was selected earlier.
// With neither, level keeps its default and says nothing, which is why the level rules in
// RefreshButtons also test for geometry or mesh.
ModelSelectionFacts ReadModelSelection(frSelect* head) {
  ModelSelectionFacts f;
  ModelUnits& units = GetModelUnits();
  f.geometry = FirstSelected(head, mkGeometry);
  f.mesh = FirstSelected(head, mkPolyBase);
  if (f.mesh)
    f.level = units.EditLevel(f.mesh);
  else if (f.geometry)
    f.level = units.EditLevel(f.geometry);
  return f;
}

// Entries that are not faces of a polygon mesh are skipped rather than refused. Two faces of mesh
// A plus a vertex give TRUE; a third face makes the count 3 and gives FALSE; a face of mesh B ends
// the scan with FALSE at once.
BOOL TwoPolygonsOfOneMesh(frSelect* head) {
  ModelUnits& units = GetModelUnits();
  frObject* first = nullptr;
  INT32 count = 0;
  for (frSelect* n = head ? head->Next() : nullptr; n; n = n->Next()) {
    if (n->entry.kind != kPartFace || !units.IsKind(n->entry.object, mkPoly)) continue;
    if (++count == 1) first = n->entry.object;
    if (n->entry.object != first) return FALSE;
  }
  return count == 2;
}

// ---------------------------------------------------------------------------
// The panel

ModelPanel::ModelPanel(BuilderApp* app, frLink* parent, const frRect& bounds, UINT32 style, frObject* unit)
    : frDock(parent, bounds, style, kModelPanelKind, 0), app_(app) {
  SetFont(nullptr, kModelPanelFontKind, 0, 0);
  // The buttons, left to right; a new group starts 6 pixels on.
  INT32 right = 0, bottom = 0;
  // Each button is created with an empty rectangle and its bounds are read back, so the next
  // position follows from the size it took. If buttons came out 24 wide, the first group would
  // fill 0 to 96 and the second would start at 102.
  for (INT32 i = 0; i < kModelToolButtonCount; ++i) {
    const ModelToolButton& b = kModelToolButtons[i];
    const INT32 left =
        i == 0 ? 0 : right + (b.group != kModelToolButtons[i - 1].group ? kModelButtonGroupGap : 0);
    frWindow* button = CreateBitmapButton(this, frRect{left, 0, left, 0}, static_cast<INT32>(b.command),
                                          b.normal, b.pressed, b.tip);
    const frRect placed = button->GetBounds();
    right = placed.right;
    bottom = std::max(bottom, placed.bottom);
  }
  // The model the unit lies in: the unit itself when it is one.
  ModelUnits& units = GetModelUnits();
  frObject* m = unit;
  while (m && !units.IsKind(m, mkModel)) m = units.Parent(m);
  // Without an enclosing model the unit itself serves as the root.
  model = m ? m : unit;
  // The list from the buttons' bottom to the panel's, across its width.
  const frRect local = GetLocalRect();
  // The strip left between the buttons and the list is where Draw puts the header pictures and
  // where HandleEvent looks for column clicks and tips.
  list = new ModelListStandIn(this, frRect{0, bottom + kPanelHeaderStrip, local.right, local.bottom});
  // Anchored on all four sides so the list follows the panel's size; the flags it already has are
  // kept.
  list->frView::SetFlags(list->Flags() | kAnchorTop | kAnchorLeft | kAnchorRight | kAnchorBottom);
  list->SetRoot(model);
  list->headerFlags |= kPanelListHeaderBits;
  contentTag = kTagModelList;
}

// Drops the pointer without deleting the list, which was created as a child window of this panel.
ModelPanel::~ModelPanel() { list = nullptr; }

UINT32 ModelPanel::GetTag() { return kTagModelPanel; }

BOOL ModelPanel::IsKindOf(UINT32 tag) { return tag == kTagModelPanel || frDock::IsKindOf(tag); }

INT32 ModelPanel::DocumentHook(frEvent*) { return 0; }

frSelect* ModelPanel::Selection() { return model ? GetModelUnits().Selection(model) : nullptr; }

// Turns the list's own column edge into panel coordinates, the ones ColumnClick, HeaderTip and
// Draw work in. Gives 0 when there is no list.
INT32 ModelPanel::FlagColumnsLeft() { return list ? list->GetBounds().left + list->FlagColumnsLeft() : 0; }

// Run from the idle event after Notify has set buttonsStale, so a burst of notices costs one
// refresh. The flag is cleared first, so a notice arriving during the work asks for another pass.
void ModelPanel::RefreshButtons() {
  buttonsStale = 0;
  frSelect* head = Selection();
  const ModelSelectionFacts f = ReadModelSelection(head);
  ModelUnits& units = GetModelUnits();
  // Evaluates one rule from the refresh table against the facts read once above. A rule without a
  // case, such as mbNever, gives FALSE.
  auto holds = [&](INT32 rule) -> BOOL {
    switch (rule) {
      case mbGeometry:
        return f.geometry != nullptr;
      case mbMesh:
        return f.mesh != nullptr;
      case mbTwoPolysOneMesh:
        return TwoPolygonsOfOneMesh(head);
      case mbMeshVertex:
        return FirstSelected(head, mkPoly, kPartVertex) != nullptr;
      case mbLevel1:
        return (f.geometry || f.mesh) && f.level == 1;
      case mbLevel2:
        return (f.geometry || f.mesh) && f.level == 2;
      case mbLevel4:
        return (f.geometry || f.mesh) && f.level == 4;
      case mbLevel5:
        return (f.geometry || f.mesh) && f.level == 5;
      case mbCalcIK:
        return model && units.CalcIK(model);
      default:
        return FALSE;
    }
  };
  for (const ModelButtonRefresh& r : kModelButtonRefresh) {
    const ModelToolButton* b = nullptr;
    for (const ModelToolButton& t : kModelToolButtons)
      if (t.command == r.command) b = &t;
    if (!b) continue;
    // A button without a disabled picture shows its normal one in that state.
    SetButtonState(static_cast<INT32>(r.command), holds(r.enabled), holds(r.pressed), b->normal, b->pressed,
                   b->disabled ? b->disabled : b->normal);
  }
}

// Applies a click in the header strip to the visible or locked column. With l = 168, x from 170 to
// 183 means visible and 184 to 197 locked; elsewhere nothing happens. A plain click leaves the
// flag on the wholly selected units alone, Alt inverts, and Shift selects the geometry that
// carries the flag. Alt on the visible column is tested before Shift, while on the locked column
// Shift wins over Alt.
void ModelPanel::ColumnClick(INT32 x, UINT32 modifiers) {
  const INT32 l = FlagColumnsLeft();
  INT32 m = 0;
  if (x >= l + 2 && x < l + 16) m = kPanelLayerVisible;
  if (x >= l + 16 && x < l + 30) m = kPanelLayerLocked;
  if (!m || !model) return;
  // K_MODIFIER is masked out so that this bit alone cannot make the test succeed.
  const BOOL shift = (modifiers & M_SHIFT & ~K_MODIFIER) != 0;
  const BOOL alt = (modifiers & M_OPTION & ~K_MODIFIER) != 0;
  ModelUnits& units = GetModelUnits();
  UndoHistory* undo = units.History();
  frSelect* head = Selection();
  auto toEveryWhole = [&](PanelLayerMessage msg) {
    for (frSelect* n = head ? head->Next() : nullptr; n; n = n->Next())
      if (n->entry.kind == kPartObject)
        units.Send(n->entry.object, kPanelMsgLayerFlags, kPartObject, -1, &msg);
  };
  struct Below {
    ModelUnits* units;
    PanelLayerMessage msg;
    std::vector<frObject*> found;
  };
  // The units are gathered first and messaged afterwards, so handling a message cannot disturb the
  // walk. The callback is a plain function pointer without captures, hence the state passed
  // through its void pointer.
  auto toEveryGeometryBelow = [&](PanelLayerMessage msg) {
    Below b{&units, msg, {}};
    units.Below(
        model, [](frObject* u, void* c) { static_cast<Below*>(c)->found.push_back(u); }, &b);
    for (frObject* u : b.found)
      if (units.IsKind(u, mkGeometry)) units.Send(u, kPanelMsgLayerFlags, kPartObject, -1, &msg);
  };
  if (m == kPanelLayerVisible && alt) {
    frObject* first = FirstSelected(head, mkUnit);
    if (!first) return;
    // The first selected unit decides for all: if it is visible, each wholly selected unit is
    // hidden, including those that already differ from it.
    const INT32 v = (units.LayerFlags(first) & kPanelLayerVisible) ? 0 : 1;
    if (undo) undo->BeginGroup();
    toEveryWhole(PanelLayerMessage{kPanelLayerVisible, v});
    if (undo) undo->EndGroup();
    return;
  }
  // Adds to the current selection, which is not cleared here. Units at edit level 0 or invisible
  // in the editor are passed over; the others go to level 1 before they are selected.
  if (shift) {
    Below b{&units, {}, {}};
    units.Below(
        model, [](frObject* u, void* c) { static_cast<Below*>(c)->found.push_back(u); }, &b);
    for (frObject* u : b.found) {
      if (!units.IsKind(u, mkGeometry) || !(units.LayerFlags(u) & m) || units.EditLevel(u) == 0 ||
          units.DigiInvisible(u))
        continue;
      units.SetEditLevel(u, 1);
      units.Select(model, u, kPartObject, -1);
    }
    units.Update(model, kPanelUpdChanged);
    return;
  }
  // One group makes the whole click a single undo step. No path between here and EndGroup may
  // return early.
  if (undo) undo->BeginGroup();
  if (m == kPanelLayerLocked && alt) {
    // Here the model's own flag decides, not the selection: a locked model gives v = 0 and unlocks
    // itself and all geometry below.
    const INT32 v = (units.LayerFlags(model) & m) ? 0 : 1;
    PanelLayerMessage inverted{m, v};
    units.Send(model, kPanelMsgLayerFlags, kPartObject, -1, &inverted);
    toEveryGeometryBelow(inverted);
  } else {
    // Clearing has to come before setting, or the selected units would lose the flag again. With A
    // locked and B selected, a plain click on the locked column ends with B locked and A not.
    PanelLayerMessage clear{m, 0};
    units.Send(model, kPanelMsgLayerFlags, kPartObject, -1, &clear);
    toEveryGeometryBelow(clear);
    toEveryWhole(PanelLayerMessage{m, 1});
  }
  if (undo) undo->EndGroup();
  if (m == kPanelLayerLocked && alt) units.Update(model, kPanelUpdChanged);
}

// Returns the string id for a header position, or 0 for none. With l = 168 the layer tip covers
// 148 to 167, visibility 168 to 181 and locking 182 to 196. The offsets are written out here, in
// ColumnClick and in Draw, so a change of layout touches all three.
UINT32 ModelPanel::HeaderTip(INT32 x) {
  const INT32 l = FlagColumnsLeft();
  if (x < l - 20) return 0;
  if (x < l) return kStrSelectLayer;
  if (x < l + 14) return kStrVisibility;
  if (x <= l + 28) return kStrLockObject;
  return 0;
}

// The task comes from this panel's selection, but the geometry is searched and selected in the
// document the app finds, which may be another panel. That document's selection is replaced only
// once a match is found, so a failed search changes nothing.
void ModelPanel::FindAttachedGeometry() {
  frObject* task = FirstSelected(Selection(), mkBeTask, 0);
  ModelPanel* doc = app_ ? static_cast<ModelPanel*>(app_->FindModelDocument(nullptr)) : nullptr;
  if (!task || !doc || !doc->model) return;
  ModelUnits& units = GetModelUnits();
  frObject* found = units.GeometryWithTask(doc->model, task);
  if (!found) return;
  units.ClearSelection(doc->model);
  units.Select(doc->model, found, kPartObject, -1);
  doc->Show(TRUE);
  if (doc->list) doc->list->ScrollToUnit(found);
}

INT32 ModelPanel::HandleEvent(frEvent* event) {
  if (!event) return 0;
  // The hook sees the event before the panel does; a nonzero answer ends the handling. Below,
  // returning 1 means handled, while a break passes the event on to the dock.
  if (DocumentHook(event)) return 1;
  switch (event->type) {
    case frNULL:
    case frIDLE:
      if (buttonsStale) RefreshButtons();
      break;
    case frMENU:
      if (event->value == kCmdFindAttachedGeometry) {
        FindAttachedGeometry();
        return 1;
      }
      break;
    case frMENUINIT:
      if (auto* item = FromLowWord<frMenuItem>(event->value); item && item->id == kCmdFindAttachedGeometry) {
        // The item is enabled when a task is selected and otherwise left in the state it came
        // with. It counts as handled both ways.
        if (FirstSelected(Selection(), mkBeTask, 0)) item->Enable(TRUE);
        return 1;
      }
      break;
    case frCLICK:
      if ((event->modifiers & M_COMMAND & ~K_MODIFIER) != 0) {
        TrackContextMenu(this, WindowToContent(frPoint{event->mouseX, event->mouseY}),
                         static_cast<INT32>(kModelPopupMenu), kModelPopupEmpty);
        return 1;
      }
      break;
    case frUNCLICK: {
      // Window coordinates are converted first because the list's bounds, compared below, are
      // relative to the panel.
      const frPoint p = WindowToContent(frPoint{event->mouseX, event->mouseY});
      if (list && p.y < list->GetBounds().top) {
        ColumnClick(p.x, event->modifiers);
        return 1;
      }
      break;
    }
    case frROLLOVER:
      if (osSupSvc* input = PanelInputOf(app_)) input->Ops()->SetCursorShape(input, kCursorArrow);
      return 1;
    case frNOTIFY: {
      auto* from = FromLowWord<frWindow>(event->value);
      for (const ModelToolButton& b : kModelToolButtons) {
        // Accepts a notice when its sender is a direct child and the very window registered under
        // the button's command; other notices reach the dock.
        if (!from || from->Parent() != this || FindChild(static_cast<INT32>(b.command)) != from) continue;
        osWinSvcFull* svc = app_ ? app_->GetService() : nullptr;
        // A button press is turned into the menu event of its command, so buttons and menu items
        // share one path. The service delivers it to this panel; without a service the panel
        // handles it directly.
        frEvent menu{};
        menu.type = frMENU;
        menu.value = b.command;
        if (svc)
          svc->Ops()->DeliverEvent(svc, this, &menu);
        else
          HandleEvent(&menu);
        return 1;
      }
      break;
    }
    case frTIP: {
      const frPoint p = WindowToContent(frPoint{event->mouseX, event->mouseY});
      if (!list || p.y >= list->GetBounds().top) break;
      const UINT32 id = HeaderTip(p.x);
      // Over the strip but off the columns the event still counts as handled, and no tip is shown.
      if (!id) return 1;
      CHAR text[kPanelTipLength + 1] = "";
      if (osSupSvc* input = PanelInputOf(app_))
        input->Ops()->LoadString(input, id, text, kPanelTipLength + 1);
      new frTip(nullptr, text, p, TRUE);
      return 1;
    }
    default:
      break;
  }
  return frDock::HandleEvent(event);
}

void ModelPanel::Notify(void* source, INT32 type, void* data) {
  // Types 2 and 12 close the panel when they come from its own model, type 31 from whatever
  // source. Nothing of the panel is touched after Close.
  if (((type == 2 || type == 12) && source == model && model) || type == 31) {
    Close();
    return;
  }
  if (list) list->Notify(source, type, data);
  // The buttons are not refreshed here; the next idle event does it.
  buttonsStale = 1;
}

void ModelPanel::Draw() {
  frDock::Draw();
  osDevice* dc = GetDrawContext();
  if (!dc) return;
  static const ctColor dark{128, 128, 128, 255};
  static const ctColor light{255, 255, 255, 255};
  // A sunken frame around each group that ends at one of the commands.
  INT32 start = 0;
  // start follows the first button of the current group, so a frame runs from there to the listed
  // command. This frames groups 1, 2 and 3: for example 40061 to 40301. Group 4 has no entry and
  // stays bare.
  for (INT32 i = 0; i < kModelToolButtonCount; ++i) {
    if (i > 0 && kModelToolButtons[i].group != kModelToolButtons[i - 1].group) start = i;
    const UINT32 command = kModelToolButtons[i].command;
    if (std::find(std::begin(kFramedGroupEnds), std::end(kFramedGroupEnds), command) ==
        std::end(kFramedGroupEnds))
      continue;
    frWindow* first = FindChild(static_cast<INT32>(kModelToolButtons[start].command));
    frWindow* last = FindChild(static_cast<INT32>(command));
    if (!first || !last) continue;
    const frRect a = first->GetBounds(), b = last->GetBounds();
    const INT32 l = a.left - 1, t = a.top, r = b.right, btm = b.bottom;
    // Dark left and top edges with light right and bottom ones give the sunken look. Each line
    // continues from the end of the last, so the order of the calls matters.
    dc->vtbl->ForeColor(dc, &dark, nullptr);
    dc->vtbl->MoveTo(dc, l, btm);
    dc->vtbl->LineTo(dc, l, t);
    dc->vtbl->LineTo(dc, r, t);
    dc->vtbl->ForeColor(dc, &light, nullptr);
    dc->vtbl->LineTo(dc, r, btm);
    dc->vtbl->LineTo(dc, l, btm);
  }
  // The three header pictures over the list.
  if (list) {
    const INT32 l = FlagColumnsLeft();
    const INT32 top = list->GetBounds().top;
    // With l = 168 the pictures span 148 to 163, 170 to 182 and 185 to 197. With the list's top at
    // 33, the strip runs from 24 to 33.
    const struct {
      UINT32 picture;
      INT32 left, right;
    } headers[3] = {{kPicLayer, l - 20, l - 5}, {kPicVisible, l + 2, l + 14}, {kPicLocked, l + 17, l + 29}};
    for (const auto& h : headers) {
      const INT32 r[4] = {h.left, top - kPanelHeaderStrip, h.right, top};
      dc->vtbl->DrawPicture(dc, h.picture, r, 0);
    }
  }
  ReleaseDrawContext(dc);
}
