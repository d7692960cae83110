// The component manager over a component folder beside a program in a
// temporary folder, with the test component libraries (two versions of
// "render.sw.32" and one "render") copied into it: manifest loading and its
// edge cases, choosing the best library without running the others, the
// requests with their callbacks, lines and refusals, the lock within and
// across processes, the hooks that decline or take requests, and the
// download completions. The libraries append their tag to the file named by
// KEMRA_COMPONENT_MARKER whenever their code is loaded.
#include "core/net/ComponentManager.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/files/KepFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/taskSvc.h"
#include "core/net/ComponentManagerLocal.h"
#include "core/net/InetStream.h"
#include "core/net/InetStreamState.h"
#include "core/objects/uArray.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "platform/win/Sync.h"
#include "support/ChildProcess.h"
#include "support/ComponentKeySetting.h"
#include "support/TestHost.h"

namespace fs = std::filesystem;

namespace {

// What the request callbacks saw, in order; "(null)" for the final call.
struct Call {
  // In the expected lists of the tests, {1, "render.sw.32"} is a component offered to the
  // callback, while {1, "(null)"} and {0, "(null)"} are the final call of a request that ended
  // well or failed.
  BOOL success;
  std::string name;
  bool operator==(const Call& o) const { return success == o.success && name == o.name; }
};
// googletest finds this operator through Call's own namespace and uses it to print the two call
// lists when a comparison fails. Without it the failure would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Call& c) {
  return out << "(" << c.success << ", " << c.name << ")";
}

// The log is global because the callback is a plain function with no object behind it. The
// fixture's constructor empties it, and a test that makes several independent requests clears it
// between them.
std::vector<Call> g_componentCalls;
std::set<std::string> g_refuse;  // component names the callback refuses

// Stands in for a client of the manager. Each call is logged before it is answered, so a refused
// component still shows up in the log. A refusal comes from g_refuse alone. The final call has no
// name and is answered TRUE.
BOOL Record(BOOL success, const CHAR* name, void* user) {
  g_componentCalls.push_back({success, name ? name : "(null)"});
  // The user pointer is an optional call counter, so a request that offers one accepted component
  // leaves 2 there, one for the offer and one for the final call. With two requests in flight,
  // separate counters tell which of them has run.
  if (user) ++*static_cast<INT32*>(user);
  // The name is tested first because looking up a null pointer in a set of strings would build a
  // std::string from null.
  return !(name && g_refuse.count(name));
}

spCallbackHandle Callback() { return spCallbackRegistry::Register(&Record); }

// What the test hooks saw: the hook's name with the request's names, flags
// and current name, and the request when the hook takes it.
std::vector<std::string> g_hookCalls;
// While this is false the hooks decline and a request finishes at once. When it is true the
// request stays open, with the lock held, until the test hands g_taken to OnComponentDownloaded or
// OnManifestDownloaded.
bool g_hooksTake = false;
// The request is borrowed from the manager and is not freed by the tests. They set this to null
// before a new request, so that a non-null value afterwards proves that a hook was called again.
ComponentRequest* g_taken = nullptr;

// Writes one line per hook call. A request for "render" that finds no manifest gives "manifest
// [render]  new": the two spaces are there because the current name between them is empty. A core
// request gives "core [core] core core", which is its names, its current name and its core flag.
BOOL Hook(const char* which, ComponentRequest* r) {
  g_hookCalls.push_back(std::string(which) + " [" + r->names() + "] " + r->current +
                        (r->isNew ? " new" : "") + (r->core ? " core" : "") +
                        (r->callback ? "" : " nocallback"));
  // Assigned on declining too, so a request taken earlier does not stay behind as a dangling
  // pointer.
  g_taken = g_hooksTake ? r : nullptr;
  return g_hooksTake;
}
BOOL HookManifest(ComponentManager*, ComponentRequest* r) { return Hook("manifest", r); }
BOOL HookComponent(ComponentManager*, ComponentRequest* r) { return Hook("component", r); }
BOOL HookCore(ComponentManager*, ComponentRequest* r) { return Hook("core", r); }
BOOL HookNewerCore(ComponentManager*, ComponentRequest* r) { return Hook("newer-core", r); }
BOOL HookCoreDownloaded(ComponentManager*, ComponentRequest* r) { return Hook("core-downloaded", r); }

// The first two entries are borrowed from the authoring hooks, so the folders are found in the
// usual way and just the five request hooks are replaced. The entries are positional and must
// follow the member order of ComponentHooks.
const ComponentHooks* TestHooks() {
  static const ComponentHooks* hooks = MakeStaticTable(ComponentHooks{
      AuthoringComponentHooks()->GetComponentFolder, AuthoringComponentHooks()->GetManifestFolder,
      HookManifest, HookComponent, HookCore, HookNewerCore, HookCoreDownloaded});
  return hooks;
}

// Hooks whose manifest folder lies apart from the libraries' folder (the
// player's arrangement): g_manifestFolder, in the engine's path form.
std::string g_manifestFolder;
void ManifestFolderApart(ComponentManager*, CHAR* out) { std::strcpy(out, g_manifestFolder.c_str()); }
// Differs from TestHooks in its second entry alone, so a test can separate the two folders and
// still read the same hook log. g_manifestFolder must be filled before a manager with this table
// looks for its manifest.
const ComponentHooks* ApartHooks() {
  static const ComponentHooks* hooks = MakeStaticTable(
      ComponentHooks{AuthoringComponentHooks()->GetComponentFolder, ManifestFolderApart, HookManifest,
                     HookComponent, HookCore, HookNewerCore, HookCoreDownloaded});
  return hooks;
}

// An image holder in low memory, as engine data must be; FreeHolder frees
// its image and itself.
ComponentImageHolder* NewHolder() {
  return static_cast<ComponentImageHolder*>(platform::LowAlloc(sizeof(ComponentImageHolder)));
}
void FreeHolder(ComponentImageHolder* holder) {
  // The image may be null here: a downloaded library that fails its signature check has its image
  // freed by the manager, but the holder still belongs to the test.
  if (UINT32* image = holder->image) {
    // The block's header names the pool it came from, so the image can be released without the
    // caller knowing which pool the manager read it into.
    Pool* pool = BlockHeader(image)->pool;
    pool->vtbl->ReleaseBlock(pool, image);
  }
  platform::LowFree(holder);
}

// A signing key pair made for the test, its public key in a settings store
// of the test's own (the run's store comes back afterwards), and signatures
// delivered as the download hook would: a holder read from a ".sig" file.
struct ComponentKeys {
  explicit ComponentKeys(const fs::path& root)
      : savedSettings(fs::path(platform::SettingsFilePath()).parent_path()), sigFile(root / "comp.sig") {
    // sodium_init answers 0 the first time, 1 when the library was already set up by an earlier
    // test, and -1 on failure, so both 0 and 1 must pass.
    EXPECT_EQ(sodium_init() >= 0, true);
    crypto_sign_keypair(publicKey, secret);
    // The old folder was saved by the initialiser list before this switch. The keys must also
    // exist by now, because SetKeySetting("test") writes publicKey out as hex.
    platform::SetSettingsFolder((root / "settings").c_str());
    SetKeySetting("test");
  }
  // Runs when the test body ends, which is before the fixture removes root_ with the temporary
  // settings in it. A copy would restore the folder a second time, at a moment of its own, so
  // copying is ruled out.
  ~ComponentKeys() { platform::SetSettingsFolder(savedSettings.c_str()); }
  ComponentKeys(const ComponentKeys&) = delete;
  ComponentKeys& operator=(const ComponentKeys&) = delete;

  // "test": the test's public key in hex; null: no setting at all.
  void SetKeySetting(const char* value) {
    std::error_code ignored;
    // The whole settings folder goes first, so null really leaves the setting absent and no value
    // from an earlier case survives.
    fs::remove_all(fs::path(platform::SettingsFilePath()).parent_path(), ignored);
    if (!value) return;
    // Declared outside the branch because value may point into it until the setting is written. A
    // 32-byte key needs 64 hex digits and a terminator, 65 characters in all.
    char hex[2 * crypto_sign_PUBLICKEYBYTES + 1];
    if (std::string(value) == "test") value = sodium_bin2hex(hex, sizeof(hex), publicKey, sizeof(publicKey));
    EXPECT_TRUE(WriteComponentKeySetting(value));
  }

