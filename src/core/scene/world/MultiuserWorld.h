// MultiuserWorld: a world that shares part of its scene through a connection
// supplied from outside. The geometries under its child "SharedScene" are
// published and their placement sent each frame; the objects others publish
// arrive in an update list and become copies of the like-named geometries
// under "ObjTemplate", placed under their parents and moved as updates come.
#pragma once

#include <cstddef>

#include "core/scene/world/World.h"

struct MultiuserWorld;

// MultiuserWorld's 11 operations after World's 113, in slot order.
struct MultiuserWorldMethods : WorldMethods {
  void (*AllocateSharedArray)(MultiuserWorld* self);
  void (*DeallocateSharedArray)(MultiuserWorld* self);
  void (*PopulateSharedObjArray)(MultiuserWorld* self);
  void (*InitializeSharedObjArray)(MultiuserWorld* self);
  void (*FreeSharedObjArray)(MultiuserWorld* self);
  void (*AppendKemraGeomToSharedObjArray)(MultiuserWorld* self, Geometry* kemraGeom);
  void (*TraverseKemraScene)(MultiuserWorld* self, Geometry* kemraGeom);
  void (*ConnectToServer)(MultiuserWorld* self);
  void (*GetUpdatesFromServer)(MultiuserWorld* self);
  void (*SendUpdatesToServer)(MultiuserWorld* self);
  void (*DisconnectFromServer)(MultiuserWorld* self);
};
constexpr INT32 methNumMultiuserWorld = 124;
static_assert(sizeof(MultiuserWorldMethods) == methNumMultiuserWorld * 8);
SP_SLOT_LIST(MultiuserWorldMethods, WorldMethods, AllocateSharedArray, DeallocateSharedArray,
             PopulateSharedObjArray, InitializeSharedObjArray, FreeSharedObjArray,
             AppendKemraGeomToSharedObjArray, TraverseKemraScene, ConnectToServer, GetUpdatesFromServer,
             SendUpdatesToServer, DisconnectFromServer);

// One element of the shared-object array (20 bytes).
struct MultiuserSharedObj {
  UINT32 sharedObj;          // the connection's shared object (MultiuserHandles), 0 once deleted
  ptr32<Geometry> geometry;  // the published geometry or the remote object's copy
  BOOL local;                // published by this world
  BOOL needsPlacing;         // a new copy not yet attached
  BOOL unseen;               // missing from the latest update list, or being removed
};
static_assert(sizeof(MultiuserSharedObj) == 20);
static_assert(offsetof(MultiuserSharedObj, geometry) == 4 && offsetof(MultiuserSharedObj, local) == 8 &&
              offsetof(MultiuserSharedObj, needsPlacing) == 12 && offsetof(MultiuserSharedObj, unseen) == 16);

// The multiuser world (288 bytes). The last five fields are run-time state
// and never saved.
struct MultiuserWorld : World {
  BOOL connectOnStartup;          // connect when the world starts; TRUE after Init
  strHandle serverName;           // the address of the "connect" command, in the world pool's table
  INT32 port;                     // server port
  INT32 gameID;                   // game number
  UINT32 pServer;                 // the connection's server object (MultiuserHandles), or 0
  UINT32 pService;                // the connection's service object (MultiuserHandles), or 0
  ptr32<uArray> pSharedObjArray;  // MultiuserSharedObj entries, in the world's pool
  ptr32<Geometry> pSharedScene;   // the child named "SharedScene"
  ptr32<Geometry> pObjTemplate;   // the child named "ObjTemplate"

  const MultiuserWorldMethods* Ops() const { return static_cast<const MultiuserWorldMethods*>(vtbl.get()); }

  // Replaced operations.
  static void Init(spHandle* self);
  // A world that goes while connected disconnects first (its connection's
  // objects are deleted) and frees its array; a copy starts with none of
  // the original's run-time state (no connection, array or children found).
  static void Dispose(spHandle* self);
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  static void DoCommand(Object* self, const CHAR* command);
  static BOOL OnCommand(Object* self, const CHAR* command, Package* pkg, KeywordVal* params, fiFile* stream);
  static void DoPhase(World* self, INT32 phase);

  // Operations in slot order.
  static void AllocateSharedArray(MultiuserWorld* self);
  static void DeallocateSharedArray(MultiuserWorld* self);
  static void PopulateSharedObjArray(MultiuserWorld* self);
  static void InitializeSharedObjArray(MultiuserWorld* self);
  static void FreeSharedObjArray(MultiuserWorld* self);
  static void AppendKemraGeomToSharedObjArray(MultiuserWorld* self, Geometry* kemraGeom);
  static void TraverseKemraScene(MultiuserWorld* self, Geometry* kemraGeom);
  static void ConnectToServer(MultiuserWorld* self);
  static void GetUpdatesFromServer(MultiuserWorld* self);
  static void SendUpdatesToServer(MultiuserWorld* self);
  static void DisconnectFromServer(MultiuserWorld* self);

  // The most remote entries the array holds at once (1,000 unless set): an
  // update list naming more new identifiers leaves them waiting until
  // others go. Values below 0 count as 0.
  static void SetRemoteCap(INT32 cap);
  static INT32 RemoteCap();
  // The most entries of one update list that are read.
  static constexpr INT32 kListLimit = 1 << 16;

  // World's table with Init, DoCommand, OnCommand and DoPhase replaced,
  // then the 11 operations above.
  static const MultiuserWorldMethods* Methods();
};
static_assert(sizeof(MultiuserWorld) == 288);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(MultiuserWorld, connectOnStartup) == 252 &&
              offsetof(MultiuserWorld, serverName) == 256 && offsetof(MultiuserWorld, port) == 260 &&
              offsetof(MultiuserWorld, gameID) == 264 && offsetof(MultiuserWorld, pServer) == 268 &&
              offsetof(MultiuserWorld, pService) == 272 && offsetof(MultiuserWorld, pSharedObjArray) == 276 &&
              offsetof(MultiuserWorld, pSharedScene) == 280 && offsetof(MultiuserWorld, pObjTemplate) == 284);
#pragma GCC diagnostic pop

// The descriptor of MultiuserWorld ({B96EEA50-EB18-11D4-B395-00500487CD8F},
// 288 bytes, super World), built on first use.
spClass* MultiuserWorldClass();
