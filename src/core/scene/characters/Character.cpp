// Characters: the geometry class Character and the routines it shares with
// CharacterTask (behaviour playback and fallback to "Idle", commands, the
// drawing commands of a device map, clicks and the trackball drag).
#include "core/scene/characters/Character.h"

#include <cmath>
#include <cstring>

#include "core/files/Package.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassIds.h"
#include "core/kernel/spInstance.h"
#include "core/net/InetStream.h"
#include "core/net/inet.h"
#include "core/render/cvRender.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/scene/behaviors/KvalContinue.h"
#include "core/scene/characters/JointLimits.h"
#include "core/scene/meshes/Material.h"
#include "core/text/scKeywords.h"
#include "core/text/spString.h"
#include "core/texture/rnTexMap.h"
#include "script/scModel.h"
#include "script/scModules.h"

namespace {

// Transition times, seconds: into "Idle" from another behaviour, of a
// "play" command without "transition", and into "Click".
constexpr REAL kCharacterIdleTransition = 0.45f;
constexpr REAL kCharacterPlayTransition = 0.3f;
constexpr REAL kCharacterClickTransition = 0.3f;
// Below this trackball radius the sphere points are all the centre: the
// drag would divide by zero.
constexpr REAL kCharacterMinRadius = 0.00001f;

spInstance* CharacterHost(Geometry* geom) { return spHandle::GetSpInstance(geom); }

cvRender* CharacterView(Geometry* geom) {
  spInstance* host = CharacterHost(geom);
  return host ? host->GetView() : nullptr;
}

REAL CharacterFrameTime(cvRender* view) { return view ? view->vTime.relT : 0.0f; }

// The model service's FindStrBehavior. The service takes texts only from
// engine memory (as scripts pass them), so a name is handed over from a
// copy on the engine stack.
Behavior* CharacterFindStr(Geometry* geom, Pool* pool, const CHAR* name) {
  spInstance* host = CharacterHost(geom);
  scModel* model = host ? host->GetModelSvc() : nullptr;
  if (!model || !name) return nullptr;
  CHAR copy[256];
  const size_t length = std::strlen(name);
  if (length < sizeof copy) {
    std::memcpy(copy, name, length + 1);
    name = copy;
  }
  return model->Ops()->FindStrBehavior(model, geom, pool, name);
}

// The stream a command came with, when it is a stream object a behaviour
// can play from; any other stream plays nothing.
InetStream* CharacterStreamOf(Geometry* geom, fiFile* stream) {
  auto* object = reinterpret_cast<spHandle*>(stream);
  if (!object || !scIsEngineObject(CharacterHost(geom), object) || !object->IsA(InetStreamClass()))
    return nullptr;
  return reinterpret_cast<InetStream*>(object);
}

// geom's bounds invalidated in the view's device.
void CharacterInval(Geometry* geom, cvRender* view) {
  if (view) geom->Ops()->Inval(geom, &view->lastViewMat, view->render);
}

// Attaches beh for geom alone (its children keep their own behaviours).
void CharacterAttach(Geometry* geom, Behavior* beh, REAL startTime, REAL transition, BOOL heading,
                     InetStream* stream) {
  const GeometryMethods* ops = geom->Ops();
  ops->SetHeading(geom, heading);
  geom->SetGeomFlag(mdGEOM_LOCK_BEHAVIOR);
  ops->HAttachBehavior(geom, beh, startTime, transition, TRUE, stream);
}

// Fires the page event of prefix followed by geom's name through the URL
// service, when the host has one.
void CharacterPageEvent(Geometry* geom, const CHAR* prefix) {
  spInstance* host = CharacterHost(geom);
  inet* url = host ? host->GetInet() : nullptr;
  if (!url) return;
  CHAR name[kIdentSize] = {};
  geom->Ops()->GetName(geom, name);
  name[kIdentSize - 1] = 0;
  CHAR text[16 + kIdentSize];
  std::strcpy(text, prefix);
  std::strcat(text, name);
  url->Ops()->FireEvent(url, text);
}

// The view-relative point of a window point.
void CharacterViewPoint(cvRender* view, INT32 x, INT32 y, INT32 p[2]) {
  p[0] = static_cast<INT32>(static_cast<UINT32>(x) - static_cast<UINT32>(view ? view->displayBounds[0] : 0));
  p[1] = static_cast<INT32>(static_cast<UINT32>(y) - static_cast<UINT32>(view ? view->displayBounds[1] : 0));
}

REAL CharacterRowLength(const fxMat4& m) { return std::sqrt(m.mXX * m.mXX + m.mXY * m.mXY + m.mXZ * m.mXZ); }

// The transition of a "play" command: the value of "transition" as a
// decimal number, 0.3 without one; negative values, and values that are no
// finite number (a NaN would reach the saved matrix), give 0.
REAL CharacterTransition(spInstance* host, KeywordVal* params) {
  const CHAR* text = KvalFind(host, params, "transition");
  if (!text) return kCharacterPlayTransition;
  const REAL t = DoubleToReal(StrToDoubleC(text));
  return std::isfinite(t) && t > 0.0f ? t : 0.0f;
}

// Whether an ancestor of geom still plays a behaviour from pool.
bool CharacterAncestorPlaysFrom(Geometry* geom, Pool* pool) {
  for (Object* a = geom->hParent; a; a = a->hParent) {
    if (!IsGeometry(a)) continue;
    BeState* state = static_cast<Geometry*>(a)->hBehaveState;
    BeXform* x = state ? state->hXform.get() : nullptr;
    if (x && PoolOf(x) == pool) return true;
  }
  return false;
}

// The drawing commands of a device map, matched without regard to case.
enum CharacterDrawOp : INT32 {
  kCharacterTextFont,
  kCharacterTextFontByName,
  kCharacterTextString,
  kCharacterMoveTo,
  kCharacterLineTo,
  kCharacterForeColor,
  kCharacterBackColor,
  kCharacterDrawMode,
  kCharacterTextLimit,
  kCharacterFrameRect,
  kCharacterPaintRect,
  kCharacterEraseRect,
  kCharacterCopyToAlpha,
};
struct CharacterDrawCommand {
  const CHAR* name;
  CharacterDrawOp op;
  bool setsUpdate;  // the map's txFlags get txUpdate
};
// clang-format off
const CharacterDrawCommand kCharacterDrawCommands[] = {
    // command          operation                 txUpdate
    {"textfont",        kCharacterTextFont,       false},
    {"textfontbyname",  kCharacterTextFontByName, false},
    {"textstring",      kCharacterTextString,     true},
    {"moveto",          kCharacterMoveTo,         false},
    {"lineto",          kCharacterLineTo,         true},
    {"forecolor",       kCharacterForeColor,      false},
    {"backcolor",       kCharacterBackColor,      false},
    {"drawmode",        kCharacterDrawMode,       false},
    {"textlimit",       kCharacterTextLimit,      true},
    {"framerect",       kCharacterFrameRect,      true},
    {"paintrect",       kCharacterPaintRect,      true},
    {"eraserect",       kCharacterEraseRect,      true},
    {"copytoalpha",     kCharacterCopyToAlpha,    false},
};
// clang-format on

// A colour from the keywords "red", "green" and "blue" (the low byte of
// each integer). The command has no alpha: it is 0.
ctColor CharacterColor(spInstance* host, KeywordVal* params) {
  return {static_cast<UINT8>(KvalFindInt(host, params, "red", 0)),
          static_cast<UINT8>(KvalFindInt(host, params, "green", 0)),
          static_cast<UINT8>(KvalFindInt(host, params, "blue", 0)), 0};
}

void CharacterBounds(spInstance* host, KeywordVal* params, INT32 bounds[4]) {
  bounds[0] = KvalFindInt(host, params, "left", 0);
  bounds[1] = KvalFindInt(host, params, "top", 0);
  bounds[2] = KvalFindInt(host, params, "right", 0);
  bounds[3] = KvalFindInt(host, params, "bottom", 0);
}

// Runs one drawing command on a device map; FALSE when it cannot run.
bool CharacterDraw(rnTexMap* map, const CharacterDrawCommand& c, spInstance* host, KeywordVal* params) {
  const rnTexMapMethods* ops = map->Ops();
  INT32 bounds[4];
  switch (c.op) {
    case kCharacterTextFont:
      ops->TextFont(map, static_cast<UINT32>(KvalFindInt(host, params, "font", 0)),
                    static_cast<UINT32>(KvalFindInt(host, params, "face", 0)),
                    KvalFindInt(host, params, "points", 12));
      break;
    case kCharacterTextFontByName: {
      const CHAR* font = KvalFind(host, params, "font");
      ops->TextFontByName(map, font ? font : "", static_cast<UINT32>(KvalFindInt(host, params, "face", 0)),
                          KvalFindInt(host, params, "points", 12));
      break;
    }
    case kCharacterTextString: {
      const CHAR* text = KvalFind(host, params, "text");
      ops->TextString(map, text ? text : "");
      break;
    }
    case kCharacterMoveTo:
      ops->MoveTo(map, KvalFindInt(host, params, "x", 0), KvalFindInt(host, params, "y", 0));
      break;
    case kCharacterLineTo:
      ops->LineTo(map, KvalFindInt(host, params, "x", 0), KvalFindInt(host, params, "y", 0));
      break;
    case kCharacterForeColor:
    case kCharacterBackColor: {
      const ctColor color = CharacterColor(host, params);
      ctColor old{};
      (c.op == kCharacterForeColor ? ops->ForeColor : ops->BackColor)(map, &color, &old);
      break;
    }
    case kCharacterDrawMode:
      ops->DrawMode(map, KvalFindInt(host, params, "mode", 0));
      break;
    case kCharacterTextLimit: {
      // The map shortens the text in place, inside the command's record.
      CHAR* text = KvalFind(host, params, "text");
      if (!text) return false;
      const INT32 length = static_cast<INT32>(std::strlen(text));
      ops->TextLimit(map, KvalFindInt(host, params, "width", length), text);
      break;
    }
    case kCharacterFrameRect:
      CharacterBounds(host, params, bounds);
      ops->FrameRect(map, bounds);
      break;
    case kCharacterPaintRect: {
      CharacterBounds(host, params, bounds);
      const ctColor color = CharacterColor(host, params);
      ops->PaintRect(map, bounds, &color);
      break;
    }
    case kCharacterEraseRect:
      CharacterBounds(host, params, bounds);
      ops->EraseRect(map, bounds);
      break;
    case kCharacterCopyToAlpha: {
      CharacterBounds(host, params, bounds);
      const ctColor white{255, 255, 255, 0};
      const INT32 at[2] = {bounds[0], bounds[1]};
      ops->DoPixelOp(map, txClearAlpha, map, &white, bounds, at);
      ops->DoPixelOp(map, txRGBtoAlpha, map, &white, bounds, at);
      break;
    }
  }
  if (c.setsUpdate) map->SetFlags(map->Flags() | txUpdate);
  return true;
}

CharacterDragState g_characterDrag = {{0, 0}, 0.0f};

}  // namespace