  // The image's detached signature (its first `size` bytes) in a new holder.
  ComponentImageHolder* Sign(ComponentManager* mgr, ComponentImageHolder* image, const uint8_t* withSecret,
                             size_t size = crypto_sign_BYTES) {
    uint8_t signature[crypto_sign_BYTES];
    // An image is a block whose first word is the byte count, with the bytes following from the
    // second word. The signature covers the bytes and not the count.
    const UINT32* block = image->image;
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const uint8_t*>(block + 1), block[0],
                         withSecret);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before it is read back. A size of 63 instead of 64 writes a signature that lacks its last
    // byte.
    std::ofstream(sigFile, std::ios::binary).write(reinterpret_cast<const char*>(signature), size);
    ComponentImageHolder* holder = NewHolder();
    // Reading through the manager gives the signature the same counted layout as the library
    // image. The caller frees the new holder with FreeHolder.
    EXPECT_TRUE(mgr->Ops()->ReadComponentFile(mgr, platform::EnginePath(sigFile.c_str()).c_str(), holder));
    return holder;
  }

  fs::path savedSettings, sigFile;
  uint8_t publicKey[crypto_sign_PUBLICKEYBYTES], secret[crypto_sign_SECRETKEYBYTES];
};

// One `comp` element; an empty value leaves its attribute out.
std::string Comp(const std::string& name, const std::string& file, const std::string& maxvers = "5.0.9.9999",
                 const std::string& mincore = "5.0.0.0", const std::string& maxcore = "5.0.9.9999",
                 const std::string& minvers = "5.0.0.0") {
  std::string s = "<comp";
  auto attr = [&s](const char* key, const std::string& value) {
    if (!value.empty()) s += std::string(" ") + key + "=\"" + value + "\"";
  };
  attr("name", name);
  attr("file", file);
  attr("minvers", minvers);
  attr("maxvers", maxvers);
  attr("mincore", mincore);
  attr("maxcore", maxcore);
  // Not a parameter, because a manifest whose entry has no description is refused as a whole.
  attr("descr", "test component");
  return s + "/>";
}

// The XML declaration and the comment are part of every test manifest, so the loader has to step
// over both before it reaches the entries.
std::string Manifest(const std::string& comps) {
  return "<?xml version=\"1.0\"?>\n<!-- installed components -->\n<components>\n" + comps +
         "\n</components>\n";
}

// The usual installation: both software components and the general one.
const std::string kStandard = Comp("render.sw.32", "swtest") + Comp("render", "rtest");

