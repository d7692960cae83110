// ProjectList: the project tree's shape, its icons, how it follows the
// document's notices, selection by clicks, opening, renaming, tips, and
// dragging and dropping.
#include "revuriz/project/ProjectList.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "builder/blBeTask.h"
#include "builder/blBehavior.h"
#include "builder/blDoc.h"
#include "builder/blFile.h"
#include "builder/blFileType.h"
#include "builder/blGeometry.h"
#include "builder/blGroup.h"
#include "builder/blMaterial.h"
#include "builder/blPackage.h"
#include "builder/blPhoneme.h"
#include "builder/blScript.h"
#include "builder/blSound.h"
#include "core/kernel/PtrList.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spTime.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/render/GdiDrawDevice.h"
#include "core/sound/Sound.h"
#include "core/sound/SoundDevice.h"
#include "core/sound/wave.h"
#include "framework/frApp.h"
#include "framework/frEdit.h"
#include "framework/frTip.h"
#include "framework/osWinSvc.h"
#include "platform/LowMemory.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/project/ProjectPanel.h"

// A row's order decides where its folder stands under a package and also identifies it:
// GetKindFolder takes two classes of equal order as belonging to one folder, so the orders must
// stay unique. The class is held as a function and asked for when needed, not while this static
// table is set up.
const ProjectKindFolder kProjectKindFolders[kProjectKindFolderCount] = {
    // order  item class        label        bitmap
    {1, blBehaviorClass, "Behaviors", 604}, {2, blGeometryClass, "Geometry", 605},
    {3, blMaterialClass, "Materials", 607}, {4, blPhonemeClass, "Phonemes", 2392},
    {5, blScriptClass, "Scripts", 621},     {6, blSoundClass, "Sounds", 606},
    {7, blBeTaskClass, "Tasks", 906},
};

// ProjectObjectBitmap tries these rows from top to bottom and takes the first match, before it
// looks at the authoring icons.
const ProjectClassIcon kProjectEngineIcons[kProjectEngineIconCount] = {
    {"Camera", 331},   {"Link", 329},    {"World", 336},   {"Light", 609},
    {"Particle", 608}, {"SubMap", 2381}, {"Ground", 2393}, {"Deformer", 2396},
};

const ProjectClassIcon kProjectAuthoringIcons[kProjectAuthoringIconCount] = {
    {"IKGeom", 610},
    {"auActBox", 2382},
};

namespace {

constexpr const CHAR* kUntitledLabel = "Untitled";
constexpr const CHAR* kUnsaved = "unsaved";
constexpr const CHAR* kSameAsProject = "Packages may not have the same name as the project";
constexpr const CHAR* kSameAsPackage = "Another package already has that name";
// The drag starts beyond this horizontal distance from the press.
constexpr INT32 kDragSlopX = 20;
// The popups of menu 269 by name, in the resource's order.
constexpr ctColor kCacheMarkColor{0, 128, 0, 255};
constexpr ctColor kTextColor{0, 0, 0, 255};
constexpr ctColor kIndicatorColor{0, 0, 0, 255};

// The M_ constants may carry the K_MODIFIER bit themselves. It is masked out so that only the bit
// of the particular key counts; otherwise one held modifier could pass for another.
bool ModifierHeld(UINT32 modifiers, UINT32 modifier) { return (modifiers & modifier & ~K_MODIFIER) != 0; }

BOOL IsKindFolderEntry(const frTreeEntry* e) { return e && (e->flags & kEntryKindFolder) != 0; }

// The data of a kind folder's entry is a spClass, not an object, so folders give null here. Code
// that wants an entry's object goes through this test rather than casting data itself.
blObject* EntryObject(const frTreeEntry* e) {
  return e && !IsKindFolderEntry(e) ? static_cast<blObject*>(e->data) : nullptr;
}

BOOL IsContainer(const frObject* o) { return blPackage::IsPackage(o) || blGroup::IsGroup(o); }

BOOL IsWorldItem(blObject* o) { return o && blGeometry::IsGeometryItem(o) && o->BlOps()->IsWorld(o); }

// A class counts as derived from itself. A null cls gives FALSE, and so does a null base, because
// the walk ends before null is ever compared.
BOOL DerivesFrom(spClass* cls, spClass* base) {
  for (spClass* c = cls; c; c = c->superClass)
    if (c == base) return TRUE;
  return FALSE;
}

frApp* ListApp() { return frApp::Current(); }

BuilderApp* ListBuilderApp() {
  frApp* app = ListApp();
  return app && app->IsKindOf(kTagBuilderApp) ? static_cast<BuilderApp*>(app) : nullptr;
}

UndoHistory* ListUndo() {
  frApp* app = ListApp();
  BuilderHost* bh = AsBuilderHost(app ? app->GetHost() : nullptr);
  return bh ? bh->undoHistory : nullptr;
}

// The press time and the drag time both come from here, so their difference is meaningful. Without
// a clock both are 0 and the elapsed time is 0.
REAL ListClock() {
  frApp* app = ListApp();
  spTime* clock = app && app->GetHost() ? app->GetHost()->GetSpTime() : nullptr;
  return clock ? clock->Ops()->GetRealTime(clock) : 0.0f;
}

blPackage* PackageOf(frObject* object) {
  for (frObject* o = object; o && blObject::IsItem(o) || blPackage::IsPackage(o) || blGroup::IsGroup(o);
       o = static_cast<blObject*>(o)->up.get()) {
    if (!o) break;
    if (blPackage::IsPackage(o)) return static_cast<blPackage*>(o);
  }
  return nullptr;
}

// The builder class of the items a file becomes, by its detected type.
const struct {
  // Four characters, the dot included, plus the terminator; FourCC packs them for comparison with
  // the detected type.
  const char type[5];
  spClass* (*itemClass)();
} kFileItemClasses[] = {
    {".mp3", blSoundClass},    {".mid", blSoundClass},    {".aif", blSoundClass},   {".avi", blSoundClass},
    {".wav", blSoundClass},    {".ksc", blScriptClass},   {".tav", blScriptClass},  {".tsk", blBeTaskClass},
    {".mdl", blGeometryClass}, {".dxf", blGeometryClass}, {".phn", blPhonemeClass}, {".bvr", blBehaviorClass},
    {".ras", blMaterialClass},
};

// The type comes from DetectFileType, not from comparing the path's ending here. A file of a type
// outside the table gives null, which GetDropPosition turns into a refused drop.
spClass* FileItemClass(const CHAR* path) {
  frApp* app = frApp::Current();
  const trFileType type = DetectFileType(app ? app->GetHost() : nullptr, path);
  for (const auto& row : kFileItemClasses)
    if (type == FourCC(row.type)) return row.itemClass();
  return nullptr;
}

// The builder class a payload element stands for: a builder object's own
// class, a file record's by its file type; null for anything else.
spClass* PayloadClass(spHandle* element) {
  if (!element) return nullptr;
  if (element->IsAFast(blFileClass())) {
    CHAR path[blPathSize] = "";
    PoolStringText(PoolOf(element), static_cast<blFile*>(element)->filename, path, blPathSize);
    return FileItemClass(path);
  }
  if (element->IsAFast(blObjectClass())) return element->GetClass();
  return nullptr;
}

// The first element stands for the whole payload when a drop is judged. OnDrag therefore appends
// the pressed object before the rest of the selection. An absent or empty list gives null.
spHandle* FirstPayload(void* payload) {
  auto* list = static_cast<PtrList*>(payload);
  PtrListNode* first = list ? list->head.get() : nullptr;
  return first ? static_cast<spHandle*>(first->item.get()) : nullptr;
}

// The name is written without a size, so the buffer must hold the longest name an object can
// return. It is emptied first, which makes a null object read as an empty name.
void GetObjectName(frObject* object, CHAR* name) {
  name[0] = 0;
  if (object) object->Ops()->GetName(object, name);
}

// " m:ss.t stereo|mono rate Hz bits bits" of a sound object holding wave
// data (the length from the sound service); empty for any other object.
void SoundTipFormat(spHandle* built, CHAR* out, size_t size) {
  out[0] = 0;
  if (!built || !built->IsAFast(SoundClass())) return;
  auto* sound = static_cast<Sound*>(built);
  auto* data = static_cast<WaveData*>(sound->hSound.get());
  // The data pointer is read as WaveData only for the wave sound type; for other types the checks
  // end here with out still empty.
  if (sound->soundType != sndTypeWave || !data) return;
  frApp* app = ListApp();
  wave* service = app && app->GetHost() ? app->GetHost()->GetWave() : nullptr;
  const REAL seconds = service ? service->Ops()->GetDuration(service, data) : 0.0f;
  // The length is cut, not rounded, to tenths of a second. For 83.46 seconds tenths is 834: 834 /
  // 600 gives 1 minute, 83 % 60 gives 23 seconds and 834 % 10 gives 4, printed as 1:23.4.
  const INT32 tenths = static_cast<INT32>(seconds * 10.0f);
  std::snprintf(out, size, " %d:%02d.%d %s %d Hz %d bits", tenths / 600, (tenths / 10) % 60, tenths % 10,
                data->channels == 2 ? "stereo" : "mono", data->rate, data->bits);
}

}  // namespace

