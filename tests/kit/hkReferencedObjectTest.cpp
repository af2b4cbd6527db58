/*
 * Checks the reference count of hkReferencedObject. A new object starts at 1 and is deleted
 * through its virtual destructor when the count reaches zero. An uncounted object ignores
 * references and dies only with its scope. A copy starts a count of its own. Probe counts
 * destructor runs through a pointer to an int the test owns.
 */
#include <gtest/gtest.h>

#include "kit/hkGeometry.h"
#include "kit/hkReferencedObject.h"

namespace {

struct Probe : hkReferencedObject {
  explicit Probe(int* deaths) : m_deaths(deaths) {}
  ~Probe() override { ++*m_deaths; }
  int* m_deaths;
};

TEST(hkReferencedObject, LastRemovalDeletesThroughVirtualDestructor) {
  int deaths = 0;
  hkReferencedObject* p = new Probe(&deaths);
  EXPECT_EQ(p->getReferenceCount(), 1);
  p->addReference();
  p->removeReference();
  EXPECT_EQ(deaths, 0);
  p->removeReference();
  EXPECT_EQ(deaths, 1);
}

TEST(hkReferencedObject, UncountedObjectIgnoresReferences) {
  int deaths = 0;
  {
    Probe onStack(&deaths);
    onStack.makeUncounted();
    EXPECT_FALSE(onStack.isCounted());
    onStack.addReference();
    onStack.removeReference();
    onStack.removeReference();
    EXPECT_EQ(onStack.getReferenceCount(), 1);
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 1);
}

TEST(hkReferencedObject, CopyStartsItsOwnCount) {
  hkGeometry g;
  g.addReference();
  g.m_vertices.pushBack(hkVector4(1, 2, 3));
  hkGeometry copy(g);
  EXPECT_EQ(copy.getReferenceCount(), 1);
  EXPECT_EQ(copy.m_vertices.getSize(), 1);
  // Sets g's count back to 1 by hand, undoing the addReference before the stack object is
  // destroyed.
  g.m_referenceCount = 1;
}

}  // namespace
