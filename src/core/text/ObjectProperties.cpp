// The "Properties" statement of an engine object, over the typed text
// reader and writer.
#include "core/text/ObjectProperties.h"

#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spHandle.h"
#include "core/text/trStruct.h"
#include "core/text/trTyped.h"
#include "script/TypeModel.h"

namespace {

constexpr const CHAR* kPropertiesName = "Properties";
constexpr INT32 kPeekRoom = 64;

// The type named as the object's class; 0 after raising 4 when there is
// none or it is neither a struct nor a class.
SymTok ClassTypeOf(TypeModel* types, spHandle* object) {
  spClass* cls = object->GetClass();
  SymTok type = cls && cls->className ? types->FindTypeByName(cls->className) : 0;
  UINT32 base = types->GetBaseType(type);
  if (type && (base == symSTRUCT || base == symCLASS)) return type;
  exTHROW(4);
  return 0;
}

}  // namespace

void ReadObjectProperties(spHandle* object, Pool* pool, trStruct* stream, TypeModel* types) {
  const trStructMethods* in = stream->vtbl;
  in->ExpectName(stream, kPropertiesName);
  in->ExpectListBegin(stream);
  CHAR token[kPeekRoom];
  if (in->PeekToken(stream, token, sizeof token) && token[0] != ';') {
    SymTok type = ClassTypeOf(types, object);
    if (!type) return;
    ReadTypedObject(types, type, stream, object, object->GetClass()->instanceSize, pool, object);
  }
  in->ExpectListEnd(stream);
  in->ExpectStatementEnd(stream);
}

void WriteObjectProperties(spHandle* object, trStruct* stream, TypeModel* types) {
  SymTok type = ClassTypeOf(types, object);
  if (!type) return;
  const trStructMethods* out = stream->vtbl;
  out->WriteName(stream, kPropertiesName);
  out->BeginList(stream);
  // An aNoWrite type writes nothing: the list stays empty.
  WriteTypedObject(types, type, stream, object, object->GetClass()->instanceSize, BlockHeader(object)->pool,
                   object);
  out->EndList(stream);
  out->EndStatement(stream);
}
