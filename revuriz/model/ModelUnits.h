// ModelUnits: what the model document and its commands ask of the authoring
// units of the model they edit, in one interface: the kind of a unit, the
// numbered messages, the model's selection, the few values the menu shows
// (edit level, style word, filter, culling, mapping) and the units' own
// operations that the commands call by name. The frame's units answer
// through FrameModelUnits; tests install a recording one (SetModelUnits).
#pragma once

#include "generic/Types.h"

struct frObject;
class frSelect;
struct UndoHistory;

// The unit kinds the commands tell apart; a unit is of a kind when its
// class is that class or derives from it, except where marked.
enum ModelUnitKind : INT32 {
  mkUnit = 0,     // any authoring unit (auObject)
  mkGeometry,     // auGeometry
  mkPolyBase,     // auPolyBase
  mkPoly,         // auPoly
  mkWing,         // auWing
  mkGroup,        // auGroup
  mkProxy,        // auProxy
  mkParticle,     // auParticle
  mkSprite,       // auSprite
  mkSubMap,       // auSubMap
  mkCamera,       // dgRnCamera
  mkView,         // dgRnView
  mkViewExactly,  // dgRnView itself
  mkMaqBox,       // auMaqBox
  mkMorph,        // auMorph
  mkBeTask,       // auBeTask
  mkBehavior,     // auBehavior
  mkModel,        // auModel
  mkDigiModel,    // DigiModel
  mkLight,        // auLight
  mkGround,       // auGround
  mkKindCount
};

// The units' operations the commands call (ModelUnits::Run): the unit a,
// a second unit b where one is named, a real value x.
enum ModelUnitOp : INT32 {
  moReduceOne = 0,       // a grades the selected vertices, then removes one
  moPolyTonic,           // duplicate vertices (x), duplicate polygons, outward faces
  moMergePoly,           // a merges b into itself
  moAlignVerts,          // a aligns its selected vertices within x
  moClearSplay,          // a clears its splay
  moLoadVerts,           // a loads external vertices
  moCreateMorph,         // a makes a new target morph
  moUpdateMorph,         // morph a updates its target from its mesh
  moCreateSubMap,        // a makes a sub-map
  moDirectFrontToSplay,  // a maps direct-front to splay
  moTransferST,          // a takes b's texture coordinates within x
  moFitToForm,           // a (snapshot first) fits itself to b within the range +-x
  moRebuildWing,         // wing a (snapshot first) rebuilds its edge data
  moConvertToMaquette,   // a converts itself into a maquette under its parent
  moNormalizeBoneScale,  // a's link proxy normalises a's bone scale
  moRestoreBoneState,    // a restores its bone state
  moPresetStore,         // a and the geometry below it store preset x
  moPresetApply,         // a and the geometry below it apply preset x
  moPolyToWing,          // a new wing under a's parent builds itself from a
  moWingToPoly,          // a new mesh under a's parent builds itself from a
  moMaquetteToBone,      // maquette a becomes bones under mesh b with falloff x
  moSnapshot,            // a records a snapshot of itself for undo
  moOpCount
};

class ModelUnits {
 public:
  virtual ~ModelUnits() = default;

  virtual BOOL IsKind(frObject* unit, INT32 kind) = 0;
  // frObject::HandleMessage.
  virtual INT32 Send(frObject* unit, INT32 message, INT32 kind, INT32 index, void* data) = 0;
  // The model's selection list (its head), or null.
  virtual frSelect* Selection(frObject* model) = 0;
  virtual void ClearSelection(frObject* model) = 0;
  // An entry added to the model's selection.
  virtual void Select(frObject* model, frObject* unit, INT32 kind, INT32 index) = 0;
  // The history every command's undo group goes to.
  virtual UndoHistory* History() = 0;

  // The values the menu shows.
  virtual INT32 EditLevel(frObject* geometry) = 0;
  // Sets the level without undo (selection helpers).
  virtual void SetEditLevel(frObject* geometry, INT32 level) = 0;
  // Bit 0 visible (the engine object is not mdOBJ_INVISIBLE), bit 1 locked
  // (edit level 0).
  virtual INT32 LayerFlags(frObject* geometry) = 0;
  // A mesh's style word; a sprite's style (0 texture, 1 mask).
  virtual UINT32 StyleWord(frObject* geometry) = 0;
  virtual INT32 Filter(frObject* mesh) = 0;
  virtual void SetFilter(frObject* mesh, INT32 flags) = 0;  // no undo
  virtual INT32 Culling(frObject* mesh) = 0;
  virtual INT32 Mapping(frObject* mesh) = 0;
  virtual frObject* Parent(frObject* unit) = 0;
  virtual BOOL HasLinkProxy(frObject* mesh) = 0;
  // The model's flags: IK solving and constraints switched off.
  virtual BOOL CalcIK(frObject* model) = 0;
  virtual void SetCalcIK(frObject* model, BOOL on) = 0;
  virtual BOOL ConstraintsOff(frObject* model) = 0;
  virtual void SetConstraintsOff(frObject* model, BOOL on) = 0;
  // The largest extent of the mesh's bounds (Fit To Form's range).
  virtual REAL SizeValue(frObject* mesh) = 0;

  // The unit operations of ModelUnitOp.
  virtual void Run(INT32 op, frObject* a, frObject* b, REAL x) = 0;
  // Every unit below the model (not the model), depth-first, parents
  // before their children.
  virtual void Below(frObject* model, void (*visit)(frObject* unit, void* context), void* context) = 0;
  // The top byte of the unit's engine object's flags; whether the engine
  // object carries mdOBJ_DIGI_INVISIBLE.
  virtual UINT32 FlagsTopByte(frObject* unit) = 0;
  virtual BOOL DigiInvisible(frObject* unit) = 0;
  // frObject::SendUpdate.
  virtual void Update(frObject* unit, INT32 reason) = 0;
  // The first geometry unit below the model whose engine Geometry's task
  // is the task unit's engine object, or null.
  virtual frObject* GeometryWithTask(frObject* model, frObject* task) = 0;
  // A new unit of the kind put last under the model, its engine object
  // named when a name is given (else the unit made unique in name), its
  // insertion recorded in the open undo group; null when none was made.
  virtual frObject* NewUnitLast(frObject* model, INT32 kind, const CHAR* engineName) {
    (void)model, (void)kind, (void)engineName;
    return nullptr;
  }
  // The exact class of the unit, as a word to compare (0: none).
  virtual UINT32 ClassWord(frObject* unit) = 0;
};

// The installed units (the frame's unless a test installed its own).
ModelUnits& GetModelUnits();
// Installs units (null: the frame's again); answers the previous ones.
ModelUnits* SetModelUnits(ModelUnits* units);
