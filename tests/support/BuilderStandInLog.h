// Test helpers over the builder stand-ins: items made in a pool and put
// under a parent, and a log of the calls the stand-ins report ("<call>
// <name>", the object's builder name) while a BuilderCallLog lives.
#pragma once

#include <string>
#include <vector>

#include "builder/blDoc.h"
#include "builder/blGroup.h"
#include "builder/blPackage.h"
#include "core/kernel/spClass.h"

// An item of the class in the pool, named, put last under parent (when one
// is given).
inline blObject* NewBuilderItem(spClass* cls, Pool* pool, const CHAR* name, frObject* parent = nullptr) {
  auto* item = static_cast<blObject*>(cls->vtbl->New(cls, pool));
  item->Ops()->SetName(item, name);
  if (parent) {
    attachInfo at{parent, nullptr};
    frObject::Attach(item, &at);
  }
  return item;
}

class BuilderCallLog {
 public:
  BuilderCallLog() {
    Current() = this;
    blObject::SetCallSink(Record);
  }
  ~BuilderCallLog() {
    blObject::SetCallSink(nullptr);
    Current() = nullptr;
  }
  BuilderCallLog(const BuilderCallLog&) = delete;
  BuilderCallLog& operator=(const BuilderCallLog&) = delete;

  std::vector<std::string> lines;
  // Called with each line before it is stored; may add to it.
  std::string (*decorate)(const std::string& line) = nullptr;

 private:
  static BuilderCallLog*& Current() {
    static BuilderCallLog* current = nullptr;
    return current;
  }
  static void Record(const CHAR* call, blObject* object) {
    CHAR name[blNameSize] = "";
    if (object) object->Ops()->GetName(object, name);
    std::string line = std::string(call) + " " + name;
    if (Current()->decorate) line = Current()->decorate(line);
    Current()->lines.push_back(line);
  }
};
