// The committed sample files (tests/data/package/sample.kep and sample.kwc),
// which kdump's tests list and the fuzz targets start from: they still open
// through the engine's readers and give their chunks and pool back. The
// writer that made them is here too: run
//   package_tests --gtest_also_run_disabled_tests --gtest_filter='*WriteSamples'
// to write them again into the source tree.
#include <gtest/gtest.h>

#include "KepTestKit.h"
#include "core/PoolTestKit.h"
#include "core/files/KepFile.h"
#include "core/objects/StrTable.h"

namespace {

using namespace pkgtest;

const char* const kSamplePayloads[3] = {"alpha", "beta, the deleted one", "gamma"};

fs::path SampleDir() { return fs::path(__FILE__).parent_path() / "../data/package"; }
std::string SamplePath(const char* name) { return platform::EnginePath((SampleDir() / name).c_str()); }

// sample.kep: three chunks of which the second is deleted after a first
// header, so that the table holds free regions; sample.kwc: the content
// file of the same package with every header string and one component.
TEST(KepSamplesTest, DISABLED_WriteSamples) {
  Host h;
  Document* doc = nullptr;
  Pool* dir = h.NewDirectoryPool(&doc);
  KepFile* kep = h.oft()->Ops()->CreatePackage(h.oft(), SamplePath("sample.kep").c_str(), dir);
  ASSERT_NE(kep, nullptr);
  kep->document = doc;
  for (const char* p : kSamplePayloads) KepFile::AddChunk(kep, Host::NewChunkPool(kep, p));
  KepFile::WriteHeader(kep);
  KepFile::DeleteChunk(kep, 3);
  KepFile::WriteHeader(kep);

  KepProjectInfo project{};
  project.pool = dir;
  project.title = AddString(dir, "Sample");
  project.authorName = AddString(dir, "Kemra");
  project.authorCopyright = AddString(dir, "none");
  project.components = AddString(dir, "render.sw.32");
  project.windowWidth = 320;
  project.windowHeight = 240;
  project.bgColor = 0xFF402010;
  project.useNativeSound = TRUE;
  project.globalAntiAlias = kGlobalAAMedium;
  const UINT8 version[4] = {5, 1, 0, 2};
  std::memcpy(project.playerVersion, version, 4);
  KepProjectInfo::Register(h.host(), &project);
  KepFile::SetHeaderStrings(kep, "sample.kwc", nullptr, "sample.kws",
                            "play obj=intro pkg=sample behave=loop transition=0.0");
  kep->bandwidth = 56000;
  kep->duration = 12;
  MarkArgs web{mtMarkWeb, FALSE};
  KepFile::WritePackageFile(kep, SamplePath("sample.kwc").c_str(), &web);
  KepProjectInfo::Register(h.host(), nullptr);
  KepFile::Close(kep);
}

TEST(KepSamplesTest, SamplesOpenAndLoad) {
  Host h;
  KepFile* kep =
      h.oft()->Ops()->ReadPackageHeader(h.oft(), SamplePath("sample.kep").c_str(), nullptr, 0, TRUE);
  ASSERT_NE(kep, nullptr);
  struct Case {
    UINT32 id;
    const char* payload;  // null: deleted
  };
  for (const Case& c : {Case{2, kSamplePayloads[0]}, Case{3, nullptr}, Case{4, kSamplePayloads[2]}}) {
    Pool* pool = KepFile::LoadChunkSync(kep, c.id);
    EXPECT_EQ(pool != nullptr, c.payload != nullptr) << c.id;
    if (pool) {
      EXPECT_EQ(Payload(pool), c.payload);
      KepFile::ReleasePool(kep, pool);
    }
  }
  bool freeRegion = false;
  for (INT32 i = 0; i < kep->NumEntries(); ++i)
    freeRegion |= kep->Entry(i)->IsStored() && kep->Entry(i)->Id() == 0;
  EXPECT_TRUE(freeRegion);

  oftPreloadRec r{};
  r.mode = kPreloadAtOnce;
  r.file = kep;
  ASSERT_TRUE(KepFile::PreloadStreamFile(kep, &r, SamplePath("sample.kwc").c_str()));
  ASSERT_NE(r.pool.get(), nullptr);
  const std::vector<UINT8> content = ReadBytes(SampleDir() / "sample.kwc");
  ASSERT_GT(content.size(), 132u);
  EXPECT_EQ(r.pool->totalSize, Word(content, 16));
  KepFile::Close(kep);
}

}  // namespace
