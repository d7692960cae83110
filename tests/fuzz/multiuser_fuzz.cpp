// libFuzzer target for the update lists of a multiuser world: the bytes
// become frames of update entries that the scripted connection plays to a
// world with a small "SharedScene" and "ObjTemplate". After each frame the
// tree has no cycle, each remote copy is attached once, the remote entries
// stay within the cap and the live blocks stay bounded; after the stop the
// heap holds the blocks it held before the start and no connection object
// is left. Seeds (tests/data/fuzz/multiuser): the scripted frames of the
// multiuser world tests.
//
// Input: frames until the bytes end. A frame is a header byte (bit 7: a
// "connect" command first; bit 6: the list answers a negative count; bits
// 0-4: the number of entries), then per entry: the identifier (1 + b % 12,
// so they collide), the parent identifier (b % 14: 0 the world, 13 names
// no entry), the name (b < 0xF0: one of the template's names or others;
// else raw bytes: 256 of them with no terminator when b is odd, else a
// length byte and that many), and a flags byte (bit 0: 12 bytes of raw
// position follow, bit 1: 36 bytes of raw rotation; else 0 0 0 and the
// identity). Missing bytes read as 0.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/objects/spObjRefTable.h"
#include "core/scene/world/MultiuserConnection.h"
#include "core/scene/world/MultiuserWorld.h"
#include "core/text/scKeywords.h"
#include "support/FakeConnection.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"

