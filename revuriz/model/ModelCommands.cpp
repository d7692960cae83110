// The model document's command set: one table gives, for every command the
// document carries out, the rule that enables its menu item, the rule that
// checks it, a value (message data, level, style or flag) and the action.
// DoCommand and QueryCommand both read the table. Actions reach the units
// through ModelUnits and open at most one undo group, closed on every path
// (a Group on the stack), so what a command changed before an error is one
// undo step.
#include "revuriz/model/ModelCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "core/kernel/frEvent.h"
#include "frame/frSelect.h"
#include "framework/frClipboard.h"
#include "framework/frMenuItem.h"
#include "framework/osWinSvc.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/model/DigiModelDocument.h"
#include "revuriz/model/ModelUnits.h"
#include "revuriz/model/PolygonReductionPanel.h"
#include "revuriz/model/SwapVertsCommand.h"

namespace model_commands {

// Enabling rules.
enum Enable : INT32 {
  enModel = 0,         // a model unit exists
  // The only rule QueryCommand passes on to Enabled when the document has no model; rows with
  // another rule leave the state untouched in that case.
  enAlways,            // A
  enG,                 // a whole geometry unit
  enM,                 // a whole mesh unit (auPolyBase)
  enP,                 // a whole polygon mesh (auPoly)
  enCut,               // a whole geometry or behaviour-task unit
  enAnyEntry,          // any entry of any unit
  enTwoGeometry,       // two whole geometry units
  enGroupUnit,         // a whole group unit
  enPartEntry,         // a vertex, polygon or key entry
  enPolyElseKey,       // a polygon entry, else a key entry
  enVertElseKey,       // a vertex entry, else a key entry
  enWingPolyElseVert,  // a polygon entry of a wing, else a vertex entry of one
  enCamera,            // a whole camera unit
  // Sprites and submaps pass only for the row values 1 and 3; any other geometry unit passes for
  // every style.
  enStyle,             // the style rule
  enFirstGeoIsMesh,    // the first geometry unit is a mesh
  enPOrParticle,       // P, else a whole particle unit
  enTextured,          // a whole mesh, particle, sprite or submap unit
  enTexStep,           // as enTextured, else any behaviour entry
  enTwoPoly,           // two whole polygon meshes
  enTwoPolysOneMesh,   // two polygon entries of one mesh
  enMeshVertex,        // a vertex entry of a polygon mesh
  enWingOrMesh,        // Convert's own rule
  enWing,              // a whole wing
  enMorph,             // a whole morph unit
  enNotProxy,          // G and the first geometry unit is no proxy
  enLinkProxyMesh,     // the first polygon mesh has a link proxy
  // This rule and the two after it have no case in Enabled. QueryCommand answers their commands
  // from the undo history, by command number, before it would get there.
  enToggleUndo,
  enUndo,
  enRedo,
  enPaste,  // Paste's own rule
};

// Checking rules.
enum Check : INT32 {
  ckNone = 0,
  ckLevel,        // the first geometry unit's edit level is the value
  // Lets the row that sets level 2 show its check mark at level 3 as well; plain ckLevel would
  // drop it there.
  ckLevelEdit,    // the level is 2 or 3
  ckStyle,        // the style rule's check
  ckStyleFlag,    // the first geometry unit's style word has the value's bit
  // QueryCommand runs this check even for a disabled item, because checking can also give the mesh
  // a filter.
  ckFilter,       // the first mesh's filter has the value
  ckCull,         // the first mesh's culling is the value
  ckMapping,      // the first mesh base's mapping is the value
  ckConstraints,  // the model's constraints are on
  ckCalcIK,       // the model solves IK
};

// What one command works on, built on the stack by DoCommand or QueryCommand and passed by
// reference to the rules and actions. The pointers are borrowed. The head is the anchor of the
// selection list and not an entry, so walks start at head->Next(). In a query the model and the
// head can be null.
struct Ctx {
  DigiModelDocument* doc;
  frObject* model;
  frSelect* head;
  ModelUnits& units;
};

// One undo group for the life of the object.
class Group {
 public:
  // Without a history the object does nothing, and the command still runs, just with no undo step.
  explicit Group(Ctx& c) : undo_(c.units.History()) {
    if (undo_) undo_->BeginGroup();
  }
  // Runs on early returns and on exceptions too, so a group that was opened cannot stay open and
  // take in later commands.
  ~Group() {
    if (undo_) undo_->EndGroup();
  }
  // A copy would call EndGroup a second time for one BeginGroup.
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

