// The text scanner: turns a text into tokens for the text property stream
// and the script compiler's source reader. It scans a file mapped read-only,
// the whole contents of an open stream, or a text already in memory; counts
// lines; skips comments (and can collect the ones before a token for
// documentation); and reports syntax errors with the file name and line.
//
// A Scanner is native state of one reader and is never saved, but it keeps
// the 308-byte layout of its 32-bit form: every text it scans lies below
// 2 GiB (file views are placed there, stream texts are engine blocks, and
// in-memory texts are registered only when low), so `text` is a 32-bit field,
// and the file and the mapping are platform handles.
#pragma once

#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmLow.h"

struct spInstance;
struct fiFile;

// What Scanner::NextToken answers.
enum ScanToken : INT32 {
  tokError = 0,       // a run of stray characters; a malformed number, string or character constant
  tokIdentifier = 1,  // a letter followed by letters and digits
  tokOperator = 2,
  tokPunctuator = 3,
  tokNumber = 4,     // a number, or a character constant as decimal text
  tokLiteral = 5,    // a string in double quotes, quotes removed and escapes resolved
  tokEndOfFile = 6,  // the end of the text, a zero byte or Ctrl-Z
};

// The name a message prints for a token kind ("IDENTIFIER"); "" for none.
const CHAR* ScanTokenName(INT32 kind);

constexpr INT32 kScanBufferSize = 256;    // the token buffer of NextToken
constexpr UINT32 kScanTextTag = kStrTag;  // capture, long strings and stream texts

// The position and the line, saved and restored together.
struct ScanState {
  INT32 position;
  INT32 line;
};
static_assert(sizeof(ScanState) == 8);

struct Scanner {
  ptr32<spInstance> host;  // for allocations and messages
  ptr32<fiFile> source;    // the stream that supplied the text, or null
  BOOL releaseSource;      // Close releases the source stream
  INT32 line;              // current line, from 1
  ptr32<const CHAR> text;  // the characters scanned, not necessarily zero-terminated
  INT32 length;            // characters in text
  INT32 position;          // index of the next character
  mmLowHandle borrowed;    // a memory stream's handle, locked while its memory is scanned; 0 when none
  BOOL inPlace;            // the text belongs to the caller and is not freed
  ptr32<CHAR> capture;     // collected comments ('Str ' block, zero-terminated), null when off
  INT32 captureLine;       // the line on which the last captured comment ended
  UINT32 file;             // HANDLE of a mapped file; INVALID_HANDLE_VALUE when none
  UINT32 mapping;          // HANDLE of its mapping; 0 when none
  CHAR fileName[256];      // the full path of a mapped file

  // An empty scanner: no text, no file.
  Scanner();

  // A name "#id" designates a text in memory registered under that id
  // (RegisterText; decimal, or hexadecimal after "0x"), scanned in place and
  // never freed; any other name is a file mapped read-only, whose full path
  // becomes the file name. False, holding nothing, when the text is not
  // registered or the file cannot be opened or mapped or is empty.
  BOOL Open(spInstance* host, const CHAR* name);
  // Scans the whole contents of a stream (false only for a null stream); the
  // stream is not released by the scanner. A stream whose contents cannot be
  // read leaves the scanner empty.
  BOOL OpenStream(fiFile* stream);
  // Gives back what Open or OpenStream took; releases the source stream when
  // releaseSource is set.
  void Close();

  // The next token's kind; its text goes to buffer (kScanBufferSize bytes,
  // zero-terminated; every token is cut at 255 characters and the rest of
  // its run scanned as the next token). Line ends are counted wherever they
  // stand, in comments, strings and directives too. A string longer than
  // 254 characters needs longText: it then receives the whole string in a
  // 'Str ' block of the host's pool, which the caller releases, while buffer
  // keeps its first 255 characters. longText, when given, is null unless
  // such a string was read.
  INT32 NextToken(CHAR* buffer, CHAR** longText);