// Gives each test a folder tree, a lock folder and a host of its own, so that tests can write
// manifests, install libraries and take the lock without meeting each other or a real
// installation.
class ComponentTest : public testing::Test {
 protected:
  ComponentTest() {
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("kemra-comp-" + std::to_string(tick));
    folder_ = root_ / "components";
    fs::create_directories(folder_);
    locks_ = root_ / "locks";
    marker_ = root_ / "marker.txt";
    // The component folder is looked for beside the program, so naming a program in root_ makes
    // root_/components the folder in use. No prog.exe needs to exist there.
    platform::SetModuleFileName(platform::EnginePath((root_ / "prog.exe").c_str()).c_str());
    platform::SetLockFolder(locks_.c_str());
    setenv("KEMRA_COMPONENT_MARKER", marker_.c_str(), 1);
    // These logs and switches are globals and outlive a test, so what the previous test left must
    // be cleared before this one makes a request.
    g_componentCalls.clear();
    g_refuse.clear();
    g_hookCalls.clear();
    g_hooksTake = false;
    g_taken = nullptr;
    // The manager reaches the other two services through the host: requests that wait for the lock
    // are driven by the task service, and component paths are built with the file service.
    Add(spSvcTASK, CreateTaskSvc);
    Add(spSvcFILE, CreateFiSys);
    Add(spSvcCOMPONENTMANAGER, CreateComponentManager);
    // This manager belongs to the host's service table and the tests do not release it, unlike
    // those from NewManager, which each test must release.
    mgr_ = host()->GetComponentManager();
  }
  // Runs while host_ is still alive, since members are destroyed after this body. The removal
  // takes an error_code so that a failure cannot throw out of a destructor.
  ~ComponentTest() override {
    unsetenv("KEMRA_COMPONENT_MARKER");
    platform::SetModuleFileName(nullptr);
    platform::SetLockFolder(nullptr);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void Add(INT32 index, spServiceFactory factory) {
    void* svc = nullptr;
    // ASSERT_EQ returns from the function it stands in, which is not allowed in a constructor.
    // Having this step in a void helper makes the assertion possible and keeps a null service out
    // of the table.
    ASSERT_EQ(factory(host(), &svc), 0);
    host()->SetService(index, svc);
  }
  spInstance* host() const { return host_.host(); }
  const ComponentManagerMethods* ops() const { return mgr_->Ops(); }
  std::string Folder() const { return platform::EnginePath(folder_.c_str()); }

  // A second manager of the same host (released by the caller).
  ComponentManager* NewManager() {
    void* out = nullptr;
    EXPECT_EQ(CreateComponentManager(host(), &out), 0);
    return static_cast<ComponentManager*>(out);
  }

  // The name is the one an engine with compact version "0500" looks for. An earlier manifest is
  // overwritten, and the temporary stream has closed the file by the time this returns.
  void WriteManifest(const std::string& comps) { std::ofstream(folder_ / "ver0500w.xml") << Manifest(comps); }
  // The name given in `as` matters: a manifest entry with file "swtest" takes in libraries whose
  // names begin that way, such as swtest_a.dll or swtest1.dll, so renaming a copy decides whether
  // it is a candidate.
  void Install(const char* library, const std::string& as) {
    fs::copy_file(fs::path(KEMRA_TEST_LIB_FOLDER) / library, folder_ / as,
                  fs::copy_options::overwrite_existing);
  }
  void InstallStandard() {
    WriteManifest(kStandard);
    Install("swtest_a.dll", "swtest_a.dll");
    Install("swtest_b.dll", "swtest_b.dll");
    Install("rtest.dll", "rtest.dll");
  }
  BOOL LoadManifest(ComponentManager* m = nullptr) {
    m = m ? m : mgr_;
    // FALSE leaves out the age check, so a manifest of any age loads without starting a refresh.
    return ComponentManager::LoadComponentManifest(m, Folder().c_str(), FALSE);
  }
  std::vector<std::string> Names(ComponentManager* m = nullptr) const {
    m = m ? m : mgr_;
    std::vector<std::string> names;
    // The records keep the order of the manifest, and entries left out for their core range do not
    // appear, so the list shows both order and filtering.
    for (INT32 i = 0; i < m->NumRecords(); ++i) names.push_back(m->Record(i)->name.get());
    return names;
  }
  std::string Marker() const {
    // A missing file gives an empty string, which the tests read as "no library code has run".
    // Otherwise there is one line per load, in load order.
    std::ifstream in(marker_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Whether another manager can take the lock now (it lets it go at once).
  bool LockFree() {
    // A separate manager is needed because the one under test answers FALSE when it already holds
    // the lock, which would look the same as a lock held elsewhere. Releasing the probe also gives
    // up the lock it may have taken.
    ComponentManager* other = NewManager();
    bool free = other->Ops()->AcquireLock(other);
    other->vtbl->Release(other);
    return free;
  }
  INT32 RunTasks() {
    taskSvc* tasks = host()->GetTask();
    // The answer is used as the number of tasks that ran: 1 while a request is waiting for the
    // lock, 0 once the update task has gone.
    return tasks->Ops()->RunUpdateTasks(tasks, 0, 0);
  }

  TestHost host_;
  ComponentManager* mgr_ = nullptr;
  fs::path root_, folder_, locks_, marker_;
};

// --- The manifest ------------------------------------------------------------

TEST_F(ComponentTest, ManifestIsNamedFromTheEngineVersion) {
  // The third part of the version stays out of the file name: engine 5.0.1.3749 looks for
  // ver0500w.xml and passes over ver0501w.xml.
  EXPECT_STREQ(mgr_->compactVersion, "0500");
  EXPECT_STREQ(mgr_->engineVersion, "5.0.1.3749");
  std::ofstream(folder_ / "ver0501w.xml") << Manifest(kStandard);
  EXPECT_FALSE(LoadManifest());
  // Renaming keeps the content the same, so the different result can come from the name alone.
  fs::rename(folder_ / "ver0501w.xml", folder_ / "ver0500w.xml");
  EXPECT_TRUE(LoadManifest());
  EXPECT_EQ(Names(), (std::vector<std::string>{"render.sw.32", "render"}));
}

TEST_F(ComponentTest, ManifestEntries) {
  struct Case {
    const char* what;
    std::string comps;
    bool loaded;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"attributes", kStandard, true, {"render.sw.32", "render"}},
      {"child elements",
       "<comp><name>render.sw.32</name><file>swtest</file><minvers>5.0.0.0</minvers><maxvers>5.0.9.9999</"
       "maxvers>"
       "<mincore>5.0.0.0</mincore><maxcore>5.0.9.9999</maxcore><descr> Software </descr></comp>",
       true,
       {"render.sw.32"}},
      {"names without case",
       "<COMP NAME=\"a\" File=\"f\" MINVERS=\"1\" maxVers=\"2\" mincore=\"5\" MAXCORE=\"6\" Descr=\"d\"/>",
       true,
       {"a"}},
      {"other elements and attributes",
       "<info name=\"x\"/>" + kStandard + "<comp2 name=\"y\"/>",
       true,
       {"render.sw.32", "render"}},
      {"core range below the engine",
       Comp("render.sw.32", "swtest", "5.0.9.9999", "5.0.0.0", "5.0.1.1000") + Comp("render", "rtest"),
       true,
       {"render"}},
      {"core range above the engine", Comp("render.sw.32", "swtest", "5.0.9.9999", "5.0.2.0"), true, {}},
      {"the core entry whatever its range",
       Comp("core", "rudo", "5.0.1.2", "6.0.0.0", "6.0.0.0", "5.0.1.0"),
       true,
       {"core"}},
      {"no entries", "", true, {}},
      {"single quotes", "<comp name='render'/>", false, {}},
      {"mismatched end tag", "<comp></compx>", false, {}},
  };
  // One manager loads every case in turn, so this also checks that a load replaces the records
  // before it. After the core entry has loaded, the single-quote case must leave no records and no
  // manifest text. A well-formed manifest without entries also has no records, but its text is
  // kept.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteManifest(c.comps);
    EXPECT_EQ(LoadManifest(), c.loaded);
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(mgr_->manifest.get() != nullptr, c.loaded);
  }

  // The child-element form gives the same fields as attributes.
  WriteManifest(cases[1].comps);
  ASSERT_TRUE(LoadManifest());
  const ComponentRecord* r = mgr_->Record(0);
  EXPECT_STREQ(r->file, "swtest");
  EXPECT_STREQ(r->maxvers, "5.0.9.9999");
  // The blanks around " Software " in the child element are trimmed away.
  EXPECT_STREQ(r->descr, "Software");
  EXPECT_EQ(r->copyright.get(), nullptr);
  // Loading a manifest only describes the components. The version stays "unknown", with no object
  // and no module, until a library has been chosen and loaded.
  EXPECT_STREQ(r->version, "unknown");
  EXPECT_EQ(r->flags, 0u);
  EXPECT_EQ(r->component.get(), nullptr);
  EXPECT_EQ(r->module, 0u);
}

TEST_F(ComponentTest, AMissingRequiredFieldFailsTheWholeManifest) {
  const char* fields[] = {"name", "file", "minvers", "maxvers", "mincore", "maxcore", "descr"};
  for (const char* field : fields) {
    SCOPED_TRACE(field);
    std::string broken = Comp("render", "rtest");
    // The leading space keeps the search on a whole attribute name. The inner find reaches the
    // opening quote and the outer one the closing quote, and the erase runs just past it. For the
    // field "file" this cuts the 13 characters of ` file="rtest"` and leaves the rest of the
    // element well formed.
    size_t at = broken.find(std::string(" ") + field + "=");
    broken.erase(at, broken.find('"', broken.find('"', at) + 1) + 1 - at);
    // The broken entry follows two good ones, so a count of zero shows that records already read
    // are dropped again and not kept as a partial manifest.
    WriteManifest(kStandard + broken);
    EXPECT_FALSE(LoadManifest());
    EXPECT_EQ(mgr_->NumRecords(), 0);
  }
  WriteManifest(kStandard);  // the copyright may be missing
  EXPECT_TRUE(LoadManifest());
}

// A manifest's file names become paths in the component folder: one that
// is not a plain name refuses the whole manifest, and the path a download is
// saved under stays in the folder and fits, or there is none.
TEST_F(ComponentTest, ManifestFileNamesStayInTheComponentFolder) {
  struct Case {
    const char* file;
    BOOL loads;
  } cases[] = {
      {"fetched", TRUE},
      {"my.lib", TRUE},
      {"..\\escaped", FALSE},
      {"x\\..\\..\\up", FALSE},
      {"..\\locks\\planted", FALSE},
      {"sub/lib", FALSE},
      {"C:lib", FALSE},
      {"\\rooted", FALSE},
      {"a..b", FALSE},
  };
  // Each manifest also carries the two standard entries, so a refusal shows that one bad file name
  // costs the good entries too. A single dot as in "my.lib" is accepted, while "a..b" is refused
  // even though it has no separator.
  for (const Case& c : cases) {
    WriteManifest(kStandard + Comp("render.evil", c.file));
    EXPECT_EQ(LoadManifest(), c.loads) << c.file;
  }

  fiSys* files = host()->GetFiSys();
  FILENAME path;
  const std::string folder = Folder();
  ASSERT_TRUE(compLocal::ComponentFilePath(files, folder.c_str(), "fetched", ".dll", path));
  EXPECT_EQ(std::string(path), folder + "\\fetched.dll");
  EXPECT_FALSE(compLocal::ComponentFilePath(files, folder.c_str(), "..\\escaped", ".dll", path));
  EXPECT_STREQ(path, "");
  // The 1 is the backslash between folder and name and the 4 is ".dll". With a folder path of 55
  // characters the name gets 195, and the sum is 55 + 1 + 195 + 4 = 255. One more character must
  // be refused.
  const std::string longest(static_cast<size_t>(fiMaxPath) - folder.size() - 1 - 4,
                            'n');  // exactly 255 with ".dll"
  EXPECT_TRUE(compLocal::ComponentFilePath(files, folder.c_str(), longest.c_str(), ".dll", path));
  EXPECT_FALSE(compLocal::ComponentFilePath(files, folder.c_str(), (longest + "n").c_str(), ".dll", path));
  EXPECT_STREQ(path, "");  // never cut to fit

  // A downloaded manifest naming a file outside the folder brings no download
  // and nothing is written outside the folder.
  mgr_->hooks = TestHooks();
  g_hooksTake = true;
  // The last case left a manifest behind. Without one the request has to ask the hook for a
  // manifest, which is the state this part needs.
  fs::remove(folder_ / "ver0500w.xml");
  ops()->RequestComponent(mgr_, "render.evil", Callback(), nullptr);
  ASSERT_NE(g_taken, nullptr);  // the manifest download
  std::ofstream(root_ / "download.xml") << Manifest(Comp("render.evil", "..\\escaped"));
  ComponentImageHolder* manifest = NewHolder();
  ASSERT_TRUE(ops()->ReadComponentFile(mgr_, platform::EnginePath((root_ / "download.xml").c_str()).c_str(),
                                       manifest));
  // The pointer is copied and cleared before the completion runs, because a component download
  // started by it would set g_taken again. A null afterwards therefore proves that no second hook
  // took the request.
  ComponentRequest* request = g_taken;
  g_taken = nullptr;
  ComponentManager::OnManifestDownloaded(mgr_, request, manifest);
  EXPECT_EQ(g_taken, nullptr);  // no component download follows
  // The component folder lies directly in root_, so "..\escaped" with ".dll" added would have
  // landed at this path.
  EXPECT_FALSE(fs::exists(root_ / "escaped.dll"));
  FreeHolder(manifest);
}

TEST_F(ComponentTest, AStaleManifestStartsARefresh) {
  mgr_->hooks = TestHooks();
  InstallStandard();
  // TRUE asks for the age check. The manifest was written a moment ago, so it loads and no hook is
  // called.
  EXPECT_TRUE(ComponentManager::LoadComponentManifest(mgr_, Folder().c_str(), TRUE));
  EXPECT_TRUE(g_hookCalls.empty());

  fs::last_write_time(folder_ / "ver0500w.xml", fs::file_time_type::clock::now() - std::chrono::hours(48));
  ComponentManager* m = NewManager();
  m->hooks = TestHooks();
  // A stale manifest is still used and its records are there at once. The refresh is a request of
  // its own with no names and no callback, which is why the hook logs "manifest []  new
  // nocallback".
  EXPECT_TRUE(ComponentManager::LoadComponentManifest(m, Folder().c_str(), TRUE));
  EXPECT_EQ(Names(m), (std::vector<std::string>{"render.sw.32", "render"}));
  EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"manifest []  new nocallback"}));
  // The age check works with a probe file in the manifest folder and must not leave it behind.
  EXPECT_FALSE(fs::exists(folder_ / "kmr.tmp"));
  m->vtbl->Release(m);
}

