// The settings store behind the registry calls: keys and values, the file
// it keeps in a folder of the test's own, atomic rewrites and concurrent
// writers.
#include "platform/win/Registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/MachineSeams.h"

namespace fs = std::filesystem;

namespace {

// Runs Windows-style registry calls against a store backed by one text file, checking both what
// the calls return and what the file holds. The fixture points the store at a fresh folder before
// each test, and its helpers create keys and pass values through the same public calls, so most
// tests never touch the file. Others write the file first or read it afterwards. The chosen
// folder, the refused key and the environment belong to the whole process, so a test that changes
// one of them must put it back before the next test runs.
class Registry : public testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test runs apart. The folder is only named here, not made, because
    // some tests check that reading leaves it absent and that the store makes it with private
    // permissions.
    folder_ = fs::temp_directory_path() / ("kemra-registry-" + std::to_string(std::random_device{}())) /
              "config" / "kemra";
    platform::SetSettingsFolder(folder_.c_str());
  }
  void TearDown() override {
    // The store is turned away from the folder before the folder is deleted.
    platform::SetSettingsFolder(nullptr);
    // Two levels up from "config/kemra" is the randomly numbered folder, so everything SetUp named
    // goes with it.
    fs::remove_all(folder_.parent_path().parent_path());
  }

  // Opens the key if it already exists; disposition tells which happened. A failed call is
  // reported but does not stop the test, and the caller then goes on with whatever handle was
  // left, initially 0. Being static, it can be called from the writer threads' lambda, which does
  // not capture the fixture.
  static HKEY Create(const char* path, uint32_t* disposition = nullptr) {
    HKEY key = 0;
    EXPECT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition),
        ERROR_SUCCESS);
    return key;
  }
  // The size includes the terminating zero, which GetText relies on when it checks and strips the
  // last byte.
  static void SetText(HKEY key, const char* name, const std::string& text) {
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                             static_cast<uint32_t>(text.size() + 1)),
              ERROR_SUCCESS);
  }
  static void SetNumber(HKEY key, const char* name, uint32_t n) {
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&n), 4),
              ERROR_SUCCESS);
  }
  // The text value, or "<missing>".
  static std::string GetText(HKEY key, const char* name) {
    char buffer[512];
    uint32_t type = 0, size = sizeof buffer;
    // Every failure reads as "<missing>", not just an absent name: a closed handle would too, and
    // so would a text that does not fit the buffer with its terminator.
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(buffer), &size) !=
        ERROR_SUCCESS)
      return "<missing>";
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(buffer[size - 1], 0);
    // The size counts the terminator: "first" comes back as 6 bytes and gives 5 characters, and an
    // empty text as 1 byte and gives none.
    return std::string(buffer, size - 1);
  }
  static uint32_t GetNumber(HKEY key, const char* name) {
    uint32_t n = 0, type = 0, size = 4;
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(&n), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    return n;
  }
  // Gives an empty string when the file does not exist, so a search in it simply finds nothing.
  std::string FileText() const {
    std::ifstream f(folder_ / "settings.reg");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  fs::path folder_;
};

TEST_F(Registry, ValuesAreSetReadAndOverwritten) {
  EXPECT_EQ(platform::SettingsFilePath(), (folder_ / "settings.reg").string());
  HKEY key = Create("Software\\Kemra Entertainment\\Test");
  SetText(key, "Name", "first");
  SetNumber(key, "Count", 7);
  // A null name and an empty one mean the same unnamed value: it is set through null here and read
  // back through "" below.
  SetText(key, nullptr, "unnamed");
  EXPECT_EQ(GetText(key, "Name"), "first");
  EXPECT_EQ(GetText(key, "NAME"), "first");  // names compare without case
  EXPECT_EQ(GetNumber(key, "Count"), 7u);
  EXPECT_EQ(GetText(key, ""), "unnamed");

  // Written under another case, this must replace "Name" rather than add a second value beside it.
  SetText(key, "name", "second");
  SetNumber(key, "Count", 0xFFFFFFFFu);
  EXPECT_EQ(GetText(key, "Name"), "second");
  EXPECT_EQ(GetNumber(key, "Count"), 0xFFFFFFFFu);
  EXPECT_EQ(GetText(key, "Missing"), "<missing>");
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, KeysOpenOnlyWhenTheyExist) {
  HKEY key = 0;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nowhere", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::exists(folder_));  // reading creates nothing

  uint32_t disposition = 0;
  HKEY created = Create("Software\\A\\B", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // The same path in lower case finds the key made above, so nothing new is created.
  RegCloseKey(Create("software\\a\\b", &disposition));
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  HKEY parent = 0, child = 0;
  // This key was never asked for by itself; it came into being as the parent of "Software\\A\\B".
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\A", 0, KEY_READ, &parent), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExA(parent, "b", 0, KEY_READ, &child), ERROR_SUCCESS);
  // Written through one handle and read through another, so handles must refer to the shared key
  // and not to a copy taken when they were opened.
  SetNumber(created, "N", 5);
  EXPECT_EQ(GetNumber(child, "N"), 5u);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

  for (HKEY k : {created, parent, child}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExA(child, "N", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
  // A predefined root closes with success although it was never opened.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(Registry, SizesTypesAndSmallBuffers) {
  HKEY key = Create("Software\\Sizes");
  SetText(key, "Text", "abcdef");
  uint32_t type = 0, size = 0;
  // Without a buffer the call reports just the type and the size needed.
  EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 7u);  // with the terminator
  char small[4];
  // The size goes in as the room available and comes out as the room needed, so it must be set
  // again before each read. Here 4 goes in and 7 comes out.
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, reinterpret_cast<uint8_t*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);

  const uint8_t two[2] = {1, 2};
  EXPECT_EQ(RegSetValueExA(key, "Bad", 0, REG_DWORD, two, 2), ERROR_INVALID_PARAMETER);
  const uint8_t blob[3] = {0, 0xFF, 0x7F};
  EXPECT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, 3), ERROR_SUCCESS);
  uint8_t back[3] = {};
  size = 3;
  EXPECT_EQ(RegQueryValueExA(key, "Blob", nullptr, &type, back, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(blob, blob + 3));
  RegCloseKey(key);
}

