// The object reference table: making, copying, comparing, renaming and
// releasing references, enumerating their bound targets, the saved form
// inside a pool image (owners as a relocation chain, texts re-pointed at the
// loading pool's string table) and the text form on a trStruct stream.
// Binding to targets (own pool, loaded packages, loading) is in
// spObjRefBind.cpp.
#include "core/objects/spObjRefTable.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ObjArray.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/text/trStruct.h"
#include "generic/Words.h"

namespace {

constexpr INT32 kTableGrowth = 8;    // spare entries added whenever the table grows
constexpr INT32 kRefTextSize = 256;  // buffer of a name, class name or URL read from text
// An authoring unit's engine object (auObject::itsMdObj): the one field
// auObject adds to the 16 bytes of frObject.
constexpr UINT32 kAuObjectEngineObject = 16;

ObjRefRec* Rec(spObjRefTable* self, INT32 i) { return static_cast<ObjRefRec*>(uArray::GetElemPtr(self, i)); }

// The text of a handle of the table's pool ("" when it names none), whole:
// a URL may be longer than a fixed buffer that PoolStringText would fill.
std::string TextOf(spObjRefTable* self, strHandle h) {
  StrTable* table = (h & strIndexMask) != 0 ? StrTableOfHandle(PoolOf(self), h) : nullptr;
  UINT32 length = 0;
  const CHAR* text = table ? StrTable::Text(table, h, &length) : nullptr;
  return text ? std::string(text) : std::string();
}

// Adds a text to the string table of the table's pool; 0 for a null or
// empty text. The string table may move; the pool's root 0 follows it.
strHandle AddText(spObjRefTable* self, const CHAR* text) {
  if (!text || !*text) return 0;
  StrTable* strings = StrTableOfPool(PoolOf(self));
  strHandle h = 0;
  strings->Ops()->Add(strings, text, &h);
  return h;
}

// The name an object is referred to by: an Object's own name, or for an
// authoring unit the name of its engine object. FALSE when it has none.
BOOL NameOf(spHandle* object, CHAR* ident) {
  if (!object) return FALSE;
  if (IsKindNamed(object->GetClass(), kAuObjectName)) {
    UINT32 word;
    std::memcpy(&word, BytesOf(object) + kAuObjectEngineObject, 4);
    object = FromLowWord<spHandle>(word);
    if (!object) return FALSE;
  }
  // Objects of classes registered without their module yet carry only the
  // handle slots: GetName lies past their table.
  if (!IsObject(object) || !HasObjectOperations(object)) return FALSE;
  auto* named = static_cast<Object*>(object);
  return named->Ops()->GetName(named, ident) && ident[0] != 0;
}

// Puts a record into the first free entry from 1 on, or appends it; answers
// its index. The table may move; its pool's root 1 follows it.
spObjRef Store(spObjRefTable* self, const ObjRefRec& rec) {
  for (INT32 i = 1; i < self->numElems; ++i) {
    if (Rec(self, i)->itsName == 0) {
      *Rec(self, i) = rec;
      return i;
    }
  }
  INT32 index = 0;
  uArray* grown = self->Ops()->AddElems(self, &rec, 1, &index);
  return grown ? index : 0;
}

// Renaming: the entry lets go of its target so that it binds again under
// the new name, takes the name and marks its pool changed.
void Rename(spObjRefTable* self, spObjRef ref, strHandle name) {
  self->Ops()->UnbindRef(self, ref);
  if (ObjRefRec* rec = spObjRefTable::GetRefPtr(self, ref)) rec->itsName = name;
  PoolOf(self)->flags |= poolfChanged;
}

// Renames every entry named oldName whose class is absent or passes
// `classMatches`. The new name is copied first: it may lie in the string
// table that adding it grows.
template <class ClassTest>
void RenameEntries(spObjRefTable* self, const CHAR* oldName, const CHAR* newName, ClassTest classMatches) {
  const strHandle old = PoolStringHandle(PoolOf(self), oldName);
  if ((old & strIndexMask) == 0) return;
  const std::string replacement = newName;
  strHandle renamed = 0;
  for (INT32 i = 1; i < self->numElems; ++i) {
    ObjRefRec* rec = Rec(self, i);
    if ((rec->itsName & strIndexMask) != (old & strIndexMask)) continue;
    if (rec->itsClass != 0) {
      spClass* cls = self->Ops()->FindClass(self, rec->itsClass);
      if (!cls || !classMatches(cls)) continue;
    }
    if (renamed == 0) renamed = AddText(self, replacement.c_str());
    if (renamed == 0) return;
    Rename(self, i, renamed);
  }
}

// The owner word of each entry is the table's pointer: the saved chain
// runs over the owners, and only over them.
constexpr spElementPointer kObjRefOwners{sizeof(ObjRefRec), offsetof(ObjRefRec, itsOwner)};

}  // namespace