// --- Loading the best library ----------------------------------------------

TEST_F(ComponentTest, TheNewestAcceptedLibraryLoadsWhateverTheOrder) {
  struct Case {
    const char* first;
    const char* second;
  };
  // The two versions swap file names between the rounds, so neither the order of the names nor
  // that of the directory could give the right answer both times by luck.
  const Case orders[] = {{"swtest_a.dll", "swtest_b.dll"}, {"swtest_b.dll", "swtest_a.dll"}};
  for (const Case& o : orders) {
    SCOPED_TRACE(o.first);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::remove(marker_);
    WriteManifest(kStandard);
    Install(o.first, "swtest1.dll");
    Install(o.second, "swtest2.dll");
    // A new manager per round starts with no library loaded, so the marker file shows what this
    // round ran and nothing from the one before.
    ComponentManager* m = NewManager();
    ASSERT_TRUE(LoadManifest(m));
    ComponentRecord* r = m->Record(0);
    EXPECT_TRUE(ComponentManager::LoadComponent(m, r));
    EXPECT_STREQ(r->version, "5.0.1.3749");
    EXPECT_NE(r->module, 0u);
    EXPECT_EQ(Marker(), "swtest_b\n");  // the older one never ran
    m->vtbl->Release(m);
  }
}

TEST_F(ComponentTest, LibrariesOutsideTheRangeOrOfAnotherNameAreSkipped) {
  struct Case {
    const char* what;
    std::string comp;
    std::vector<std::pair<const char*, const char*>> installed;
    bool loaded;
    const char* version;
    const char* ran;
  };
  const Case cases[] = {
      {"newest above maxvers",
       Comp("render.sw.32", "swtest", "5.0.1.100"),
       {{"swtest_a.dll", "swtest1.dll"}, {"swtest_b.dll", "swtest2.dll"}},
       true,
       "5.0.1.1",
       "swtest_a\n"},
      {"all below minvers",
       Comp("render.sw.32", "swtest", "5.0.9.9999", "5.0.0.0", "5.0.9.9999", "5.0.2.0"),
       {{"swtest_a.dll", "swtest1.dll"}, {"swtest_b.dll", "swtest2.dll"}},
       false,
       "unknown",
       ""},
      {"another name",
       Comp("render.sw.32", "swtest"),
       {{"rtest.dll", "swtest9.dll"}, {"swtest_a.dll", "swtest1.dll"}},
       true,
       "5.0.1.1",
       "rtest\nswtest_a\n"},
      {"another prefix",
       Comp("render.sw.32", "swtest"),
       {{"swtest_b.dll", "other.dll"}},
       false,
       "unknown",
       ""},
      {"not a library", Comp("render.sw.32", "swtest"), {}, false, "unknown", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::remove(marker_);
    // This text file matches the "swtest" prefix in every case, so each search also has to pass
    // over a candidate that is no library. In the last case it is the only candidate.
    std::ofstream(folder_ / "swtest0.dll") << "text";
    WriteManifest(c.comp);
    for (const auto& [library, as] : c.installed) Install(library, as);
    ComponentManager* m = NewManager();
    ASSERT_TRUE(LoadManifest(m));
    ComponentRecord* r = m->Record(0);
    EXPECT_EQ(ComponentManager::LoadComponent(m, r), c.loaded);
    EXPECT_STREQ(r->version, c.version);
    EXPECT_EQ(r->module != 0, c.loaded);
    EXPECT_EQ(Marker(), c.ran);
    m->vtbl->Release(m);
  }
}

TEST_F(ComponentTest, CheckComponentVersionReadsTheLibraryAsData) {
  WriteManifest(kStandard);
  ASSERT_TRUE(LoadManifest());
  std::ofstream(folder_ / "text.dll") << "text";
  Install("swtest_a.dll", "a.dll");
  Install("swtest_b.dll", "b.dll");
  struct Case {
    const char* file;
    const char* minvers;
    const char* maxvers;
    BOOL accepted;
  };
  // clang-format off
  const Case cases[] = {
      // file        minvers      maxvers       accepted
      {"b.dll",      "5.0.0.0",   "5.0.1.9999", TRUE},   // "5.0.1.3749;221;224" read up to the ";"
      {"b.dll",      "5.0.0.0",   "5.0.1.1000", FALSE},
      {"b.dll",      "5.0.1.3749","5.0.1.3749", TRUE},
      {"a.dll",      "5.0.1.1",   "5.0.1.1",    TRUE},
      {"a.dll",      "5.0.1.2",   "5.0.9.9999", FALSE},
      {"text.dll",   "0.0.0.0",   "9.9.9.9",    FALSE},
      {"none.dll",   "0.0.0.0",   "9.9.9.9",    FALSE},
  };
  // clang-format on
  ComponentRecord* r = mgr_->Record(0);
  // The bounds are inclusive: 5.0.1.3749 is accepted with that same version as both minimum and
  // maximum. A text file and a missing file are refused even with the widest range, so a version
  // that cannot be read does not count as a low one.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.maxvers);
    CHAR minvers[32], maxvers[32];
    std::strcpy(minvers, c.minvers);
    std::strcpy(maxvers, c.maxvers);
    // The record is pointed at local buffers in place of the manifest text. They last for one
    // round, so each round must set both pointers again before the check.
    r->minvers = minvers;
    r->maxvers = maxvers;
    std::string path = platform::EnginePath((folder_ / c.file).c_str());
    EXPECT_EQ(ops()->CheckComponentVersion(mgr_, r, path.c_str()), c.accepted);
  }
  // The marker would exist if any library had been loaded to learn its version.
  EXPECT_FALSE(fs::exists(marker_));
  mgr_->Record(0)->minvers = nullptr;  // the locals go; the manifest text is freed with the manager
  mgr_->Record(0)->maxvers = nullptr;
}

