// The selection list's operations: selecting by mode (a part takes the place
// of its whole object, a key does not), matching with patterns and a class
// filter, merging, extracting, distinct objects, comparing, sorting and
// sending messages to the selected objects while the handlers change the
// list.
#include "frame/frSelect.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/spHandleTestKit.h"

namespace {

// A frame object that logs the messages it is sent and lets a test's
// handler act on them.
struct SelectProbe : frObject {
  INT32 name;  // the object's letter

  // The cast is unchecked. It holds because the fixture creates its objects, including the one of
  // otherClass_, with room for a whole SelectProbe.
  static SelectProbe* Of(frObject* o) { return static_cast<SelectProbe*>(o); }

  // "<letter><kind>.<index>" per message handled.
  static std::vector<std::string>& Log() {
    // The log and the handler are static, so they outlive a single test. The fixture's constructor
    // resets both, and a test that checks several sends clears the log between them.
    static std::vector<std::string> log;
    return log;
  }
  static std::function<void(SelectProbe*)>& Handler() {
    static std::function<void(SelectProbe*)> handler;
    return handler;
  }

  static const frObjectMethods* Methods() {
    // The table is built once, on the first call, as a copy of frObject's own with just
    // HandleMessage replaced, so the probes otherwise behave like plain frame objects.
    static const frObjectMethods* table = [] {
      frObjectMethods t = *frObject::Methods();
      t.HandleMessage = [](frObject* self, INT32 message, INT32 kind, INT32 index, void*) -> INT32 {
        Log().push_back(std::string(1, static_cast<char>(Of(self)->name)) + std::to_string(kind) + "." +
                        std::to_string(index));
        // The log entry is written before the handler runs, so an object that removes its own
        // entry is still recorded. Only message 1 reaches the handler; a test can send message 2
        // to log visits without changing the list, even while a handler is set.
        if (message == 1 && Handler()) Handler()(Of(self));
        return 0;
      };
      return MakeStaticTable(t);
    }();
    return table;
  }
};

// Gives each test five objects, 'a' to 'e', in one pool. The first four are of probeClass_ and 'e'
// is of otherClass_, so a class filter has something to tell apart.
class SelectFixture : public testing::Test {
 protected:
  SelectFixture() {
    frameClass_ = MakeTestClass("frObject", spHandleClass(), sizeof(frObject), {}, frObject::Methods());
    probeClass_ = MakeTestClass("SelectProbe", frameClass_, sizeof(SelectProbe), {}, SelectProbe::Methods());
    otherClass_ = MakeTestClass("SelectOther", frameClass_, sizeof(SelectProbe), {}, SelectProbe::Methods());
    pool_ = host_.NewPool();
    for (char c = 'a'; c <= 'e'; ++c) {
      auto* o = static_cast<SelectProbe*>(NewObject(c == 'e' ? otherClass_ : probeClass_, pool_));
      o->name = c;
      objects_.push_back(o);
    }
    SelectProbe::Log().clear();
    SelectProbe::Handler() = nullptr;
  }
  // The handler may hold a lambda that captured this fixture, so it is dropped before the fixture
  // goes. The list goes before the pool, because its entries refer to objects that live in the
  // pool.
  ~SelectFixture() override {
    SelectProbe::Handler() = nullptr;
    frSelect::DeleteChain(list_);
    pool_->vtbl->Release(pool_);
  }

  // The letter is the index: 'c' gives objects_[2]. Letters outside 'a' to 'e' are out of range.
  frObject* O(char c) const { return objects_[c - 'a']; }
  // Fills a list from "a1.-1 b2.3": object letter, kind, index.
  void Fill(frSelect* list, const std::string& text) {
    // Starting from the last node makes Fill append, so it can also extend a list that already has
    // entries.
    frSelect* last = list;
    while (last->Next()) last = last->Next();
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(at, end - at);
      SelectKey key{};
      key.object = O(word[0]);
      // std::stoi stops at the first character that is not part of a number: for "b2.3" it reads 2
      // from "2.3", then 3 from what follows the dot. "a1.-1" gives kind 1 and index -1.
      key.kind = std::stoi(word.substr(1));
      key.index = std::stoi(word.substr(word.find('.') + 1));
      last = new frSelect(last);
      last->SetEntry(key);
      // After the last word, end is the text's size, so at passes it and the loop stops. An empty
      // text adds no nodes.
      at = end + 1;
    }
  }
  // The answer is a head node that carries no entry of its own; the entries begin at its Next().
  // The caller deletes the chain.
  frSelect* List(const std::string& text) {
    auto* list = new frSelect();
    Fill(list, text);
    return list;
  }
  // The entries after a node, in the form Fill takes.
  static std::string Text(frSelect* list) {
    std::string s;
    for (frSelect* n = list ? list->Next() : nullptr; n; n = n->Next()) {
      if (!s.empty()) s += " ";
      s += std::string(1, static_cast<char>(SelectProbe::Of(n->entry.object)->name)) +
           std::to_string(n->entry.kind) + "." + std::to_string(n->entry.index);
    }
    return s;
  }
  // A chain's entries with its first node.
  static std::string ChainText(frSelect* first) {
    // For chains without a head node, such as ExtractObject answers, where Text would skip the
    // first entry.
    if (!first) return "";
    std::string s = std::string(1, static_cast<char>(SelectProbe::Of(first->entry.object)->name)) +
                    std::to_string(first->entry.kind) + "." + std::to_string(first->entry.index);
    const std::string rest = Text(first);
    return rest.empty() ? s : s + " " + rest;
  }

