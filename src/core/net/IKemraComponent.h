// The component object of a component library: what the library's export
// KemraCreateComponent hands back answers, through QueryInterface with
// IID_IKemraComponent, an object of this interface that
// reports the component's name, version and flags. The component manager
// checks a loaded library with it.
#pragma once

#include "core/kernel/spService.h"

struct spInstance;
struct IKemraComponent;

// The export of every component library: makes the library's object and
// stores it at *out (left null on failure); the answer is not used.
typedef INT32 (*KemraCreateComponentFunc)(spInstance* host, void** out);

// Operations in slot order.
struct IKemraComponentMethods {
  HRESULT (*QueryInterface)(IKemraComponent* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(IKemraComponent* self);
  UINT32 (*Release)(IKemraComponent* self);
  INT32 (*GetStatus)(IKemraComponent* self);
  spService* (*GetService)(IKemraComponent* self);
  // Copy the text with its terminator and answer 0; -1 without writing when
  // the text's length is not below length.
  INT32 (*GetVersion)(IKemraComponent* self, CHAR* buffer, UINT32 length);
  INT32 (*GetName)(IKemraComponent* self, CHAR* buffer, UINT32 length);
  UINT32 (*GetFlags)(IKemraComponent* self);
};
static_assert(sizeof(IKemraComponentMethods) == 8 * 8);
SP_SLOT_LIST(IKemraComponentMethods, spNoSlots, QueryInterface, AddRef, Release, GetStatus, GetService,
             GetVersion, GetName, GetFlags);

struct IKemraComponent {
  ptr32<const IKemraComponentMethods> vtbl;
};
static_assert(sizeof(IKemraComponent) == 4);
