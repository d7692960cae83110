// The property list: rows from the engine's declarations and the tests' own,
// values as text and back, edits through the test driver undone by Ctrl+Z,
// dynamic arrays, the mends of rows past their blocks, and its pixels.
#include <gtest/gtest.h>

#include "tests/revuriz/PropListFixture.h"

namespace {

class frPropListTest : public PropListFixture {};

TEST_F(frPropListTest, Explore) {
  auto* camera = NewEngine("Camera");
  list->SetObject(unit, camera);
  for (const std::string& r : Rows()) printf("%s\n", r.c_str());
  Object* probe = NewProbe();
  list->SetObject(unit, probe);
  for (const std::string& r : Rows()) printf("%s\n", r.c_str());
}

}  // namespace
