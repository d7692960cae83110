// The probe script stopped in the nested block of Probe::Run, laid out by
// hand: a Probe object named "Hero" runs the method with argument 5, and
// its fields and the frame's locals hold the values the tests read back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "platform/LowMemory.h"
#include "support/ProbeScript.h"

class StoppedProbe : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(probe_.ok()) << probe_.Messages();
    probeClass_ = probe_.Class("Probe");
    run_ = probe_.Method(probeClass_, "Run");
    inner_ = probe_.InnerBlock("Probe");
    ASSERT_NE(run_, 0u);
    ASSERT_NE(inner_, 0u);
    self_ = probe_.NewObject("Probe");
    other_ = probe_.NewObject("ProbeBase");
    ASSERT_NE(self_, nullptr);
    ASSERT_NE(other_, nullptr);

    Set(other_, "held", 9);
    Set(self_, "hName", probe_.String("Hero"));
    Set(self_, "held", 13);
    Set(self_, "count", 7);
    Set(self_, "flag", 1);
    Put<UINT8>(self_, "ch", 0, 'a');
    Put<UINT8>(self_, "nul", 0, 0);
    const REAL pos[4] = {0.5f, 1.5f, 2.5f, 3.5f};
    for (UINT32 i = 0; i < 4; ++i) Put<REAL>(self_, "pos", 4 * i, pos[i]);
    // obj.inner.val: the struct's offset, then inner's, then val's.
    const SymTok outer = probe_.Local()->Ops()->FindToken(probe_.Local(), "ProbeOuter", scTagStruct);
    const SymTok innerStruct = probe_.Local()->Ops()->FindToken(probe_.Local(), "ProbeInner", scTagStruct);
    const UINT32 valAt = probe_.Member(outer, "inner")->offset + probe_.Member(innerStruct, "val")->offset;
    Put<INT32>(self_, "obj", valAt, 4);
    Set(self_, "other", static_cast<UINT32>(reinterpret_cast<uintptr_t>(other_)));
    label_ = probe_.String("Bob");
    Set(self_, "label", label_);

    frame_ = static_cast<UINT32*>(platform::LowAlloc(kFrameBytes));
    ASSERT_NE(frame_, nullptr);
    frame_[0] = static_cast<UINT32>(reinterpret_cast<uintptr_t>(self_));
    const auto* method = static_cast<SymMethod*>(probe_.Record(run_));
    Local(probe_.Member(method->args, "arg"), 5);
    Local(probe_.Member(method->locals, "outerLocal"), 11);
    Local(probe_.Member(inner_, "innerLocal"), 12);
  }
  void TearDown() override {
    platform::LowFree(frame_);
    // The hand-set handles are not the object's to release.
    if (self_) {
      for (const char* field : {"hName", "other", "label"}) Set(self_, field, 0);
      self_->vtbl->Release(self_);
    }
    if (other_) other_->vtbl->Release(other_);
  }

  // A word (or smaller value) at a field's offset plus `extra` bytes.
  template <class T>
  void Put(spHandle* object, const char* field, UINT32 extra, T value) {
    const SymTok cls = probe_.Class(object == self_ ? "Probe" : "ProbeBase");
    const SymField* f = probe_.Field(cls, field);
    ASSERT_NE(f, nullptr) << field;
    std::memcpy(reinterpret_cast<UINT8*>(object) + f->offset + extra, &value, sizeof(value));
  }
  void Set(spHandle* object, const char* field, UINT32 value) { Put<UINT32>(object, field, 0, value); }
  void Local(const SymField* f, UINT32 value) {
    ASSERT_NE(f, nullptr);
    ASSERT_LT(f->offset + 4, kFrameBytes);
    frame_[f->offset / 4] = value;
  }

  static constexpr UINT32 kFrameBytes = 64;
  ProbeScript probe_;
  SymTok probeClass_ = 0;
  SymTok run_ = 0;
  SymTok inner_ = 0;
  spHandle* self_ = nullptr;
  spHandle* other_ = nullptr;
  UINT32 label_ = 0;
  UINT32* frame_ = nullptr;
};
