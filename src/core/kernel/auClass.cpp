// Authoring-unit descriptors: construction; the class table resolves the
// edited engine class when the descriptor is registered.
#include "core/kernel/auClass.h"

void auClass::Construct(auClass* self, ptr32<const void>* variable, const CHAR* name, const CHAR* superName,
                        const CHAR* engineClassName, UINT32 instanceSize) {
  spClass::Construct(self, variable, name, superName, instanceSize);
  self->engineClassName = StaticName(engineClassName ? engineClassName : "");
  self->engineClass = nullptr;
}

auClass* auClass::Create(const void* methods, const CHAR* name, const CHAR* superName,
                         const CHAR* engineClassName, UINT32 instanceSize) {
  auto* self = static_cast<auClass*>(platform::StaticAlloc(sizeof(auClass), 4));
  Construct(self, NewMethodVariable(methods), name, superName, engineClassName, instanceSize);
  return self;
}