CharacterDragState& CharacterDrag() { return g_characterDrag; }

// --- Replaced operations ----------------------------------------------------

void Character::OnAttach(Object* self) {
  auto* geom = static_cast<Geometry*>(self);
  if (cvRender* view = CharacterView(geom)) view->Ops()->SetFocus(view, geom);
  geom->Ops()->SetHeading(geom, TRUE);
  PolyEx::Methods()->OnAttach(self);
}

void Character::OnDetach(Object* self) {
  auto* geom = static_cast<Geometry*>(self);
  cvRender* view = CharacterView(geom);
  if (view && view->focusObject.get() == geom) view->Ops()->SetFocus(view, nullptr);
  PolyEx::Methods()->OnDetach(self);
}

BOOL Character::OnUpdate(Object* self) {
  PolyEx::Methods()->OnUpdate(self);
  UpdateBehavior(static_cast<Geometry*>(self), 0);
  return TRUE;
}

BOOL Character::OnCommand(Object* self, const CHAR* command, Package* package, KeywordVal* keyVals,
                          fiFile* stream) {
  if (command && CompareNoCase(command, "play") == 0)
    return PolyEx::Methods()->OnCommand(self, command, package, keyVals, stream);
  return RunCommand(static_cast<Geometry*>(self), command, package, keyVals, stream);
}

