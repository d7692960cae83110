// Named tree objects: tree edits on 1,000 objects against an independent
// model of lists (refused loops included), searches by name, id and class
// over a tree of 1,000 objects spread over two pools, ids, naming, the
// update task of an overridden OnUpdate, copying whole subtrees (and undoing
// a failed one), disposing a subtree, and marking without the authoring unit.
#include "core/objects/Object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/kernel/mmHeap.h"
#include "core/kernel/taskSvc.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/spHandleTestKit.h"
#include "core/text/scKeywords.h"
#include "support/TaskProbes.h"

namespace {

// What overridden OnUpdates saw, and what they answer.
std::vector<Object*> g_updates;
BOOL g_updateAnswer = TRUE;
BOOL CountingUpdate(Object* self) {
  g_updates.push_back(self);
  return g_updateAnswer;
}

// A Copy that comes back null, and one that raises 7.
spHandle* NullCopy(spHandle*, CopyArgs*) { return nullptr; }
spHandle* RaisingCopy(spHandle*, CopyArgs*) {
  exTHROW(exErrReadFailed);
  return nullptr;
}

// What an overridden OnCommand saw: the command word, the name and speed
// values of its record, and the record itself; it raises g_commandRaise
// when that is set.
struct SeenCommand {
  std::string cmd, name, speed;
  KeywordVal* record = nullptr;
};
std::vector<SeenCommand> g_commands;
INT32 g_commandRaise = 0;
BOOL RecordingCommand(Object* self, const CHAR* cmd, Package*, KeywordVal* keyVals, fiFile*) {
  spInstance* host = PoolOf(self)->manager->host;
  auto text = [&](const CHAR* keyword) {
    const CHAR* v = KvalFind(host, keyVals, keyword);
    return std::string(v ? v : "(none)");
  };
  g_commands.push_back({cmd, text("name"), text("speed"), keyVals});
  if (g_commandRaise) exTHROW(g_commandRaise);
  return TRUE;
}

template <class F>
const ObjectMethods* ObjectMethodsWith(F&& edit) {
  ObjectMethods t = *Object::Methods();
  edit(t);
  return MakeStaticTable(t);
}

spClass* Subclass(const CHAR* name, spClass* super, const ObjectMethods* methods = Object::Methods()) {
  spClass* cls = spClass::Create(methods, name, super->className, sizeof(Object), nullptr);
  cls->superClass = super;
  return cls;
}

// Object > Shape > Leaf, Object > Other, and the classes with replaced slots.
struct ObjectTestClasses {
  spClass* shape = Subclass("Shape", ObjectClass());
  spClass* leaf = Subclass("Leaf", shape);
  spClass* other = Subclass("Other", ObjectClass());
  spClass* ticker = Subclass("Ticker", ObjectClass(),
                             ObjectMethodsWith([](ObjectMethods& t) { t.OnUpdate = CountingUpdate; }));
  spClass* brittle =
      Subclass("Brittle", ObjectClass(), ObjectMethodsWith([](ObjectMethods& t) { t.Copy = NullCopy; }));
  spClass* raiser =
      Subclass("Raiser", ObjectClass(), ObjectMethodsWith([](ObjectMethods& t) { t.Copy = RaisingCopy; }));
  spClass* commander = Subclass("Commander", ObjectClass(),
                                ObjectMethodsWith([](ObjectMethods& t) { t.OnCommand = RecordingCommand; }));
};
const ObjectTestClasses& C() {
  static const ObjectTestClasses c;
  return c;
}

// "n" and a number.
std::string NumberName(INT32 n) {
  CHAR text[16];
  std::snprintf(text, sizeof(text), "n%d", n);
  return text;
}

std::string NameOf(Object* o) {
  CHAR text[kIdentSize];
  return o->Ops()->GetName(o, text) ? text : "(none)";
}

class ObjectTest : public testing::Test {
 protected:
  ObjectTest() {
    h_.classes()->Ops()->AddClass(h_.classes(), ObjectClass());
    LoadProgramLayouts(h_.host());
    void* svc = nullptr;
    EXPECT_EQ(CreateTaskSvc(h_.host(), &svc), 0);
    h_.host()->SetService(spSvcTASK, svc);
    g_updates.clear();
    g_updateAnswer = TRUE;
    g_commands.clear();
    g_commandRaise = 0;
  }