// ---------------------------------------------------------------------------
// Replaced operations of spHandle

BOOL spObjRefTable::Enum(spHandle* self, EnumArgs* args) {
  auto* table = static_cast<spObjRefTable*>(self);
  args->object = self;
  if (args->mode == 0) return args->callback(self, args);
  if (args->mode != 1) return TRUE;
  for (INT32 i = 1; i < table->numElems; ++i) {
    ObjRefRec* rec = Rec(table, i);
    if (!rec->itsHandle) continue;
    args->field = static_cast<void*>(&rec->itsHandle);
    BOOL more = args->callback(self, args);
    rec = Rec(table, i);
    if (!rec->itsHandle) rec->itsFlags &= ~orfLoaded;
    if (!more) return FALSE;
  }
  return TRUE;
}

// Works on the table's copy inside the image. Owners form a chain in
// ascending entry order (SaveElementPointers); the words that only a
// running table holds are not saved.
INT32 spObjRefTable::Save(spHandle* self, Pool*, uArray* bindList, uArray*) {
  auto* table = static_cast<spObjRefTable*>(self);
  for (INT32 i = 0; i < table->numElems; ++i) {
    ObjRefRec* rec = Rec(table, i);
    rec->itsHandle = nullptr;
    rec->preloadPkg = nullptr;
    rec->itsFlags &= orfSaveMask;
  }
  return SaveElementPointers(table, bindList, kObjRefOwners);
}

// The image is content and not trusted: the owners load by the loading rule
// (spHandle::LoadFields: the header against the block, 28-byte entries, the
// chain only over owner words, every owner off it null), the table must
// hold entry 0, and every word that only a running table may hold (targets,
// pending loads, the binding flags) is cleared, so that no entry keeps a
// value of the image as an address.
void spObjRefTable::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  auto* table = static_cast<spObjRefTable*>(self);
  if (!LoadFields(self, fixup, bindList, &kObjRefOwners)) return;
  if (table->numElems < 1) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  const UINT32 poolBits = static_cast<UINT32>(PoolOf(self)->poolId) << strPoolShift;
  for (INT32 i = 0; i < table->numElems; ++i) {
    ObjRefRec* rec = Rec(table, i);
    rec->itsHandle = nullptr;
    rec->preloadPkg = nullptr;
    rec->itsFlags &= orfSaveMask;
    for (strHandle* h : {&rec->itsClass, &rec->itsName, &rec->itsURL})
      if (*h != 0) *h = (*h & strIndexMask) | poolBits;
  }
}

void spObjRefTable::OnPreload(spHandle*, Package*, BOOL, void*, fiFile*) {}

// ---------------------------------------------------------------------------
// Making references

spObjRef spObjRefTable::NewRef(spObjRefTable* self, spHandle* owner, const CHAR* name, spClass* theClass) {
  CHAR clsname[kIdentSize] = "";
  if (theClass) theClass->vtbl->GetName(theClass, clsname);
  return self->Ops()->NewRefEx(self, owner, name, clsname, 0, nullptr);
}

// An entry without a name would be a free entry that the next reference
// takes over, so a null or empty name stores nothing and answers 0. Only
// the saved flags are taken: the others describe a binding, which a new
// entry does not have. The texts are copied first, since they may lie in
// the string table that the additions move.
spObjRef spObjRefTable::NewRefEx(spObjRefTable* self, spHandle* owner, const CHAR* name, const CHAR* clsname,
                                 UINT32 flags, const CHAR* url) {
  if (!name || !*name) return 0;
  const std::string texts[3] = {name, clsname ? clsname : "", url ? url : ""};
  ObjRefRec rec{};
  rec.itsFlags = flags & orfSaveMask;
  rec.itsOwner = owner;
  rec.itsName = AddText(self, texts[0].c_str());
  rec.itsClass = AddText(self, texts[1].c_str());
  rec.itsURL = AddText(self, texts[2].c_str());
  if (rec.itsName == 0) return 0;
  return Store(self, rec);
}

