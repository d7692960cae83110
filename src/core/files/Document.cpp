// Document's operations: its timestamp, marking without its packages for web
// saves, the lookups of its child packages by chunk, pool, name and URL, and
// finding or loading objects through them; and the descriptor.
//
// Mended:
// - LoadObject with a chunk whose pool holds no such object gives back the
//   reference that LoadChunk took (as the search over every package does):
//   the caller gets nothing that it could release.
// - FindPackagePool of no pool answers null rather than the first package
//   that is not loaded.
#include "core/files/Document.h"

#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/net/inet.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "platform/Time.h"

namespace {

// The first package among the document's children, in order, that matches.
template <class F>
Package* FirstPackage(Document* self, F&& matches) {
  spClass* cls = PackageClass();
  for (Object* child = self->GetChild(); child; child = child->GetNext())
    if (child->IsA(cls) && matches(static_cast<Package*>(child))) return static_cast<Package*>(child);
  return nullptr;
}

// Looks the object up in the models of the package's pool (none while its
// chunk is not loaded).
spHandle* FindInPackage(Package* pkg, spClass* itsClass, const CHAR* name) {
  ModelArray* models = Package::GetModelArray(pkg);
  return models ? models->Ops()->FindObject(models, itsClass, name) : nullptr;
}

// Loads the package's chunk and looks the object up in its models; a pool
// that does not hold it is unloaded again.
spHandle* LoadFrom(Package* pkg, spClass* itsClass, const CHAR* name) {
  if (!pkg->Ops()->LoadChunk(pkg)) return nullptr;
  spHandle* found = FindInPackage(pkg, itsClass, name);
  if (!found) pkg->Ops()->UnloadChunk(pkg);
  return found;
}

}  // namespace

void Document::Init(spHandle* s) { static_cast<Document*>(s)->timestamp = platform::SecondsSince1970(); }

void Document::Mark(spHandle* s, MarkArgs* args) {
  auto* self = static_cast<Document*>(s);
  if (!args || args->type != mtMarkWeb) {
    Object::Mark(self, args);
    return;
  }
  // Web saves leave the packages out: the child list is hidden meanwhile.
  Object* children = self->GetChild();
  self->SetChild(nullptr);
  Object::Mark(self, args);
  self->SetChild(children);
}

Package* Document::FindPackage(Document* self, UINT32 chunk) {
  return FirstPackage(self, [chunk](Package* p) { return p->chunk == chunk; });
}

Package* Document::FindPackagePool(Document* self, Pool* pool) {
  if (!pool) return nullptr;
  return FirstPackage(self, [pool](Package* p) { return p->pool.get() == pool; });
}

Package* Document::FindPackageName(Document* self, const CHAR* name) {
  if (!name) return nullptr;
  const strHandle handle = PoolStringHandle(PoolOf(self), name);
  if ((handle & strIndexMask) == 0) return nullptr;
  return FirstPackage(self, [handle](Package* p) { return p->hName == handle; });
}

Package* Document::FindPackageURL(Document* self, const CHAR* url) {
  if (!url) return nullptr;
  spInstance* host = GetSpInstance(self);
  inet* web = host ? host->GetInet() : nullptr;
  return FirstPackage(self, [web, url](Package* p) { return p->url && inet::UrlEquals(web, p->url, url); });
}

Package* Document::FindMainPackage(Document* self) {
  if (Package* main = FirstPackage(self, [](Package* p) { return p->IsMain(); })) return main;
  return self->Ops()->FindPackageName(self, "Main");
}

// The player reads no chunk tables: a lookup by chunk finds nothing there.
spHandle* Document::FindObject(Document* self, UINT32 chunk, spClass* itsClass, const CHAR* name) {
  if (chunk != LO_FIND_CHUNK) {
    if (OnPlayerHost(self)) return nullptr;
    Package* pkg = self->Ops()->FindPackage(self, chunk);
    return pkg ? FindInPackage(pkg, itsClass, name) : nullptr;
  }
  spHandle* found = nullptr;
  FirstPackage(self, [&](Package* p) { return (found = FindInPackage(p, itsClass, name)) != nullptr; });
  return found;
}

spHandle* Document::FindObjectId(Document* self, UINT32 chunk, UINT32 id) {
  Package* pkg = self->Ops()->FindPackage(self, chunk);
  ModelArray* models = pkg ? Package::GetModelArray(pkg) : nullptr;
  return models ? models->Ops()->FindObjectId(models, id) : nullptr;
}

spHandle* Document::LoadObject(Document* self, UINT32 chunk, spClass* itsClass, const CHAR* name) {
  if (chunk != LO_FIND_CHUNK) {
    Package* pkg = self->Ops()->FindPackage(self, chunk);
    return pkg ? LoadFrom(pkg, itsClass, name) : nullptr;
  }
  spHandle* found = nullptr;
  FirstPackage(self, [&](Package* p) { return (found = LoadFrom(p, itsClass, name)) != nullptr; });
  return found;
}

void Document::PreloadObject(Document*, UINT32, spClass*, const CHAR*) {}

void Document::UnloadObject(Document*, spHandle*) {}

void Document::SetMainURL(Document* self, const CHAR* url) {
  if (!url) {
    self->mainURL = 0;
    return;
  }
  StrTable* table = StrTableOfPool(PoolOf(self));
  strHandle handle = 0;
  if (table) table->Ops()->Add(table, url, &handle);
  self->mainURL = handle;
}

CHAR* Document::GetMainURL(Document* self) {
  if ((self->mainURL & strIndexMask) == 0) return nullptr;
  StrTable* table = StrTableOfHandle(PoolOf(self), self->mainURL);
  return table ? table->Ops()->GetPtr(table, self->mainURL) : nullptr;
}

const DocumentMethods* Document::Methods() {
  static const DocumentMethods* table = [] {
    DocumentMethods t{};
    static_cast<ObjectMethods&>(t) = *Object::Methods();
    t.Init = Init;
    t.Mark = Mark;
    t.FindPackage = FindPackage;
    t.FindPackagePool = FindPackagePool;
    t.FindPackageName = FindPackageName;
    t.FindPackageURL = FindPackageURL;
    t.FindMainPackage = FindMainPackage;
    t.FindObject = FindObject;
    t.FindObjectId = FindObjectId;
    t.LoadObject = LoadObject;
    t.PreloadObject = PreloadObject;
    t.UnloadObject = UnloadObject;
    t.SetMainURL = SetMainURL;
    t.GetMainURL = GetMainURL;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* DocumentClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227BA, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Document::Methods()), "Document", "Object",
                               sizeof(Document), &kGuid);
    return self;
  }();
  return cls;
}
