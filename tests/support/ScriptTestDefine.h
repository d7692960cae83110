// A test's script class from assembler text: a failure to make it is a test
// failure showing the reason and the text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/ScriptTestClass.h"

inline spClass* DefineScriptClassOrFail(Pool* pool, const std::string& text) {
  std::string error;
  spClass* cls = DefineScriptClass(pool, text, &error);
  if (!cls) ADD_FAILURE() << error << "\n" << text;
  return cls;
}
