// The walk over authoring units that the kernel asks of the tools: a pool
// iterator over a unit class answers the units of every model's tree in
// pre-order (deep or the models alone), and the model array finds a unit of
// a unit class by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/PoolIterator.h"
#include "frame/auClassOps.h"
#include "frame/auObject.h"

namespace {

// Each test gets its own host and a single pool. Named puts units into that pool, and a null
// parent makes a unit the top of a model of its own. Walk then reads them back as a list of names,
// so tree order can be compared directly, while the second test asks the pool's model array
// instead. Class lookup by name relies on the authoring classes set up in the constructor.
class UnitWalk : public testing::Test {
 protected:
  UnitWalk() : host_(spInstance::Create()) {
    host_->Init();
    spClassTable* t = host_->GetSpClassTable();
    t->Ops()->InitAuthoringClasses(t);
    pool_ = host_->GetMmSys()->vtbl->NewPool(host_->GetMmSys());
  }
  ~UnitWalk() override {
    // The pool came from the host's memory system, so it goes first.
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }
  spClass* Find(const char* name) const {
    spClassTable* t = host_->GetSpClassTable();
    return t->Ops()->FindClassByName(t, name);
  }
  auObject* Named(const char* className, const char* name, frObject* parent = nullptr) {
    auObject* u = auClassOps::NewUnit(static_cast<auClass*>(Find(className)), parent, pool_, nullptr);
    u->Ops()->SetName(u, name);
    return u;
  }
  std::vector<std::string> Walk(const char* className, UINT32 flags) {
    std::vector<std::string> names;
    PoolIterator it(pool_, Find(className), flags);
    while (spHandle* o = it.Next()) {
      // Emptied for each unit, so a name cannot carry over from the one before.
      CHAR name[64] = "";
      auto* unit = static_cast<frObject*>(o);
      unit->Ops()->GetName(unit, name);
      names.push_back(name);
    }
    return names;
  }

  spInstance* host_;
  Pool* pool_ = nullptr;
};

TEST_F(UnitWalk, APoolIteratorOverAUnitClassWalksEveryModelsUnits) {
  auObject* a = Named("auGeometry", "A");
  auObject* b = Named("auActBox", "B", a);
  Named("auActBox", "C", b);
  Named("auGeometry", "D", a);
  Named("auGeometry", "E");
  EXPECT_EQ(Walk("auGeometry", piDeep), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  // B and C are found although their model, A, is not an auActBox.
  EXPECT_EQ(Walk("auActBox", piDeep), (std::vector<std::string>{"B", "C"}));
  // D is an auGeometry too, but it hangs below A and so is not a model.
  EXPECT_EQ(Walk("auGeometry", 0), (std::vector<std::string>{"A", "E"}));
  EXPECT_TRUE(Walk("auLayer", piDeep).empty());
}

TEST_F(UnitWalk, TheModelArrayFindsAUnitByItsClassAndName) {
  auObject* a = Named("auGeometry", "A");
  auObject* b = Named("auActBox", "B", a);
  ModelArray* models = pool_->root2;
  ASSERT_NE(models, nullptr);
  // B is an auActBox below A, so the search descends into the tree and accepts derived classes.
  EXPECT_EQ(models->Ops()->FindObject(models, Find("auGeometry"), "B"), b);
  EXPECT_EQ(models->Ops()->FindObject(models, Find("auGeometry"), "A"), a);
  // Names are matched by case.
  EXPECT_EQ(models->Ops()->FindObject(models, Find("auGeometry"), "b"), nullptr);
  EXPECT_EQ(models->Ops()->FindObject(models, Find("auGeometry"), "Nobody"), nullptr);
}

}  // namespace