spObjRef spObjRefTable::NewHandleRef(spObjRefTable* self, spHandle* owner, spHandle* theObj) {
  CHAR name[kIdentSize];
  if (!NameOf(theObj, name)) return 0;
  spClass* cls = theObj->GetClass();
  spClass* base = cls ? cls->vtbl->GetBuiltinBaseClass(cls) : nullptr;
  ObjRefRec rec{};
  rec.itsOwner = owner;
  rec.itsHandle = theObj;
  rec.itsName = AddText(self, name);
  rec.itsClass = base ? AddText(self, base->className) : 0;
  if (rec.itsName == 0) return 0;
  return Store(self, rec);
}

void spObjRefTable::ReleaseRef(spObjRefTable* self, spObjRef ref) {
  if (!GetRefPtr(self, ref)) return;
  self->Ops()->UnbindRef(self, ref);
  if (ObjRefRec* rec = GetRefPtr(self, ref)) *rec = ObjRefRec{};
}

ObjRefRec* spObjRefTable::GetRefPtr(spObjRefTable* self, spObjRef ref) {
  return self && ref > 0 && ref < self->numElems ? Rec(self, ref) : nullptr;
}

spObjRef spObjRefTable::CopyRef(spObjRefTable* self, spObjRef ref, spObjRefTable* toTable, spHandle* owner) {
  ObjRefRec* rec = GetRefPtr(self, ref);
  if (!rec || rec->itsName == 0 || !toTable) return 0;
  const UINT32 flags = rec->itsFlags;
  const std::string name = TextOf(self, rec->itsName);
  const std::string clsname = TextOf(self, rec->itsClass);
  const std::string url = TextOf(self, rec->itsURL);
  return toTable->Ops()->NewRefEx(toTable, owner, name.c_str(), clsname.c_str(), flags, url.c_str());
}

BOOL spObjRefTable::SameRef(spObjRefTable* self, spObjRef ref1, spObjRefTable* table2, spObjRef ref2) {
  ObjRefRec* a = GetRefPtr(self, ref1);
  ObjRefRec* b = GetRefPtr(table2, ref2);
  if (!a || !b || a->itsName == 0 || b->itsName == 0) return FALSE;
  if (a->itsHandle && a->itsHandle == b->itsHandle) return TRUE;
  if (self != table2) {
    if (a->itsClass == 0 || b->itsClass == 0) return FALSE;
    return TextOf(self, a->itsClass) == TextOf(table2, b->itsClass) &&
                   TextOf(self, a->itsName) == TextOf(table2, b->itsName)
               ? TRUE
               : FALSE;
  }
  return a->itsName == b->itsName && a->itsClass == b->itsClass ? TRUE : FALSE;
}

spHandle* spObjRefTable::GetRefObj(spObjRefTable* self, spObjRef ref) {
  return self->Ops()->GetRefObjEx(self, ref, nullptr);
}

spHandle* spObjRefTable::GetRefObjEx(spObjRefTable* self, spObjRef ref, spHandle* context) {
  ObjRefRec* rec = GetRefPtr(self, ref);
  if (!rec || rec->itsName == 0) return nullptr;
  if (!rec->itsHandle) self->Ops()->BindRef(self, ref, context, TRUE);
  rec = GetRefPtr(self, ref);
  return rec ? rec->itsHandle.get() : nullptr;
}

void spObjRefTable::AbortRef(spObjRefTable*, spObjRef) {}

// ---------------------------------------------------------------------------
// Renaming

// An object that cannot be named leaves the entry as it is.
void spObjRefTable::SetRefObj(spObjRefTable* self, spObjRef ref, spHandle* hnew) {
  ObjRefRec* rec = GetRefPtr(self, ref);
  CHAR name[kIdentSize];
  if (!rec || rec->itsName == 0 || !NameOf(hnew, name)) return;
  if (strHandle h = AddText(self, name)) Rename(self, ref, h);
}