 private:
  // Borrowed from ModelUnits; null when there is no history.
  UndoHistory* undo_;
};

// Declared ahead because Action takes a Row and Row holds an Action.
struct Row;
using Action = BOOL (*)(Ctx& c, const Row& r);

// One command of the table. A null action means the command can be enabled in the menu while
// DoCommand answers FALSE for it.
struct Row {
  UINT32 id;
  INT32 enable;
  INT32 check;
  // Often used twice: the action sends it and Checked compares it with the unit's state. Changing
  // it in a row changes both, which keeps the check mark in step with what the command sets.
  INT32 value;
  Action run;
};

// Message numbers the commands send.
enum : INT32 {
  // Takes parts as well as whole units: Clear sends it with each entry's own kind and index,
  // AllOfKind with kPartObject and -1.
  kMsgClearPart = 1,
  kMsgDuplicatePart = 6,
  kMsgMirror = 7,
  kMsgMapping = 8,
  kMsgStyle = 10,
  kMsgAutoOrient = 12,
  kMsgCulling = 14,
  kMsgMoveUnder = 17,
  kMsgEditLevel = 18,
  kMsgLayerFlags = 19,
  kMsgTextureStep = 20,
  kMsgUngroup = 28,
  kMsgOpenViewer = 29,
  kMsgSetStart = 40,
  kMsgGetStart = 41,
  kMsgScaleIdent = 42,
  kMsgFlatten = 45,
  kMsgFilter = 63,
};

BOOL IsPartKind(INT32 kind) { return kind == kPartVertex || kind == kPartFace || kind == kPartKey; }

frObject* FirstWhole(Ctx& c, INT32 kind) { return FirstSelected(c.head, kind); }
// The rules pass a part kind of 0 when an entry of any kind will do.
frObject* FirstEntry(Ctx& c, INT32 unitKind, INT32 partKind) {
  return FirstSelected(c.head, unitKind, partKind);
}

// The n-th whole entry's object of the kind (0-based), or null.
frObject* NthWhole(Ctx& c, INT32 kind, INT32 n) {
  // The counter stands last in the condition, so only whole entries of the right kind use it up.
  // With n = 1 the first match fails the test and lowers n to 0, and the second match is returned.
  for (frSelect* e = c.head ? c.head->Next() : nullptr; e; e = e->Next())
    if (e->entry.kind == kPartObject && c.units.IsKind(e->entry.object, kind) && n-- == 0)
      return e->entry.object;
  return nullptr;
}

// Looks at the entry's kind alone; the type of unit it belongs to plays no part, unlike in
// FirstEntry.
BOOL AnyEntryOfKind(Ctx& c, INT32 part) {
  for (frSelect* e = c.head ? c.head->Next() : nullptr; e; e = e->Next())
    if (e->entry.kind == part) return TRUE;
  return FALSE;
}

// Message n with data d to every whole-object entry, in list order.
void SendToWhole(Ctx& c, INT32 message, void* data) {
  // The targets are gathered before the first send, so a handler that adds or removes selection
  // entries cannot upset the walk.
  std::vector<frObject*> whole;
  for (frSelect* e = c.head ? c.head->Next() : nullptr; e; e = e->Next())
    if (e->entry.kind == kPartObject) whole.push_back(e->entry.object);
  // The data pointer is passed on as it is, and callers hand in the address of a local, so it is
  // good only while the send lasts. Every target gets the same block.
  for (frObject* o : whole) c.units.Send(o, message, kPartObject, -1, data);
}

// Returns a snapshot of the tree. Callers may move or remove units while going through it, but
// must ask again to see the result. The lambda captures nothing, so it converts to a plain
// function pointer, and the vector travels through the void pointer.
std::vector<frObject*> UnitsBelow(Ctx& c) {
  std::vector<frObject*> all;
  c.units.Below(
      c.model, [](frObject* u, void* v) { static_cast<std::vector<frObject*>*>(v)->push_back(u); }, &all);
  return all;
}

// Keeps the entries that pass.
template <class Keep>
void KeepEntries(Ctx& c, Keep keep) {
  // The next entry is fetched before the delete, since the current one cannot be read afterwards.
  // The loop relies on an entry taking itself out of the list when it is deleted.
  for (frSelect* e = c.head ? c.head->Next() : nullptr; e;) {
    frSelect* next = e->Next();
    if (!keep(e->entry)) delete e;
    e = next;
  }
}

// ---------------------------------------------------------------------------
// Actions

BOOL SendInGroup(Ctx& c, const Row& r) {
  Group g(c);
  SendToWhole(c, r.value, nullptr);
  return TRUE;
}

// Serves two families of rows: 40042, 40043 and 40044 send culling, all other ids that use this
// action send a filter. A new culling row must be added to the test below, or its value would go
// out as a filter.
BOOL SendWordInGroup(Ctx& c, const Row& r) {
  INT32 word = r.value;
  Group g(c);
  SendToWhole(c, r.id == 40042 || r.id == 40043 || r.id == 40044 ? kMsgCulling : kMsgFilter, &word);
  return TRUE;
}

BOOL Style(Ctx& c, const Row& r) {
  INT32 word = r.value;
  Group g(c);
  SendToWhole(c, kMsgStyle, &word);
  return TRUE;
}

// Toggles one flag, judged by the first geometry unit alone. The resulting word goes to every
// whole entry, so units that differed before all receive the same flags.
BOOL StyleFlag(Ctx& c, const Row& r) {
  frObject* u = FirstWhole(c, mkGeometry);
  if (!u) return TRUE;
  const UINT32 w = c.units.StyleWord(u);
  // Keeps the bits 0x20, 0x40, 0x80 and 0x100 and drops the low five, which hold the style number
  // that Checked compares.
  const UINT32 f = w & 0x1E0u;
  const UINT32 b = static_cast<UINT32>(r.value);
  // Turning a flag off also sets 0x100; turning it on leaves the other flags alone. For the value
  // 0x20, a word of 0x25 gives 0x100, 0x05 gives 0x20, and 0x45 gives 0x60.
  INT32 word = static_cast<INT32>((w & b) ? ((f & ~b) | 0x100u) : (f | b));
  Group g(c);
  SendToWhole(c, kMsgStyle, &word);
  return TRUE;
}

BOOL Mapping(Ctx& c, const Row& r) {
  // The mapping number is the third word of the block; the first two are sent as 0.
  INT32 data[3] = {0, 0, r.value};
  Group g(c);
  SendToWhole(c, kMsgMapping, data);
  return TRUE;
}

BOOL Mirror(Ctx& c, const Row& r) {
  // An identity 3x3 matrix followed by three zeros. The diagonal sits at 0, 4 and 8, so the row
  // values 0, 1 and 2 times 4 pick the axis to negate. A value of 3 would write past the end of
  // the array.
  REAL m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  m[r.value * 4] = -1.0f;
  Group g(c);
  SendToWhole(c, kMsgMirror, m);
  return TRUE;
}

BOOL EditLevel(Ctx& c, const Row& r) {
  // Vertex, polygon and key entries are dropped before the level changes, so no part selection is
  // carried into the new level. This happens before the group opens.
  KeepEntries(c, [](const SelectKey& k) { return k.kind == kPartObject; });
  INT32 level = r.value;
  Group g(c);
  SendToWhole(c, kMsgEditLevel, &level);
  return TRUE;
}

// Works on a sorted copy of the selection: sort, decide whether only vertices count, copy the
// entries, send the clears as one group, then empty the selection.
BOOL Clear(Ctx& c, const Row&) {
  if (!c.head) return TRUE;
  // Sorted by index first and by kind second, so that within one kind the index order remains.
  // That needs the second sort to keep equal entries in their order.
  c.head->SortByField(sfIndex, FALSE);
  c.head->SortByField(sfKind, FALSE);
  // One vertex entry of a mesh base is enough to limit the whole command to vertex entries. With
  // three such vertices and two polygons selected, three clears are sent and the polygons get
  // none.
  BOOL meshVertices = FALSE;
  for (frSelect* e = c.head->Next(); e; e = e->Next())
    if (e->entry.kind == kPartVertex && c.units.IsKind(e->entry.object, mkPolyBase)) meshVertices = TRUE;
  // Copied because clearing parts may change the selection list while the messages are still going
  // out.
  std::vector<SelectKey> entries;
  for (frSelect* e = c.head->Next(); e; e = e->Next())
    if (!meshVertices || e->entry.kind == kPartVertex) entries.push_back(e->entry);
  {
    Group g(c);
    for (const SelectKey& k : entries) c.units.Send(k.object, kMsgClearPart, k.kind, k.index, nullptr);
  }
  // The entries name parts by index, and after the clears those indices may be gone or mean other
  // parts, so none are kept.
  c.units.ClearSelection(c.model);
  return TRUE;
}

// Geometry units take precedence: when at least one is selected, selected behaviour tasks are left
// out. Tasks are duplicated only when they are the sole kind found.
BOOL Duplicate(Ctx& c, const Row&) {
  std::vector<frObject*> geometry, tasks;
  for (frSelect* e = c.head ? c.head->Next() : nullptr; e; e = e->Next()) {
    if (e->entry.kind != kPartObject) continue;
    if (c.units.IsKind(e->entry.object, mkGeometry)) geometry.push_back(e->entry.object);
    if (c.units.IsKind(e->entry.object, mkBeTask)) tasks.push_back(e->entry.object);
  }
  if (geometry.empty() && tasks.empty()) return TRUE;
  const std::vector<frObject*>& list = geometry.empty() ? tasks : geometry;
  // Emptied after the targets were copied and before the sends, so whatever a handler selects is
  // not wiped again.
  c.units.ClearSelection(c.model);
  Group g(c);
  for (frObject* o : list) c.units.Send(o, kMsgDuplicatePart, kPartObject, -1, nullptr);
  return TRUE;
}

BOOL OpenEditors(Ctx& c, const Row&) {
  SendToWhole(c, kMsgOpenViewer, nullptr);
  return TRUE;
}

// Raises the hidden units in two steps. Geometry units at an edit level other than 0 that are not
// marked invisible are set to level 1 and selected, then the layer message goes to the whole
// selection, including units that were selected before.
BOOL ShowAll(Ctx& c, const Row&) {
  for (frObject* u : UnitsBelow(c)) {
    if (!c.units.IsKind(u, mkGeometry) || c.units.EditLevel(u) == 0 || c.units.DigiInvisible(u)) continue;
    // Written directly and before the group opens, unlike the layer message below.
    c.units.SetEditLevel(u, 1);
    c.units.Select(c.model, u, kPartObject, -1);
  }
  // Same block as in HideSelected except for the second word, which is 1 here and 0 there.
  INT32 data[2] = {1, 1};
  Group g(c);
  SendToWhole(c, kMsgLayerFlags, data);
  return TRUE;
}

BOOL HideSelected(Ctx& c, const Row&) {
  INT32 data[2] = {1, 0};
  {
    Group g(c);
    SendToWhole(c, kMsgLayerFlags, data);
  }
  c.units.ClearSelection(c.model);
  return TRUE;
}

// Finds every unit that agrees with the first selected one in class word and top flag byte.
// Command 40240 selects them; 40239 dissolves them, handing their children to the parent and then
// clearing the unit.
BOOL AllOfKind(Ctx& c, const Row& r) {
  frObject* first = FirstWhole(c, mkUnit);
  if (!first) return TRUE;
  // Both values are read before the selection is emptied, and the comparison below uses only these
  // copies.
  const UINT32 cls = c.units.ClassWord(first);
  const UINT32 top = c.units.FlagsTopByte(first);
  c.units.ClearSelection(c.model);
  std::vector<frObject*> matching;
  for (frObject* u : UnitsBelow(c))
    if (c.units.ClassWord(u) == cls && c.units.FlagsTopByte(u) == top) matching.push_back(u);
  if (r.id == 40240) {
    for (frObject* u : matching) c.units.Select(c.model, u, kPartObject, -1);
    return TRUE;
  }
  // Children before parents: the walk's order reversed.
  Group g(c);
  // Take matching units A and B, B below A, and C below B. B goes first: C moves under A and B is
  // cleared. Then A hands C to its own parent. In the other order B would be moved by A's pass
  // first and then have to be dealt with at its new place.
  for (auto it = matching.rbegin(); it != matching.rend(); ++it) {
    frObject* parent = c.units.Parent(*it);
    // The tree is walked again for each unit, because earlier passes may have moved children under
    // it. The children are listed before any is moved, as each move changes the tree.
    std::vector<frObject*> children;
    for (frObject* u : UnitsBelow(c))
      if (c.units.Parent(u) == *it) children.push_back(u);
    for (frObject* child : children) c.units.Send(child, kMsgMoveUnder, kPartObject, -1, parent);
    // Sent last, once the children have been moved out, so that they are not cleared along with
    // their old parent.
    c.units.Send(*it, kMsgClearPart, kPartObject, -1, nullptr);
  }
  return TRUE;
}

// A missing first unit counts as handled and opens no group, so callers can pass the result of a
// lookup straight in. The second unit may be null for operations that need one only.
BOOL UnitOpInGroup(Ctx& c, INT32 op, frObject* a, frObject* b, REAL x) {
  if (!a) return TRUE;
  Group g(c);
  c.units.Run(op, a, b, x);
  return TRUE;
}

// Commands 40314 and 40308 accept any mesh base, the others only a polygon mesh. The enabling
// rules enM and enP in the table make the same split and must be kept in line with it.
BOOL FirstMeshOp(Ctx& c, const Row& r) {
  const INT32 kind = r.id == 40314 || r.id == 40308 ? mkPolyBase : mkPoly;
  frObject* mesh = FirstWhole(c, kind);
  // This command and 40318 run their operation without a group opened here, which is why they do
  // not go through UnitOpInGroup.
  if (r.id == 40308) {
    if (mesh) c.units.Run(moCreateMorph, mesh, nullptr, 0.0f);
    return TRUE;
  }
  if (r.id == 40318) {
    if (mesh) c.units.Run(moDirectFrontToSplay, mesh, nullptr, 0.0f);
    return TRUE;
  }
  // The number is a parameter of the operation: 0.1 for 40135, and 0 for the rest.
  return UnitOpInGroup(c, r.value, mesh, nullptr, r.id == 40135 ? 0.1f : 0.0f);
}

// Selection order decides the roles: the mesh selected first is the first operand, the next one
// the second. Further meshes are ignored.
BOOL TwoMeshOp(Ctx& c, const Row& r) {
  frObject* a = NthWhole(c, mkPoly, 0);
  frObject* b = NthWhole(c, mkPoly, 1);
  if (!a || !b) return TRUE;
  // The extra number is 0.1 for 40515, the first mesh's size value for 40321, and 0 otherwise.
  REAL x = r.id == 40515 ? 0.1f : 0.0f;
  if (r.id == 40321) x = c.units.SizeValue(a);
  return UnitOpInGroup(c, r.value, a, b, x);
}

BOOL ReduceOne(Ctx& c, const Row&) {
  frObject* mesh = FirstEntry(c, mkPoly, kPartVertex);
  if (!mesh) return TRUE;
  // The operation is handed only the mesh, so the selection is first cut down to the vertices of
  // that mesh; entries of other units and other kinds are dropped.
  KeepEntries(c, [mesh](const SelectKey& k) { return k.object.get() == mesh && k.kind == kPartVertex; });
  return UnitOpInGroup(c, moReduceOne, mesh, nullptr, 0.0f);
}

// Commands 40316 and 40477 look for a morph and a wing; any other id falls back to the first
// geometry unit.
BOOL UnitOpOnFirst(Ctx& c, const Row& r) {
  const INT32 kind = r.id == 40316 ? mkMorph : r.id == 40477 ? mkWing : mkGeometry;
  return UnitOpInGroup(c, r.value, FirstWhole(c, kind), nullptr, 0.0f);
}

BOOL NormalizeBoneScale(Ctx& c, const Row&) {
  frObject* mesh = FirstWhole(c, mkPoly);
  // Repeats the enabling rule, because DoCommand runs an action without asking Enabled. Here a
  // failed test answers FALSE, not the TRUE that UnitOpInGroup gives for a missing unit.
  if (!mesh || !c.units.HasLinkProxy(mesh)) return FALSE;
  return UnitOpInGroup(c, moNormalizeBoneScale, mesh, nullptr, 0.0f);
}

BOOL RestoreBoneState(Ctx& c, const Row&) {
  frObject* g = FirstWhole(c, mkGeometry);
  if (!g) return FALSE;
  return UnitOpInGroup(c, moRestoreBoneState, g, nullptr, 0.0f);
}

BOOL NormalizeScale(Ctx& c, const Row&) {
  Group g(c);
  SendToWhole(c, kMsgScaleIdent, nullptr);
  return TRUE;
}

BOOL Preset(Ctx& c, const Row& r) {
  frObject* g = FirstWhole(c, mkGeometry);
  if (!g) return TRUE;
  // The slot comes from the command number, not from the row's value: 40103, 40104 and 40105 give
  // 0, 1 and 2. The three ids must therefore stay consecutive.
  const INT32 n = static_cast<INT32>(r.id) - 40103;
  // Shift turns the command from applying a preset into storing one. Storing opens no undo group.
  if (ModelCommandShiftHeld()) {
    c.units.Run(moPresetStore, g, nullptr, static_cast<REAL>(n));
    return TRUE;
  }
  return UnitOpInGroup(c, moPresetApply, g, nullptr, static_cast<REAL>(n));
}

// Converts one unit per call, the polygon mesh before the wing. A unit without a parent is passed
// over, so a mesh at the top does not keep a selected wing from being converted.
BOOL Convert(Ctx& c, const Row&) {
  frObject* mesh = FirstWhole(c, mkPoly);
  if (mesh && c.units.Parent(mesh)) {
    Group g(c);
    c.units.Run(moPolyToWing, mesh, nullptr, 0.0f);
    return TRUE;
  }
  frObject* wing = FirstWhole(c, mkWing);
  if (wing && c.units.Parent(wing)) {
    Group g(c);
    c.units.Run(moWingToPoly, wing, nullptr, 0.0f);
  }
  return TRUE;
}

BOOL SwapVerts(Ctx& c, const Row&) {
  // Checked again here because the command can arrive without its menu item having been queried.
  // Anything but exactly two polygons of one mesh is accepted and changes nothing.
  if (!c.head || c.head->Count() != 2 || !TwoPolygonsOfOneMesh(c.head)) return TRUE;
  ModelSwapVerts()(c.head, c.units.History());
  return TRUE;
}

// Handlers add their finds to a separate list, merged into the selection at the end. Since each
// pass starts from the entries as they were, one command grows the selection by one step and does
// not feed on its own finds.
BOOL Grow(Ctx& c, const Row&) {
  frSelect grown;
  std::vector<SelectKey> entries;
  for (frSelect* e = c.head ? c.head->Next() : nullptr; e; e = e->Next()) entries.push_back(e->entry);
  // Each message goes to all entries before the next one starts, so the later passes find what the
  // earlier ones put in the list.
  for (const SelectKey& k : entries) c.units.Send(k.object, 53, k.kind, k.index, &grown);
  for (const SelectKey& k : entries) c.units.Send(k.object, 55, k.kind, k.index, &grown);
  for (const SelectKey& k : entries) c.units.Send(k.object, 57, k.kind, k.index, &grown);
  if (c.head) c.head->SelectList(&grown, kSelectAdd);
  return TRUE;
}

// Unlike Grow, this sends one message per object, not per entry, and hands the handlers the live
// selection itself as the data.
BOOL Shrink(Ctx& c, const Row&) {
  if (!c.head) return TRUE;
  frSelect* distinct = c.head->DistinctObjects();
  std::vector<SelectKey> objects;
  for (frSelect* e = distinct ? distinct->Next() : nullptr; e; e = e->Next()) objects.push_back(e->entry);
  // The list is the caller's to free. Its keys were copied first, so it can go before the sends.
  delete distinct;
  for (INT32 message : {54, 56, 58})
    for (const SelectKey& k : objects) c.units.Send(k.object, message, k.kind, k.index, c.head);
  return TRUE;
}

// Grow's scheme with a single pass; the row's value is the message number, 59, 60 or 62.
BOOL Near(Ctx& c, const Row& r) {
  frSelect found;
  std::vector<SelectKey> entries;
  for (frSelect* e = c.head ? c.head->Next() : nullptr; e; e = e->Next()) entries.push_back(e->entry);
  for (const SelectKey& k : entries) c.units.Send(k.object, r.value, k.kind, k.index, &found);
  if (c.head) c.head->SelectList(&found, kSelectAdd);
  return TRUE;
}

// Opens no Group, since these commands act on the history itself and must not be recorded as a
// step in it.
BOOL UndoAction(Ctx& c, const Row& r) {
  UndoHistory* undo = c.units.History();
  if (!undo) return TRUE;
  if (r.id == 40009) undo->ToggleUndo();
  if (r.id == 40010) undo->Undo();
  if (r.id == 40011) undo->Redo();
  return TRUE;
}

BOOL ToggleConstraints(Ctx& c, const Row&) {
  // The unit stores the opposite of what the menu shows: the item is checked while this flag is
  // FALSE, and flipping it to TRUE removes the check mark.
  c.units.SetConstraintsOff(c.model, !c.units.ConstraintsOff(c.model));
  return TRUE;
}

BOOL ToggleCalcIK(Ctx& c, const Row&) {
  c.units.SetCalcIK(c.model, !c.units.CalcIK(c.model));
  return TRUE;
}

// Answers FALSE even after sending, so the caller of DoCommand sees the command as not handled.
// GetStart does the same.
BOOL SetStart(Ctx& c, const Row&) {
  SendToWhole(c, kMsgSetStart, nullptr);
  return FALSE;
}

BOOL GetStart(Ctx& c, const Row&) {
  Group g(c);
  SendToWhole(c, kMsgGetStart, nullptr);
  return FALSE;
}

BOOL Flatten(Ctx& c, const Row&) {
  {
    Group g(c);
    SendToWhole(c, kMsgFlatten, nullptr);
  }
  c.units.ClearSelection(c.model);
  return TRUE;
}

BOOL Ungroup(Ctx& c, const Row&) {
  Group g(c);
  SendToWhole(c, kMsgUngroup, nullptr);
  return TRUE;
}

BOOL AutoOrient(Ctx& c, const Row&) {
  Group g(c);
  SendToWhole(c, kMsgAutoOrient, nullptr);
  return TRUE;
}

// Gathers the units to step before sending anything. A selected behaviour stands for its parent,
// and each unit is taken once: a mesh selected together with two of its behaviours moves one step,
// not three.
BOOL TextureStep(Ctx& c, const Row& r) {
  std::vector<frObject*> objects;
  for (frSelect* e = c.head ? c.head->Next() : nullptr; e; e = e->Next()) {
    if (e->entry.kind != kPartObject) continue;
    frObject* o = e->entry.object;
    if (c.units.IsKind(o, mkBehavior)) o = c.units.Parent(o);
    // Also drops a behaviour that has no parent.
    if (o && std::find(objects.begin(), objects.end(), o) == objects.end()) objects.push_back(o);
  }
  INT32 step = r.value;
  for (frObject* o : objects) c.units.Send(o, kMsgTextureStep, kPartObject, -1, &step);
  return TRUE;
}

BOOL BrowserPage(Ctx& c, const Row& r) {
  if (BuilderApp* app = BuilderApp::Current()) app->ShowInBrowser(nullptr, r.value);
  (void)c;
  return TRUE;
}

BOOL AutoReduce(Ctx& c, const Row&) {
  // The panel is not kept here, so it has to manage its own lifetime. The cast through void
  // applies no pointer adjustment and holds only while an auModel starts with its frObject.
  if (BuilderApp* app = BuilderApp::Current())
    new PolygonReductionPanel(app->GetFrameWindow(), frRect{40, 40, 214, 440}, 3,
                              static_cast<auModel*>(static_cast<void*>(c.model)));
  return TRUE;
}

BOOL NewBehavior(Ctx& c, const Row&) {
  frObject* g = FirstWhole(c, mkGeometry);
  if (BuilderApp* app = BuilderApp::Current(); app && g) app->NewBehavior(g, "");
  return TRUE;
}

BOOL EditBehavior(Ctx& c, const Row&) {
  frObject* g = FirstWhole(c, mkGeometry);
  if (BuilderApp* app = BuilderApp::Current(); app && g) app->EditBehaviors(g, nullptr);
  return TRUE;
}

// Having a row keeps the command from reaching ModelExtraCommandRun and still gives its item an
// enabling rule, while DoCommand answers FALSE.
BOOL LeftUnhandled(Ctx&, const Row&) { return FALSE; }

// The opposite of LeftUnhandled: the command is reported as handled, so it goes no further, though
// nothing is done.
BOOL Nothing(Ctx&, const Row&) { return TRUE; }

// clang-format off
const Row kRows[] = {
    // id     enabled when         checked when    value  action
    // Edit
    {40009,  enToggleUndo,        ckNone,         0,     UndoAction},
    {40010,  enUndo,              ckNone,         0,     UndoAction},
    {40011,  enRedo,              ckNone,         0,     UndoAction},
    {40015,  enAnyEntry,          ckNone,         0,     Clear},
    {40106,  enCut,               ckNone,         0,     Duplicate},
    {40078,  enCut,               ckNone,         0,     OpenEditors},
    {40096,  enGroupUnit,         ckNone,         0,     Ungroup},
    {40064,  enPartEntry,         ckNone,         0,     ShowAll},
    {40077,  enG,                 ckNone,         0,     HideSelected},
    {40239,  enG,                 ckNone,         0,     AllOfKind},
    {40240,  enG,                 ckNone,         0,     AllOfKind},
    {40504,  enPartEntry,         ckNone,         0,     Grow},
    {40505,  enPartEntry,         ckNone,         0,     Shrink},
    {40506,  enPolyElseKey,       ckNone,         59,    Near},
    {40507,  enVertElseKey,       ckNone,         60,    Near},
    {40508,  enWingPolyElseVert,  ckNone,         62,    Near},
    {40002,  enAlways,            ckNone,         0,     nullptr},
    {40200,  enPartEntry,         ckNone,         0,     nullptr},
    // Transform
    {40021,  enG,                 ckNone,         0,     Mirror},
    {40022,  enG,                 ckNone,         1,     Mirror},
    {40023,  enG,                 ckNone,         2,     Mirror},
    {40170,  enNotProxy,          ckNone,         0,     NormalizeScale},
    {40223,  enLinkProxyMesh,     ckNone,         0,     NormalizeBoneScale},
    {40285,  enG,                 ckNone,         0,     RestoreBoneState},
    {40097,  enModel,             ckNone,         2,     BrowserPage},
    {40227,  enModel,             ckNone,         3,     BrowserPage},
    {40286,  enModel,             ckNone,         5,     BrowserPage},
    {40115,  enModel,             ckNone,         0,     BrowserPage},
    {40058,  enPOrParticle,       ckNone,         7,     BrowserPage},
    {40426,  enAlways,            ckConstraints,  0,     ToggleConstraints},
    // Edit level and presets
    {40060,  enG,                 ckLevel,        0,     EditLevel},
    {40061,  enG,                 ckLevel,        1,     EditLevel},
    {40063,  enG,                 ckLevelEdit,    2,     EditLevel},
    {40300,  enG,                 ckLevel,        5,     EditLevel},
    {40301,  enG,                 ckLevel,        4,     EditLevel},
    {40103,  enG,                 ckNone,         0,     Preset},
    {40104,  enG,                 ckNone,         0,     Preset},
    {40105,  enG,                 ckNone,         0,     Preset},
    // Poly Edit and conversion
    {40133,  enMeshVertex,        ckNone,         0,     ReduceOne},
    {40134,  enModel,             ckNone,         0,     AutoReduce},
    {40135,  enP,                 ckNone,         moPolyTonic,          FirstMeshOp},
    {40108,  enTwoPoly,           ckNone,         moMergePoly,          TwoMeshOp},
    {40283,  enTwoPolysOneMesh,   ckNone,         0,     SwapVerts},
    {40314,  enM,                 ckNone,         moClearSplay,         FirstMeshOp},
    {40315,  enP,                 ckNone,         moLoadVerts,          FirstMeshOp},
    {40308,  enM,                 ckNone,         moCreateMorph,        FirstMeshOp},
    {40316,  enMorph,             ckNone,         moUpdateMorph,        UnitOpOnFirst},
    {40317,  enP,                 ckNone,         moCreateSubMap,       FirstMeshOp},
    {40318,  enP,                 ckNone,         moDirectFrontToSplay, FirstMeshOp},
    {40321,  enTwoPoly,           ckNone,         moFitToForm,          TwoMeshOp},
    {40515,  enTwoPoly,           ckNone,         moTransferST,         TwoMeshOp},
    {40039,  enPOrParticle,       ckNone,         0,     AutoOrient},
    {40464,  enWingOrMesh,        ckNone,         0,     Convert},
    {40477,  enWing,              ckNone,         moRebuildWing,        UnitOpOnFirst},
    {40128,  enG,                 ckNone,         moConvertToMaquette,  UnitOpOnFirst},
    // Render
    {40031,  enStyle,             ckStyle,        5,     Style},
    {40032,  enStyle,             ckStyle,        0,     Style},
    {40033,  enStyle,             ckStyle,        1,     Style},
    {40034,  enStyle,             ckStyle,        3,     Style},
    {40035,  enStyle,             ckStyle,        2,     Style},
    {40036,  enStyle,             ckStyle,        4,     Style},
    {40038,  enStyle,             ckStyle,        12,    Style},
    {40294,  enStyle,             ckStyle,        16,    Style},
    {40302,  enStyle,             ckStyle,        17,    Style},
    {40303,  enStyle,             ckStyle,        19,    Style},
    {40304,  enStyle,             ckStyle,        18,    Style},
    {40305,  enStyle,             ckStyle,        20,    Style},
    {40516,  enFirstGeoIsMesh,    ckStyleFlag,    0x20,  StyleFlag},
    {40517,  enFirstGeoIsMesh,    ckStyleFlag,    0x40,  StyleFlag},
    {40520,  enFirstGeoIsMesh,    ckFilter,       16,    SendWordInGroup},
    {40521,  enFirstGeoIsMesh,    ckFilter,       32,    SendWordInGroup},
    {40522,  enFirstGeoIsMesh,    ckFilter,       64,    SendWordInGroup},
    {40523,  enFirstGeoIsMesh,    ckFilter,       128,   SendWordInGroup},
    {40042,  enM,                 ckCull,         1,     SendWordInGroup},
    {40043,  enM,                 ckCull,         -1,    SendWordInGroup},
    {40044,  enM,                 ckCull,         0,     SendWordInGroup},
    {40066,  enTexStep,           ckNone,         1,     TextureStep},
    {40067,  enTexStep,           ckNone,         0,     TextureStep},
    {40026,  enM,                 ckMapping,      1,     Mapping},
    {40028,  enM,                 ckMapping,      2,     Mapping},
    {40055,  enM,                 ckMapping,      3,     Mapping},
    {40056,  enM,                 ckMapping,      4,     Mapping},
    {40069,  enM,                 ckMapping,      5,     Mapping},
    {40070,  enM,                 ckMapping,      6,     Mapping},
    {40071,  enM,                 ckMapping,      7,     Mapping},
    {40057,  enM,                 ckMapping,      8,     Mapping},
    {40029,  enM,                 ckMapping,      9,     Mapping},
    {40072,  enM,                 ckMapping,      10,    Mapping},
    {40073,  enM,                 ckMapping,      11,    Mapping},
    {40074,  enM,                 ckMapping,      12,    Mapping},
    {40075,  enM,                 ckMapping,      13,    Mapping},
    {40027,  enM,                 ckMapping,      14,    Mapping},
    {40312,  enM,                 ckMapping,      15,    Mapping},
    {40500,  enM,                 ckMapping,      16,    Mapping},
    {40501,  enM,                 ckMapping,      17,    Mapping},
    {40502,  enM,                 ckMapping,      18,    Mapping},
    {40142,  enM,                 ckNone,         0,     Nothing},
    // Behaviours, materials and palettes
    {40083,  enG,                 ckNone,         0,     NewBehavior},
    {40084,  enG,                 ckNone,         0,     EditBehavior},
    {40166,  enG,                 ckNone,         0,     SetStart},
    {40167,  enG,                 ckNone,         0,     GetStart},
    {40238,  enG,                 ckNone,         0,     Flatten},
    {40288,  enAlways,            ckCalcIK,       0,     ToggleCalcIK},
    {40211,  enTextured,          ckNone,         0,     LeftUnhandled},
};
// clang-format on

const Row* FindRow(UINT32 id) {
  // The first row with the id wins, so a second row for the same command would never be reached.
  // Null sends the caller to the extra commands.
  for (const Row& r : kRows)
    if (r.id == id) return &r;
  return nullptr;
}

BOOL Enabled(Ctx& c, const Row& r) {
  ModelUnits& u = c.units;
  frObject* g = FirstWhole(c, mkGeometry);
  switch (r.enable) {
    case enAlways:
      return TRUE;
    case enModel:
      return c.model != nullptr;
    case enG:
      return g != nullptr;
    case enM:
      return FirstWhole(c, mkPolyBase) != nullptr;
    case enP:
      return FirstWhole(c, mkPoly) != nullptr;
    case enCut:
      return g || FirstWhole(c, mkBeTask);
    case enAnyEntry:
      return FirstEntry(c, mkUnit, 0) != nullptr;
    case enTwoGeometry:
      return NthWhole(c, mkGeometry, 1) != nullptr;
    case enGroupUnit:
      return FirstWhole(c, mkGroup) != nullptr;
    case enPartEntry:
      return AnyEntryOfKind(c, kPartVertex) || AnyEntryOfKind(c, kPartFace) || AnyEntryOfKind(c, kPartKey);
    case enPolyElseKey:
      return AnyEntryOfKind(c, kPartFace) || AnyEntryOfKind(c, kPartKey);
    case enVertElseKey:
      return AnyEntryOfKind(c, kPartVertex) || AnyEntryOfKind(c, kPartKey);
    case enWingPolyElseVert:
      return FirstEntry(c, mkWing, kPartFace) || FirstEntry(c, mkWing, kPartVertex);
    case enCamera:
      return FirstWhole(c, mkCamera) != nullptr;
    case enStyle: {
      if (!g) return FALSE;
      // Leaves 40033 and 40034 enabled. Checked reads a sprite's style word by a mapping of its
      // own for the same two values.
      if (u.IsKind(g, mkSprite) || u.IsKind(g, mkSubMap)) return r.value == 1 || r.value == 3;
      return TRUE;
    }
    case enFirstGeoIsMesh:
      return g && u.IsKind(g, mkPolyBase);
    case enPOrParticle:
      return FirstWhole(c, mkPoly) || FirstWhole(c, mkParticle);
    case enTextured:
    case enTexStep:
      if (FirstWhole(c, mkPolyBase) || FirstWhole(c, mkParticle) || FirstWhole(c, mkSprite) ||
          FirstWhole(c, mkSubMap))
        return TRUE;
      // Only the texture step also accepts a behaviour entry, matching TextureStep, which turns a
      // behaviour into its parent.
      return r.enable == enTexStep && FirstEntry(c, mkBehavior, 0);
    case enTwoPoly:
      // The index counts from 0, so this asks for a second mesh.
      return NthWhole(c, mkPoly, 1) != nullptr;
    case enTwoPolysOneMesh:
      return TwoPolygonsOfOneMesh(c.head);
    case enMeshVertex:
      return FirstEntry(c, mkPoly, kPartVertex) != nullptr;
    case enWingOrMesh:
      return FirstWhole(c, mkWing) || FirstWhole(c, mkPoly);
    case enWing:
      return FirstWhole(c, mkWing) != nullptr;
    case enMorph:
      return FirstWhole(c, mkMorph) != nullptr;
    case enNotProxy:
      return g && !u.IsKind(g, mkProxy);
    case enLinkProxyMesh: {
      frObject* mesh = FirstWhole(c, mkPoly);
      return mesh && u.HasLinkProxy(mesh);
    }
    default:
      return FALSE;
  }
}

BOOL Checked(Ctx& c, const Row& r) {
  ModelUnits& u = c.units;
  frObject* g = FirstWhole(c, mkGeometry);
  switch (r.check) {
    case ckLevel:
      return g && u.EditLevel(g) == r.value;
    case ckLevelEdit:
      return g && (u.EditLevel(g) == 2 || u.EditLevel(g) == 3);
    case ckStyle:
      if (!g || u.IsKind(g, mkSubMap)) return FALSE;
      if (u.IsKind(g, mkSprite))
        return (r.value == 1 && u.StyleWord(g) == 0) || (r.value == 3 && u.StyleWord(g) == 1);
      // The flag bits are masked off before comparing. A word of 0x25 gives 5 and checks 40031,
      // whether or not 0x20 is set.
      return static_cast<INT32>(u.StyleWord(g) & 0x1Fu) == r.value;
    case ckStyleFlag:
      return g && (u.StyleWord(g) & static_cast<UINT32>(r.value)) != 0;
    case ckFilter: {
      if (!g) return FALSE;
      // A mesh without a filter is made bilinear, without undo.
      if (u.Filter(g) < 16) u.SetFilter(g, 32);
      // Read again because the line above may just have changed it: a filter of 0 becomes 32, and
      // 40521 shows the check mark.
      return (u.Filter(g) & r.value) != 0;
    }
    case ckCull: {
      frObject* m = FirstWhole(c, mkPolyBase);
      // Compared as a whole and not bit by bit, since the values include 0, which no bit test
      // would match, and -1, which would match any nonzero one.
      return m && u.Culling(m) == r.value;
    }
    case ckMapping: {
      frObject* m = FirstWhole(c, mkPolyBase);
      return m && u.Mapping(m) == r.value;
    }
    case ckConstraints:
      // The model is tested because this row is enabled without one, so the query can get here
      // with a null model. ckCalcIK needs the same test.
      return c.model && !u.ConstraintsOff(c.model);
    case ckCalcIK:
      return c.model && u.CalcIK(c.model);
    default:
      return FALSE;
  }
}

// Any missing link on the way to the service counts as Shift not held, so Preset then applies and
// does not store.
BOOL ShiftHeldNow() {
  BuilderApp* app = BuilderApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  osSupSvc* sup = host ? host->GetOsSup() : nullptr;
  return sup && sup->Ops()->IsShiftDown(sup);
}

// Both pointers are called without a null test, so they must always hold a function.
ModelSwapVertsFn g_swap = SwapVertsCommand::SwapSelection;
BOOL (*g_shift)() = ShiftHeldNow;

}  // namespace model_commands

