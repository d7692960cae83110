// Objects that record what a progressive stream hands them, and the
// content they come in: shared by the stream reader's tests and its fuzz
// target. "StreamRecorder" is an Object whose ReadStream keeps, per object
// id, the bytes of each record with the slice time it arrived in and its
// first and last flags; WriteRecords writes the slice records of a stream
// block for two of them.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/net/InetStream.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"

constexpr UINT32 kRecorderPayloadTag = FourCC("Payl");

// What recording objects received: per object id, the bytes of every
// record with the slice time it arrived in, and the first and last flags.
struct Delivery {
  INT32 sliceTime;
  std::string bytes;
  INT32 firsts = 0;
  INT32 lasts = 0;
  bool operator==(const Delivery& o) const {
    return sliceTime == o.sliceTime && bytes == o.bytes && firsts == o.firsts && lasts == o.lasts;
  }
};
inline std::map<UINT32, std::vector<Delivery>>& Deliveries() {
  static std::map<UINT32, std::vector<Delivery>> log;
  return log;
}
inline INT32& SeekNotices() {
  static INT32 n = 0;
  return n;
}

inline INT32 RecorderReadStream(Object* self, ReadStreamArgs* args) {
  if (args->seek) {
    ++SeekNotices();
    return 0;
  }
  InetStream* s = args->stream;
  auto& list = Deliveries()[self->id];
  if (args->first || list.empty()) list.push_back({s ? s->sliceTime : -2, ""});
  Delivery& d = list.back();
  d.bytes.append(reinterpret_cast<const char*>(args->data.get()), static_cast<size_t>(args->count));
  d.firsts += args->first ? 1 : 0;
  d.lasts += args->last ? 1 : 0;
  return args->count;
}

// "StreamRecorder": an Object whose ReadStream records what it receives.
inline spClass* RecorderClass() {
  static spClass* cls = [] {
    static const ObjectMethods* ops = [] {
      ObjectMethods t = *static_cast<const ObjectMethods*>(ObjectClass()->MethodTable());
      t.ReadStream = RecorderReadStream;
      return MakeStaticTable(t);
    }();
    static const GUID guid = {0x6b656d72, 0x7374, 0x7265, {0x61, 0x6d, 0x72, 0x65, 0x63, 0x6f, 0x72, 0x64}};
    spClass* c = spClass::Create(ops, "StreamRecorder", "Object", sizeof(Object), &guid);
    c->superClass = ObjectClass();
    spClass::SetClassInfo(c, static_cast<spClassInfo*>(ObjectClass()->hClassInfo.get()));
    return c;
  }();
  return cls;
}

constexpr UINT32 kObjA = 101, kObjB = 102;

// Slice records of block i: A gets 3 + i bytes, B an empty record, then 70
// bytes (so that records cross the pieces).
inline BOOL WriteRecords(fiFile* stream, INT32 index, REAL, void*) {
  auto put = [&](UINT32 id, const std::string& bytes) {
    const UINT32 words[2] = {id, static_cast<UINT32>(bytes.size())};
    return stream->vtbl->Write(stream, words, 8, nullptr) &&
           (bytes.empty() || stream->vtbl->Write(stream, bytes.data(), static_cast<INT32>(bytes.size()), nullptr));
  };
  return put(kObjA, std::string(static_cast<size_t>(3 + index), static_cast<char>('a' + index))) &&
         put(kObjB, "") && put(kObjB, std::string(70, static_cast<char>('0' + index)));
}


// A pool with its tables, a payload text as its fifth root and the two
// recorders as models.
inline Pool* NewRecorderContentPool(mmSys* mm, const char* payload) {
  Pool* pool = mm->vtbl->NewPool(mm);
  for (spClass* cls : {StrTableClassDesc(), spObjRefTableClassDesc(), ModelArrayClassDesc()})
    cls->vtbl->New(cls, pool);
  auto* text =
      static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(std::strlen(payload) + 1), kRecorderPayloadTag));
  std::memcpy(text, payload, std::strlen(payload) + 1);
  pool->root4 = text;
  for (UINT32 id : {kObjA, kObjB}) {
    auto* obj = static_cast<Object*>(RecorderClass()->vtbl->New(RecorderClass(), pool));
    obj->id = id;
    ModelArray* models = pool->root2;
    models->Ops()->AddModel(models, obj);
  }
  return pool;
}
