// The code generator: golden instruction sequences, the compiled class
// image, and generated methods run on the script machine.
#include <gtest/gtest.h>

#include "support/ScriptGenerateFixture.h"

namespace {

class GenerateCodeTest : public ScriptGenerateFixture {};

// The declarations the sources compile against give Object its 44 slots
// and the built-in module record.
TEST_F(GenerateCodeTest, SystemDeclarationsCompile) {
  EXPECT_EQ(Messages(), "");
  OpenCompile();
  const SymTok object = model_->FindTypeByName("Object");
  ASSERT_NE(object, 0u);
  EXPECT_EQ(model_->GetSlotCount(object), 44u);
  EXPECT_EQ(model_->GetSize(object), 40u);
  EXPECT_NE(model_->builtins, 0u);
  EXPECT_EQ(model_->GetSlotCount(model_->FindTypeByName("scSystem")), 23u);
}

}  // namespace