  HandleHost host_;
  spClass* frameClass_;
  spClass* probeClass_;
  spClass* otherClass_;
  Pool* pool_;
  std::vector<SelectProbe*> objects_;
  frSelect* list_ = nullptr;
};

TEST_F(SelectFixture, SelectAddsRemovesAndTogglesByMode) {
  struct Row {
    const char* what;
    const char* before;
    char object;
    INT32 kind, index, mode;
    const char* after;
    bool answered;  // a node holds the entry afterwards
  };
  // Each row starts from a fresh list. In the second, adding a2.4 to "b1.-1 a1.-1" drops a1.-1 and
  // puts the new entry in front, giving "a2.4 b1.-1". An add that finds its entry already there
  // leaves the order alone and still answers a node.
  const Row rows[] = {
      {"add puts a new entry first", "b1.-1", 'a', 1, -1, kSelectAdd, "a1.-1 b1.-1", true},
      {"a vertex takes the whole object's place", "b1.-1 a1.-1", 'a', 2, 4, kSelectAdd, "a2.4 b1.-1", true},
      {"a face too", "a1.-1", 'a', 3, 0, kSelectAdd, "a3.0", true},
      {"a key leaves the whole object", "a1.-1", 'a', 5, 2, kSelectAdd, "a5.2 a1.-1", true},
      {"another object's vertex leaves it", "a1.-1", 'b', 2, 4, kSelectAdd, "b2.4 a1.-1", true},
      {"add of an entry there adds none", "a2.4 b1.-1", 'b', 1, -1, kSelectAdd, "a2.4 b1.-1", true},
      {"remove takes the entry out", "a2.4 b1.-1", 'a', 2, 4, kSelectRemove, "b1.-1", false},
      {"remove of a missing entry", "b1.-1", 'a', 2, 4, kSelectRemove, "b1.-1", false},
      {"remove of a vertex keeps the whole object", "a1.-1", 'a', 2, 4, kSelectRemove, "a1.-1", false},
      {"toggle removes an entry there", "a1.-1 b1.-1", 'b', 1, -1, kSelectToggle, "a1.-1", false},
      {"toggle adds a missing one", "b1.-1", 'a', 1, -1, kSelectToggle, "a1.-1 b1.-1", true},
      {"toggle adds a vertex in the whole's place", "a1.-1", 'a', 2, 0, kSelectToggle, "a2.0", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // list_ is still null for the first row, so DeleteChain has to accept null.
    frSelect::DeleteChain(list_);
    list_ = List(r.before);
    frSelect* node = list_->Select(O(r.object), r.kind, r.index, r.mode);
    EXPECT_EQ(Text(list_), r.after);
    EXPECT_EQ(node != nullptr, r.answered);
    if (node) {
      EXPECT_EQ(node->Head(), list_);
    }
  }
  // An entry selected again counts it; storing an entry resets the count.
  frSelect::DeleteChain(list_);
  list_ = List("a1.-1");
  // The entry was stored by Fill with its count at zero, so the first Select brings it to 1 and
  // the second to 2.
  EXPECT_EQ(list_->Select(O('a'), 1, -1, kSelectAdd)->entry.count, 1);
  EXPECT_EQ(list_->Select(O('a'), 1, -1, kSelectAdd)->entry.count, 2);
  // A list of entries selected into another by one mode.
  frSelect* other = List("a1.-1 c2.1");
  // a1.-1 is in both lists and is toggled out, c2.1 is missing and is toggled in. The source list
  // keeps its entries.
  list_->SelectList(other, kSelectToggle);
  EXPECT_EQ(Text(list_), "c2.1");
  EXPECT_EQ(Text(other), "a1.-1 c2.1");
  frSelect::DeleteChain(other);
}

TEST_F(SelectFixture, PatternsAndTheClassFilterMatch) {
  list_ = List("a1.-1 b2.3 e2.3 c5.0 b2.7");
  struct Row {
    const char* what;
    char object;  // 0: any
    INT32 kind, index;
    bool otherClass;  // filter by the class of e
    const char* kept;
  };
  // In a pattern, a null object, kind 0 and index -1 each match anything, and a null filter admits
  // every class. The fields combine: kind 2 with index 3 keeps b2.3 and e2.3 but not b2.7.
  const Row rows[] = {
      {"everything", 0, 0, -1, false, "a1.-1 b2.3 e2.3 c5.0 b2.7"},
      {"one object", 'b', 0, -1, false, "b2.3 b2.7"},
      {"one kind", 0, 2, -1, false, "b2.3 e2.3 b2.7"},
      {"kind and index", 0, 2, 3, false, "b2.3 e2.3"},
      {"the whole-kind index is a wildcard", 'a', 1, -1, false, "a1.-1"},
      {"a class", 0, 2, 3, true, "e2.3"},
      {"nothing", 'd', 0, -1, false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    SelectKey pattern{};
    pattern.object = r.object ? O(r.object) : nullptr;
    pattern.kind = r.kind;
    pattern.index = r.index;
    spClass* filter = r.otherClass ? otherClass_ : nullptr;
    frSelect* copy = list_->CopyMatching(pattern, filter);
    EXPECT_EQ(Text(copy), r.kept);
    // FindMatch must agree with the first entry CopyMatching kept. When nothing matches, both
    // sides are null, since the copy is then a head node without entries.
    frSelect* first = list_->FindMatch(pattern, filter);
    EXPECT_EQ(first ? first->entry.object.get() : nullptr,
              copy->Next() ? copy->Next()->entry.object.get() : nullptr);
    // KeepMatching changes the list it is called on, so it runs on a clone and list_ stays whole
    // for the next row.
    frSelect* kept = list_->CloneChain();
    EXPECT_EQ(Text(kept), Text(list_));
    kept->KeepMatching(pattern, filter);
    EXPECT_EQ(Text(kept), r.kept);
    frSelect::DeleteChain(kept);
    frSelect::DeleteChain(copy);
  }
  EXPECT_EQ(list_->GetMatchObject(otherClass_, 0, -1), O('e'));
  EXPECT_EQ(list_->GetMatchObject(nullptr, 5, -1), O('c'));
  EXPECT_EQ(list_->GetMatchObject(probeClass_, 2, 7), O('b'));
  EXPECT_EQ(list_->GetMatchObject(nullptr, 3, -1), nullptr);
}

TEST_F(SelectFixture, ListsMergeExtractSortAndCompare) {
  list_ = List("b2.3 a1.-1 b2.1 c5.0");
  // The other list's nodes move over, those already here go.
  frSelect* other = List("d1.-1 b2.3 a2.0");
  // b2.3 is in both lists and is not added twice; the rest go to the end in their order. Unlike
  // Select, merging a2.0 leaves a1.-1 in place. The emptied head still belongs to the test.
  list_->MergeFrom(other);
  EXPECT_EQ(Text(list_), "b2.3 a1.-1 b2.1 c5.0 d1.-1 a2.0");
  EXPECT_EQ(Text(other), "");
  EXPECT_EQ(list_->Count(), 6);
  // A node's Head() must lead to the list it is in now, also after nodes have moved between lists.
  EXPECT_EQ(list_->GetAt(4)->Head(), list_);
  frSelect::DeleteChain(other);

  // The first entry of each object stays: b2.3 rather than b2.1, a1.-1 rather than a2.0.
  frSelect* distinct = list_->DistinctObjects();
  EXPECT_EQ(Text(distinct), "b2.3 a1.-1 c5.0 d1.-1");
  frSelect::DeleteChain(distinct);

  frSelect* sorted = list_->CloneChain();
  sorted->SortByField(sfKind, TRUE);
  EXPECT_EQ(Text(sorted), "a1.-1 d1.-1 b2.3 b2.1 a2.0 c5.0");  // stable
  // FALSE sorts downwards. Entries with equal indexes keep the order of the sort before: a2.0
  // stays ahead of c5.0, and a1.-1 ahead of d1.-1.
  sorted->SortByField(sfIndex, FALSE);
  EXPECT_EQ(Text(sorted), "b2.3 b2.1 a2.0 c5.0 a1.-1 d1.-1");
  sorted->SortByField(sfObject, TRUE);
  // The order of the objects depends on where they were allocated, so only neighbouring pairs are
  // compared, not a fixed text.
  for (frSelect* n = sorted->Next(); n && n->Next(); n = n->Next())
    EXPECT_LE(LowWord(n->entry.object.get()), LowWord(n->Next()->entry.object.get()));
  frSelect::DeleteChain(sorted);

  frSelect* b = list_->ExtractObject(O('b'));
  EXPECT_EQ(Text(list_), "a1.-1 c5.0 d1.-1 a2.0");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ChainText(b), "b2.3 b2.1");
  EXPECT_EQ(b->Prev(), nullptr);
  EXPECT_EQ(list_->ExtractObject(O('e')), nullptr);
  // The extracted chain selected back: a chain's first node counts.
  list_->SelectList(b, kSelectAdd);
  // Each entry is added at the front, so the chain b2.3, b2.1 arrives reversed.
  EXPECT_EQ(Text(list_), "b2.1 b2.3 a1.-1 c5.0 d1.-1 a2.0");
  frSelect::DeleteChain(b);

  struct Row {
    const char* other;
    INT32 answer;
  };
  // 1 means every entry of the other list is here, in whatever order, and holds for an empty list
  // too; 2 means some are, 3 none. Entries are compared exactly: index -1 is no wildcard, so b2.-1
  // does not match b2.3.
  const Row rows[] = {{"", 1},      {"a1.-1", 1},     {"c5.0 b2.1 a2.0", 1}, {"a1.-1 e1.-1", 2},
                      {"e1.-1", 3}, {"a1.0 b2.-1", 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.other);
    frSelect* o = List(r.other);
    EXPECT_EQ(list_->CompareList(o), r.answer);
    frSelect::DeleteChain(o);
  }
}

TEST_F(SelectFixture, SendMessageVisitsEveryEntryOnceWhileHandlersChangeTheList) {
  list_ = List("a1.-1 b2.3 c1.-1 d5.1");
  SelectProbe::Handler() = [this](SelectProbe* self) {
    switch (self->name) {
      case 'a':  // deletes its own entry
        list_->Select(O('a'), 1, -1, kSelectRemove);
        break;
      case 'b':  // deletes an entry not yet visited and moves itself last
        list_->Select(O('d'), 5, 1, kSelectRemove);
        // Sorting upwards by index turns "b2.3 c1.-1" into "c1.-1 b2.3". c now stands before the
        // entry being handled and must still get its message.
        list_->SortByField(sfIndex, TRUE);
        break;
      case 'c':  // adds a new entry first
        // e lands ahead of the entry being handled, yet the same send must reach it.
        list_->Select(O('e'), 1, -1, kSelectAdd);
        break;
    }
  };
  list_->SendMessage(1, nullptr);
  // d is missing because b removed it before its turn; nobody is visited twice despite the sort.
  EXPECT_EQ(SelectProbe::Log(), (std::vector<std::string>{"a1.-1", "b2.3", "c1.-1", "e1.-1"}));
  EXPECT_EQ(Text(list_), "e1.-1 c1.-1 b2.3");

  // Matching entries only; once per object with its first entry.
  SelectProbe::Log().clear();
  Fill(list_, "b1.-1 c2.0");
  SelectKey kind1{};
  kind1.index = kPartWhole;
  kind1.kind = 1;
  // The list is now "e1.-1 c1.-1 b2.3 b1.-1 c2.0". Kind 1 leaves e, c and b1.-1, and the class
  // filter then drops e.
  list_->SendMessageMatching(kind1, 2, nullptr, probeClass_);
  EXPECT_EQ(SelectProbe::Log(), (std::vector<std::string>{"c1.-1", "b1.-1"}));
  SelectProbe::Log().clear();
  list_->SendMessageToObjects(2, nullptr);
  EXPECT_EQ(SelectProbe::Log(), (std::vector<std::string>{"e1.-1", "c1.-1", "b2.3"}));
  EXPECT_EQ(Text(list_), "e1.-1 c1.-1 b2.3 b1.-1 c2.0");
}

}  // namespace
