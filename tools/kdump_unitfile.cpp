// kdump on geometry (.mdl) and behaviour (.bvr) files, told by their header
// kind: the header, a window-layout record the readers skip, then the record
// tree: each record's tag and name, the authoring and engine class of its
// "Class" statement, the names of its statements and its children, indented
// by depth. A class that the host's class table does not know is marked, as
// the readers would report it. Nothing is made of the records: they are
// walked through the engine's text property stream, so syntax errors are
// the scanner's reports (error 9 with file and line).
#include <cstdio>
#include <cstring>
#include <string>

#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/text/trText.h"
#include "frame/frObjectClass.h"
#include "kdump.h"
#include "platform/Paths.h"

namespace {

constexpr INT32 kUnitTreeLimit = 1024;  // deeper records are not listed

// The kind a text property file's header names, read from its bytes: the
// token after File, bare or quoted; empty when there is none.
std::string HeaderKind(const std::vector<UINT8>& b) {
  const std::string text(b.begin(), b.begin() + static_cast<ptrdiff_t>(b.size() < 4096 ? b.size() : 4096));
  size_t at = text.find("File");
  if (at == std::string::npos) return "";
  at = text.find_first_not_of(" \t\r\n", at + 4);
  if (at == std::string::npos) return "";
  const bool quoted = text[at] == '"';
  if (quoted) ++at;
  const size_t end = text.find_first_of(quoted ? "\"" : " \t\r\n{", at);
  return end == std::string::npos ? "" : text.substr(at, end - at);
}

// Whether the first record after the header (a window layout passed over)
// opens with a "Class" statement, as every record of an object tree does:
// other text property files of the same kind list their own statements.
// A file without a record counts as a tree, an empty one.
bool FirstRecordHasClass(const std::vector<UINT8>& b) {
  const std::string text(b.begin(), b.end());
  size_t at = text.find("};");  // the header block's end
  const auto skipBlank = [&](size_t from) {
    for (;;) {
      from = text.find_first_not_of(" \t\r\n", from);
      if (from == std::string::npos || text.compare(from, 2, "/*") != 0) return from;
      const size_t close = text.find("*/", from + 2);
      from = close == std::string::npos ? std::string::npos : close + 2;
      if (from == std::string::npos) return from;
    }
  };
  while (at != std::string::npos) {
    at = skipBlank(at + 2);
    if (at == std::string::npos) return true;
    const bool layout = text.compare(at, 4, "wifo") == 0;
    const size_t open = text.find('{', at);
    if (open == std::string::npos) return true;
    if (!layout) {
      const size_t word = skipBlank(open + 1);
      return word != std::string::npos && text.compare(word, 5, "Class") == 0;
    }
    // The window layout record: to its closing brace and statement end.
    INT32 depth = 0;
    size_t i = open;
    for (; i < text.size(); ++i) {
      if (text[i] == '{') ++depth;
      if (text[i] == '}' && --depth == 0) break;
    }
    at = i < text.size() ? text.find("};", i) : std::string::npos;
  }
  return true;
}

struct UnitDump {
  trText* in;
  spClassTable* classes;

  // "name", marked when the class table has no class of that name.
  std::string ClassText(const CHAR* name) const {
    std::string s = name;
    if (name[0] && !classes->Ops()->FindClassByName(classes, name)) s += " (not registered)";
    return s;
  }

  // The next token's kind and text, the stream left where it was.
  INT32 Peek(CHAR* token, INT32 ahead = 0) const {
    ScanState start;
    in->vtbl->SaveState(in, &start);
    INT32 kind = tokEndOfFile;
    for (INT32 i = 0; i <= ahead; ++i) kind = in->vtbl->NextToken(in, token, nullptr);
    in->vtbl->RestoreState(in, start);
    return kind;
  }

  // A record starts with its tag, its name and "{"; a statement with its
  // name and its value.
  bool RecordFollows() const {
    CHAR token[kScanBufferSize];
    if (Peek(token) != tokIdentifier) return false;
    const INT32 name = Peek(token, 1);
    if (name != tokIdentifier && name != tokLiteral) return false;
    return Peek(token, 2) == tokPunctuator && std::strcmp(token, "{") == 0;
  }

  bool AtBlockEnd() const {
    CHAR token[kScanBufferSize];
    const INT32 kind = Peek(token);
    return kind == tokEndOfFile || (kind == tokPunctuator && std::strcmp(token, "}") == 0);
  }

