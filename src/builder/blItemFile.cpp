// The build steps the media and model items share: the kind test through
// DetectFileType and the read of a unit file through the frame's readers.
#include "builder/blItemFile.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "builder/blDoc.h"
#include "builder/blFileType.h"
#include "builder/blGroup.h"
#include "builder/blPackage.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/text/trText.h"
#include "frame/auObject.h"
#include "frame/frObjectClass.h"

// An item that is null gives null here, and PoolOf is asked only for a real one, so callers test
// just the answer.
spInstance* blHostOf(frObject* item) { return item ? HostOfPool(PoolOf(item)) : nullptr; }

fiSys* blFilesOf(frObject* item) {
  spInstance* host = blHostOf(item);
  return host ? host->GetFiSys() : nullptr;
}

// A missing host and a null or empty path all answer FALSE before DetectFileType opens anything
// for the item.
BOOL blIsFileOfType(blObject* self, const CHAR* path, trFileType type) {
  spInstance* host = blHostOf(self);
  if (!host || !path || !path[0]) return FALSE;
  return DetectFileType(host, path) == type;
}

const CHAR* blLeafOf(const CHAR* path) {
  const CHAR* leaf = path;
  // Each later separator replaces the earlier one, so "C:\maps\oak.pic" gives "oak.pic" and a path
  // ending in a separator gives an empty text.
  for (const CHAR* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') leaf = p + 1;
  return leaf;
}

void blJoinLeaf(CHAR* out, const CHAR* folder, const CHAR* path) {
  std::string joined = folder;
  joined += '\\';
  joined += blLeafOf(path);
  // One byte stays free for the terminating zero; a longer path loses its end, the extension
  // first.
  const size_t n = std::min(joined.size(), static_cast<size_t>(blPathSize - 1));
  std::memcpy(out, joined.data(), n);
  out[n] = 0;
}

spHandle* blReadItemFile(blObject* self, const CHAR* path, Pool* pool, const CHAR* kind, UINT32 lowest,
                         UINT32 highest, auObject** unit) {
  // Cleared before the first return, so the caller may read *unit after a null answer.
  if (unit) *unit = nullptr;
  spInstance* host = blHostOf(self);
  if (!host || !pool || !path || !path[0]) return nullptr;
  frObjectClass* readers = frObjectClassDesc();
  frObject* read = nullptr;
  exTRY {
    trText in(host);
    in.OpenRead(path);
    if (readers->Ops()->ReadFileStart(readers, &in, kind, lowest, highest)) {
      // The records are read from the same stream, just after ReadFileStart has accepted the
      // header; otherwise read stays null.
      ReadArgs args{&in, pool, nullptr, 0};
      read = readers->Ops()->ReadObjectList(readers, &args);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    // The readers took out what they made; the item builds nothing.
    exPopTry(FALSE);
    return nullptr;
  }
  exEND
  if (!read) return nullptr;
  auObject* first = auObject::IsUnit(read) ? static_cast<auObject*>(read) : nullptr;
  spHandle* engine = first ? first->itsMdObj.get() : nullptr;
  if (!engine) {
    read->Ops()->HDispose(read);
    return nullptr;
  }
  // The id must be settled before the caller passes the object to SetObject, which copies it into
  // the item's itsId.
  blMakeIdFindable(engine);
  if (unit) *unit = first;
  return engine;
}

void blMakeIdFindable(spHandle* engine) {
  auto* object = static_cast<Object*>(engine);
  if (!object || !object->IsAFast(ObjectClass())) return;
  ModelArray* models = PoolOf(object)->root2;
  for (INT32 tries = 0; tries < 16; ++tries) {
    // The lookup must return this very object: an id that finds nothing fails as well. A pool
    // without models accepts any id but 0.
    const BOOL found =
        object->id != 0 && (!models || models->Ops()->FindObjectId(models, object->id) == object);
    if (found) return;
    object->id = NextObjectId(PoolOf(object));
  }
}

namespace {

// Groups are entered, packages are not. The right neighbour is asked for after visit returns, so
// visit must leave the package linked in the tree.
void VisitPackages(frObject* parent, void (*visit)(blPackage*, void*), void* data) {
  for (frObject* o = parent->Ops()->GetDownObj(parent); o; o = o->Ops()->GetRightObj(o)) {
    if (blPackage::IsPackage(o))
      visit(static_cast<blPackage*>(o), data);
    else if (blGroup::IsGroup(o))
      VisitPackages(o, visit, data);
  }
}

}  // namespace

// The walk starts at the document, wherever in the tree the item lies; an item outside a document
// visits nothing.
void blForEachPackage(blObject* item, void (*visit)(blPackage* package, void* data), void* data) {
  blDoc* doc = item ? item->BlOps()->GetBlDoc(item) : nullptr;
  if (doc) VisitPackages(doc, visit, data);
}
