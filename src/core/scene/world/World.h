// World: the root geometry of a scene. The render view holds one world as
// its model, runs its phases, renders it and sends it the page's and the
// player's text commands; the world loads a package's models into itself,
// removes objects by name, answers a fixed set of verbs, keeps the mouse
// ray of each frame for hit recording and the geometry with the rollover.
#pragma once

#include <cstddef>

#include "core/scene/geometry/GeomHit.h"
#include "core/scene/geometry/Geometry.h"

struct World;
struct KeywordVal;

// The phases the view runs (WorldPhase).
enum WorldPhase : INT32 { wpStart = 0, wpPreUpdate = 1, wpPreRender = 2, wpPostRender = 3, wpStop = 4 };

// The mouse ray of one frame and its hits, nearest first (148 bytes).
struct RayHit {
  BOOL active;
  REAL ray[6];  // a near and a far point, view space
  GeomHit hitRecs[4];
  REAL screenPt[2];
};
static_assert(sizeof(RayHit) == 148);
static_assert(offsetof(RayHit, ray) == 4 && offsetof(RayHit, hitRecs) == 28 &&
              offsetof(RayHit, screenPt) == 140);

// World's 7 operations after Geometry's 106, in slot order.
struct WorldMethods : GeometryMethods {
  void (*DoPhase)(World* self, INT32 phase);
  BOOL (*OnPreEvent)(World* self, INT32 event, EventArgs* args);
  void (*DoLoad)(World* self, Package* pkg, KeywordVal* params);
  void (*DoRemove)(World* self, Package* pkg, KeywordVal* params);
  BOOL (*AssetValid)(World* self, const CHAR* protocol, const CHAR* hostname, const CHAR* fullurl);
  Geometry* (*GetLastRolloverGeom)(World* self);
  void (*SetLastRolloverGeom)(World* self, Geometry* theGeom);
};
constexpr INT32 methNumWorld = 113;
static_assert(sizeof(WorldMethods) == methNumWorld * 8);
SP_SLOT_LIST(WorldMethods, GeometryMethods, DoPhase, OnPreEvent, DoLoad, DoRemove, AssetValid,
             GetLastRolloverGeom, SetLastRolloverGeom);

// The world (252 bytes).
struct World : Geometry {
  ptr32<Geometry> lastRolloverGeom;  // the geometry with the mouse rollover, or null
  ptr32<uArray> hitHandle;           // the ray-hit array (RayHit records), made on first use

  const WorldMethods* Ops() const { return static_cast<const WorldMethods*>(vtbl.get()); }

  // Replaced operations.
  // Mark: Object's, then the ray-hit array is released and forgotten.
  static void Mark(spHandle* self, MarkArgs* args);
  // OnPreload: a raw-data package is converted, the command of parms runs
  // (its continuation is queued on the view) and parms are freed.
  static void OnPreload(spHandle* self, Package* pkg, BOOL success, void* parms, fiFile* stream);
  // DoCommand: the parsed command through OnPreload; one naming a package
  // ("pkg") is dropped, as packages are not fetched for commands here.
  static void DoCommand(Object* self, const CHAR* command);
  static BOOL OnCommand(Object* self, const CHAR* command, Package* pkg, KeywordVal* params, fiFile* stream);
  // Render: the mouse ray of the active view, then the tree inside one sort
  // group of the device.
  static void Render(Geometry* self, RenderArgs* args);
  static BOOL OnRollStart(Geometry* self, INT32 x, INT32 y);
  static BOOL OnRollStop(Geometry* self, INT32 x, INT32 y);

  // Operations in slot order.
  static void DoPhase(World* self, INT32 phase);
  static BOOL OnPreEvent(World* self, INT32 event, EventArgs* args);
  static void DoLoad(World* self, Package* pkg, KeywordVal* params);
  static void DoRemove(World* self, Package* pkg, KeywordVal* params);
  static BOOL AssetValid(World* self, const CHAR* protocol, const CHAR* hostname, const CHAR* fullurl);
  static Geometry* GetLastRolloverGeom(World* self);
  static void SetLastRolloverGeom(World* self, Geometry* theGeom);

  // Non-virtual. GetNthRayHit copies record n (148 zero bytes without the
  // array or such a record); SetRayHit makes record n active with the ray
  // (6 REALs) and the screen point (the next 2) and its hits at the
  // greatest depth; ClearRayHit makes every record inactive.
  static void GetNthRayHit(World* self, INT32 n, RayHit* rayRec);
  static void SetRayHit(World* self, const REAL* ray, INT32 n);
  static void ClearRayHit(World* self);
  // The plain JPEG that arrived in place of a package becomes a material.
  static void ConvertRawData(World* self, Package* pkg, KeywordVal* params, fiFile* stream);
  // The "set" verb: anti-aliasing (with its quality) or outlines on the
  // view's render arguments and render device.
  static void SetCommand(World* self, KeywordVal* params);
  // Frees a command's keyword list: only a live text block of the host's
  // heap (the list of a package's arrival is data a script chose).
  static void FreeCommandList(World* self, void* list);

  // Geometry's table with Mark, OnPreload, DoCommand, OnCommand, Render,
  // OnRollStart and OnRollStop replaced, then World's 7 operations.
  static const WorldMethods* Methods();
};
static_assert(sizeof(World) == 252);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(World, lastRolloverGeom) == 244 && offsetof(World, hitHandle) == 248);
#pragma GCC diagnostic pop

// The first letter of a yes/no value: 1 yes (T, t, Y, y), 0 no (F, f, N,
// n), -1 anything else or none.
INT32 WorldYesNo(const CHAR* value);
// TRUE when the parsed list holds the keyword, with or without a value.
bool WorldHasKeyword(const KeywordVal* list, const CHAR* keyword);

// The player configuration's forms of DoCommand, OnPreload and OnCommand.
// Each answers FALSE when it leaves the world to the body above (a world
// of another host); OnCommand's answer then goes through *result.
struct WorldPlayerCommands {
  BOOL (*DoCommand)(World* self, const CHAR* command);
  BOOL (*OnPreload)(World* self, Package* pkg, BOOL success, void* parms, fiFile* stream);
  BOOL(*OnCommand)
  (World* self, const CHAR* command, Package* pkg, KeywordVal* params, fiFile* stream, BOOL* result);
};
// Installs a set (null: none); answers the previous one.
const WorldPlayerCommands* SetWorldPlayerCommands(const WorldPlayerCommands* ops);

// The descriptor of World ({2EF227C2-11AA-11D2-BA3A-0060081AEDA8}, 252
// bytes, super Geometry), built on first use.
spClass* WorldClass();

// The World operations of an object: its table when it is a World (or of a
// subclass) whose table carries World's slots, else null (any other object,
// and a world whose class is registered without its module).
const WorldMethods* WorldOpsOf(const spHandle* object);
