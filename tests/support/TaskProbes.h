// The task records of a host's task service, for tests that check which
// update tasks objects and services keep.
#pragma once

#include <algorithm>
#include <vector>

#include "core/kernel/taskSvc.h"

// Every record, in the order EnumTasks visits them.
inline std::vector<taskRecord> AllTaskRecords(taskSvc* tasks) {
  std::vector<taskRecord> records;
  tasks->Ops()->EnumTasks(
      tasks,
      [](taskRecord* r, void* user) -> BOOL {
        static_cast<std::vector<taskRecord>*>(user)->push_back(*r);
        return TRUE;
      },
      &records);
  return records;
}

// The records whose parameter is that word (an object's or service's low address).
inline std::vector<taskRecord> TaskRecordsWithParameter(taskSvc* tasks, UINT32 parameter) {
  std::vector<taskRecord> records = AllTaskRecords(tasks);
  std::erase_if(records, [parameter](const taskRecord& r) { return r.parameter != parameter; });
  return records;
}
