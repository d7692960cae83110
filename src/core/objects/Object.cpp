// Object's operations: ids from the file context's counter, copying with the
// children, marking without the authoring unit, the update task of an
// overridden OnUpdate, naming, tree editing, the searches by name, id and
// class, and disposing and copying whole sibling lists.
//
// Tree edits keep every link consistent: a list that moves is first cut from
// the place it leaves, and a move that would put an object below itself is
// refused with error 4 (a loop in the links would hang every walker).
#include "core/objects/Object.h"

#include <cstring>

#include "core/files/FileTable.h"
#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/ScriptRuns.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spHandleSvc.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "core/objects/StrTable.h"
#include "core/objects/mdTreeWalker.h"
#include "core/text/scKeywords.h"

namespace {

// This object, its later siblings and every descendant of either, depth
// first, parents before children.
constexpr UINT32 kListAndDescendants = mdWalkStart | mdWalkSiblings | mdWalkChildren;

// Update reasons told to an authoring unit.
constexpr INT32 kUnitAttached = 11;
constexpr INT32 kUnitDetaching = 12;

// Stand-ins for the notifications of the authoring units (auObject::OnAttach,
// auObject::OnDetach, frObject::SendUpdate): the unit classes are not built
// yet, so a unit hears nothing.
void UnitOnAttach(spHandle*) {}
void UnitOnDetach(spHandle*) {}
void UnitSendUpdate(spHandle*, INT32) {}

taskSvc* TasksOf(Object* self) {
  spInstance* host = spHandle::GetSpInstance(self);
  return host ? host->GetTask() : nullptr;
}

// A class whose table carries another OnUpdate than Object's (a script
// override stub or a native subclass's) is run by an update task.
bool OverridesOnUpdate(const Object* self) { return self->Ops()->OnUpdate != Object::OnUpdate; }

BOOL RunObjectUpdate(void* argument) {
  auto* object = static_cast<Object*>(argument);
  return object->Ops()->OnUpdate(object);
}

// TRUE when an object of the list from head (it and its later siblings) is
// the target or one of the target's ancestors.
bool ListHoldsAncestorOf(Object* head, Object* target) {
  for (Object* m = head; m; m = m->hNext)
    if (Object::IsAncestorOf(m, target)) return true;
  return false;
}

// Takes the list from head to its last sibling out of its place: the sibling
// before it ends its list there, and a parent whose first child it was keeps
// no children.
void CutList(Object* head) {
  Object* prev = head->hPrev;
  Object* parent = head->hParent;
  if (prev) prev->hNext = nullptr;
  if (parent && parent->hChild.get() == head) parent->hChild = nullptr;
  head->hPrev = nullptr;
}

// Takes one object out of its sibling list and parent; its neighbours join
// and the parent's first child moves on when it was this one.
void Unlink(Object* o) {
  Object* prev = o->hPrev;
  Object* next = o->hNext;
  Object* parent = o->hParent;
  if (prev) prev->hNext = next;
  if (next) next->hPrev = prev;
  if (parent && parent->hChild.get() == o) parent->hChild = next;
  o->hPrev = nullptr;
  o->hNext = nullptr;
  o->hParent = nullptr;
}

void SetParents(Object* head, Object* parent) {
  for (Object* m = head; m; m = m->hNext) m->hParent = parent;
}

// The handle a name has in the string table that holds the visited objects'
// names, looked up anew whenever the pool of that table changes from one
// object to the next.
struct NameHandle {
  const CHAR* name;
  Pool* pool;
  strHandle handle;

  bool Matches(const Object* o) {
    Pool* p = NamePool(o->hName, PoolOf(o));
    if (p != pool) {
      handle = name ? PoolStringHandle(p, name) : 0;
      pool = p;
    }
    return (handle & strIndexMask) != 0 && o->hName == handle;
  }
};

}  // namespace

Pool* NamePool(strHandle handle, Pool* holder) {
  UINT32 id = handle >> strPoolShift;
  mmSys* m = holder ? holder->manager.get() : nullptr;
  if (id != 0 && m && m->poolTable && id < static_cast<UINT32>(m->poolTableCapacity))
    if (Pool* p = m->poolTable.get()[id]) return p;
  return holder;
}

BOOL IsObject(const spHandle* object) {
  // IsA answers no for a block without the engine-object flag (its tag is
  // an allocation tag, not a class).
  return object && object->IsA(ObjectClass());
}

BOOL HasObjectOperations(const spHandle* object) {
  UINT32 slots = 0;
  return IsObject(object) && MethodTableSlots(object->vtbl.get(), &slots) &&
         slots >= static_cast<UINT32>(methNumObject);
}