void spObjRefTable::GetRefName(spObjRefTable* self, spObjRef ref, CHAR* buffer, INT32 size) {
  if (!buffer || size <= 0) return;
  ObjRefRec* rec = GetRefPtr(self, ref);
  if (!rec || rec->itsName == 0 || !PoolStringText(PoolOf(self), rec->itsName, buffer, size)) buffer[0] = 0;
}

// An empty name would free the entry under its owner, so it is ignored.
void spObjRefTable::SetRefName(spObjRefTable* self, spObjRef ref, const CHAR* newName) {
  ObjRefRec* rec = GetRefPtr(self, ref);
  if (!rec || rec->itsName == 0) return;
  if (strHandle h = AddText(self, newName)) Rename(self, ref, h);
}

void spObjRefTable::ChangeRefs(spObjRefTable* self, spHandle* oldObj, spHandle* newObj) {
  CHAR oldName[kIdentSize], newName[kIdentSize];
  if (!NameOf(oldObj, oldName) || !NameOf(newObj, newName)) return;
  RenameEntries(self, oldName, newName, [&](spClass* cls) { return oldObj->IsA(cls) != FALSE; });
}

void spObjRefTable::ChangeRefNames(spObjRefTable* self, spClass* theClass, const CHAR* oldName,
                                   const CHAR* newName) {
  if (!oldName || !*oldName || !newName || !*newName) return;
  RenameEntries(self, oldName, newName,
                [&](spClass* cls) { return theClass && theClass->vtbl->IsAEx(theClass, cls); });
}

void spObjRefTable::PreloadImmediates(spObjRefTable*) {}

spClass* spObjRefTable::FindClass(spObjRefTable* self, strHandle handle) {
  CHAR name[kIdentSize];
  if ((handle & strIndexMask) == 0 || !PoolStringText(PoolOf(self), handle, name, sizeof name))
    return nullptr;
  spInstance* host = spHandle::GetSpInstance(self);
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  return classes ? classes->Ops()->FindClassByName(classes, name) : nullptr;
}

spHandle* spObjRefTable::GetRefObjNoBind(spObjRefTable* self, spObjRef ref) {
  ObjRefRec* rec = GetRefPtr(self, ref);
  return rec && rec->itsName != 0 ? rec->itsHandle.get() : nullptr;
}

void spObjRefTable::LoadRef(spObjRefTable*, spObjRef) {}

// ---------------------------------------------------------------------------
// Text form

void spObjRefTable::WriteRef(spObjRefTable* self, spObjRef ref, trStruct* stream) {
  const trStructMethods* out = stream->vtbl;
  out->BeginList(stream);
  ObjRefRec* rec = GetRefPtr(self, ref);
  if (rec && rec->itsName != 0) {
    const UINT32 flags = rec->itsFlags;
    const std::string name = TextOf(self, rec->itsName);
    const std::string clsname = TextOf(self, rec->itsClass);
    const std::string url = TextOf(self, rec->itsURL);
    out->WriteString(stream, name.c_str());
    out->WriteString(stream, clsname.c_str());
    out->WriteUInt(stream, flags);
    out->WriteString(stream, url.c_str());
  } else {
    out->WriteString(stream, "");
  }
  out->EndList(stream);
}

spObjRef spObjRefTable::ReadRef(spObjRefTable* self, spHandle* owner, trStruct* stream) {
  const trStructMethods* in = stream->vtbl;
  CHAR token[kScanBufferSize];
  if (in->PeekToken(stream, token, sizeof token) && std::strcmp(token, ",") == 0)
    in->ReadToken(stream, token, sizeof token);
  if (in->PeekToken(stream, token, sizeof token) && std::strcmp(token, "{") == 0) {
    in->ExpectListBegin(stream);
    CHAR name[kRefTextSize], clsname[kRefTextSize], url[kRefTextSize];
    in->ReadString(stream, name, sizeof name);
    spObjRef ref = 0;
    if (name[0] != 0) {
      INT32 flags = 0;
      in->ReadString(stream, clsname, sizeof clsname);
      in->ReadInt(stream, &flags, FALSE);
      in->ReadString(stream, url, sizeof url);
      ref = self->Ops()->NewRefEx(self, owner, name, clsname, static_cast<UINT32>(flags), url);
    }
    // Whatever else the list holds is passed over, nested lists whole.
    while (in->PeekToken(stream, token, sizeof token) && std::strcmp(token, "}") != 0) {
      if (std::strcmp(token, "{") == 0)
        in->SkipList(stream);
      else
        in->ReadToken(stream, token, sizeof token);
    }
    in->ExpectListEnd(stream);
    return ref;
  }
  CHAR* longText = nullptr;
  const INT32 kind = in->NextToken(stream, token, &longText);
  spObjRef ref = 0;
  if (kind == tokIdentifier || kind == tokLiteral) {
    const std::string name = longText ? longText : token;
    ref = self->Ops()->NewRefEx(self, owner, name.c_str(), "Object", 0, nullptr);
  }
  if (longText) {
    Pool* pool = PoolOf(longText);
    pool->vtbl->ReleaseBlock(pool, longText);
  }
  return ref;
}

