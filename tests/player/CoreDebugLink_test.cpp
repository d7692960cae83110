// The core's link to a script debugger: a compiled class that the player's
// engine loads keeps a private copy of its block and is announced to the
// host's debug control (and withdrawn when its pool goes), and so is its
// pool's symbol table; the engine's System symbol table is loaded for the
// control when the first class loads and taken back and freed when the
// control goes; while the single-step word is set, every opcode the
// machine runs is fetched through DebugFetchOpcode, whose break answer is
// 121; with the word 0 the machine fetches directly and never asks. A break
// mark, or a step that stops, is the control's OnBreak: the machine waits on
// the event it answers and runs the proved instruction, whatever opcode the
// control answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "PlayerTestKit.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/Object.h"
#include "platform/LowMemory.h"
#include "platform/win/Threads.h"
#include "player/PlayerDebug.h"
#include "script/ScriptSvc.h"
#include "script/scDebugLink.h"
#include "script/scMachine.h"
#include "script/scOpcodes.h"
#include "script/scSymbol.h"
#include "script/scVerify.h"
#include "shell/DebugControl.h"
#include "support/ByteStream.h"
#include "support/EngineProbes.h"
#include "support/TestHost.h"
#include "support/scAssembler.h"

namespace {

// A debug control that records what the core tells it and stops where the
// test says.
struct RecordingDebugControl : IDebugControl2 {
  std::vector<std::string>* log;
  INT32 stopAt;       // OnStep stops at this code offset; -1 never, -2 always
  INT32 breakOpcode;  // OnBreak's answers
  UINT32 breakWait;
  UINT32 breakSelf;  // the first word of the last frame OnBreak was given
  void* added;       // the last table AddSymbolTable was given
  void* removed;     // and RemoveSymbolTable
  void* system;      // the last System table AddSymbolTable was given
  INT32 armAt;       // RegisterScript patches the break opcode there; -1 not

  static RecordingDebugControl* Create(std::vector<std::string>* log) {
    auto* c = platform::LowNew<RecordingDebugControl>();
    c->vtbl = Table();
    c->log = log;
    c->stopAt = -1;
    c->breakOpcode = 0;
    c->breakWait = 0;
    c->breakSelf = 0;
    c->added = c->removed = c->system = nullptr;
    c->armAt = -1;
    return c;
  }
  static RecordingDebugControl* Self(IDebugControl2* c) { return static_cast<RecordingDebugControl*>(c); }
  static bool IsSystem(void* table) { return static_cast<scSymbol*>(table)->type == scLocSystem; }
  // " System" for the engine's own table; nothing for another.
  static std::string Location(void* table) { return IsSystem(table) ? " System" : ""; }
  static const IDebugControl2Methods* Table() {
    static const IDebugControl2Methods* table = MakeStaticTable(IDebugControl2Methods{
        [](IDebugControl2*, const GUID*, void** out) -> HRESULT {
          *out = nullptr;
          return E_NOINTERFACE;
        },
        [](IDebugControl2*) -> UINT32 { return 1; }, [](IDebugControl2*) -> UINT32 { return 1; },
        [](IDebugControl2*, void*, const CHAR*) -> HRESULT { return S_OK; },
        [](IDebugControl2*, void*) -> HRESULT { return S_OK; },
        [](IDebugControl2* c, void* table) -> HRESULT {
          Self(c)->log->push_back("AddSymbolTable" + Location(table));
          (IsSystem(table) ? Self(c)->system : Self(c)->added) = table;
          return S_OK;
        },
        [](IDebugControl2* c, void* table) -> HRESULT {
          Self(c)->log->push_back("RemoveSymbolTable" + Location(table));
          Self(c)->removed = table;
          return S_OK;
        },
        [](IDebugControl2* c, Bytecode* code, void* table, Debugcode* debug, const CHAR* name) -> HRESULT {
          Self(c)->log->push_back("RegisterScript " + std::string(name) + (code ? " code" : "") +
                                  (table ? " table" : " no-table") + (debug ? " debug" : " no-debug"));
          if (Self(c)->armAt >= 0)
            code->vtbl->SetOpcode(code, static_cast<UINT32>(Self(c)->armAt), kBreakOpcode);
          return S_OK;
        },
        [](IDebugControl2* c, Bytecode*) -> HRESULT {
          Self(c)->log->push_back("UnregisterScript");
          return S_OK;
        },
        [](IDebugControl2* c, Bytecode*, UINT32 offset, void* frame, INT32* opcode, UINT32* wait) -> HRESULT {
          Self(c)->log->push_back("OnBreak " + std::to_string(offset));
          Self(c)->breakSelf = *static_cast<UINT32*>(frame);
          *opcode = Self(c)->breakOpcode;
          *wait = Self(c)->breakWait;
          return S_OK;
        },
        [](IDebugControl2* c, Bytecode*, UINT32 offset, INT32* stop) -> HRESULT {
          Self(c)->log->push_back("OnStep " + std::to_string(offset));
          *stop = Self(c)->stopAt == -2 || Self(c)->stopAt == static_cast<INT32>(offset);
          return S_OK;
        }});
    return table;
  }
};

class CoreDebugLinkTest : public playertest::StartedCore {
 protected:
  void SetUp() override {
    StartedCore::SetUp();
    Start();
    control_ = RecordingDebugControl::Create(&log_);
    core_->vtbl->SetDebugControl(core_, control_);
    CoreBindInstance(player());
  }
  void TearDown() override {
    core_->vtbl->SetDebugControl(core_, nullptr);
    StartedCore::TearDown();
    platform::LowDelete(control_);
  }

