// The scripted connection: objects that log each call as
// "<object> <operation> <arguments>" (floats with %g, shared objects named
// "obj<identifier>") and answer from the connection's frames.
#include "support/FakeConnection.h"

#include <cstdio>
#include <cstring>

#include "core/kernel/piCom.h"
#include "core/kernel/spClass.h"
#include "core/scene/world/MultiuserWorld.h"

// Nothing in this class points it at a connection, so whoever makes one assigns it before the
// world connects. FakeWorldConnect reads it anew at each connect.
FakeConnection* FakeConnection::current = nullptr;

namespace {

// Joins n values with single spaces. %g keeps six significant digits, so 0.1f logs as "0.1", and
// two floats that differ only beyond the sixth digit log alike.
std::string FakeReals(const REAL* v, INT32 n) {
  std::string s;
  for (INT32 i = 0; i < n; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%g", i ? " " : "", static_cast<double>(v[i]));
    s += text;
  }
  return s;
}

// Copies the bits instead of converting the number: 0x3F800000 becomes 1.0f, and a frame can carry
// NaN or infinity patterns.
REAL FakeFloat(UINT32 bits) {
  REAL r;
  std::memcpy(&r, &bits, sizeof r);
  return r;
}

UINT32 FakeBits(REAL r) {
  UINT32 bits;
  std::memcpy(&bits, &r, sizeof bits);
  return bits;
}

}  // namespace

// Deletes itself in Delete, so it has to come from new, and the connection has to outlive it.
class FakeServer final : public MultiuserServer {
 public:
  explicit FakeServer(FakeConnection* c) : c_(c) { c_->serverAlive_ = true; }
  void Delete(INT32 how) override {
    c_->log.push_back("server Delete " + std::to_string(how));
    c_->serverAlive_ = false;
    delete this;
  }

 private:
  FakeConnection* c_;
};

// Counts itself in liveShared_ from construction to Delete, which lets a test find shared objects
// the world left undeleted.
class FakeShared final : public MultiuserGeometry {
 public:
  FakeShared(FakeConnection* c, UINT32 id) : MultiuserGeometry(id), c_(c) { ++c_->liveShared_; }
  void Delete(INT32 how) override {
    Log("Delete " + std::to_string(how));
    --c_->liveShared_;
    delete this;
  }
  void Initialize() override { Log("Initialize"); }
  void Send() override { Log("Send"); }
  void Withdraw() override { Log("Withdraw"); }
  // The star marks the pointer overload in the log: "SetPosition* 1 2 3" here, "SetPosition 1 2 3"
  // from the overload taking three values. Rotations follow the same rule.
  void SetPosition(const REAL* p) override { Log("SetPosition* " + FakeReals(p, 3)); }
  void SetPosition(REAL x, REAL y, REAL z) override {
    const REAL p[3] = {x, y, z};
    Log("SetPosition " + FakeReals(p, 3));
  }
  void SetRotation(const REAL* r) override { Log("SetRotation* " + FakeReals(r, 9)); }
  void SetRotation(REAL xx, REAL xy, REAL xz, REAL yx, REAL yy, REAL yz, REAL zx, REAL zy, REAL zz) override {
    const REAL r[9] = {xx, xy, xz, yx, yy, yz, zx, zy, zz};
    Log("SetRotation " + FakeReals(r, 9));
  }
  void SetName(const CHAR* name) override { Log(std::string("SetName ") + name); }
  void SetParentID(UINT32 parent) override {
    Log("SetParentID " + std::to_string(parent));
    // Passed on to the base class as well as logged, unlike the other setters here.
    MultiuserGeometry::SetParentID(parent);
  }

 private:
  void Log(const std::string& what) { c_->log.push_back("obj" + std::to_string(GetID()) + " " + what); }
  FakeConnection* c_;
};

// Points into one of the connection's frames without copying it, so frames must not be changed
// while the world reads a list.
class FakeList final : public MultiuserUpdateList {
 public:
  FakeList(FakeConnection* c, const FakeFrame* frame) : c_(c), frame_(frame) {}
  INT32 GetCount() override {
    c_->log.push_back("list GetCount");
    // An override may exceed the frame: with 2 entries and a count of 5, indices 2 to 4 answer id
    // 0, parent 0, zero vectors and an unterminated name.
    return c_->hasCountOverride ? c_->countOverride : static_cast<INT32>(frame_->size());
  }
  UINT32 GetID(INT32 i) override {
    c_->log.push_back("list GetID " + std::to_string(i));
    return At(i) ? At(i)->id : 0;
  }
  UINT32 GetParentID(INT32 i) override {
    c_->log.push_back("list GetParentID " + std::to_string(i));
    return At(i) ? At(i)->parentId : 0;
  }
  INT32 Visit(INT32 i) override {
    c_->log.push_back("list Visit " + std::to_string(i));
    return 0;
  }
  void GetName(INT32 i, CHAR* buffer, INT32 size) override {
    c_->log.push_back("list GetName " + std::to_string(i));
    std::memset(buffer, 'x', static_cast<size_t>(size));  // whatever the buffer held stays unended
    if (const FakeUpdateEntry* e = At(i)) {
      // A name shorter than the buffer is copied with its terminator; otherwise it fills the
      // buffer and none is written. With size 256, a 255-byte name takes 256 bytes ended by zero,
      // a 256-byte name has no end.
      const size_t n =
          e->name.size() < static_cast<size_t>(size) ? e->name.size() + 1 : static_cast<size_t>(size);
      std::memcpy(buffer, e->name.c_str(), n);
    }
  }
  void GetPosition(INT32 i, REAL* position) override {
    c_->log.push_back("list GetPosition " + std::to_string(i));
    for (INT32 k = 0; k < 3; ++k) position[k] = At(i) ? FakeFloat(At(i)->position[k]) : 0.0f;
  }
  void GetRotation(INT32 i, REAL* rotation) override {
    c_->log.push_back("list GetRotation " + std::to_string(i));
    // An index outside the frame gives nine zeros, not the identity.
    for (INT32 k = 0; k < 9; ++k) rotation[k] = At(i) ? FakeFloat(At(i)->rotation[k]) : 0.0f;
  }

