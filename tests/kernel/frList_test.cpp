// Plain pointer lists (every operation from a table of cases, with the
// links checked after each) and the four-character tag helpers.
#include "core/objects/frList.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/kernel/spTag.h"

namespace {

// Items are never dereferenced: small numbers stand for them (0 is null).
void* Item(UINT32 n) { return reinterpret_cast<void*>(static_cast<uintptr_t>(n)); }
// The inverse of Item. It keeps the low 32 bits, and a null pointer gives 0, which is why an
// answer of 0 in the tables below can mean "no item".
UINT32 Num(const void* p) { return static_cast<UINT32>(reinterpret_cast<uintptr_t>(p)); }

// Reads the items by the forward links and checks the tail on the way: it must be the last node
// reached, or null when the list is empty. The check is an EXPECT, so the items are still returned
// and compared after a mismatch.
std::vector<UINT32> Items(const frSlist& l) {
  std::vector<UINT32> v;
  const frSlistNode* last = nullptr;
  for (const frSlistNode* n = l.head; n; n = n->next) {
    v.push_back(Num(n->item));
    last = n;
  }
  EXPECT_EQ(l.tail.get(), last);
  return v;
}

// Forward and backward links must agree.
std::vector<UINT32> Items(const frDlist& l) {
  std::vector<UINT32> v, back;
  // prev trails n by one node, so the head's back link must be null. After the loop it holds the
  // last node, or null for an empty list, which is what the tail must equal.
  const frDlistNode* prev = nullptr;
  for (const frDlistNode* n = l.head; n; prev = n, n = n->next) {
    EXPECT_EQ(n->prev.get(), prev);
    v.push_back(Num(n->item));
  }
  EXPECT_EQ(l.tail.get(), prev);
  // Walking from the tail meets the items in reverse, so each goes in at the front: for {1, 2}
  // back becomes {2}, then {1, 2}, and compares directly with v.
  for (const frDlistNode* n = l.tail; n; n = n->prev) back.insert(back.begin(), Num(n->item));
  EXPECT_EQ(v, back);
  return v;
}

// Builds through Append, so every case depends on Append working before its own operation is
// tried.
template <class List>
List Make(const std::vector<UINT32>& items) {
  List l{};
  for (UINT32 i : items) l.Append(Item(i));
  return l;
}

// Shared by both list tests. The frDlist Apply handles only five of these.
enum Op {
  kAppend,
  kAppendUnique,
  kPrepend,
  kInsertAfter,
  kInsertAt,
  kRemove,
  kPopFront,
  kFind,
  kNodeAt,
  kCount,
  kClear,
  kCopyFrom,
  kCopySelf
};

// Applies op with arguments a and b (item numbers, or a position) and
// answers its result as a number: the item, the item of a node, or a count.
UINT32 Apply(frSlist& l, Op op, INT32 a, UINT32 b) {
  // b is read only by the two insertions. For kInsertAt and kNodeAt a is a position, which may be
  // negative; elsewhere, where it is used, it is an item number.
  switch (op) {
    case kAppend:
      l.Append(Item(a));
      return 0;
    case kAppendUnique:
      l.AppendUnique(Item(a));
      return 0;
    case kPrepend:
      l.Prepend(Item(a));
      return 0;
    case kInsertAfter:
      l.InsertAfter(Item(a), Item(b));
      return 0;
    case kInsertAt:
      l.InsertAt(a, Item(b));
      return 0;
    case kRemove:
      return Num(l.Remove(Item(a)));
    case kPopFront:
      return Num(l.PopFront());
    case kFind:
      // Find gives a node, or null when no node holds the item; null is turned into 0 here.
      return l.Find(Item(a)) ? Num(l.Find(Item(a))->item) : 0;
    case kNodeAt:
      return l.NodeAt(a) ? Num(l.NodeAt(a)->item) : 0;
    case kCount:
      return static_cast<UINT32>(l.Count());
    case kClear:
      l.Clear();
      // The count after clearing is the answer, so 0 shows that the list was emptied.
      return static_cast<UINT32>(l.Count());
    case kCopyFrom: {
      // The source is cleared before the result is checked, so the copy must have nodes of its
      // own. The row starts from {7} and expects {4, 5}: a copy replaces the old items and does
      // not add to them.
      frSlist other = Make<frSlist>({4, 5});
      l.CopyFrom(&other);
      other.Clear();
      return 0;
    }
    case kCopySelf:
      // A copy that emptied its target before reading the source would lose {1, 2} here.
      l.CopyFrom(&l);
      return 0;
  }
  return 0;
}

// Append and Prepend of this list return the new node, so its item is read back as the answer.
UINT32 Apply(frDlist& l, Op op, INT32 a) {
  switch (op) {
    case kAppend:
      return Num(l.Append(Item(a))->item);
    case kPrepend:
      return Num(l.Prepend(Item(a))->item);
    case kRemove:
      return Num(l.Remove(Item(a)));
    case kPopFront:
      return Num(l.PopFront());
    case kClear:
      l.Clear();
      return l.head ? 1 : 0;
    // An operation without a case above leaves the list untouched and answers 0, so a new kind of
    // row in the frDlist table needs a case here first.
    default:
      return 0;
  }
}

// Insert after acts on every holder of the item, while remove takes only the first: 9 after 2
// turns {1, 2, 3, 2} into {1, 2, 9, 3, 2, 9}, but removing 2 leaves {1, 3, 2}. Inserting 2 after 2
// must end at {2, 2}, so the walk may not visit the node it has just added. Positions out of range
// go to the nearer end: 10 appends to {1, 2}, -1 prepends.
TEST(frSlistTest, Operations) {
  struct Case {
    const char* what;
    std::vector<UINT32> before;
    Op op;
    INT32 a;
    UINT32 b;
    UINT32 answer;
    std::vector<UINT32> after;
  };
  // clang-format off
  const Case cases[] = {
      // what                           before        op             a   b  answer after
      {"append",                        {1, 2},       kAppend,       3,  0, 0,     {1, 2, 3}},
      {"append to empty",               {},           kAppend,       3,  0, 0,     {3}},
      {"append unique, present",        {1, 2},       kAppendUnique, 2,  0, 0,     {1, 2}},
      {"append unique, absent",         {1, 2},       kAppendUnique, 3,  0, 0,     {1, 2, 3}},
      {"prepend",                       {1, 2},       kPrepend,      3,  0, 0,     {3, 1, 2}},
      {"prepend to empty",              {},           kPrepend,      3,  0, 0,     {3}},
      {"insert after each holder",      {1, 2, 3, 2}, kInsertAfter,  2,  9, 0,     {1, 2, 9, 3, 2, 9}},
      {"insert after itself",           {2},          kInsertAfter,  2,  2, 0,     {2, 2}},
      {"insert after null prepends",    {1},          kInsertAfter,  0,  9, 0,     {9, 1}},
      {"insert after an absent item",   {1},          kInsertAfter,  5,  9, 0,     {1}},
      {"insert at 0",                   {1, 2},       kInsertAt,     0,  9, 0,     {9, 1, 2}},
      {"insert at 1",                   {1, 2, 3},    kInsertAt,     1,  9, 0,     {1, 9, 2, 3}},
      {"insert at the count",           {1, 2, 3},    kInsertAt,     3,  9, 0,     {1, 2, 3, 9}},
      {"insert beyond the end",         {1, 2},       kInsertAt,     10, 9, 0,     {1, 2, 9}},
      {"insert at a negative position", {1},          kInsertAt,     -1, 9, 0,     {9, 1}},
      {"insert into empty",             {},           kInsertAt,     2,  9, 0,     {9}},
      {"remove the first holder",       {1, 2, 3, 2}, kRemove,       2,  0, 2,     {1, 3, 2}},
      {"remove the last",               {1, 2},       kRemove,       2,  0, 2,     {1}},
      {"remove the only",               {1},          kRemove,       1,  0, 1,     {}},
      {"remove an absent item",         {1},          kRemove,       5,  0, 0,     {1}},
      {"pop front",                     {1, 2},       kPopFront,     0,  0, 1,     {2}},
      {"pop the only",                  {1},          kPopFront,     0,  0, 1,     {}},
      {"pop empty",                     {},           kPopFront,     0,  0, 0,     {}},
      {"find",                          {1, 2, 3},    kFind,         2,  0, 2,     {1, 2, 3}},
      {"find absent",                   {1},          kFind,         2,  0, 0,     {1}},
      {"node at",                       {1, 2, 3},    kNodeAt,       2,  0, 3,     {1, 2, 3}},
      {"node past the end",             {1, 2},       kNodeAt,       2,  0, 0,     {1, 2}},
      {"node at a negative index",      {1, 2},       kNodeAt,       -1, 0, 0,     {1, 2}},
      {"count",                         {1, 2, 3},    kCount,        0,  0, 3,     {1, 2, 3}},
      {"clear",                         {1, 2},       kClear,        0,  0, 0,     {}},
      {"copy from another",             {7},          kCopyFrom,     0,  0, 0,     {4, 5}},
      {"copy from itself",              {1, 2},       kCopySelf,     0,  0, 0,     {1, 2}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frSlist l = Make<frSlist>(c.before);
    EXPECT_EQ(Apply(l, c.op, c.a, c.b), c.answer);
    EXPECT_EQ(Items(l), c.after);
    // Rows that end empty matter too: after "remove the only", this append must set the head as
    // well, giving {100}.
    l.Append(Item(100));  // the tail is still the last node
    std::vector<UINT32> more = c.after;
    more.push_back(100);
    EXPECT_EQ(Items(l), more);
    l.Clear();
  }
}

TEST(frDlistTest, Operations) {
  struct Case {
    const char* what;
    std::vector<UINT32> before;
    Op op;
    INT32 a;
    UINT32 answer;
    std::vector<UINT32> after;
  };
  // clang-format off
  const Case cases[] = {
      // what                     before        op         a  answer after
      {"append answers the node", {1},          kAppend,   2, 2,     {1, 2}},
      {"append to empty",         {},           kAppend,   2, 2,     {2}},
      {"prepend",                 {1},          kPrepend,  2, 2,     {2, 1}},
      {"prepend to empty",        {},           kPrepend,  2, 2,     {2}},
      {"remove in the middle",    {1, 2, 3, 2}, kRemove,   2, 2,     {1, 3, 2}},
      {"remove the head",         {1, 2},       kRemove,   1, 1,     {2}},
      {"remove the tail",         {1, 2},       kRemove,   2, 2,     {1}},
      {"remove the only",         {1},          kRemove,   1, 1,     {}},
      {"remove an absent item",   {1},          kRemove,   3, 0,     {1}},
      {"pop front",               {1, 2},       kPopFront, 0, 1,     {2}},
      {"pop the only",            {1},          kPopFront, 0, 1,     {}},
      {"pop empty",               {},           kPopFront, 0, 0,     {}},
      {"clear",                   {1, 2},       kClear,    0, 0,     {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frDlist l = Make<frDlist>(c.before);
    EXPECT_EQ(Apply(l, c.op, c.a), c.answer);
    EXPECT_EQ(Items(l), c.after);
    // Both ends are extended to show that head and tail survived the operation. After "pop the
    // only" the append starts the list afresh and the prepend must link back to it, giving {99,
    // 100}.
    l.Append(Item(100));
    l.Prepend(Item(99));
    std::vector<UINT32> more = c.after;
    more.insert(more.begin(), 99);
    more.push_back(100);
    EXPECT_EQ(Items(l), more);
    l.Clear();
  }
}

// A null object is accepted and counts as the base tag "ftag", and as no other kind tried here.
TEST(spTagTest, TagsAndTheirTexts) {
  EXPECT_EQ(frTag::GetTag(nullptr), FourCC("ftag"));
  EXPECT_TRUE(frTag::IsKindOf(nullptr, FourCC("ftag")));
  EXPECT_FALSE(frTag::IsKindOf(nullptr, FourCC("view")));

  // Serves both directions: in toText the tag is the input and the text is expected, in toTag the
  // reverse.
  struct Case {
    UINT32 tag;
    const char* text;
  };
  const Case toText[] = {{FourCC("ftag"), "ftag"}, {FourCC("Pool"), "Pool"}, {0, ""}};
  for (const Case& c : toText) {
    // Four characters and a terminator. The x filling makes a missing terminator show: tag 0 must
    // still write one at the start to read as "".
    CHAR text[5] = {'x', 'x', 'x', 'x', 'x'};
    TagToText(c.tag, text);
    EXPECT_STREQ(text, c.text);
  }
  // Only a text of exactly four characters gives a tag. Three, five, none or a null pointer give
  // 0, with no padding or cutting to length.
  const Case toTag[] = {
      {FourCC("ftag"), "ftag"}, {FourCC("bScr"), "bScr"}, {0, "abc"}, {0, "abcde"}, {0, ""}, {0, nullptr}};
  for (const Case& c : toTag) EXPECT_EQ(TextToTag(c.text), c.tag) << (c.text ? c.text : "null");
}

}  // namespace