  spClass* Find(const char* name) {
    spClassTable* t = player()->GetSpClassTable();
    return t->Ops()->FindClassByName(t, name);
  }

  // Saves a pool holding one compiled class "Stepper" over Object whose one
  // method of its own (the slot after Object's) runs PUSH1 PUSH2 ADD
  // RETURNI, with a Debugcode, and when asked a symbol table; answers the
  // image.
  std::vector<UINT8> StepperImage(bool symbols = false) {
    UINT32 objectSlots = 0;
    EXPECT_TRUE(MethodTableSlots(ObjectClass()->MethodTable(), &objectSlots));
    slot_ = objectSlots;
    const std::string source =
        ".class \"Stepper\"\n.super \"Object\"\n.size 40\n.methods " + std::to_string(objectSlots + 1) +
        "\n.supermethods " + std::to_string(objectSlots) +
        "\n.uuid {12345678-0001-0002-0304-05060708090b}\n.slot " + std::to_string(objectSlots) +
        " 0\n.method body args 0 locals 0 result 1\nbody: PUSH1\nPUSH2\nADD\nRETURNI\n";
    std::vector<UINT8> bytes;
    std::string error;
    EXPECT_TRUE(scAssemble(source, &bytes, &error)) << error;
    mmSys* mm = player()->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    spClass* cls = BytecodeClassDesc();
    auto* ops = static_cast<const BytecodeClassMethods*>(cls->vtbl.get());
    auto* code = reinterpret_cast<Bytecode*>(
        ops->NewSized(cls, pool, static_cast<UINT32>(bytes.size() - sizeof(Bytecode))));
    std::memcpy(code->Bytes() + 4, bytes.data() + 4, bytes.size() - 4);
    spClass* dcls = DebugcodeClassDesc();
    auto* debug = reinterpret_cast<Debugcode*>(
        static_cast<const BytecodeClassMethods*>(dcls->vtbl.get())->NewSized(dcls, pool, 0));
    debug->byteCode = code;
    debug->offSymInfo = sizeof(Debugcode);
    code->debugObj = debug;
    pool->root4 = code;
    if (symbols)
      pool->root3 = static_cast<scSymbol*>(scSymbolClassDesc()->vtbl->New(scSymbolClassDesc(), pool));
    ByteStream out;
    EXPECT_EQ(RaisedCode([&] { pool->vtbl->WriteToStream(pool, &out, nullptr); }), exErrNone);
    pool->vtbl->Release(pool);
    return out.bytes;
  }
  Pool* Load(const std::vector<UINT8>& image) {
    mmSys* mm = player()->GetMmSys();
    ByteStream in(image);
    Pool* pool = nullptr;
    EXPECT_EQ(RaisedCode([&] { pool = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr); }), exErrNone);
    return pool;
  }
  // Runs the Stepper method on a new object: its answer.
  UINT32 Run(Pool* pool) {
    spClass* stepper = Find("Stepper");
    spHandle* object = stepper->vtbl->New(stepper, pool);
    self_ = LowWord(object);
    UINT32 args[1] = {0};
    scCallRecord record{};
    EXPECT_EQ(RaisedCode([&] { DispatchMethod(object, args, &record, slot_, nullptr); }), exErrNone);
    object->vtbl->Release(object);
    return record.value;
  }