// Texts that meet the file's own syntax come back unchanged after the store
// is read again from its file.
TEST_F(Registry, AwkwardTextsSurviveTheFile) {
  // Each text meets one part of the line format: the separator, a key line, the escape sign, line
  // ends, trailing blanks, bytes outside ASCII, and no text at all.
  const std::vector<std::string> texts = {"a=b",       "[section]",    "100%", "two\nlines\r\n",
                                          "tab\tend ", "\xE8\xA8\xAD", ""};
  // Names are texts too: one that begins like a comment line or a key line.
  const std::vector<std::string> names = {";x", ";", "[k]", " ;a", "%3b", "a;b"};
  HKEY key = Create("Software\\Odd [name]=x");
  for (size_t i = 0; i < texts.size(); ++i) SetText(key, ("v=" + std::to_string(i)).c_str(), texts[i]);
  for (const std::string& name : names) SetText(key, name.c_str(), "named " + name);
  RegCloseKey(key);

  platform::SetSettingsFolder(nullptr);
  platform::SetSettingsFolder(folder_.c_str());
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\odd [NAME]=X", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(GetText(key, ("v=" + std::to_string(i)).c_str()), texts[i]);
  for (const std::string& name : names) EXPECT_EQ(GetText(key, name.c_str()), "named " + name);
  RegCloseKey(key);
}

// A settings folder another user could have planted or could change is
// neither read nor written: the planted file's value never comes back.
TEST_F(Registry, FoldersOthersControlAreRefused) {
  const fs::path top = folder_.parent_path().parent_path();
  struct Case {
    const char* what;
    fs::path folder;  // the settings folder named
    // Runs once the folder is private and holds a valid file, so the one change it makes is what
    // must cause the refusal.
    std::function<void()> plant;
    bool rootOnly;  // only root can hand a folder to another user
  };
  const Case cases[] = {
      {"writable by all", folder_, [&] { fs::permissions(folder_, fs::perms::all); }, false},
      {"a folder above writable by all, not sticky", folder_,
       [&] { fs::permissions(folder_.parent_path(), fs::perms::all); }, false},
      {"a link to the user's own folder", top / "link",
       [&] { fs::create_directory_symlink(folder_, top / "link"); }, false},
      {"owned by another user", folder_, [&] { ASSERT_EQ(chown(folder_.c_str(), 65534, 65534), 0); }, true},
  };
  for (const Case& c : cases) {
    if (c.rootOnly && getuid() != 0) continue;
    SCOPED_TRACE(c.what);
    // Clears the permissions, links and owner left by the previous case.
    fs::remove_all(top);
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::owner_all);
    std::ofstream(folder_ / "settings.reg") << "[HKEY_CURRENT_USER\\Software\\Planted]\nKey=sz:planted\n";
    // A failed ASSERT inside a plant leaves just that lambda; the checks below still run.
    c.plant();
    platform::SetSettingsFolder(c.folder.c_str());
    HKEY key = 0;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Planted", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Mine", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
  }
  platform::SetSettingsFolder(folder_.c_str());
}

