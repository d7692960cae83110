// What tests read of the engine's state: the live blocks of a heap that
// carry one tag, and the code and message a body raises.
#pragma once

#include <string>
#include <utility>

#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"

// Live blocks (reference count above 0) of the manager's heap.
inline INT32 LiveBlockCount(mmSys* mm) {
  INT32 n = 0;
  mmBlockWalker walk(mm->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount) ++n;
  return n;
}

// Live blocks (reference count above 0) of the manager's heap with this tag.
inline INT32 LiveBlocksTagged(mmSys* mm, UINT32 tag) {
  INT32 n = 0;
  mmBlockWalker walk(mm->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount && h->tag == tag) ++n;
  return n;
}

// The code raised in body (0 for none) and the message it carried, read in
// the handler: the message is cleared once no frame is left.
template <class F>
std::pair<INT32, std::string> RaisedWithMessage(F&& body) {
  INT32 code = 0;
  CHAR message[256] = "";
  exTRY {
    body();
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exGetErrorMessage(message, sizeof message);
    exPopTry(FALSE);
  }
  exEND
  return {code, message};
}
