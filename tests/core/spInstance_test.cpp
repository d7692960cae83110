// The host instance: start-up order, failure, shut-down order, the
// system-information record and the processor checks.
#include "core/kernel/spInstance.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spCpuFeatures.h"
#include "core/math/SimdRoutines.h"
#include "core/math/fxRoutines.h"
#include "engine/EngineConfiguration.h"
#include "platform/win/SystemInfo.h"
#include "support/TestHost.h"

namespace {

// Drives the host through start-up, failure and shut-down with counterfeit services and
// processors, then checks what it did. The doubles append "create N" and "release N" lines to this
// log, N being the service index, so the order of the host's calls can be compared as plain text.
// The log, the two failure indices and the installed fake system are globals that outlive a test,
// so the fixture resets them around each one.
std::vector<std::string> g_log;

// A service double that logs its creation and release.
struct LoggingService {
  // Must stay the first field: the host holds the double as a piCom, and the functions below cast
  // that pointer straight back to LoggingService.
  ptr32<const piComMethods> vtbl;
  UINT32 refCount;
  INT32 index;
};

UINT32 LoggingAddRef(piCom* self) { return ++reinterpret_cast<LoggingService*>(self)->refCount; }
UINT32 LoggingRelease(piCom* self) {
  LoggingService* s = reinterpret_cast<LoggingService*>(self);
  // Only the last reference logs and frees, so a release the host forgets shows up as a missing
  // line. The line is built before LowFree because it reads the index from the block.
  if (--s->refCount) return s->refCount;
  g_log.push_back("release " + std::to_string(s->index));
  platform::LowFree(s);
  return 0;
}
HRESULT LoggingQuery(piCom* self, const GUID* iid, void** out) {
  return QueryUnknownOnly(self, iid, out, LoggingAddRef);
}
const piComMethods* LoggingMethods() {
  static const piComMethods* t = MakeStaticTable(piComMethods{LoggingQuery, LoggingAddRef, LoggingRelease});
  return t;
}

// Returns the double with one reference, which passes to the host's service table. No constructor
// runs on the block, so the three fields are set by hand. It comes from LowAlloc because the host
// must be able to hold its address in 32 bits.
LoggingService* MakeLogging(INT32 index) {
  LoggingService* s = static_cast<LoggingService*>(platform::LowAlloc(sizeof(LoggingService)));
  s->vtbl = LoggingMethods();
  s->refCount = 1;
  s->index = index;
  g_log.push_back("create " + std::to_string(index));
  return s;
}

INT32 g_failAt = -1;   // index whose factory answers -1
INT32 g_raiseAt = -1;  // index whose factory raises error 4

// A factory receives no index, so the index is baked in as a template argument and each table
// entry gets a function of its own.
template <INT32 I>
INT32 MakeDouble(spInstance*, void** out) {
  // Both failures come before MakeLogging, so the failing index leaves no "create" line and
  // nothing to release.
  if (I == g_failAt) return -1;
  if (I == g_raiseAt) exThrow(exErrInvalidParam, exNoWhere);
  *out = MakeLogging(I);
  return 0;
}

template <size_t... I>
spFactoryTable DoublesFor(std::index_sequence<I...>) {
  // Value-initialised, so an entry outside the index sequence stays null.
  spFactoryTable t{};
  ((t.factory[I] = &MakeDouble<static_cast<INT32>(I)>), ...);
  return t;
}

// The authoring table's memory services with a logging double in every
// entry that the authoring configuration fills with a built-in service.
bool ApplicationOrNever(INT32 i) {
  // The first four are set by the application after start-up; spSvcNETUDP and spSvcCACHE stay
  // empty throughout. The authoring table must have no factory for these six, which the test on
  // the real table checks.
  return i == spSvcOSWIN || i == spSvcOSSUP || i == spSvcVIDEO || i == spSvcSTDFILE || i == spSvcNETUDP ||
         i == spSvcCACHE;
}

spFactoryTable AuthoringWithDoubles() {
  spFactoryTable table = AuthoringFactoryTable();
  spFactoryTable doubles = DoublesFor(std::make_index_sequence<spSvcUSERFIRST>{});
  // Starts at spSvcTASK, so the entries below it keep their real factories and the host under test
  // runs on its real memory services.
  for (INT32 i = spSvcTASK; i < spSvcUSERFIRST; ++i)
    table.factory[i] = ApplicationOrNever(i) ? nullptr : doubles.factory[i];
  return table;
}

class Host : public testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_failAt = g_raiseAt = -1;
  }
  // The fakes are locals of the tests, so the platform layer must not keep a pointer to one into
  // the next test.
  void TearDown() override { platform::SetFakeSystem(nullptr); }
};

