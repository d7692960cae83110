// The class library's root class and its run-time classes: every class
// declared dynamic has a CRuntimeClass record (its name, size, base and, for
// a class declared creatable, a function that makes a default object), so
// the framework can make documents, frames, views and threads from the
// records a program hands it (RUNTIME_CLASS), and ask an object its kind.
#pragma once

#include "platform/mfc/AfxTypes.h"

class CArchive;
class CObject;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int32_t m_nObjectSize;
  UINT m_wSchema;                     // 0xFFFF: not serialisable by class
  CObject* (*m_pfnCreateObject)();    // null: not creatable
  const CRuntimeClass* m_pBaseClass;  // null for CObject

  // A new default object of the class; null when the class is not creatable.
  CObject* CreateObject() const;
  // Whether the class is `base` or derives from it.
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
 public:
  static const CRuntimeClass classCObject;
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* runtimeClass) const;
  // Reads or writes the object's state; the root class has none.
  virtual void Serialize(CArchive& ar);

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (const_cast<CRuntimeClass*>(&class_name::class##class_name))

#define DECLARE_DYNAMIC(class_name)             \
 public:                                        \
  static const CRuntimeClass class##class_name; \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, create)                                     \
  const CRuntimeClass class_name::class##class_name = {#class_name,                                      \
                                                       static_cast<int32_t>(sizeof(class_name)), 0xFFFF, \
                                                       create, RUNTIME_CLASS(base_class_name)};          \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)         \
  CObject* class_name::CreateObject() { return new class_name; } \
  IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, class_name::CreateObject)