spCallbackHandle ObjectUpdateCallback() {
  static const spCallbackHandle handle = spCallbackRegistry::Register(&RunObjectUpdate);
  return handle;
}

// Every pool that holds objects belongs to a package file context, which
// keeps the counter: the pool's file, else context 0 of the host's file
// table (the host's own pool). A host without a file table counts in one
// process-wide word.
UINT32* ObjectIdCounter(Pool* pool) {
  static UINT32 noFileTable = 0;
  if (pool && pool->file) return &pool->file->objectIdCounter;
  spInstance* host = HostOfPool(pool);
  KepFile* zero = FileTable::HostContext(host);
  return zero ? &zero->objectIdCounter : &noFileTable;
}

UINT32 NextObjectId(Pool* pool) {
  UINT32* counter = ObjectIdCounter(pool);
  *counter = *counter == 0xFFFFFFFFu ? 1u : *counter + 1u;
  return *counter;
}

void Object::Init(spHandle* self) { static_cast<Object*>(self)->id = NextObjectId(PoolOf(self)); }

spHandle* Object::Copy(spHandle* self, CopyArgs* args) {
  spInstance* host = spHandle::GetSpInstance(self);
  spHandleSvc* svc = host ? host->GetSpHandle() : nullptr;
  if (void* made = HandleSvcOps(svc)->FindCopy(svc, self, args)) {
    auto* copy = static_cast<spHandle*>(made);
    copy->vtbl->AddRef(copy);
    return copy;
  }
  auto* copy = static_cast<Object*>(spHandle::Copy(self, args));
  if (!copy) return nullptr;
  copy->hParent = nullptr;
  copy->hChild = nullptr;
  copy->hPrev = nullptr;
  copy->hNext = nullptr;
  copy->itsAuObj = nullptr;
  Object* child = static_cast<Object*>(self)->hChild;
  if (child && (args->options & spCOPYCHILDREN)) {
    exTRY {
      copy->Ops()->AttachList(copy, child->Ops()->ListCopy(child, args));
      exPopTry(FALSE);
    }
    exCATCH {
      copy->vtbl->Release(copy);
      exRethrow();
      return nullptr;
    }
    exEND
  }
  copy->id = NextObjectId(PoolOf(self));
  return copy;
}

void Object::Mark(spHandle* self, MarkArgs* args) {
  auto* o = static_cast<Object*>(self);
  if (!args || args->type == mtMarkAll) {
    spHandle::Mark(self, args);
    return;
  }
  spHandle* unit = o->itsAuObj;
  o->itsAuObj = nullptr;
  spHandle::Mark(self, args);
  o->itsAuObj = unit;
}

void Object::OnAttach(Object* self) {
  if (OverridesOnUpdate(self))
    if (taskSvc* tasks = TasksOf(self))
      tasks->Ops()->FindOrAddUpdateTask(tasks, LowWord(self), ObjectUpdateCallback(), 1,
                                        kObjectUpdatePriority);
  if (spHandle* unit = self->itsAuObj) UnitSendUpdate(unit, kUnitAttached);
}

void Object::OnDetach(Object* self) {
  if (OverridesOnUpdate(self))
    if (taskSvc* tasks = TasksOf(self))
      tasks->Ops()->RemoveTasksFor(tasks, LowWord(self), ObjectUpdateCallback());
  if (spHandle* unit = self->itsAuObj) UnitSendUpdate(unit, kUnitDetaching);
}

BOOL Object::OnUpdate(Object*) { return FALSE; }

// A command text is parsed into keyword values in the object's pool, and its
// "cmd" value goes to OnCommand with the package of the object's pool. The
// record is freed whatever OnCommand does, a raise included.
void Object::DoCommand(Object* self, const CHAR* command) {
  Pool* pool = PoolOf(self);
  KeywordVal* keyVals = KvalParse(pool, command);
  if (!keyVals) return;
  const CHAR* cmd = keyVals[0].value;  // the parse always makes "cmd" the first pair
  if (cmd) {
    KepFile* file = pool->file;
    Package* package = file ? file->vtbl->FindPackage(file, pool->chunkId) : nullptr;
    exTRY {
      self->Ops()->OnCommand(self, cmd, package, keyVals, nullptr);
      exPopTry(FALSE);
    }
    exCATCH {
      pool->vtbl->ReleaseBlock(pool, keyVals);
      exRethrow();
      return;
    }
    exEND
  }
  pool->vtbl->ReleaseBlock(pool, keyVals);
}

BOOL Object::OnCommand(Object*, const CHAR*, Package*, KeywordVal*, fiFile*) { return FALSE; }

BOOL Object::WriteStream(Object*, WriteStreamArgs*) { return FALSE; }

