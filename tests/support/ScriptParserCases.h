// The sources of the parser's tests, with what they parse to: expressions
// read back from their nodes, golden dumps of statements, and the messages
// of sources. The fuzz target's seeds are made from the same sources.
#pragma once

#include "generic/Types.h"

// An expression in "void f() { <expression>; }" and its tree in prefix form:
// "(op a b)", "(? t a b)", "(u- a)", "(post++ a)", "(. obj name)", "([] a i)",
// "(call f args…)", "(cast type a)", "(isa a Type)".
struct ParserExpressionCase {
  // Holds the bare expression, since the semicolon comes from the wrapper around it. The first
  // rows step down the precedence levels one pair at a time: the looser operator stands on the
  // left and the tighter one on the right, so a wrong level changes the nesting. A new operator
  // needs such a row against its neighbours. int32, Base and Point must already be known as types
  // when the row is parsed, because "(int32) b" is a cast only if int32 names a type.
  const char* expression;
  // Nesting carries the whole result, as parentheses of the source leave no node of their own. For
  // "a - b - c" the tree is "(- (- a b) c)", which for 5, 3 and 1 means 1; grouping to the right
  // would mean 3. Both "o.f" and "o->f" are read back with ".", so a row cannot tell them apart.
  // sizeof(Point) is already the number 12 in the tree, while the sum around it is still an
  // operator node.
  const char* tree;
};
// clang-format off
inline const ParserExpressionCase kParserExpressionCases[] = {
  // each level binds tighter than the one before it
  {"a = b ? c : d",           "(= a (? b c d))"},
  {"a || b ? c : d",          "(? (|| a b) c d)"},
  {"a || b && c",             "(|| a (&& b c))"},
  {"a && b | c",              "(&& a (| b c))"},
  {"a | b ^ c",               "(| a (^ b c))"},
  {"a ^ b & c",               "(^ a (& b c))"},
  {"a & b == c",              "(& a (== b c))"},
  {"a != b < c",              "(!= a (< b c))"},
  {"a >= b << c",             "(>= a (<< b c))"},
  {"a >>> b + c",             "(>>> a (+ b c))"},
  {"a - b * c",               "(- a (* b c))"},
  {"a % (int32) b",           "(% a (cast int32 b))"},
  {"(int32) -a",              "(cast int32 (u- a))"},
  {"-a++",                    "(u- (post++ a))"},
  {"a instanceof Base == b",  "(== (isa a Base) b)"},
  {"(a + b) * c",             "(* (+ a b) c)"},
  // two-operand operators associate to the left
  {"a - b - c",               "(- (- a b) c)"},
  {"a / b * c % d",           "(% (* (/ a b) c) d)"},
  {"a << b >> c >>> d",       "(>>> (>> (<< a b) c) d)"},
  {"a < b > c <= d",          "(<= (> (< a b) c) d)"},
  {"a == b != c",             "(!= (== a b) c)"},
  {"a && b && c",             "(&& (&& a b) c)"},
  {"a || b || c",             "(|| (|| a b) c)"},
  {"a & b & c",               "(& (& a b) c)"},
  // assignment and ?: to the right
  {"a = b = c",               "(= a (= b c))"},
  {"a += b -= c *= d",        "(+= a (-= b (*= c d)))"},
  {"a /= b %= c <<= d",       "(/= a (%= b (<<= c d)))"},
  {"a >>= b >>>= c &= d",     "(>>= a (>>>= b (&= c d)))"},
  {"a ^= b |= c",             "(^= a (|= b c))"},
  {"a ? b : c ? d : e",       "(? a b (? c d e))"},
  {"a ? b = c : d",           "(? a (= b c) d)"},
  // one-operand operators, pre and post
  {"!a",                      "(u! a)"},
  {"~a",                      "(u~ a)"},
  {"+a",                      "(u+ a)"},
  {"*p = &a",                 "(= (u* p) (u& a))"},
  {"++a",                     "(u++ a)"},
  {"--a",                     "(u-- a)"},
  {"a--",                     "(post-- a)"},
  {"++a--",                   "(u++ (post-- a))"},
  {"x++++",                   "(post++ (post++ x))"},
  {"a++ + ++b",               "(+ (post++ a) (u++ b))"},
  // references, calls, literals
  {"f()",                     "(call f)"},
  {"f(a, b + c)",             "(call f a (+ b c))"},
  {"o.f(a)",                  "(call (. o f) a)"},
  {"o->f(a)",                 "(call (. o f) a)"},
  {"o->p->q",                 "(. (. o p) q)"},
  {"a[i][j]",                 "([] ([] a i) j)"},
  {"a[i].b",                  "(. ([] a i) b)"},
  {"this.x = super.y",        "(= (. this x) (. super y))"},
  {"p = null",                "(= p null)"},
  {"sizeof(Point) + 1",       "(+ 12 1)"},
  {"s = \"text\"",            "(= s \"\")"},
};
// clang-format on

