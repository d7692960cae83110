// The root class and the run-time class records.
#include "platform/mfc/Object.h"

// Tells an object's kind at run time by following linked class records: the virtual
// GetRuntimeClass picks the real class's record, and the null base here ends the walk.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int32_t>(sizeof(CObject)), 0xFFFF,
                                             nullptr, nullptr};

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // Starts at the class itself, so a class counts as derived from itself; a null base gives FALSE.
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
  return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

void CObject::Serialize(CArchive&) {}
