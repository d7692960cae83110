// Content, web and pool files: a content file written from a test project
// against the hand-made golden header, its pool loaded back; web and stream
// headers by version; whole pool files; pools followed by 4 bytes in every
// kind of file; and the mended reading of tagged records and web file names
// taken from content.
#include <gtest/gtest.h>

#include <sstream>

#include "KepTestKit.h"
#include "core/PoolTestKit.h"
#include "core/files/KepFile.h"
#include "core/files/fiFile.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "support/ByteStream.h"

namespace {

using namespace pkgtest;

// The golden file's bytes; -1 for a byte the pool decides.
std::vector<int> ReadGolden() {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "../data/package/content.golden");
  std::vector<int> bytes;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string w;
    while (words >> w) bytes.push_back(w == "??" ? -1 : std::stoi(w, nullptr, 16));
  }
  return bytes;
}

Pool* LoadAtOnce(KepFile* kep, const std::string& path) {
  oftPreloadRec r{};
  r.mode = kPreloadAtOnce;
  r.file = kep;
  return KepFile::PreloadStreamFile(kep, &r, path.c_str()) ? r.pool.get() : nullptr;
}

TEST(KepContentTest, ContentFileMatchesTheGoldenHeaderAndItsPoolLoads) {
  TempDir dir;
  Host h;
  Document* doc = nullptr;
  Pool* dirPool = h.NewDirectoryPool(&doc);
  KepFile* kep = h.oft()->Ops()->CreatePackage(h.oft(), dir.Path("scene.kep").c_str(), dirPool);
  ASSERT_NE(kep, nullptr);
  kep->document = doc;
  KepProjectInfo project{};
  project.pool = dirPool;
  project.title = AddString(dirPool, "Demo");
  project.authorName = AddString(dirPool, "Ann");
  project.components = AddString(dirPool, "render.sw.32");
  project.windowWidth = 640;
  project.windowHeight = 480;
  project.bgColor = 0x00332211;
  project.hardware = TRUE;
  project.use32BitPlayer = TRUE;
  project.globalAntiAlias = 82;
  const UINT8 version[4] = {5, 0, 1, 3};
  std::memcpy(project.playerVersion, version, 4);
  KepProjectInfo::Register(h.host(), &project);

  const std::string out = dir.Path("scene.kwc");
  MarkArgs web{mtMarkWeb, FALSE};
  const UINT32 written = KepFile::WritePackageFile(kep, out.c_str(), &web);
  KepProjectInfo::Register(h.host(), nullptr);

  const std::vector<UINT8> bytes = ReadBytes(dir.HostPath("scene.kwc"));
  const std::vector<int> golden = ReadGolden();
  ASSERT_EQ(golden.size(), 174u);
  ASSERT_GT(bytes.size(), golden.size());
  for (size_t i = 0; i < golden.size(); ++i)
    if (golden[i] >= 0) {
      EXPECT_EQ(bytes[i], golden[i]) << "byte " << i;
    }
  EXPECT_EQ(written, Word(bytes, 16) + 132);

  Pool* pool = LoadAtOnce(kep, out);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->totalSize, Word(bytes, 16));
  KepFile::Close(kep);
}

TEST(KepContentTest, WebHeadersAreSkippedForVersions221To224Only) {
  TempDir dir;
  Host h;
  Document* doc = nullptr;
  KepFile* kep =
      h.oft()->Ops()->CreatePackage(h.oft(), dir.Path("scene.kep").c_str(), h.NewDirectoryPool(&doc));
  Pool* source = Host::NewChunkPool(kep, "web payload");
  struct Case {
    UINT32 magic, version;
    bool loads;
  };
  const Case cases[] = {
      {kWebMagic, 220, false}, {kWebMagic, 221, true},  {kStreamMagic, 224, true},
      {kWebMagic, 224, true},  {kWebMagic, 225, false}, {kStreamMagic, 225, false},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Path("web.kwc");
    fiFile* f = h.fi()->Ops()->OpenFile(h.fi(), path.c_str(), fiModeWrite, 0);
    ASSERT_NE(f, nullptr);
    const KepFileHead head{c.magic, c.version, 20, 0, 0};
    f->vtbl->Write(f, &head, sizeof(head), nullptr);
    // From version 224 on the record list follows the head: a 'depd' record.
    const UINT32 records[] = {20, kDependencyTag, 12, 0x646E6572, 0x682E7265, 0x00000077};  // "render.hw"
    if (c.version == 224) f->vtbl->Write(f, records, sizeof(records), nullptr);
    f->compressed = TRUE;
    source->vtbl->WriteToStream(source, f, nullptr);
    f->vtbl->Release(f);
    Pool* pool = LoadAtOnce(kep, path);
    EXPECT_EQ(pool != nullptr, c.loads) << c.version;
    if (pool) {
      EXPECT_EQ(Payload(pool), "web payload");
    }
  }
  // A bare compressed pool file loads whole, and is not the file's.
  const std::string bare = dir.Path("bare.pool");
  fiFile* f = h.fi()->Ops()->OpenFile(h.fi(), bare.c_str(), fiModeWrite, 0);
  f->compressed = TRUE;
  source->vtbl->WriteToStream(source, f, nullptr);
  f->vtbl->Release(f);
  Pool* pool = KepFile::LoadPoolFile(kep, bare.c_str());
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(Payload(pool), "web payload");
  EXPECT_EQ(pool->file.get(), nullptr);
  pool->vtbl->Release(pool);
  EXPECT_EQ(KepFile::LoadPoolFile(kep, dir.Path("missing.pool").c_str()), nullptr);
  KepFile::Close(kep);
}

