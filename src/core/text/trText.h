// trText: the text property stream, trStruct on text files and streams. It
// writes straight to an output stream with the text's layout and reads value
// by value through a Scanner.
//
// Layout written (and accepted by the reader):
//   - lines end with CR LF and are indented by one tab per open block;
//   - block:     keyword, blank, name (bare when a letter followed by
//                letters and digits, else a quoted string), then "{" on a
//                new line, the contents one per line, and "};" on a new line;
//   - statement: name, blank, the values (no separator between them), ";";
//   - list:      "{ " elements separated by ", " "} "; after a separator that
//                takes the column past 75 a new indented line starts;
//   - values:    decimal integers, reals in "%g" form with three exponent
//                digits ("1e+006"), TRUE/FALSE, bare tokens, strings in
//                double quotes with \t \n \r \" \\ escaped;
//   - Embed block: right after its "{" a 12-character field holding the data
//                length in decimal and blanks, then the raw data bytes.
#pragma once

#include "core/text/trStruct.h"

struct fiFile;

// File type code of OpenWrite: the four characters of a dotted extension in
// memory order (FourCC(".mdl")); 0 when unknown.
typedef UINT32 trFileType;

constexpr INT32 trEmbedFieldSize = 12;  // the length field of an Embed block

struct trText : trStruct {
  ptr32<Scanner> scanner;  // while reading; low heap
  ptr32<fiFile> stream;    // the output stream, or the stream given to OpenStream
  INT32 blockDepth;        // open blocks, one tab each
  INT32 listDepth;         // open lists
  BOOL firstItem;          // the next value is the first of its list or statement
  INT32 column;            // output column, a tab counting indentWidth; -1 before any output
  BOOL ownsStream;         // the output stream was opened here and is released here
  INT32 indentWidth;       // 4
  INT32 lineWidth;         // 75
  CHAR listOpen;           // '{'
  CHAR listClose;          // '}'
  CHAR statementEnd;       // ';'
  CHAR unused;
  BOOL badReal;  // the warning about a bad real was given

  // A stream in reading mode with nothing open.
  explicit trText(spInstance* host);
  // Closes the scanner; releases the output stream when it is owned (a
  // destructor passes no error on: Close reports a failed close).
  ~trText();
  trText(const trText&) = delete;
  trText& operator=(const trText&) = delete;

  // Reading mode on a file, or on a registered in-memory text ("#id",
  // Scanner::Open). Raises 10 (message: the name) when it cannot be opened.
  void OpenRead(const CHAR* name);
  // Writing mode on a new or truncated file, owned. Raises 36 when the file
  // exists read-only, else 11 when it cannot be opened (message: the name).
  void OpenWrite(const CHAR* name, trFileType type);
  // Reading: scans the stream's contents (10 for a null stream). Writing: the
  // stream, not owned, becomes the output and its name the file name (11 for
  // a null stream).
  void OpenStream(fiFile* source, BOOL reading);
  // Ends writing to an owned output stream: releases it, so that its bytes
  // reach the file; a flush or close the disk refuses raises 6 (the
  // stream's release does). Nothing for a stream not owned.
  void Close();
  // The scanner's file name, else the stream's name, else empty (256 bytes).
  void GetName(CHAR* out);
  fiFile* GetStream() const { return stream; }

  // The table's operations (trText.cpp, trTextWrite.cpp, trTextRead.cpp).
  static void NewLine(trStruct* self);
  static void WriteComment(trStruct* self, const CHAR* text);
  static void WriteInt(trStruct* self, INT32 value);
  static void WriteUInt(trStruct* self, UINT32 value);
  static void WriteBool(trStruct* self, BOOL value);
  static void WriteReal(trStruct* self, REAL value);
  static void WriteToken(trStruct* self, const CHAR* text);
  static void WriteString(trStruct* self, const CHAR* text);
  static void BeginList(trStruct* self);
  static void EndList(trStruct* self);
  static void BeginClass(trStruct* self, const CHAR* className);
  static void EndClass(trStruct* self);
  static void WriteName(trStruct* self, const CHAR* name);
  static void EndStatement(trStruct* self);
  static INT32 BeginBlock(trStruct* self, const CHAR* keyword, const CHAR* name);
  static void EndBlock(trStruct* self);
  static void BeginEmbed(trStruct* self, const CHAR* name, INT32* dataPosition);
  static void EndEmbed(trStruct* self, INT32 dataPosition);
  static void ReadByte(trStruct* self, CHAR* out);
  static void UnreadByte(trStruct* self);
  static void ReadInt(trStruct* self, INT32* out, BOOL isSigned);
  static void ReadBool(trStruct* self, BOOL* out);
  static void ReadReal(trStruct* self, REAL* out);
  static void ReadIdentifier(trStruct* self, CHAR* buffer, INT32 size);
  static void ReadString(trStruct* self, CHAR* buffer, INT32 size);
  static BOOL PeekToken(trStruct* self, CHAR* buffer, INT32 size);
  static void ReadToken(trStruct* self, CHAR* buffer, INT32 size);
  static void ExpectListBegin(trStruct* self);
  static void ExpectListEnd(trStruct* self);
  static void SkipList(trStruct* self);
  static void Unused3(trStruct* self);
  static void Unused4(trStruct* self);
  static void ExpectName(trStruct* self, const CHAR* name);
  static void ExpectStatementEnd(trStruct* self);
  static void SkipValue(trStruct* self);
  static void ReadBlockBegin(trStruct* self, const CHAR* keyword, CHAR* name, INT32 size);
  static void ReadBlockEnd(trStruct* self);
  static void ReadEmbed(trStruct* self, INT32* length);
  static void SaveState(trStruct* self, ScanState* out);
  static void RestoreState(trStruct* self, ScanState state);
  static void SyntaxError(trStruct* self, const CHAR* text, const CHAR* detail);
  static void WriteDirective(trStruct* self, const CHAR* text);
  static INT32 NextToken(trStruct* self, CHAR* buffer, CHAR** longText);
  static void ReadLine(trStruct* self, CHAR* buffer, INT32 size);
  static void ReadDirective(trStruct* self, CHAR* buffer, INT32 size);
  static void SkipLine(trStruct* self);
  static INT32 GetPosition(trStruct* self);
  static INT32 GetLine(trStruct* self);
  static void SetPosition(trStruct* self, INT32 position);
  static void Fail(trStruct* self, INT32 code);

  static const trStructMethods* Methods();

 private:
  // Writes n characters to the output and adds them to the column; raises 6
  // (message: the file name) when the write fails.
  void Put(const CHAR* text, INT32 n);
  void Put(const CHAR* text);
  // The separator before a value.
  void Separator();
  // The scanner of a reading operation: null in writing mode, and null after
  // raising 7 (message: the file name) when nothing is open for reading.
  Scanner* Reader();
  // Raises code with the file name as the message.
  void RaiseWithFileName(INT32 code);
};
static_assert(sizeof(trText) == 272 + 44);