BOOL Character::DoPlay(Geometry* self, Package* pkg, KeywordVal* params, fiFile* stream) {
  return RunCommand(self, "play", pkg, params, stream);
}

BOOL Character::OnClick(Geometry* self, INT32 x, INT32 y, BOOL* capture) {
  if (PolyEx::Methods()->OnClick(self, x, y, capture)) return TRUE;
  return HandleClick(self, x, y, capture);
}

BOOL Character::OnUnClick(Geometry* self, INT32 x, INT32 y) {
  if (PolyEx::Methods()->OnUnClick(self, x, y)) return TRUE;
  return HandleUnClick(self, x, y);
}

BOOL Character::OnDblClick(Geometry* self, INT32 x, INT32 y) {
  if (PolyEx::Methods()->OnDblClick(self, x, y)) return TRUE;
  return HandleDblClick(self, x, y);
}

BOOL Character::OnDrag(Geometry* self, INT32 x, INT32 y) {
  if (PolyEx::Methods()->OnDrag(self, x, y)) return TRUE;
  return HandleDrag(self, x, y);
}

// Scripts call this slot with any word as the name: the service proves it
// a text of engine memory (else 17) before reading it.
Behavior* Character::FindBehavior(Character* self, Pool* pool, const CHAR* bename) {
  spInstance* host = CharacterHost(self);
  scModel* model = host ? host->GetModelSvc() : nullptr;
  return model ? model->Ops()->FindStrBehavior(model, self, pool, bename) : nullptr;
}

