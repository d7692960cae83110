// MultiuserWorld's class: the "connect" command, the frame phases that read
// updates before the scene update and send the local placements after it,
// the publishing of the "SharedScene" tree and the copies that stand for
// the objects of other participants.
//
// The update list comes from other machines and is handled every frame, so
// everything read from it is bounded: its count, the names (ended within
// their buffer), the numbers (non-finite ones are ignored), the number of
// remote copies, and the parent links (a cycle or an unknown parent puts the
// copy under the world).
#include "core/scene/world/MultiuserWorld.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/objects/StrTable.h"
#include "core/objects/mdTreeWalker.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/world/MultiuserConnection.h"
#include "core/scene/world/Proxy.h"
#include "core/text/scKeywords.h"
#include "core/text/spString.h"

namespace {

constexpr INT32 kMultiuserArrayGrowth = 5;
constexpr INT32 kMultiuserDefaultPort = 2000;
constexpr UINT32 kMultiuserCopyOptions = spCOPYCHILDREN | spCOPYINSTANCE;
// needsPlacing while the entry's parents are being placed: such an entry
// met again as a parent counts as none.
constexpr BOOL kMultiuserPlacing = 2;

INT32 g_multiuserRemoteCap = 1000;

MultiuserSharedObj* MultiuserEntry(uArray* array, INT32 i) {
  return static_cast<MultiuserSharedObj*>(array->Ops()->GetElemPtr(array, i));
}

bool MultiuserFinite(const REAL* values, INT32 n) {
  for (INT32 i = 0; i < n; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// The relative matrix of g with the rotation rows and the position of an
// update entry.
void MultiuserPlace(Geometry* g, const REAL* position, const REAL* rotation) {
  const GeometryMethods* ops = GeometryOpsOf(g);
  fxMat4 m;
  ops->GetRelMat(g, &m);
  std::memcpy(&m.mXX, rotation, 9 * sizeof(REAL));
  m.mX = position[0];
  m.mY = position[1];
  m.mZ = position[2];
  ops->SetRelMat(g, &m);
}

// The shared object's delete, its handle forgotten.
void MultiuserDeleteShared(MultiuserSharedObj* e) {
  MultiuserGeometry* shared = MultiuserHandles::Shared(e->sharedObj);
  MultiuserHandles::Remove(e->sharedObj);
  e->sharedObj = 0;
  if (shared) shared->Delete(kMultiuserDeleteSelf);
}

// The array index of each identifier (the first entry where one is listed
// twice), made afresh each frame so that looking an update entry up does
// not walk the array: open addressing over a power-of-two table kept at
// most half full. The array keeps its order; the index only finds entries.
class MultiuserIdIndex {
 public:
  explicit MultiuserIdIndex(INT32 expected) {
    size_t size = 16;
    while (size < static_cast<size_t>(expected) * 2 + 2) size *= 2;
    slots_.assign(size, Slot{0, -1});
  }
  // Keeps the index given first for an identifier.
  void Add(UINT32 id, INT32 index) {
    if (Find(id) >= 0) return;
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    Put(id, index);
  }
  // The array index of the identifier, or -1.
  INT32 Find(UINT32 id) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = Hash(id) & mask;; at = (at + 1) & mask) {
      const Slot& s = slots_[at];
      if (s.index < 0) return -1;
      if (s.id == id) return s.index;
    }
  }

 private:
  struct Slot {
    UINT32 id;
    INT32 index;  // -1: empty
  };
  static size_t Hash(UINT32 id) { return static_cast<size_t>(id * 0x9E3779B1u ^ (id >> 16)); }
  void Put(UINT32 id, INT32 index) {
    const size_t mask = slots_.size() - 1;
    size_t at = Hash(id) & mask;
    while (slots_[at].index >= 0) at = (at + 1) & mask;
    slots_[at] = Slot{id, index};
    ++used_;
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.size() * 2, Slot{0, -1});
    used_ = 0;
    for (const Slot& s : old)
      if (s.index >= 0) Put(s.id, s.index);
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

MultiuserIdIndex MultiuserIndexIds(uArray* array) {
  const INT32 n = array->GetNumElements();
  MultiuserIdIndex ids(n);
  for (INT32 i = 0; i < n; ++i)
    if (MultiuserGeometry* shared = MultiuserHandles::Shared(MultiuserEntry(array, i)->sharedObj))
      ids.Add(shared->GetID(), i);
  return ids;
}

// The copy's tree shown and told it is attached, each object once.
void MultiuserShowTree(Geometry* g) {
  mdTreeWalker walk(g, mdWalkStart | mdWalkChildren, nullptr);
  while (Object* o = walk.Next()) {
    o->ResetFlag(mdOBJ_INVISIBLE);
    o->Ops()->OnAttach(o);
  }
}

// Places entry i and, first, the parents of it that still need placing.
// The chain is followed without recursion; an entry already being placed
// (a cycle or a self-parent) and a parent identifier that names no entry
// count as the world.
void MultiuserPlaceEntry(MultiuserWorld* self, uArray* array, INT32 i, const MultiuserIdIndex& ids) {
  std::vector<INT32> chain{i};
  MultiuserEntry(array, i)->needsPlacing = kMultiuserPlacing;
  while (!chain.empty()) {
    MultiuserSharedObj* e = MultiuserEntry(array, chain.back());
    MultiuserGeometry* shared = MultiuserHandles::Shared(e->sharedObj);
    const INT32 parentId = shared ? shared->GetParentID() : 0;
    Object* parent = self;
    if (parentId != 0) {
      const INT32 found = ids.Find(static_cast<UINT32>(parentId));
      if (found >= 0) {
        MultiuserSharedObj* p = MultiuserEntry(array, found);
        if (p->needsPlacing == TRUE) {
          p->needsPlacing = kMultiuserPlacing;
          chain.push_back(found);
          continue;
        }
        if (p->needsPlacing == FALSE && p->geometry) parent = p->geometry.get();
      }
    }
    chain.pop_back();
    Geometry* g = e->geometry;
    e->needsPlacing = FALSE;
    if (!g) continue;
    if (parent == g || g->Ops()->IsAncestorOf(g, parent)) parent = self;
    g->Ops()->Attach(g, parent);
    MultiuserShowTree(g);
  }
}

// Removes from the scene every remote entry that is unseen (with the copies
// below them, whose entries become unseen too) and drops those entries from
// the array, last first; each copy is released and its shared object
// deleted. Answers whether any entry went.
bool MultiuserDropUnseen(MultiuserWorld* self) {
  uArray* array = self->pSharedObjArray;
  if (!array) return false;
  const INT32 n = array->GetNumElements();
  bool any = false;
  for (INT32 i = 0; i < n && !any; ++i) {
    MultiuserSharedObj* e = MultiuserEntry(array, i);
    any = e->unseen && !e->local;
  }
  if (!any) return false;
  std::unordered_map<Object*, INT32> byGeometry;
  for (INT32 i = 0; i < n; ++i)
    if (Geometry* g = MultiuserEntry(array, i)->geometry) byGeometry.emplace(g, i);
  // Hide and detach the tree of each removed copy, once. Every object of it
  // is told, as every one was told of the attach: the copy is released
  // afterwards. The entries of the copies found below go too; locals never.
  std::vector<bool> gone(static_cast<size_t>(n), false);
  for (INT32 i = 0; i < n; ++i) {
    MultiuserSharedObj* e = MultiuserEntry(array, i);
    if (!e->unseen || e->local || gone[static_cast<size_t>(i)]) continue;
    gone[static_cast<size_t>(i)] = true;
    Geometry* g = e->geometry;
    if (!g) continue;
    mdTreeWalker walk(g, mdWalkStart | mdWalkChildren, nullptr);
    while (Object* o = walk.Next()) {
      auto found = byGeometry.find(o);
      if (found != byGeometry.end()) {
        MultiuserSharedObj* below = MultiuserEntry(array, found->second);
        if (!below->local) {
          below->unseen = TRUE;
          gone[static_cast<size_t>(found->second)] = true;
        }
      }
      o->SetFlag(mdOBJ_INVISIBLE);
      o->Ops()->OnDetach(o);
    }
    g->Ops()->Detach(g);
  }
  // Every dropped copy alone before any is released: a copy below another
  // is released on its own, not with its parent.
  for (INT32 i = 0; i < n; ++i) {
    if (!gone[static_cast<size_t>(i)]) continue;
    if (Geometry* g = MultiuserEntry(array, i)->geometry) g->Ops()->Detach(g);
  }
  for (INT32 i = n - 1; i >= 0; --i) {
    if (!gone[static_cast<size_t>(i)]) continue;
    MultiuserSharedObj* e = MultiuserEntry(array, i);
    MultiuserDeleteShared(e);
    if (Geometry* g = e->geometry) {
      e->geometry = nullptr;
      g->Ops()->HDispose(g);
    }
    array->Ops()->RemoveElem(array, i, nullptr);
  }
  return true;
}

// The name a geometry is published under into name (kMultiuserNameSize
// bytes): a proxy's target's name, else its own. A proxy whose target does
// not resolve goes under its own name.
void MultiuserPublishedName(MultiuserWorld* self, Geometry* g, CHAR* name) {
  Object* named = g;
  if (g->IsA(ProxyClass())) {
    spObjRefTable* table = ObjRefTableOfPool(PoolOf(self));
    spHandle* target = table ? table->Ops()->GetRefObj(table, static_cast<Proxy*>(g)->target) : nullptr;
    if (target && IsObject(target)) named = static_cast<Object*>(target);
  }
  named->Ops()->GetName(named, name);
  name[kMultiuserNameSize - 1] = 0;
}

// One update entry naming an identifier the array does not hold: a copy of
// the template's like-named geometry with a shared object standing for it.
// Answers whether an entry was appended.
bool MultiuserAddRemote(MultiuserWorld* self, MultiuserService* service, MultiuserUpdateList* list, INT32 i,
                        UINT32 id, const CHAR* name) {
  Geometry* tmpl = self->pObjTemplate;
  if (!name[0]) return false;  // an empty name names nothing
  Object* found = tmpl->Ops()->HFind(tmpl, name, GeometryClass());
  if (!found || found == tmpl || !IsGeometry(found)) return false;
  auto* t = static_cast<Geometry*>(found);
  REAL position[3], rotation[9];
  list->GetPosition(i, position);
  list->GetRotation(i, rotation);
  if (!MultiuserFinite(position, 3) || !MultiuserFinite(rotation, 9)) return false;
  MultiuserGeometry* c = service->NewRemoteObject(kMultiuserGeometryKind, id);
  if (!c) return false;
  MultiuserSharedObj entry{MultiuserHandles::Add(c), nullptr, FALSE, TRUE, FALSE};
  if (!entry.sharedObj) {
    c->Delete(kMultiuserDeleteSelf);
    return false;
  }
  Geometry* copy = nullptr;
  bool added = false;
  exTRY {
    Pool* pool = PoolOf(t);
    spHandle* made = t->vtbl->CopyObject(t, pool, kMultiuserCopyOptions);
    if (made && IsGeometry(made)) {
      copy = static_cast<Geometry*>(made);
      copy->Ops()->SetName(copy, "Clone");
      copy->ResetFlag(mdOBJ_INVISIBLE);
      MultiuserPlace(copy, position, rotation);
      c->SetPosition(position);
      c->SetRotation(rotation);
      c->SetName(name);
      c->SetParentID(list->GetParentID(i));
      entry.geometry = copy;
      uArray* array = self->pSharedObjArray;
      const INT32 before = array->GetNumElements();
      array = array->AddElem(&entry, nullptr);
      self->pSharedObjArray = array;
      added = array->GetNumElements() == before + 1;
    } else if (made) {
      made->vtbl->Release(made);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    if (!added) {
      MultiuserDeleteShared(&entry);
      if (copy) copy->Ops()->HDispose(copy);
    }
    exRethrow();
    return false;
  }
  exEND
  if (!added) {
    MultiuserDeleteShared(&entry);
    if (copy) copy->Ops()->HDispose(copy);
  }
  return added;
}

}  // namespace

// --- Replaced operations --------------------------------------------------------

void MultiuserWorld::Init(spHandle* self) {
  World::Methods()->Init(self);
  auto* w = static_cast<MultiuserWorld*>(self);
  w->connectOnStartup = TRUE;
  w->pServer = 0;
  w->pService = 0;
  w->pSharedScene = nullptr;
  w->pObjTemplate = nullptr;
}

void MultiuserWorld::Dispose(spHandle* self) {
  auto* w = static_cast<MultiuserWorld*>(self);
  w->Ops()->DisconnectFromServer(w);
  w->Ops()->DeallocateSharedArray(w);
}

// The five run-time words are the original's: a copy sharing them would
// drive (and at its going delete) the original's connection and array.
spHandle* MultiuserWorld::Copy(spHandle* self, CopyArgs* args) {
  spHandle* copy = World::Methods()->Copy(self, args);
  if (!copy || copy == self) return copy;
  auto* c = static_cast<MultiuserWorld*>(copy);
  c->pServer = 0;
  c->pService = 0;
  c->pSharedObjArray = nullptr;
  c->pSharedScene = nullptr;
  c->pObjTemplate = nullptr;
  return copy;
}

void MultiuserWorld::DoCommand(Object*, const CHAR*) {}

BOOL MultiuserWorld::OnCommand(Object* self, const CHAR* command, Package* pkg, KeywordVal* params,
                               fiFile* stream) {
  if (World::OnCommand(self, command, pkg, params, stream)) return TRUE;
  if (!command || CompareNoCase(command, "connect") != 0) return FALSE;
  auto* w = static_cast<MultiuserWorld*>(self);
  spInstance* host = spHandle::GetSpInstance(w);
  const CHAR* address = KvalFind(host, params, "ipaddr");
  if (!address) return FALSE;
  const INT32 port = KvalFindInt(host, params, "port", kMultiuserDefaultPort);
  const INT32 game = KvalFindInt(host, params, "game", 0);
  strHandle name = 0;
  if (StrTable* table = StrTableOfPool(PoolOf(w))) table->Ops()->Add(table, address, &name);
  w->serverName = name;
  w->port = port;
  w->gameID = game;
  if (w->pServer && w->pService) w->Ops()->DisconnectFromServer(w);
  w->Ops()->ConnectToServer(w);
  return TRUE;
}

void MultiuserWorld::DoPhase(World* self, INT32 phase) {
  auto* w = static_cast<MultiuserWorld*>(self);
  switch (phase) {
    case wpStart:
      w->Ops()->AllocateSharedArray(w);
      World::DoPhase(w, phase);
      if (w->connectOnStartup) w->Ops()->ConnectToServer(w);
      break;
    case wpPreUpdate:
      w->Ops()->GetUpdatesFromServer(w);
      World::DoPhase(w, phase);
      break;
    case wpPreRender:
      World::DoPhase(w, phase);
      w->Ops()->SendUpdatesToServer(w);
      break;
    case wpPostRender:
      World::DoPhase(w, phase);
      break;
    case wpStop:
      w->Ops()->DisconnectFromServer(w);
      World::DoPhase(w, phase);
      w->Ops()->DeallocateSharedArray(w);
      break;
    default:
      break;
  }
}

// --- Operations -------------------------------------------------------------------

void MultiuserWorld::AllocateSharedArray(MultiuserWorld* self) {
  uArray* array = nullptr;
  exTRY {
    array = NewArray(uArrayClassDesc(), PoolOf(self), kMultiuserArrayGrowth, sizeof(MultiuserSharedObj), 0);
    self->pSharedObjArray = array;
    exPopTry(FALSE);
  }
  exCATCH {
    if (array) array->vtbl->Release(array);
    self->pSharedObjArray = nullptr;
    exRethrow();
    return;
  }
  exEND
}

// Entries left in the array (a connection that filled it and is gone
// without a disconnect) are freed first, so no copy or shared object
// outlives the array.
void MultiuserWorld::DeallocateSharedArray(MultiuserWorld* self) {
  uArray* array = self->pSharedObjArray;
  if (!array) return;
  if (array->GetNumElements() > 0) self->Ops()->FreeSharedObjArray(self);
  array = self->pSharedObjArray;
  self->pSharedObjArray = nullptr;
  if (array) array->vtbl->Release(array);
}

void MultiuserWorld::PopulateSharedObjArray(MultiuserWorld* self) {
  Object* scene = self->Ops()->HFind(self, "SharedScene", GeometryClass());
  Object* tmpl = self->Ops()->HFind(self, "ObjTemplate", GeometryClass());
  self->pSharedScene = IsGeometry(scene) ? static_cast<Geometry*>(scene) : nullptr;
  self->pObjTemplate = IsGeometry(tmpl) ? static_cast<Geometry*>(tmpl) : nullptr;
  if (Geometry* shared = self->pSharedScene)
    if (Object* first = shared->GetChild())
      if (IsGeometry(first)) self->Ops()->TraverseKemraScene(self, static_cast<Geometry*>(first));
}

void MultiuserWorld::InitializeSharedObjArray(MultiuserWorld* self) {
  uArray* array = self->pSharedObjArray;
  if (!array) return;
  for (INT32 i = 0; i < array->GetNumElements(); ++i)
    if (MultiuserGeometry* shared = MultiuserHandles::Shared(MultiuserEntry(array, i)->sharedObj))
      shared->Initialize();
}

// The remote copies leave the scene and are released before the array is
// cleared: left in place, a second "connect" would copy every remote object
// again beside them.
void MultiuserWorld::FreeSharedObjArray(MultiuserWorld* self) {
  uArray* array = self->pSharedObjArray;
  if (!array) return;
  for (INT32 i = 0; i < array->GetNumElements(); ++i) {
    MultiuserSharedObj* e = MultiuserEntry(array, i);
    if (!e->local) e->unseen = TRUE;
  }
  MultiuserDropUnseen(self);
  array = self->pSharedObjArray;
  for (INT32 i = 0; i < array->GetNumElements(); ++i) {
    MultiuserSharedObj* e = MultiuserEntry(array, i);
    MultiuserGeometry* shared = MultiuserHandles::Shared(e->sharedObj);
    if (shared && e->local) shared->Withdraw();
    MultiuserDeleteShared(e);
  }
  array->Ops()->Clear(array);
}

void MultiuserWorld::AppendKemraGeomToSharedObjArray(MultiuserWorld* self, Geometry* kemraGeom) {
  MultiuserService* service = MultiuserHandles::Service(self->pService);
  if (!service || !kemraGeom || !self->pSharedObjArray) return;
  MultiuserGeometry* s = service->NewLocalObject(kMultiuserGeometryKind, kemraGeom->GetId());
  if (!s) return;
  MultiuserSharedObj entry{MultiuserHandles::Add(s), kemraGeom, TRUE, FALSE, FALSE};
  if (!entry.sharedObj) {
    s->Delete(kMultiuserDeleteSelf);
    return;
  }
  fxMat4 m;
  GeometryOpsOf(kemraGeom)->GetAbsMat(kemraGeom, &m);
  s->SetPosition(m.mX, m.mY, m.mZ);
  s->SetRotation(m.mXX, m.mXY, m.mXZ, m.mYX, m.mYY, m.mYZ, m.mZX, m.mZY, m.mZZ);
  CHAR name[kMultiuserNameSize] = {};
  MultiuserPublishedName(self, kemraGeom, name);
  s->SetName(name);
  uArray* array = self->pSharedObjArray;
  const INT32 before = array->GetNumElements();
  array = array->AddElem(&entry, nullptr);
  self->pSharedObjArray = array;
  if (array->GetNumElements() != before + 1) MultiuserDeleteShared(&entry);
}

// Depth first, parents before children; objects of the tree that are not
// geometries are passed over, their children are not.
void MultiuserWorld::TraverseKemraScene(MultiuserWorld* self, Geometry* kemraGeom) {
  for (Object* o = kemraGeom; o; o = o->GetNext()) {
    if (IsGeometry(o)) self->Ops()->AppendKemraGeomToSharedObjArray(self, static_cast<Geometry*>(o));
    if (Object* child = o->GetChild()) self->Ops()->TraverseKemraScene(self, static_cast<Geometry*>(child));
  }
}

// Makes no connection: a connection implementation replaces this slot, sets
// pServer and pService, then fills and initialises the array
// (PopulateSharedObjArray, InitializeSharedObjArray). Such an
// implementation must treat "ipaddr" and "port" as untrusted (they come
// from content or page commands) and connect only with the user's consent.
void MultiuserWorld::ConnectToServer(MultiuserWorld* self) { self->pServer = 0; }

void MultiuserWorld::GetUpdatesFromServer(MultiuserWorld* self) {
  MultiuserService* service = MultiuserHandles::Service(self->pService);
  uArray* array = self->pSharedObjArray;
  if (!service || !array) return;
  MultiuserUpdateList* list = service->GetUpdateList();
  const INT32 before = array->GetNumElements();
  INT32 remote = 0;
  for (INT32 i = 0; i < before; ++i) {
    MultiuserSharedObj* e = MultiuserEntry(array, i);
    e->unseen = TRUE;
    if (!e->local) ++remote;
  }
  // seen counts entries, not listings: an identifier listed twice must not
  // make up for an object that vanished.
  INT32 seen = 0;
  bool copied = false;
  if (list) {
    INT32 count = list->GetCount();
    if (count < 0) count = 0;
    if (count > kListLimit) count = kListLimit;
    MultiuserIdIndex ids = MultiuserIndexIds(array);
    const INT32 cap = g_multiuserRemoteCap;
    for (INT32 i = 0; i < count; ++i) {
      const UINT32 id = list->GetID(i);
      list->Visit(i);
      CHAR name[kMultiuserNameSize];
      name[0] = 0;
      list->GetName(i, name, kMultiuserNameSize);
      name[kMultiuserNameSize - 1] = 0;
      const INT32 found = ids.Find(id);
      if (found >= 0) {
        MultiuserSharedObj* e = MultiuserEntry(self->pSharedObjArray, found);
        if (e->unseen) {
          e->unseen = FALSE;
          ++seen;
        }
        if (e->local || e->needsPlacing || !e->geometry) continue;
        REAL position[3], rotation[9];
        list->GetPosition(i, position);
        list->GetRotation(i, rotation);
        if (MultiuserFinite(position, 3) && MultiuserFinite(rotation, 9))
          MultiuserPlace(e->geometry, position, rotation);
        continue;
      }
      if (!self->pObjTemplate || remote >= cap) continue;
      if (!MultiuserAddRemote(self, service, list, i, id, name)) continue;
      ids.Add(id, self->pSharedObjArray->GetNumElements() - 1);
      ++remote;
      copied = true;
    }
    if (copied) {
      array = self->pSharedObjArray;
      for (INT32 i = 0; i < array->GetNumElements(); ++i)
        if (MultiuserEntry(array, i)->needsPlacing == TRUE) MultiuserPlaceEntry(self, array, i, ids);
    }
  }
  if (seen != before) MultiuserDropUnseen(self);
}

void MultiuserWorld::SendUpdatesToServer(MultiuserWorld* self) {
  uArray* array = self->pSharedObjArray;
  if (!MultiuserHandles::Service(self->pService) || !array) return;
  for (INT32 i = 0; i < array->GetNumElements(); ++i) {
    MultiuserSharedObj* e = MultiuserEntry(array, i);
    MultiuserGeometry* shared = MultiuserHandles::Shared(e->sharedObj);
    Geometry* g = e->geometry;
    if (!e->local || !shared || !g) continue;
    fxMat4 m;
    GeometryOpsOf(g)->GetRelMat(g, &m);
    shared->SetPosition(m.mX, m.mY, m.mZ);
    shared->SetRotation(m.mXX, m.mXY, m.mXZ, m.mYX, m.mYY, m.mYZ, m.mZX, m.mZY, m.mZZ);
    shared->Send();
  }
}

void MultiuserWorld::DisconnectFromServer(MultiuserWorld* self) {
  MultiuserServer* server = MultiuserHandles::Server(self->pServer);
  MultiuserService* service = MultiuserHandles::Service(self->pService);
  if (!server || !service) return;
  self->Ops()->FreeSharedObjArray(self);
  service->Disconnect();
  MultiuserHandles::Remove(self->pService);
  MultiuserHandles::Remove(self->pServer);
  self->pService = 0;
  self->pServer = 0;
  service->Delete(kMultiuserDeleteSelf);
  server->Delete(kMultiuserDeleteSelf);
}

void MultiuserWorld::SetRemoteCap(INT32 cap) { g_multiuserRemoteCap = cap < 0 ? 0 : cap; }
INT32 MultiuserWorld::RemoteCap() { return g_multiuserRemoteCap; }

// --- Table and descriptor -------------------------------------------------------------

const MultiuserWorldMethods* MultiuserWorld::Methods() {
  static const MultiuserWorldMethods* table = [] {
    MultiuserWorldMethods t{};
    static_cast<WorldMethods&>(t) = *World::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.Copy = Copy;
    t.DoCommand = DoCommand;
    t.OnCommand = OnCommand;
    t.DoPhase = DoPhase;
    t.AllocateSharedArray = AllocateSharedArray;
    t.DeallocateSharedArray = DeallocateSharedArray;
    t.PopulateSharedObjArray = PopulateSharedObjArray;
    t.InitializeSharedObjArray = InitializeSharedObjArray;
    t.FreeSharedObjArray = FreeSharedObjArray;
    t.AppendKemraGeomToSharedObjArray = AppendKemraGeomToSharedObjArray;
    t.TraverseKemraScene = TraverseKemraScene;
    t.ConnectToServer = ConnectToServer;
    t.GetUpdatesFromServer = GetUpdatesFromServer;
    t.SendUpdatesToServer = SendUpdatesToServer;
    t.DisconnectFromServer = DisconnectFromServer;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* MultiuserWorldClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0xB96EEA50, 0xEB18, 0x11D4, {0xB3, 0x95, 0x00, 0x50, 0x04, 0x87, 0xCD, 0x8F}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(MultiuserWorld::Methods()), "MultiuserWorld", "World",
                               sizeof(MultiuserWorld), &kGuid);
    return self;
  }();
  return cls;
}
