// Keyword records: a command text parsed once into a table of keyword and
// value pairs in one 'Str ' block, searched by keyword, with an optional
// continuation (the text after a ';') kept as a last "tail" pair. These are
// the keyword functions of the script module scUtility; objects parse their
// commands with them too.
#pragma once

#include "core/kernel/piCom.h"

struct Pool;
struct spInstance;

// One pair of a record. A pair whose keyword is null ends the table; every
// pointer points into the record's own block, after the table.
struct KeywordVal {
  ptr32<CHAR> keyword;
  ptr32<CHAR> value;
};
static_assert(sizeof(KeywordVal) == 8);
typedef KeywordVal* pKeywordVal;

// The record of a command in a new 'Str ' block of thePool (refCount 1; free
// it through its pool). Null for a null command, a command that does not
// parse, or when the allocation raised. The first pair is always "cmd" and
// the command's first word.
pKeywordVal KvalParse(Pool* thePool, const CHAR* command);

// Every function below takes records that scripts may hand in: pkv must be
// a live 'Str ' block of the host's heap, and every pair and text must lie
// inside it, else they raise 17 (and answer as for a missing keyword when
// the raise returns). A null pkv is no fault.

// The value of the first pair whose keyword equals keyword ignoring case;
// null when absent or when an argument is null.
CHAR* KvalFind(spInstance* host, pKeywordVal pkv, const CHAR* keyword);
inline CHAR* KvalFindStr(spInstance* host, pKeywordVal pkv, const CHAR* keyword) {
  return KvalFind(host, pkv, keyword);
}
// The first matching pair's value read as a yes/no word (F, N, f, n: FALSE;
// T, Y, t, y: TRUE); anything else, a null value or no match gives def.
BOOL KvalFindBool(spInstance* host, pKeywordVal pkv, const CHAR* keyword, BOOL def);
// The value of the first matching pair that has one, as a decimal integer
// (32-bit wrap-around) or a float; else def.
INT32 KvalFindInt(spInstance* host, pKeywordVal pkv, const CHAR* keyword, INT32 def);
float KvalFindReal(spInstance* host, pKeywordVal pkv, const CHAR* keyword, float def);

// Turns the ';' of the first tail pair into '#', so that the continuation is
// kept but no longer runs. Null is ignored.
void KvalHideTail(spInstance* host, pKeywordVal pkv);
// The continuation text: the value of the first pair whose keyword begins
// with ';' (or, when hidden is TRUE, with '#' as well); null when none.
CHAR* KvalFindTail(spInstance* host, pKeywordVal pkv, BOOL hidden);
// A new record in a 'Str ' block of the host's pool: pkv1 with cmd added to
// its continuation (after a ';' when it has one). pkv1 is left as it was.
pKeywordVal KvalAppend(spInstance* host, pKeywordVal pkv1, const CHAR* cmd);
// TRUE when pkv is a keyword record of the host's heap (a live 'Str '
// block); otherwise raises 17, as the script machine does for a bad address.
BOOL KvalCheck(spInstance* host, pKeywordVal pkv);