  void SaveState(ScanState* out) const;
  void RestoreState(const ScanState& state);
  void Rewind();  // line 1, position 0
  // Moves to a position (kept inside the text) and the source stream with it.
  void Seek(INT32 position);
  CHAR ReadByte();    // the next raw character, 0 at the end
  void UnreadByte();  // one character back, not below 0

  // Reads a raw block written between "/#" and "#/" after blanks, line ends
  // and comments; stores at most size - 1 characters and a terminator.
  // Anything else reads nothing (out empty, position kept).
  void ReadDirective(CHAR* out, INT32 size);
  // True with the value (0-15) when the next character is a hexadecimal
  // digit, which is then consumed.
  BOOL ReadHexDigit(INT32* out);
  // Reads 8-4-4-4-12 hexadecimal digits with hyphens into the 16-byte form
  // (first group little-endian 32-bit, the next two little-endian 16-bit,
  // then the eight bytes in order). False, with nothing read or stored, when
  // the text does not hold one here.
  BOOL ReadGuid(UINT8 out[16]);
  // The source stream's name, else the file name, into 256 bytes; answers
  // its length plus one.
  INT32 GetFileName(CHAR* out);

  // On (after Open): a 256-byte capture block, made when there is none, is
  // emptied; off: it is freed. Either way the capture line is reset.
  void SetCapture(BOOL on);
  // The collected comments trimmed to their length (a 'Str ' block the
  // caller releases), a new empty capture started; null when nothing was
  // collected. Each comment is collected without its "//", "/*" and "*/";
  // comments are separated by a line feed.
  CHAR* TakeCapture();
  // Skips a comment whose "/" and second character (kind: '/' or '*') were
  // read, collecting it while capturing. A "//" comment ends before its line
  // end, so with '/' and no capture this skips the rest of a line.
  void PassComment(CHAR kind);

  // Syntax errors: each sets the error message, prints it through the host's
  // output and raises exErrSyntax (which may return; see exThrow).
  void ErrorExpectedToken(const CHAR* expected, const CHAR* found);
  void ErrorExpectedKind(const CHAR* found, INT32 kind);
  void ErrorInvalidToken(const CHAR* found);
  void ErrorUnbalanced();
  void ErrorMessage(const CHAR* what, const CHAR* detail);  // detail may be null
  void Report(const CHAR* message);  // the message is taken literally, never as a format

  // The in-memory texts that "#id" names designate. Register answers the id
  // (from 1), or 0 for a null text, a text above 2 GiB or a full registry.
  // The caller keeps the text alive and zero-terminated while registered.
  static UINT32 RegisterText(const CHAR* text);
  static void UnregisterText(UINT32 id);

  // Gives back a text block the scanner made (a long string's text handed to
  // a reader); null does nothing.
  static void FreeText(const CHAR* block);

 private:
  CHAR* NewText(UINT32 size);  // a 'Str ' block of the host's pool
  static CHAR* ResizeText(CHAR* block, UINT32 size);
  CHAR Peek(INT32 ahead = 0) const;
  void CountLineEnd(CHAR consumed);
  void LineEnd();
  void Capture(INT32 startLine, INT32 from, INT32 to);
  void TrailingComment();
  INT32 ReadNumber(CHAR first, CHAR* buffer);
  INT32 ReadQuoted(CHAR quote, CHAR* buffer, CHAR** longText);
  INT32 ScanQuoted(CHAR quote, CHAR* out, INT32 capacity);
  void ReadOperator(CHAR first, CHAR* buffer);
  void ReadRun(CHAR first, CHAR* buffer, UINT32 classes);
  void ReadStreamText(fiFile* stream);
};
static_assert(sizeof(Scanner) == 308);
static_assert(offsetof(Scanner, text) == 16);
static_assert(offsetof(Scanner, borrowed) == 28);
static_assert(offsetof(Scanner, capture) == 36);
static_assert(offsetof(Scanner, file) == 44);
static_assert(offsetof(Scanner, fileName) == 52);