// The whole offered span counts as consumed: the record's third word, count.
INT32 Object::ReadStream(Object*, ReadStreamArgs* args) { return args ? args->count : 0; }

// A script's stream delivery: the readers parse count bytes at data and
// follow the stream, so the bytes lie where a script may read them (no data
// only with no bytes: a seek or the stream's end) and the stream is none or
// an engine stream. The engine's own delivery (a stream's window in low
// memory) passes so, as a script override hands it on.
bool ReadStreamArgsGate(const void* record, const spGateContext& gate) {
  const auto* args = static_cast<const ReadStreamArgs*>(record);
  static constexpr spArgCheck kStream = spDefaultCheck<InetStream*>(0);
  const UINT32 data = args->data.word();
  if (args->count < 0 || (!data && args->count != 0)) return false;
  return spScriptMayAccess(data, static_cast<UINT32>(args->count), false) &&
         gate.Passes(args->stream.word(), kStream);
}

// A script's stream block: the writers write the block's items to the file,
// which must be an engine stream (the package writer's own always is).
bool WriteStreamArgsGate(const void* record, const spGateContext& gate) {
  static constexpr spArgCheck kFile = spDefaultCheck<fiFile*>(0);
  const UINT32 file = static_cast<const WriteStreamArgs*>(record)->file.word();
  return file != 0 && gate.Passes(file, kFile);
}

BOOL Object::GetName(Object* self, CHAR* ident) {
  if (!ident) return FALSE;
  if (self->hName == 0) {
    std::strcpy(ident, "Untitled");
    return TRUE;
  }
  return PoolStringText(PoolOf(self), self->hName, ident, kIdentSize);
}

void Object::SetName(Object* self, const CHAR* text) {
  if (!text || !*text) {
    self->hName = 0;
    return;
  }
  if (strnlen(text, kIdentSize) > kIdentSize - 1) {
    exTHROW(exErrInvalidParam);
    return;
  }
  StrTable* table = StrTableOfPool(PoolOf(self));
  if (!table) return;  // the pool raised 1 into a frame that already held an error
  strHandle handle = 0;
  table->Ops()->Add(table, text, &handle);
  if (handle != 0) self->hName = handle;
}

BOOL Object::IsNamed(Object* self, const CHAR* text) {
  CHAR name[kIdentSize];
  return text && self->Ops()->GetName(self, name) && std::strcmp(name, text) == 0 ? TRUE : FALSE;
}

Object* Object::Root(Object* self) {
  Object* o = self;
  while (o->hParent) o = o->hParent;
  return o;
}

Object* Object::Head(Object* self) {
  Object* o = self;
  while (o->hPrev) o = o->hPrev;
  return o;
}

Object* Object::Tail(Object* self) {
  Object* o = self;
  while (o->hNext) o = o->hNext;
  return o;
}

BOOL Object::IsAncestorOf(Object* self, Object* object) {
  for (Object* o = object; o; o = o->hParent)
    if (o == self) return TRUE;
  return FALSE;
}

void Object::Insert(Object* self, Object* target) {
  if (!target || ListHoldsAncestorOf(self, target)) {
    exTHROW(exErrInvalidParam);
    return;
  }
  Object* tail = self->Ops()->Tail(self);
  Object* parent = target->hParent;
  CutList(self);
  SetParents(self, parent);
  Object* before = target->hPrev;
  self->hPrev = before;
  tail->hNext = target;
  target->hPrev = tail;
  if (before)
    before->hNext = self;
  else if (parent && parent->hChild.get() == target)
    parent->hChild = self;
}

void Object::Append(Object* self, Object* target) {
  if (!target || ListHoldsAncestorOf(self, target)) {
    exTHROW(exErrInvalidParam);
    return;
  }
  Object* tail = self->Ops()->Tail(self);
  CutList(self);
  SetParents(self, target->hParent);
  Object* after = target->hNext;
  target->hNext = self;
  self->hPrev = target;
  tail->hNext = after;
  if (after) after->hPrev = tail;
}

void Object::Attach(Object* self, Object* parent) {
  if (!parent) {
    exTHROW(exErrInvalidParam);
    return;
  }
  if (Object* first = parent->hChild) {
    // Already the first child: the list is where it would go.
    if (first != self) {
      self->Ops()->Insert(self, first);
      if (self->hParent.get() != parent) return;  // refused while the frame already held an error
    }
  } else {
    if (IsAncestorOf(self, parent)) {
      exTHROW(exErrInvalidParam);
      return;
    }
    Unlink(self);
    parent->hChild = self;
    self->hParent = parent;
  }
  if (spHandle* unit = self->itsAuObj) UnitOnAttach(unit);
}