// Subclasses of a listed class land in its folder, since the whole superclass chain is compared.
// The result points into the static table and must not be freed; null means the class has no row
// of its own.
const ProjectKindFolder* FindKindFolder(spClass* itemClass) {
  for (const ProjectKindFolder& f : kProjectKindFolders)
    if (DerivesFrom(itemClass, f.itemClass())) return &f;
  return nullptr;
}

// Classes without a table row share one order, so under a package they also share one folder.
INT32 KindOrderOf(spClass* itemClass) {
  const ProjectKindFolder* f = FindKindFolder(itemClass);
  return f ? f->order : kProjectOtherKindOrder;
}

// Returns 0 when there is no picture to choose, and DrawFolderIcon then falls back to the base
// list's icon. The expanded state matters only for groups and packages.
UINT32 ProjectObjectBitmap(frObject* object, BOOL expanded) {
  if (!object) return 0;
  if (blDoc::IsDoc(object)) return kBitmapProjectDocument;
  if (blGroup::IsGroup(object)) return expanded ? kBitmapGroupOpen : kBitmapGroupClosed;
  if (blPackage::IsPackage(object)) {
    const UINT32 flags = static_cast<blPackage*>(object)->pkgFlags;
    // The main flag is tested before the stream flag, so a package with both shows the main icon.
    if (flags & blPkgfMain) return expanded ? kBitmapMainOpen : kBitmapMainClosed;
    if (flags & blPkgfStream) return expanded ? kBitmapStreamOpen : kBitmapStreamClosed;
    return expanded ? kBitmapPackageOpen : kBitmapPackageClosed;
  }
  auto* item = static_cast<blObject*>(object);
  if (blGeometry::IsGeometryItem(item)) {
    CHAR name[blNameSize] = "";
    // An item may know its engine class only by name. With the class at hand IsKindNamed decides;
    // without it the stored name must match exactly.
    spClass* engine = item->BlOps()->GetObjectClass(item);
    item->BlOps()->GetObjectClassName(item, name);
    for (const ProjectClassIcon& icon : kProjectEngineIcons)
      if (engine ? IsKindNamed(engine, icon.className) : std::strcmp(name, icon.className) == 0)
        return icon.bitmap;
    // The authoring class is consulted only when no engine icon matched, with the same choice
    // between class and name. The name buffer is reused, so the engine name is gone from here on.
    spClass* authoring = item->BlOps()->GetAuClass(item);
    item->BlOps()->GetAuClassName(item, name);
    for (const ProjectClassIcon& icon : kProjectAuthoringIcons)
      if (authoring ? IsKindNamed(authoring, icon.className) : std::strcmp(name, icon.className) == 0)
        return icon.bitmap;
    return kBitmapGeometryItem;
  }
  const ProjectKindFolder* folder = FindKindFolder(object->GetClass());
  return folder ? folder->bitmap : 0;
}

// ---------------------------------------------------------------------------
// Construction

ProjectList::ProjectList(frLink* parent, const frRect& bounds, INT32 windowFlags)
    : frFieldList(parent, bounds, windowFlags | kWinVScroll | kWinHScroll) {
  treeFlags = kTreeShowRoot | kTreeIcons | kTreeBoxes | kTreeLines | kTreeMultiSelect;
  // One column: the name takes the row.
  columnCount = 1;
}

ProjectList::~ProjectList() { document = nullptr; }

UINT32 ProjectList::GetTag() { return kTagProjectList; }

BOOL ProjectList::IsKindOf(UINT32 tag) { return tag == kTagProjectList || frFieldList::IsKindOf(tag); }

// Null when the list is not placed directly in a project panel. The menu code then uses the list
// itself as the target, while file drops and GetSelectedEntry give up.
ProjectPanel* ProjectList::GetPanel() {
  frLink* p = Parent();
  return p && p->IsKindOf(kTagProjectPanel) ? static_cast<ProjectPanel*>(p) : nullptr;
}

// A null document is allowed and leaves a bare root row; Notify uses this when the document goes
// away.
void ProjectList::SetDocument(blDoc* doc) {
  document = doc;
  Rebuild();
}

void ProjectList::Rebuild() {
  // The counter runs downwards: below 1 means changes are being batched, and StructureChanged does
  // nothing. Each decrement needs its matching increment, and it must come before the
  // StructureChanged call that is meant to measure and redraw.
  --buildSuppression;
  // These four point at entries that Clear is about to remove, so they are dropped first; a later
  // click, drag or redraw would otherwise follow a stale pointer.
  dropTarget = nullptr;
  dragStarted = nullptr;
  contextEntry = nullptr;
  lastClicked_ = nullptr;
  Clear();
  root->data = document;
  if (document) AddChildren(document, root);
  root->flags |= kEntryExpanded;
  ++buildSuppression;
  RedrawSubtree(root);
  StructureChanged();
}

// Measures the content width and refreshes once per finished change. Callers that add many rows
// hold buildSuppression below 1 and call this after restoring it.
void ProjectList::StructureChanged() {
  if (buildSuppression < 1) return;
  widthCache = GetContentWidth();
  Refresh();
}

// Walks the children by down and then right, and calls itself for packages and groups. It only
// adds, so parentEntry must not already hold rows for these children; the callers pass a cleared
// root or a newly made entry.
void ProjectList::AddChildren(blObject* parent, frTreeEntry* parentEntry) {
  const BOOL underPackage = blPackage::IsPackage(parent);
  frTreeEntry* folder = nullptr;
  for (frObject* c = parent->down.get(); c; c = static_cast<blObject*>(c)->right.get()) {
    auto* child = static_cast<blObject*>(c);
    auto* entry = new frTreeEntry();
    entry->data = child;
    // The row starts with the document's selection state, so a rebuild does not lose the
    // highlighted rows.
    if (document && document->DocOps()->IsObjectSelected(document, child)) entry->flags |= kEntrySelected;
    if (underPackage) {
      // The folder of the previous child is kept while the kind order stays the same, which saves
      // a search for runs of similar items. When the order changes GetKindFolder finds or makes
      // the right one, so mixed children still end up in one folder per kind.
      if (!folder || KindOrderOf(static_cast<spClass*>(folder->data)) != KindOrderOf(child->GetClass()))
        folder = GetKindFolder(parentEntry, child->GetClass(), TRUE);
      Append(entry, folder);
    } else {
      Append(entry, parentEntry);
    }
    if (IsContainer(child)) AddChildren(child, entry);
  }
}

