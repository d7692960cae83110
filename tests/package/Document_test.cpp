// The Document of a package file: its packages by chunk, pool, name, URL and
// main flag; objects found in loaded chunks only, or loaded on demand chunk
// by chunk; its main URL and timestamp; and web marks that leave the
// packages out.
#include "core/files/Document.h"

#include <gtest/gtest.h>

#include <cstring>

#include "PackageHostKit.h"
#include "core/kernel/mmHeap.h"
#include "platform/Time.h"

namespace {

using namespace pkgdoc;

// Checks how a document finds and loads the objects of its packages, calling it through its method
// table as other code would. The fixture writes a file of three packages holding a0, then b0 and
// b1, then c0, and each test gets its own copy, so names, flags and loaded chunks set by one test
// don't reach the next. Whether a package is loaded is read from its pool field, which is null
// while its chunk is not in memory; the loading tests compare that state before and after each
// call.
class DocumentTest : public testing::Test {
 protected:
  // Members are initialised in the order they are declared: the host must exist before it writes
  // the file, and file_ must be set before the document is read from it.
  DocumentTest() : file_(h_.Write("doc.kep", {{"a0"}, {"b0", "b1"}, {"c0"}})), doc_(file_->document) {}

  Package* Pkg(INT32 i) const { return PackageHost::PackageAt(file_, i); }
  INT32 LoadedChunks() const {
    INT32 n = 0;
    // The count of 3 matches the packages the constructor writes; change both together.
    for (INT32 i = 0; i < 3; ++i) n += Pkg(i)->pool ? 1 : 0;
    return n;
  }
  static bool Named(spHandle* o, const CHAR* name) {
    // A null object answers false, so the result of a failed load can be passed in directly.
    return o && static_cast<Object*>(o)->Ops()->IsNamed(static_cast<Object*>(o), name);
  }