// A requested name matches when it equals the record's name or stops just before one of its dots,
// without regard to case. "render" fits "render.sw.32" because a dot follows, but not "renderer".
// "render.sw.3" fails because "2" follows, and a request longer than the record's name fails too.
// An empty request and a null record name match nothing.
TEST(ComponentNames, MatchByDottedPrefix) {
  struct Case {
    const char* record;
    const char* requested;
    BOOL match;
  };
  // clang-format off
  const Case cases[] = {
      {"render.sw.32", "render",        TRUE},
      {"render.sw.32", "render.sw",     TRUE},
      {"render.sw.32", "RENDER.SW.32",  TRUE},
      {"render",       "render",        TRUE},
      {"renderer",     "render",        FALSE},
      {"render",       "render.sw",     FALSE},
      {"render.sw.32", "render.sw.3",   FALSE},
      {"render",       "",              FALSE},
      {nullptr,        "render",        FALSE},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(ComponentNameMatches(c.record, c.requested), c.match) << c.requested;
}

// --- Requests -------------------------------------------------------------

TEST_F(ComponentTest, PreferenceListAnswersTheNewestSoftwareComponent) {
  InstallStandard();
  INT32 seen = 0;
  // Commas separate alternatives, tried from the left. render.hw has no entry and is passed over,
  // render.sw.32 is offered and accepted, and the last name is then not tried. The counter ends at
  // 2, for one offer and the final call.
  ops()->RequestComponent(mgr_, "render.hw,render.sw.32,render", Callback(), &seen);
  EXPECT_EQ(g_componentCalls, (std::vector<Call>{{1, "render.sw.32"}, {1, "(null)"}}));
  EXPECT_EQ(seen, 2);
  ComponentRecord* r = ops()->MatchComponent(mgr_, "render.sw");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "render.sw.32");
  EXPECT_STREQ(r->version, "5.0.1.3749");
  EXPECT_EQ(ops()->GetComponent(mgr_, "render.sw.32"), r->component.get());
  // No task had to run: with the lock free, the request is finished, taken off the pending list
  // and the lock given up before RequestComponent returns.
  EXPECT_EQ(mgr_->pending.get(), nullptr);
  EXPECT_EQ(mgr_->lock, 0u);
  EXPECT_TRUE(LockFree());
}

TEST_F(ComponentTest, ARefusedComponentFallsThroughToTheNextOfTheFamily) {
  InstallStandard();
  g_refuse = {"render.sw.32"};
  ops()->RequestComponent(mgr_, "render.hw,render.sw.32,render", Callback(), nullptr);
  EXPECT_EQ(g_componentCalls, (std::vector<Call>{{1, "render.sw.32"}, {1, "render"}, {1, "(null)"}}));
  // The refusal marks the record and drops its object and module. The mark is what lets the list
  // go on: the next name, "render", also matches render.sw.32, and without it the same component
  // would be offered again.
  EXPECT_EQ(mgr_->Record(0)->flags, compfUnusable);
  EXPECT_EQ(mgr_->Record(0)->component.get(), nullptr);
  EXPECT_EQ(mgr_->Record(0)->module, 0u);
  EXPECT_NE(mgr_->Record(1)->component.get(), nullptr);
  EXPECT_EQ(ops()->GetComponent(mgr_, "render"), mgr_->Record(1)->component.get());
}

