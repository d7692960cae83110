// The connection a multiuser world talks to: the server, the service, the
// update list of a frame and the shared objects, as C++ interfaces whose
// operations follow the order in which the world calls them. The connection
// itself (protocol, transport, server) is supplied from outside; none is
// built here. Its objects are native, so the world's fields hold them as
// 32-bit handles of MultiuserHandles, checked on every use.
#pragma once

#include "generic/Types.h"

// The kind of shared object the world asks the service for.
constexpr INT32 kMultiuserGeometryKind = 1;
// The argument every "delete itself" call is given.
constexpr INT32 kMultiuserDeleteSelf = 1;
// The size of the buffer an update list writes an entry's name into.
constexpr INT32 kMultiuserNameSize = 256;

// The connection's server object.
class MultiuserServer {
 public:
  virtual void Delete(INT32 how) = 0;

 protected:
  ~MultiuserServer() = default;
};

// One shared object: a published local geometry or the stand-in for a
// remote one. The identifier and the parent identifier are members of this
// base (not words at fixed byte offsets: the object is native and never
// lives in engine data); SetParentID and GetParentID are not replaced.
class MultiuserGeometry {
 public:
  virtual void Delete(INT32 how) = 0;
  virtual void Initialize() = 0;
  virtual void Send() = 0;
  virtual void Withdraw() = 0;
  virtual void SetPosition(const REAL* position) = 0;  // REAL[3]
  virtual void SetPosition(REAL x, REAL y, REAL z) = 0;
  virtual void SetRotation(const REAL* rotation) = 0;  // REAL[9]: XX XY XZ YX YY YZ ZX ZY ZZ
  virtual void SetRotation(REAL xx, REAL xy, REAL xz, REAL yx, REAL yy, REAL yz, REAL zx, REAL zy,
                           REAL zz) = 0;
  virtual void SetName(const CHAR* name) = 0;
  virtual void SetParentID(UINT32 parent) { parentID_ = parent; }
  virtual INT32 GetParentID() { return static_cast<INT32>(parentID_); }

  UINT32 GetID() const { return id_; }

 protected:
  explicit MultiuserGeometry(UINT32 id) : id_(id) {}
  ~MultiuserGeometry() = default;

 private:
  UINT32 id_;
  UINT32 parentID_ = 0;
};

// The update list of one frame: every shared object the connection knows,
// remote and local. What it answers comes from other machines.
class MultiuserUpdateList {
 public:
  virtual INT32 GetCount() = 0;
  virtual UINT32 GetID(INT32 i) = 0;
  virtual UINT32 GetParentID(INT32 i) = 0;
  virtual INT32 Visit(INT32 i) = 0;  // called once per entry read; the answer is not used
  virtual void GetName(INT32 i, CHAR* buffer, INT32 size) = 0;
  virtual void GetPosition(INT32 i, REAL* position) = 0;  // REAL[3]
  virtual void GetRotation(INT32 i, REAL* rotation) = 0;  // REAL[9], rows as SetRotation

 protected:
  ~MultiuserUpdateList() = default;
};

// The connection's service object.
class MultiuserService {
 public:
  virtual void Delete(INT32 how) = 0;
  virtual void Disconnect() = 0;
  virtual MultiuserUpdateList* GetUpdateList() = 0;  // null when there is none this frame
  // A shared object publishing the geometry of that object id, or null.
  virtual MultiuserGeometry* NewLocalObject(INT32 kind, UINT32 objectId) = 0;
  // A shared object standing for the remote object of that identifier, or null.
  virtual MultiuserGeometry* NewRemoteObject(INT32 kind, UINT32 identifier) = 0;

 protected:
  ~MultiuserService() = default;
};

// The table of the connection's objects held by engine data. A handle is
// never 0; one that was removed, never given, or given for another kind of
// object finds nothing.
struct MultiuserHandles {
  static UINT32 Add(MultiuserServer* server);
  static UINT32 Add(MultiuserService* service);
  static UINT32 Add(MultiuserGeometry* shared);
  static MultiuserServer* Server(UINT32 handle);
  static MultiuserService* Service(UINT32 handle);
  static MultiuserGeometry* Shared(UINT32 handle);
  // The handle names nothing from now on.
  static void Remove(UINT32 handle);
  // Handles in use (all kinds).
  static INT32 Count();
};