namespace {

constexpr INT32 kMuFuzzCap = 16;
constexpr INT32 kMuFuzzMaxEntries = 31;
const char* const kMuFuzzNames[] = {"a", "b", "c", "Boat", "ObjTemplate", "SharedScene", "s1", ""};

struct MuFuzzScene {
  Pool* pool = nullptr;
  MultiuserWorld* world = nullptr;
};

Object* MuFuzzNew(Pool* pool, spClass* cls, const char* name, Object* parent) {
  auto* o = static_cast<Object*>(cls->vtbl->New(cls, pool));
  o->Ops()->SetName(o, name);
  if (parent) {
    if (Object* first = parent->hChild)
      o->Ops()->Append(o, first->Ops()->Tail(first));
    else
      o->Ops()->Attach(o, parent);
  }
  return o;
}

// World > SharedScene > s1 > s2, ObjTemplate > a (hidden) > b, c.
MuFuzzScene& TheMuFuzzScene() {
  static MuFuzzScene* s = [] {
    auto* made = new MuFuzzScene;
    spInstance* host = TheFuzzEngine("multiuser", ".bin").host;
    mmSys* mm = host->GetMmSys();
    made->pool = mm->vtbl->NewPool(mm);
    made->world =
        static_cast<MultiuserWorld*>(MuFuzzNew(made->pool, FakeMultiuserWorldClass(), "World", nullptr));
    Object* shared = MuFuzzNew(made->pool, GeometryClass(), "SharedScene", made->world);
    MuFuzzNew(made->pool, GeometryClass(), "s2", MuFuzzNew(made->pool, GeometryClass(), "s1", shared));
    Object* tmpl = MuFuzzNew(made->pool, GeometryClass(), "ObjTemplate", made->world);
    Object* a = MuFuzzNew(made->pool, GeometryClass(), "a", tmpl);
    a->SetFlag(mdOBJ_INVISIBLE);
    MuFuzzNew(made->pool, GeometryClass(), "b", a);
    MuFuzzNew(made->pool, GeometryClass(), "c", tmpl);
    MultiuserWorld::SetRemoteCap(kMuFuzzCap);
    return made;
  }();
  return *s;
}

class MuFuzzBytes {
 public:
  MuFuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  UINT32 Word() {
    UINT32 w = 0;
    for (int i = 0; i < 4; ++i) w |= static_cast<UINT32>(Byte()) << (8 * i);
    return w;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct MuFuzzFrame {
  bool reconnect = false;
  bool negativeCount = false;
  FakeFrame entries;
};

std::vector<MuFuzzFrame> MuFuzzParse(const uint8_t* data, size_t size) {
  MuFuzzBytes in(data, size);
  std::vector<MuFuzzFrame> frames;
  while (in.More() && frames.size() < 64) {
    const uint8_t header = in.Byte();
    MuFuzzFrame f;
    f.reconnect = header & 0x80;
    f.negativeCount = header & 0x40;
    const INT32 n = header & kMuFuzzMaxEntries;
    for (INT32 i = 0; i < n; ++i) {
      FakeUpdateEntry e;
      e.id = 1 + in.Byte() % 12;
      e.parentId = in.Byte() % 14;
      const uint8_t s = in.Byte();
      if (s < 0xF0) {
        e.name = kMuFuzzNames[s % (sizeof kMuFuzzNames / sizeof kMuFuzzNames[0])];
      } else {
        const size_t length = (s & 1) ? 256 : in.Byte();
        for (size_t k = 0; k < length; ++k) e.name.push_back(static_cast<char>(in.Byte() | 1));
      }
      const uint8_t flags = in.Byte();
      if (flags & 1)
        for (UINT32& w : e.position) w = in.Word();
      if (flags & 2)
        for (UINT32& w : e.rotation) w = in.Word();
      f.entries.push_back(e);
    }
    frames.push_back(std::move(f));
  }
  return frames;
}

// The checks after a frame.
void MuFuzzCheckFrame(MultiuserWorld* world, INT32 blocksBefore, mmSys* mm) {
  uArray* array = world->pSharedObjArray;
  FuzzCheck(array != nullptr, "array");
  const INT32 n = array->GetNumElements();
  INT32 remote = 0;
  std::vector<Geometry*> seen;
  for (INT32 i = 0; i < n; ++i) {
    auto* e = static_cast<MultiuserSharedObj*>(array->Ops()->GetElemPtr(array, i));
    FuzzCheck(e->geometry != nullptr, "entry has a geometry");
    FuzzCheck(!e->needsPlacing, "every copy placed");
    for (Geometry* g : seen) FuzzCheck(g != e->geometry.get(), "one entry per geometry");
    seen.push_back(e->geometry);
    // Up the parents to the world in a bounded number of steps: no cycle.
    Object* o = e->geometry;
    INT32 steps = 0;
    while (o && o != world && steps < 10000) {
      o = o->GetParent();
      ++steps;
    }
    FuzzCheck(o == world, "every entry's geometry is in the world's tree");
    if (e->local) continue;
    ++remote;
    Object* parent = e->geometry->GetParent();
    INT32 listed = 0;
    for (Object* c = parent->GetChild(); c; c = c->GetNext()) listed += c == e->geometry.get() ? 1 : 0;
    FuzzCheck(listed == 1, "a remote copy is attached once");
  }
  FuzzCheck(remote <= kMuFuzzCap, "remote entries within the cap");
  FuzzCheck(LiveBlocks(mm) <= blocksBefore + 16 * kMuFuzzCap + 64, "live blocks bounded");
}

void MuFuzzOne(const uint8_t* data, size_t size) {
  MuFuzzScene& scene = TheMuFuzzScene();
  spInstance* host = TheFuzzEngine("multiuser", ".bin").host;
  mmSys* mm = host->GetMmSys();
  MultiuserWorld* world = scene.world;
  const std::vector<MuFuzzFrame> frames = MuFuzzParse(data, size);
  FakeConnection conn;
  FakeConnection::current = &conn;
  for (const MuFuzzFrame& f : frames) conn.frames.push_back(f.entries);
  const INT32 before = LiveBlocks(mm);
  world->Ops()->DoPhase(world, wpStart);
  for (const MuFuzzFrame& f : frames) {
    if (f.reconnect) {
      KeywordVal* params = KvalParse(scene.pool, "connect ipaddr=h");
      world->Ops()->OnCommand(world, "connect", nullptr, params, nullptr);
      if (params) scene.pool->vtbl->ReleaseBlock(scene.pool, params);
    }
    conn.hasCountOverride = f.negativeCount;
    conn.countOverride = -1;
    world->Ops()->DoPhase(world, wpPreUpdate);
    world->Ops()->DoPhase(world, wpPreRender);
    MuFuzzCheckFrame(world, before, mm);
    conn.log.clear();
  }
  world->Ops()->DoPhase(world, wpStop);
  FuzzCheck(conn.LiveShared() == 0 && !conn.ServerAlive() && !conn.ServiceAlive(), "connection released");
  FuzzCheck(MultiuserHandles::Count() == 0, "no handle left");
  FuzzCheck(LiveBlocks(mm) == before, "no block left behind");
  FakeConnection::current = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Runner().Run([&] { MuFuzzOne(data, size); });
  return 0;
}