TEST_F(ComponentTest, LinesOfAList) {
  InstallStandard();
  struct Case {
    const char* list;
    std::set<std::string> refuse;
    std::vector<Call> calls;
  };
  // Kept in a variable of its own because the table stores just the pointer from c_str(). A
  // 70-character name is passed over like an unknown one, and "render" after it is still found.
  const std::string tooLong = std::string(70, 'x') + ",render";
  // Each line is a requirement of its own and its commas are alternatives; a leading "?" makes a
  // line optional. In "render.sw.32\nrender.hw.dx" the first line is satisfied and offered, yet
  // the final call reports failure because of the second. A list of optional lines succeeds with
  // nothing found, while a list with no names at all fails.
  const Case cases[] = {
      // A line of its own that no component satisfies ends the request.
      {"render.hw,\nrender.sw.32,render", {}, {{0, "(null)"}}},
      {"?render.hw\nrender.sw.32,render", {}, {{1, "render.sw.32"}, {1, "(null)"}}},
      {"render.sw.32\n?render.hw.dx", {}, {{1, "render.sw.32"}, {1, "(null)"}}},
      {"render.sw.32\nrender.hw.dx", {}, {{1, "render.sw.32"}, {0, "(null)"}}},
      {"  render.hw ,\trender.sw.32 \r\n\r\n", {}, {{1, "render.sw.32"}, {1, "(null)"}}},
      {" \t? render.hw\r\t?render.hw.dx", {}, {{1, "(null)"}}},
      {"render.sw.32\nrender", {}, {{1, "render.sw.32"}, {1, "render.sw.32"}, {1, "(null)"}}},
      {"render", {"render.sw.32", "render"}, {{1, "render.sw.32"}, {1, "render"}, {0, "(null)"}}},
      {"", {}, {{0, "(null)"}}},
      {",,", {}, {{0, "(null)"}}},
      {tooLong.c_str(), {}, {{1, "render.sw.32"}, {1, "(null)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    g_componentCalls.clear();
    g_refuse = c.refuse;
    // A refused component stays marked unusable in its manager, so sharing one manager would let
    // the refusal case change the cases after it.
    ComponentManager* m = NewManager();
    m->Ops()->RequestComponent(m, c.list, Callback(), nullptr);
    EXPECT_EQ(g_componentCalls, c.calls);
    EXPECT_EQ(m->lock, 0u);
    m->vtbl->Release(m);
  }
}

TEST_F(ComponentTest, TakenComponentsLeaveTheirLibraryLoaded) {
  InstallStandard();
  // A request without a callback still loads the component and keeps it in its record, since
  // nobody is there to refuse it.
  ops()->RequestComponent(mgr_, "render.sw.32", 0, nullptr);
  ComponentRecord* r = mgr_->Record(0);
  // Taking hands the record's reference to the caller and empties the record, but the module stays
  // loaded because the code of the taken object lives in it.
  piCom* taken = ops()->TakeComponent(mgr_, "render.sw.32");
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(r->component.get(), nullptr);
  EXPECT_NE(r->module, 0u);
  EXPECT_EQ(ops()->MatchComponent(mgr_, "render.sw.32"), r);  // its library is loaded
  piCom* fresh = ops()->GetComponent(mgr_, "render.sw.32");   // a new object of the held library
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, taken);
  EXPECT_EQ(r->component.get(), fresh);
  // A count of 0 shows that the caller held the last reference and that the manager kept none
  // after the take.
  EXPECT_EQ(taken->vtbl->Release(taken), 0u);
  EXPECT_EQ(ops()->TakeComponent(mgr_, "render"), fresh);  // the family's loaded member comes first
  EXPECT_EQ(fresh->vtbl->Release(fresh), 0u);
  EXPECT_EQ(ops()->GetComponent(mgr_, "render.hw"), nullptr);
  // Two objects were made but the tag is there once, so the second came from the library already
  // held and not from a new load.
  EXPECT_EQ(Marker(), "swtest_b\n");
}

// --- The lock -----------------------------------------------------------

TEST_F(ComponentTest, LockOncePerProcess) {
  EXPECT_TRUE(ops()->AcquireLock(mgr_));
  // The lock does not nest: a second call by the holder is refused and not counted. One
  // ReleaseLock is therefore enough, and a further one without the lock changes nothing.
  EXPECT_FALSE(ops()->AcquireLock(mgr_));
  EXPECT_FALSE(LockFree());
  ops()->ReleaseLock(mgr_);
  EXPECT_TRUE(ops()->AcquireLock(mgr_));
  ops()->ReleaseLock(mgr_);
  ops()->ReleaseLock(mgr_);
  EXPECT_TRUE(LockFree());
}

// The other side of LockIsMachineWide: takes the lock and ends with 0, or
// ends with 1 when it cannot; in "hold" mode it keeps the lock until killed.
TEST(DISABLED_ComponentLockChild, Run) {
  // Without the variable this returns at once and passes, so running the disabled tests by hand
  // does no harm.
  const char* mode = std::getenv("KEMRA_COMPLOCK_MODE");
  if (!mode) return;
  // Must come before the lock is taken. The child has no fixture, and without this it would use
  // the default lock folder and not compete with the parent.
  platform::SetLockFolder(std::getenv("KEMRA_COMPLOCK_FOLDER"));
  TestHost host;
  void* out = nullptr;
  if (CreateComponentManager(host.host(), &out) != 0) std::_Exit(2);
  auto* m = static_cast<ComponentManager*>(out);
  BOOL got = m->Ops()->AcquireLock(m);
  if (got && std::strcmp(mode, "hold") == 0) {
    // Written after the lock is held, so once the parent sees the file it can rely on the lock
    // being taken. The loop then lasts 600 times 100 ms, about a minute, so a child whose parent
    // has died still ends by itself.
    std::ofstream(std::getenv("KEMRA_COMPLOCK_READY")) << "held";
    for (int i = 0; i < 600; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // _Exit skips the destructors, so the lock is given up by the end of the process and not by the
  // manager's release.
  std::_Exit(got ? 0 : 1);
}

TEST_F(ComponentTest, LockIsMachineWide) {
  const std::string child = "DISABLED_ComponentLockChild.Run";
  // The mode must stay the second entry, since it is later changed to "hold" by its index.
  std::vector<std::pair<std::string, std::string>> env = {{"KEMRA_COMPLOCK_FOLDER", locks_.string()},
                                                          {"KEMRA_COMPLOCK_MODE", "try"}};
  ASSERT_TRUE(ops()->AcquireLock(mgr_));
  {
    ChildProcess other(child, env);
    ASSERT_TRUE(other.Started());
    EXPECT_EQ(other.Wait(), 1);
  }
  ops()->ReleaseLock(mgr_);
  {
    ChildProcess other(child, env);
    EXPECT_EQ(other.Wait(), 0);
  }
  // A holder that is killed leaves the lock free.
  std::string ready = (root_ / "ready").string();
  env[1].second = "hold";
  env.push_back({"KEMRA_COMPLOCK_READY", ready});
  ChildProcess holder(child, env);
  // The 20 second limit is well within the minute for which the child holds the lock, so the
  // refusal checked next cannot come too late.
  ASSERT_TRUE(holder.WaitForFile(ready, 20000));
  EXPECT_FALSE(ops()->AcquireLock(mgr_));
  holder.Kill();
  // There is no waiting or retrying here, so the test relies on the child and its lock being gone
  // when Kill returns.
  EXPECT_TRUE(ops()->AcquireLock(mgr_));
  ops()->ReleaseLock(mgr_);
}

TEST_F(ComponentTest, RequestsWaitForTheLock) {
  InstallStandard();
  ComponentManager* other = NewManager();
  // The lock is held by another manager of the same process, which is enough to make both requests
  // below wait.
  ASSERT_TRUE(other->Ops()->AcquireLock(other));
  INT32 first = 0, second = 0;
  ops()->RequestComponent(mgr_, "render.sw.32", Callback(), &first);
  ops()->RequestComponent(mgr_, "render", Callback(), &second);
  EXPECT_TRUE(g_componentCalls.empty());
  ASSERT_NE(mgr_->updateTask, 0u);
  // A single update task serves both requests; it is made when a request first has to wait.
  taskRecord* task = host()->GetTask()->Ops()->GetTask(host()->GetTask(), mgr_->updateTask);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->priority, 0x8000u);
  EXPECT_EQ(task->interval, 1);
  EXPECT_EQ(RunTasks(), 1);  // still waiting
  EXPECT_TRUE(g_componentCalls.empty());

  other->Ops()->ReleaseLock(other);
  // The first run finishes the first request, with its offer and final call, and leaves the second
  // untouched at 0. The second needs a run of its own.
  RunTasks();  // one request per frame
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 0);
  RunTasks();
  EXPECT_EQ(second, 2);
  EXPECT_EQ(g_componentCalls,
            (std::vector<Call>{{1, "render.sw.32"}, {1, "(null)"}, {1, "render.sw.32"}, {1, "(null)"}}));
  EXPECT_EQ(mgr_->pending.get(), nullptr);
  EXPECT_EQ(mgr_->updateTask, 0u);  // the task answered 0 and is gone
  EXPECT_EQ(RunTasks(), 0);
  EXPECT_TRUE(LockFree());
  other->vtbl->Release(other);
}

// --- Hooks ----------------------------------------------------------------

TEST_F(ComponentTest, DeclinedRequestsFinishAndFreeTheLock) {
  struct Case {
    const char* what;
    std::string comps;  // empty: no manifest
    const char* list;
    std::vector<std::string> hooks;
  };
  const std::string core = Comp("core", "rudo", "5.0.1.2", "6.0.0.0", "6.0.0.0", "5.0.1.0");
  const Case cases[] = {
      {"no manifest", "", "render", {"manifest [render]  new"}},
      {"component not installed",
       Comp("render.hw.dx", "hwtest"),
       "render.hw",
       {"component [render.hw] render.hw"}},
      {"core range excludes the engine", core + kStandard, "render", {"core [core] core core"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(folder_ / "ver0500w.xml");
    if (!c.comps.empty()) WriteManifest(c.comps);
    // The authoring hooks decline without leaving a trace and the test hooks decline and log. The
    // request must end the same way with both: one failed final call, nothing pending and the lock
    // free.
    for (const ComponentHooks* hooks : {AuthoringComponentHooks(), TestHooks()}) {
      g_componentCalls.clear();
      g_hookCalls.clear();
      ComponentManager* m = NewManager();
      m->hooks = hooks;
      m->Ops()->RequestComponent(m, c.list, Callback(), nullptr);
      EXPECT_EQ(g_componentCalls, (std::vector<Call>{{0, "(null)"}}));
      EXPECT_EQ(g_hookCalls, hooks == TestHooks() ? c.hooks : std::vector<std::string>{});
      EXPECT_EQ(m->pending.get(), nullptr);
      EXPECT_TRUE(LockFree());
      m->vtbl->Release(m);
    }
  }
}

TEST_F(ComponentTest, ACoreRequestEndsThePendingOnes) {
  mgr_->hooks = TestHooks();
  WriteManifest(Comp("core", "rudo", "5.0.1.2", "6.0.0.0", "6.0.0.0", "5.0.1.0") + kStandard);
  ComponentManager* other = NewManager();
  ASSERT_TRUE(other->Ops()->AcquireLock(other));
  INT32 waiting = 0, started = 0;
  // This request waits because the other manager has the lock. No task is run afterwards, so its
  // single final call can only come from the request below, which finds that a core is needed and
  // ends the waiting one with itself.
  ops()->RequestComponent(mgr_, "render", Callback(), &waiting);
  other->Ops()->ReleaseLock(other);
  ops()->RequestComponent(mgr_, "render.sw.32", Callback(), &started);
  EXPECT_EQ(waiting, 1);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"core [core] core core"}));
  EXPECT_EQ(mgr_->pending.get(), nullptr);
  other->vtbl->Release(other);

  // An installed core library that the core entry accepts is announced instead.
  g_hookCalls.clear();
  Install("swtest_a.dll", "rudo300.dll");  // version 5.0.1.1, within the core entry's range
  ComponentManager* m = NewManager();
  m->hooks = TestHooks();
  m->Ops()->RequestComponent(m, "render", Callback(), nullptr);
  // The hook sees the original names and not "core", since the request was not replaced by a core
  // request.
  EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"newer-core [render] "}));
  EXPECT_TRUE(LockFree());
  m->vtbl->Release(m);
  // The installed core library was judged by its version data alone; its code did not run.
  EXPECT_FALSE(fs::exists(marker_));
}