  Object* New(spClass* cls = ObjectClass(), Pool* pool = nullptr) {
    return static_cast<Object*>(cls->vtbl->New(cls, pool ? pool : pool_));
  }
  Object* Named(const std::string& name, spClass* cls = ObjectClass(), Pool* pool = nullptr) {
    Object* o = New(cls, pool);
    o->Ops()->SetName(o, name.c_str());
    return o;
  }
  taskSvc* tasks() const { return h_.host()->GetTask(); }
  std::vector<taskRecord> Tasks() const { return AllTaskRecords(tasks()); }

  HandleHost h_;
  Pool* pool_ = h_.NewPool();
};

// The links of a set of objects, to see that a refused edit changed nothing.
struct Links {
  Object *prev, *next, *child, *parent;
  strHandle name;
  bool operator==(const Links&) const = default;
};
std::vector<Links> Snapshot(const std::vector<Object*>& objects) {
  std::vector<Links> out;
  for (Object* o : objects) out.push_back({o->hPrev, o->hNext, o->hChild, o->hParent, o->hName});
  return out;
}

// ---------------------------------------------------------------------------
// The independent model: sibling lists as vectors, each with its parent (or
// none for a loose list), and the edits as the tree operations define them.
class TreeModel {
 public:
  explicit TreeModel(const std::vector<Object*>& objects) {
    for (Object* o : objects) Put(NewList(nullptr), 0, {o});
  }

  Object* Parent(Object* o) const { return lists_[where_.at(o)].parent; }
  Object* FirstChild(Object* p) const {
    auto it = kids_.find(p);
    return it == kids_.end() ? nullptr : lists_[it->second].items.front();
  }
  bool IsAncestor(Object* a, Object* b) const {
    for (Object* x = b; x; x = Parent(x))
      if (x == a) return true;
    return false;
  }
  bool RunHoldsAncestorOf(Object* head, Object* target) const {
    for (Object* m : RunFrom(head))
      if (IsAncestor(m, target)) return true;
    return false;
  }

  // Whether each edit is refused (a loop), then the edits themselves.
  bool AttachRefused(Object* o, Object* p) const {
    Object* first = FirstChild(p);
    return first ? first != o && RunHoldsAncestorOf(o, first) : IsAncestor(o, p);
  }
  void Attach(Object* o, Object* p) {
    if (Object* first = FirstChild(p)) {
      if (first == o) return;
      std::vector<Object*> run = TakeRun(o);
      Put(kids_.at(p), 0, run);
    } else {
      TakeOne(o);
      Put(ChildList(p), 0, {o});
    }
  }
  void Detach(Object* o) {
    TakeOne(o);
    Put(NewList(nullptr), 0, {o});
  }
  void Insert(Object* o, Object* t, bool after) {
    std::vector<Object*> run = TakeRun(o);
    size_t list = where_.at(t);
    const std::vector<Object*>& items = lists_[list].items;
    size_t pos = static_cast<size_t>(std::find(items.begin(), items.end(), t) - items.begin());
    Put(list, after ? pos + 1 : pos, run);
  }
  void AttachList(Object* p, Object* l) {
    std::vector<Object*> run = TakeRun(l);
    size_t list = ChildList(p);
    Put(list, lists_[list].items.size(), run);
  }

  // The first difference between the objects' links and the model, or "".
  std::string Check() const {
    auto name = [](Object* o) { return o ? NameOf(o) : std::string("null"); };
    for (const List& l : lists_) {
      for (size_t i = 0; i < l.items.size(); ++i) {
        Object* o = l.items[i];
        Object* prev = i > 0 ? l.items[i - 1] : nullptr;
        Object* next = i + 1 < l.items.size() ? l.items[i + 1] : nullptr;
        if (o->hParent.get() != l.parent) return name(o) + ": parent " + name(o->hParent);
        if (o->hPrev.get() != prev) return name(o) + ": prev " + name(o->hPrev);
        if (o->hNext.get() != next) return name(o) + ": next " + name(o->hNext);
      }
    }
    for (const auto& [o, list] : where_)
      if (o->hChild.get() != FirstChild(o)) return name(o) + ": child " + name(o->hChild);
    return "";
  }

 private:
  struct List {
    Object* parent;
    std::vector<Object*> items;
  };