// Returns a reference, so a caller can put another function in place; SwapVerts reads the pointer
// anew on each call.
ModelSwapVertsFn& ModelSwapVerts() { return model_commands::g_swap; }

BOOL ModelCommandShiftHeld() { return model_commands::g_shift(); }

// Answers TRUE when the command was handled. It does not consult Enabled, so each action has to
// cope with a selection that does not suit it.
BOOL DigiModelDocument::DoCommand(UINT32 command) {
  using namespace model_commands;
  ModelUnits& units = GetModelUnits();
  frSelect* head = model ? units.Selection(model) : nullptr;
  const Row* row = FindRow(command);
  // Undo, Redo and Toggle Undo are the history's, selection or not: the
  // application drops an Undo that no window handled.
  if (model && row && row->run == UndoAction) {
    Ctx c{this, model, head, units};
    return UndoAction(c, *row);
  }
  // A selection list with no entries still goes on, since its head exists; only a missing model or
  // list stops here.
  if (!model || !head) return FALSE;
  if (!row) return ModelExtraCommandRun(this, command, model, head);
  // Such commands, 40002 and 40200 for instance, are in the table only for their menu state.
  if (!row->run) return FALSE;
  Ctx c{this, model, head, units};
  return row->run(c, *row);
}

// Fills in the state and answers TRUE for any command with a row. Where it returns early without a
// model, the caller's values stand, so the caller should set them beforehand.
BOOL DigiModelDocument::QueryCommand(UINT32 command, ModelCommandState* state) {
  using namespace model_commands;
  ModelUnits& units = GetModelUnits();
  const Row* row = FindRow(command);
  if (!row) return ModelExtraQuery(this, command, model, model ? units.Selection(model) : nullptr, state);
  Ctx c{this, model, model ? units.Selection(model) : nullptr, units};
  if (command == 40009 || command == 40010 || command == 40011) {
    UndoHistory* undo = units.History();
    // Redo needs an entry on its own stack. Undo and Toggle Undo share the other test, which also
    // accepts a group that is still open and so not yet on the stack.
    state->enabled =
        undo &&
        ((command == 40011) ? undo->redoStack.head.get() != nullptr
                            : (undo->undoStack.head.get() != nullptr || undo->openGroup.get() != nullptr));
    return TRUE;
  }
  if (!c.model && row->enable != enAlways) return TRUE;
  state->enabled = Enabled(c, *row);
  // The filter check also runs for a disabled item, for the sake of the default filter it may set.
  // The next line then removes any check mark it gave.
  if (state->enabled || row->check == ckFilter) state->checked = Checked(c, *row);
  if (!state->enabled) state->checked = FALSE;
  if (command == 40464) {
    const char* text = "No Poly or Wing Selected";
    if (FirstWhole(c, mkWing))
      text = "Convert Wing To Poly";
    else if (FirstWhole(c, mkPoly))
      text = "Convert Poly To Wing";
    // The size is taken from the field itself, so text has to stay an array; for a pointer, sizeof
    // would give the wrong limit.
    std::snprintf(state->text, sizeof state->text, "%s", text);
  }
  return TRUE;
}