// A method body "void f() { <body> }" and the dump of its block, typed from
// the node table.
struct ParserStatementCase {
  // Tells rows apart and, where the nesting is the point, states the rule to look for in the dump.
  // In "the else belongs to the inner if" the second "if else" sits under the first one's ifTrue,
  // and the only ifFalse is inside that second node.
  const char* name;
  // Unlike an expression row, this text carries its own semicolons, and it may hold several
  // statements. The braces of f around it give the outer "block" that each dump starts with. Plain
  // names such as a, i and x come out as ids without a type, but constants and types are needed
  // during the parse itself: "case MAXITEMS" is dumped as 64 and sizeof(Point) as 12. A change to
  // those declarations therefore changes the expected dumps too.
  const char* body;
  // Each level is indented by four spaces and each line ends in a newline, the last one included.
  // Parts a statement lacks are left out, not dumped as empty: "for (;;) x;" has a body and
  // nothing else, and a bare return has no child. A do-while is dumped as "until" with its test
  // ahead of its body, though the source has them the other way round. Operators appear as
  // numbers, 61 for "=", 60 for "<" and 302 for the postfix "++", so renumbering them breaks these
  // strings.
  const char* dump;
};
// clang-format off
inline const ParserStatementCase kParserStatementCases[] = {
  {"for with each part missing", "for (;;) x; for (i = 0; ; i++) x; for (; i < 3;) x;",
   "block *NOTYPE*\n"
   "    body\n"
   "        for *NOTYPE*\n"
   "            body\n"
   "                statement *NOTYPE*\n"
   "                    qualid *NOTYPE*\n"
   "                        name\n"
   "                            id x *NOTYPE*\n"
   "        for *NOTYPE*\n"
   "            init\n"
   "                expr list *NOTYPE*\n"
   "                    list\n"
   "                        statement *NOTYPE*\n"
   "                            assign: 61 *NOTYPE*\n"
   "                                left\n"
   "                                    qualid *NOTYPE*\n"
   "                                        name\n"
   "                                            id i *NOTYPE*\n"
   "                                right\n"
   "                                    integer: 0\n"
   "            incr\n"
   "                expr list *NOTYPE*\n"
   "                    list\n"
   "                        statement *NOTYPE*\n"
   "                            uni post op: 302 *NOTYPE*\n"
   "                                qualid *NOTYPE*\n"
   "                                    name\n"
   "                                        id i *NOTYPE*\n"
   "            body\n"
   "                statement *NOTYPE*\n"
   "                    qualid *NOTYPE*\n"
   "                        name\n"
   "                            id x *NOTYPE*\n"
   "        for *NOTYPE*\n"
   "            test\n"
   "                binop: 60 *NOTYPE*\n"
   "                    left\n"
   "                        qualid *NOTYPE*\n"
   "                            name\n"
   "                                id i *NOTYPE*\n"
   "                    right\n"
   "                        integer: 3\n"
   "            body\n"
   "                statement *NOTYPE*\n"
   "                    qualid *NOTYPE*\n"
   "                        name\n"
   "                            id x *NOTYPE*\n"},
  {"do while, while, return, break, continue", "do { break; } while (a); while (b) continue; return; return 1;",
   "block *NOTYPE*\n"
   "    body\n"
   "        until *NOTYPE*\n"
   "            test\n"
   "                qualid *NOTYPE*\n"
   "                    name\n"
   "                        id a *NOTYPE*\n"
   "            body\n"
   "                block *NOTYPE*\n"
   "                    body\n"
   "                        break *NOTYPE*\n"
   "        while *NOTYPE*\n"
   "            test\n"
   "                qualid *NOTYPE*\n"
   "                    name\n"
   "                        id b *NOTYPE*\n"
   "            body\n"
   "                continue *NOTYPE*\n"
   "        return *NOTYPE*\n"
   "        return *NOTYPE*\n"
   "            integer: 1\n"},
  {"the else belongs to the inner if", "if (a) if (b) x; else y;",
   "block *NOTYPE*\n"
   "    body\n"
   "        if else *NOTYPE*\n"
   "            test\n"
   "                qualid *NOTYPE*\n"
   "                    name\n"
   "                        id a *NOTYPE*\n"
   "            ifTrue\n"
   "                if else *NOTYPE*\n"
   "                    test\n"
   "                        qualid *NOTYPE*\n"
   "                            name\n"
   "                                id b *NOTYPE*\n"
   "                    ifTrue\n"
   "                        statement *NOTYPE*\n"
   "                            qualid *NOTYPE*\n"
   "                                name\n"
   "                                    id x *NOTYPE*\n"
   "                    ifFalse\n"
   "                        statement *NOTYPE*\n"
   "                            qualid *NOTYPE*\n"
   "                                name\n"
   "                                    id y *NOTYPE*\n"},
  {"switch with labels, a label with statements after it",
   "switch (a) { case 1: x; case MAXITEMS: default: y; } L: x; y;",
   "block *NOTYPE*\n"
   "    body\n"
   "        switch *NOTYPE*\n"
   "            test\n"
   "                qualid *NOTYPE*\n"
   "                    name\n"
   "                        id a *NOTYPE*\n"
   "            body\n"
   "                block *NOTYPE*\n"
   "                    body\n"
   "                        case: 1\n"
   "                        statement *NOTYPE*\n"
   "                            qualid *NOTYPE*\n"
   "                                name\n"
   "                                    id x *NOTYPE*\n"
   "                        case: 64\n"
   "                        default *NOTYPE*\n"
   "                        statement *NOTYPE*\n"
   "                            qualid *NOTYPE*\n"
   "                                name\n"
   "                                    id y *NOTYPE*\n"
   "        label L *NOTYPE*\n"
   "        statement *NOTYPE*\n"
   "            qualid *NOTYPE*\n"
   "                name\n"
   "                    id x *NOTYPE*\n"
   "        statement *NOTYPE*\n"
   "            qualid *NOTYPE*\n"
   "                name\n"
   "                    id y *NOTYPE*\n"},
  {"calls, casts, sizeof, instanceof, fields", "f(o->a, (int32) b); c = sizeof(Point); d = e instanceof Base;",
   "block *NOTYPE*\n"
   "    body\n"
   "        statement *NOTYPE*\n"
   "            call *NOTYPE*\n"
   "                name\n"
   "                    qualid *NOTYPE*\n"
   "                        name\n"
   "                            id f *NOTYPE*\n"
   "                args\n"
   "                    arg *NOTYPE*\n"
   "                        fieldref a *NOTYPE*\n"
   "                            obj\n"
   "                                qualid *NOTYPE*\n"
   "                                    name\n"
   "                                        id o *NOTYPE*\n"
   "                    arg *NOTYPE*\n"
   "                        cast int32\n"
   "                            qualid *NOTYPE*\n"
   "                                name\n"
   "                                    id b *NOTYPE*\n"
   "        statement *NOTYPE*\n"
   "            assign: 61 *NOTYPE*\n"
   "                left\n"
   "                    qualid *NOTYPE*\n"
   "                        name\n"
   "                            id c *NOTYPE*\n"
   "                right\n"
   "                    integer: 12\n"
   "        statement *NOTYPE*\n"
   "            assign: 61 *NOTYPE*\n"
   "                left\n"
   "                    qualid *NOTYPE*\n"
   "                        name\n"
   "                            id d *NOTYPE*\n"
   "                right\n"
   "                    isa class *NOTYPE*\n"
   "                        qualid *NOTYPE*\n"
   "                            name\n"
   "                                id e *NOTYPE*\n"},
};
// clang-format on