  std::vector<Object*> RunFrom(Object* head) const {
    const std::vector<Object*>& items = lists_[where_.at(head)].items;
    return {std::find(items.begin(), items.end(), head), items.end()};
  }
  size_t NewList(Object* parent) {
    lists_.push_back({parent, {}});
    return lists_.size() - 1;
  }
  size_t ChildList(Object* p) {
    auto it = kids_.find(p);
    if (it != kids_.end()) return it->second;
    size_t list = NewList(p);
    kids_[p] = list;
    return list;
  }
  void Put(size_t list, size_t pos, const std::vector<Object*>& run) {
    std::vector<Object*>& items = lists_[list].items;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), run.begin(), run.end());
    for (Object* m : run) where_[m] = list;
  }
  std::vector<Object*> TakeRun(Object* head) {
    size_t list = where_.at(head);
    std::vector<Object*>& items = lists_[list].items;
    auto it = std::find(items.begin(), items.end(), head);
    std::vector<Object*> run(it, items.end());
    items.erase(it, items.end());
    DropIfEmpty(list);
    return run;
  }
  void TakeOne(Object* o) {
    size_t list = where_.at(o);
    std::vector<Object*>& items = lists_[list].items;
    items.erase(std::find(items.begin(), items.end(), o));
    DropIfEmpty(list);
  }
  void DropIfEmpty(size_t list) {
    if (lists_[list].items.empty() && lists_[list].parent) kids_.erase(lists_[list].parent);
  }

  std::vector<List> lists_;
  std::unordered_map<Object*, size_t> where_;  // the list that holds each object
  std::unordered_map<Object*, size_t> kids_;   // each parent's list of children
};

// A fixed pseudo-random sequence.
struct Lcg {
  UINT32 state;
  UINT32 Next(UINT32 n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  }
};

TEST_F(ObjectTest, TreeEditsKeepLinksAsTheModelSays) {
  constexpr INT32 kCount = 1000;
  std::vector<Object*> all;
  for (INT32 i = 0; i < kCount; ++i) all.push_back(Named(NumberName(i)));
  TreeModel model(all);
  Lcg rng{2024};
  INT32 done = 0, refused = 0;
  for (INT32 step = 0; step < 6000; ++step) {
    Object* a = all[rng.Next(kCount)];
    Object* b = all[rng.Next(kCount)];
    if (rng.Next(6) == 0 && a->hChild) b = a->hChild;  // more moves that would loop
    UINT32 kind = rng.Next(10);
    bool refuse = false;
    std::function<void()> edit, mirror;
    if (kind < 4) {
      refuse = model.AttachRefused(a, b);
      edit = [&] { a->Ops()->Attach(a, b); };
      mirror = [&] { model.Attach(a, b); };
    } else if (kind < 5) {
      edit = [&] { a->Ops()->Detach(a); };
      mirror = [&] { model.Detach(a); };
    } else if (kind < 8) {
      bool after = kind == 7;
      refuse = model.RunHoldsAncestorOf(a, b);
      edit = [&, after] { after ? a->Ops()->Append(a, b) : a->Ops()->Insert(a, b); };
      mirror = [&, after] { model.Insert(a, b, after); };
    } else {
      refuse = model.RunHoldsAncestorOf(b, a);
      edit = [&] { a->Ops()->AttachList(a, b); };
      mirror = [&] { model.AttachList(a, b); };
    }
    ASSERT_EQ(RaisedCode(edit), refuse ? exErrInvalidParam : exErrNone)
        << "step " << step << " kind " << kind;
    if (refuse)
      ++refused;
    else {
      mirror();
      ++done;
    }
    ASSERT_EQ(model.Check(), "") << "after step " << step << " kind " << kind;
  }
  EXPECT_GT(done, 3000);
  EXPECT_GT(refused, 100);
}

