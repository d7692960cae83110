// The dependencies window: the panel, and its list filled from the
// project's reference tables. What refers to an item is found in every
// package's cross-package reference table (or, for a script, among the
// objects of the classes it defines); what the item refers to, in its own
// package's table, by the entries its object holds.
#include "revuriz/project/DependenciesPanel.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "builder/blDoc.h"
#include "builder/blGroup.h"
#include "builder/blItemFile.h"
#include "builder/blObject.h"
#include "builder/blPackage.h"
#include "builder/blScript.h"
#include "core/files/Package.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/mdTreeWalker.h"
#include "core/objects/spObjRefTable.h"
#include "core/render/GdiDrawDevice.h"
#include "frame/frObjectClass.h"
#include "script/Script.h"

namespace {

// The icon of a line, by the class of the object it names (the first row
// the class is or derives from).
struct DependencyIcon {
  const CHAR* className;
  UINT32 bitmap;
};
// clang-format off
constexpr DependencyIcon kDependencyIcons[] = {
    // class       bitmap
    {"Material",   607},
    {"Behavior",   604},
    {"Sound",      606},
    {"Geometry",   605},
    {"Script",     621},
    {"BeTask",     906},
};
// clang-format on

constexpr const CHAR* kDependentsHeading = "The following depend on this:";
constexpr const CHAR* kDependsOnHeading = "This depends on the following:";
constexpr const CHAR* kNoDependencies = "No dependencies";
constexpr const CHAR* kUnknownName = "unknown";
constexpr const CHAR* kUnresolvedPackage = "<Unresolved>";
// A reference's name as the package's string table gives it.
constexpr INT32 kReferenceNameSize = 64;
// A reference-table entry held by an undo command, not by its owner.
constexpr UINT32 kReferenceHeldAside = orfDead;

constexpr ctColor kDependencyTextColor{0, 0, 0, 255};

// A package's pool loaded for as long as the holder lives (nested loads).
class HeldChunk {
 public:
  explicit HeldChunk(blObject* owner) : owner_(owner) {
    pool_ = owner_ ? owner_->BlOps()->LoadChunk(owner_) : nullptr;
  }
  ~HeldChunk() {
    if (pool_) owner_->BlOps()->UnloadChunk(owner_);
  }
  HeldChunk(const HeldChunk&) = delete;
  HeldChunk& operator=(const HeldChunk&) = delete;
  Pool* pool() const { return pool_; }