// --- Shared routines --------------------------------------------------------

BOOL Character::UpdateBehavior(Geometry* geom, spObjRef idleRef) {
  if (!geom) return FALSE;
  const GeometryMethods* ops = geom->Ops();
  cvRender* view = CharacterView(geom);
  const REAL t = CharacterFrameTime(view);

  Behavior* cur = ops->GetBehavior(geom, nullptr);
  if (cur) {
    CharacterInval(geom, view);
    const BOOL ended = ops->HSetBehaveParm(geom, t);
    CharacterInval(geom, view);
    if (!ended) return TRUE;
  }
  if (KvalContinue(CharacterHost(geom), geom, nullptr)) return TRUE;

  Behavior* next = nullptr;
  if (idleRef) {
    spObjRefTable* table = ObjRefTableOfPool(PoolOf(geom));
    spHandle* found = table ? table->Ops()->GetRefObjEx(table, idleRef, geom) : nullptr;
    if (found && found->IsA(BehaviorClass())) next = reinterpret_cast<Behavior*>(found);
  } else {
    next = CharacterFindStr(geom, PoolOf(geom), "Idle");
  }
  REAL transition = 0.0f;
  if (cur && cur != next) {
    ops->HStopBehavior(geom);
    transition = kCharacterIdleTransition;
  }
  // Taken before the attach: a finished behaviour is let go by it.
  Pool* curPool = cur ? PoolOf(cur) : nullptr;
  Package* curPackage = cur ? cur->vtbl->GetPackage(cur) : nullptr;
  CharacterAttach(geom, next, t, transition, TRUE, nullptr);

  // The finished behaviour's package is unloaded once nothing plays from it.
  if (!curPool || curPool == PoolOf(geom) || (next && PoolOf(next) == curPool)) return TRUE;
  if (CharacterAncestorPlaysFrom(geom, curPool)) return TRUE;
  if (curPackage) curPackage->Ops()->UnloadChunk(curPackage);
  return TRUE;
}

BOOL Character::RunCommand(Geometry* geom, const CHAR* cmd, Package* pkg, KeywordVal* params,
                           fiFile* stream) {
  if (!geom || !cmd) return FALSE;
  if (cmd[0] == ';') {
    BeState* state = geom->hBehaveState;
    if (!state) return FALSE;
    state->Ops()->AppendCommand(state, params);
    return TRUE;
  }
  if (CompareNoCase(cmd, "play") != 0) return RunDrawCommand(geom, cmd, pkg, params, stream);

  spInstance* host = CharacterHost(geom);
  const CHAR* name = KvalFind(host, params, "behave");
  if (!name) return TRUE;
  const REAL transition = CharacterTransition(host, params);
  const CHAR* heading = KvalFind(host, params, "heading");
  const BOOL keepHeading = heading && (heading[0] == 'N' || heading[0] == 'n') ? FALSE : TRUE;
  Pool* pool = pkg ? pkg->pool.get() : PoolOf(geom);
  Behavior* beh = CharacterFindStr(geom, pool, name);
  if (!beh) return TRUE;

  const GeometryMethods* ops = geom->Ops();
  if (beh != ops->GetBehavior(geom, nullptr)) ops->HStopBehavior(geom);
  CharacterAttach(geom, beh, CharacterFrameTime(CharacterView(geom)), transition, keepHeading,
                  CharacterStreamOf(geom, stream));
  if (BeState* state = geom->hBehaveState) state->Ops()->SetCommand(state, params);
  return TRUE;
}

BOOL Character::RunDrawCommand(Geometry* geom, const CHAR* cmd, Package*, KeywordVal* params, fiFile*) {
  if (!geom || !cmd) return FALSE;
  Material* material = geom->Ops()->GetMaterial(geom);
  if (!material || !HasObjectOperations(material)) return FALSE;
  rnTexMap* map = material->Ops()->GetNthMap(material, geom->textureIndex);
  if (!map) return FALSE;
  if (!map->HasDevice()) {
    if (CompareNoCase(cmd, "createdevice") != 0) return FALSE;
    map->Ops()->CreateDevice(map);
    return TRUE;
  }
  for (const CharacterDrawCommand& c : kCharacterDrawCommands)
    if (CompareNoCase(cmd, c.name) == 0)
      return CharacterDraw(map, c, CharacterHost(geom), params) ? TRUE : FALSE;
  return FALSE;
}