// The tree edits and queries the text names as edge cases.
TEST_F(ObjectTest, EditsAndQueriesOnASmallTree) {
  // P { A { A1 { A11 } }, B }, and X, Y loose.
  Object *p = Named("P"), *a = Named("A"), *b = Named("B"), *a1 = Named("A1"), *a11 = Named("A11");
  Object *x = Named("X"), *y = Named("Y");
  b->Ops()->Attach(b, p);
  a->Ops()->Attach(a, p);
  a1->Ops()->Attach(a1, a);
  a11->Ops()->Attach(a11, a1);
  x->Ops()->Append(x, y);  // the loose list Y, X
  ASSERT_EQ(p->hChild.get(), a);
  ASSERT_EQ(a->hNext.get(), b);

  EXPECT_EQ(a11->Ops()->Root(a11), p);
  EXPECT_EQ(b->Ops()->Head(b), a);
  EXPECT_EQ(a->Ops()->Tail(a), b);
  EXPECT_TRUE(a->Ops()->IsAncestorOf(a, a));
  EXPECT_TRUE(p->Ops()->IsAncestorOf(p, a11));
  EXPECT_FALSE(a11->Ops()->IsAncestorOf(a11, p));
  EXPECT_FALSE(b->Ops()->IsAncestorOf(b, a11));
  EXPECT_FALSE(a->Ops()->IsAncestorOf(a, nullptr));

  // HFindId: a grandchild before a later sibling.
  a11->id = b->id = 0x777;
  EXPECT_EQ(a->Ops()->HFindId(a, 0x777), a11);
  EXPECT_EQ(a->Ops()->HFindId(a, 0x778), nullptr);

  // Attaching the first child to its own parent again changes nothing.
  std::vector<Object*> all = {p, a, b, a1, a11, x, y};
  std::vector<Links> before = Snapshot(all);
  a->Ops()->Attach(a, p);
  EXPECT_EQ(Snapshot(all), before);

  // Attach to a parent with children A and B: the object comes first, and
  // the list it heads (Y, X) comes along.
  y->Ops()->Attach(y, p);
  EXPECT_EQ(p->hChild.get(), y);
  EXPECT_EQ(y->hNext.get(), x);
  EXPECT_EQ(x->hNext.get(), a);
  EXPECT_EQ(a->hPrev.get(), x);
  EXPECT_EQ(x->hParent.get(), p);

  // Detach of the first child: the next one becomes the first child; the
  // detached object keeps its own children.
  y->Ops()->Detach(y);
  EXPECT_EQ(p->hChild.get(), x);
  EXPECT_EQ(x->hPrev.get(), nullptr);
  EXPECT_EQ(y->hParent.get(), nullptr);
  EXPECT_EQ(y->hNext.get(), nullptr);

  // Attach to a childless parent takes the object alone; the siblings it
  // leaves join up.
  x->Ops()->Attach(x, a11);
  EXPECT_EQ(a11->hChild.get(), x);
  EXPECT_EQ(x->hNext.get(), nullptr);
  EXPECT_EQ(x->hPrev.get(), nullptr);
  EXPECT_EQ(p->hChild.get(), a);
  EXPECT_EQ(a->hPrev.get(), nullptr);

  // Insert before a first child makes the list the first children; Append
  // after the last child ends the list with it.
  y->Ops()->Insert(y, a);
  EXPECT_EQ(p->hChild.get(), y);
  EXPECT_EQ(y->hParent.get(), p);
  x->Ops()->Detach(x);
  x->Ops()->Append(x, b);
  EXPECT_EQ(b->hNext.get(), x);
  EXPECT_EQ(x->hPrev.get(), b);
  EXPECT_EQ(x->hParent.get(), p);
  EXPECT_EQ(x->hNext.get(), nullptr);

  // AttachList appends after the last child.
  Object *l1 = Named("L1"), *l2 = Named("L2");
  l2->Ops()->Append(l2, l1);
  a1->Ops()->AttachList(a1, l1);
  EXPECT_EQ(a11->hNext.get(), l1);
  EXPECT_EQ(l1->hPrev.get(), a11);
  EXPECT_EQ(l2->hParent.get(), a1);
  a11->Ops()->AttachList(a11, nullptr);  // an empty list: nothing
  EXPECT_EQ(a11->hChild.get(), nullptr);
}

TEST_F(ObjectTest, BadInputRaisesAndChangesNothing) {
  // P { A { A1 }, B }
  Object *p = Named("P"), *a = Named("A"), *b = Named("B"), *a1 = Named("A1");
  b->Ops()->Attach(b, p);
  a->Ops()->Attach(a, p);
  a1->Ops()->Attach(a1, a);
  std::vector<Object*> all = {p, a, b, a1};
  const std::string kLong(64, 'x');
  struct Case {
    const char* what;
    std::function<void()> op;
    INT32 code;
  };
  const Case cases[] = {
      {"attach to null", [&] { a->Ops()->Attach(a, nullptr); }, exErrInvalidParam},
      {"insert before null", [&] { a->Ops()->Insert(a, nullptr); }, exErrInvalidParam},
      {"append after null", [&] { a->Ops()->Append(a, nullptr); }, exErrInvalidParam},
      {"attach under itself", [&] { p->Ops()->Attach(p, p); }, exErrInvalidParam},
      {"attach under a grandchild", [&] { p->Ops()->Attach(p, a1); }, exErrInvalidParam},
      {"attach under its childless child", [&] { a->Ops()->Attach(a, a1); }, exErrInvalidParam},
      {"insert before its own later sibling", [&] { a->Ops()->Insert(a, b); }, exErrInvalidParam},
      {"append after itself", [&] { a->Ops()->Append(a, a); }, exErrInvalidParam},
      {"append below itself", [&] { p->Ops()->Append(p, a1); }, exErrInvalidParam},
      {"attach a list holding an ancestor", [&] { a1->Ops()->AttachList(a1, a); }, exErrInvalidParam},
      {"attach a list holding itself", [&] { a->Ops()->AttachList(a, a); }, exErrInvalidParam},
      {"name of 64 characters", [&] { a->Ops()->SetName(a, kLong.c_str()); }, exErrInvalidParam},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Links> before = Snapshot(all);
    EXPECT_EQ(RaisedCode(c.op), c.code);
    EXPECT_EQ(Snapshot(all), before);
  }
  EXPECT_EQ(NameOf(a), "A");
}

