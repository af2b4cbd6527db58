/*
 * Checks the reference counting of KitRef on an hkReferencedObject whose destructor bumps a
 * caller-owned counter. Constructing from a raw pointer takes over the reference the object
 * already holds, while share adds one. Moving, assigning and release each pass on or drop exactly
 * one reference.
 */
#include <gtest/gtest.h>

#include <utility>

#include "kit/KitRef.h"
#include "kit/hkReferencedObject.h"

namespace {

struct Probe : hkReferencedObject {
  explicit Probe(int* deaths) : m_deaths(deaths) {}
  ~Probe() override { ++*m_deaths; }
  int* m_deaths;
};

TEST(KitRef, EachHolderGivesUpExactlyTheReferenceItHolds) {
  int deaths = 0;
  Probe* probe = new Probe(&deaths);
  {
    KitRef<Probe> first(probe);
    {
      // share adds a reference, unlike the constructor in `first`, which adopted the object's
      // existing one.
      const KitRef<Probe> second = KitRef<Probe>::share(probe);
      EXPECT_EQ(probe->getReferenceCount(), 2);
    }
    EXPECT_EQ(probe->getReferenceCount(), 1);
    // The move leaves `first` empty, so leaving the scope releases the reference only once,
    // through `moved`.
    KitRef<Probe> moved(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(moved.get(), probe);
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 1);
}

TEST(KitRef, AssignmentReleasesTheOldObjectAndReleaseHandsTheReferenceOver) {
  int deaths = 0;
  KitRef<Probe> ref(new Probe(&deaths));
  // Assigning over `ref` drops the first Probe's only reference, which deletes it.
  ref = KitRef<Probe>(new Probe(&deaths));
  EXPECT_EQ(deaths, 1);
  Probe* handed = ref.release();
  EXPECT_FALSE(ref);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(handed->getReferenceCount(), 1);
  // After release the caller owns the last reference; removing it deletes the second Probe.
  handed->removeReference();
  EXPECT_EQ(deaths, 2);
}

}  // namespace
