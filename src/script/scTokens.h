// The parser's token numbers, as the source reader delivers them and the
// parse-tree nodes store them: single characters are their own codes, the
// rest are numbered from 256. The numbers are binding: stored trees and
// messages carry them.
#pragma once

#include "generic/Types.h"

// clang-format off
enum scToken : INT32 {
  tkEnd = 0,
  tkError = 256,
  tkIdentifier = 257,        // value: its name id
  tkTypeName = 258,          // value: the type symbol
  tkIntegerConstant = 259,   // value: the integer
  tkFloatConstant = 260,     // value: the float's bits
  tkStringConstant = 261,    // value: the string id
  // compound assignments
  tkMulAssign = 262, tkDivAssign, tkModAssign, tkAddAssign, tkSubAssign,
  tkShlAssign, tkShrAssign, tkUshrAssign, tkAndAssign, tkXorAssign, tkOrAssign,  // 272
  // keywords
  tkAttr = 273, tkBoolean, tkBreak, tkCase, tkClass, tkConst, tkContinue, tkDefault,
  tkDo, tkElse, tkEnum, tkFinal, tkFloat, tkFor, tkFriend, tkIf, tkImport, tkInclude,
  tkInline, tkInstanceof, tkInt16, tkInt32, tkInt8, tkInterface, tkNonvirtual, tkNull,  // 298
  // operators
  tkDec = 299, tkEq, tkGe, tkInc, tkAndAnd, tkLe, tkOrOr, tkNe, tkShl, tkShr, tkUshr,  // 309
  // keywords
  tkPrivate = 310, tkProtected, tkPublic, tkReturn, tkSizeof, tkSourcefile, tkStatic,
  tkString, tkStruct, tkSuper, tkSwitch, tkThis, tkTypedef, tkUint16, tkUint32, tkUint8,
  tkUuid, tkVirtual, tkVoid, tkWhile,  // 329
};
// clang-format on
static_assert(tkOrAssign == 272 && tkNull == 298 && tkUshr == 309 && tkWhile == 329);