  std::vector<std::string> log_;
  RecordingDebugControl* control_ = nullptr;
  UINT32 slot_ = 0;
  UINT32 self_ = 0;  // the object Run made last
};

TEST_F(CoreDebugLinkTest, ALoadedClassIsAnnouncedWithItsPrivateCopy) {
  ASSERT_NE(Find("Object"), nullptr);
  const std::vector<UINT8> image = StepperImage();
  log_.clear();
  Pool* pool = Load(image);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(log_, (std::vector<std::string>{"AddSymbolTable System",
                                            "RegisterScript Stepper code no-table debug"}));
  auto* code = static_cast<Bytecode*>(pool->root4.get());
  const UINT8* copy = BytecodePrivateCopy(code);
  ASSERT_NE(copy, nullptr);
  const UINT32 size = BlockHeader(code)->size;
  UINT32 first = 0;
  std::memcpy(&first, copy, 4);
  EXPECT_EQ(first, size) << "the copy's first word is the block's byte size";
  EXPECT_EQ(std::memcmp(copy + 4, code->Bytes() + 4, size - 4), 0);
  log_.clear();
  pool->vtbl->Release(pool);
  EXPECT_EQ(log_, std::vector<std::string>{"UnregisterScript"});
}

TEST_F(CoreDebugLinkTest, SingleStepFetchesThroughTheLinkAndZeroFetchesDirectly) {
  Pool* pool = Load(StepperImage());
  ASSERT_NE(pool, nullptr);
  auto* code = static_cast<Bytecode*>(pool->root4.get());
  // Single-step 0: the control is never asked.
  log_.clear();
  EXPECT_EQ(Run(pool), 3u);
  EXPECT_TRUE(log_.empty());
  // Single-step 1: every instruction is asked for, by its code offset.
  core_->vtbl->SetSingleStep(core_, 1);
  EXPECT_EQ(core_->vtbl->GetSingleStep(core_), 1);
  EXPECT_EQ(Run(pool), 3u);
  EXPECT_EQ(log_, (std::vector<std::string>{"OnStep 0", "OnStep 1", "OnStep 2", "OnStep 3"}));
  // A break answer is 121; otherwise the code's byte. The machine still runs
  // the instructions it proved.
  control_->stopAt = 2;
  EXPECT_EQ(DebugFetchOpcode(player(), code, 2), kBreakOpcode);
  EXPECT_EQ(DebugFetchOpcode(player(), code, 0), static_cast<UINT32>(opPUSH1));
  control_->stopAt = -2;
  EXPECT_EQ(Run(pool), 3u);
  // Without a control nothing is asked, whatever the single-step word.
  core_->vtbl->SetDebugControl(core_, nullptr);
  log_.clear();
  EXPECT_EQ(Run(pool), 3u);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(DebugFetchOpcode(player(), code, 2), static_cast<UINT32>(opADD));
  pool->vtbl->Release(pool);
}

TEST_F(CoreDebugLinkTest, APoolsSymbolTableIsTakenBackBeforeItGoes) {
  ASSERT_NE(Find("Object"), nullptr);
  const std::vector<UINT8> image = StepperImage(true);
  log_.clear();
  Pool* pool = Load(image);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(log_, (std::vector<std::string>{"AddSymbolTable", "AddSymbolTable System",
                                            "RegisterScript Stepper code table debug"}));
  ASSERT_EQ(control_->added, pool->root3.get());
  log_.clear();
  pool->vtbl->Release(pool);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "RemoveSymbolTable"), 1);
  EXPECT_EQ(control_->removed, control_->added);
}

