// kdump on symbol tables: a 'SymT' chunk and the 'strT' chunk after it (a
// System table as a compile writes it, or a table saved by a tool). The pair
// is read by scSymbol's own SerializeFromFile into a table of the host's
// pool, so damaged input fails with the engine's checks. Then the header
// (location, index, size in bytes, root) and each record from word 5 on: its
// word position, tag, name and the fields that matter for its tag. Tokens
// print as word numbers; a token of another scope prints with its location
// ("S:" System, "G:" Global, "L:" Local).
#include <cstdio>
#include <cstring>
#include <string>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "kdump.h"
#include "platform/Paths.h"
#include "script/scSymbol.h"

namespace {

const char* const kTagNames[scTagMax] = {
    "Free", "ConstInt", "ConstFloat", "Type", "Typedef", "EnumField", "Enum", "Field",  "Struct", "Block",
    "Args", "Method",   "Class",      "Uuid", "Import",  "Package",   "Root", "Friend", "Attr",
};

const char* const kLocNames[scLocMax] = {"Local", "Global", "System"};

// A name's text, "" for none; names of another scope are not resolved here.
std::string NameOf(scSymbol* t, SymStr name) {
  CHAR text[256];
  t->Ops()->GetName(t, name, text, sizeof text);
  text[sizeof text - 1] = 0;
  return text;
}

// A token: its word number, with the location first when it is of another
// scope; "-" for none.
std::string Tok(scSymbol* t, SymTok tok) {
  if (!tok) return "-";
  char text[32];
  if (SymLocOf(tok) == t->GetType())
    std::snprintf(text, sizeof text, "%u", SymWordOf(tok));
  else
    std::snprintf(text, sizeof text, "%c:%u", "LGS?"[SymLocOf(tok)], SymWordOf(tok));
  return text;
}

// The fields of the record after its header.
void PrintFields(scSymbol* t, const SymRecord* r) {
  switch (r->tag) {
    case scTagConstInt:
      std::printf(" value %d", static_cast<const SymConstInt*>(r)->value);
      break;
    case scTagConstFloat:
      std::printf(" value %g", static_cast<double>(static_cast<const SymConstFloat*>(r)->value));
      break;
    case scTagType: {
      const auto* y = static_cast<const SymType*>(r);
      std::printf(" base %u target %s align %u size %u", y->baseType, Tok(t, y->target).c_str(), y->align,
                  y->size);
      break;
    }
    case scTagTypedef:
    case scTagField: {
      const auto* f = static_cast<const SymField*>(r);
      std::printf(" flags 0x%02X type %s size %u count %u offset %u", f->flags, Tok(t, f->type).c_str(),
                  f->size, f->count, f->offset);
      break;
    }
    case scTagEnumField: {
      const auto* e = static_cast<const SymEnumField*>(r);
      std::printf(" value %d%s", e->value, e->autoValue ? " (counted)" : "");
      break;
    }
    case scTagEnum:
      std::printf(" type %s", Tok(t, static_cast<const SymEnum*>(r)->enumType).c_str());
      break;
    case scTagStruct: {
      const auto* s = static_cast<const SymStruct*>(r);
      std::printf(" size %u type %s", s->size, Tok(t, s->structType).c_str());
      break;
    }
    case scTagBlock:
    case scTagArgs: {
      const auto* b = static_cast<const SymBlock*>(r);
      std::printf(" size %u count %u", b->size, b->count);
      break;
    }
    case scTagMethod: {
      const auto* m = static_cast<const SymMethod*>(r);
      std::printf(" flags 0x%05X return %s slot %u frame %u args %s locals %s", m->flags,
                  Tok(t, m->returnType).c_str(), m->index, m->frameSize, Tok(t, m->args).c_str(),
                  Tok(t, m->locals).c_str());
      break;
    }
    case scTagClass: {
      const auto* c = static_cast<const SymClass*>(r);
      std::printf(" size %u type %s super %s methods %s slots %u bodies %u", c->size,
                  Tok(t, c->classType).c_str(), Tok(t, c->super).c_str(), Tok(t, c->methods).c_str(),
                  c->numSlots, c->numMethods);
      break;
    }
    case scTagUuid: {
      const GUID& g = static_cast<const SymUuid*>(r)->guid;
      std::printf(" {%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
      break;
    }
    case scTagPackage: {
      const SymTok end = static_cast<const SymPackage*>(r)->rangeEnd;
      if (SymWordOf(end) == symOpenRange)
        std::printf(" open");
      else
        std::printf(" end %s", Tok(t, end).c_str());
      break;
    }
    case scTagFriend:
      std::printf(" type %s", Tok(t, static_cast<const SymFriend*>(r)->type).c_str());
      break;
    case scTagAttr: {
      const SymStr value = static_cast<const SymAttr*>(r)->value;
      if (value) std::printf(" = \"%s\"", NameOf(t, value).c_str());
      break;
    }
    default:
      break;
  }
}

// A Type record's name is its signature (the base type code and the low
// byte of its target), printed as its bytes.
std::string RecordName(scSymbol* t, const SymRecord* r) {
  const std::string name = NameOf(t, r->name);
  if (r->tag != scTagType) return "\"" + name + "\"";
  std::string hex = "sig";
  for (unsigned char c : name) {
    char byte[8];
    std::snprintf(byte, sizeof byte, " %02X", c);
    hex += byte;
  }
  return hex;
}

// The header and the records in word order. A word that starts no whole
// record of a known tag ends the listing with error 12.
int PrintTable(scSymbol* t) {
  const UINT32 index = t->GetIndex(), loc = t->GetType();
  std::printf("  location  %u (%s)\n", loc, loc < scLocMax ? kLocNames[loc] : "?");
  std::printf("  index     %u (%u bytes)\n", index, index * 4);
  std::printf("  root      %s\n", Tok(t, t->GetRootId()).c_str());
  std::printf("records:\n");
  for (UINT32 word = kSymHeaderWords; word < index;) {
    const auto* r = static_cast<const SymRecord*>(t->Ops()->GetSymbolPtr(t, MakeSymTok(loc, word)));
    if (!r) {
      char where[48];
      std::snprintf(where, sizeof where, "no record at word %u", word);
      return Fail(exErrFileCorrupt, where);
    }
    std::printf("  @%-6u %-10s %-14s parent %s", word, kTagNames[r->tag], RecordName(t, r).c_str(),
                Tok(t, r->parent).c_str());
    PrintFields(t, r);
    std::printf("\n");
    word += scSymbol::RecordSize(r->tag) / 4;
  }
  return 0;
}

}  // namespace

bool IsSymbolTableFile(const std::vector<UINT8>& bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "SymT", 4) == 0;
}

