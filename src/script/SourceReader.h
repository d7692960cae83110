// The source reader: the parser's token source. It keeps a stack of open
// sources (the main source and its includes, 7 deep) and a stack of
// documentation sources (7 deep, searched for comments), turns the scanner's
// tokens into the parser's (scTokens.h), and reports errors and warnings
// with file and line. Every source it opens is entered in its name table,
// whose index is the file number of source positions.
//
// Position word: file number in bits 24-31, line in bits 0-23.
#pragma once

#include "script/scSymbol.h"
#include "script/scTokens.h"

struct Pool;
struct Scanner;
struct uArray;
struct TypeModel;
struct ParseTree;

constexpr INT32 kReaderMaxSources = 7;   // open sources of each stack
constexpr INT32 kReaderMaxFiles = 256;   // file numbers are 8 bits
constexpr INT32 kReaderPathBytes = 256;  // a name-table entry
constexpr UINT32 kPositionLineMask = 0x00FFFFFFu;
constexpr INT32 kPositionFileShift = 24;

inline UINT32 MakePosition(UINT32 file, UINT32 line) {
  return (file << kPositionFileShift) | (line & kPositionLineMask);
}

// An open main source.
struct SourceReaderEntry {
  UINT32 file;  // file number << 24
  ptr32<Scanner> scanner;
  BOOL script;  // a script source (not a declaration file)
};
static_assert(sizeof(SourceReaderEntry) == 12);

// An open documentation source.
struct SourceReaderDocEntry {
  UINT32 file;  // file number << 24
  ptr32<Scanner> scanner;
};
static_assert(sizeof(SourceReaderDocEntry) == 8);

// One per compile, in low memory (the parse tree holds its 32-bit address):
// New and Delete. The record keeps its 232-byte layout; it is never saved.
struct SourceReader {
  UINT32 position;      // position of the last token read
  ptr32<Pool> pool;     // the pool it works for (its string table takes string constants)
  ptr32<uArray> names;  // the name table: 256-byte file paths
  INT32 top;            // index of the current source, -1 when none is open
  SourceReaderEntry sources[kReaderMaxSources];
  INT32 docTop;  // -1 when no documentation source is open
  SourceReaderDocEntry docSources[kReaderMaxSources];
  INT32 docCount;  // documentation mode while above 0
  INT32 errorCount;
  ptr32<TypeModel> model;
  ptr32<ParseTree> tree;
  SymTok lastMethod;    // the last method defined
  GUID uuid;            // the GUID of the last uuid token
  ptr32<CHAR> comment;  // the text the last comment search answered (low memory), or null
  UINT32 unused[8];     // the rest of the record's 232 bytes

  // Empty stacks, position 0, a new name table in the pool. Raises 1 when
  // the table cannot be made, 4 for a null pool.
  explicit SourceReader(Pool* forPool);
  ~SourceReader();  // CloseAll
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // A reader in low memory; raises as the constructor does (and 1 for the
  // record itself) and answers null then.
  static SourceReader* New(Pool* pool);
  static void Delete(SourceReader* reader);

  // Closes and deletes every scanner of both stacks; releases the name table
  // and the last comment found.
  void CloseAll();
  // Closes the documentation stack, enters the path in the name table and
  // pushes the source. FALSE, without a message, when 7 sources are open,
  // the name table holds 256 other paths, or the path cannot be opened.
  // A name beginning with '#' is a registered text in memory (Scanner::Open).
  BOOL OpenSource(const CHAR* path);
  // The include directive: the string's text resolved against the folder of
  // the current source, opened as a source. Otherwise (no source open, no
  // string table, the source cannot be opened): "unable to open include
  // file" through Error, and FALSE.
  BOOL OpenInclude(UINT32 stringId);
  // The sourcefile directive, only in documentation mode: the string's text
  // resolved as for includes, entered in the name table and pushed on the
  // documentation stack with a scanner that keeps comments. FALSE silently
  // outside documentation mode and when 7 documentation sources are open;
  // otherwise a failure warns "unable to open source file" (see WarningAt),
  // which does not fail the compile.
  BOOL OpenDocSource(UINT32 stringId);
  // Raises (on) or lowers the documentation count, which never goes below 0.
  // The current source's scanner keeps comments while the count is above 0.
  void SetDocMode(BOOL on);
  // The next token (scTokens.h) and its value: a name id, type symbol,
  // integer, float bits or string id (0 for other tokens). The uuid token
  // leaves its GUID in uuid. tkEnd at the end of the main source, tkError
  // with no open source or for what is no token.
  INT32 NextToken(UINT32* value);

  // The script flag of the current source (FALSE when none is open).
  BOOL IsScript() const;
  // Whether a path names a script source: "#..." (a text in memory) or the
  // extension ".ksc" or ".tav", compared without regard to case.
  static BOOL IsScriptPath(const CHAR* path);

  // Messages through the host's output: "error: %s(%u) %s\n" (file path,
  // line, text), counted in errorCount; "warning: %s(%u) %s\n". When the
  // pool's host is the authoring host, each adds 1 to its errorCount or
  // warningCount.
  void Error(const CHAR* text);
  void ErrorAt(UINT32 pos, const CHAR* text);
  void WarningAt(UINT32 pos, const CHAR* text);
  // The position word of a line of a source in the name table (a
  // declaration's recorded file and line); file number 0 when the path is
  // not there.
  UINT32 PositionOf(const CHAR* path, INT32 line) const;

  // Comment searches. A text answered stays the reader's: it is valid until
  // the next search or CloseAll. Null when the pattern is not found or no
  // comment stands before it.
  //
  // Each documentation source, rewound to its beginning, is searched for the
  // words className ':' ':' methodName; a brace block met outside the
  // pattern is skipped whole. The first match answers.
  const CHAR* FindMethodComment(const CHAR* className, const CHAR* methodName);
  // The current source is searched from where it stands for "class", the
  // class name (any word when className is null), a brace block following
  // the name (skipped) and ':'. The source is left where it stood, its
  // collected comments as they were.
  const CHAR* GetClassComment(const CHAR* className);
  // Reads the current source up to the first class header: "class", a word
  // (the class name), ':', then the first word other than "public" (the
  // superclass name); brace blocks are skipped. After a "class" that starts
  // no header the search goes on with the token after it. The names go to
  // buffers of kScanBufferSize bytes. FALSE when the source holds none.
  BOOL FindClassHeader(CHAR* className, CHAR* superName);
  // The file path (256 bytes; "" for a file number not in the table) and
  // the line of a position.
  void GetPosition(UINT32 pos, CHAR* path, UINT32* line) const;

 private:
  INT32 EnterName(const CHAR* path);  // the path's file number, -1 when the table is full
  // The path of an include or documentation source: the string's text,
  // resolved against the folder of the current source. FALSE without an
  // open source, a string table or the string.
  BOOL ResolveSourceName(UINT32 stringId, CHAR* path);
  void CloseDocSources();
  const CHAR* KeepComment(const CHAR* text);  // copies a found comment into `comment`; null for ""
  void FreeComment();
  INT32 ReadUuid(Scanner* scanner);
};
static_assert(sizeof(SourceReader) == 232);
static_assert(offsetof(SourceReader, sources) == 16);
static_assert(offsetof(SourceReader, docTop) == 100);
static_assert(offsetof(SourceReader, docCount) == 160);
static_assert(offsetof(SourceReader, lastMethod) == 176);