TEST_F(Host, StartsInOrderAndReleasesInReverse) {
  spInstance* host = spInstance::Create();
  ASSERT_TRUE(host->Init(AuthoringWithDoubles()));
  EXPECT_EQ(host->numServices, 30);
  // The application supplies its own four services after start-up.
  for (INT32 i : {spSvcOSWIN, spSvcOSSUP, spSvcVIDEO, spSvcSTDFILE}) host->SetService(i, MakeLogging(i));

  std::vector<std::string> created, released;
  // "create " is 7 characters long and "release " is 8, hence substr(7) here and substr(8) below:
  // "create 12" gives "12".
  for (const std::string& line : g_log)
    if (line.rfind("create", 0) == 0) created.push_back(line.substr(7));
  std::vector<std::string> builtIns;
  for (INT32 i = spSvcTASK; i < spSvcUSERFIRST; ++i)
    if (!ApplicationOrNever(i)) builtIns.push_back(std::to_string(i));
  // The application's services come last in creation order, since they are set only after Init has
  // returned.
  for (INT32 i : {4, 5, 17, 19}) builtIns.push_back(std::to_string(i));
  EXPECT_EQ(created, builtIns);
  EXPECT_EQ(host->GetService(spSvcNETUDP), nullptr);
  EXPECT_EQ(host->GetCache(), nullptr);

  g_log.clear();
  host->vtbl->Release(host);
  for (const std::string& line : g_log) released.push_back(line.substr(8));
  std::vector<std::string> expected;
  // Release goes by descending index, not by reversed creation: 5 and 4 were made last, yet they
  // go between 6 and 3.
  for (INT32 i = spSvcUSERFIRST - 1; i >= spSvcTASK; --i)
    if (i != spSvcNETUDP && i != spSvcCACHE) expected.push_back(std::to_string(i));
  EXPECT_EQ(released, expected);
}

TEST_F(Host, AuthoringTableFillsEveryEntryItHasAFactoryFor) {
  const spFactoryTable& table = AuthoringFactoryTable();
  spInstance* host = spInstance::Create();
  ASSERT_TRUE(host->Init(table));
  for (INT32 i = 0; i < spSvcMAX; ++i) {
    // The index test comes first so that the factory table is not read at spSvcUSERFIRST or
    // beyond; those entries must be empty after start-up.
    bool made = i < spSvcUSERFIRST && table.factory[i] != nullptr;
    EXPECT_EQ(host->GetService(i) != nullptr, made) << i;
    if (ApplicationOrNever(i)) {
      EXPECT_EQ(table.factory[i], nullptr) << i;
    }
  }
  host->vtbl->Release(host);
}

TEST_F(Host, FailedStartUpKeepsEarlierServicesAndReleasesThemAll) {
  // A factory that returns -1 and one that raises must have the same outcome. Index 10 fails, so 3
  // and 6 to 9 exist by then; 4 and 5 have no factory.
  for (bool raise : {false, true}) {
    g_log.clear();
    (raise ? g_raiseAt : g_failAt) = 10;
    spInstance* host = spInstance::Create();
    EXPECT_FALSE(host->Init(AuthoringWithDoubles()));
    g_failAt = g_raiseAt = -1;
    std::vector<std::string> created = g_log;
    EXPECT_EQ(created,
              (std::vector<std::string>{"create 3", "create 6", "create 7", "create 8", "create 9"}));
    EXPECT_EQ(host->GetExSys()->depth, -1);  // no frame left pushed
    EXPECT_NE(host->GetMmSys(), nullptr);
    g_log.clear();
    // A host whose Init failed must still be released, and that is what frees the services it had
    // made.
    host->vtbl->Release(host);
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"release 9", "release 8", "release 7", "release 6", "release 3"}));
  }
}