// Content, web and stream files and bare pool files hold their pool in a
// compressed stream that is read header first: an image followed there by
// the 4 bytes that writers of the format store after it, whatever they
// hold, loads as the image alone does.
TEST(KepContentTest, APoolFollowedByFourBytesLoadsFromEveryKindOfFile) {
  TempDir dir;
  Host h;
  Document* doc = nullptr;
  KepFile* kep =
      h.oft()->Ops()->CreatePackage(h.oft(), dir.Path("scene.kep").c_str(), h.NewDirectoryPool(&doc));
  Pool* source = Host::NewChunkPool(kep, "web payload");
  ByteStream saved;
  ASSERT_EQ(RaisedCode([&] { source->vtbl->WriteToStream(source, &saved, nullptr); }), exErrNone);
  const std::vector<UINT8>& image = saved.bytes;

  struct Case {
    const char* what;
    UINT32 magic, version;  // magic 0: a bare pool file
  };
  const Case cases[] = {
      {"content", kContentMagic, kContentDependencyVersion},
      {"web", kWebMagic, 221},
      {"stream", kStreamMagic, 224},
      {"bare", 0, 0},
  };
  typedef std::vector<UINT8> Tail;
  for (const Case& c : cases) {
    for (const Tail& tail : {Tail{}, Tail{0, 0, 0, 0}, Tail{0xAF, 0xDE, 0xAF, 0xDE}}) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << tail.size() << " bytes after"
                                      << (tail.empty() || tail[0] == 0 ? "" : ", not zero"));
      const std::string path = dir.Path("case.kwc");
      fiFile* f = h.fi()->Ops()->OpenFile(h.fi(), path.c_str(), fiModeWrite, 0);
      ASSERT_NE(f, nullptr);
      if (c.magic) {
        const KepFileHead head{c.magic, c.version, sizeof(KepFileHead), 0, 0};
        f->vtbl->Write(f, &head, sizeof(head), nullptr);
        const UINT32 noDependencies = 0;
        if (c.version >= kContentDependencyVersion) f->vtbl->Write(f, &noDependencies, 4, nullptr);
      }
      f->compressed = TRUE;
      std::vector<UINT8> pool = image;
      pool.insert(pool.end(), tail.begin(), tail.end());
      ASSERT_TRUE(f->vtbl->Write(f, pool.data(), static_cast<INT32>(pool.size()), nullptr));
      f->vtbl->Release(f);
      Pool* loaded = c.magic ? LoadAtOnce(kep, path) : KepFile::LoadPoolFile(kep, path.c_str());
      ASSERT_NE(loaded, nullptr);
      EXPECT_EQ(Payload(loaded), "web payload");
      EXPECT_EQ(loaded->totalSize, image.size());
      if (!c.magic) loaded->vtbl->Release(loaded);
    }
  }
  KepFile::Close(kep);
}

