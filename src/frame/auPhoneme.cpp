// The phoneme unit: its file header and its table and descriptor.
#include "frame/auPhoneme.h"

#include "core/kernel/auClass.h"
#include "core/sound/Phoneme.h"
#include "core/text/trStruct.h"

// Builds the unit's method table by copying auObject's and replacing one slot, and registers the
// class with it on first use.
const auObjectMethods* auPhoneme::Methods() {
  static const auObjectMethods* table = [] {
    auObjectMethods t = *auObject::Methods();
    t.WriteFileHandle = WriteFileHandle;
    return MakeStaticTable(t);
  }();
  return table;
}

Phoneme* auPhoneme::GetMdPhoneme() const {
  spHandle* engine = itsMdObj;
  return engine && engine->IsAFast(PhonemeClass()) ? static_cast<Phoneme*>(engine) : nullptr;
}

// The header must precede the tree that HWrite puts out, and only HWrite's result is returned.
INT32 auPhoneme::WriteFileHandle(frObject* self, WriteArgs* args) {
  trStruct::WriteFileHeader(args->theFile, kPhonemeFileKind, kPhonemeFileVersion);
  return self->Ops()->HWrite(self, args);
}

spClass* auPhonemeClass() {
  static spClass* cls =
      auClass::Create(auPhoneme::Methods(), "auPhoneme", "auObject", "Phoneme", sizeof(auPhoneme));
  return cls;
}