// Finds the folder by kind order among a package's rows, kept in ascending order. With make FALSE
// a missing folder gives null and the tree is left as it is, which lookups rely on; with make TRUE
// it is created at its sorted place.
frTreeEntry* ProjectList::GetKindFolder(frTreeEntry* packageEntry, spClass* itemClass, BOOL make) {
  if (!packageEntry) return nullptr;
  const INT32 order = KindOrderOf(itemClass);
  frTreeEntry* before = nullptr;
  frTreeEntry* last = nullptr;
  for (frTreeEntry* e = packageEntry->FirstChildEntry(); e; e = e->NextEntry()) {
    if (IsKindFolderEntry(e)) {
      const INT32 o = KindOrderOf(static_cast<spClass*>(e->data));
      if (o == order) return e;
      // The first folder of a higher order marks the place for a new one; nothing after it can
      // match, because the folders are sorted.
      if (o > order) {
        before = e;
        break;
      }
    }
    last = e;
  }
  if (!make) return nullptr;
  auto* folder = new frTreeEntry();
  folder->flags = kEntryKindFolder;
  const ProjectKindFolder* kind = FindKindFolder(itemClass);
  // The folder keeps the table's class rather than the item's, so a folder first made for a
  // subclass still accepts drops of the whole kind. Only a class without a table row is stored as
  // it is.
  folder->data = kind ? kind->itemClass() : itemClass;
  // With folders of order 2 and 6 present, asking for 5 stops at 6 with last at 2, so the new
  // folder goes after 2. Asking for 1 stops at 2 with no last and goes first. Asking for 7 finds
  // nothing higher and goes to the end.
  if (before && last) {
    InsertAfter(folder, last);
  } else if (before) {
    InsertFirst(folder, packageEntry);
  } else {
    Append(folder, packageEntry);
  }
  return folder;
}

namespace {

// The entry of a builder object reached through its ancestors: from the
// document's row down each container's row to the object's own, an item's
// row looked for only in its kind folder. Null when the rows are not where
// the objects now stand (the caller then walks the whole tree).
frTreeEntry* ProjectEntryAlongParents(ProjectList* tree, frObject* object) {
  // A chain deeper than this gives null, and FindObjectEntry then searches the whole tree, so the
  // limit costs time but loses no object.
  constexpr INT32 kDeepest = 32;
  frObject* chain[kDeepest];
  INT32 depth = 0;
  frObject* o = object;
  // The chain is gathered from the object upwards and read back from its end below, so the descent
  // starts with the document's direct child. Running out of parents before the document means the
  // object is not in this tree.
  for (; o && o != tree->document; o = static_cast<blObject*>(o)->up.get()) {
    if (depth == kDeepest || !o->IsAFast(blObjectClass())) return nullptr;
    chain[depth++] = o;
  }
  frTreeEntry* at = tree->Root();
  if (!o || depth == 0 || !at || at->data != tree->document) return nullptr;
  while (depth > 0) {
    frObject* wanted = chain[--depth];
    frTreeEntry* row = at;
    // Items do not hang directly under a package's row but under a kind folder, which adds a level
    // the object chain does not have. The folder is looked up without making one, so a search
    // never changes the tree.
    if (blPackage::IsPackage(static_cast<frObject*>(at->data)) && !IsContainer(wanted)) {
      row = tree->GetKindFolder(at, wanted->GetClass(), FALSE);
      if (!row) return nullptr;
    }
    frTreeEntry* found = nullptr;
    for (frTreeEntry* e = row->FirstChildEntry(); e && !found; e = e->NextEntry())
      if (e->data == wanted && !IsKindFolderEntry(e)) found = e;
    if (!found) return nullptr;
    at = found;
  }
  return at;
}

}  // namespace

// Tries the short way along the object's ancestors first and falls back to a full walk when the
// rows lag behind the objects, for instance when an object has already moved but its row has not.
// Null means the object has no row.
frTreeEntry* ProjectList::FindObjectEntry(frObject* object) {
  if (!object) return nullptr;
  if (object == root->data) return root;
  if (frTreeEntry* e = ProjectEntryAlongParents(this, object)) return e;
  // Every entry in pre-order, along the links.
  frLink* l = root->FirstChild();
  while (l) {
    auto* e = static_cast<frTreeEntry*>(l);
    // A kind folder's data is a class, which is itself no builder object, so folders are passed
    // over even if the pointers compare equal.
    if (e->data == object && !IsKindFolderEntry(e)) return e;
    if (l->FirstChild()) {
      l = l->FirstChild();
      continue;
    }
    while (l != root && !l->Next()) l = l->Parent();
    // The climb stopped either at an entry with a next sibling, which is visited next, or at the
    // root, which ends the search.
    l = l == root ? nullptr : l->Next();
  }
  return nullptr;
}

// The panel decides which item is the selected one; the list only finds its row. Null when there
// is no panel, no item or no row.
frTreeEntry* ProjectList::GetSelectedEntry() {
  blObject* item = GetPanel() ? GetPanel()->GetSelectedItem() : nullptr;
  return item ? FindObjectEntry(item) : nullptr;
}

// Opens the collapsed ancestors and only then scrolls, since a row inside a closed parent has no
// place to scroll to. Null is accepted, so the result of a search can be passed on directly.
void ProjectList::ShowEntry(frTreeEntry* entry) {
  if (!entry) return;
  for (frTreeEntry* a = entry->ParentEntry(); a; a = a->ParentEntry()) {
    if (!a->IsExpanded()) {
      a->flags |= kEntryExpanded;
      RedrawSubtree(a);
    }
  }
  EnsureVisible(entry);
}

// ---------------------------------------------------------------------------
// Keeping in step with the document

void ProjectList::SyncSelected(frTreeEntry* entry) {
  // The document owns the selection and the entry's flag is only a copy for drawing. Code here
  // changes the document's selection and lets the flag follow from it, not the other way round.
  blObject* o = EntryObject(entry);
  if (!o || !document) return;
  const BOOL selected = document->DocOps()->IsObjectSelected(document, o);
  if (selected)
    entry->flags |= kEntrySelected;
  else
    entry->flags &= ~kEntrySelected;
  RedrawEntry(entry);
}

// Needs a document. The object itself is deselected before its children, and only containers are
// descended into.
void ProjectList::DeselectSubtree(blObject* object) {
  document->DocOps()->Deselect(document, object, blSelectObject, -1);
  if (!IsContainer(object)) return;
  for (frObject* c = object->down.get(); c; c = static_cast<blObject*>(c)->right.get())
    DeselectSubtree(static_cast<blObject*>(c));
}

void ProjectList::RemoveObjectEntry(frObject* object) {
  frTreeEntry* entry = FindObjectEntry(object);
  if (!entry || entry == root) return;
  // Read before the entry is deleted, because the parent may have to go as well.
  frTreeEntry* parent = entry->ParentEntry();
  // Clears every remembered pointer that lies anywhere below the given entry, not just at it,
  // since deleting an entry takes its children along. It has to run before each DeleteEntry.
  auto forget = [this](frTreeEntry* top) {
    if (IsInSubtree(dropTarget, top)) dropTarget = nullptr;
    if (IsInSubtree(dragStarted, top)) dragStarted = nullptr;
    if (IsInSubtree(contextEntry, top)) contextEntry = nullptr;
    if (IsInSubtree(lastClicked_, top)) lastClicked_ = nullptr;
    ForgetSubtree(top);
  };
  forget(entry);
  DeleteEntry(entry);
  // A kind folder exists only while it has items, so the last item takes its folder with it. Other
  // parents stay even when empty.
  if (IsKindFolderEntry(parent) && !parent->HasChildren()) {
    forget(parent);
    DeleteEntry(parent);
  }
  StructureChanged();
}

