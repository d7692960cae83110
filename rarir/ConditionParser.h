// Breakpoint conditions: a list of expressions separated by ';', each
//
//   [ instance "::" ] variable { "." member } [ "[" index "]" ] operator value
//
// read into ConditionExpression records. The parser serves the evaluator
// (which keeps only well-formed expressions) and the Breakpoints dialog's
// syntax check (which shows every expression with its error text), and
// compares values with its current expression.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "generic/Types.h"

// The error texts an expression may carry.
inline constexpr const CHAR* kConditionWrongColon = "Wrong character ':', use '::' instead";
inline constexpr const CHAR* kConditionNoLetter = "Variable names have to start with a character";
inline constexpr const CHAR* kConditionNoVariable = "Could not extract variable name";
inline constexpr const CHAR* kConditionNoBracket = "Missing closing bracket";
inline constexpr const CHAR* kConditionBadOperator = "Incorrect operator";
inline constexpr const CHAR* kConditionNoStringEnd = "Missing end of string character (')";
inline constexpr const CHAR* kConditionNoStringStart = "String without starting character (')";

// Comparison operators, in the order of `op`.
enum ConditionOperator : INT32 {
  condNone = -1,  // no operator read yet
  condEqual = 0,
  condLess = 1,
  condGreater = 2,
  condNotEqual = 3,
  condLessEqual = 4,
  condGreaterEqual = 5,
};

class ConditionExpression {
 public:
  virtual ~ConditionExpression() = default;

  INT32 valid = 0;    // 1 once the value was read; comparisons need it
  std::string error;  // the error text, empty when none
  std::string valueText;
  REAL floatValue = 0.0f;
  INT32 intValue = 0;
  INT32 op = condNone;
  std::vector<std::string> path;  // the variable, then the member names
  std::string instance;           // empty without an instance part
  INT32 index = -1;               // the array index, -1 when none
};

class ConditionParser {
 public:
  virtual ~ConditionParser() = default;

  // Reads the text, keeping only the expressions read without error.
  void Parse(const CHAR* text);
  // Reads the text, keeping every expression with its error text.
  void SetText(const CHAR* text);

  // The first expression becomes current (null for an empty list); Next
  // makes the one after `position` current. Both answer the current one.
  ConditionExpression* First();
  ConditionExpression* Next(const ConditionExpression* position);
  ConditionExpression* Current() const;

  // The current expression's parts, with a placeholder text when there is
  // no current expression or the part is missing.
  std::string GetInstance() const;
  // The variable; it also starts the walk of GetNextMember.
  std::string GetVariable();
  // The path element after the one returned last; "" at the end.
  std::string GetNextMember();
  std::string GetOperator() const;
  std::string GetValue() const;
  INT32 GetIndex() const;
  std::string GetError() const;

  // The current expression's comparison of x (left) with its value (right);
  // false without a current expression or before its value was read.
  bool CompareInt(INT32 x) const;
  bool CompareFloat(REAL x) const;
  bool CompareString(const CHAR* text) const;

  size_t Count() const { return expressions.size(); }

 private:
  void Read(const CHAR* text, bool keepErroneous);

  // Fields in order after the interface table pointer.
  INT32 current = -1;        // index of the current expression, -1 none
  size_t currentMember = 0;  // next path element GetNextMember answers
  std::vector<std::unique_ptr<ConditionExpression>> expressions;
};