TEST_F(ComponentTest, ADownloadedComponentIsSavedLoadedAndOffered) {
  mgr_->hooks = TestHooks();
  g_hooksTake = true;
  // No library is installed, so the accepted entry leads to a download. render.hw.dx comes first
  // in this manifest, which makes render.sw.32 record 1 in the checks below.
  WriteManifest(Comp("render.hw.dx", "hwtest") + kStandard);
  ops()->RequestComponent(mgr_, "render.sw.32", Callback(), nullptr);
  ASSERT_NE(g_taken, nullptr);
  EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"component [render.sw.32] render.sw.32"}));
  EXPECT_TRUE(g_componentCalls.empty());
  EXPECT_FALSE(LockFree());  // held while the download runs

  ComponentKeys keys(root_);
  ComponentImageHolder* holder = NewHolder();
  std::string source = platform::EnginePath((fs::path(KEMRA_TEST_LIB_FOLDER) / "swtest_b.dll").c_str());
  ASSERT_TRUE(ops()->ReadComponentFile(mgr_, source.c_str(), holder));
  // The first word of the image holds the size of the file, and the bytes follow it.
  EXPECT_EQ(holder->image.get()[0], fs::file_size(fs::path(KEMRA_TEST_LIB_FOLDER) / "swtest_b.dll"));
  ComponentImageHolder* signature = keys.Sign(mgr_, holder, keys.secret);
  // Completing the download resumes the waiting request: the image is checked and saved as
  // swtest.dll, after the entry's file name, then loaded and offered, and the lock is given up.
  // Both holders remain the test's to free.
  ComponentManager::OnComponentDownloaded(mgr_, g_taken, holder, signature);
  EXPECT_EQ(g_componentCalls, (std::vector<Call>{{1, "render.sw.32"}, {1, "(null)"}}));
  EXPECT_TRUE(fs::exists(folder_ / "swtest.dll"));
  EXPECT_STREQ(mgr_->Record(1)->version, "5.0.1.3749");
  EXPECT_TRUE(LockFree());

  // A failed download fails the name; the list goes on without it.
  g_componentCalls.clear();
  g_taken = nullptr;
  ops()->RequestComponent(mgr_, "render.hw.dx,render.sw.32", Callback(), nullptr);
  ASSERT_NE(g_taken, nullptr);
  // A null image stands for a failed download. render.hw.dx then counts as not found and the next
  // name is answered by the library already loaded.
  ComponentManager::OnComponentDownloaded(mgr_, g_taken, nullptr, nullptr);
  EXPECT_EQ(g_componentCalls, (std::vector<Call>{{1, "render.sw.32"}, {1, "(null)"}}));
  EXPECT_TRUE(LockFree());
  FreeHolder(holder);
  FreeHolder(signature);
}

TEST_F(ComponentTest, ADownloadedLibraryIsSavedAndLoadedOnlyWithAGoodSignature) {
  mgr_->hooks = TestHooks();
  g_hooksTake = true;
  WriteManifest(Comp("render.hw.dx", "hwtest") + kStandard);
  ComponentKeys keys(root_);
  uint8_t otherPublic[crypto_sign_PUBLICKEYBYTES], otherSecret[crypto_sign_SECRETKEYBYTES];
  // A second valid pair whose public key is never put in the settings, so its signatures are well
  // formed but belong to the wrong key.
  crypto_sign_keypair(otherPublic, otherSecret);
  std::string source = platform::EnginePath((fs::path(KEMRA_TEST_LIB_FOLDER) / "swtest_b.dll").c_str());

  enum Damage { kNone, kNoSignature, kOtherKey, kSignatureBitFlipped, kLibraryChanged, kShortSignature };
  struct Case {
    const char* what;
    const char* keySetting;  // null: the setting is absent; "test": the test key
    Damage damage;
    bool loads;
  } cases[] = {
      {"no signature", "test", kNoSignature, false},
      {"signed with another key", "test", kOtherKey, false},
      {"a signature bit flipped", "test", kSignatureBitFlipped, false},
      {"the library changed after signing", "test", kLibraryChanged, false},
      {"a signature one byte short", "test", kShortSignature, false},
      {"the built-in key does not accept the test key's signature", nullptr, kNone, false},
      {"a key setting that is not 64 hex digits", "0123", kNone, false},
      {"a good signature", "test", kNone, true},
  };
  // The good case has to stay last: it leaves swtest.dll saved and loaded, and a later request
  // would be answered without a download. The failing cases before it also show that a rejected
  // download does not block the next attempt, since each request reaches the hook again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keys.SetKeySetting(c.keySetting);
    g_componentCalls.clear();
    g_taken = nullptr;
    ops()->RequestComponent(mgr_, "render.sw.32", Callback(), nullptr);
    ASSERT_NE(g_taken, nullptr);
    ComponentImageHolder* holder = NewHolder();
    ASSERT_TRUE(ops()->ReadComponentFile(mgr_, source.c_str(), holder));
    ComponentImageHolder* signature = nullptr;
    if (c.damage != kNoSignature)
      signature = keys.Sign(mgr_, holder, c.damage == kOtherKey ? otherSecret : keys.secret,
                            c.damage == kShortSignature ? crypto_sign_BYTES - 1 : crypto_sign_BYTES);
    // The damage is done after signing, to data already in memory. Adding 1 to the image pointer
    // steps over the count word, so the indices count from the first byte of the signature or of
    // the library.
    if (c.damage == kSignatureBitFlipped) reinterpret_cast<uint8_t*>(signature->image.get() + 1)[7] ^= 0x10;
    if (c.damage == kLibraryChanged) reinterpret_cast<uint8_t*>(holder->image.get() + 1)[100] ^= 0x01;

    ComponentManager::OnComponentDownloaded(mgr_, g_taken, holder, signature);
    EXPECT_EQ(fs::exists(folder_ / "swtest.dll"), c.loads);
    EXPECT_EQ(holder->image.get() != nullptr, c.loads);  // unverified bytes are freed
    EXPECT_EQ(g_componentCalls, c.loads ? (std::vector<Call>{{1, "render.sw.32"}, {1, "(null)"}})
                                        : (std::vector<Call>{{0, "(null)"}}));
    EXPECT_TRUE(LockFree());
    FreeHolder(holder);
    if (signature) FreeHolder(signature);
  }
  EXPECT_STREQ(mgr_->Record(1)->version, "5.0.1.3749");
}

TEST_F(ComponentTest, ADownloadedManifestIsWrittenAndLoaded) {
  mgr_->hooks = TestHooks();
  g_hooksTake = true;
  // Just the library is installed. With no manifest the manager does not know it, so the hook is
  // asked for a manifest before any component.
  Install("swtest_b.dll", "swtest_b.dll");
  ops()->RequestComponent(mgr_, "render.sw.32", Callback(), nullptr);
  ASSERT_NE(g_taken, nullptr);
  EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"manifest [render.sw.32]  new"}));

  std::ofstream(root_ / "download.xml") << Manifest(kStandard);
  ComponentImageHolder* holder = NewHolder();
  ASSERT_TRUE(
      ops()->ReadComponentFile(mgr_, platform::EnginePath((root_ / "download.xml").c_str()).c_str(), holder));
  // Writes the manifest under its versioned name, loads it and goes on with the same request,
  // which now finds the installed library and needs no second download.
  ComponentManager::OnManifestDownloaded(mgr_, g_taken, holder);
  EXPECT_TRUE(fs::exists(folder_ / "ver0500w.xml"));
  EXPECT_EQ(g_componentCalls, (std::vector<Call>{{1, "render.sw.32"}, {1, "(null)"}}));
  EXPECT_TRUE(LockFree());
  FreeHolder(holder);
}