void Object::AttachList(Object* self, Object* list) {
  if (!list) return;
  if (ListHoldsAncestorOf(list, self)) {
    exTHROW(exErrInvalidParam);
    return;
  }
  CutList(list);
  SetParents(list, self);
  if (Object* first = self->hChild) {
    Object* last = first->Ops()->Tail(first);
    last->hNext = list;
    list->hPrev = last;
  } else {
    self->hChild = list;
  }
}

void Object::Detach(Object* self) {
  if (spHandle* unit = self->itsAuObj) UnitOnDetach(unit);
  Unlink(self);
}

Object* Object::ListFind(Object* self, const CHAR* name) {
  Pool* pool = PoolOf(self);
  NameHandle match{name, pool, name ? PoolStringHandle(pool, name) : 0};
  for (Object* o = self; o; o = o->hNext)
    if (match.Matches(o)) return o;
  return nullptr;
}

Object* Object::HFind(Object* self, const CHAR* name, spClass* cls) {
  strHandle handle = name ? PoolStringHandle(PoolOf(self), name) : 0;
  return self->Ops()->HFindHandle(self, handle, name, cls);
}

Object* Object::HFindId(Object* self, UINT32 id) {
  mdTreeWalker walk(self, kListAndDescendants, nullptr);
  while (Object* o = walk.Next())
    if (o->id == id) return o;
  return nullptr;
}

// Each object is tested before its children, its children before its next
// sibling: the walker's order.
Object* Object::HFindHandle(Object* self, strHandle handle, const CHAR* name, spClass* cls) {
  NameHandle match{name, NamePool(handle, PoolOf(self)), handle};
  mdTreeWalker walk(self, kListAndDescendants, nullptr);
  while (Object* o = walk.Next())
    if (match.Matches(o) && (!cls || o->IsA(cls))) return o;
  return nullptr;
}

Behavior* Object::BeFind(Object*, const CHAR*, const CHAR*, spClass*) { return nullptr; }

Behavior* Object::BeFindTags(Object*, UINT32, UINT32, spClass*) { return nullptr; }

// The list is cut from its place first, and each object leaves the tree
// before its Release: one that other references keep alive is left without
// links into released objects, and the Dispose of one that dies sees none.
// An object that a script method runs on (a script disposing itself) is
// held by that method until it returns: it leaves the tree now, but is not
// freed under the running method.
void Object::HDispose(Object* self) {
  CutList(self);
  for (Object* o = self; o;) {
    Object* next = o->hNext;
    if (Object* child = o->hChild) child->Ops()->HDispose(child);
    o->hChild = nullptr;
    o->hNext = nullptr;
    o->hParent = nullptr;
    if (next) next->hPrev = nullptr;
    if (scRunningMethods) ScriptRunHold(o);
    o->vtbl->Release(o);
    o = next;
  }
}

Object* Object::ListCopy(Object* self, CopyArgs* args) {
  Object* first = nullptr;
  exTRY {
    Object* last = nullptr;
    for (Object* o = self; o; o = o->hNext) {
      auto* copy = static_cast<Object*>(o->vtbl->Copy(o, args));
      if (!copy) {
        exTHROW(exErrOutOfMemory);
        break;
      }
      if (last)
        copy->Ops()->Append(copy, last);
      else
        first = copy;
      last = copy;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    if (first) first->Ops()->HDispose(first);
    exRethrow();
    return nullptr;
  }
  exEND
  return first;
}

const ObjectMethods* Object::Methods() {
  static const ObjectMethods* table = [] {
    ObjectMethods t{};
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.Init = Init;
    t.Copy = Copy;
    t.Mark = Mark;
    t.OnAttach = OnAttach;
    t.OnDetach = OnDetach;
    t.OnUpdate = OnUpdate;
    t.DoCommand = DoCommand;
    t.OnCommand = OnCommand;
    t.WriteStream = WriteStream;
    t.ReadStream = ReadStream;
    t.GetName = GetName;
    t.SetName = SetName;
    t.IsNamed = IsNamed;
    t.Root = Root;
    t.Head = Head;
    t.Tail = Tail;
    t.IsAncestorOf = IsAncestorOf;
    t.Insert = Insert;
    t.Append = Append;
    t.Attach = Attach;
    t.AttachList = AttachList;
    t.Detach = Detach;
    t.ListFind = ListFind;
    t.HFind = HFind;
    t.HFindId = HFindId;
    t.HFindHandle = HFindHandle;
    t.BeFind = BeFind;
    t.BeFindTags = BeFindTags;
    t.HDispose = HDispose;
    t.ListCopy = ListCopy;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* ObjectClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227A1, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Object::Methods()), "Object", "spHandle",
                               sizeof(Object), &kGuid);
    return self;
  }();
  return cls;
}
