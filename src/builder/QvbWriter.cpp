// The applet scene writer's binary forms and its value-writer table.
#include "builder/QvbWriter.h"

#include <algorithm>
#include <cstring>

#include "core/kernel/exSys.h"

namespace qvb_writer {

// The slots that write nothing and read nothing.
template <class R, class... A>
struct Nothing {
  // R() gives zero or null for a slot with a result and is also valid when R is void, so one
  // template serves both kinds of slot.
  static R Call(trStruct*, A...) { return R(); }
};
template <class R, class... A>
void SetNothing(R (*&slot)(trStruct*, A...)) {
  // The slot's own type supplies R and A, so the stub matches its signature exactly and a changed
  // slot needs no edit here.
  slot = &Nothing<R, A...>::Call;
}

// Unchecked downcast: the table from Methods may only be installed on a QvbWriter, because its
// functions reach out, depth and types through this.
QvbWriter* Of(trStruct* self) { return static_cast<QvbWriter*>(self); }

}  // namespace qvb_writer

QvbWriter::QvbWriter(spInstance* owner, fiFile* stream) : trStruct{}, out(stream) {
  vtbl = Methods();
  host = owner;
  mode = trModeWrite;
  fileVersion = 0;
  fileName[0] = 0;
}

const trStructMethods* QvbWriter::Methods() {
  using qvb_writer::SetNothing;
  // Built once, on the first call, and then shared by the writers. Text layout and reading slots
  // get stubs, so generic code may call them without a null test and without adding bytes to the
  // binary stream; the slots assigned afterwards do the real work.
  static const trStructMethods* table = [] {
    trStructMethods m{};
    SetNothing(m.NewLine), SetNothing(m.WriteComment), SetNothing(m.WriteToken), SetNothing(m.BeginList);
    SetNothing(m.EndList), SetNothing(m.WriteName), SetNothing(m.EndStatement), SetNothing(m.BeginBlock);
    SetNothing(m.EndBlock), SetNothing(m.ReadByte), SetNothing(m.UnreadByte), SetNothing(m.ReadInt);
    SetNothing(m.ReadBool), SetNothing(m.ReadReal), SetNothing(m.ReadIdentifier), SetNothing(m.ReadString);
    SetNothing(m.PeekToken), SetNothing(m.ReadToken), SetNothing(m.ExpectListBegin);
    SetNothing(m.ExpectListEnd), SetNothing(m.SkipList), SetNothing(m.Unused3), SetNothing(m.Unused4);
    SetNothing(m.ExpectName), SetNothing(m.ExpectStatementEnd), SetNothing(m.SkipValue);
    SetNothing(m.ReadBlockBegin), SetNothing(m.ReadBlockEnd), SetNothing(m.SkipValue2),
        SetNothing(m.ReadEmbed);
    SetNothing(m.ReadBlockEnd2), SetNothing(m.SaveState), SetNothing(m.RestoreState),
        SetNothing(m.SyntaxError);
    SetNothing(m.WriteDirective), SetNothing(m.NextToken), SetNothing(m.ReadLine),
        SetNothing(m.ReadDirective);
    SetNothing(m.SkipLine), SetNothing(m.GetLine);
    m.WriteInt = WriteInt;
    m.WriteUInt = WriteUInt;
    m.WriteBool = WriteBool;
    m.WriteReal = WriteReal;
    m.WriteString = WriteString;
    m.BeginClass = BeginClass;
    m.EndClass = EndClass;
    m.BeginEmbed = BeginEmbed;
    m.EndEmbed = EndEmbed;
    m.GetPosition = GetPosition;
    m.SetPosition = SetPosition;
    m.Fail = Fail;
    return MakeStaticTable(m);
  }();
  return table;
}

// Writes a 16-bit padded length, the characters and, for an odd length, one zero byte. "abc" gives
// length 4 and four bytes, while "ab" gives length 2 and no terminator. Null is written as length
// 0. The limit is 65534 because 65535 would pad to 65536, which no longer fits the field.
void QvbWriter::String(const CHAR* text) {
  // The length field is 16 bits: a longer text is cut to fit.
  const INT32 length = text ? static_cast<INT32>(std::min<size_t>(std::strlen(text), 65534)) : 0;
  const INT32 padded = (length + 1) & ~1;
  out.U16(static_cast<UINT32>(padded));
  out.Bytes(text, length);
  if (padded != length) out.U8(0);
}

