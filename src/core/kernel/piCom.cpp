// The method-table length registry: one map from table address to slot
// count, shared by every thread that registers classes.
#include "core/kernel/piCom.h"

#include <mutex>
#include <unordered_map>

namespace {

struct MethodTableLengths {
  std::mutex lock;
  std::unordered_map<const void*, UINT32> slots;
};

MethodTableLengths& Lengths() {
  static MethodTableLengths* lengths = new MethodTableLengths;  // lives as long as the tables
  return *lengths;
}

}  // namespace

void RecordMethodTable(const void* table, UINT32 slots) {
  if (!table) return;
  MethodTableLengths& m = Lengths();
  std::lock_guard<std::mutex> g(m.lock);
  m.slots[table] = slots;
}

void ForgetMethodTable(const void* table) {
  MethodTableLengths& m = Lengths();
  std::lock_guard<std::mutex> g(m.lock);
  m.slots.erase(table);
}

BOOL MethodTableSlots(const void* table, UINT32* slots) {
  MethodTableLengths& m = Lengths();
  std::lock_guard<std::mutex> g(m.lock);
  auto it = m.slots.find(table);
  if (it == m.slots.end()) return FALSE;
  if (slots) *slots = it->second;
  return TRUE;
}