 private:
  blObject* owner_;
  Pool* pool_;
};

// The packages of the project in tree order, those in groups too.
void DependencyPackages(frObject* parent, std::vector<blPackage*>* out) {
  for (frObject* o = parent->Ops()->GetDownObj(parent); o; o = o->Ops()->GetRightObj(o)) {
    if (blPackage::IsPackage(o))
      out->push_back(static_cast<blPackage*>(o));
    else if (blGroup::IsGroup(o))
      DependencyPackages(o, out);
  }
}

// Whether p is the data of a live block of the heap: what a reference
// table holds may name an object that is gone.
BOOL IsLiveBlock(mmHeap* heap, const void* p) {
  return p && heap && InHeapSegments(p) && FindLiveBlock(heap, p) ? TRUE : FALSE;
}

BOOL IsLiveEngineObject(mmHeap* heap, spHandle* object) {
  return IsLiveBlock(heap, object) && object->IsAFast(ObjectClass()) ? TRUE : FALSE;
}

// The name of the package whose pool holds the object, or empty.
void PackageNameOf(spHandle* object, CHAR* out) {
  out[0] = 0;
  if (Package* package = object->vtbl->GetPackage(object)) package->Ops()->GetName(package, out);
}

// The object a reference-table entry refers to. An entry not bound yet
// refers to its object all the same: when its name is the object's name it
// is bound as the engine binds it, without loading packages (the shown
// item's package is loaded), so that it is found whether or not anything
// resolved it before, and unbound again, so that the question leaves no
// binding to a package that may unload. An entry named through a context
// object has no target without one.
spHandle* ReferencedObject(spObjRefTable* table, INT32 index, const CHAR* objectName) {
  const ObjRefRec* rec = table->Ops()->GetRefPtr(table, index);
  if (!rec || rec->itsName == 0) return nullptr;
  if (rec->itsHandle) return rec->itsHandle.get();
  if (rec->itsFlags & orfUseContext) return nullptr;
  CHAR name[kReferenceNameSize] = "";
  table->Ops()->GetRefName(table, index, name, sizeof name);
  if (std::strcmp(name, objectName) != 0) return nullptr;
  spHandle* target = table->Ops()->BindRef(table, index, nullptr, FALSE);
  if (target) table->Ops()->UnbindRef(table, index);
  return target;
}

// The classes a script item's Script object defines, in its chain's order.
std::vector<spClass*> DefinedClasses(blScript* script, spHandle* object) {
  std::vector<spClass*> classes;
  if (!object || !object->IsAFast(ScriptClass())) return classes;
  spInstance* host = blHostOf(script);
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  for (Bytecode* code = static_cast<Script*>(object)->hFirst; code; code = code->nextCode) {
    spClass* cls = code->classRec.get();
    if (!cls && table) cls = table->Ops()->FindClassByName(table, code->ClassName());
    if (cls) classes.push_back(cls);
  }
  return classes;
}

// The line under the heading that is made by the first of its lines.
class DependencySection {
 public:
  DependencySection(DependencyList* list, const CHAR* title) : list_(list), title_(title) {}
  void Add(spClass* cls, const CHAR* text) {
    if (!heading_) {
      heading_ = new DependencyEntry(nullptr, title_);
      heading_->flags |= kEntryExpanded;
      list_->Append(heading_, list_->Root());
    }
    list_->Append(new DependencyEntry(cls, text), heading_);
  }
  BOOL Made() const { return heading_ != nullptr; }

 private:
  DependencyList* list_;
  const CHAR* title_;
  DependencyEntry* heading_ = nullptr;
};

// Adds the line "<package>: <name>" of an object whose word a reference
// table holds ("unknown" for a word that names neither an engine object
// nor an authoring object); its class is the object's class.
void AddObjectLine(DependencySection* section, mmHeap* heap, spHandle* object) {
  CHAR package[blNameSize] = "";
  CHAR name[kIdentSize] = "";
  spClass* cls = nullptr;
  if (IsLiveEngineObject(heap, object)) {
    static_cast<Object*>(object)->Ops()->GetName(static_cast<Object*>(object), name);
  } else if (IsLiveBlock(heap, object) && object->IsAFast(frObjectClassAsClass())) {
    static_cast<frObject*>(object)->Ops()->GetName(static_cast<frObject*>(object), name);
  } else {
    std::snprintf(name, sizeof name, "%s", kUnknownName);
    object = nullptr;
  }
  if (object) {
    cls = object->GetClass();
    PackageNameOf(object, package);
  }
  CHAR text[kDependencyTextSize];
  std::snprintf(text, sizeof text, "%s: %s", package, name);
  section->Add(cls, text);
}

}  // namespace

UINT32 DependencyIconOf(const spClass* cls) {
  if (!cls) return 0;
  for (const DependencyIcon& icon : kDependencyIcons)
    if (IsKindNamed(cls, icon.className)) return icon.bitmap;
  return 0;
}

// ---------------------------------------------------------------------------
// DependencyEntry

DependencyEntry::DependencyEntry(spClass* cls, const CHAR* text) {
  line.cls = cls;
  std::snprintf(line.text, sizeof line.text, "%s", text ? text : "");
  data = &line;
}

// ---------------------------------------------------------------------------
// DependencyList