// ---------------------------------------------------------------------------
// The table and its descriptor

const spObjRefTableMethods* spObjRefTable::Methods() {
  static const spObjRefTableMethods* table = [] {
    spObjRefTableMethods t{};
    static_cast<uArrayMethods&>(t) = *uArray::Methods();
    t.Enum = Enum;
    t.Save = Save;
    t.Load = Load;
    t.OnPreload = OnPreload;
    t.NewRef = NewRef;
    t.NewRefEx = NewRefEx;
    t.NewHandleRef = NewHandleRef;
    t.ReleaseRef = ReleaseRef;
    t.GetRefPtr = GetRefPtr;
    t.CopyRef = CopyRef;
    t.SameRef = SameRef;
    t.GetRefObj = GetRefObj;
    t.GetRefObjEx = GetRefObjEx;
    t.BindRef = BindRef;
    t.UnbindRef = UnbindRef;
    t.AbortRef = AbortRef;
    t.SetRefObj = SetRefObj;
    t.GetRefName = GetRefName;
    t.SetRefName = SetRefName;
    t.ChangeRefs = ChangeRefs;
    t.ChangeRefNames = ChangeRefNames;
    t.PreloadImmediates = PreloadImmediates;
    t.BindWebRefs = BindWebRefs;
    t.FindClass = FindClass;
    t.GetRefObjNoBind = GetRefObjNoBind;
    t.LoadRef = LoadRef;
    return MakeStaticTable(t);
  }();
  return table;
}

spHandle* spObjRefTableClass::New(spClass* self, Pool* pool) {
  uArray* a = ::NewArray(self, pool, kTableGrowth, sizeof(ObjRefRec), 1);
  if (!a) return nullptr;
  auto* table = static_cast<spObjRefTable*>(a);
  *Rec(table, 0) = ObjRefRec{};
  pool->root1 = table;
  return table;
}

const uArrayClassMethods* spObjRefTableClass::Methods() {
  static const uArrayClassMethods* table = [] {
    uArrayClassMethods t = *uArrayClass::Methods();
    t.New = New;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* spObjRefTableClassDesc() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227B6, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<uArrayClass*>(platform::StaticAlloc(sizeof(uArrayClass), 4));
    spClass::ConstructVariable(self, spObjRefTableClass::Methods(),
                               NewMethodVariable(spObjRefTable::Methods()), "spObjRefTable", "uArray",
                               sizeof(spObjRefTable), &kGuid);
    // Its entries are the objects native code reaches references through:
    // never a script's to write.
    mmRegisterSealedClass(self);
    return self;
  }();
  return cls;
}

spObjRefTable* ObjRefTableOfPool(Pool* pool) { return pool ? pool->root1.get() : nullptr; }

void ReleaseObjRef(Pool* pool, UINT32 ref) {
  if (spObjRefTable* table = ObjRefTableOfPool(pool))
    table->Ops()->ReleaseRef(table, static_cast<spObjRef>(ref));
}

UINT32 CopyObjRef(UINT32 ref, Pool* from, Pool* to, spHandle* copy) {
  spObjRefTable* source = ObjRefTableOfPool(from);
  spObjRefTable* target = ObjRefTableOfPool(to);
  if (!source || !target) return 0;
  return static_cast<UINT32>(source->Ops()->CopyRef(source, static_cast<spObjRef>(ref), target, copy));
}
