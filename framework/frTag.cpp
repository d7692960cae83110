// The tag root: the kind test's end and the low-heap allocation that every
// framework object shares.
#include "framework/frTag.h"

#include "platform/LowMemory.h"

UINT32 frTag::GetTag() { return kTagFtag; }

BOOL frTag::IsKindOf(UINT32 tag) { return tag == kTagFtag; }

void frTag::Destroy(INT32 flags) {
  if (flags & 1)
    delete this;
  else
    this->~frTag();
}

void* frTag::operator new(std::size_t bytes) noexcept { return platform::LowAlloc(bytes); }

void frTag::operator delete(void* p) noexcept { platform::LowFree(p); }
