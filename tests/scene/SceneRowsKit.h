// The scene layer's class rows read as the registration list is read: by
// index, the row's descriptor (its module's). The scene tests run under the
// scene layer's configuration, which registers these rows; the root joins
// them into the engine's list (engine_tests checks the join). With them,
// the class identifiers of the engine classes.
#pragma once

#include "core/kernel/spClassIds.h"
#include "core/scene/SceneConfiguration.h"

// The rows; *count receives their number.
inline const spClassEntry* SceneClassList(INT32* count) {
  const spClassRows rows = SceneClassRows();
  if (count) *count = rows.count;
  return rows.rows;
}

// The descriptor of row index; null for an index outside the rows.
inline spClass* SceneClassDescriptor(INT32 index) {
  const spClassRows rows = SceneClassRows();
  if (index < 0 || index >= rows.count) return nullptr;
  return rows.rows[index].descriptor();
}
