// The engine's own C-level byte, string and number functions: its case
// rules, number parsing and formatting, dotted version comparison and URL
// escaping. They work on zero-terminated byte strings and caller buffers,
// allocate nothing and raise nothing.
#pragma once

#include "generic/Types.h"

// Memory. Counts of 0 or less do nothing (compare equal).
void MemFill(void* buffer, INT32 n, INT32 byte);
// Copies forward one byte at a time, so an overlapping destination above the
// source repeats the source's first bytes.
void MemCopy(void* destination, const void* source, INT32 n);
// -1, 0 or 1, the bytes compared as signed characters.
INT32 MemCompare(const void* a, const void* b, INT32 n);

// Strings.
CHAR* StrCopy(CHAR* destination, const CHAR* source);  // answers the destination
CHAR* StrAppend(CHAR* destination, const CHAR* text);  // answers the end of the result
INT32 StrLength(const CHAR* text);
// First (last) occurrence of c, or null; the terminator is never found.
CHAR* FindChar(const CHAR* text, CHAR c);
CHAR* FindLastChar(const CHAR* text, CHAR c);
// First occurrence of part, or null. An empty text gives null (even for an
// empty part); an empty part gives the text's start.
CHAR* FindSubstring(const CHAR* text, const CHAR* part);
// a to z raised to A to Z; every other character unchanged.
CHAR ToUpperAscii(CHAR c);
// Whether c is an ASCII digit; the value of a hexadecimal digit, or -1.
inline bool IsAsciiDigit(CHAR c) { return c >= '0' && c <= '9'; }
INT32 HexDigit(CHAR c);
// -1, 0 or 1. Only A to Z are folded (to lower case); other bytes compare as
// signed characters. The N form compares at most n characters.
INT32 CompareNoCase(const CHAR* a, const CHAR* b);
INT32 CompareNoCaseN(const CHAR* a, const CHAR* b, INT32 n);
// -1, 0 or 1 comparing the C library's lower-case forms (its locale's folding).
INT32 StrCmpNoCase(const CHAR* a, const CHAR* b);
INT32 StrCmpNoCaseN(const CHAR* a, const CHAR* b, INT32 n);
// Appends text to destination in a buffer of `size` bytes, first cutting the
// destination so that the whole text fits (a terminator at size - length(text)
// - 1). A text that cannot fit at all leaves as much of its start as fits.
void StrCatFit(CHAR* destination, INT32 size, const CHAR* text);
// Removes the characters of `set` from both ends of text.
void StrTrimChars(CHAR* text, const CHAR* set);
// Removes a prefix and a suffix (exact case; null or empty means none). False
// when the text lacks either: a missing prefix removes nothing but the suffix
// is still cut; a missing suffix answers false at once.
BOOL StrStripAffixes(CHAR* text, const CHAR* prefix, const CHAR* suffix);

// Numbers. Values wrap at 32 bits as on the engine's original machines.
// An optional "-", then decimal digits up to the first other character.
INT32 ParseDecimal(const CHAR* text);
// Hexadecimal digits of either case up to the first other character, no prefix.
UINT32 ParseHex(const CHAR* text);
// The C library's conversions of a 32-bit machine: base 16 when the text
// begins with "0x" or "0X", else base 10; out-of-range values saturate.
INT32 ParseInt(const CHAR* text);
UINT32 ParseUint(const CHAR* text);
// The C library's text-to-double as in the C locale, whatever the process
// locale is: white space, a sign, then a decimal number, a hexadecimal one
// after "0x", inf, infinity or nan; 0 when none begins the text; HUGE_VAL or
// 0 out of range.
double StrToDoubleC(const CHAR* text);
// A double rounded to REAL; from half a unit above the largest REAL on, the
// rounding gives infinity (C++ leaves that conversion undefined).
REAL DoubleToReal(double d);
// "-" and the digits for a negative value, "0" for 0, else the digits.
void FormatDecimal(INT32 value, CHAR* out);
// The value in a base from 2 to 16 with the digits "0123456789ABCDEF", "0"
// for 0; for any other base nothing is written.
void UintToStrBase(UINT32 value, CHAR* out, INT32 base);
// Compares dotted versions of up to four decimal fields ("5.0.1.3749"); the
// first difference of a field (a minus b), or 0. Texts are read up to 39
// characters; a missing field reads 0.
INT32 CompareVersions(const CHAR* a, const CHAR* b);

// URLs.
// Copies text to out (which may be text itself: the result is never longer):
// "\" becomes "/", after a "?" a "+" becomes a blank, and "%" with up to two
// hexadecimal digits becomes the byte of their value. At most size - 1
// characters and a terminator are written; nothing when size is not positive.
void UnescapeUrl(const CHAR* text, CHAR* out, INT32 size);
// Copies text to out (size bytes), percent-encoding every byte that is not
// a letter, a digit or URL punctuation as "%" and two lower-case digits; a
// blank after a "?" (or when afterQuery is set) becomes "+". False when the
// text had to be cut to fit; out is terminated whenever size > 0.
BOOL EscapeUrl(const CHAR* text, CHAR* out, INT32 size, BOOL afterQuery);
// The number of whole trailing labels that two host names (each taken up to
// its first "/") share: "a.example.org" and "b.example.org" share 2.
INT32 CountMatchingHostLabels(const CHAR* a, const CHAR* b);
