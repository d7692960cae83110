// The grid's entry: its tag and kind test.
#include "framework/frGridEntry.h"

UINT32 frGridEntry::GetTag() { return kTagGent; }

BOOL frGridEntry::IsKindOf(UINT32 tag) { return tag == kTagGent || frTag::IsKindOf(tag); }