// atFront wins over after, and with neither the entry goes to the end. Redrawing and measuring are
// left to the caller.
frTreeEntry* ProjectList::AddItemEntry(blObject* item, frTreeEntry* parentEntry, frTreeEntry* after,
                                       BOOL atFront) {
  auto* entry = new frTreeEntry();
  entry->data = item;
  if (atFront) {
    InsertFirst(entry, parentEntry);
  } else if (after) {
    InsertAfter(entry, after);
  } else {
    Append(entry, parentEntry);
  }
  return entry;
}

void ProjectList::ObjectAttached(blObject* object) {
  if (!document || object == document) return;
  // Attachments in other documents are reported here too and must not gain rows in this tree.
  if (object->BlOps()->GetBlDoc(object) != document) return;
  // A moved object may still have its old row, so that is removed first; an object then has one
  // row however often its attachment is reported.
  RemoveObjectEntry(object);
  auto* parent = static_cast<blObject*>(object->up.get());
  frTreeEntry* parentEntry = FindObjectEntry(parent);
  if (!parentEntry) return;
  frTreeEntry* entry = nullptr;
  // Inside a caller's batch the tree is measured and drawn once when the
  // batch ends: the rows below the parent are not invalidated one by one.
  const BOOL batched = buildSuppression < 1;
  // AddChildren and the insertions must not trigger a measurement while the tree is half built.
  // Whether a caller was already batching was noted just before, as this decrement would hide it.
  --buildSuppression;
  if (IsContainer(object)) {
    // Containers keep the document's order among their siblings. FindPrevious can return the
    // parent itself, which means there is no earlier sibling and the row goes first; it also goes
    // first when the earlier sibling has no row yet.
    blObject* previous = document->DocOps()->FindPrevious(document, object);
    frTreeEntry* after = previous && previous != parent ? FindObjectEntry(previous) : nullptr;
    entry = AddItemEntry(object, parentEntry, after, previous == parent || !after);
    AddChildren(object, entry);
  } else if (blPackage::IsPackage(parent)) {
    // Items are appended to their kind folder in order of arrival, and the folder is made if this
    // is the first item of its kind.
    entry = AddItemEntry(object, GetKindFolder(parentEntry, object->GetClass(), TRUE), nullptr, FALSE);
  } else {
    entry = AddItemEntry(object, parentEntry, nullptr, FALSE);
  }
  ++buildSuppression;
  if (!batched) RedrawSubtree(parentEntry);
  // A newly attached object becomes selected and visible, in addition to what is selected already.
  // Scripts are left out and their arrival moves neither the selection nor the view.
  if (!blScript::IsScript(object)) {
    document->DocOps()->AddSelect(document, object, blSelectObject, -1, 0);
    SyncSelected(entry);
    ShowEntry(entry);
  }
  StructureChanged();
}

void ProjectList::ShowObject(frObject* object) {
  frTreeEntry* entry = FindObjectEntry(object);
  if (!entry) return;
  // Expansion is cleared first and then given back to the root and, through ShowEntry, to the
  // ancestors of the wanted row, so the tree ends up open along that path.
  ClearFlags(root, kEntryExpanded);
  root->flags |= kEntryExpanded;
  RedrawSubtree(root);
  ShowEntry(entry);
  RedrawEntry(entry);
  Refresh();
}