BOOL Character::HandleClick(Geometry* geom, INT32 x, INT32 y, BOOL* capture) {
  if (!geom) return FALSE;
  CharacterPageEvent(geom, "Click ");
  cvRender* view = CharacterView(geom);
  INT32 p[2];
  CharacterViewPoint(view, x, y, p);

  const GeometryMethods* ops = geom->Ops();
  if (Behavior* beh = CharacterFindStr(geom, PoolOf(geom), "Click")) {
    if (beh != ops->GetBehavior(geom, nullptr)) ops->HStopBehavior(geom);
    if (capture) *capture = FALSE;
    CharacterAttach(geom, beh, CharacterFrameTime(view), kCharacterClickTransition, TRUE, nullptr);
    return TRUE;
  }

  // A trackball drag: the view-scaled bounding radius, narrowed to the
  // distance from the character's centre to the point the mouse ray hit
  // (but never below an eighth of it).
  const fxMat4& viewMat = view ? view->lastViewMat : fxIdentityMat4;
  REAL radius = CharacterRowLength(viewMat) * geom->absRadius;
  Object* root = ops->Root(geom);
  if (root && WorldOpsOf(root)) {
    RayHit hit;
    World::GetNthRayHit(static_cast<World*>(root), 0, &hit);
    fxVect3 c;
    fxVect3Transform(viewMat, geom->absMat.Row(3), c);
    const REAL* h = hit.hitRecs[0].hitPos;
    const REAL dx = c[0] - h[0], dy = c[1] - h[1], dz = c[2] - h[2];
    REAL d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d < radius * 0.125f) d = radius * 0.125f;
    if (d > radius) d = radius;
    radius = d;
  }
  g_characterDrag.start[0] = p[0];
  g_characterDrag.start[1] = p[1];
  g_characterDrag.radius = radius;
  if (view) view->SetCapture(geom);
  if (capture) *capture = TRUE;
  return TRUE;
}

BOOL Character::HandleDrag(Geometry* geom, INT32 x, INT32 y) {
  if (!geom) return FALSE;
  cvRender* view = CharacterView(geom);
  INT32 p[2];
  CharacterViewPoint(view, x, y, p);
  rnRender* device = view ? view->render.get() : nullptr;
  // A radius of (nearly) nothing, or one that is no number, turns nothing:
  // every sphere point would be the centre.
  if (!device || !(g_characterDrag.radius >= kCharacterMinRadius)) return TRUE;
  const GeometryMethods* ops = geom->Ops();
  CharacterInval(geom, view);
  fxMat4 delta;
  ops->VirtualTrackball(geom, device, &view->lastViewMat, g_characterDrag.start, p, g_characterDrag.radius,
                        &delta);
  if (JointMatrixFinite(delta)) ops->PreTransform(geom, &delta);
  g_characterDrag.start[0] = p[0];
  g_characterDrag.start[1] = p[1];
  CharacterInval(geom, view);
  return TRUE;
}

BOOL Character::HandleUnClick(Geometry* geom, INT32, INT32) {
  if (!geom) return FALSE;
  CharacterPageEvent(geom, "Unclick ");
  return TRUE;
}

BOOL Character::HandleDblClick(Geometry* geom, INT32, INT32) {
  if (!geom) return FALSE;
  CharacterPageEvent(geom, "Dblclick ");
  return TRUE;
}

// --- Class -------------------------------------------------------------------

const CharacterMethods* Character::Methods() {
  static const CharacterMethods* table = [] {
    CharacterMethods t{};
    static_cast<PolyMethods&>(t) = *PolyEx::Methods();
    t.OnAttach = OnAttach;
    t.OnDetach = OnDetach;
    t.OnUpdate = OnUpdate;
    t.OnCommand = OnCommand;
    t.DoPlay = DoPlay;
    t.OnClick = OnClick;
    t.OnUnClick = OnUnClick;
    t.OnDblClick = OnDblClick;
    t.OnDrag = OnDrag;
    t.FindBehavior = FindBehavior;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* CharacterClass() {
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Character::Methods()), "Character", "PolyEx",
                               sizeof(Character), &CLSID_Character);
    return self;
  }();
  return cls;
}