  PackageHost h_;
  KepFile* file_;
  Document* doc_;
};

TEST_F(DocumentTest, FindsPackagesByChunkPoolAndName) {
  ASSERT_NE(doc_, nullptr);
  const DocumentMethods* ops = doc_->Ops();
  for (INT32 i = 0; i < 3; ++i) EXPECT_EQ(ops->FindPackage(doc_, Pkg(i)->chunk), Pkg(i));
  EXPECT_EQ(ops->FindPackage(doc_, 999), nullptr);

  EXPECT_EQ(ops->FindPackageName(doc_, "P1"), Pkg(1));
  EXPECT_EQ(ops->FindPackageName(doc_, "P9"), nullptr) << "a name the string table does not hold";
  EXPECT_EQ(ops->FindPackageName(doc_, nullptr), nullptr);

  // An unloaded package has a null pool, so a plain comparison with null would match one.
  EXPECT_EQ(ops->FindPackagePool(doc_, nullptr), nullptr) << "not the first unloaded package";
  // The package has to be loaded first, since before that it has no pool to be found by.
  Pool* pool = Pkg(2)->Ops()->LoadChunk(Pkg(2));
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(ops->FindPackagePool(doc_, pool), Pkg(2));
  // The directory pool belongs to the file but is no package's chunk pool.
  EXPECT_EQ(ops->FindPackagePool(doc_, file_->directoryPool), nullptr);
}

TEST_F(DocumentTest, FindsPackagesByUrl) {
  Package* pkg = Pkg(1);
  Pool* dir = BlockHeader(pkg)->pool;
  // The string is allocated in the pool that holds the package itself. The URL is 25 characters,
  // 26 with its terminator, so it fits the 32 bytes.
  pkg->url = static_cast<CHAR*>(dir->vtbl->Alloc(dir, 32, FourCC("Str ")));
  std::strcpy(pkg->url, "http://Host/dir/Scene.kep");
  struct Case {
    const char* url;
    Package* expected;
  };
  // The second case shows that letter case is ignored and a backslash counts as a slash.
  const Case cases[] = {
      {"http://Host/dir/Scene.kep", pkg},
      {"HTTP://host\\dir\\scene.KEP", pkg},
      {"http://host/dir/other.kep", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(doc_->Ops()->FindPackageURL(doc_, c.url), c.expected) << (c.url ? c.url : "(null)");
  // The looser comparison must not rewrite the stored URL: it keeps its original spelling.
  EXPECT_STREQ(pkg->Ops()->GetURL(pkg), "http://Host/dir/Scene.kep");
}

// The package flagged main wins; else the one named "Main"; else none.
TEST_F(DocumentTest, FindsTheMainPackage) {
  const DocumentMethods* ops = doc_->Ops();
  EXPECT_EQ(ops->FindMainPackage(doc_), nullptr);
  Pkg(2)->Ops()->SetName(Pkg(2), "Main");
  EXPECT_EQ(ops->FindMainPackage(doc_), Pkg(2));
  // Package 2 is still named "Main", so both rules have a candidate here and the flag has to win.
  Pkg(1)->SetMain();
  EXPECT_EQ(ops->FindMainPackage(doc_), Pkg(1));
}

TEST_F(DocumentTest, LoadsObjectsOnDemandChunkByChunk) {
  const DocumentMethods* ops = doc_->Ops();
  EXPECT_EQ(ops->FindObject(doc_, LO_FIND_CHUNK, nullptr, "b1"), nullptr) << "FindObject loads nothing";
  EXPECT_EQ(LoadedChunks(), 0);

  // Search every package: the one that holds it stays loaded, the others
  // are unloaded again.
  spHandle* b1 = ops->LoadObject(doc_, LO_FIND_CHUNK, nullptr, "b1");
  ASSERT_TRUE(Named(b1, "b1"));
  EXPECT_EQ(Pkg(0)->pool.get(), nullptr);
  ASSERT_NE(Pkg(1)->pool.get(), nullptr);
  EXPECT_EQ(Pkg(2)->pool.get(), nullptr);
  EXPECT_EQ(BlockHeader(b1)->pool.get(), Pkg(1)->pool.get());
  // The file holds one reference to a loaded pool; the other is left by this load and keeps the
  // chunk in use.
  EXPECT_EQ(Pkg(1)->pool->refCount, 2u);

  // Now FindObject sees it, by chunk or across packages, and by id.
  EXPECT_EQ(ops->FindObject(doc_, LO_FIND_CHUNK, nullptr, "b1"), b1);
  EXPECT_EQ(ops->FindObject(doc_, Pkg(1)->chunk, nullptr, "b1"), b1);
  // a0 does exist, but its chunk was unloaded again after the search, so a lookup that loads
  // nothing misses it.
  EXPECT_EQ(ops->FindObject(doc_, Pkg(0)->chunk, nullptr, "a0"), nullptr);
  const UINT32 id = static_cast<Object*>(b1)->id;
  EXPECT_EQ(ops->FindObjectId(doc_, Pkg(1)->chunk, id), b1);
  EXPECT_EQ(ops->FindObjectId(doc_, Pkg(0)->chunk, id), nullptr) << "chunk not loaded";

  // A chunk given: only that package is loaded.
  spHandle* c0 = ops->LoadObject(doc_, Pkg(2)->chunk, nullptr, "c0");
  EXPECT_TRUE(Named(c0, "c0"));
  EXPECT_EQ(Pkg(0)->pool.get(), nullptr);
  // c0 is in memory by now, yet an unknown chunk id finds nothing: a given chunk is not widened to
  // a search of all packages.
  EXPECT_EQ(ops->LoadObject(doc_, 999, nullptr, "c0"), nullptr);
}

TEST_F(DocumentTest, LoadingANameNoPackageHoldsLeavesEveryChunkUnloaded) {
  const DocumentMethods* ops = doc_->Ops();
  EXPECT_EQ(ops->LoadObject(doc_, LO_FIND_CHUNK, nullptr, "nowhere"), nullptr);
  EXPECT_EQ(LoadedChunks(), 0);
  // b0 lives in package 1, so asking for it in package 0's chunk fails without trying the others.
  EXPECT_EQ(ops->LoadObject(doc_, Pkg(0)->chunk, nullptr, "b0"), nullptr);
  EXPECT_EQ(LoadedChunks(), 0) << "a chunk that does not hold the object gives its reference back";
}

TEST_F(DocumentTest, MainUrlAndTimestamp) {
  const DocumentMethods* ops = doc_->Ops();
  EXPECT_EQ(ops->GetMainURL(doc_), nullptr);
  ops->SetMainURL(doc_, "http://host/main.kep");
  EXPECT_STREQ(ops->GetMainURL(doc_), "http://host/main.kep");
  EXPECT_NE(doc_->mainURL, 0u);
  ops->SetMainURL(doc_, nullptr);
  // Setting null resets the field to 0, the value for which GetMainURL answers null.
  EXPECT_EQ(doc_->mainURL, 0u);
  EXPECT_EQ(ops->GetMainURL(doc_), nullptr);

  // The time is read before and after the creation, so the check holds even if the second changes
  // in between.
  const UINT32 before = platform::SecondsSince1970();
  auto* fresh = h_.New<Document>(DocumentClass(), h_.HostPool());
  EXPECT_GE(fresh->timestamp, before);
  EXPECT_LE(fresh->timestamp, platform::SecondsSince1970());
}

TEST_F(DocumentTest, WebMarksLeaveThePackagesOut) {
  Object* first = doc_->GetChild();
  for (INT32 type : {mtMarkAll, mtMarkWeb, mtMarkStream}) {
    // The mark flag stays set between rounds; without clearing it, the web round would see the
    // mark left by mtMarkAll.
    BlockHeader(first)->flags &= ~mmfMarked;
    MarkArgs args{type, FALSE};
    doc_->vtbl->Mark(doc_, &args);
    EXPECT_EQ((BlockHeader(first)->flags & mmfMarked) != 0, type != mtMarkWeb) << type;
    // The child link must be the same after each mark, including the web mark that passes over the
    // child.
    EXPECT_EQ(doc_->GetChild(), first);
  }
  // A package marks through Object, except for web marks.
  Package* pkg = Pkg(0);
  for (INT32 type : {mtMarkAll, mtMarkWeb}) {
    BlockHeader(doc_)->flags &= ~mmfMarked;
    MarkArgs args{type, FALSE};
    pkg->vtbl->Mark(pkg, &args);
    // Here the mark travels the other way: marking the package reaches its document, so the flag
    // is checked on doc_.
    EXPECT_EQ((BlockHeader(doc_)->flags & mmfMarked) != 0, type != mtMarkWeb) << type;
  }
}

}  // namespace