DependencyList::DependencyList(frLink* parent, const frRect& bounds, INT32 windowFlags, blObject* shown)
    : frTree(parent, bounds, windowFlags), item(shown) {
  // The hidden root's children are the headings; every line has its
  // class's icon.
  treeFlags |= kTreeIcons;
  Fill();
}

UINT32 DependencyList::GetTag() { return kTagDependencyList; }

BOOL DependencyList::IsKindOf(UINT32 tag) { return tag == kTagDependencyList || frTree::IsKindOf(tag); }

void DependencyList::DrawFolderIcon(osDevice* context, frTreeEntry* entry, const frRect& r) {
  if (!context || !entry || entry == root) return;
  const UINT32 bitmap = DependencyIconOf(static_cast<DependencyEntry*>(entry)->line.cls);
  if (!bitmap) return;
  INT32 b[4];
  frRectToInts(r, b);
  DrawCachedPicture(context, bitmap, b);
}

void DependencyList::DrawEntry(osDevice* context, frTreeEntry* entry, const frRect& label) {
  if (!context || !entry || entry == root) return;
  const CHAR* text = static_cast<DependencyEntry*>(entry)->line.text;
  ctColor previous{};
  context->vtbl->ForeColor(context, &kDependencyTextColor, &previous);
  context->vtbl->MoveTo(context, label.left + kDependencyTextInset, label.bottom - fontDescent);
  context->vtbl->TextOut(context, text, static_cast<INT32>(std::strlen(text)));
  context->vtbl->ForeColor(context, &previous, nullptr);
}

INT32 DependencyList::GetLabelWidth(osDevice* context, frTreeEntry* entry) {
  if (!context || !entry || entry == root) return 0;
  const CHAR* text = static_cast<DependencyEntry*>(entry)->line.text;
  return kDependencyTextInset +
         context->vtbl->TextWidth(context, text, static_cast<INT32>(std::strlen(text)));
}

const CHAR* DependencyList::GetLabelText(frTreeEntry* entry) {
  return entry && entry != root ? static_cast<DependencyEntry*>(entry)->line.text : nullptr;
}