TEST_F(ObjectTest, Names) {
  Object* o = New();
  EXPECT_EQ(NameOf(o), "Untitled");
  EXPECT_TRUE(o->Ops()->IsNamed(o, "Untitled"));
  const std::string k63(63, 'n');
  o->Ops()->SetName(o, k63.c_str());
  EXPECT_EQ(NameOf(o), k63);
  EXPECT_TRUE(o->Ops()->IsNamed(o, k63.c_str()));
  EXPECT_FALSE(o->Ops()->IsNamed(o, (k63 + "n").c_str()));
  EXPECT_FALSE(o->Ops()->IsNamed(o, nullptr));
  EXPECT_EQ(o->hName, PoolStringHandle(pool_, k63.c_str()));
  o->Ops()->SetName(o, "Case");
  EXPECT_FALSE(o->Ops()->IsNamed(o, "case"));
  o->Ops()->SetName(o, "");
  EXPECT_EQ(o->hName, 0u);
  EXPECT_EQ(NameOf(o), "Untitled");
  o->Ops()->SetName(o, "again");
  o->Ops()->SetName(o, nullptr);
  EXPECT_EQ(o->hName, 0u);
  EXPECT_FALSE(o->Ops()->GetName(o, nullptr));
}

TEST_F(ObjectTest, FindsByNameIdAndClassOverTwoPools) {
  // 1,000 objects, each attached as the first child of an earlier one; the
  // classes cycle, the names repeat every 400, and every tenth object lives
  // in a second pool (its name in that pool's table).
  constexpr INT32 kCount = 1000;
  Pool* far = h_.NewPool();
  const ObjectTestClasses& c = C();
  spClass* kinds[4] = {ObjectClass(), c.shape, c.leaf, c.other};
  std::vector<Object*> all;
  Lcg rng{7};
  for (INT32 i = 0; i < kCount; ++i) {
    Object* o = Named(NumberName(i % 400), kinds[i % 4], i % 10 == 9 ? far : nullptr);
    if (i > 0) o->Ops()->Attach(o, all[rng.Next(static_cast<UINT32>(i))]);
    all.push_back(o);
  }
  Object* root = all[0];
  Object* lone = Named("only-far", ObjectClass(), far);
  lone->Ops()->Attach(lone, all[500]);
  all.push_back(lone);

  // Depth first, parents before children, written out recursively.
  std::vector<Object*> order;
  std::function<void(Object*)> visit = [&](Object* o) {
    order.push_back(o);
    for (Object* k = o->hChild; k; k = k->hNext) visit(k);
  };
  visit(root);
  ASSERT_EQ(order.size(), all.size());
  auto expected = [&](const std::string& name, spClass* cls) -> Object* {
    for (Object* o : order)
      if (NameOf(o) == name && (!cls || o->IsA(cls))) return o;
    return nullptr;
  };

  for (Object* o : all) ASSERT_EQ(root->Ops()->HFindId(root, o->id), o);
  EXPECT_EQ(root->Ops()->HFindId(root, 0), nullptr);

  spClass* filters[] = {nullptr, ObjectClass(), c.shape, c.leaf, c.other, c.ticker};
  for (INT32 n = 0; n < 400; n += 7)
    for (spClass* cls : filters) {
      std::string name = NumberName(n);
      ASSERT_EQ(root->Ops()->HFind(root, name.c_str(), cls), expected(name, cls)) << name;
    }
  // A name that only the second pool's table holds is found through it.
  EXPECT_EQ(PoolStringHandle(pool_, "only-far"), 0u);
  EXPECT_EQ(root->Ops()->HFind(root, "only-far", nullptr), lone);
  EXPECT_EQ(root->Ops()->HFind(root, "only-far", c.shape), nullptr);
  EXPECT_EQ(root->Ops()->HFind(root, "nowhere", nullptr), nullptr);
  EXPECT_EQ(root->Ops()->HFind(root, nullptr, nullptr), nullptr);
  EXPECT_EQ(root->Ops()->HFindHandle(root, 0, nullptr, nullptr), nullptr);

  // ListFind looks at the siblings from the object on, not below them.
  Object* second = nullptr;
  for (Object* o : order)
    if (o->hChild && o->hChild->hNext && o->hChild->hNext->hNext) {
      second = o->hChild->hNext;
      break;
    }
  ASSERT_NE(second, nullptr);
  for (Object* s = second->hPrev; s; s = s->hNext) {
    Object* want = nullptr;
    for (Object* t = second; t && !want; t = t->hNext)
      if (NameOf(t) == NameOf(s)) want = t;
    EXPECT_EQ(second->Ops()->ListFind(second, NameOf(s).c_str()), want) << NameOf(s);
  }
  Object* kid = Named("kid-only");
  kid->Ops()->Attach(kid, second);
  EXPECT_EQ(second->Ops()->ListFind(second, "kid-only"), nullptr);
  EXPECT_EQ(kid->Ops()->ListFind(kid, "kid-only"), kid);
  EXPECT_EQ(second->Ops()->ListFind(second, nullptr), nullptr);
}

