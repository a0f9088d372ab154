// Ownership of components: owners release what they own, exactly once,
// whichever side goes first.
#include "platform/base/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>* g_destroyed = nullptr;

class Probe : public base::Component {
 public:
  using base::Component::Component;
  ~Probe() override {
    if (g_destroyed) g_destroyed->push_back(name());
  }
};

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override { g_destroyed = &destroyed; }
  void TearDown() override { g_destroyed = nullptr; }
  std::vector<std::string> destroyed;
};

TEST_F(ComponentTest, OwnerReleasesChildrenInReverseOrder) {
  {
    Probe owner(nullptr, "Owner");
    new Probe(&owner, "A");
    auto* b = new Probe(&owner, "B");
    new Probe(b, "B1");
    new Probe(&owner, "C");
    ASSERT_EQ(owner.component_count(), 3);
  }
  EXPECT_EQ(destroyed, (std::vector<std::string>{"Owner", "C", "B", "B1", "A"}));
}

TEST_F(ComponentTest, ChildDeletedFirstLeavesItsOwner) {
  Probe owner(nullptr, "Owner");
  auto* a = new Probe(&owner, "A");
  new Probe(&owner, "B");
  delete a;
  ASSERT_EQ(owner.component_count(), 1);
  EXPECT_EQ(owner.components()[0]->name(), "B");
  EXPECT_EQ(owner.find_component("A"), nullptr);
}

// A component held as a member of its owner goes before the owner's base
// part runs, so the owner does not delete it a second time.
class Holder : public Probe {
 public:
  Holder() : Probe(nullptr, "Holder"), member(this, "Member") { new Probe(this, "Heap"); }
  Probe member;
};

TEST_F(ComponentTest, MemberComponentsAreNotReleasedTwice) {
  { Holder h; }
  EXPECT_EQ(destroyed, (std::vector<std::string>{"Member", "Holder", "Heap"}));
}

TEST_F(ComponentTest, FindComponentIgnoresCaseAndEmptyNames) {
  Probe owner(nullptr, "Owner");
  auto* tbl = new Probe(&owner, "Tbl_VerliezenAANGEVER");
  new Probe(&owner, "");
  EXPECT_EQ(owner.find_component("tbl_verliezenaangever"), tbl);
  EXPECT_EQ(owner.find_component(""), nullptr);
  EXPECT_EQ(owner.find_component("Tbl_Verliezen"), nullptr);
}

TEST_F(ComponentTest, InsertMovesOwnership) {
  Probe first(nullptr, "First");
  Probe second(nullptr, "Second");
  auto* c = new Probe(&first, "C");
  second.insert_component(c);
  EXPECT_EQ(first.component_count(), 0);
  EXPECT_EQ(second.component_count(), 1);
  EXPECT_EQ(c->owner(), &second);
  second.remove_component(c);
  EXPECT_EQ(c->owner(), nullptr);
  delete c;
  EXPECT_EQ(second.component_count(), 0);
}

}  // namespace
