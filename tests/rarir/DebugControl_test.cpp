// The debug-control object against the probe script's real compiled classes
// (their Bytecode and Debugcode, patched through the code's own operations),
// a session of the test's own whose main window is a window of the test's
// thread, and a recording target: connection and version, the page's way to
// the object (external object and document-host answers), registration and
// arming, stops at marks, unexplained breaks, conditions and single steps.
#include "rarir/DebugControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "StoppedProbe.h"
#include "core/kernel/Bytecode.h"
#include "platform/win/Threads.h"
#include "platform/win/User.h"
#include "rarir/DbgThread.h"
#include "rarir/DebugSession.h"
#include "rarir/DocHostUIHandler.h"
#include "rarir/ExternalDispatch.h"
#include "shell/DebugTarget.h"

namespace {

constexpr UINT32 kNoOffset = 0xFFFFFFFFu;
// Lines of the probe's source: code of Probe::Run, and a declaration.
constexpr UINT32 kAssignArgLine = 26;    // outerLocal = arg;
constexpr UINT32 kInnerSumLine = 29;     // innerLocal = outerLocal + count;
constexpr UINT32 kInnerStoreLine = 30;   // count = innerLocal;
constexpr UINT32 kDeclarationLine = 25;  // int32 outerLocal;

// The player control's side: counts references and records single-step calls.
struct RecordingTarget final : IDebugTarget {
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++references); }
  uint32_t Release() override { return static_cast<uint32_t>(--references); }
  HRESULT EndSession() override { return S_OK; }
  HRESULT SetSingleStep(int32_t on) override {
    steps.push_back(on);
    return S_OK;
  }
  int32_t references = 1;
  std::vector<int32_t> steps;
};

LRESULT PlainProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

class DebugControlTest : public StoppedProbe {
 protected:
  void SetUp() override {
    StoppedProbe::SetUp();
    WNDCLASSA c{};
    c.lpfnWndProc = PlainProc;
    c.lpszClassName = "DebugControlTestMain";
    RegisterClassA(&c);
    main_ = CreateWindowExA(0, "DebugControlTestMain", "", 0, 0, 0, 64, 32, 0, 0, 0, nullptr);
    session_.SetMainWindow(main_);
    control_ = new CDebugControl(&session_);
    platform::ClearMessageBoxes();
    code_ = probe_.Code("Probe");
    ASSERT_NE(code_, nullptr);
    debug_ = code_->debugObj.get();
    ASSERT_NE(debug_, nullptr);
  }
  void TearDown() override {
    // Every patch goes back before the code goes.
    for (const ArmedBreakpoint& a : control_->armed)
      a.code->vtbl->SetOpcode(a.code, a.offset, static_cast<UINT32>(a.savedOpcode));
    delete control_;
    DestroyWindow(main_);
    platform::ClearMessageBoxes();
    StoppedProbe::TearDown();
  }

  IDebugControl2* Object() { return control_; }
  const IDebugControl2Methods* Ops() { return control_->vtbl.get(); }
  HRESULT Register(Bytecode* code, const char* name) {
    return Ops()->RegisterScript(Object(), code, probe_.Local(), code->debugObj.get(), name);
  }
  UINT32 OffsetOf(UINT32 line) { return debug_->vtbl->FindOffset(debug_, line); }
  UINT32 ByteAt(UINT32 offset) { return code_->vtbl->GetOpcode(code_, offset); }
  // The messages posted to the main window: "message wParam lParam".
  std::vector<std::string> Posted() {
    std::vector<std::string> out;
    MSG m;
    while (PeekMessageA(&m, main_, 0, 0, PM_REMOVE))
      out.push_back(std::to_string(m.message) + " " + std::to_string(m.wParam) + " " +
                    std::to_string(m.lParam));
    return out;
  }
  std::string FileName() {
    CHAR name[256] = "";
    debug_->vtbl->GetFilename(debug_, name, sizeof(name));
    return name;
  }
  struct Break {
    INT32 opcode;
    UINT32 wait;
  };
  Break OnBreak(Bytecode* code, UINT32 offset) {
    Break b{-5, 0xDEAD};
    Ops()->OnBreak(Object(), code, offset, frame_, &b.opcode, &b.wait);
    return b;
  }