BOOL QvbWriter::PackedVectors(const REAL* values, INT32 n) {
  // The product is taken in 64 bits so a huge n cannot wrap past the limit. Refusal comes before
  // the first write, leaving the stream untouched.
  if (n < 0 || static_cast<int64_t>(n) * 3 > kQvbMaxReals) return FALSE;
  out.U16(static_cast<UINT32>(3 * n));
  // No vector: the flag of one point and a zero vector, never a minimum
  // taken from memory that holds none.
  if (n == 0) {
    out.U16(1);
    for (INT32 k = 0; k < 3; ++k) out.Real(0.0f);
    return TRUE;
  }
  REAL lo[3], hi[3], range[3];
  for (INT32 k = 0; k < 3; ++k) lo[k] = hi[k] = values[k];
  for (INT32 i = 1; i < n; ++i)
    for (INT32 k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], values[3 * i + k]);
      hi[k] = std::max(hi[k], values[3 * i + k]);
    }
  for (INT32 k = 0; k < 3; ++k) range[k] = hi[k] - lo[k];
  // All three axes must be flat for the short form: flag 1 and a single point stand for all n
  // vectors, though the count before them still says 3 * n.
  if (range[0] < 0.00001f && range[1] < 0.00001f && range[2] < 0.00001f) {
    out.U16(1);
    for (INT32 k = 0; k < 3; ++k) out.Real(lo[k]);
    return TRUE;
  }
  out.U16(0);
  for (INT32 k = 0; k < 3; ++k) out.Real(lo[k]);
  for (INT32 k = 0; k < 3; ++k) out.Real(hi[k]);
  // Bits 0-10 x, 11-21 y, 22-31 z, each truncated toward zero.
  static const REAL kSteps[3] = {2047.0f, 2047.0f, 1023.0f};
  static const INT32 kShifts[3] = {0, 11, 22};
  for (INT32 i = 0; i < n; ++i) {
    UINT32 word = 0;
    for (INT32 k = 0; k < 3; ++k) {
      // A flat axis keeps zero bits, which already mean its minimum, and the division by a zero
      // range is avoided.
      if (range[k] <= 0.00001f) continue;
      // Maps lo to 0 and hi to the top step. With x running from 0 to 10, the value 5 gives 5 *
      // 2047 / 10 = 1023.5, stored as 1023.
      const REAL step = (values[3 * i + k] - lo[k]) * kSteps[k] / range[k];
      // The step becomes unsigned before the shift because z reaches bit 31.
      word |= static_cast<UINT32>(static_cast<INT32>(step)) << kShifts[k];
    }
    out.U32(word);
  }
  return TRUE;
}

void QvbWriter::WriteInt(trStruct* self, INT32 value) {
  qvb_writer::Of(self)->out.U32(static_cast<UINT32>(value));
}
void QvbWriter::WriteUInt(trStruct* self, UINT32 value) { qvb_writer::Of(self)->out.U32(value); }
void QvbWriter::WriteBool(trStruct* self, BOOL value) { qvb_writer::Of(self)->Bool(value); }
void QvbWriter::WriteReal(trStruct* self, REAL value) { qvb_writer::Of(self)->out.Real(value); }
void QvbWriter::WriteString(trStruct* self, const CHAR* text) { qvb_writer::Of(self)->String(text); }

void QvbWriter::BeginClass(trStruct* self, const CHAR* className) {
  QvbWriter* w = qvb_writer::Of(self);
  // Classes nested deeper than the table are not recorded, but depth still counts them so that
  // each EndClass pairs with its own BeginClass.
  if (w->depth < kQvbTypeDepth) {
    auto& entry = w->types[w->depth];
    std::strncpy(entry.name, className ? className : "", sizeof entry.name - 1);
    entry.name[sizeof entry.name - 1] = 0;
    entry.position = w->out.Tell();
  }
  ++w->depth;
}

void QvbWriter::EndClass(trStruct* self) {
  QvbWriter* w = qvb_writer::Of(self);
  if (w->depth <= 0) return;
  --w->depth;
  // depth is already lowered here, so it indexes the entry of the class being closed. A level too
  // deep to have been recorded is closed without calling the hook.
  if (w->depth >= kQvbTypeDepth || !w->endType) return;
  const auto& entry = w->types[w->depth];
  w->endType(w->hookContext, w, entry.name, entry.position);
}

void QvbWriter::BeginEmbed(trStruct* self, const CHAR* name, INT32* dataPosition) {
  QvbWriter* w = qvb_writer::Of(self);
  w->String(name);
  // Remembers where the size field itself lies; the caller must hand this position back to
  // EndEmbed, which replaces the zero.
  const INT32 at = w->out.Tell();
  w->out.U32(0);
  if (dataPosition) *dataPosition = at;
}

void QvbWriter::EndEmbed(trStruct* self, INT32 dataPosition) {
  QvbWriter* w = qvb_writer::Of(self);
  const INT32 end = w->out.Tell();
  // The size counts its own four bytes: a field at 100 followed by 20 bytes of data ends at 124
  // and receives 24.
  w->out.PatchAt(dataPosition, static_cast<UINT32>(end - dataPosition), 4);
}

INT32 QvbWriter::GetPosition(trStruct* self) { return qvb_writer::Of(self)->out.Tell(); }
void QvbWriter::SetPosition(trStruct* self, INT32 position) { qvb_writer::Of(self)->out.Seek(position); }
void QvbWriter::Fail(trStruct*, INT32 code) { exTHROW(code); }
