// Break marks and the machine's stops: SetOpcode of the break opcode over a
// proved instruction start marks it (the byte reads 121, the proof stands,
// the proved byte put back removes it), every other change makes the code
// stale; at a mark, or where a stepping link's fetch answers 121, the
// machine tells the link (code, offset, frame), waits on the handle it
// answers, reads the stepping word again and runs the proved instruction.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/kernel/Bytecode.h"
#include "platform/win/Threads.h"
#include "script/ScriptSvc.h"
#include "script/scDebugLink.h"
#include "script/scMachine.h"
#include "script/scOpcodes.h"
#include "script/scVerify.h"
#include "support/EngineProbes.h"
#include "support/ScriptTestClass.h"

namespace scbreakmarks_test {

// Slot 44, sum(x) = 40 + x + two(), and slot 45, two(), at these offsets:
//   0 PUSHB 40 | 2 LOAD1 | 3 ADD | 4 LOADR0 | 5 CALLI 0 0 0 45 | 10 ADD | 11 RETURNI | 12 PUSH2 | 13 RETURNI
// Slot 46, count(n): i = 0; do i += 1 while i < n; answers i:
//   14 PUSH0 | 15 STORE2 | 16 INC 2 1 | 19 LOAD2 | 20 LOAD1 | 21 IFCMPLT -5 | 24 LOAD2 | 25 RETURNI
const char* const kMarked = R"(
.class "Marked"
.super "Object"
.size 40
.methods 47
.supermethods 44
.slot 44 0
.slot 45 1
.slot 46 2
.method sum args 1 locals 0 result 1
.method two args 0 locals 0 result 1
.method count args 1 locals 1 result 1
sum:
    PUSHB 40
    LOAD1
    ADD
    LOADR0
    CALLI 0 0 0 45
    ADD
    RETURNI
two:
    PUSH2
    RETURNI
count:
    PUSH0
    STORE2
loop:
    INC 2 1
    LOAD2
    LOAD1
    IFCMPLT loop
    LOAD2
    RETURNI
)";

constexpr UINT32 kLoopStart = 16;  // INC, the loop's first instruction

struct Outcome {
  INT32 error;
  UINT32 value;
};

Outcome Call(spHandle* object, UINT32 slot, UINT32 arg) {
  UINT32 args[2] = {arg, 0};
  scCallRecord record{};
  INT32 error = RaisedCode([&] { DispatchMethod(object, args, &record, slot, nullptr); });
  return {error, record.value};
}

// A host with the class made and one object of it.
class Marked : public ScriptMachineHost {
 public:
  Marked() {
    std::string error;
    cls_ = DefineScriptClass(pool(), kMarked, &error);
    EXPECT_NE(cls_, nullptr) << error;
    object_ = New(cls_);
  }
  Bytecode* code() const { return static_cast<Bytecode*>(cls_->byteCode.get()); }
  const scCodeInfo* info() const { return ScriptClassOf(cls_)->info.get(); }
  spHandle* object() const { return object_; }
  UINT32 Get(UINT32 offset) const { return code()->vtbl->GetOpcode(code(), offset); }
  UINT32 Set(UINT32 offset, UINT32 opcode) const { return code()->vtbl->SetOpcode(code(), offset, opcode); }
  Outcome Sum(UINT32 x) const { return Call(object_, 44, x); }
  Outcome Count(UINT32 n) const { return Call(object_, 46, n); }

 private:
  spClass* cls_ = nullptr;
  spHandle* object_ = nullptr;
};

TEST(BreakMarks, TheAssembledOffsetsAreTheOnesTheTestsName) {
  Marked h;
  const std::vector<std::pair<UINT32, UINT32>> ops = {{0, opPUSHB},  {2, opLOAD1}, {5, opCALLI},   {9, 45},
                                                      {12, opPUSH2}, {16, opINC},  {21, opIFCMPLT}};
  for (auto [offset, op] : ops) EXPECT_EQ(h.Get(offset), op) << offset;
  EXPECT_EQ(h.Sum(1).value, 43u);
  EXPECT_EQ(h.Count(3).value, 3u);
}

