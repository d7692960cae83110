// A geometry's task: the reference to it in the pool's reference table, and
// the attach and detach of the task tree when the geometry takes a new task.
#include "core/kernel/Pool.h"
#include "core/scene/behaviors/BeTask.h"
#include "core/scene/geometry/Geometry.h"

BeTask* Geometry::GetTask(Geometry* self) {
  if (self->task == 0) return nullptr;
  spObjRefTable* table = ObjRefTableOfPool(PoolOf(self));
  return table ? reinterpret_cast<BeTask*>(table->Ops()->GetRefObj(table, self->task)) : nullptr;
}

// The old reference is bound without loading before it is released, so its
// release sees the task it held, and that task's tree is detached. The new
// reference refers to the task itself, and the task tree is attached to
// this geometry from its top (no parent task).
void Geometry::SetTask(Geometry* self, BeTask* task) {
  if (self->task != 0) {
    if (spObjRefTable* table = ObjRefTableOfPool(PoolOf(self))) {
      const spObjRef old = self->task;
      spHandle* held = table->Ops()->BindRef(table, old, self, FALSE);
      if (const BeTaskMethods* ops = BeTaskOpsOf(held)) ops->OnTaskDetach(static_cast<BeTask*>(held));
      table = ObjRefTableOfPool(PoolOf(self));
      if (table) table->Ops()->ReleaseRef(table, old);
    }
    self->task = 0;
  }
  if (!task) return;
  if (spObjRefTable* table = ObjRefTableOfPool(PoolOf(self)))
    self->task = table->Ops()->NewHandleRef(table, self, task);
  if (self->task == 0) return;
  if (const BeTaskMethods* ops = BeTaskOpsOf(task)) ops->OnTaskAttach(task, nullptr, self);
}