TEST_F(Host, SystemInformationAndVersionText) {
  TestHost t;
  spInstance* h = t.host();
  spSysInfo* info = h->GetSysInfo();
  EXPECT_EQ(info->size, 32);
  EXPECT_EQ(info->majorVersion, 5);
  EXPECT_EQ(info->minorVersion, 0);
  EXPECT_EQ(info->step, 1);
  EXPECT_EQ(info->build, 3749);
  EXPECT_EQ(info->processorType, spProcIntel);
  char buf[16] = "untouched";
  // A length of 0 must write nothing, not even a terminator. A length of 4 leaves room for three
  // characters and the zero, so "5.0.1.3749" is cut to "5.0".
  h->vtbl->GetAppVersion(h, buf, 0);
  EXPECT_STREQ(buf, "untouched");
  h->vtbl->GetAppVersion(h, buf, 4);
  EXPECT_STREQ(buf, "5.0");
  h->vtbl->GetAppVersion(h, buf, sizeof buf);
  EXPECT_STREQ(buf, "5.0.1.3749");
  EXPECT_EQ(h->vtbl->GetVersion(h), 0);
  EXPECT_EQ(h->vtbl->GetAppType(h), appUndefined);
  EXPECT_EQ(h->vtbl->GetPool(h), h->pool.get());
  EXPECT_NE(h->pool.get(), nullptr);
  void* out = nullptr;
  EXPECT_EQ(h->vtbl->QueryInterface(h, &IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, h);
  // Gives back the reference that the successful QueryInterface added; the TestHost still holds
  // its own.
  h->vtbl->Release(h);
  GUID other = IID_IUnknown;
  other.Data1 = 1;
  EXPECT_EQ(h->vtbl->QueryInterface(h, &other, &out), E_NOINTERFACE);
  // out still held h from the query above, so this proves that a refused query clears it.
  EXPECT_EQ(out, nullptr);
}

TEST_F(Host, ProcessorChecks) {
  // Row order matters. "EMMS fails" makes the kernel remember the failure, so the last row gets
  // only the Pentium level although its EMMS works and its data otherwise equals "Pentium MMX".
  // That row must therefore run before the failing one.
  struct Case {
    const char* what;
    platform::FakeSystem sys;
    bool starts;
    INT32 level;
  } cases[] = {
      {"486", {486, "GenuineIntel", 1, 0x500, 1u << 23, true, 2, 5, 0}, false, 0},
      {"non-Intel 586", {586, "AuthenticAMD", 1, 0x600, 1u << 23, true, 2, 5, 0}, true, spProcLevelUnknown},
      {"Pentium MMX", {586, "GenuineIntel", 1, 0x543, 1u << 23, true, 2, 5, 0}, true, spProcLevelMMX},
      {"Pentium", {586, "GenuineIntel", 1, 0x520, 0, true, 2, 5, 0}, true, spProcLevelPentium},
      {"no highest leaf 1", {586, "GenuineIntel", 0, 0x600, 0, true, 2, 5, 0}, true, spProcLevelUnknown},
      {"Pentium II", {586, "GenuineIntel", 2, 0x633, 1u << 23, true, 2, 5, 0}, true, spProcLevelPII},
      {"EMMS fails", {586, "GenuineIntel", 1, 0x543, 1u << 23, false, 2, 5, 0}, true, spProcLevelPentium},
      {"EMMS failure is remembered",
       {586, "GenuineIntel", 1, 0x543, 1u << 23, true, 2, 5, 0},
       true,
       spProcLevelPentium},
  };
  spForgetEmmsFailure();  // an earlier round of the test left the failure remembered
  for (const Case& c : cases) {
    platform::SetFakeSystem(&c.sys);
    spInstance* host = spInstance::Create();
    EXPECT_EQ(host->Init(MemoryFactoryTable()), c.starts ? TRUE : FALSE) << c.what;
    if (c.starts) {
      EXPECT_EQ(host->GetSysInfo()->processorLevel, c.level) << c.what;
    }
    host->vtbl->Release(host);
  }
}

// The feature word over fake processors (leaves 0 and 1), and the routine
// table each word installs.
TEST_F(Host, CpuFeatureWords) {
  // The MMX, SSE and SSE2 bits of EDX in CPUID leaf 1.
  constexpr uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26;
  struct Case {
    const char* what;
    platform::FakeSystem sys;
    // Comparing the rows, MMX adds 0x100, SSE 0x200 and SSE2 0x400, while the low bits are 2 for
    // family 5, 3 for family 6 and 0 for family 15. So family 6 with MMX and SSE gives 0x303.
    // Another vendor, or a highest leaf of 0, gives 0 whatever the feature bits say.
    INT32 word;
    decltype(fxRoutineTable::fill) fill;
    bool sse;
  } cases[] = {
      {"family 6, MMX SSE SSE2",
       {586, "GenuineIntel", 2, 0x6F2, kMmx | kSse | kSse2, true, 2, 5, 0},
       0x703,
       Sse2Fill,
       true},
      {"family 6, MMX SSE",
       {586, "GenuineIntel", 2, 0x673, kMmx | kSse, true, 2, 5, 0},
       0x303,
       MmxFill,
       true},
      {"family 5 MMX", {586, "GenuineIntel", 1, 0x543, kMmx, true, 2, 5, 0}, 0x102, MmxFill, false},
      {"family 5", {586, "GenuineIntel", 1, 0x520, 0, true, 2, 5, 0}, 0x002, PlainFill, false},
      {"family 15 keeps its bits",
       {586, "GenuineIntel", 2, 0xF29, kMmx | kSse | kSse2, true, 2, 5, 0},
       0x700,
       Sse2Fill,
       true},
      {"another vendor",
       {586, "AuthenticAMD", 1, 0x6A0, kMmx | kSse | kSse2, true, 2, 5, 0},
       0,
       PlainFill,
       false},
      {"highest leaf 0",
       {586, "GenuineIntel", 0, 0x6F2, kMmx | kSse | kSse2, true, 2, 5, 0},
       0,
       PlainFill,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::SetFakeSystem(&c.sys);
    const INT32 word = ProbeCpuFeatures();
    EXPECT_EQ(word, c.word);
    InstallSimdRoutines(word);
    EXPECT_EQ(fxRoutines.fill, c.fill);
    // The dot product depends on SSE alone, while fill needs SSE2 to go beyond MMX; 0x303
    // therefore pairs MmxFill with SseDot.
    EXPECT_EQ(fxRoutines.dot, c.sse ? SseDot : fxVect3Dot);
  }
  // fxRoutines is shared by the whole program, so the test ends on the plain routines whichever
  // row came last.
  InstallSimdRoutines(0);
}

// Versions newer than the known ones fall into the newest kind of their platform: NT 5.1 counts as
// spOSWin2000 and Windows 5.0 as spOSWin98. Platform id 0 is unknown whatever its version.
TEST_F(Host, OperatingSystemKinds) {
  struct Case {
    uint32_t platformId, major, minor;
    INT32 os;
  } cases[] = {
      {VER_PLATFORM_WIN32_WINDOWS, 4, 0, spOSWin95},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 10, spOSWin98},
      {VER_PLATFORM_WIN32_WINDOWS, 5, 0, spOSWin98},
      {VER_PLATFORM_WIN32_NT, 3, 51, spOSWinNT3},
      {VER_PLATFORM_WIN32_NT, 4, 0, spOSWinNT4},
      {VER_PLATFORM_WIN32_NT, 5, 1, spOSWin2000},
      {0, 5, 0, spOSUnknown},
  };
  for (const Case& c : cases) {
    // Set before the TestHost is built, because start-up fills the system record. Declared ahead
    // of it too, so the fake outlives the host.
    platform::FakeSystem sys{586, "GenuineIntel", 1, 0x600, 0, true, c.platformId, c.major, c.minor};
    platform::SetFakeSystem(&sys);
    TestHost t;
    spInstance* h = t.host();
    EXPECT_EQ(h->GetSysInfo()->os, c.os) << c.platformId << " " << c.major << "." << c.minor;
  }
}

// Engine structures keep pointers in 32-bit fields, so blocks, method tables and services must lie
// at low addresses in a 64-bit process as well.
TEST_F(Host, EngineAddressesAreLow) {
  TestHost t;
  spInstance* h = t.host();
  std::vector<const void*> addresses = {h,
                                        h->services.get(),
                                        h->vtbl.get(),
                                        h->GetSysInfo(),
                                        h->GetMmLow(),
                                        h->GetExSys(),
                                        h->GetMmSys(),
                                        h->pool.get(),
                                        h->GetExSys()->vtbl.get(),
                                        h->GetExSys()->frames.get()};
  // Adds the services start-up made; empty entries are skipped, as the loop below rejects null.
  for (INT32 i = 0; i < spSvcUSERFIRST; ++i)
    if (h->GetService(i)) addresses.push_back(h->GetService(i));
  for (const void* p : addresses) {
    EXPECT_NE(p, nullptr);
    EXPECT_LT(reinterpret_cast<uintptr_t>(p), uintptr_t(0x7FFF8000)) << p;
  }
}

}  // namespace
