// A scripted connection for multiuser worlds: each update list it hands out
// is the next of its frames (entries with raw name bytes and raw float
// bits, as another machine could send them), and every call the world
// makes on its server, service, update lists and shared objects is logged
// in order. FakeMultiuserWorldClass is a multiuser world whose
// ConnectToServer installs the current fake connection, then fills and
// initialises the shared-object array.
#pragma once

#include <string>
#include <vector>

#include "core/scene/world/MultiuserConnection.h"

struct spClass;

// One entry of an update list.
struct FakeUpdateEntry {
  UINT32 id = 0;
  UINT32 parentId = 0;
  std::string name;         // raw bytes, the first 256 written; no terminator is added at 256
  UINT32 position[3] = {};  // float bits
  UINT32 rotation[9] = {0x3F800000, 0, 0, 0, 0x3F800000, 0, 0, 0, 0x3F800000};  // identity

  // An entry at (x, y, z) with the identity rotation.
  static FakeUpdateEntry At(UINT32 id, UINT32 parentId, const std::string& name, REAL x = 0, REAL y = 0,
                            REAL z = 0);
};
typedef std::vector<FakeUpdateEntry> FakeFrame;

class FakeConnection {
 public:
  FakeConnection();
  ~FakeConnection();
  FakeConnection(const FakeConnection&) = delete;
  FakeConnection& operator=(const FakeConnection&) = delete;

  // The frames the update lists play, in order; once they are played the
  // last one is played again. No frames: no update list.
  std::vector<FakeFrame> frames;
  INT32 played = 0;               // update lists handed out
  bool hasCountOverride = false;  // the list answers countOverride as its count
  INT32 countOverride = 0;
  bool refuseRemote = false;     // NewRemoteObject answers null
  bool refuseLocal = false;      // NewLocalObject answers null
  UINT32 nextLocalId = 9001;     // the identifier of the next local shared object
  std::vector<std::string> log;  // every call, in order

  // The calls that begin with prefix, in order.
  std::vector<std::string> Calls(const std::string& prefix) const;
  // Shared objects made and not deleted yet; server and service alive.
  INT32 LiveShared() const { return liveShared_; }
  bool ServerAlive() const { return serverAlive_; }
  bool ServiceAlive() const { return serviceAlive_; }

  // A new server and service (each connect makes a pair).
  MultiuserServer* NewServer();
  MultiuserService* NewService();

  // The connection the fake world's ConnectToServer installs, or null.
  static FakeConnection* current;

 private:
  friend class FakeServer;
  friend class FakeService;
  friend class FakeShared;
  friend class FakeList;
  INT32 liveShared_ = 0;
  bool serverAlive_ = false;
  bool serviceAlive_ = false;
};

// "FakeMultiuserWorld": MultiuserWorld with ConnectToServer installing
// FakeConnection::current (when set) and then PopulateSharedObjArray and
// InitializeSharedObjArray.
spClass* FakeMultiuserWorldClass();
