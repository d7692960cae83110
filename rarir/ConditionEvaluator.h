// The evaluator of a breakpoint's condition at a stop: the condition's
// well-formed expressions are tried in order against the stopped frame,
// and the condition holds when one of them holds.
#pragma once

#include "rarir/ConditionParser.h"
#include "rarir/FrameRarir.h"

class ConditionEvaluator : public FrameRarir {
 public:
  using FrameRarir::FrameRarir;

  bool Evaluate(const CHAR* condition) const;

 private:
  // Whether the object that runs the stopped method bears the name.
  bool InstanceMatches(const std::string& instance) const;
  // Whether the parser's current expression holds.
  bool ExpressionHolds(ConditionParser& parser) const;
  // The variable seen from the context: a local of the block or an
  // enclosing one, an argument of the method, or a field of the running
  // object; *inObject tells the last.
  SymTok FindVariable(const CHAR* name, bool* inObject) const;
};
