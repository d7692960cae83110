// Object's layout, descriptor and name searches: GetName and IsNamed, and the
// depth-first searches by id and by name handle over an object, its
// descendants and its later siblings.
#include "core/Object.h"

#include <cstring>

#include "core/Pool.h"
#include "core/StrTable.h"
#include "core/mdTreeWalker.h"
#include "core/mmHeap.h"
#include "core/mmSys.h"

namespace {

// This object, its later siblings and every descendant of either, depth
// first, parents before children.
constexpr UINT32 kListAndDescendants = mdWalkStart | mdWalkSiblings | mdWalkChildren;

}  // namespace

Pool* NamePool(strHandle handle, Pool* holder) {
  UINT32 id = handle >> strPoolShift;
  mmSys* m = holder ? holder->manager.get() : nullptr;
  if (id != 0 && m && m->poolTable && id < static_cast<UINT32>(m->poolTableCapacity))
    if (Pool* p = m->poolTable.get()[id]) return p;
  return holder;
}

BOOL IsObject(const spHandle* object) { return object && object->IsA(ObjectClass()); }

BOOL Object::GetName(Object* self, CHAR* ident) {
  if (self->hName == 0) {
    std::strcpy(ident, "Untitled");
    return TRUE;
  }
  return PoolStringText(BlockHeader(self)->pool, self->hName, ident, kIdentSize);
}

BOOL Object::IsNamed(Object* self, const CHAR* text) {
  CHAR name[kIdentSize];
  return text && self->Ops()->GetName(self, name) && std::strcmp(name, text) == 0 ? TRUE : FALSE;
}

Object* Object::HFindId(Object* self, UINT32 id) {
  mdTreeWalker walk(self, kListAndDescendants, nullptr);
  while (Object* o = walk.Next())
    if (o->id == id) return o;
  return nullptr;
}

// The handle stands for the name in the string table of the pool that owns
// the visited object's name; it is looked up anew whenever that pool differs
// from the previous object's. Handles of 0 never match.
Object* Object::HFindHandle(Object* self, strHandle handle, const CHAR* name, spClass* cls) {
  Pool* handlePool = NamePool(handle, BlockHeader(self)->pool);
  mdTreeWalker walk(self, kListAndDescendants, nullptr);
  while (Object* o = walk.Next()) {
    Pool* p = NamePool(o->hName, BlockHeader(o)->pool);
    if (p != handlePool) {
      handle = name ? PoolStringHandle(p, name) : 0;
      handlePool = p;
    }
    if (handle != 0 && o->hName == handle && (!cls || o->IsA(cls))) return o;
  }
  return nullptr;
}

const ObjectMethods* Object::Methods() {
  static const ObjectMethods* table = [] {
    ObjectMethods t{};
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.GetName = GetName;
    t.IsNamed = IsNamed;
    t.HFindId = HFindId;
    t.HFindHandle = HFindHandle;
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
