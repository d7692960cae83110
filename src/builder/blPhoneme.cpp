// blPhoneme: a phoneme template read by the frame's readers into the
// package's pool.
#include "builder/blPhoneme.h"

#include "builder/blItemFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/objects/PoolIterator.h"
#include "core/text/trText.h"
#include "frame/auObject.h"
#include "frame/auPhoneme.h"
#include "frame/frObjectClass.h"

// Turns a phoneme file into an engine object in the caller's pool. LoadFile checks the file type,
// opens a text stream and calls LoadPhonemeFile through the method table, which checks the header
// and reads the object list. The unit that comes back is only a carrier: LoadFile returns the
// engine object it holds, or null if any step refused the file.
const blPhonemeMethods* blPhoneme::Methods() {
  static const blPhonemeMethods* table = [] {
    blPhonemeMethods t{};
    // The base slots are copied first; done after the assignments below, this would overwrite
    // LoadFile and the two name getters.
    static_cast<blObjectMethods&>(t) = *blObject::Methods();
    t.LoadFile = LoadFile;
    t.GetFolderName = GetFolderName;
    t.GetFileExtension = GetFileExtension;
    t.LoadPhonemeFile = LoadPhonemeFile;
    return MakeStaticTable(t);
  }();
  return table;
}

spHandle* blPhoneme::LoadFile(blObject* self, const CHAR* path, Pool* pool) {
  if (!blIsFileOfType(self, path, FourCC(".phn"))) return nullptr;
  spInstance* host = blHostOf(self);
  auto* item = static_cast<blPhoneme*>(self);
  auObject* unit = nullptr;
  exTRY {
    trText in(host);
    in.OpenRead(path);
    ReadArgs args{&in, pool, nullptr, 0};
    unit = item->PhonemeOps()->LoadPhonemeFile(item, &args);
    exPopTry(FALSE);
  }
  exCATCH {
    // The readers took out what they made; the item builds nothing.
    exPopTry(FALSE);
    return nullptr;
  }
  exEND
  spHandle* engine = unit ? unit->itsMdObj.get() : nullptr;
  // A refused header or object leaves engine null without a raise, so this call receives null too.
  blMakeIdFindable(engine);
  return engine;
}

const CHAR* blPhoneme::GetFolderName(blObject*) { return "Phoneme"; }
const CHAR* blPhoneme::GetFileExtension(blObject*) { return ".phn"; }

auObject* blPhoneme::LoadPhonemeFile(blPhoneme*, ReadArgs* args) {
  frObjectClass* readers = frObjectClassDesc();
  trStruct* stream = args->theFile;
  if (!readers->Ops()->ReadFileStart(readers, stream, kPhonemeFileKind, kPhonemeFileVersion,
                                     kPhonemeFileVersion))
    return nullptr;
  frObject* read = readers->Ops()->ReadObjectList(readers, args);
  if (!read) return nullptr;
  // The kind is tested before the cast, and a unit without an engine object is refused because
  // LoadFile would have nothing to return.
  if (!IsKindNamed(read->GetClass(), "auPhoneme") || !static_cast<auObject*>(read)->itsMdObj) {
    // Returning null leaves the caller no pointer to the object, so it is disposed here.
    read->Ops()->HDispose(read);
    return nullptr;
  }
  return static_cast<auObject*>(read);
}

spClass* blPhonemeClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(blPhoneme::Methods(), "blPhoneme", "blObject", sizeof(blPhoneme), nullptr);
    c->superClass = blObjectClass();
    return c;
  }();
  return cls;
}