// Each write on fresh code: what SetOpcode answers, what GetOpcode reads
// then, whether the code is stale, and what sum(1) (or count(3)) answers or
// raises when it runs next. A refused proof stops the machine.
TEST(BreakMarks, SetOpcodeMarksInstructionStartsAndMakesEveryOtherChangeStale) {
  struct Case {
    const char* what;
    UINT32 offset, opcode;
    UINT32 answered;  // SetOpcode's old byte
    bool stale;
    UINT32 slot;  // 44 sum(1), 46 count(3)
    INT32 error;
    UINT32 value;
  };
  // clang-format off
  const Case cases[] = {
      // what                                         offset opcode     answered  stale  slot error            value
      {"mark over PUSHB (2 bytes)",                     0,  kBreakOpcode, opPUSHB,  false, 44, exErrNone,        43},
      {"mark over a 1-byte instruction",                3,  kBreakOpcode, opADD,    false, 44, exErrNone,        43},
      {"mark over CALLI: the call keeps its result",    5,  kBreakOpcode, opCALLI,  false, 44, exErrNone,        43},
      {"mark over a loop's first instruction",          16, kBreakOpcode, opINC,    false, 46, exErrNone,        3},
      {"121 over PUSHB's operand: proved again",        1,  kBreakOpcode, 40,       true,  44, exErrNone,        124},
      {"121 over a branch offset: refused",             22, kBreakOpcode, 0xFF,     true,  46, exErrBadAddress,  0},
      {"another opcode at a start: proved again",       2,  opPUSH5,      opLOAD1,  true,  44, exErrNone,        47},
      {"another opcode the proof refuses",              0,  opADD,        opPUSHB,  true,  44, exErrBadAddress,  0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Marked h;
    EXPECT_EQ(h.Set(c.offset, c.opcode), c.answered);
    EXPECT_EQ(h.Get(c.offset), c.opcode & 0xFFu);
    EXPECT_EQ(h.info()->stale != FALSE, c.stale);
    const Outcome r = c.slot == 44 ? h.Sum(1) : h.Count(3);
    EXPECT_EQ(r.error, c.error);
    if (c.error == exErrNone) {
      EXPECT_EQ(r.value, c.value);
      EXPECT_FALSE(h.info()->stale);
    }
    EXPECT_EQ(h.svc()->running != FALSE, c.error == exErrNone);
  }
}

TEST(BreakMarks, TheProvedBytePutBackRemovesTheMark) {
  Marked h;
  ASSERT_EQ(h.Set(5, kBreakOpcode), static_cast<UINT32>(opCALLI));
  // A second 121 keeps the mark; the proved byte removes it.
  EXPECT_EQ(h.Set(5, kBreakOpcode), kBreakOpcode);
  EXPECT_EQ(h.Set(5, opCALLI), kBreakOpcode);
  EXPECT_EQ(h.Get(5), static_cast<UINT32>(opCALLI));
  EXPECT_FALSE(h.info()->stale);
  EXPECT_TRUE(h.info()->marks.empty());
  // Another byte over a mark is an ordinary change: the mark goes and the
  // code is proved again with the new byte.
  ASSERT_EQ(h.Set(2, kBreakOpcode), static_cast<UINT32>(opLOAD1));
  EXPECT_EQ(h.Set(2, opPUSH5), kBreakOpcode);
  EXPECT_TRUE(h.info()->stale);
  EXPECT_TRUE(h.info()->marks.empty());
  EXPECT_EQ(h.Sum(1).value, 47u);
}

TEST(BreakMarks, MarkedCodeChangedElsewhereIsProvedWithTheMarksBytes) {
  Marked h;
  // A 121 proved in INC's place would decode the loop differently (and be
  // refused); the mark's byte is proved instead, and the mark stays.
  ASSERT_EQ(h.Set(kLoopStart, kBreakOpcode), static_cast<UINT32>(opINC));
  ASSERT_EQ(h.Set(24, opLOAD1), static_cast<UINT32>(opLOAD2));  // count answers n
  EXPECT_TRUE(h.info()->stale);
  EXPECT_EQ(h.Count(3).value, 3u);
  EXPECT_FALSE(h.info()->stale);
  EXPECT_EQ(h.Get(kLoopStart), kBreakOpcode);
  EXPECT_EQ(h.info()->marks.size(), 1u);
}

// A link that records the machine's stops and fetches. Its state is the
// test's; the functions reach it through one pointer.
struct Stop {
  UINT32 offset;
  UINT32 self;  // the frame's first word
  UINT32 arg;   // its second
  bool codeIsMarked;
};
struct LinkState {
  Bytecode* code = nullptr;
  std::mutex lock;
  std::condition_variable stopped;
  std::vector<Stop> stops;
  std::vector<UINT32> fetched;
  std::set<UINT32> stepStopsAt;  // FetchOpcode answers 121 there
  std::atomic<bool> stepping{false};
  bool steppingAfterBreak = false;  // the word Break leaves
  HANDLE wait = 0;                  // Break answers it
  std::function<void(UINT32* frame)> atStop;
};
LinkState* g_link = nullptr;

const scDebugLink kRecordingLink = {
    .ScriptLoaded = nullptr,
    .ScriptFreed = nullptr,
    .Stepping = [](spInstance*) -> BOOL { return g_link->stepping.load(); },
    .FetchOpcode = [](spInstance*, Bytecode* code, UINT32 offset) -> UINT32 {
      g_link->fetched.push_back(offset);
      return g_link->stepStopsAt.count(offset) ? kBreakOpcode : code->vtbl->GetOpcode(code, offset);
    },
    .Break = [](spInstance*, Bytecode* code, UINT32 offset, UINT32* frame) -> UINT32 {
      {
        std::lock_guard<std::mutex> g(g_link->lock);
        g_link->stops.push_back(Stop{offset, frame[0], frame[1], code == g_link->code});
      }
      g_link->stopped.notify_all();
      if (g_link->atStop) g_link->atStop(frame);
      g_link->stepping = g_link->steppingAfterBreak;
      return g_link->wait;
    },
    .SymbolTableFreed = nullptr,
};

class MachineStops : public ::testing::Test {
 protected:
  void SetUp() override {
    g_link = &link_;
    link_.code = h_.code();
    scSetDebugLink(&kRecordingLink);
  }
  void TearDown() override {
    scSetDebugLink(nullptr);
    g_link = nullptr;
  }
  std::vector<UINT32> StopOffsets() const {
    std::vector<UINT32> out;
    for (const Stop& s : link_.stops) out.push_back(s.offset);
    return out;
  }
  Marked h_;
  LinkState link_;
};

TEST_F(MachineStops, AMarkStopsWithTheCodeTheOffsetAndTheFrameEachTimeItRuns) {
  ASSERT_EQ(h_.Set(kLoopStart, kBreakOpcode), static_cast<UINT32>(opINC));
  ASSERT_EQ(h_.Set(5, kBreakOpcode), static_cast<UINT32>(opCALLI));
  EXPECT_EQ(h_.Count(3).value, 3u);
  ASSERT_EQ(link_.stops.size(), 3u);
  for (const Stop& s : link_.stops) {
    EXPECT_EQ(s.offset, kLoopStart);
    EXPECT_TRUE(s.codeIsMarked);
    EXPECT_EQ(s.self, LowWord(h_.object()));
    EXPECT_EQ(s.arg, 3u);
  }
  link_.stops.clear();
  EXPECT_EQ(h_.Sum(7).value, 49u);
  EXPECT_EQ(StopOffsets(), std::vector<UINT32>{5});
  EXPECT_TRUE(link_.fetched.empty()) << "not stepping: nothing fetched through the link";
}

TEST_F(MachineStops, AStepThatStopsBreaksOnceAlsoWhereAMarkIs) {
  ASSERT_EQ(h_.Set(3, kBreakOpcode), static_cast<UINT32>(opADD));
  link_.stepping = true;
  link_.steppingAfterBreak = true;
  link_.stepStopsAt = {2, 3};
  EXPECT_EQ(h_.Sum(1).value, 43u);
  // Every instruction of both methods is fetched; the step's stop at 2 and
  // the mark at 3 (where the step stops too) each break once.
  EXPECT_EQ(link_.fetched, (std::vector<UINT32>{0, 2, 3, 4, 5, 12, 13, 10, 11}));
  EXPECT_EQ(StopOffsets(), (std::vector<UINT32>{2, 3}));
}

TEST_F(MachineStops, TheSteppingWordIsReadAgainAfterEachBreak) {
  // A mark's break turns stepping on: the instructions after it are fetched.
  ASSERT_EQ(h_.Set(4, kBreakOpcode), static_cast<UINT32>(opLOADR0));
  link_.steppingAfterBreak = true;
  EXPECT_EQ(h_.Sum(1).value, 43u);
  EXPECT_EQ(link_.fetched, (std::vector<UINT32>{5, 12, 13, 10, 11}));
  // A step's break turns it off: nothing is fetched after it.
  link_.fetched.clear();
  link_.stops.clear();
  ASSERT_EQ(h_.Set(4, opLOADR0), kBreakOpcode);
  link_.stepping = true;
  link_.steppingAfterBreak = false;
  link_.stepStopsAt = {2};
  EXPECT_EQ(h_.Sum(1).value, 43u);
  EXPECT_EQ(link_.fetched, (std::vector<UINT32>{0, 2}));
  EXPECT_EQ(StopOffsets(), std::vector<UINT32>{2});
}

TEST_F(MachineStops, TheMachineWaitsOnTheHandleUntilAnotherThreadSetsIt) {
  const HANDLE event = CreateEventA(nullptr, 0, 0, nullptr);
  ASSERT_NE(event, 0u);
  link_.wait = event;
  ASSERT_EQ(h_.Set(kLoopStart, kBreakOpcode), static_cast<UINT32>(opINC));
  std::atomic<bool> returned{false};
  std::atomic<int> stillWaiting{0};
  // The other thread lets each stop go once it has seen it, and at the
  // second disarms the mark, as a debugger's window does while stopped.
  std::thread resumer([&] {
    for (size_t n = 1; n <= 2; ++n) {
      std::unique_lock<std::mutex> g(link_.lock);
      link_.stopped.wait(g, [&] { return link_.stops.size() >= n; });
      g.unlock();
      if (!returned) ++stillWaiting;
      if (n == 2) {
        EXPECT_EQ(h_.Set(kLoopStart, opINC), kBreakOpcode);
      }
      SetEvent(event);
    }
  });
  const Outcome r = h_.Count(5);
  returned = true;
  resumer.join();
  EXPECT_EQ(r.error, exErrNone);
  EXPECT_EQ(r.value, 5u);
  EXPECT_EQ(stillWaiting.load(), 2);
  EXPECT_EQ(link_.stops.size(), 2u) << "disarmed at the second stop";
  CloseHandle(event);
}

TEST_F(MachineStops, TheProvedInstructionRunsAndCodeChangedUnderAStopDoesNot) {
  // At the stop the byte reads 121 and the link answers no opcode: the
  // proved CALLI runs (with its integer result).
  ASSERT_EQ(h_.Set(5, kBreakOpcode), static_cast<UINT32>(opCALLI));
  link_.atStop = [&](UINT32*) { EXPECT_EQ(h_.Get(5), kBreakOpcode); };
  EXPECT_EQ(h_.Sum(1).value, 43u);
  // A change that is no mark's, made by another thread while stopped, stops
  // the machine instead of running bytes nobody proved.
  link_.atStop = [&](UINT32*) { std::thread([&] { h_.Set(2, opPUSH5); }).join(); };
  ASSERT_EQ(h_.Set(0, kBreakOpcode), static_cast<UINT32>(opPUSHB));
  EXPECT_EQ(h_.Sum(1).error, exErrBadAddress);
  EXPECT_FALSE(h_.svc()->running);
}

TEST_F(MachineStops, WithoutALinkMarksRunAsTheirProvedInstructions) {
  ASSERT_EQ(h_.Set(kLoopStart, kBreakOpcode), static_cast<UINT32>(opINC));
  ASSERT_EQ(h_.Set(5, kBreakOpcode), static_cast<UINT32>(opCALLI));
  scSetDebugLink(nullptr);
  EXPECT_EQ(h_.Count(4).value, 4u);
  EXPECT_EQ(h_.Sum(2).value, 44u);
  EXPECT_TRUE(link_.stops.empty());
  EXPECT_TRUE(link_.fetched.empty());
}

}  // namespace scbreakmarks_test
