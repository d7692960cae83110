// The spinner script the compile tests run end to end: a class over Object
// whose OnUpdate counts its calls and hands the third to Object's own
// OnUpdate through super. Shared by the tests that compile it in different
// ways (generated directly, through the compile driver, against the
// program's embedded declarations).
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "core/kernel/Bytecode.h"
#include "core/objects/Object.h"

// The source; `true` comes from the declarations.
inline constexpr const char* kSpinnerSource =
    "class Spinner : Object {\n"
    "  int32 ticks;\n"
    "  boolean OnUpdate() { ticks = ticks + 1; if (ticks > 2) { return super.OnUpdate(); } return true; }\n"
    "}\n";

// The compiled class overrides OnUpdate (slot 19) and nothing else.
inline void ExpectOnlyOnUpdateOverridden(const Bytecode* code) {
  for (UINT32 slot = 0; slot < code->numMethods; ++slot)
    EXPECT_EQ(code->SlotMap()[slot] != kNoMethod, slot == 19) << "slot " << slot;
}

// Three native calls of a fresh spinner's OnUpdate answer TRUE, TRUE, then
// Object::OnUpdate's answer, and `ticks` (at 40) reads 3.
inline void ExpectSpinnerCountsToThree(Object* object) {
  const ObjectMethods* ops = object->Ops();
  EXPECT_TRUE(ops->OnUpdate(object));
  EXPECT_TRUE(ops->OnUpdate(object));
  EXPECT_EQ(ops->OnUpdate(object), Object::OnUpdate(object));
  UINT32 ticks = 0;
  std::memcpy(&ticks, reinterpret_cast<UINT8*>(object) + 40, 4);
  EXPECT_EQ(ticks, 3u);
}
