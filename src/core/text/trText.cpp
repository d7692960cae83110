// The text property stream's life: construction, opening a file or a stream
// for reading or writing, closing, its name, failures, positions and the
// method table. Writing is in trTextWrite.cpp, reading in trTextRead.cpp.
#include "core/text/trText.h"

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/text/spString.h"

trText::trText(spInstance* owner)
    : scanner(nullptr),
      stream(nullptr),
      blockDepth(0),
      listDepth(0),
      firstItem(TRUE),  // nothing written yet: the first value needs no separator
      column(-1),
      ownsStream(FALSE),
      indentWidth(4),
      lineWidth(75),
      listOpen('{'),
      listClose('}'),
      statementEnd(';'),
      unused(0),
      badReal(FALSE) {
  vtbl = Methods();
  host = owner;
  mode = trModeRead;
  fileVersion = 0;
  fileName[0] = 0;
}

namespace {

// A destructor passes no error on: the release's raise (a failed flush or
// close) ends in a frame of its own here.
void trTextReleaseQuietly(fiFile* owned) {
  exTRY {
    owned->vtbl->Release(owned);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
}

}  // namespace

trText::~trText() {
  if (scanner) {
    Scanner* s = scanner;
    scanner = nullptr;
    s->Close();
    platform::LowDelete(s);
  }
  fiFile* owned = ownsStream ? stream.get() : nullptr;
  stream = nullptr;
  if (owned) trTextReleaseQuietly(owned);
}

void trText::Close() {
  if (!stream || !ownsStream) return;
  fiFile* owned = stream;
  stream = nullptr;
  owned->vtbl->Release(owned);
}

void trText::RaiseWithFileName(INT32 code) {
  exSetErrorMessage(fileName);
  exTHROW(code);
}

void trText::OpenRead(const CHAR* name) {
  mode = trModeRead;
  fileName[0] = 0;
  StrCatFit(fileName, sizeof fileName, name ? name : "");
  Scanner* s = platform::LowNew<Scanner>();
  if (!s) {
    exTHROW(exErrOutOfMemory);
    return;
  }
  if (!s->Open(host, name)) {
    platform::LowDelete(s);
    RaiseWithFileName(exErrFileNotFound);
    return;
  }
  scanner = s;
}

// The file is created (or truncated) in mode 1, then reopened in mode 2 so
// that it can be read and sought as well (the Embed length is written back).
// The type code names the kind of file for platforms that keep one; the
// stream has no use for it here.
void trText::OpenWrite(const CHAR* name, trFileType /*type*/) {
  mode = trModeWrite;
  fileName[0] = 0;
  StrCatFit(fileName, sizeof fileName, name ? name : "");
  fiSys* fs = host->GetFiSys();
  fiFile* out = nullptr;
  if (fs && name) {
    out = fs->Ops()->OpenFile(fs, name, fiModeWrite, 0);
    if (out) {
      out->vtbl->Release(out);
      out = fs->Ops()->OpenFile(fs, name, fiModeReadWrite, 0);
    }
  }
  if (!out) {
    RaiseWithFileName(fs && name && fs->Ops()->IsReadOnly(fs, name) ? exErrReadOnlyFile : exErrOpenFailed);
    return;
  }
  stream = out;
  ownsStream = TRUE;
}

void trText::OpenStream(fiFile* source, BOOL reading) {
  fileName[0] = 0;
  if (source) source->vtbl->GetName(source, fileName);
  if (reading) {
    mode = trModeRead;
    Scanner* s = platform::LowNew<Scanner>();
    if (!s) {
      exTHROW(exErrOutOfMemory);
      return;
    }
    if (!s->OpenStream(source)) {
      platform::LowDelete(s);
      RaiseWithFileName(exErrFileNotFound);
      return;
    }
    scanner = s;
    stream = source;
    return;
  }
  mode = trModeWrite;
  if (!source) {
    RaiseWithFileName(exErrOpenFailed);
    return;
  }
  stream = source;
  ownsStream = FALSE;
}

void trText::GetName(CHAR* out) {
  out[0] = 0;
  if (scanner) scanner->GetFileName(out);
  if (!out[0] && stream) stream->vtbl->GetName(stream, out);
}

void trText::Fail(trStruct* self, INT32 code) {
  CHAR name[256];
  static_cast<trText*>(self)->GetName(name);
  exSetErrorMessage(name);
  exTHROW(code);
}

// ---------------------------------------------------------------------------
// Positions and scanner state

INT32 trText::GetPosition(trStruct* self) {
  trText* t = static_cast<trText*>(self);
  if (t->mode == trModeRead) return t->scanner ? t->scanner->position : 0;
  return t->stream ? t->stream->vtbl->Tell(t->stream) : 0;
}

INT32 trText::GetLine(trStruct* self) {
  trText* t = static_cast<trText*>(self);
  return t->mode == trModeRead && t->scanner ? t->scanner->line : 0;
}

void trText::SetPosition(trStruct* self, INT32 position) {
  if (Scanner* s = static_cast<trText*>(self)->Reader()) s->Seek(position);
}

void trText::SaveState(trStruct* self, ScanState* out) {
  out->position = 0;
  out->line = 1;
  if (Scanner* s = static_cast<trText*>(self)->Reader()) s->SaveState(out);
}

void trText::RestoreState(trStruct* self, ScanState state) {
  if (Scanner* s = static_cast<trText*>(self)->Reader()) s->RestoreState(state);
}

void trText::ReadByte(trStruct* self, CHAR* out) {
  *out = 0;
  if (Scanner* s = static_cast<trText*>(self)->Reader()) *out = s->ReadByte();
}

void trText::UnreadByte(trStruct* self) {
  if (Scanner* s = static_cast<trText*>(self)->Reader()) s->UnreadByte();
}

// Members of a class are not marked in a text file.
void trText::BeginClass(trStruct*, const CHAR*) {}
void trText::EndClass(trStruct*) {}
void trText::Unused3(trStruct*) {}
void trText::Unused4(trStruct*) {}

const trStructMethods* trText::Methods() {
  static const trStructMethods* table = MakeStaticTable(
      trStructMethods{NewLine,        WriteComment,  WriteInt,        WriteUInt,          WriteBool,
                      WriteReal,      WriteToken,    WriteString,     BeginList,          EndList,
                      BeginClass,     EndClass,      WriteName,       EndStatement,       BeginBlock,
                      EndBlock,       BeginEmbed,    EndEmbed,        ReadByte,           UnreadByte,
                      ReadInt,        ReadBool,      ReadReal,        ReadIdentifier,     ReadString,
                      PeekToken,      ReadToken,     ExpectListBegin, ExpectListEnd,      SkipList,
                      Unused3,        Unused4,       ExpectName,      ExpectStatementEnd, SkipValue,
                      ReadBlockBegin, ReadBlockEnd,  SkipValue,       ReadEmbed,          ReadBlockEnd,
                      SaveState,      RestoreState,  SyntaxError,     WriteDirective,     NextToken,
                      ReadLine,       ReadDirective, SkipLine,        GetPosition,        GetLine,
                      SetPosition,    Fail});
  return table;
}