TEST_F(ObjectTest, IdsComeFromTheContextCounter) {
  Object* a = New();
  Object* b = New(C().shape);
  EXPECT_EQ(b->id, a->id + 1);
  UINT32* counter = ObjectIdCounter(pool_);
  EXPECT_EQ(*counter, b->id);
  UINT32 kept = *counter;
  *counter = 0xFFFFFFFEu;
  EXPECT_EQ(New()->id, 0xFFFFFFFFu);
  EXPECT_EQ(New()->id, 1u);
  EXPECT_EQ(New()->id, 2u);
  *counter = kept;
}

TEST_F(ObjectTest, OverriddenOnUpdateRunsAsAnUpdateTask) {
  Object* plain = New();
  plain->Ops()->OnAttach(plain);
  plain->Ops()->OnDetach(plain);
  EXPECT_TRUE(Tasks().empty());

  Object* t = New(C().ticker);
  Object* u = New(C().ticker);
  t->Ops()->OnAttach(t);
  t->Ops()->OnAttach(t);  // found, not added again
  std::vector<taskRecord> records = Tasks();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].flags, taskfUpdate | taskfParam);
  EXPECT_EQ(records[0].priority, kObjectUpdatePriority);
  EXPECT_EQ(records[0].interval, 1);
  EXPECT_EQ(records[0].parameter, LowWord(t));
  EXPECT_EQ(records[0].callback, ObjectUpdateCallback());

  u->Ops()->OnAttach(u);
  tasks()->Ops()->RunUpdateTasks(tasks(), 0x10000, 0x1FFFF);
  tasks()->Ops()->RunUpdateTasks(tasks(), 1, 0xFFFF);  // not in the host's range
  EXPECT_EQ(g_updates, (std::vector<Object*>{u, t}));  // equal priorities: newest first

  t->Ops()->OnDetach(t);
  g_updates.clear();
  tasks()->Ops()->RunUpdateTasks(tasks(), 0x10000, 0x1FFFF);
  EXPECT_EQ(g_updates, (std::vector<Object*>{u}));

  // An OnUpdate that answers FALSE ends its task.
  g_updateAnswer = FALSE;
  tasks()->Ops()->RunUpdateTasks(tasks(), 0x10000, 0x1FFFF);
  EXPECT_TRUE(Tasks().empty());
}

// A tree P { R { K1 { K11 }, K2 } , S } named in the source pool, R with an
// authoring unit.
struct CopySource {
  Object *p, *r, *k1, *k11, *k2, *s, *unit;
};