// Turns the document's notices into row changes. Source is the object concerned; data matters only
// for kinds 31 and 34. Without a document all notices are ignored, so after a detach of the
// document later ones have no effect until SetDocument is called again.
void ProjectList::Notify(void* source, INT32 kind, void* data) {
  auto* object = static_cast<frObject*>(source);
  if (!document) return;
  // Only builder objects have rows: the pools, units and engine objects
  // that also report being changed or dirtied are not looked for.
  const auto builderObject = [object] { return object && object->IsAFast(blObjectClass()); };
  switch (kind) {
    case frUpdAttached:
      if (object && object->IsAFast(blObjectClass())) ObjectAttached(static_cast<blObject*>(object));
      break;
    case frUpdDetaching:
      if (object == document) {
        // The list must let go of the document while it is being detached; with a null document
        // the rows are cleared too.
        SetDocument(nullptr);
      } else if (FindObjectEntry(object)) {
        // Whatever goes with the object leaves the selection with it: a
        // package or group taken out may be disposed with its items.
        DeselectSubtree(static_cast<blObject*>(object));
        RemoveObjectEntry(object);
      }
      break;
    case 31:
      if (object == document || data == document) SetDocument(nullptr);
      break;
    case 34:
      // This kind replaces one object by another: the row stays in place with its expansion, and
      // only its data changes. The root is kept out of this branch because the document member has
      // to change along with it.
      if (frTreeEntry* e = FindObjectEntry(object); e && e != root) {
        e->data = data;
        RedrawEntry(e);
      } else if (object == document) {
        document = static_cast<blDoc*>(data);
        root->data = document;
        RedrawEntry(root);
      }
      break;
    case frUpdWritten:
    case 9:
    case blUpdSelectChanged:
    case frUpdPropChanged:
      if (!builderObject()) break;
      if (frTreeEntry* e = FindObjectEntry(object)) SyncSelected(e);
      break;
    case frUpdDirtyChanged:
      if (!builderObject()) break;
      if (blPackage::IsPackage(object)) {
        // A package's dirty state also concerns the groups around it, so the notice is passed to
        // each enclosing group in turn. The loop ends at the first ancestor that is not a group.
        for (auto* a = static_cast<blObject*>(static_cast<blObject*>(object)->up.get());
             a && blGroup::IsGroup(a); a = static_cast<blObject*>(a->up.get()))
          a->Ops()->SendUpdate(a, frUpdDirtyChanged, 0);
      }
      if (frTreeEntry* e = FindObjectEntry(object)) RedrawEntry(e);
      break;
    case blUpdSelectBuild:
      if (object && IsKindNamed(object->GetClass(), "DigiModel")) {
        // The source here is the engine object, which has no row of its own; the document finds
        // the item that stands for it, and from there the package whose Geometry folder is opened.
        blObject* item = document->DocOps()->FindObject(document, object);
        blPackage* package = PackageOf(item);
        if (frTreeEntry* e = FindObjectEntry(package)) {
          e->flags |= kEntryExpanded;
          frTreeEntry* folder = GetKindFolder(e, blGeometryClass(), TRUE);
          folder->flags |= kEntryExpanded;
          ShowEntry(folder);
          RedrawSubtree(e);
          Refresh();
        }
      } else {
        ShowObject(object);
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Drawing

const CHAR* ProjectList::GetLabelText(frTreeEntry* entry) {
  return GetFieldText(entry, FieldName(1), label_) ? label_ : nullptr;
}

INT32 ProjectList::GetFieldCount(frTreeEntry*) { return 1; }

// The buffer is filled whenever the entry has a text, but the result tells whether that text may
// be edited. Kind folders, the document, scripts and the world item return FALSE with their label
// in place, so DrawField ignores the result and EditName obeys it. The buffer must hold
// kFieldTextBytes.
BOOL ProjectList::GetFieldText(frTreeEntry* entry, INT32 field, CHAR* buffer) {
  buffer[0] = 0;
  if (!entry || field != FieldName(1)) return FALSE;
  if (IsKindFolderEntry(entry)) {
    const ProjectKindFolder* kind = FindKindFolder(static_cast<spClass*>(entry->data));
    std::snprintf(buffer, kFieldTextBytes, "%s", kind ? kind->label : "");
    return FALSE;
  }
  blObject* o = EntryObject(entry);
  if (!o) return FALSE;
  GetObjectName(o, buffer);
  // An object without a name still needs a row that can be read and clicked. The placeholder is
  // only shown, not stored in the object.
  if (!buffer[0]) std::snprintf(buffer, kFieldTextBytes, "%s", kUntitledLabel);
  if (o == document || blScript::IsScript(o)) return FALSE;
  if (blGeometry::IsGeometryItem(o) && IsWorldItem(o)) return FALSE;
  return TRUE;
}

void ProjectList::DrawField(osDevice* context, frTreeEntry* entry, INT32 field, INT32 x, INT32 baseline) {
  if (!context) return;
  CHAR text[kFieldTextBytes] = "";
  GetFieldText(entry, field, text);
  if (!text[0]) return;
  ctColor previous{};
  // The device's former colour is saved here and put back after the text, so the colour does not
  // leak into the drawing of other rows.
  context->vtbl->ForeColor(context, &kTextColor, &previous);
  context->vtbl->MoveTo(context, x, baseline);
  context->vtbl->TextOut(context, text, static_cast<INT32>(std::strlen(text)));
  context->vtbl->ForeColor(context, &previous, nullptr);
}

void ProjectList::DrawFolderIcon(osDevice* context, frTreeEntry* entry, const frRect& r) {
  if (!context || !entry) return;
  const UINT32 bitmap = IsKindFolderEntry(entry)
                            ? (FindKindFolder(static_cast<spClass*>(entry->data))
                                   ? FindKindFolder(static_cast<spClass*>(entry->data))->bitmap
                                   : 0)
                            : ProjectObjectBitmap(EntryObject(entry), entry->IsExpanded());
  INT32 b[4];
  frRectToInts(r, b);
  if (bitmap) {
    DrawCachedPicture(context, bitmap, b);
  } else {
    frFieldList::DrawFolderIcon(context, entry, r);
  }
  blObject* o = EntryObject(entry);
  if (o && blPackage::IsPackage(o) && (static_cast<blPackage*>(o)->pkgFlags & blPkgfCache)) {
    // The mark is centred on the icon's height and starts at its right edge, so it does not cover
    // the icon itself.
    const INT32 top = (r.top + r.bottom) / 2 - kCacheMarkSize / 2;
    const INT32 square[4] = {r.right, top, r.right + kCacheMarkSize, top + kCacheMarkSize};
    context->vtbl->PaintRect(context, square, &kCacheMarkColor);
  }
}

void ProjectList::DrawEntry(osDevice* context, frTreeEntry* entry, const frRect& row) {
  frFieldList::DrawEntry(context, entry, row);
  // The indicator is drawn after the row so that the row's own painting does not cover it.
  if (context && entry && entry == dropTarget && dropPosition != kDropNone) DrawDropIndicator(context, row);
}

void ProjectList::DrawDropIndicator(osDevice* context, const frRect& row) {
  context->vtbl->ForeColor(context, &kIndicatorColor, nullptr);
  if (dropPosition == kDropInto) {
    // Three nested rectangles around the row.
    for (INT32 i = 0; i < 3; ++i) {
      const INT32 r[4] = {row.left + i, row.top + i, row.right - i, row.bottom - i};
      context->vtbl->FrameRect(context, r);
    }
    return;
  }
  // The line is two pixels thick and stays inside the row: for a row from 40 to 58 it covers 40
  // and 41 for a drop before, 56 and 57 for a drop after. Redrawing that one row is therefore
  // enough to remove it.
  const INT32 y = dropPosition == kDropBefore ? row.top : row.bottom - 2;
  for (INT32 i = 0; i < 2; ++i) {
    context->vtbl->MoveTo(context, row.left, y + i);
    context->vtbl->LineTo(context, row.right, y + i);
  }
}

// Returns early when nothing changed, so a pointer moving within the same zone causes no flicker.
// Otherwise the old and the new row are both redrawn, one to lose the mark and one to gain it.
// Without an entry the position becomes kDropNone whatever was passed.
void ProjectList::SetDropTarget(frTreeEntry* entry, INT32 position) {
  if (entry == dropTarget && position == dropPosition) return;
  frTreeEntry* old = dropTarget;
  dropTarget = entry;
  dropPosition = entry ? position : kDropNone;
  if (old) RedrawEntry(old);
  if (entry) RedrawEntry(entry);
}

// ---------------------------------------------------------------------------
// Selection

void ProjectList::DeselectAll() {
  // An open label edit must be accepted first. If its name is refused the edit stays open and the
  // selection is left alone.
  if (labelEdit && !EndLabelEdit(FALSE)) return;
  if (document) document->DocOps()->ClearSelect(document);
  frFieldList::DeselectAll();
}

INT32 ProjectList::HandleEvent(frEvent* event) {
  if (!event) return 0;
  if (event->type == frCLICK) {
    // The place and time of the press are kept for OnDrag, which compares them with later
    // movement. Clearing dragStarted allows one new drag for this press.
    pressX = event->mouseX;
    pressY = event->mouseY;
    pressTime = ListClock();
    dragStarted = nullptr;
    // While a name is being edited the base list handles the press, so a click on empty space does
    // not reach the clearing below.
    if (labelEdit) return frFieldList::HandleEvent(event);
    frTreeHit hit{};
    hit.point = WindowToContent(frPoint{event->mouseX, event->mouseY});
    hit.event = *event;
    HitTest(&hit);
    if (!hit.entry) {
      if (ModifierHeld(event->modifiers, M_COMMAND)) {
        OnBackgroundClick(event);
      } else {
        // A press on empty space clears the selection, whatever keys are held.
        clickHit = frTreeHit{};
        DeselectAll();
      }
      return 0;
    }
  }
  return frFieldList::HandleEvent(event);
}

// The expand box goes to the base list and leaves the selection alone. A primary press on a
// selected row must not change the selection yet, because it may be the start of dragging several
// objects.
void ProjectList::ClickEntry(frTreeHit* hit) {
  if (!hit || !hit->entry) return;
  if (hit->part == kHitBox) {
    frFieldList::ClickEntry(hit);
    return;
  }
  if (ModifierHeld(hit->event.modifiers, M_COMMAND)) {
    // The secondary button: select as a click, then the context menu.
    SelectOnRelease(hit);
    ContextMenu(hit, &hit->event);
  }
  // A primary press only arms a drag; the release selects.
}

void ProjectList::SelectOnRelease(frTreeHit* hit) {
  if (!hit || !hit->entry || !document) return;
  if (hit->part == kHitBox || hit->part == kHitNone) return;
  // The release that ends a drag is swallowed once, so dropping objects does not also change the
  // selection.
  if (dragStarted) {
    dragStarted = nullptr;
    return;
  }
  frTreeEntry* entry = hit->entry;
  const UINT32 modifiers = hit->event.modifiers;
  const bool shift = ModifierHeld(modifiers, M_SHIFT);
  const bool ctrl = ModifierHeld(modifiers, M_CONTROL);
  blObject* object = EntryObject(entry);
  // A range runs over the rows currently shown, from the row clicked last to this one in either
  // direction, and is added to the selection. Kind folders inside it are passed over, as they have
  // no object.
  if (shift && lastClicked_ && IsShown(lastClicked_) && IsShown(entry)) {
    frTreeEntry* first = ComesBefore(lastClicked_, entry) ? lastClicked_ : entry;
    frTreeEntry* last = first == entry ? lastClicked_ : entry;
    for (frTreeEntry* e = first; e; e = NextShown(e)) {
      if (blObject* o = EntryObject(e)) document->DocOps()->AddSelect(document, o, blSelectObject, -1, 0);
      if (e == last) break;
    }
  } else if (ctrl && object) {
    if (document->DocOps()->IsObjectSelected(document, object)) {
      document->DocOps()->Deselect(document, object, blSelectObject, -1);
    } else {
      // Adding with the control key does not mix containers and items: if the first selected
      // object is of the other sort, the old selection is cleared before the new object is added.
      frObject* first = document->DocOps()->GetFirstSelectedObj(document, blObjectClass());
      if (first && IsContainer(first) != IsContainer(object)) document->DocOps()->ClearSelect(document);
      document->DocOps()->AddSelect(document, object, blSelectObject, -1, 0);
    }
  } else if (!shift && !ctrl) {
    // A plain click on an object that is already selected keeps the whole selection and only sends
    // an update for that object. Any other plain click reduces the selection to the clicked
    // object, or to nothing on a kind folder.
    if (object && document->DocOps()->IsObjectSelected(document, object)) {
      object->Ops()->SendUpdate(object, 9, 0);
    } else {
      document->DocOps()->ClearSelect(document);
      if (object) document->DocOps()->AddSelect(document, object, blSelectObject, -1, 0);
    }
  }
  // Each handled click moves the starting row, shifted ones included, so the next range starts
  // from the row clicked last.
  lastClicked_ = entry;
  anchor = entry;
}

// The selection is cleared even without an event; only the menu needs one for its position.
void ProjectList::OnBackgroundClick(frEvent* event) {
  DeselectAll();
  if (!event) return;
  ProjectPanel* panel = GetPanel();
  frEventNode* target = panel ? static_cast<frEventNode*>(panel) : this;
  TrackContextMenu(target, WindowToContent(frPoint{event->mouseX, event->mouseY}),
                   static_cast<INT32>(kMenuProjectContext), kPopupEmpty);
}

void ProjectList::ContextMenu(frTreeHit* hit, frEvent*) {
  frTreeEntry* entry = hit->entry;
  INT32 popup = kPopupObject;
  if (IsKindFolderEntry(entry)) {
    auto* cls = static_cast<spClass*>(entry->data);
    // Only the Geometry and Materials folders, the two that OpenKindFolder acts on, get the menu
    // for kinds; the other folders share the menu for empty space.
    popup = cls == blGeometryClass() || cls == blMaterialClass() ? kPopupGeomMater : kPopupEmpty;
  } else if (blObject* o = EntryObject(entry)) {
    if (blSound::IsSoundItem(o))
      popup = kPopupSound;
    else if (blMaterial::IsMaterialItem(o))
      popup = kPopupMaterial;
    else if (blPackage::IsPackage(o))
      popup = kPopupPackage;
  }
  ProjectPanel* panel = GetPanel();
  frEventNode* target = panel ? static_cast<frEventNode*>(panel) : this;
  // Names the row the menu was opened on, for the duration of the tracking call only.
  // RemoveObjectEntry clears it as well if that row disappears meanwhile.
  contextEntry = entry;
  TrackContextMenu(target, hit->point, static_cast<INT32>(kMenuProjectContext), popup);
  contextEntry = nullptr;
}

// ---------------------------------------------------------------------------
// Opening and renaming

void ProjectList::OpenKindFolder(frTreeEntry* folder) {
  if (!IsKindFolderEntry(folder) || !document) return;
  auto* cls = static_cast<spClass*>(folder->data);
  if (cls == blMaterialClass()) {
    if (BuilderApp* app = ListBuilderApp()) app->OpenMaterialsPanel(document);
    return;
  }
  if (cls != blGeometryClass()) return;
  document->DocOps()->ClearSelect(document);
  blObject* last = nullptr;
  for (frTreeEntry* e = folder->FirstChildEntry(); e; e = e->NextEntry()) {
    blObject* o = EntryObject(e);
    // The world item is neither selected nor counted, so a folder holding only the world is
    // treated as empty and leads to new geometry.
    if (!o || IsWorldItem(o)) continue;
    document->DocOps()->AddSelect(document, o, blSelectObject, -1, 0);
    last = o;
  }
  // One viewer is asked for, through the last selected item, after all items are in the selection.
  if (last) {
    last->Ops()->MakeViewer(last);
    return;
  }
  auto* package = static_cast<blPackage*>(EntryObject(folder->ParentEntry()));
  if (!package || !blPackage::IsPackage(package)) return;
  package->PkgOps()->UINewGeometry(package);
  // The history is emptied after new geometry has been made this way, so earlier steps can no
  // longer be undone.
  if (UndoHistory* undo = ListUndo()) undo->Clear();
}

// Containers and the document open and close in the tree, while other items open a viewer. With
// alt a closed container is opened together with everything below it.
void ProjectList::OpenIcon(frTreeEntry* entry, BOOL alt) {
  blObject* o = EntryObject(entry);
  if (!o) return;
  if (o == document || IsContainer(o)) {
    if (entry->IsExpanded()) {
      entry->flags &= ~kEntryExpanded;
      if (frTreeEntry* first = entry->FirstChildEntry()) ClearFlags(first, kEntryExpanded);
      RedrawSubtree(entry);
    } else if (alt) {
      ExpandBelow(entry);
      entry->flags |= kEntryExpanded;
      RedrawSubtree(entry);
    } else {
      ToggleExpand(entry);
    }
    StructureChanged();
    return;
  }
  // The world item has no viewer of its own here; opening it acts like opening the Geometry folder
  // it lies in.
  if (IsWorldItem(o)) {
    OpenKindFolder(entry->ParentEntry());
    return;
  }
  o->Ops()->MakeViewer(o);
}

void ProjectList::OnEntryEvent(frTreeHit* hit) {
  if (!hit || !hit->entry) return;
  frTreeEntry* entry = hit->entry;
  // Folders are handled before the hit part is looked at, because the steps below need an object.
  if (IsKindFolderEntry(entry)) {
    OpenKindFolder(entry);
    return;
  }
  if (hit->part == kHitBox) {
    frTree::OnEntryEvent(hit);
    return;
  }
  const bool alt = ModifierHeld(hit->event.modifiers, M_OPTION);
  if (hit->part == kHitRow && alt) {
    if (!labelEdit) EditName(entry);
    return;
  }
  OpenIcon(entry, alt);
}

void ProjectList::EditName(frTreeEntry* entry) {
  if (!entry || labelEdit) return;
  CHAR text[kFieldTextBytes] = "";
  // GetFieldText returns FALSE for rows that may not be renamed, which ends the attempt before any
  // edit appears.
  if (!GetFieldText(entry, FieldName(1), text)) return;
  blObject* o = EntryObject(entry);
  // A behavior's name lives in its authoring object, so the edit starts with that name rather than
  // the row's label. The object is loaded just for this and released again; if it does not load,
  // the label is used.
  if (o && blBehavior::IsBehaviorItem(o)) {
    if (auObject* unit = o->BlOps()->LoadAuObject(o)) {
      GetObjectName(reinterpret_cast<frObject*>(unit), text);
      o->BlOps()->UnloadChunk(o);
    }
  }
  // The row must be opened and scrolled into view first, because the edit is placed over its
  // rectangle.
  ShowEntry(entry);
  frRect row{};
  if (!GetEntryRect(entry, &row)) return;
  frTreeHit hit{};
  hit.entry = entry;
  hit.part = kHitRow;
  hit.subPart = FieldName(1);
  hit.row = row;
  hit.labelX = row.left;
  EditField(&hit, text);
}

// Returns FALSE when the name is refused, which leaves the edit open for another try. Cancelling,
// or an edit that is already going away, skips all checks and goes straight to the base list.
BOOL ProjectList::EndLabelEdit(BOOL cancel) {
  frEdit* edit = labelEdit;
  if (cancel || !edit || edit->IsDying() || !editedEntry) return frFieldList::EndLabelEdit(cancel);
  const INT32 length = std::max<INT32>(0, edit->GetTextLength());
  // One more than the text length, so that the terminator fits even for an empty text.
  std::vector<CHAR> text(static_cast<size_t>(length) + 1, 0);
  edit->GetText(text.data(), length + 1);
  BuilderApp* app = ListBuilderApp();
  if (app && !app->ValidateName(text.data(), TRUE)) return FALSE;
  blObject* o = EntryObject(editedEntry);
  if (o && blPackage::IsPackage(o) && document) {
    CHAR root[blPathSize] = "";
    document->DocOps()->GetBuildFileRoot(document, root);
    CHAR path[blPathSize] = "";
    document->Ops()->GetFilename(document, path);
    const CHAR* base = path;
    for (const CHAR* c = path; *c; ++c)
      if (*c == '\\' || *c == '/') base = c + 1;
    std::string projectName(base);
    // Only the last dot is cut, and only after the folders are gone: work/Demo.v2.prj becomes
    // Demo.v2.prj and then Demo.v2. A name without a dot is kept whole.
    if (const size_t dot = projectName.rfind('.'); dot != std::string::npos) projectName.resize(dot);
    const CHAR* message = nullptr;
    if (strcasecmp(projectName.c_str(), text.data()) == 0) message = kSameAsProject;
    blPackage* other = document->DocOps()->FindPackage(document, text.data());
    // Finding the edited package itself is no conflict, so a name may be confirmed unchanged. The
    // clash with the project name is reported first when both apply.
    if (!message && other && other != o) message = kSameAsPackage;
    if (!message) {
      // FindPackage may compare with case: every package is asked.
      frTreeIterator it(this, root ? this->root->FirstChildEntry() : nullptr, kIterAll);
      it.end = this->root;
      while (frTreeEntry* e = it.Next()) {
        blObject* p = EntryObject(e);
        // Every other package in the tree is compared without regard to case, so Intro and INTRO
        // count as the same name; items and groups are not compared.
        if (!p || p == o || !blPackage::IsPackage(p)) continue;
        CHAR name[blNameSize] = "";
        GetObjectName(p, name);
        if (strcasecmp(name, text.data()) == 0) {
          message = kSameAsPackage;
          break;
        }
      }
    }
    if (message) {
      if (app) app->ShowMessage(message);
      return FALSE;
    }
  }
  return frFieldList::EndLabelEdit(FALSE);
}

void ProjectList::SetFieldText(frTreeEntry* entry, INT32 field, const CHAR* text) {
  blObject* o = EntryObject(entry);
  if (!o || field != FieldName(1) || !text) return;
  if (blBehavior::IsBehaviorItem(o)) {
    // Loading, renaming and unloading the authoring object lie between BeginGroup and EndGroup, so
    // whatever they record is undone as one step. The group is closed even when the object does
    // not load.
    UndoHistory* undo = ListUndo();
    if (undo) undo->BeginGroup();
    if (auObject* unit = o->BlOps()->LoadAuObject(o)) {
      auto* set = reinterpret_cast<frObject*>(unit);
      set->Ops()->UISetName(set, text);
      o->BlOps()->UnloadChunk(o);
    }
    if (undo) undo->EndGroup();
    return;
  }
  o->Ops()->UISetName(o, text);
}

// ---------------------------------------------------------------------------
// Tips

void ProjectList::OnTip(frTreeHit* hit) {
  // Kind folders and missing entries have no object and get no tip.
  blObject* o = EntryObject(hit ? hit->entry : nullptr);
  if (!o) return;
  CHAR text[blPathSize + 128] = "";
  CHAR path[blPathSize] = "";
  if (blPackage::IsPackage(o)) {
    auto* package = static_cast<blPackage*>(o);
    if (package->pkgFlags & blPkgfStream) {
      std::snprintf(text, sizeof text, "Bit Rate (kbps): Max %.1f, Avg %.1f",
                    (package->maxBehaveBitRate + package->maxSoundBitRate) * 0.001,
                    (package->avgBehaveBitRate + package->maxSoundBitRate) * 0.001);
    } else {
      std::snprintf(text, sizeof text, "Size: memory %u disk %u", package->PkgOps()->GetPackageSize(package),
                    package->BlOps()->GetDiskSize(package));
    }
  } else if (blGroup::IsGroup(o)) {
    auto* group = static_cast<blGroup*>(o);
    // AddSize adds to what it finds, so the sum must start at zero.
    UINT32 total = 0;
    group->GroupOps()->AddSize(group, &total);
    std::snprintf(text, sizeof text, "Size: %u", total);
  } else if (o == document) {
    o->Ops()->GetFilename(o, path);
    std::snprintf(text, sizeof text, "%s", path);
  } else {
    // The object loaded and sized; a sampled sound also tells its length
    // and format.
    CHAR wave[96] = "";
    // The size shown below is refreshed from the loaded object. If loading fails the size already
    // stored in the item is shown and the sound details stay empty. The load is paired with one
    // UnloadChunk.
    if (spHandle* built = o->BlOps()->LoadObject(o)) {
      o->BlOps()->SetBuildSize(o, built);
      if (blSound::IsSoundItem(o)) SoundTipFormat(built, wave, sizeof wave);
      o->BlOps()->UnloadChunk(o);
    }
    o->Ops()->GetFilename(o, path);
    if (blSound::IsSoundItem(o)) {
      std::snprintf(text, sizeof text, "%s\n%u bytes%s", path[0] ? path : kUnsaved, o->buildSize, wave);
    } else {
      std::snprintf(text, sizeof text, "%s\n%u bytes", path[0] ? path : kUnsaved, o->buildSize);
    }
  }
  const frPoint at = ContentToWindow(frPoint{hit->row.left, hit->row.top});
  new frTip(this, text, at, TRUE);
}

// ---------------------------------------------------------------------------
// Dragging and dropping

void ProjectList::OnDrag(frTreeHit* hit) {
  if (!hit || !hit->entry || dragStarted || labelEdit || !document) return;
  frApp* app = ListApp();
  osWinSvcFull* svc = app ? app->GetService() : nullptr;
  if (!svc) return;
  const INT32 at[2] = {dragEvent.mouseX, dragEvent.mouseY};
  const INT32 press[2] = {pressX, pressY};
  // The movement allowed before a drag begins is 20 pixels sideways but a full row's height up or
  // down, so a click that slips slightly is still a click.
  const INT32 box[2] = {kDragSlopX, GetRowHeight(nullptr, hit->entry)};
  if (!svc->Ops()->MovedBeyondClick(svc, ListClock() - pressTime, at, press, box)) return;
  blObject* pressed = EntryObject(hit->entry);
  if (!pressed || pressed == document || IsWorldItem(pressed)) return;
  // Set before the payload is built: it keeps further movement from starting a second drag and
  // makes SelectOnRelease ignore the coming release.
  dragStarted = hit->entry;
  void* memory = platform::LowAlloc(sizeof(PtrList));
  if (!memory) return;
  auto* payload = new (memory) PtrList{};
  payload->Append(pressed);
  const UINT32 modifiers = dragEvent.modifiers;
  // A pressed row that is not selected is dragged alone, unless shift or control is held.
  // Otherwise the remaining selected objects follow in tree order, which is also the order in
  // which they are moved.
  if (IsSelected(hit->entry) || ModifierHeld(modifiers, M_SHIFT) || ModifierHeld(modifiers, M_CONTROL)) {
    frTreeIterator it(this, root->FirstChildEntry(), kIterAll);
    it.end = root;
    while (frTreeEntry* e = it.Next()) {
      blObject* o = EntryObject(e);
      if (!o || o == pressed || o == document || IsWorldItem(o)) continue;
      if (document->DocOps()->IsObjectSelected(document, o)) payload->Append(o);
    }
  }
  draggingContainers = IsContainer(pressed);
  BeginDrag(payload);
}

// d is the pointer's distance from the top of the row and h the row's height. Only the first
// payload element is judged; a file is judged as the class of item it would become, so files and
// objects follow the same rules.
INT32 ProjectList::GetDropPosition(frTreeEntry* target, spHandle* first, INT32 d, INT32 h) {
  spClass* cls = PayloadClass(first);
  if (!target || !cls || first == document || DerivesFrom(cls, blDocClass()) ||
      DerivesFrom(cls, blScriptClass()))
    return kDropNone;
  if (!DerivesFrom(cls, blObjectClass())) return kDropNone;
  if (IsKindFolderEntry(target)) {
    // A folder takes items of its own kind, at no particular place, so there is no before or after
    // here.
    return DerivesFrom(cls, static_cast<spClass*>(target->data)) ? kDropInto : kDropNone;
  }
  blObject* over = EntryObject(target);
  if (!over) return kDropNone;
  if (DerivesFrom(cls, blPackageClass()) || DerivesFrom(cls, blGroupClass())) {
    if (blGroup::IsGroup(over)) {
      // A closed group's row is cut into thirds. With h at 18, d from 0 to 5 is before, 6 to 11 is
      // into and 12 or more is after. An open group has no after zone, since the space below its
      // row belongs to its children.
      if (d * 3 < h) return kDropBefore;
      if (d * 3 < 2 * h || target->IsExpanded()) return kDropInto;
      return kDropAfter;
    }
    if (blPackage::IsPackage(over)) {
      // Below an open package's row come its own contents, so a mark there would mislead; before
      // is the only place offered. A closed one is split at half its height.
      if (target->IsExpanded()) return kDropBefore;
      return d * 2 < h ? kDropBefore : kDropAfter;
    }
    return kDropNone;
  }
  if (over == document || blGroup::IsGroup(over)) return kDropNone;
  if (blPackage::IsPackage(over)) return kDropInto;
  spClass* overClass = over->GetClass();
  // Items can be placed next to each other only when one class derives from the other. With h at
  // 18, d up to 8 is before and from 9 on is after.
  if (DerivesFrom(cls, overClass) || DerivesFrom(overClass, cls)) return d * 2 < h ? kDropBefore : kDropAfter;
  return kDropNone;
}

void ProjectList::OnDropDrag(frTreeHit* hit, void* payload) {
  INT32 position = kDropNone;
  if (hit && hit->entry) {
    frRect row{};
    GetEntryRect(hit->entry, &row);
    position =
        GetDropPosition(hit->entry, FirstPayload(payload), hit->point.y - row.top, row.bottom - row.top);
  }
  // The code relies on kDropNone being zero. A nonzero position arises only with an entry under
  // the pointer, so hit is read only when it exists.
  SetDropTarget(position ? hit->entry : nullptr, position);
  frApp* app = ListApp();
  osSupSvc* sup = app && app->GetHost() ? app->GetHost()->GetOsSup() : nullptr;
  if (sup) sup->Ops()->SetCursorShape(sup, position ? kCursorDrop : kCursorArrow);
}

void ProjectList::OnDropExit(void*) { SetDropTarget(nullptr, kDropNone); }

void ProjectList::OnDrop(frTreeHit* hit, void* payload) {
  INT32 position = kDropNone;
  frTreeEntry* target = hit ? hit->entry : nullptr;
  if (target) {
    frRect row{};
    GetEntryRect(target, &row);
    // The position is worked out afresh from the release point instead of trusting the last mark,
    // and by the same function, so the drop goes where the indicator would show it.
    position = GetDropPosition(target, FirstPayload(payload), hit->point.y - row.top, row.bottom - row.top);
  }
  SetDropTarget(nullptr, kDropNone);
  if (position == kDropNone || !document) return;
  // A kind folder stands for its package.
  if (IsKindFolderEntry(target)) target = target->ParentEntry();
  spHandle* first = FirstPayload(payload);
  // Files have no builder objects yet, so they go to the panel to be added. The first element
  // decides for the whole payload.
  if (first && first->IsAFast(blFileClass())) {
    ProjectPanel* panel = GetPanel();
    if (!panel) return;
    blPackage* package = PackageOf(EntryObject(target));
    if (!package) return;
    blObject* previous = nullptr;
    if (position == kDropBefore) {
      previous = document->DocOps()->FindPrevious(document, package);
      // FindPrevious returning the parent means the package is the first child, so there is no
      // sibling to insert after.
      if (previous == package->up.get()) previous = nullptr;
    } else if (position == kDropAfter) {
      previous = package;
    }
    panel->AddFiles(static_cast<PtrList*>(payload), kAddToSelected, package, previous);
    return;
  }
  DropObjects(target, position, static_cast<PtrList*>(payload));
}

// Moves all payload objects within one undo group. The target's object is taken from its entry
// once at the start, because moves may replace rows; from there on only objects are followed.
void ProjectList::DropObjects(frTreeEntry* target, INT32 position, PtrList* payload) {
  blObject* over = EntryObject(target);
  if (!over || !payload || position == kDropNone) return;
  UndoHistory* undo = ListUndo();
  if (undo) undo->BeginGroup();
  blObject* firstMoved = nullptr;
  blObject* lastMoved = nullptr;
  exTRY {
    for (PtrListNode* n = payload->head.get(); n; n = n->next.get()) {
      auto* element = static_cast<spHandle*>(n->item.get());
      // Elements that are no builder objects are skipped, and the rest of the payload still moves.
      if (!element || !element->IsAFast(blObjectClass())) continue;
      auto* object = static_cast<blObject*>(element);
      // Never into itself or below itself.
      if (object == over || object->Ops()->IsAncestorOf(object, over) || object == document) continue;
      attachInfo info{};
      if (position == kDropInto) {
        info.up = over;
        // Only containers are given an exact place; an item passes just its new parent. The first
        // container goes before the group's first child and the next ones after the one just
        // moved: x and y dropped into a group of a and b give x, y, a, b.
        if (IsContainer(object)) {
          frObject* right = lastMoved ? static_cast<blObject*>(lastMoved)->right.get() : over->down.get();
          // An object cannot be placed before itself. If it already stands at the wanted place,
          // its own right neighbour is used and it stays there.
          info.right = right == object ? object->right.get() : right;
        }
      } else {
        auto* parent = static_cast<blObject*>(over->up.get());
        info.up = parent;
        // Later objects line up behind the one moved last, which keeps the payload's order.
        blObject* reference = lastMoved;
        if (!reference) {
          if (position == kDropBefore) {
            // A drop before is turned into a drop after the previous sibling. With none, reference
            // stays null and the parent's first child becomes the right neighbour.
            reference = document->DocOps()->FindPrevious(document, over);
            if (reference == parent) reference = nullptr;
          } else {
            reference = over;
          }
        }
        if (IsContainer(object)) {
          // With siblings A, B and C, dropping X before C gives B as reference and C as right
          // neighbour. Dropping B after A would give B itself, so its own neighbour C is taken and
          // the order stays A, B, C.
          frObject* right = reference ? reference->right.get() : (parent ? parent->down.get() : nullptr);
          info.right = right == object ? object->right.get() : right;
        }
      }
      object->Ops()->UIMove(object, &info);
      if (!firstMoved) firstMoved = object;
      lastMoved = object;
    }
  }
  exCATCH {
    exMarkRethrow();
  }
  // The undo group is closed after the guarded block and before exPopTry, so a failed move does
  // not leave the group open.
  exEND
  if (undo) undo->EndGroup();
  exPopTry(FALSE);
  // The row is looked up only now, since the moves may have given the object a new entry. Nothing
  // is shown if no object moved.
  if (firstMoved) ShowEntry(FindObjectEntry(firstMoved));
}