// A source, a script or a declaration file, the parse's result and its
// messages, each "(line) text".
struct ParserMessageCase {
  // Says what the source provokes, or that it is accepted. Several rows form pairs that make sense
  // only together: the refused method kinds each have a script row, and one declaration-file row
  // has all of them pass without a message. Keep both sides when changing one.
  const char* name;
  const char* source;
  // Decides which rules apply to the same words. With false, nonvirtual and static each give a
  // message and the parse goes on, while inline ends it; with true, all three pass silently and
  // the result is 0. A row with the wrong flag would therefore fail in both its result and its
  // messages.
  bool declarations;  // a declaration file rather than a script
  // This is 1 where the parse stopped: an inline method or an interface in a script, a syntax
  // error, an include that cannot be opened. It stays 0 for errors the parser reports and reads
  // past, such as duplicate fields or a struct passed by value. So 0 does not mean that the source
  // is free of errors, and a row has to be judged by its messages as well.
  // ScriptGenerateFixture::Compile likewise looks at the error count next to this value.
  INT32 result;
  // All lines joined in the order they are reported, each with its newline, and empty when the
  // source is accepted. The order is part of the expectation. In "duplicates far apart" the local
  // x and the parameter p come before the field a and the method f, because the lists inside the
  // class are reported ahead of the class's own. A duplicate is described by its later
  // declaration: with "int32 g" followed by "void g()", the message speaks of method 'g'.
  const char* messages;
};
// clang-format off
inline const ParserMessageCase kParserMessageCases[] = {
  {"nonvirtual in a script", "class C { nonvirtual void f(); int32 x; }", false, 0,
   "(1) nonvirtual methods not supported\n"},
  {"static in a script", "class C { static void f(); int32 x; }", false, 0,
   "(1) static methods not supported\n"},
  {"inline ends a script's parse", "class C { inline void f(); int32 x; }", false, 1,
   "(1) inline methods not supported\n"},
  {"method kinds in a declaration file",
   "class C { nonvirtual void f(); static void g(); inline void h(); final void i(); void j(); }", true, 0, ""},
  {"an enumerator named like one before it", "enum E { A, B, A }", false, 0,
   "(1) enum field multiply defined or syntax error\n"},
  {"an enumerator named like one in scope", "enum E { Red = 1 }", false, 0,
   "(1) enum field multiply defined or syntax error\n"},
  {"duplicate fields", "struct S { int32 a; int8 a; int16 b, b; }", false, 0,
   "(1) field 'a' is multiply defined\n(1) field 'b' is multiply defined\n"},
  {"duplicate parameters", "class C { void f(int32 a, float a); }", false, 0,
   "(1) parameter 'a' is multiply defined\n"},
  {"duplicate methods", "class C { void f(); int32 g; void f(); void g(); }", false, 0,
   "(1) method 'f' is multiply defined\n(1) method 'g' is multiply defined\n"},
  {"duplicates far apart, lists within lists",
   "class C { int32 a; void f() { int32 x; int32 y, z; int32 x; } int32 b; void g(int32 p, int32 q, int32 p) { } "
   "int32 c, d; int32 a; void f(); }",
   false, 0,
   "(1) field 'x' is multiply defined\n(1) parameter 'p' is multiply defined\n(1) field 'a' is multiply defined\n"
   "(1) method 'f' is multiply defined\n"},
  {"the cue form at the top",
   "void Cue1(Geometry *geom, INT32 index, pVOID data) { index = index + 1; }", false, 0, ""},
  {"interface is refused", "interface I { }", false, 1, "(1) Syntax error\n"},
  {"imports are read and ignored", "import Base; import system.*; class C : public Base { }", false, 0, ""},
  {"a syntax error once, at its line", "class C {\nint32 x\n}\n;;", false, 1, "(3) Syntax error\n"},
  {"an include that cannot be opened ends the parse", "#include \"missing.ksc\"\nclass C { }", false, 1,
   "(1) unable to open include file\n"},
  {"existing type names", "struct INT32 { int32 a; } class COUNT { }", false, 0,
   "(1) struct name cannot be existing type name\n(1) class name cannot be existing type name\n"},
  {"defined twice", "struct Point { int32 a; } class Base { }", false, 0,
   "(1) struct is multiply defined\n(1) class Base is multiply defined\n"},
  {"objects by value", "class C { Base b; void f(Point p); }", false, 0,
   "(1) Cannot use an object as a field\n(1) Cannot pass classes or structs by value\n"},
  {"typedefs", "typedef int32 INT32 typedef int16 COUNT typedef attr(units) int8 BYTE;", false, 0,
   "(1) redefinition of typedef is not benign\n"},
  {"friends", "class C { friend class Base; friend class INT32; }", false, 0,
   "(1) friend must be a class type\n"},
  {"constant expressions: a sum folds, a negated literal does not",
   "class C { int32 a[2 + 1]; void f() { switch (a) { case -1: default: ; } } }", false, 0,
   "(1) invalid constant expression\n"},
  {"constants, enums, attributes",
   "const int32 N = -3; const float F = -1.5; enum E attr(x) { attr(y = 2) P, Q = N } "
   "class C attr((a, b = \"s\"), c = F) { uuid(01234567-89AB-CDEF-0123-456789ABCDEF) }", false, 0, ""},
};
// clang-format on