TEST_F(ObjectTest, CopiesASubtreeIntoAnotherPool) {
  CopySource src;
  src.p = Named("P");
  src.r = Named("R");
  src.k1 = Named("K1", C().shape);
  src.k11 = Named("K11", C().leaf);
  src.k2 = Named("K2");
  src.s = Named("S");
  src.unit = New();
  src.s->Ops()->Attach(src.s, src.p);
  src.r->Ops()->Attach(src.r, src.p);
  src.k2->Ops()->Attach(src.k2, src.r);
  src.k1->Ops()->Attach(src.k1, src.r);
  src.k11->Ops()->Attach(src.k11, src.k1);
  src.r->SetAuObj(src.unit);
  Pool* to = h_.NewPool();
  UINT32 idsBefore = *ObjectIdCounter(pool_);

  auto* copy = static_cast<Object*>(src.r->vtbl->CopyObject(src.r, to, spCOPYCHILDREN));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(OwnerOf(copy), to);
  EXPECT_EQ(copy->hParent.get(), nullptr);
  EXPECT_EQ(copy->hNext.get(), nullptr);
  EXPECT_EQ(copy->GetAuObj(), nullptr);
  // The same shape, names and classes; new ids from the counter.
  std::function<void(Object*, Object*)> same = [&](Object* a, Object* b) {
    EXPECT_EQ(NameOf(a), NameOf(b));
    EXPECT_EQ(a->GetClass(), b->GetClass());
    EXPECT_EQ(OwnerOf(b), to);
    EXPECT_GT(b->id, idsBefore);
    Object *x = a->hChild, *y = b->hChild;
    for (; x && y; x = x->hNext, y = y->hNext) {
      EXPECT_EQ(y->hParent.get(), b);
      same(x, y);
    }
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(y, nullptr);
  };
  same(src.r, copy);
  EXPECT_EQ(*ObjectIdCounter(pool_), idsBefore + 4);
  // The names are the target pool's own.
  Object* k11 = copy->Ops()->HFind(copy, "K11", C().leaf);
  ASSERT_NE(k11, nullptr);
  EXPECT_EQ(k11->hName >> strPoolShift, static_cast<UINT32>(to->poolId));

  // Without spCOPYCHILDREN the children stay behind.
  auto* alone = static_cast<Object*>(src.r->vtbl->CopyObject(src.r, to, 0));
  EXPECT_EQ(alone->hChild.get(), nullptr);
  EXPECT_EQ(NameOf(alone), "R");

  // A second copy of the same object in one operation is the first one.
  CopyArgs args{};
  args.toPool = to;
  args.hBinds = NewArray(uArrayClassDesc(), to, 8, 8, 0);
  spHandle* first = src.k2->vtbl->Copy(src.k2, &args);
  spHandle* again = src.k2->vtbl->Copy(src.k2, &args);
  EXPECT_EQ(again, first);
  EXPECT_EQ(Refs(first), 2);
  args.hBinds->vtbl->Release(args.hBinds);
}

