// The script module of string buffers, string comparison and conversion,
// and keyword records (service 22, Util of the script machine's built-in
// modules). A bare 12-byte service whose block tag holds its slot count, 49.
// Scripts hand texts as 32-bit words they may have made up: every text read
// must end inside engine memory, and every write is bounded by the heap
// block that holds its destination (error 17 otherwise).
#pragma once

#include "core/kernel/spService.h"
#include "core/text/scKeywords.h"

struct scUtility;
struct ctColor;

// {4F99AFC3-F3E8-11D2-84E8-9B2186A32D34}
constexpr GUID IID_scUtility = {0x4F99AFC3, 0xF3E8, 0x11D2, {0x84, 0xE8, 0x9B, 0x21, 0x86, 0xA3, 0x2D, 0x34}};

// The slot count kept in the block tag.
constexpr UINT32 scUtilityNumMethods = 49;

struct scUtilityMethods : spServiceMethods {
  STRING (*StrBufNew)(scUtility* self, STRING s);  // 18
  STRING (*StrBufNewLen)(scUtility* self, STRING s, INT32 len);
  void (*StrBufDelete)(scUtility* self, STRING s);  // 20
  INT32 (*StrLen)(scUtility* self, STRING s);
  STRING (*StrCpy)(scUtility* self, STRING dest, STRING source);
  STRING (*StrCat)(scUtility* self, STRING dest, STRING source);
  INT32 (*StrStr)(scUtility* self, STRING s, STRING substring);
  INT32 (*StringCompare)(scUtility* self, STRING s1, STRING s2);  // 25
  BOOL (*StrCmp)(scUtility* self, STRING s, STRING test);
  INT32 (*StringCompareNoCase)(scUtility* self, STRING s1, STRING s2);
  BOOL (*StrICmp)(scUtility* self, STRING s, STRING test);
  REAL (*StrToReal)(scUtility* self, STRING s);
  INT32 (*StrToInt)(scUtility* self, STRING s);  // 30
  UINT32 (*StrToUint)(scUtility* self, STRING s);
  STRING (*IntToStr)(scUtility* self, INT32 i, STRING dest, UINT32 maxLength);
  STRING (*UintToStr)(scUtility* self, UINT32 i, STRING dest, UINT32 maxLength);
  STRING (*RealToStr)(scUtility* self, REAL r, STRING dest, UINT32 maxLength);
  STRING (*BoolToStr)(scUtility* self, BOOL b, STRING dest, UINT32 maxLength);  // 35
  STRING (*Vect3ToStr)(scUtility* self, REAL* vect, STRING dest, UINT32 maxLength);
  pKeywordVal (*KvalParse)(scUtility* self, Pool* thePool, STRING command);
  STRING (*KvalFindStr)(scUtility* self, pKeywordVal pkv, STRING keyword);
  STRING (*KvalFind)(scUtility* self, pKeywordVal pkv, STRING keyword);
  BOOL (*KvalFindBool)(scUtility* self, pKeywordVal pkv, STRING keyword, BOOL def);  // 40
  INT32 (*KvalFindInt)(scUtility* self, pKeywordVal pkv, STRING keyword, INT32 def);
  REAL (*KvalFindReal)(scUtility* self, pKeywordVal pkv, STRING keyword, REAL def);
  void (*Break)(scUtility* self, INT32 code);
  void (*ConvertColor)(scUtility* self, ctColor* theColor);
  BOOL (*KvalContinue)(scUtility* self, void* obj, pKeywordVal pkv);  // 45
  void (*KvalHideTail)(scUtility* self, pKeywordVal pkv);
  STRING (*KvalFindTail)(scUtility* self, pKeywordVal pkv, BOOL hidden);
  pKeywordVal (*KvalAppend)(scUtility* self, pKeywordVal pkv1, STRING cmd);  // 48
};
static_assert(sizeof(scUtilityMethods) == scUtilityNumMethods * 8);
SP_SLOT_LIST(scUtilityMethods, spServiceMethods, StrBufNew, StrBufNewLen, StrBufDelete, StrLen, StrCpy,
             StrCat, StrStr, StringCompare, StrCmp, StringCompareNoCase, StrICmp, StrToReal, StrToInt,
             StrToUint, IntToStr, UintToStr, RealToStr, BoolToStr, Vect3ToStr, KvalParse, KvalFindStr,
             KvalFind, KvalFindBool, KvalFindInt, KvalFindReal, Break, ConvertColor, KvalContinue,
             KvalHideTail, KvalFindTail, KvalAppend);

struct scUtility : spService {
  const scUtilityMethods* Ops() const { return static_cast<const scUtilityMethods*>(vtbl.get()); }
  static const scUtilityMethods* Methods();
};
static_assert(sizeof(scUtility) == 12);

// The factory of service 22.
INT32 CreateScUtility(spInstance* host, void** out);
