// A log of what authoring-unit doubles are told, one line per call, while a
// UnitCallLog lives: "<name> dirty <0|1>" for each SetDirtyFlag of a unit
// whose class takes UnitCallLog::Methods(), "<name> update <reason> <parm>"
// for each update notice, and the lines the doubles add themselves.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "frame/frObject.h"

class UnitCallLog {
 public:
  UnitCallLog() {
    Current() = this;
    frObject::SetUpdateSink(OnUpdate);
  }
  ~UnitCallLog() {
    frObject::SetUpdateSink(nullptr);
    Current() = nullptr;
  }
  UnitCallLog(const UnitCallLog&) = delete;
  UnitCallLog& operator=(const UnitCallLog&) = delete;

  void Name(const void* object, const std::string& name) { names_[object] = name; }
  // The lines so far; the log starts afresh.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(lines_);
    return out;
  }
  // Adds "<name> <what>" to the running log.
  static void Add(const void* object, const std::string& what) {
    if (UnitCallLog* log = Current()) {
      auto it = log->names_.find(object);
      log->lines_.push_back((it == log->names_.end() ? std::string("?") : it->second) + " " + what);
    }
  }

  // frObject's table with a SetDirtyFlag that logs and changes the flags as
  // the unit's own does (setting also marks the pool changed), without a
  // notice of its own.
  static const frObjectMethods* Methods() {
    static const frObjectMethods* table = [] {
      frObjectMethods t = *frObject::Methods();
      t.SetDirtyFlag = [](frObject* self, BOOL dirty) {
        Add(self, dirty ? "dirty 1" : "dirty 0");
        if (dirty) {
          self->frameFlags |= ffDirty;
          PoolOf(self)->flags |= poolfChanged;
        } else {
          self->frameFlags &= ~static_cast<UINT32>(ffDirty);
        }
      };
      return MakeStaticTable(t);
    }();
    return table;
  }

 private:
  static UnitCallLog*& Current() {
    static UnitCallLog* current = nullptr;
    return current;
  }
  static void OnUpdate(frObject* object, INT32 reason, INT32 parm) {
    Add(object, "update " + std::to_string(reason) + " " + std::to_string(parm));
  }

  std::map<const void*, std::string> names_;
  std::vector<std::string> lines_;
};