TEST_F(ObjectTest, AFailedListCopyLeavesNothingBehind) {
  struct Case {
    const char* what;
    spClass* failing;
    bool grandchild;  // the failing object is a grandchild, else a middle child
    INT32 code;
  };
  const Case cases[] = {
      {"a copy comes back null", C().brittle, false, exErrOutOfMemory},
      {"a copy raises", C().raiser, true, exErrReadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // R { A { A1, A2 }, B, C }, one of them of the failing class.
    Object *r = Named("R"), *a = Named("A"), *a1 = Named("A1"), *cc = Named("C");
    Object* a2 = Named("A2", c.grandchild ? c.failing : ObjectClass());
    Object* b = Named("B", c.grandchild ? ObjectClass() : c.failing);
    cc->Ops()->Attach(cc, r);
    b->Ops()->Attach(b, r);
    a->Ops()->Attach(a, r);
    a2->Ops()->Attach(a2, a);
    a1->Ops()->Attach(a1, a);
    Pool* to = h_.NewPool();
    StrTableOfPool(to);
    INT32 blocks = BlocksOf(to);
    EXPECT_EQ(RaisedCode([&] { r->vtbl->CopyObject(r, to, spCOPYCHILDREN); }), c.code);
    EXPECT_EQ(BlocksOf(to), blocks);
    EXPECT_EQ(r->hChild.get(), a);  // the source is untouched
  }
}

TEST_F(ObjectTest, HDisposeReleasesTheListAndItsSubtrees) {
  // P { A, B { B1, B2 }, C { C1 } }; B is held elsewhere too.
  Object *p = Named("P"), *a = Named("A"), *b = Named("B"), *c = Named("C");
  Object *b1 = Named("B1"), *b2 = Named("B2"), *c1 = Named("C1");
  for (Object* o : {c, b, a}) o->Ops()->Attach(o, p);
  b2->Ops()->Attach(b2, b);
  b1->Ops()->Attach(b1, b);
  c1->Ops()->Attach(c1, c);
  b->vtbl->AddRef(b);
  INT32 blocks = BlocksOf(pool_);

  b->Ops()->HDispose(b);  // B and its later sibling C, with their children
  EXPECT_EQ(BlocksOf(pool_), blocks - 4);
  EXPECT_EQ(p->hChild.get(), a);
  EXPECT_EQ(a->hNext.get(), nullptr);
  // The survivor points at nothing released.
  EXPECT_EQ(Refs(b), 1);
  EXPECT_EQ(Snapshot({b}), (std::vector<Links>{{nullptr, nullptr, nullptr, nullptr, b->hName}}));
  b->vtbl->Release(b);
  EXPECT_EQ(BlocksOf(pool_), blocks - 5);

  p->Ops()->HDispose(p);
  EXPECT_EQ(BlocksOf(pool_), blocks - 7);
}

TEST_F(ObjectTest, WebAndStreamMarksLeaveTheAuthoringUnitOut) {
  Object *r = New(), *k = New(), *unit = New();
  k->Ops()->Attach(k, r);
  r->SetAuObj(unit);
  struct Case {
    INT32 type;
    bool unitMarked;
  };
  const Case cases[] = {{mtMarkAll, true}, {mtMarkWeb, false}, {mtMarkStream, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    for (Object* o : {r, k, unit}) BlockHeader(o)->flags &= static_cast<UINT8>(~mmfMarked);
    MarkArgs args{c.type, FALSE};
    r->vtbl->Mark(r, &args);
    EXPECT_EQ((BlockHeader(unit)->flags & mmfMarked) != 0, c.unitMarked);
    EXPECT_NE(BlockHeader(k)->flags & mmfMarked, 0);
    EXPECT_EQ(r->GetAuObj(), unit);
  }
}

TEST_F(ObjectTest, BaseAnswers) {
  Object* o = New();
  ReadStreamArgs read{48, nullptr, 321, nullptr, TRUE, FALSE, FALSE, FALSE, {}};
  WriteStreamArgs write{28, 0.0f, 2.0f, nullptr, 0, 0, FALSE};
  EXPECT_EQ(o->Ops()->ReadStream(o, &read), 321);
  EXPECT_FALSE(o->Ops()->WriteStream(o, &write));
  EXPECT_FALSE(o->Ops()->OnUpdate(o));
  EXPECT_FALSE(o->Ops()->OnCommand(o, "go", nullptr, nullptr, nullptr));
  EXPECT_EQ(o->Ops()->BeFind(o, "walk", "man", nullptr), nullptr);
  EXPECT_EQ(o->Ops()->BeFindTags(o, 1, 2, nullptr), nullptr);
  o->Ops()->DoCommand(o, "cmd=go");
  o->SetFlag(mdOBJ_LIGHTING | mdOBJ_STATIC);
  o->SetActionType(0x13);
  EXPECT_EQ(o->GetActionType(), 0x13u);
  EXPECT_EQ(o->GetFlag(mdOBJ_STATIC), static_cast<UINT32>(mdOBJ_STATIC));
  EXPECT_TRUE(o->IsVisible());
  o->SetFlag(mdOBJ_DIGI_INVISIBLE);
  EXPECT_FALSE(o->IsVisible());
}

// DoCommand parses its text into a keyword record, hands the command word
// and the record to OnCommand, and frees the record afterwards, also when
// OnCommand raises; a text that does not parse reaches no OnCommand.
TEST_F(ObjectTest, DoCommandHandsTheParsedRecordToOnCommand) {
  Object* o = New(C().commander);
  o->Ops()->DoCommand(o, "play Name=Bob speed=2");
  o->Ops()->DoCommand(o, "play name=");
  o->Ops()->DoCommand(o, "  ;later");
  ASSERT_EQ(g_commands.size(), 2u);
  EXPECT_EQ(g_commands[0].cmd, "play");
  EXPECT_EQ(g_commands[0].name, "Bob");
  EXPECT_EQ(g_commands[0].speed, "2");
  EXPECT_EQ(g_commands[1].cmd, ";later");  // a lone continuation is its own command word
  EXPECT_EQ(g_commands[1].name, "(none)");
  for (const SeenCommand& c : g_commands) EXPECT_EQ(FindLiveBlock(pool_->heap, c.record), nullptr);

  g_commandRaise = 9;
  EXPECT_EQ(RaisedCode([&] { o->Ops()->DoCommand(o, "jump height=3"); }), exErrSyntax);
  ASSERT_EQ(g_commands.size(), 3u);
  EXPECT_EQ(g_commands[2].cmd, "jump");
  EXPECT_EQ(FindLiveBlock(pool_->heap, g_commands[2].record), nullptr);
}

}  // namespace
