// A test authoring unit: an auObject keeping its own tree links, counting
// its binds and unbinds, and logging its disposal and the update notices it
// is sent, for the tests of the tree edits. Its table is frObject's with
// these replacements, so none of auObject's own operations are its: a copy
// of it shares its engine object. Class changes and replacements, which
// copy a unit with its engine object, are tested on real units
// (auClassOps::NewUnit).
#pragma once

#include <string>
#include <vector>

#include "core/kernel/piCom.h"
#include "frame/frObject.h"

struct TestFrameUnit : auObject {
  ptr32<frObject> up;
  ptr32<frObject> down;
  ptr32<frObject> right;
  ptr32<frObject> left;
  INT32 bound;  // Bind calls less Unbind calls
  INT32 id;     // the name in the logs

  static TestFrameUnit* Of(frObject* o) { return static_cast<TestFrameUnit*>(o); }

  // "<id>:<reason>" for every update notice, "~<id>" for every disposal,
  // while a log is set (SetLog).
  static std::vector<std::string>*& Log() {
    static std::vector<std::string>* log = nullptr;
    return log;
  }
  static void LogLine(std::string line) {
    if (Log()) Log()->push_back(std::move(line));
  }
  static void OnUpdate(frObject* o, INT32 reason, INT32) {
    LogLine(std::to_string(Of(o)->id) + ":" + std::to_string(reason));
  }

  static const frObjectMethods* Methods() {
    static const frObjectMethods* table = [] {
      frObjectMethods t = *frObject::Methods();
      t.Dispose = [](spHandle* self) {
        LogLine("~" + std::to_string(static_cast<TestFrameUnit*>(self)->id));
      };
      t.Bind = [](frObject* self) { ++Of(self)->bound; };
      t.Unbind = [](frObject* self) { --Of(self)->bound; };
      t.SetUpObj = [](frObject* self, frObject* o) { Of(self)->up = o; };
      t.SetDownObj = [](frObject* self, frObject* o) { Of(self)->down = o; };
      t.SetRightObj = [](frObject* self, frObject* o) { Of(self)->right = o; };
      t.SetLeftObj = [](frObject* self, frObject* o) { Of(self)->left = o; };
      t.GetUpObj = [](frObject* self) -> frObject* { return Of(self)->up; };
      t.GetDownObj = [](frObject* self) -> frObject* { return Of(self)->down; };
      t.GetRightObj = [](frObject* self) -> frObject* { return Of(self)->right; };
      t.GetLeftObj = [](frObject* self) -> frObject* { return Of(self)->left; };
      return MakeStaticTable(t);
    }();
    return table;
  }
};
static_assert(sizeof(TestFrameUnit) == 44);
