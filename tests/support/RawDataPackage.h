// A file that arrived whole in place of a package, as the tests, the fuzz
// target and the benchmark of the raw-data conversion set it up: a package
// (named, with its URL) in a directory pool of its own, whose pool is a
// raw-data pool (string table, model array, the file's bytes and one byte
// more in a block that root 3 names) and a world geometry beside it; and a
// host view whose render device answers only its screen depth.
#pragma once

#include <cstring>
#include <vector>

#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/render/cvRender.h"
#include "core/render/rnRender.h"
#include "core/scene/geometry/Geometry.h"

constexpr UINT32 kRawDataTestTag = FourCC("raw ");

class RawDataPackage {
 public:
  // The package is named `name`; url may be null (no URL). bytes go into
  // the raw block unless rawBlock is FALSE (the pool is then ordinary).
  RawDataPackage(spInstance* host, const CHAR* name, const CHAR* url, const std::vector<UINT8>& bytes,
                 BOOL rawBlock = TRUE) {
    mmSys* mm = host->GetMmSys();
    dir_ = NewPoolWithTables(mm);
    pool_ = NewPoolWithTables(mm);
    world_ = static_cast<Geometry*>(GeometryClass()->vtbl->New(GeometryClass(), dir_));
    pkg_ = static_cast<Package*>(PackageClass()->vtbl->New(PackageClass(), dir_));
    pkg_->Ops()->SetName(pkg_, name);
    if (url) {
      auto* text =
          static_cast<CHAR*>(dir_->vtbl->Alloc(dir_, static_cast<UINT32>(std::strlen(url) + 1), kStrTag));
      std::memcpy(text, url, std::strlen(url) + 1);
      pkg_->url = text;
    }
    pkg_->pool = pool_;
    if (rawBlock) {
      auto* raw = static_cast<UINT8*>(
          pool_->vtbl->Alloc(pool_, static_cast<UINT32>(bytes.size() + 1), kRawDataTestTag));
      if (!bytes.empty()) std::memcpy(raw, bytes.data(), bytes.size());
      raw[bytes.size()] = 0;
      pool_->root3 = reinterpret_cast<scSymbol*>(raw);  // not a symbol table: kPoolRawData says so
      pool_->flags |= kPoolRawData;
    }
  }
  ~RawDataPackage() {
    pkg_->pool = nullptr;
    pool_->vtbl->Release(pool_);
    dir_->vtbl->Release(dir_);
  }
  RawDataPackage(const RawDataPackage&) = delete;
  RawDataPackage& operator=(const RawDataPackage&) = delete;

  Package* pkg() const { return pkg_; }
  Pool* pool() const { return pool_; }
  Geometry* world() const { return world_; }
  ModelArray* models() const { return pool_->root2; }

 private:
  static Pool* NewPoolWithTables(mmSys* mm) {
    Pool* pool = mm->vtbl->NewPool(mm);
    StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
    ModelArrayClassDesc()->vtbl->New(ModelArrayClassDesc(), pool);
    return pool;
  }

  Pool* dir_;
  Pool* pool_;
  Geometry* world_;
  Package* pkg_;
};

// Installs a zeroed view in the host whose device's one operation,
// GetScreenDepth, answers 32; the host has no view again afterwards.
class RawDataScreenView {
 public:
  explicit RawDataScreenView(spInstance* host) : host_(host), pool_(spInstance::GetPool(host)) {
    static const rnRenderMethods* ops = [] {
      rnRenderMethods t{};
      t.GetScreenDepth = [](rnRender*) -> INT32 { return 32; };
      return MakeStaticTable(t);
    }();
    view_ = static_cast<cvRender*>(pool_->vtbl->Alloc(pool_, sizeof(cvRender), FourCC("view")));
    std::memset(static_cast<void*>(view_), 0, sizeof(cvRender));
    device_ = static_cast<rnRender*>(pool_->vtbl->Alloc(pool_, sizeof(rnRender), FourCC("rend")));
    std::memset(static_cast<void*>(device_), 0, sizeof(rnRender));
    device_->vtbl = ops;
    view_->render = device_;
    host_->view = view_;
  }
  ~RawDataScreenView() {
    host_->view = nullptr;
    pool_->vtbl->ReleaseBlock(pool_, device_);
    pool_->vtbl->ReleaseBlock(pool_, view_);
  }
  RawDataScreenView(const RawDataScreenView&) = delete;
  RawDataScreenView& operator=(const RawDataScreenView&) = delete;

 private:
  spInstance* host_;
  Pool* pool_;
  cvRender* view_;
  rnRender* device_;
};
