// Reading breakpoint conditions, and the comparisons an evaluator makes
// with the current expression. Only the space character counts as white
// space; every error marks its expression and reading goes on with the
// text after the next ';'.
#include "rarir/ConditionParser.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using Text = std::string_view;
constexpr size_t npos = Text::npos;

bool IsLetter(CHAR c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void TrimLeft(Text& t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
}

Text TrimRight(Text t) {
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

// The decimal integer at the start of the text (after spaces and a sign),
// held at the 32-bit limits when it overflows.
INT32 IntegerReading(Text t) {
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int64_t value = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    value = value * 10 + (t[i] - '0');
    if (value > int64_t{INT32_MAX} + 1) break;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<INT32>(value);
}

// The floating-point reading of the text's start, as a 32-bit float (a
// value beyond its range becomes an infinity).
REAL FloatReading(Text t) {
  const std::string text(t);
  const double d = std::strtod(text.c_str(), nullptr);
  if (d > FLT_MAX) return HUGE_VALF;
  if (d < -FLT_MAX) return -HUGE_VALF;
  return static_cast<REAL>(d);
}

// Reads one expression from the start of t, leaving t after its value (a
// string value: at its closing quote). False when the expression failed.
bool ReadExpression(Text& t, ConditionExpression& e) {
  // The instance: a name before "::", when the first ':' comes before the
  // operator and before the first ';'.
  const size_t colon = t.find(':');
  size_t semicolon = t.find(';');
  size_t op = t.find_first_of("!=<>");
  const bool instance = colon != npos && !(semicolon != npos && colon > semicolon) && colon < op;
  if (instance) {
    if (colon + 1 >= t.size() || t[colon + 1] != ':') {
      e.error = kConditionWrongColon;
      return false;
    }
    e.instance = std::string(TrimRight(t.substr(0, colon)));
    t.remove_prefix(colon + 2);
    TrimLeft(t);
  }

  // The variable and its members, up to the operator.
  if (t.empty() || !IsLetter(t.front())) {
    e.error = kConditionNoLetter;
    return false;
  }
  op = t.find_first_of("!=<>");
  semicolon = t.find_first_of(";\n");
  if (semicolon != npos && !(semicolon > op)) {
    e.error = kConditionNoVariable;
    return false;
  }
  Text name = TrimRight(t.substr(0, op));
  for (size_t dot = name.find('.'); dot != npos; dot = name.find('.')) {
    e.path.emplace_back(name.substr(0, dot));
    name.remove_prefix(dot + 1);
  }
  const size_t open = name.size() > 1 ? name.find('[', 1) : npos;
  if (open == npos) {
    e.path.emplace_back(name);
  } else if (name.find(']', open + 1) == npos) {
    e.error = kConditionNoBracket;
  } else {
    e.path.emplace_back(name.substr(0, open));
    e.index = IntegerReading(name.substr(open + 1));
  }
  t.remove_prefix(op == npos ? t.size() : op);
  TrimLeft(t);

  // The operator: its first character, and a '=' after it.
  switch (t.empty() ? 0 : t.front()) {
    case '=':
      e.op = condEqual;
      break;
    case '<':
      e.op = condLess;
      break;
    case '>':
      e.op = condGreater;
      break;
    case '!':
      e.op = condNotEqual;
      break;
    default:
      e.error = kConditionBadOperator;
      return false;
  }
  size_t used = 1;
  if (t.size() > 1 && t[1] == '=') {
    if (e.op == condLess) e.op = condLessEqual;
    if (e.op == condGreater) e.op = condGreaterEqual;
    used = 2;
  }
  t.remove_prefix(used);
  TrimLeft(t);

  // The value: a quoted string, TRUE or FALSE, or a number.
  if (!t.empty() && (t.front() == '\'' || t.front() == '"')) {
    const size_t end = t.find_first_of("'\"", 1);
    if (end == npos) {
      e.error = kConditionNoStringEnd;
      return false;
    }
    e.valueText = std::string(t.substr(1, end - 1));
    e.floatValue = 0.0f;
    e.intValue = 0;
    t.remove_prefix(end);
  } else if (!t.empty() && IsLetter(t.front())) {
    std::string word;
    for (size_t i = 0; i < t.size() && i < 6 && IsLetter(t[i]); ++i)
      word += static_cast<CHAR>(t[i] >= 'a' ? t[i] - 'a' + 'A' : t[i]);
    if (word == "TRUE") {
      e.intValue = 1;
      e.floatValue = 1.0f;
    } else if (word == "FALSE") {
      e.intValue = 0;
      e.floatValue = 0.0f;
    } else {
      e.error = kConditionNoStringStart;
      return false;
    }
    e.valueText = word;
  } else {
    e.valueText = std::string(t.substr(0, t.find(';')));
    e.floatValue = FloatReading(t);
    e.intValue = IntegerReading(t);
  }
  e.valid = 1;
  return true;
}

template <class T>
bool Holds(INT32 op, T left, T right) {
  switch (op) {
    case condEqual:
      return left == right;
    case condLess:
      return left < right;
    case condGreater:
      return left > right;
    case condNotEqual:
      return left != right;
    case condLessEqual:
      return left <= right;
    case condGreaterEqual:
      return left >= right;
    default:
      return false;
  }
}

}  // namespace

void ConditionParser::Read(const CHAR* text, bool keepErroneous) {
  expressions.clear();
  current = -1;
  currentMember = 0;
  Text t = text ? Text(text) : Text();
  TrimLeft(t);
  while (!t.empty()) {
    auto e = std::make_unique<ConditionExpression>();
    TrimLeft(t);
    const bool read = ReadExpression(t, *e);
    if (keepErroneous || (read && e->error.empty())) expressions.push_back(std::move(e));
    const size_t semicolon = t.find(';');
    t = semicolon == npos ? Text() : t.substr(semicolon + 1);
  }
}

void ConditionParser::Parse(const CHAR* text) { Read(text, false); }

void ConditionParser::SetText(const CHAR* text) { Read(text, true); }

ConditionExpression* ConditionParser::Current() const {
  return current >= 0 && static_cast<size_t>(current) < expressions.size() ? expressions[current].get()
                                                                           : nullptr;
}

ConditionExpression* ConditionParser::First() {
  current = expressions.empty() ? -1 : 0;
  currentMember = 0;
  return Current();
}

ConditionExpression* ConditionParser::Next(const ConditionExpression* position) {
  size_t i = 0;
  while (i < expressions.size() && expressions[i].get() != position) ++i;
  current = i + 1 < expressions.size() ? static_cast<INT32>(i + 1) : -1;
  currentMember = 0;
  return Current();
}

std::string ConditionParser::GetInstance() const {
  const ConditionExpression* e = Current();
  return e && !e->instance.empty() ? e->instance : "<no instance>";
}

std::string ConditionParser::GetVariable() {
  const ConditionExpression* e = Current();
  if (!e) return "<no variable>";
  currentMember = 1;
  return e->path.empty() ? "" : e->path.front();
}

std::string ConditionParser::GetNextMember() {
  const ConditionExpression* e = Current();
  if (!e || currentMember >= e->path.size()) return "";
  return e->path[currentMember++];
}

std::string ConditionParser::GetOperator() const {
  static const CHAR* const kOperators[] = {"==", "<", ">", "!=", "<=", ">="};
  const ConditionExpression* e = Current();
  return e && e->op >= condEqual && e->op <= condGreaterEqual ? kOperators[e->op] : "<no operator>";
}

std::string ConditionParser::GetValue() const {
  const ConditionExpression* e = Current();
  return e && !e->valueText.empty() ? e->valueText : "<no value>";
}

INT32 ConditionParser::GetIndex() const {
  const ConditionExpression* e = Current();
  return e ? e->index : -1;
}

std::string ConditionParser::GetError() const {
  const ConditionExpression* e = Current();
  return e && !e->error.empty() ? e->error : "<No Error>";
}

bool ConditionParser::CompareInt(INT32 x) const {
  const ConditionExpression* e = Current();
  return e && e->valid && Holds(e->op, x, e->intValue);
}

bool ConditionParser::CompareFloat(REAL x) const {
  const ConditionExpression* e = Current();
  return e && e->valid && Holds(e->op, x, e->floatValue);
}

bool ConditionParser::CompareString(const CHAR* text) const {
  const ConditionExpression* e = Current();
  if (!e || !e->valid || !text) return false;
  // Byte by byte, letter case significant.
  const int order = std::strcmp(text, e->valueText.c_str());
  return Holds(e->op, order < 0 ? -1 : order > 0 ? 1 : 0, 0);
}
