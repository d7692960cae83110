// Saving a file so that a failure never costs the copy it replaces: the new
// contents go into a temporary file made beside the target, which is written
// out to the disk and then renamed over the target in one step. Until that
// rename the old file stays as it was; when anything fails the temporary
// file is deleted and the old one is untouched. Every save of the authoring
// tool (units, behaviours, projects) goes through it.
#pragma once

#include <utility>

#include "generic/Types.h"

struct fiFile;
struct fiSys;

// Writes the contents into the stream it is given (not its to release).
using fiSafeWriter = void (*)(fiFile* out, void* user);

// The temporary file is "~" and eight hexadecimal digits with ".tmp", a name
// not in use, created exclusively in the target's folder. Raises 36 (message:
// the target) when the target exists read-only, 11 (message: the target,
// or the temporary file's path when it cannot be opened again) when no
// temporary file can be made beside it, 6 when the
// contents cannot be written out or flushed to the disk, 32 (message: the
// target) when the rename fails; and whatever write raises. When it raises,
// the temporary file is gone.
void fiSafeWrite(fiSys* fs, const CHAR* target, fiSafeWriter write, void* user);

// The same with any callable taking the stream.
template <class Write>
void fiSafeWrite(fiSys* fs, const CHAR* target, Write&& write) {
  fiSafeWrite(
      fs, target, [](fiFile* out, void* user) { (*static_cast<std::remove_reference_t<Write>*>(user))(out); },
      &write);
}