TEST(KepContentTest, DependencyRecords) {
  TempDir dir;
  Host h;
  struct Case {
    const char* name;
    std::vector<UINT8> bytes;
  };
  const Case cases[] = {
      {nullptr, {0, 0, 0, 0}},
      {"abc", {12, 0, 0, 0, 'd', 'e', 'p', 'd', 4, 0, 0, 0, 'a', 'b', 'c', 0}},
      {"abcd", {16, 0, 0, 0, 'd', 'e', 'p', 'd', 8, 0, 0, 0, 'a', 'b', 'c', 'd', 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    fiFile* f = h.fi()->Ops()->OpenFile(h.fi(), dir.Path("dep").c_str(), fiModeWrite, 0);
    EXPECT_TRUE(h.oft()->Ops()->WriteDependencyRecord(h.oft(), f, c.name));
    f->vtbl->Release(f);
    EXPECT_EQ(ReadBytes(dir.HostPath("dep")), c.bytes) << (c.name ? c.name : "none");
  }
}

// Record lengths come from the buffer: a record that runs past the end
// stops the walk instead of reading beyond it.
TEST(KepContentTest, TaggedRecordsAreBoundedByTheBuffer) {
  Host h;
  std::vector<UINT8> buf(40, 0);
  SetWord(buf, 0, FourCC("aaaa"));
  SetWord(buf, 4, 4);
  SetWord(buf, 12, FourCC("bbbb"));
  SetWord(buf, 16, 8);
  SetWord(buf, 28, FourCC("cccc"));
  SetWord(buf, 32, 0x7FFFFFF0u);  // claims far more than the 4 bytes left
  auto find = [&](const char(&tag)[5], UINT32 n) {
    void* p = h.oft()->Ops()->FindTaggedRecord(h.oft(), buf.data(), n, FourCC(tag));
    return p ? static_cast<INT32>(static_cast<UINT8*>(p) - buf.data()) : -1;
  };
  EXPECT_EQ(find("aaaa", 40), 8);
  EXPECT_EQ(find("bbbb", 40), 20);
  EXPECT_EQ(find("cccc", 40), -1);
  EXPECT_EQ(find("bbbb", 24), -1);  // the second record does not fit
  EXPECT_EQ(h.oft()->Ops()->FindTaggedRecord(h.oft(), nullptr, 40, FourCC("aaaa")), nullptr);
}

// A package's name comes from content; only a plain name is joined onto
// the package's folder.
TEST(KepContentTest, WebFileNamesRefuseSeparatorsAndParentFolders) {
  TempDir dir;
  Host h;
  Document* doc = nullptr;
  Pool* dirPool = h.NewDirectoryPool(&doc);
  KepFile* kep = h.oft()->Ops()->CreatePackage(h.oft(), dir.Path("scene.kep").c_str(), dirPool);
  kep->document = doc;
  spClass* cls = PackageClass();
  auto* pkg = static_cast<Package*>(cls->vtbl->New(cls, dirPool));
  pkg->chunk = 7;
  pkg->Ops()->Attach(pkg, doc);
  WriteBytes(dir.HostPath("level.kwc"), {1});
  struct Case {
    const char* name;
    BOOL found;
  };
  for (const Case& c : {Case{"level", TRUE}, Case{"other", FALSE}, Case{"..", FALSE},
                        Case{"..\\level", FALSE}, Case{"sub/level", FALSE}, Case{"C:level", FALSE}}) {
    pkg->Ops()->SetName(pkg, c.name);
    FILENAME path;
    EXPECT_EQ(KepFile::GetWebFileName(kep, 7, path), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(std::string(path), dir.Path("level.kwc"));
    }
  }
  FILENAME none;
  EXPECT_FALSE(KepFile::GetWebFileName(kep, 8, none));  // no package of that chunk
  KepFile::Close(kep);
}

// A plain name in a long folder: the web file's path fits 255 characters or
// there is none. A join past the limit once left a bare ".kwc" that the
// current folder answered, and one of 252 to 255 characters was cut into
// another name; both files are planted here.
TEST(KepContentTest, WebFileNameOfALongFolderIsNeverCut) {
  TempDir dir;
  const std::string name(60, 'n');        // the package file keeps to 255 characters too
  const std::string base = dir.Path("");  // ends in "\"
  struct Case {
    size_t joined;  // characters of folder + "\" + name
    BOOL found;
  } cases[] = {{251, TRUE}, {252, FALSE}, {255, FALSE}, {256, FALSE}, {300, FALSE}};
  fs::path cwd = dir.HostPath("cwd");
  fs::create_directories(cwd);
  WriteBytes(cwd / ".kwc", {1});
  const fs::path before = fs::current_path();
  fs::current_path(cwd);
  for (const Case& c : cases) {
    std::string folder = base + "f" + std::to_string(c.joined);
    const size_t length = c.joined - 1 - name.size();
    while (length - folder.size() > 150) folder.append("\\").append(100, 'd');
    const size_t last = length - folder.size() - 1;
    folder.append("\\").append(last, 'd');
    std::string hostFolder;
    ASSERT_TRUE(platform::HostPath(folder.c_str(), &hostFolder));
    fs::create_directories(hostFolder);
    const std::string joined = folder + "\\" + name;
    std::string host;
    if (joined.size() + 4 <= static_cast<size_t>(fiMaxPath)) {
      ASSERT_TRUE(platform::HostPath((joined + ".kwc").c_str(), &host));
      WriteBytes(host, {1});
    } else if (joined.size() <= static_cast<size_t>(fiMaxPath)) {  // the name a cut to 251 characters made
      ASSERT_TRUE(platform::HostPath((joined.substr(0, fiMaxPath - 4) + ".kwc").c_str(), &host));
      WriteBytes(host, {1});
    }
    Host h;
    Document* doc = nullptr;
    Pool* dirPool = h.NewDirectoryPool(&doc);
    KepFile* kep = h.oft()->Ops()->CreatePackage(h.oft(), (folder + "\\scene.kep").c_str(), dirPool);
    ASSERT_NE(kep, nullptr);
    kep->document = doc;
    spClass* cls = PackageClass();
    auto* pkg = static_cast<Package*>(cls->vtbl->New(cls, dirPool));
    pkg->chunk = 7;
    pkg->Ops()->Attach(pkg, doc);
    pkg->Ops()->SetName(pkg, name.c_str());
    FILENAME path;
    EXPECT_EQ(KepFile::GetWebFileName(kep, 7, path), c.found) << c.joined;
    EXPECT_EQ(std::string(path), c.found ? joined + ".kwc" : std::string()) << c.joined;
    KepFile::Close(kep);
  }
  fs::current_path(before);
}

}  // namespace