  DebugSession session_;
  HWND main_ = 0;
  CDebugControl* control_ = nullptr;
  Bytecode* code_ = nullptr;
  Debugcode* debug_ = nullptr;
  RecordingTarget target_;
};

TEST_F(DebugControlTest, ObjectAndTableLieLowAndAnswerOnlyItsInterface) {
  EXPECT_TRUE(platform::IsLow(control_));
  EXPECT_TRUE(platform::IsLow(control_->vtbl.get()));
  EXPECT_EQ(control_->breakScript, -1);
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(Ops()->QueryInterface(Object(), &IID_IDebugControl2, &out), S_OK);
  EXPECT_EQ(out, Object());
  EXPECT_EQ(control_->refCount, 1);
  EXPECT_EQ(Ops()->QueryInterface(Object(), &IID_IUnknown, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Ops()->AddRef(Object()), 2u);
  EXPECT_EQ(Ops()->Release(Object()), 1u);
  EXPECT_EQ(Ops()->Release(Object()), 0u);
}

TEST_F(DebugControlTest, ConnectTakesOnlyTheExpectedVersionAndOneTarget) {
  struct Case {
    const char* version;
    HRESULT result;
  };
  const Case cases[] = {
      // version        result  (a wrong one shows the message and leaves the object unconnected)
      {"5.0.1.3748", E_FAIL}, {"5.0.1.37490", E_FAIL}, {"", E_FAIL},
      {"5.0.1.3749", S_OK},   {"5.0.1.3749", E_FAIL},  // a second connect
  };
  session_.SetStepFlag(1);
  for (const Case& c : cases) {
    platform::ClearMessageBoxes();
    const bool connected = control_->target != nullptr;
    EXPECT_EQ(Ops()->Connect(Object(), static_cast<IDebugTarget*>(&target_), c.version), c.result)
        << c.version;
    const bool wrongVersion = std::string(c.version) != kRarirPlayerVersion;
    ASSERT_EQ(platform::MessageBoxesShown().size(), wrongVersion ? 1u : 0u) << c.version;
    if (wrongVersion) {
      const platform::MessageBoxShown& box = platform::MessageBoxesShown()[0];
      EXPECT_EQ(box.text, std::string("Player is wrong version ") + c.version +
                              " (KemraRarir needs version 5.0.1.3749)");
      EXPECT_EQ(box.caption, "KemraRarir");
      EXPECT_EQ(box.owner, main_);
      EXPECT_EQ(box.flags & MB_ICONHAND, MB_ICONHAND);
      EXPECT_EQ(control_->target, nullptr);
    } else if (!connected) {
      EXPECT_EQ(control_->target, &target_);
    }
  }
  // The one connection took the session's step flag and told the target,
  // without a reference of its own.
  EXPECT_EQ(control_->stepping.load(), 1);
  EXPECT_EQ(target_.steps, std::vector<int32_t>{1});
  EXPECT_EQ(target_.references, 1);
}

TEST_F(DebugControlTest, DisconnectOfAForeignTargetChangesNothingTheOwnEmptiesTheObject) {
  RecordingTarget other;
  ASSERT_EQ(Ops()->Connect(Object(), static_cast<IDebugTarget*>(&target_), kRarirPlayerVersion), S_OK);
  target_.AddRef();  // as the control adds one on the debugger's behalf
  Ops()->AddSymbolTable(Object(), probe_.System());
  Ops()->AddSymbolTable(Object(), probe_.Local());
  session_.AddScript(FileName().c_str());
  session_.AddBreakpoint(0, kAssignArgLine);
  const UINT32 original = ByteAt(OffsetOf(kAssignArgLine));
  ASSERT_EQ(Register(code_, "Probe"), S_OK);
  ASSERT_EQ(control_->armed.size(), 1u);
  const UINT32 patched = control_->armed[0].offset;

  EXPECT_EQ(Ops()->Disconnect(Object(), static_cast<IDebugTarget*>(&other)), E_FAIL);
  EXPECT_EQ(Ops()->Disconnect(Object(), nullptr), E_FAIL);
  EXPECT_EQ(control_->target, &target_);
  EXPECT_EQ(control_->modules.size(), 1u);
  EXPECT_EQ(control_->systemSymbols, probe_.System());

  EXPECT_EQ(Ops()->Disconnect(Object(), static_cast<IDebugTarget*>(&target_)), S_OK);
  EXPECT_EQ(target_.references, 1);
  EXPECT_EQ(control_->target, nullptr);
  EXPECT_EQ(control_->systemSymbols, nullptr);
  EXPECT_TRUE(control_->localTables.empty());
  EXPECT_TRUE(control_->modules.empty());
  EXPECT_TRUE(control_->armed.empty());
  EXPECT_EQ(control_->breakScript, -1);
  // The patch stays: the core that holds it is going.
  EXPECT_EQ(ByteAt(patched), static_cast<UINT32>(kRarirBreakOpcode));
  EXPECT_EQ(Ops()->Disconnect(Object(), static_cast<IDebugTarget*>(&target_)), E_FAIL);
  code_->vtbl->SetOpcode(code_, patched, original);
}

TEST_F(DebugControlTest, SymbolTablesGoWhereTheirLocationSays) {
  Ops()->AddSymbolTable(Object(), probe_.System());
  Ops()->AddSymbolTable(Object(), probe_.Local());
  EXPECT_EQ(control_->systemSymbols, probe_.System());
  EXPECT_EQ(control_->globalSymbols, nullptr);
  EXPECT_EQ(control_->localTables, std::vector<scSymbol*>{probe_.Local()});
  Ops()->RemoveSymbolTable(Object(), probe_.Local());
  Ops()->RemoveSymbolTable(Object(), probe_.System());
  EXPECT_EQ(control_->systemSymbols, nullptr);
  EXPECT_TRUE(control_->localTables.empty());
}

TEST_F(DebugControlTest, ANewFileIsAddedAndToldAKnownFileHasItsBreakpointsArmed) {
  // Without symbols or debugging records nothing registers.
  EXPECT_EQ(Ops()->RegisterScript(Object(), code_, nullptr, debug_, "Probe"), S_OK);
  EXPECT_EQ(Ops()->RegisterScript(Object(), code_, probe_.Local(), nullptr, "Probe"), S_OK);
  EXPECT_TRUE(control_->modules.empty());
  EXPECT_EQ(session_.ScriptCount(), 0);

  // A new file: added, WM_USER+1 with its index, nothing armed.
  session_.AddScript("C:\\other\\Other.ksc");
  const UINT32 before = ByteAt(OffsetOf(kAssignArgLine));
  ASSERT_EQ(Register(code_, "Probe"), S_OK);
  EXPECT_EQ(session_.ScriptCount(), 2);
  EXPECT_EQ(Posted(), std::vector<std::string>{"1025 0 1"});
  ASSERT_EQ(control_->modules.size(), 1u);
  EXPECT_EQ(control_->modules[0].scriptIndex, 1);
  EXPECT_STREQ(control_->modules[0].className, "Probe");
  EXPECT_EQ(control_->modules[0].localTable, probe_.Local());
  EXPECT_TRUE(control_->armed.empty());
  EXPECT_EQ(ByteAt(OffsetOf(kAssignArgLine)), before);
  Ops()->UnregisterScript(Object(), code_);
  EXPECT_TRUE(control_->modules.empty());

  // Known (as a loaded document puts it): enabled breakpoints with code are
  // armed at once in list order; a disabled one and a line without code are not.
  session_.AddBreakpoint(1, kInnerStoreLine);
  session_.AddBreakpoint(1, kAssignArgLine);
  session_.SetBreakpointState(session_.AddBreakpoint(1, kInnerSumLine), 0);
  session_.AddBreakpoint(1, kDeclarationLine);
  ASSERT_EQ(OffsetOf(kDeclarationLine), kNoOffset);
  const std::string longName(80, 'x');
  ASSERT_EQ(Register(code_, longName.c_str()), S_OK);
  EXPECT_TRUE(Posted().empty());
  EXPECT_EQ(std::string(control_->modules[0].className), longName.substr(0, 63));
  ASSERT_EQ(control_->armed.size(), 2u);
  const UINT32 lines[] = {kAssignArgLine, kInnerStoreLine};
  for (size_t i = 0; i < 2; ++i) {
    const ArmedBreakpoint& a = control_->armed[i];
    EXPECT_EQ(a.line, lines[i]);
    EXPECT_EQ(a.offset, OffsetOf(lines[i]));
    EXPECT_EQ(a.scriptIndex, 1);
    EXPECT_TRUE(a.condition.empty());
    EXPECT_EQ(ByteAt(a.offset), static_cast<UINT32>(kRarirBreakOpcode));
    EXPECT_NE(a.savedOpcode, kRarirBreakOpcode);
  }
  // Going, the class takes its modules and armed entries with it; the
  // bytes are the core's to free.
  std::vector<ArmedBreakpoint> patches = control_->armed;
  Ops()->UnregisterScript(Object(), code_);
  EXPECT_TRUE(control_->modules.empty());
  EXPECT_TRUE(control_->armed.empty());
  for (const ArmedBreakpoint& a : patches) code_->vtbl->SetOpcode(code_, a.offset, a.savedOpcode);
}

TEST_F(DebugControlTest, TwoClassesOfOneFileArmALineInTheClassThatHasIt) {
  Bytecode* base = probe_.Code("ProbeBase");
  ASSERT_NE(base, nullptr);
  ASSERT_NE(base->debugObj.get(), nullptr);
  Debugcode* baseDebug = base->debugObj.get();
  ASSERT_EQ(baseDebug->vtbl->FindOffset(baseDebug, kInnerStoreLine), kNoOffset);
  ASSERT_EQ(Register(base, "ProbeBase"), S_OK);
  ASSERT_EQ(Register(code_, "Probe"), S_OK);
  ASSERT_EQ(control_->modules.size(), 2u);
  EXPECT_EQ(control_->modules[0].scriptIndex, control_->modules[1].scriptIndex);
  EXPECT_EQ(Posted().size(), 1u);  // one file

  EXPECT_TRUE(control_->ArmBreakpoint(0, kInnerStoreLine));
  ASSERT_EQ(control_->armed.size(), 1u);
  EXPECT_EQ(control_->armed[0].code, code_);
  EXPECT_FALSE(control_->ArmBreakpoint(0, kDeclarationLine));
  EXPECT_FALSE(control_->ArmBreakpoint(5, kInnerStoreLine));
  EXPECT_EQ(control_->armed.size(), 1u);

  // Disarming gives the byte back; a second disarm finds nothing.
  const INT32 saved = control_->armed[0].savedOpcode;
  control_->DisarmBreakpoint(0, kInnerStoreLine);
  EXPECT_TRUE(control_->armed.empty());
  EXPECT_EQ(ByteAt(OffsetOf(kInnerStoreLine)), static_cast<UINT32>(saved));
  control_->DisarmBreakpoint(0, kInnerStoreLine);
}

TEST_F(DebugControlTest, BreaksAtMarksStopRunOnOrComplain) {
  Ops()->AddSymbolTable(Object(), probe_.System());
  ASSERT_EQ(Register(code_, "Probe"), S_OK);
  Posted();
  ASSERT_TRUE(control_->ArmBreakpoint(0, kInnerStoreLine));
  const ArmedBreakpoint mark = control_->armed[0];
  CDebugControl* stoppedBy = nullptr;

  // An armed mark: its saved opcode, the break event, the stopped state,
  // WM_USER, and the break fields.
  Break b = OnBreak(code_, mark.offset);
  EXPECT_EQ(b.opcode, mark.savedOpcode);
  EXPECT_EQ(b.wait, session_.GetBreakEvent());
  EXPECT_EQ(session_.GetStopped(&stoppedBy), 1);
  EXPECT_EQ(stoppedBy, control_);
  EXPECT_EQ(Posted(), std::vector<std::string>{"1024 0 0"});
  EXPECT_EQ(control_->breakScript, 0);
  EXPECT_EQ(control_->breakLine, static_cast<INT32>(kInnerStoreLine));
  EXPECT_EQ(control_->breakLocals, probe_.Local());
  EXPECT_EQ(control_->breakContext, inner_);
  EXPECT_EQ(control_->breakFrame, frame_);
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  session_.SetStopped(0, control_);

  // A 121 nothing explains: "Access Violation", opcode 0, and a stop at its line.
  const UINT32 other = OffsetOf(kAssignArgLine);
  b = OnBreak(code_, other);
  EXPECT_EQ(b.opcode, 0);
  EXPECT_EQ(b.wait, session_.GetBreakEvent());
  ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
  EXPECT_EQ(platform::MessageBoxesShown()[0].text, "Access Violation");
  EXPECT_EQ(platform::MessageBoxesShown()[0].caption, "KemraRarir");
  EXPECT_EQ(platform::MessageBoxesShown()[0].owner, main_);
  EXPECT_EQ(control_->breakLine, static_cast<INT32>(kAssignArgLine));
  EXPECT_EQ(Posted(), std::vector<std::string>{"1024 0 0"});
  session_.SetStopped(0, control_);

  // Code never registered: the matching entry's opcode (or 0), and no stop.
  Bytecode* base = probe_.Code("ProbeBase");
  control_->armed.push_back({base, 8, 0, 1, 42, ""});
  b = OnBreak(base, 8);
  EXPECT_EQ(b.opcode, 42);
  EXPECT_EQ(b.wait, 0u);
  b = OnBreak(base, 12);
  EXPECT_EQ(b.opcode, 0);
  EXPECT_EQ(b.wait, 0u);
  EXPECT_EQ(control_->breakScript, -1);
  EXPECT_EQ(control_->breakFrame, nullptr);
  control_->armed.pop_back();

  // Killed: the saved opcode and no wait.
  control_->killed = 1;
  b = OnBreak(code_, mark.offset);
  EXPECT_EQ(b.opcode, mark.savedOpcode);
  EXPECT_EQ(b.wait, 0u);
  EXPECT_EQ(control_->breakScript, -1);
  EXPECT_EQ(control_->breakLine, 0);
  EXPECT_EQ(session_.GetStopped(nullptr), 0);
  EXPECT_TRUE(Posted().empty());
  EXPECT_EQ(platform::MessageBoxesShown().size(), 1u);
  // A new connection clears it.
  ASSERT_EQ(Ops()->Connect(Object(), static_cast<IDebugTarget*>(&target_), kRarirPlayerVersion), S_OK);
  EXPECT_EQ(control_->killed, 0);
}

TEST_F(DebugControlTest, AConditionDecidesTheStopAgainstTheFrame) {
  Ops()->AddSymbolTable(Object(), probe_.System());
  ASSERT_EQ(Register(code_, "Probe"), S_OK);
  struct Case {
    const char* condition;
    bool stops;
  };
  const Case cases[] = {
      // condition                                 stops
      {"count == 7", true},
      {"count == 8", false},
      {"Hero::innerLocal == 12", true},
      {"Villain::innerLocal == 12", false},
      {"count == 8; outerLocal == 11", true},
      {"count ~ 7", false},  // an incorrect operator: nothing holds
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(control_->ArmConditionalBreakpoint(0, kInnerStoreLine, c.condition));
    EXPECT_EQ(control_->armed.back().condition, c.condition);
    const Break b = OnBreak(code_, control_->armed.back().offset);
    EXPECT_EQ(b.opcode, control_->armed.back().savedOpcode) << c.condition;
    EXPECT_EQ(b.wait != 0, c.stops) << c.condition;
    EXPECT_EQ(control_->breakScript, c.stops ? 0 : -1) << c.condition;
    EXPECT_EQ(session_.GetStopped(nullptr), c.stops ? 1 : 0) << c.condition;
    session_.SetStopped(0, control_);
    control_->DisarmBreakpoint(0, kInnerStoreLine);
  }
}

TEST_F(DebugControlTest, StepsStopAtEachNewLineAndTheirOpcodeExplainsOnlyTheirOwnStop) {
  ASSERT_EQ(Ops()->Connect(Object(), static_cast<IDebugTarget*>(&target_), kRarirPlayerVersion), S_OK);
  ASSERT_EQ(Register(code_, "Probe"), S_OK);
  control_->SetStepping(1);
  EXPECT_EQ(session_.GetStepFlag(), 1);
  EXPECT_EQ(target_.steps, (std::vector<int32_t>{0, 1}));
  control_->SetStepping(1);  // no change: nothing told
  EXPECT_EQ(target_.steps.size(), 2u);

  auto step = [&](Bytecode* code, UINT32 offset) {
    INT32 stop = -1;
    Ops()->OnStep(Object(), code, offset, &stop);
    return stop;
  };
  // The code's instructions in order: a stop at the first, then at each
  // instruction whose line differs from the last stop's.
  const UINT32 first = OffsetOf(kAssignArgLine);
  const UINT32 sum = OffsetOf(kInnerSumLine);
  const UINT32 store = OffsetOf(kInnerStoreLine);
  EXPECT_EQ(step(code_, first), 1);
  EXPECT_EQ(control_->stepLine.load(), static_cast<INT32>(kAssignArgLine));
  EXPECT_EQ(step(code_, first + 1 < sum ? first + 1 : first), 0);
  EXPECT_EQ(step(code_, sum), 1);
  EXPECT_EQ(control_->stepOpcode.load(), static_cast<INT32>(ByteAt(sum)));
  // OnBreak where the step stopped takes the step's opcode and line.
  Break b = OnBreak(code_, sum);
  EXPECT_EQ(b.opcode, static_cast<INT32>(ByteAt(sum)));
  EXPECT_EQ(control_->breakLine, static_cast<INT32>(kInnerSumLine));
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  session_.SetStopped(0, control_);
  // A mark met further along without a new line is explained by its entry,
  // not by the step's older opcode.
  ASSERT_TRUE(control_->ArmBreakpoint(0, kInnerStoreLine));
  const ArmedBreakpoint mark = control_->armed.back();
  control_->stepLine.store(static_cast<INT32>(kInnerStoreLine));
  EXPECT_EQ(step(code_, store), 0);
  b = OnBreak(code_, store);
  EXPECT_EQ(b.opcode, mark.savedOpcode);
  EXPECT_EQ(control_->breakLine, static_cast<INT32>(kInnerStoreLine));
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  session_.SetStopped(0, control_);

  // Another class: its first instruction stops at once when it has
  // debugging records; a class without leaves the step quiet.
  Bytecode* base = probe_.Code("ProbeBase");
  EXPECT_EQ(step(base, 0), base->debugObj.get() ? 1 : 0);
  EXPECT_EQ(control_->stepCode.load(), base);
  EXPECT_EQ(step(code_, store), 1);
  EXPECT_EQ(control_->stepCode.load(), code_);

  // Go: stepping off clears the step fields; an OnStep still asked turns
  // the engine's stepping off and never stops.
  control_->SetStepping(0);
  EXPECT_EQ(session_.GetStepFlag(), 0);
  EXPECT_EQ(control_->stepCode.load(), nullptr);
  EXPECT_EQ(control_->stepLine.load(), 0);
  EXPECT_EQ(step(code_, first), 0);
  EXPECT_EQ(target_.steps, (std::vector<int32_t>{0, 1, 0, 0}));
}

TEST_F(DebugControlTest, AStoppedEngineWaitsUntilTheUserResumesIt) {
  ASSERT_EQ(Register(code_, "Probe"), S_OK);
  Posted();
  ASSERT_TRUE(control_->ArmBreakpoint(0, kInnerStoreLine));
  const UINT32 offset = control_->armed[0].offset;
  std::atomic<int> released{0};
  std::thread engine([&] {
    for (int i = 0; i < 2; ++i) {
      INT32 opcode = 0;
      UINT32 wait = 0;
      Ops()->OnBreak(Object(), code_, offset, frame_, &opcode, &wait);
      if (wait) WaitForSingleObject(wait, INFINITE);
      ++released;
    }
  });
  // Each stop posts WM_USER; one resumption releases one stop.
  for (int i = 0; i < 2; ++i) {
    MSG m;
    while (!PeekMessageA(&m, main_, 0, 0, PM_REMOVE)) std::this_thread::yield();
    EXPECT_EQ(m.message, kRarirStoppedMessage);
    session_.Lock();
    EXPECT_EQ(session_.GetStopped(nullptr), 1);
    EXPECT_EQ(released.load(), i);
    EXPECT_EQ(control_->breakLine, static_cast<INT32>(kInnerStoreLine));
    session_.SetStopped(0, control_);
    session_.Unlock();
  }
  engine.join();
  EXPECT_EQ(released.load(), 2);
}

// ---- the page's way to the object ----------------------------------------------------------

TEST_F(DebugControlTest, TheExternalObjectAnswersOnlyTheExactPropertyName) {
  CExternalDispatch external(&session_);
  struct Case {
    const char16_t* name;
    HRESULT result;
  };
  const Case cases[] = {
      // name                         result
      {u"KemraDebugControl", S_OK},
      {u"kemradebugcontrol", DISP_E_UNKNOWNNAME},
      {u"KEMRADEBUGCONTROL", DISP_E_UNKNOWNNAME},
      {u"KemraDebugControlX", DISP_E_UNKNOWNNAME},
      {u"KemraDebugContro", DISP_E_UNKNOWNNAME},
      {u"", DISP_E_UNKNOWNNAME},
  };
  for (const Case& c : cases) {
    BSTR name = SysAllocString(c.name);
    DISPID id = -7;
    EXPECT_EQ(external.GetDispID(name, fdexNameCaseInsensitive, &id), c.result) << platform::BstrToAnsi(name);
    EXPECT_EQ(id, c.result == S_OK ? kDebugControlDispId : -7);
    SysFreeString(name);
  }
  DISPID id = 0;
  EXPECT_EQ(external.GetDispID(nullptr, 0, &id), DISP_E_UNKNOWNNAME);
  // The name followed by a zero and more characters within its length.
  const char16_t padded[] = u"KemraDebugControl\0x";
  BSTR longer = SysAllocStringLen(padded, 19);
  EXPECT_EQ(external.GetDispID(longer, fdexNameCaseSensitive, &id), DISP_E_UNKNOWNNAME);
  SysFreeString(longer);

  void* out = nullptr;
  EXPECT_EQ(external.QueryInterface(IID_IDispatchEx, &out), S_OK);
  EXPECT_EQ(external.QueryInterface(IID_IDispatch, &out), S_OK);
  EXPECT_EQ(external.References(), 2);
  EXPECT_EQ(external.QueryInterface(IID_IUnknown, &out), E_NOINTERFACE);
  EXPECT_EQ(external.GetIDsOfNames(IID_NULL, nullptr, 0, 0, nullptr), E_NOTIMPL);
}

TEST_F(DebugControlTest, ThePropertyIsTheDebugThreadsObjectOrZero) {
  CExternalDispatch external(&session_);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT v = platform::VariantI4(99);
  // No debug thread: VT_I4 0.
  EXPECT_EQ(external.InvokeEx(kDebugControlDispId, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 0);

  CDbgThread thread(&session_);
  thread.external = &external;
  thread.control = control_;
  session_.SetThread(&thread);
  // Another identifier, no property get, or no result record: nothing.
  struct Case {
    DISPID id;
    uint16_t flags;
    bool result;
  };
  const Case ignored[] = {{1, DISPATCH_PROPERTYGET, true},
                          {kDebugControlDispId, DISPATCH_METHOD, true},
                          {kDebugControlDispId, DISPATCH_PROPERTYGET, false}};
  for (const Case& c : ignored) {
    v = platform::VariantI4(99);
    EXPECT_EQ(external.InvokeEx(c.id, 0, c.flags, &none, c.result ? &v : nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(v.lVal, 99);
  }
  EXPECT_EQ(control_->refCount, 0);
  EXPECT_EQ(external.InvokeEx(kDebugControlDispId, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &none, &v,
                              nullptr, nullptr),
            S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(static_cast<uint32_t>(v.lVal), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(control_)));
  EXPECT_EQ(control_->refCount, 1);

  // The site's document-host answers: the thread's external object.
  struct Site final : IUnknown {
    HRESULT QueryInterface(REFIID, void** out) override {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++references; }
    uint32_t Release() override { return --references; }
    uint32_t references = 1;
  } site;
  RarirDocHostUIHandler handler(&site, &session_);
  IDispatch* got = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(handler.GetExternal(&got), S_OK);
  EXPECT_EQ(got, static_cast<IDispatch*>(&external));
  EXPECT_EQ(external.References(), 1);
  session_.SetThread(nullptr);
  EXPECT_EQ(handler.GetExternal(&got), E_FAIL);
  EXPECT_EQ(got, nullptr);
  // The objects are the test's, not the thread's to delete.
  thread.external = nullptr;
  thread.control = nullptr;
  EXPECT_EQ(handler.AddRef(), 2u);
  EXPECT_EQ(handler.Release(), 1u);
  DOCHOSTUIINFO info{};
  EXPECT_EQ(handler.GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, DOCHOSTUIFLAG_NO3DBORDER);
  EXPECT_EQ(info.dwDoubleClick, 0u);
  EXPECT_EQ(handler.ShowContextMenu(0, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(handler.TranslateAccelerator(nullptr, nullptr, 0), S_FALSE);
  EXPECT_EQ(handler.EnableModeless(TRUE), E_NOTIMPL);
}

}  // namespace