// The engine's own declarations, which conditions need for every field's
// type: loaded into the host's pool when the first class loads under a
// control and handed to it once; taken back before they are freed when
// the control goes. Without a control none are loaded.
TEST_F(CoreDebugLinkTest, TheSystemTableIsHandedWhileAControlIsAttached) {
  Pool* host = player()->pool;
  EXPECT_EQ(PoolSymbolTable(host), nullptr) << "a control alone loads nothing";
  Pool* pool = Load(StepperImage());
  ASSERT_NE(pool, nullptr);
  scSymbol* system = PoolSymbolTable(host);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(control_->system, system);
  EXPECT_NE(system->Ops()->FindToken(system, "Object", scTagClass), 0u)
      << "the engine's classes are declared";
  pool->vtbl->Release(pool);
  // A second class under the same control: the control has the table.
  log_.clear();
  pool = Load(StepperImage());
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(log_, std::vector<std::string>{"RegisterScript Stepper code no-table debug"});
  EXPECT_EQ(PoolSymbolTable(host), system);
  // The control goes: the table is taken back, then freed.
  log_.clear();
  core_->vtbl->SetDebugControl(core_, nullptr);
  EXPECT_EQ(log_, std::vector<std::string>{"RemoveSymbolTable System"});
  EXPECT_EQ(control_->removed, system);
  EXPECT_EQ(PoolSymbolTable(host), nullptr);
  pool->vtbl->Release(pool);
  // Without a control a class loads no table.
  pool = Load(StepperImage());
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(PoolSymbolTable(host), nullptr);
  EXPECT_EQ(log_.size(), 1u) << "nothing is told without a control";
  pool->vtbl->Release(pool);
  // A control that comes again is handed a table again.
  core_->vtbl->SetDebugControl(core_, control_);
  log_.clear();
  pool = Load(StepperImage());
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(log_, (std::vector<std::string>{"AddSymbolTable System",
                                            "RegisterScript Stepper code no-table debug"}));
  pool->vtbl->Release(pool);
}

TEST_F(CoreDebugLinkTest, AMarkAndAStoppingStepBreakAndTheProvedInstructionRuns) {
  Pool* pool = Load(StepperImage());
  ASSERT_NE(pool, nullptr);
  auto* code = static_cast<Bytecode*>(pool->root4.get());
  ASSERT_EQ(code->vtbl->SetOpcode(code, 2, kBreakOpcode), static_cast<UINT32>(opADD));
  EXPECT_EQ(code->vtbl->GetOpcode(code, 2), kBreakOpcode);
  // Whatever the control answers (nothing, an opcode not there, the break
  // itself), the proved ADD runs.
  for (INT32 answer : {0, static_cast<INT32>(opPUSH5), static_cast<INT32>(kBreakOpcode)}) {
    SCOPED_TRACE(answer);
    control_->breakOpcode = answer;
    log_.clear();
    EXPECT_EQ(Run(pool), 3u);
    EXPECT_EQ(log_, std::vector<std::string>{"OnBreak 2"});
    EXPECT_EQ(control_->breakSelf, self_) << "the frame's first word is the object";
  }
  // A step that stops breaks there; the mark still breaks once.
  core_->vtbl->SetSingleStep(core_, 1);
  control_->stopAt = 1;
  log_.clear();
  EXPECT_EQ(Run(pool), 3u);
  EXPECT_EQ(log_, (std::vector<std::string>{"OnStep 0", "OnStep 1", "OnBreak 1", "OnStep 2", "OnBreak 2",
                                            "OnStep 3"}));
  // The machine waits on the event the control answers: a set auto-reset
  // event lets it through once and is reset by that wait.
  core_->vtbl->SetSingleStep(core_, 0);
  const HANDLE event = CreateEventA(nullptr, 0, 1, nullptr);
  control_->breakWait = event;
  EXPECT_EQ(Run(pool), 3u);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  control_->breakWait = 0;
  CloseHandle(event);
  // Without a control the mark runs as ADD and nothing is told.
  core_->vtbl->SetDebugControl(core_, nullptr);
  log_.clear();
  EXPECT_EQ(Run(pool), 3u);
  EXPECT_TRUE(log_.empty());
  pool->vtbl->Release(pool);
}

TEST_F(CoreDebugLinkTest, ABreakpointArmedAtRegistrationIsAMarkOfTheProvedCode) {
  control_->armAt = 2;
  Pool* pool = Load(StepperImage());
  ASSERT_NE(pool, nullptr);
  auto* code = static_cast<Bytecode*>(pool->root4.get());
  EXPECT_EQ(code->vtbl->GetOpcode(code, 2), kBreakOpcode);
  EXPECT_FALSE(ScriptClassOf(code->classRec)->info->stale);
  log_.clear();
  EXPECT_EQ(Run(pool), 3u);
  EXPECT_EQ(log_, std::vector<std::string>{"OnBreak 2"});
  pool->vtbl->Release(pool);
}

}  // namespace
