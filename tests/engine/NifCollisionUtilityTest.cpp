/*
 * Tests NifCollisionUtility's default settings and how logMessage records messages by type and
 * forwards each call to an optional callback. They also check that the setters keep copies of what
 * they get and how materialCodeForShape picks a code in each material mode. Finally they check
 * that addCollision turns away empty paths before touching the log or the destination. Every
 * forwarded call lands in the global gCalls through recordCall, so each test that reads it clears
 * it first. The material test loads the shared theMaterialList and clears it afterwards, so later
 * tests see no materials.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "EngineTestSupport.h"
#include "TempDir.h"
#include "engine/NifCollisionUtility.h"
#include "engine/VennatMaterialList.h"
#include "settings/Configuration.h"

namespace {

using namespace Vennatrope;
using Strings = std::vector<std::string>;
using Call = std::pair<int32_t, std::string>;

// Shared by all tests in this file; a test that checks forwarded calls clears it before use.
std::vector<Call> gCalls;

// Stands in as the engine's log callback and stores each (type, text) pair in call order; no test
// reads the value it returns.
int recordCall(int32_t type, const char* text) {
  gCalls.emplace_back(type, text);
  return 77;
}

// Reaches the engine's own map, as a caller holding a reference to it would.
struct EngineWithMap : NifCollisionUtility {
  using NifCollisionUtility::materialMap;
};

// A fresh engine points at the global material list, holds no callback and has empty message
// stores, so any of these can be checked before a setter runs.
TEST(NifCollisionUtility, StartsWithTheDocumentedSettings) {
  NifCollisionUtility engine;
  EXPECT_EQ(engine.getCollTypeHandling(), COLL_TYPE_COLLISION_FALLBACK_MESH);
  EXPECT_EQ(engine.getMaterialHandling(), MAT_HANDLING_SINGLE);
  EXPECT_TRUE(engine.getMaterialMap().empty());
  EXPECT_EQ(engine.getMaterialList(), &theMaterialList);
  EXPECT_EQ(engine.getLogCallback(), nullptr);
  EXPECT_TRUE(engine.getSkyrimPath().empty());
  EXPECT_TRUE(engine.getUserMessages().empty());
  EXPECT_TRUE(engine.getTypedMessages().empty());
  EXPECT_TRUE(engine.getExtraMessages().empty());
}

TEST(NifCollisionUtility, MessagesAreRecordedByTypeAndAllForwarded) {
  // Types 0, 1, 2, 4 and -1 go to the user messages in arrival order, both "info" entries
  // included. Type 3 goes into a sorted set that merges the repeated "typed". Type 5 is kept
  // nowhere.
  const std::vector<Call> logged = {{0, "info"},  {3, "typed"},  {1, "warn"}, {5, "shown only"},
                                    {3, "typed"}, {2, "err"},    {4, "four"}, {0, "info"},
                                    {-1, "odd"},  {3, "a typed"}};
  // The same expectations hold both ways, so recording does not depend on whether a callback is
  // set.
  for (const bool withCallback : {true, false}) {
    SCOPED_TRACE(withCallback ? "with callback" : "without callback");
    gCalls.clear();
    NifCollisionUtility engine;
    if (withCallback) engine.setLogCallback(recordCall);
    for (const Call& c : logged) engine.logMessage(c.first, c.second);

    EXPECT_EQ(engine.getUserMessages(), (Strings{"info", "warn", "err", "four", "info", "odd"}));
    EXPECT_EQ(engine.getTypedMessages(), (std::set<std::string>{"a typed", "typed"}));
    EXPECT_TRUE(engine.getExtraMessages().empty());
    // The callback sees all ten calls in order, including the type-5 one the engine itself does
    // not keep.
    EXPECT_EQ(gCalls, withCallback ? logged : std::vector<Call>{});
  }

  // Null switches forwarding off again; recording goes on.
  gCalls.clear();
  NifCollisionUtility engine;
  engine.setLogCallback(recordCall);
  engine.logMessage(LOG_TYPE_INFO, "one");
  engine.setLogCallback(nullptr);
  engine.logMessage(LOG_TYPE_INFO, "two");
  EXPECT_EQ(gCalls, (std::vector<Call>{{LOG_TYPE_INFO, "one"}}));
  EXPECT_EQ(engine.getUserMessages(), (Strings{"one", "two"}));
}

TEST(NifCollisionUtility, SettersStoreWhatTheyAreGiven) {
  EngineWithMap engine;
  engine.setSkyrimPath("C:\\Games\\Skyrim");
  engine.setCollTypeHandling(7);
  MaterialMap first = {{-1, 0xDF02F237u}, {4, 1u}};
  engine.setMaterialHandling(9, first);
  // Changing the caller's map after the call must leave the engine's map unchanged.
  first[-1] = 5u;  // the engine keeps its own copy
  EXPECT_EQ(engine.getSkyrimPath(), "C:\\Games\\Skyrim");
  EXPECT_EQ(engine.getCollTypeHandling(), 7);
  EXPECT_EQ(engine.getMaterialHandling(), 9);
  EXPECT_EQ(engine.getMaterialMap(), (MaterialMap{{-1, 0xDF02F237u}, {4, 1u}}));

  MaterialMap second = {{2, 3u}};
  engine.setMaterialHandling(MAT_HANDLING_PER_SHAPE, second);
  EXPECT_EQ(engine.getMaterialMap(), second);  // earlier entries dropped

  // Passing the engine's own map back in must leave it intact rather than emptied.
  engine.setMaterialHandling(MAT_HANDLING_SHAPE_NAME, engine.materialMap);
  EXPECT_EQ(engine.getMaterialHandling(), MAT_HANDLING_SHAPE_NAME);
  EXPECT_EQ(engine.getMaterialMap(), second);
}

TEST(NifCollisionUtility, ShapeMaterialFollowsTheModeAndMissingKeysReadAsZero) {
  tess_test::TempDir dir("engine");
  engine_test::loadMaterialList(dir.file("nif.xml"));

  struct Case {
    int32_t mode;
    MaterialMap map;
    const char* shapeName;
    int32_t blockIndex;
    uint32_t code;
    MaterialMap mapAfter;
  };
  // In SINGLE mode the -1 entry is read, and a missing one is inserted as 0. SHAPE_NAME looks the
  // name up in the loaded list, where the lowercase name finds nothing and gives 0, and the map
  // stays as it was. PER_SHAPE reads the block index and inserts 0 when it is absent, so block 12
  // adds {12, 0}. Modes 9 and -1 return one fixed code without reading or changing the map.
  const Case cases[] = {
      {MAT_HANDLING_SINGLE,
       {{-1, 365420259u}, {3, 1u}},
       "SKY_HAV_MAT_STONE",
       3,
       365420259u,
       {{-1, 365420259u}, {3, 1u}}},
      {MAT_HANDLING_SINGLE, {{3, 1u}}, "SKY_HAV_MAT_STONE", 3, 0u, {{-1, 0u}, {3, 1u}}},
      {MAT_HANDLING_SHAPE_NAME, {}, "SKY_HAV_MAT_WOOD", 3, 365420259u, {}},
      {MAT_HANDLING_SHAPE_NAME, {}, "sky_hav_mat_wood", 3, 0u, {}},
      {MAT_HANDLING_PER_SHAPE, {{3, 1u}, {-1, 9u}}, "x", 3, 1u, {{3, 1u}, {-1, 9u}}},
      {MAT_HANDLING_PER_SHAPE, {{-1, 9u}}, "x", 12, 0u, {{-1, 9u}, {12, 0u}}},
      {9, {{-1, 9u}}, "SKY_HAV_MAT_WOOD", 3, 0xDF02F237u, {{-1, 9u}}},
      {-1, {}, "x", 0, 0xDF02F237u, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " block " << c.blockIndex);
    NifCollisionUtility engine;
    // A copy, so that after the call it can be compared with the case's own map.
    MaterialMap map = c.map;
    engine.setMaterialHandling(c.mode, map);
    EXPECT_EQ(engine.materialCodeForShape(c.shapeName, c.blockIndex), c.code);
    EXPECT_EQ(engine.getMaterialMap(), c.mapAfter);
    EXPECT_EQ(map, c.map);  // the caller's map is not touched
  }
  // Leaves the shared list empty for the tests that follow.
  theMaterialList.clear();
}

TEST(NifCollisionUtility, ConversionChecksPathsAndNeverReportsSuccessWithoutOutput) {
  gCalls.clear();
  NifCollisionUtility engine;
  engine.setLogCallback(recordCall);
  engine.logMessage(LOG_TYPE_INFO, "earlier conversion");

  // Each triple leaves exactly one of source, destination and template empty.
  const char* const paths[][3] = {
      {"", "dst.nif", "tmpl.nif"}, {"src.nif", "", "tmpl.nif"}, {"src.nif", "dst.nif", ""}};
  for (const auto& p : paths) {
    EXPECT_EQ(engine.addCollision(p[0], p[1], p[2]), ADD_COLLISION_MISSING_PATH);
    // An empty path returns before the earlier messages are cleared, so the old message survives
    // and nothing new is forwarded.
    EXPECT_EQ(engine.getUserMessages(), Strings{"earlier conversion"});
  }
  EXPECT_EQ(gCalls.size(), 1u);

  tess_test::TempDir dir("engine");
  const std::string destination = dir.file("dst.nif");
  tess_test::writeFile(destination, "keep");
  // The source does not exist. The run clears the earlier messages and forwards an error (type 2),
  // and the existing destination keeps its content.
  EXPECT_EQ(engine.addCollision(dir.file("missing.nif"), destination, dir.file("tmpl.nif")),
            ADD_COLLISION_NO_GEOMETRY);
  ASSERT_FALSE(engine.getUserMessages().empty());
  EXPECT_NE(engine.getUserMessages().front(), "earlier conversion");
  EXPECT_EQ(gCalls.back().first, 2);
  EXPECT_EQ(tess_test::readFile(destination), "keep");
}

}  // namespace