  void Record(INT32 depth) {
    CHAR tag[kIdentSize], name[kIdentSize];
    in->vtbl->ReadIdentifier(in, tag, sizeof tag);
    in->vtbl->ReadString(in, name, sizeof name);
    in->vtbl->ExpectListBegin(in);
    const std::string indent(static_cast<size_t>(2 * depth + 2), ' ');
    std::printf("%*s%s \"%s\"\n", 2 * depth, "", ClassText(tag).c_str(), name);
    std::string statements;
    bool listed = false;  // the statements line is printed before the first child
    while (!AtBlockEnd()) {
      if (RecordFollows()) {
        if (!listed) std::printf("%sstatements:%s\n", indent.c_str(), statements.c_str());
        listed = true;
        if (depth < kUnitTreeLimit) {
          Record(depth + 1);
        } else {
          std::printf("%s(deeper records not listed)\n", indent.c_str());
          in->vtbl->ReadIdentifier(in, tag, sizeof tag);
          in->vtbl->ReadString(in, name, sizeof name);
          in->vtbl->SkipList(in);
          in->vtbl->ExpectStatementEnd(in);
        }
        continue;
      }
      CHAR statement[kIdentSize];
      in->vtbl->ReadIdentifier(in, statement, sizeof statement);
      statements += std::string(" ") + statement;
      if (std::strcmp(statement, "Class") != 0) {
        in->vtbl->SkipValue(in);
        continue;
      }
      CHAR authoring[kIdentSize], engine[kIdentSize] = "";
      in->vtbl->ExpectListBegin(in);
      in->vtbl->ReadString(in, authoring, sizeof authoring);
      if (!AtBlockEnd()) in->vtbl->ReadString(in, engine, sizeof engine);
      in->vtbl->ExpectListEnd(in);
      in->vtbl->ExpectStatementEnd(in);
      std::printf("%sclass %s", indent.c_str(), ClassText(authoring).c_str());
      if (engine[0]) std::printf("  engine %s", ClassText(engine).c_str());
      std::printf("\n");
    }
    if (!listed) std::printf("%sstatements:%s\n", indent.c_str(), statements.c_str());
    in->vtbl->ReadBlockEnd(in);
  }
};

}  // namespace

bool IsUnitFile(const std::vector<UINT8>& bytes) {
  if (!IsTextPropertyFile(bytes)) return false;
  const std::string kind = HeaderKind(bytes);
  return (kind == kGeometryFileKind || kind == kBehaviorFileKind) && FirstRecordHasClass(bytes);
}

namespace {

// The header and the record tree of an opened unit file.
void PrintUnitFile(trText* in, size_t size) {
  CHAR kind[trKindSize], author[256];
  UINT32 version = 0;
  trStruct::ReadFileHeader(in, kind, sizeof kind, &version, author, sizeof author);
  const bool geometry = std::strcmp(kind, kGeometryFileKind) == 0;
  const UINT32 lowest = geometry ? kGeometryFileLowestVersion : kBehaviorFileLowestVersion;
  const UINT32 highest = geometry ? kGeometryFileVersion : kBehaviorFileVersion;
  std::printf("%s file: %zu bytes\n", geometry ? "geometry" : "behaviour", size);
  std::printf("  kind         %s\n", kind);
  std::printf("  fileVersion  %u (%s)\n", version,
              version >= lowest && version <= highest ? "read" : "out of range: nothing is read");
  std::printf("  author       %s\n", author);
  std::printf("  filename     %s\n", in->fileName);
  UnitDump dump{in, in->host->GetSpClassTable()};
  CHAR token[kScanBufferSize];
  if (dump.Peek(token) == tokIdentifier && std::strcmp(token, "wifo") == 0) {
    CHAR name[kIdentSize];
    in->vtbl->ReadIdentifier(in, token, sizeof token);
    in->vtbl->ReadString(in, name, sizeof name);
    in->vtbl->SkipList(in);
    in->vtbl->ExpectStatementEnd(in);
    std::printf("window layout \"%s\" (skipped by the readers)\n", name);
  }
  std::printf("records:\n");
  while (!dump.AtBlockEnd()) dump.Record(1);
}

}  // namespace

int DumpUnitFile(const char* path, size_t size) {
  return DumpTextWith(path, size, PrintUnitFile, NewDumpHost);
}
