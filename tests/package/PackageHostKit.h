// Shared by the Package and Document tests: a whole authoring host with a
// scratch folder, a package file written from a list of chunks (each chunk a
// pool of named models, each with its Package under the Document) and opened
// again from disk, so that every chunk loads on demand; objects that record
// the preload notifications and attach events they receive.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "platform/Paths.h"
#include "support/FileTestHost.h"
#include "support/TestHost.h"

namespace pkgdoc {

// A preload notification as a listener heard it.
struct Heard {
  spHandle* listener;
  Package* package;
  BOOL success;
  void* data;
};
inline std::vector<Heard>& HeardLog() {
  static std::vector<Heard> log;
  return log;
}
inline void RecordPreload(spHandle* self, Package* package, BOOL success, void* data, fiFile*) {
  HeardLog().push_back({self, package, success, data});
}

// Attach and detach events of the models, in order ('+' attach, '-' detach).
inline std::vector<std::pair<Object*, char>>& AttachLog() {
  static std::vector<std::pair<Object*, char>> log;
  return log;
}
inline void RecordAttach(Object* self) { AttachLog().push_back({self, '+'}); }
inline void RecordDetach(Object* self) { AttachLog().push_back({self, '-'}); }

template <class F>
spClass* ObjectSubclass(const CHAR* name, F&& edit) {
  ObjectMethods t = *Object::Methods();
  edit(t);
  spClass* cls = spClass::Create(MakeStaticTable(t), name, "Object", sizeof(Object), nullptr);
  cls->superClass = ObjectClass();
  return cls;
}
// An object that records the preload notifications it receives.
inline spClass* ListenerClass() {
  static spClass* cls = ObjectSubclass("PkListener", [](ObjectMethods& t) { t.OnPreload = RecordPreload; });
  return cls;
}
// A model that records its attach and detach events; saved and loaded with
// the chunks, so it is registered with every host.
inline spClass* ModelClass() {
  static spClass* cls = ObjectSubclass("PkModel", [](ObjectMethods& t) {
    t.OnAttach = RecordAttach;
    t.OnDetach = RecordDetach;
  });
  return cls;
}

inline void* Data(uintptr_t n) { return reinterpret_cast<void*>(n); }

class PackageHost {
 public:
  PackageHost() : host_(spInstance::Create()) {
    host_->Init();
    spClassTable* t = host_->GetSpClassTable();
    t->Ops()->InitAuthoringClasses(t);
    t->Ops()->AddClass(t, ModelClass());
    dir_ = NewTempFolder("package-");
    HeardLog().clear();
    AttachLog().clear();
  }
  ~PackageHost() {
    for (KepFile* f : open_) f->vtbl->Close(f);
    host_->vtbl->Release(host_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  PackageHost(const PackageHost&) = delete;
  PackageHost& operator=(const PackageHost&) = delete;

  spInstance* host() const { return host_; }
  Pool* HostPool() const { return spInstance::GetPool(host_); }
  FileTable* files() const { return host_->GetFiletbl(); }
  fiSys* fi() const { return host_->GetFiSys(); }
  mmSys* mm() const { return host_->GetMmSys(); }
  std::string Path(const std::string& name) const { return platform::EnginePath((dir_ / name).c_str()); }
  std::filesystem::path HostPath(const std::string& name) const { return dir_ / name; }

  template <class T>
  T* New(spClass* cls, Pool* pool) const {
    return static_cast<T*>(cls->vtbl->New(cls, pool));
  }
  Object* NewNamed(spClass* cls, Pool* pool, const CHAR* name) const {
    Object* o = New<Object>(cls, pool);
    o->Ops()->SetName(o, name);
    return o;
  }
  spHandle* Listener() const { return New<spHandle>(ListenerClass(), HostPool()); }

  // Writes a package whose chunk i holds models named chunks[i] (each with
  // one child "<name>.child") and has a Package named "P<i>"; then opens the
  // file again, so that nothing but the directory is loaded. `edit`, when
  // given, sees each chunk's pool (and its index) before the file is written.
  KepFile* Write(const std::string& name, const std::vector<std::vector<std::string>>& chunks,
                 const std::function<void(Pool*, size_t)>& edit = nullptr) {
    Pool* dir = mm()->vtbl->NewPool(mm());
    spClass* strings = StrTableClassDesc();
    strings->vtbl->New(strings, dir);
    KepFile* f = files()->Ops()->CreatePackage(files(), Path(name).c_str(), dir);
    Document* doc = New<Document>(DocumentClass(), dir);
    f->document = doc;
    for (size_t i = 0; i < chunks.size(); ++i) {
      Pool* pool = f->vtbl->NewPool(f);
      UINT32 id = f->vtbl->AddChunk(f, pool);
      for (const std::string& m : chunks[i]) {
        Object* model = NewNamed(ModelClass(), pool, m.c_str());
        Object* child = NewNamed(ModelClass(), pool, (m + ".child").c_str());
        child->Ops()->Attach(child, model);
        pool->root2->Ops()->AddModel(pool->root2, model);
      }
      if (edit) edit(pool, i);
      CHAR pkgName[24];
      std::snprintf(pkgName, sizeof(pkgName), "P%zu", i);
      auto* pkg = static_cast<Package*>(NewNamed(PackageClass(), dir, pkgName));
      pkg->chunk = id;
      Object* first = doc->GetChild();
      if (first)
        pkg->Ops()->Append(pkg, first->Ops()->Tail(first));
      else
        pkg->Ops()->Attach(pkg, doc);
    }
    f->vtbl->WriteHeader(f);
    f->vtbl->Close(f);
    return Open(name);
  }

  KepFile* Open(const std::string& name) {
    KepFile* f = files()->Ops()->ReadPackageHeader(files(), Path(name).c_str(), nullptr, 0, FALSE);
    if (f) open_.push_back(f);
    return f;
  }

  // The i-th package under the file's document.
  static Package* PackageAt(KepFile* f, INT32 i) {
    Object* o = f && f->document ? f->document->GetChild() : nullptr;
    while (o && i-- > 0) o = o->GetNext();
    return static_cast<Package*>(o);
  }

  // Requests in the platform service's queue.
  INT32 Queued() const {
    INT32 n = 0;
    for (fiRequest* r = fi()->head; r; r = r->next) ++n;
    return n;
  }

  // Live blocks of the heap.
  INT32 LiveBlocks() const {
    INT32 n = 0;
    mmBlockWalker walk(mm()->heap);
    while (mmBlockHeader* b = walk.Next())
      if (b->refCount) ++n;
    return n;
  }

  // Polls the request queue until the package has no pending request (at
  // most about five seconds).
  void PollUntilDone(Package* pkg) const {
    for (INT32 i = 0; i < 5000 && pkg->pendingRequest; ++i) {
      fi()->Ops()->PollRequests(fi());
      if (pkg->pendingRequest) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  spInstance* host_;
  std::filesystem::path dir_;
  std::vector<KepFile*> open_;
};

// A request that loads through the worker.
inline oftPreloadRec QueuedRequest(UINT32 flags = 0) {
  oftPreloadRec r{};
  r.mode = fiRequestQueued;
  r.preloadFlags = flags;
  return r;
}

}  // namespace pkgdoc