int DumpSymbolTable(const char* path, size_t size) {
  std::printf("symbol table: %zu bytes\n", size);
  spInstance* host = spInstance::Create();
  if (!host || !host->Init()) return Fail(exErrOutOfMemory);
  fiSys* fi = host->GetFiSys();
  const std::string enginePath = platform::EnginePath(path);
  fiFile* stream = fi->Ops()->OpenFile(fi, enginePath.c_str(), fiModeRead, 0);
  INT32 code = 0;
  const char* message = nullptr;
  scSymbol* table = nullptr;
  exTRY {
    if (!stream) {
      exSetErrorMessage(enginePath.c_str());
      exTHROW(exErrFileNotFound);
    }
    spClass* cls = scSymbolClassDesc();
    table = static_cast<scSymbol*>(cls->vtbl->New(cls, host->vtbl->GetPool(host)));
    // FALSE: the stream ended inside the pair.
    if (!table->Ops()->SerializeFromFile(table, stream, &table)) {
      message = "the file ends inside the table";
      exTHROW(exErrFileCorrupt);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  // The table stays in the host's pool, released with the host.
  if (code == exErrNone)
    code = PrintTable(table);
  else
    Fail(code, message);
  if (stream) stream->vtbl->Release(stream);
  host->vtbl->Release(host);
  return code;
}