 private:
  const FakeUpdateEntry* At(INT32 i) const {
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    return i >= 0 && static_cast<size_t>(i) < frame_->size() ? &(*frame_)[static_cast<size_t>(i)] : nullptr;
  }
  FakeConnection* c_;
  const FakeFrame* frame_;
};

class FakeService final : public MultiuserService {
 public:
  explicit FakeService(FakeConnection* c) : c_(c) { c_->serviceAlive_ = true; }
  void Delete(INT32 how) override {
    c_->log.push_back("service Delete " + std::to_string(how));
    c_->serviceAlive_ = false;
    delete this;
  }
  void Disconnect() override { c_->log.push_back("service Disconnect"); }
  MultiuserUpdateList* GetUpdateList() override {
    c_->log.push_back("service GetUpdateList");
    if (c_->frames.empty()) return nullptr;
    // With two frames, successive calls play frames 0, 1, 1, 1. played goes on counting past the
    // end, but stays put when there are no frames.
    const size_t at = static_cast<size_t>(c_->played) < c_->frames.size() ? static_cast<size_t>(c_->played)
                                                                          : c_->frames.size() - 1;
    ++c_->played;
    // The one list_ member is refilled on each call, so a pointer from an earlier call now reads
    // the new frame. The list belongs to the service and ends with it.
    list_ = FakeList(c_, &c_->frames[at]);
    return &list_;
  }
  MultiuserGeometry* NewLocalObject(INT32 kind, UINT32 objectId) override {
    c_->log.push_back("service NewLocalObject " + std::to_string(kind) + " " + std::to_string(objectId));
    if (c_->refuseLocal) return nullptr;
    // The new object's identifier comes from nextLocalId, not from objectId, which is just logged.
    // A refused request uses up no identifier: the next success still gets 9001 if none came
    // before.
    return new FakeShared(c_, c_->nextLocalId++);
  }
  MultiuserGeometry* NewRemoteObject(INT32 kind, UINT32 identifier) override {
    c_->log.push_back("service NewRemoteObject " + std::to_string(kind) + " " + std::to_string(identifier));
    if (c_->refuseRemote) return nullptr;
    // The identifier is taken as given, with no check for an object that already has it.
    return new FakeShared(c_, identifier);
  }

 private:
  FakeConnection* c_;
  FakeList list_{nullptr, nullptr};
};

// Leaves rotation at its default, the identity; a test wanting odd float bits writes them into the
// entry afterwards.
FakeUpdateEntry FakeUpdateEntry::At(UINT32 id, UINT32 parentId, const std::string& name, REAL x, REAL y,
                                    REAL z) {
  FakeUpdateEntry e;
  e.id = id;
  e.parentId = parentId;
  e.name = name;
  e.position[0] = FakeBits(x);
  e.position[1] = FakeBits(y);
  e.position[2] = FakeBits(z);
  return e;
}

FakeConnection::FakeConnection() = default;
FakeConnection::~FakeConnection() {
  // A connection that has since been replaced as current leaves its successor in place.
  if (current == this) current = nullptr;
}

std::vector<std::string> FakeConnection::Calls(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

MultiuserServer* FakeConnection::NewServer() { return new FakeServer(this); }
MultiuserService* FakeConnection::NewService() { return new FakeService(this); }

namespace {

void FakeWorldConnect(MultiuserWorld* self) {
  FakeConnection* c = FakeConnection::current;
  if (!c) {
    // With no fake set, the world connects as a plain MultiuserWorld does.
    MultiuserWorld::ConnectToServer(self);
    return;
  }
  c->log.push_back("connect");
  // Both handles are stored before the array calls, which go through the world's method table, so
  // those methods find the server and service in place and overrides in a derived class still run.
  self->pServer = MultiuserHandles::Add(c->NewServer());
  self->pService = MultiuserHandles::Add(c->NewService());
  self->Ops()->PopulateSharedObjArray(self);
  self->Ops()->InitializeSharedObjArray(self);
}

}  // namespace

spClass* FakeMultiuserWorldClass() {
  static spClass* cls = [] {
    // A copy of the table, so replacing ConnectToServer leaves MultiuserWorld's own methods
    // unchanged. The static initialiser runs once, and later calls return the same class.
    MultiuserWorldMethods t = *MultiuserWorld::Methods();
    t.ConnectToServer = FakeWorldConnect;
    spClass* c = spClass::Create(MakeStaticTable(t), "FakeMultiuserWorld", "MultiuserWorld",
                                 sizeof(MultiuserWorld), nullptr);
    c->superClass = MultiuserWorldClass();
    return c;
  }();
  return cls;
}