// Without HOME the store lives in the user's own folder in /tmp, not in a
// /tmp/.config that any user could have made first.
TEST_F(Registry, WithoutHomeTheUsersOwnFolder) {
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  std::string config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
  // Must follow the unsetenv calls, as the default path is expected to reflect the environment
  // without both variables.
  platform::SetSettingsFolder(nullptr);
  EXPECT_EQ(platform::SettingsFilePath(),
            "/tmp/kemra-" + std::to_string(getuid()) + "/.config/kemra/settings.reg");
  // Later tests in this process share the environment. A variable that was unset or empty before
  // stays unset.
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
  if (!config.empty()) setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  platform::SetSettingsFolder(folder_.c_str());
}

TEST_F(Registry, FileIsReadableTextInAPrivateFolder) {
  HKEY key = Create("Software\\Kemra Entertainment\\Scrambler");
  SetText(key, "Key", "some text");
  SetNumber(key, "HeaderValue", 0x1234ABCDu);
  RegCloseKey(key);
  const std::string text = FileText();
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Kemra Entertainment\\Scrambler]\n"), std::string::npos);
  EXPECT_NE(text.find("Key=sz:some text\n"), std::string::npos);
  EXPECT_NE(text.find("HeaderValue=dword:1234abcd\n"), std::string::npos);

  for (const fs::path& p : {folder_, folder_.parent_path()})
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_all) << p;
  // Counted because the loop alone would also pass on an empty folder.
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(folder_)) {
    EXPECT_EQ(e.path().filename(), "settings.reg");  // no temporary file left behind
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST_F(Registry, HandWrittenFileWithFaultyLines) {
  fs::create_directories(folder_);
  // The temporary stream closes at the end of this statement, so the whole text is in the file
  // before the key is opened. Faulty lines stand between good ones to show that each is dropped
  // alone, and both line endings are mixed.
  std::ofstream(folder_ / "settings.reg") << "; comment\r\n"
                                             "Orphan=sz:no key above\n"
                                             "[HKEY_CURRENT_USER\\Software\\Hand]\r\n"
                                             "Good=sz:yes\r\n"
                                             "NoType=plain\n"
                                             "BadHex=dword:xyz\n"
                                             "BadEscape=sz:%zz\n"
                                             "Number=dword:10\n"
                                             "[broken\n";
  HKEY key = 0;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Hand", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(GetText(key, "Good"), "yes");
  // The digits after "dword:" are hexadecimal, so 10 reads as 16.
  EXPECT_EQ(GetNumber(key, "Number"), 16u);
  // "Orphan" stands before the first key line, and must not be attached to the key that follows
  // it.
  for (const char* name : {"Orphan", "NoType", "BadHex", "BadEscape"})
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND) << name;
  RegCloseKey(key);
}

// The letter between the numbers keeps names distinct: thread 1, value 12 gives "t1v12", while
// thread 11, value 2 gives "t11v2".
std::string ValueName(int thread, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "t%dv%d", thread, i);
  return name;
}

// Every read-change-write cycle holds the store, so no thread's value is
// lost to another's rewrite.
TEST_F(Registry, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 8, kValues = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // All threads race to create the same key, so one makes it and the others must find it.
      HKEY key = Create("Software\\Busy");
      for (int i = 0; i < kValues; ++i) SetNumber(key, ValueName(t, i).c_str(), i);
      RegCloseKey(key);
    });
  for (std::thread& t : threads) t.join();
  HKEY key = Create("Software\\Busy");
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kValues; ++i)
      EXPECT_EQ(GetNumber(key, ValueName(t, i).c_str()), static_cast<uint32_t>(i));
  RegCloseKey(key);
}

}  // namespace

TEST_F(Registry, RefusedKeyAndThoseBelowItAreNotCreated) {
  platform::RefuseSettingsKey("HKEY_CLASSES_ROOT\\Kemra.Model");
  struct Case {
    const char* path;
    int32_t result;
  };
  // Refusal ignores case and covers whole path components, so "KEMRA.MODEL\\DefaultIcon" is
  // refused as a child, while "Kemra.ModelX" merely shares the leading letters.
  const Case cases[] = {
      {"Kemra.Model", ERROR_ACCESS_DENIED},
      {"KEMRA.MODEL\\DefaultIcon", ERROR_ACCESS_DENIED},
      {"Kemra.ModelX", ERROR_SUCCESS},  // a longer name is another key
      {".mdl", ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HKEY key = 0;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, c.path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              c.result);
    if (c.result == ERROR_SUCCESS) EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
  HKEY key = 0;
  // The denied attempts must leave no trace: the key is reported as not found, not as denied.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Kemra.Model", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // Lifts the refusal, which TearDown does not do. The checks before it are all EXPECTs, so a
  // failure there cannot skip this line and leave the key refused for later tests.
  platform::RefuseSettingsKey(nullptr);
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CLASSES_ROOT, "Kemra.Model", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  RegCloseKey(key);
}