// With a manifest folder of its own, the manager reads the manifest there
// (a manifest among the libraries is not looked at), loads the libraries
// from the component folder, and writes a downloaded manifest and makes its
// age probe in the manifest folder.
TEST_F(ComponentTest, TheManifestHasAFolderApartFromTheLibraries) {
  const fs::path manifests = root_ / "manifests";
  fs::create_directories(manifests);
  g_manifestFolder = platform::EnginePath(manifests.c_str());
  mgr_->hooks = ApartHooks();
  g_hooksTake = true;
  InstallStandard();  // the manifest among the libraries only
  ops()->RequestComponent(mgr_, "render.sw.32", Callback(), nullptr);
  ASSERT_NE(g_taken, nullptr);
  EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"manifest [render.sw.32]  new"}));
  // The manifest beside the libraries would have given two records, so zero shows that it was not
  // read.
  EXPECT_EQ(mgr_->NumRecords(), 0);

  // Removed so that the check below can tell that the downloaded manifest was not written here.
  fs::remove(folder_ / "ver0500w.xml");
  std::ofstream(root_ / "download.xml") << Manifest(kStandard);
  ComponentImageHolder* holder = NewHolder();
  ASSERT_TRUE(
      ops()->ReadComponentFile(mgr_, platform::EnginePath((root_ / "download.xml").c_str()).c_str(), holder));
  ComponentManager::OnManifestDownloaded(mgr_, g_taken, holder);
  FreeHolder(holder);
  EXPECT_TRUE(fs::exists(manifests / "ver0500w.xml"));
  EXPECT_FALSE(fs::exists(folder_ / "ver0500w.xml"));
  EXPECT_EQ(g_componentCalls, (std::vector<Call>{{1, "render.sw.32"}, {1, "(null)"}}));
  EXPECT_STREQ(mgr_->Record(0)->version, "5.0.1.3749") << "the newest library of the component folder";
  EXPECT_TRUE(LockFree());

  // A second manager finds the installed manifest and checks its age there.
  fs::last_write_time(manifests / "ver0500w.xml", fs::file_time_type::clock::now() - std::chrono::hours(48));
  g_hookCalls.clear();
  g_componentCalls.clear();
  // The hooks decline from here on, so the refresh of the stale manifest ends at once and the
  // request is answered from the records already loaded.
  g_hooksTake = false;
  ComponentManager* m = NewManager();
  m->hooks = ApartHooks();
  m->Ops()->RequestComponent(m, "render", Callback(), nullptr);
  EXPECT_EQ(g_componentCalls, (std::vector<Call>{{1, "render.sw.32"}, {1, "(null)"}}));
  EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"manifest []  new nocallback"})) << "the stale manifest";
  EXPECT_FALSE(fs::exists(manifests / "kmr.tmp"));
  EXPECT_FALSE(fs::exists(folder_ / "kmr.tmp"));
  m->vtbl->Release(m);
}

TEST_F(ComponentTest, SavingStepsToAFreeName) {
  ComponentImageHolder* holder = NewHolder();
  std::ofstream(root_ / "image.bin") << "image bytes";
  ASSERT_TRUE(
      ops()->ReadComponentFile(mgr_, platform::EnginePath((root_ / "image.bin").c_str()).c_str(), holder));
  struct Case {
    std::vector<const char*> blocked;  // folders in the way
    const char* name;
    const char* saved;  // null: nothing saved
  };
  // When a name cannot be written, a letter goes before the extension: comp.dll, compa.dll,
  // compb.dll and so on. A name without an extension gets ".dll" at the first step. The attempts
  // end with "i", so the plain name and nine letters, ten blocked names, leave nothing saved.
  const Case cases[] = {
      {{}, "comp.dll", "comp.dll"},
      {{"comp.dll"}, "comp.dll", "compa.dll"},
      {{"comp.dll", "compa.dll", "compb.dll"}, "comp.dll", "compc.dll"},
      {{"comp"}, "comp", "compa.dll"},
      {{"comp.dll", "compa.dll", "compb.dll", "compc.dll", "compd.dll", "compe.dll", "compf.dll", "compg.dll",
        "comph.dll", "compi.dll"},
       "comp.dll",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked.size());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // A folder of the same name cannot be opened as a file for writing, whatever rights the test
    // runs with, which makes it a dependable obstacle.
    for (const char* b : c.blocked) fs::create_directories(folder_ / b);
    FILENAME name;
    std::strcpy(name, platform::EnginePath((folder_ / c.name).c_str()).c_str());
    // The name is changed in place to the path that was really used, so it has to be a full
    // FILENAME buffer and not constant text.
    BOOL saved = ops()->SaveComponentFile(mgr_, nullptr, holder, name);
    EXPECT_EQ(saved, c.saved != nullptr);
    if (c.saved) {
      EXPECT_EQ(std::string(name), platform::EnginePath((folder_ / c.saved).c_str()));
      std::ifstream in(folder_ / c.saved);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The saved file holds just the image's bytes; the count word in front of them is not
      // written.
      EXPECT_EQ(text, "image bytes");
    }
  }
  // A count beyond the image's block writes nothing.
  fs::remove_all(folder_);
  fs::create_directories(folder_);
  // "image bytes" is 11 bytes long, so 12 reaches past the end of the block. FreeHolder still
  // works afterwards because it goes by the block's header and not by this count.
  holder->image.get()[0] = 12;  // one byte more than the block holds after the count
  FILENAME name;
  std::strcpy(name, platform::EnginePath((folder_ / "comp.dll").c_str()).c_str());
  EXPECT_FALSE(ops()->SaveComponentFile(mgr_, nullptr, holder, name));
  EXPECT_FALSE(fs::exists(folder_ / "comp.dll"));
  EXPECT_FALSE(ops()->ReadComponentFile(mgr_, "Z:\\no\\such\\file", holder));
  FreeHolder(holder);
}

TEST_F(ComponentTest, ReleaseUnloadsEverythingAndFreesTheLock) {
  InstallStandard();
  ComponentManager* m = NewManager();
  m->Ops()->RequestComponent(m, "render.sw.32", Callback(), nullptr);
  ComponentManager* other = NewManager();
  ASSERT_TRUE(other->Ops()->AcquireLock(other));
  m->Ops()->RequestComponent(m, "render", Callback(), nullptr);  // waits
  other->Ops()->ReleaseLock(other);
  // The lock is taken directly and no task is run, so the waiting request stays pending. The
  // manager now has a loaded library, a pending request, its task and the lock all at once, and
  // the release must deal with each of them.
  ASSERT_TRUE(m->Ops()->AcquireLock(m));
  EXPECT_NE(m->pending.get(), nullptr);
  m->vtbl->Release(m);
  EXPECT_EQ(RunTasks(), 0);  // its task went with it
  EXPECT_TRUE(LockFree());
  other->vtbl->Release(other);
}

// The stream's binding callback accepts every component and completes the
// stream on the last call: its request goes on with the pool when all were
// bound, and fails otherwise; either way the binding's reference goes.
TEST_F(ComponentTest, ComponentBindCallbackCompletesTheStream) {
  InstallStandard();
  Pool* pool = host_.mm()->vtbl->NewPool(host_.mm());
  // One preload record serves both rounds, so its flags are set anew in each and it is freed after
  // the loop.
  auto* request = static_cast<oftPreloadRec*>(platform::LowAlloc(sizeof(oftPreloadRec)));
  struct Case {
    const char* list;
    bool bound;
  };
  for (const Case& c : {Case{"render.sw.32\nrender", true}, Case{"render.sw.32\nrender.hw", false}}) {
    SCOPED_TRACE(c.list);
    spClass* cls = InetStreamClass();
    auto* stream = static_cast<InetStream*>(cls->vtbl->New(cls, pool));
    stream->inreq = InetStreamState::Create(stream);
    stream->preloadReq = request;
    request->flags = frqDone | frqSucceeded;
    stream->pull = TRUE;
    stream->state = kInetStateBinding;
    // A new stream has one reference and this makes two. The final callback drops the binding's
    // one, so the count of 1 checked after the request is the test's own, released at the end of
    // the round.
    stream->vtbl->AddRef(stream);  // the binding's reference
    ops()->RequestComponent(mgr_, c.list, ComponentBindCallbackHandle(), stream);
    EXPECT_EQ(BlockHeader(stream)->refCount, 1);
    EXPECT_TRUE(stream->depsResolved);
    // The dependencies count as resolved in both rounds, but only the bound stream moves on to
    // reading. With "render.hw" missing, the final call reports failure and the state stays at
    // binding, although the first component was accepted.
    EXPECT_EQ(stream->state, c.bound ? kInetStateReading : kInetStateBinding);
    EXPECT_NE(ops()->GetComponent(mgr_, "render.sw.32"), nullptr) << "accepted";
    InetStreamState::Free(stream->inreq, nullptr);
    // Cleared so that releasing the stream does not find the state that was just freed.
    stream->inreq = nullptr;
    stream->vtbl->Release(stream);
  }
  platform::LowFree(request);
}

}  // namespace
