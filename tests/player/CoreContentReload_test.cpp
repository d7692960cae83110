// A content URL whose package the document already holds: a streamed kind
// (".kws") or a reload (".kwc" with the request's data bit) lets the held
// pool go and loads again, unless the pool is in the middle of a load or a
// stream without a pool is still running; a plain ".kwc" request shares
// the loaded pool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PlayerTestKit.h"
#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"

namespace {

class CoreContentReloadTest : public playertest::StartedCore {};

enum class Held { LoadedPool, PoolMidLoad, StreamWithoutPool };

TEST_F(CoreContentReloadTest, HeldPackagesReloadByKindAndFlags) {
  Start();
  CoreBindInstance(player());
  KepFile* file = view()->openFile;
  ASSERT_NE(file, nullptr);
  Document* doc = file->document;
  ASSERT_NE(doc, nullptr);
  mmSys* mm = player()->GetMmSys();
  constexpr UINT32 kMidLoad = 8;
  const struct {
    const char* url;
    UINT32 flags;
    Held held;
    UINT32 extraRefs;  // references on the pool beyond the table's and the package's
    bool reloaded;     // the pool was let go and the package asked for again
  } kCases[] = {
      {"a.kws", 0, Held::LoadedPool, 0, true},
      {"b.kws", 0, Held::LoadedPool, 2, true},  // extra references are dropped first
      {"c.kws", 0, Held::PoolMidLoad, 0, false},
      {"d.kws", 0, Held::StreamWithoutPool, 0, false},
      {"e.kwc", 0, Held::LoadedPool, 0, false},
      {"f.kwc", prufPermitData, Held::LoadedPool, 0, true},
      {"g.KWS", 0, Held::LoadedPool, 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    // The package the document holds for the URL.
    const std::string absolute = std::string("http://example.test/page/") + c.url;
    spClass* cls = PackageClass();
    auto* package = static_cast<Package*>(cls->vtbl->New(cls, file->directoryPool.get()));
    ASSERT_NE(package, nullptr);
    package->Ops()->SetName(package, c.url);
    package->Ops()->Attach(package, doc);
    Pool* own = PoolOf(package);
    auto* url =
        static_cast<CHAR*>(own->vtbl->Alloc(own, static_cast<UINT32>(absolute.size() + 1), FourCC("Str ")));
    std::memcpy(url, absolute.c_str(), absolute.size() + 1);
    package->url = url;
    Pool* pool = nullptr;
    if (c.held == Held::StreamWithoutPool) {
      package->SetStream();
    } else {
      pool = mm->vtbl->NewPool(mm);
      pool->flags &= ~poolfLoading;
      if (c.held == Held::PoolMidLoad) pool->flags |= kMidLoad;
      for (UINT32 i = 0; i < 1 + c.extraRefs; ++i) pool->vtbl->AddRef(pool);
      package->pool = pool;
    }
    Package* answer = PreloadContentUrl(player(), site_->Text(c.url), nullptr, nullptr, 0, 0, c.flags);

    if (c.reloaded) {
      // What becomes of the new request is the URL service's affair.
      EXPECT_NE(package->pool.get(), pool) << "the held pool was let go";
      EXPECT_EQ(pool->refCount, 1u) << "only the pool table holds it";
    } else {
      EXPECT_EQ(answer, package);
      EXPECT_EQ(package->pool.get(), pool);
      EXPECT_EQ(package->pendingRequest.get(), nullptr);
      // A plain request shares the loaded pool: one more reference.
      if (pool) {
        EXPECT_EQ(pool->refCount, c.held == Held::LoadedPool ? 3u : 2u);
      }
    }
  }
}

}  // namespace
