// The "Properties" statement of an engine object, over the typed text
// reader and writer.
#include "script/typed/ObjectProperties.h"

#include <cstring>

#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spHandle.h"
#include "core/text/trStruct.h"
#include "script/GetTypeModel.h"
#include "script/TypeModel.h"
#include "script/typed/trTyped.h"
#include "script/typed/trTypedLocal.h"

namespace {

constexpr const CHAR* kPropertiesName = "Properties";
constexpr INT32 kPeekRoom = 64;

// The type named as the object's class; 0 after raising 4 when there is
// none (or no model) or it is neither a struct nor a class.
SymTok ClassTypeOf(TypeModel* types, spHandle* object) {
  spClass* cls = object->GetClass();
  SymTok type = types && cls && cls->className ? TypeFactsOf(types).ClassType(cls->className) : 0;
  if (type) return type;
  exTHROW(exErrInvalidParam);
  return 0;
}

// Runs body over the object's type model (null when it has none) and
// releases the model, also when an error passes through body (the jump to
// its frame runs the holder's destructor: no frame of its own is armed for
// every object read or written).
template <class Body>
void WithObjectTypeModel(spHandle* object, Body body) {
  struct Held {
    TypeModel* types;
    ~Held() {
      if (types) types->Release();
    }
  } held{GetTypeModel(object)};
  body(held.types);
}

}  // namespace

void ReadObjectProperties(spHandle* object, Pool* pool, trStruct* stream) {
  WithObjectTypeModel(object, [&](TypeModel* types) { ReadObjectProperties(object, pool, stream, types); });
}

void WriteObjectProperties(spHandle* object, trStruct* stream) {
  WithObjectTypeModel(object, [&](TypeModel* types) { WriteObjectProperties(object, stream, types); });
}

void ReadObjectProperties(spHandle* object, Pool* pool, trStruct* stream, TypeModel* types) {
  trTypedPass pass;
  const trStructMethods* in = stream->vtbl;
  in->ExpectName(stream, kPropertiesName);
  in->ExpectListBegin(stream);
  CHAR token[kPeekRoom];
  // Without a type model only an empty list can be read: a list that holds
  // fields raises 4 below.
  const BOOL peeked = in->PeekToken(stream, token, sizeof token);
  if (peeked && token[0] != ';' && (types || std::strcmp(token, "}") != 0)) {
    SymTok type = ClassTypeOf(types, object);
    if (!type) return;
    ReadTypedObject(types, type, stream, object, object->GetClass()->instanceSize, pool, object);
  }
  in->ExpectListEnd(stream);
  in->ExpectStatementEnd(stream);
}

void WriteObjectProperties(spHandle* object, trStruct* stream, TypeModel* types) {
  trTypedPass pass;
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