void DependencyList::Fill() {
  // Painting waits for the whole list, however the filling ends.
  struct HeldPainting {
    DependencyList* list;
    explicit HeldPainting(DependencyList* l) : list(l) { list->updateCounter = 0; }
    ~HeldPainting() {
      list->updateCounter = 1;
      list->Refresh();
    }
  } painting(this);
  Clear();
  if (!item || blPackage::IsPackage(item)) return;
  spHandle* object = item->BlOps()->LoadObject(item);
  if (!object) return;
  // LoadObject keeps the item's chunk loaded: given back at the end.
  struct LoadedObject {
    blObject* item;
    ~LoadedObject() { item->BlOps()->UnloadChunk(item); }
  } loaded{item};
  blDoc* doc = item->BlOps()->GetBlDoc(item);
  mmHeap* heap = PoolOf(object)->heap;
  std::vector<blPackage*> packages;
  if (doc) DependencyPackages(doc, &packages);

  DependencySection dependents(this, kDependentsHeading);
  const BOOL script = blScript::IsScript(item);
  if (script) {
    // Every object of a class the script defines, item by item through the
    // project, descending each item's object tree.
    for (spClass* cls : DefinedClasses(static_cast<blScript*>(item), object)) {
      for (blPackage* package : packages) {
        HeldChunk chunk(package);
        if (!chunk.pool()) continue;
        for (frObject* c = package->Ops()->GetDownObj(package); c; c = c->Ops()->GetRightObj(c)) {
          if (!blObject::IsItem(c)) continue;
          auto* other = static_cast<blObject*>(c);
          spHandle* top = other->BlOps()->GetObject(other);
          if (!top || !top->IsAFast(ObjectClass())) continue;
          mdTreeWalker walk(static_cast<Object*>(top), mdWalkStart | mdWalkChildren, cls);
          while (Object* found = walk.Next()) AddObjectLine(&dependents, heap, found);
        }
      }
    }
  } else {
    // The owners of the references to the object in every package's table
    // (entry 0 is never used), but not those an undo command holds.
    CHAR objectName[kIdentSize] = "";
    if (object->IsAFast(ObjectClass()))
      static_cast<Object*>(object)->Ops()->GetName(static_cast<Object*>(object), objectName);
    for (blPackage* package : packages) {
      HeldChunk chunk(package);
      if (!chunk.pool()) continue;
      for (INT32 i = 1;; ++i) {
        spObjRefTable* table = ObjRefTableOfPool(chunk.pool());
        if (!table || i >= table->numElems) break;
        const ObjRefRec* rec = table->Ops()->GetRefPtr(table, i);
        if (!rec || (rec->itsFlags & kReferenceHeldAside)) continue;
        if (ReferencedObject(table, i, objectName) != object) continue;
        rec = table->Ops()->GetRefPtr(table, i);
        AddObjectLine(&dependents, heap, rec->itsOwner.get());
      }
    }
  }

  DependencySection dependsOn(this, kDependsOnHeading);
  if (!script && object->IsAFast(ObjectClass())) {
    // The references the item's object and the objects below it hold, each
    // by the package of its target and its own name.
    Pool* pool = PoolOf(object);
    auto* self = static_cast<Object*>(object);
    for (INT32 i = 1;; ++i) {
      spObjRefTable* table = ObjRefTableOfPool(pool);
      if (!table || i >= table->numElems) break;
      const ObjRefRec* rec = table->Ops()->GetRefPtr(table, i);
      if (!rec || rec->itsName == 0) continue;
      spHandle* owner = rec->itsOwner.get();
      if (!IsLiveEngineObject(heap, owner) || !self->Ops()->IsAncestorOf(self, static_cast<Object*>(owner)))
        continue;
      CHAR name[kReferenceNameSize] = "";
      table->Ops()->GetRefName(table, i, name, sizeof name);
      // Resolving may load the target's package and move this table.
      spHandle* target = table->Ops()->GetRefObj(table, i);
      CHAR package[blNameSize] = "";
      spClass* cls = nullptr;
      if (IsLiveBlock(heap, target)) {
        PackageNameOf(target, package);
        cls = target->GetClass();
      } else {
        std::snprintf(package, sizeof package, "%s", kUnresolvedPackage);
      }
      CHAR text[kDependencyTextSize];
      std::snprintf(text, sizeof text, "%s: %s", package, name);
      dependsOn.Add(cls, text);
    }
  }

  if (!dependents.Made() && !dependsOn.Made()) Append(new DependencyEntry(nullptr, kNoDependencies), root);
}

// ---------------------------------------------------------------------------
// DependenciesPanel

DependenciesPanel::DependenciesPanel(frLink* parent, const frRect& bounds, UINT32 flags, blObject* item)
    : frFloat(parent, bounds, flags | kDependenciesFloating, kTagDependenciesPanel, 0) {
  BuildContents(kDependenciesDialogId, FALSE, TRUE, kTagDependenciesPanel, 0);
  CHAR name[blNameSize] = "";
  if (item) item->Ops()->GetName(item, name);
  CHAR caption[blNameSize + 32];
  std::snprintf(caption, sizeof caption, "Dependencies for %s", name);
  SetText(caption);
  list = new DependencyList(this, GetLocalRect(), kDependencyListFlags, item);
  list->frView::SetFlags(list->Flags() | kAnchorTop | kAnchorLeft | kAnchorRight | kAnchorBottom);
  Show(TRUE);
}

UINT32 DependenciesPanel::GetTag() { return kTagDependenciesPanel; }

BOOL DependenciesPanel::IsKindOf(UINT32 tag) {
  return tag == kTagDependenciesPanel || frFloat::IsKindOf(tag);
}
