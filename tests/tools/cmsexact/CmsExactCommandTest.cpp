// The cmsexact command: what it calls identical, what makes a file differ, and its exit status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CmsExactCommand.h"
#include "CmsSampleReader.h"
#include "CommandOutcome.h"
#include "SharedFiles.h"
#include "TempDir.h"
#include "engine/CollisionBlockWriter.h"
#include "engine/CollisionDataBuilder.h"
#include "nif/Nif.h"

namespace {

using Vennatrope::CollisionBlockWriter;
using Vennatrope::CollisionDataBuilder;

// An uneven grid of 24 x 24 squares, two triangles each: more than one chunk and welded edges.
hkGeometry terrain(float shift) {
  hkGeometry g;
  const int n = 24;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x)
      g.m_vertices.pushBack(
          hkVector4(x * 0.5f + shift, y * 0.5f, 0.4f * std::sin(x * 0.7f) * std::cos(y * 0.45f), 0));
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x;
      g.m_triangles.expandOne().set(a, a + 1, a + n + 2);
      g.m_triangles.expandOne().set(a, a + n + 2, a + n + 1);
    }
  }
  return g;
}

// The terrain with a T-junction: one square fans out from the middle of its left edge, which lies
// on the edge of the square beside it. The conversion makes the triangles there big triangles.
hkGeometry terrainWithTJunction() {
  hkGeometry g = terrain(0.0f);
  const int n = 24, x = 5, y = 5;
  const int a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
  hkVector4 m;
  m.setAdd(g.m_vertices[a], g.m_vertices[d]);
  const int mid = g.m_vertices.getSize();
  g.m_vertices.pushBack(hkVector4(m.x * 0.5f, m.y * 0.5f, m.z * 0.5f, 0));
  const int square = 2 * (y * n + x);
  g.m_triangles[square].set(a, b, mid);
  g.m_triangles[square + 1].set(mid, b, c);
  g.m_triangles.expandOne().set(mid, c, d);
  return g;
}

// A collision chain holding what the conversion writes for the geometry.
struct Chain {
  nif::Ref<nif::bhkCollisionObject> collision = new nif::bhkCollisionObject;
  nif::Ref<nif::bhkMoppBvTreeShape> tree = new nif::bhkMoppBvTreeShape;
  nif::Ref<nif::bhkCompressedMeshShapeData> data = new nif::bhkCompressedMeshShapeData;
  std::vector<uint8_t> code;
  hkpMoppCode::CodeInfo info;

  explicit Chain(const hkGeometry& geometry) {
    Vennatrope::BuiltCollision built = CollisionDataBuilder::build({geometry});
    nif::Ref<nif::bhkRigidBody> body = new nif::bhkRigidBody;
    nif::Ref<nif::bhkCompressedMeshShape> shape = new nif::bhkCompressedMeshShape;
    collision->SetBody(body.get());
    body->SetShape(tree.get());
    tree->SetShape(shape.get());
    shape->SetData(data.get());
    CollisionBlockWriter::writeQuantisation(*data, *built.shape);
    CollisionBlockWriter::writeShapeData(*data, *built.shape, {});
    code.assign(built.code->m_data.begin(), built.code->m_data.end());
    info = built.code->m_info;
    setCode(hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION);
  }
  void setCode(uint8_t buildType) {
    const KitRef<hkpMoppCode> c(new hkpMoppCode(info, code.data(), int(code.size())));
    CollisionBlockWriter::writeMoppCode(*tree, *c, buildType);
  }
};

using Outcome = tess_test::CommandOutcome;

Outcome run(const std::vector<std::string>& args) {
  return tess_test::runCommand<CmsExactCommand>(args);
}

class CmsExactCommandTest : public ::testing::Test {
 protected:
  // Writes a file whose root carries the first chain and whose children carry the others (all of
  // them when `onRoot` is false).
  std::string write(const std::vector<const Chain*>& chains, bool onRoot = true) {
    nif::Ref<nif::BSFadeNode> root = new nif::BSFadeNode;
    for (size_t i = 0; i < chains.size(); ++i) {
      nif::Ref<nif::NiAVObject> holder = root;
      if (i > 0 || !onRoot) {
        holder = new nif::NiNode;
        root->AddChild(holder);
      }
      holder->SetCollisionObject(chains[i]->collision.get());
    }
    const std::string path = m_dir.file("file" + std::to_string(m_files++) + ".nif");
    nif::WriteNifTree(path, nif::Ref<nif::NiObject>(root));
    return path;
  }
  tess_test::TempDir m_dir{"cmsexact"};
  int m_files = 0;
};

TEST_F(CmsExactCommandTest, TheConversionsOwnCollisionIsIdenticalAndEachChangeDiffers) {
  const hkGeometry geometry = terrain(0.0f);
  const struct Case {
    const char* what;
    std::function<void(Chain&)> change;
    const char* differs;  // null: identical
  } cases[] = {
      {"as converted", [](Chain&) {}, nullptr},
      {"last code byte",
       [](Chain& c) {
         c.code.back() ^= 0x5A;
         c.setCode(hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION);
       },
       nullptr},
      {"chunk-subdivision build type byte 0xCD", [](Chain& c) { c.setCode(0xCD); }, nullptr},
      {"code byte before the last",
       [](Chain& c) {
         c.code[c.code.size() - 2] ^= 0x5A;
         c.setCode(hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION);
       },
       "MOPP code bytes from byte "},
      {"one code byte more",
       [](Chain& c) {
         c.code.push_back(0xCD);
         c.setCode(hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION);
       },
       "MOPP code size (ours "},
      {"scale",
       [](Chain& c) {
         c.info.m_offset.w = std::nextafter(c.info.m_offset.w, 0.0f);
         c.setCode(hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION);
       },
       "MOPP scale"},
      {"origin",
       [](Chain& c) {
         c.info.m_offset.y = std::nextafter(c.info.m_offset.y, 1e9f);
         c.setCode(hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION);
       },
       "MOPP origin"},
      {"build type 1", [](Chain& c) { c.setCode(hkpMoppCode::BUILT_WITHOUT_CHUNK_SUBDIVISION); },
       "the file's MOPP code was built without chunk subdivision (build type 1)"},
      {"stored bounds",
       [](Chain& c) {
         nif::Vector4 max = c.data->GetBoundsMax();
         max.z = std::nextafter(max.z, 1e9f);
         c.data->SetBoundsMax(max);
       },
       "stored bounds against the chunk boxes"},
      {"welding info of one triangle",
       [](Chain& c) {
         std::vector<nif::bhkCMSDChunk> chunks = c.data->GetChunks();
         chunks.back().indices2[0] ^= 0x1F;
         c.data->SetChunks(chunks);
       },
       "welding through our code (1 of 1152 triangles)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Chain chain(geometry);
    ASSERT_GT(chain.data->GetChunks().size(), 1u);
    c.change(chain);
    const Outcome r = run({write({&chain})});
    EXPECT_EQ(r.status, c.differs ? 1 : 0) << r.out << r.err;
    if (c.differs) {
      EXPECT_NE(r.out.find("  differs: "), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(c.differs), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find("\n  identical\n"), std::string::npos) << r.out;
    }
  }
}

// The rebuild cannot know the order the triangles came in, which decides the strips: it compares
// each chunk's triangles as a set, with their welding and material.
TEST_F(CmsExactCommandTest, TheRebuildOfTheConversionsOwnCollisionIsIdenticalAndEachChangeDiffers) {
  // Changes the last chunk of the chain.
  const auto changeChunk = [](Chain& c, const std::function<void(nif::bhkCMSDChunk&)>& change) {
    std::vector<nif::bhkCMSDChunk> chunks = c.data->GetChunks();
    change(chunks.back());
    c.data->SetChunks(chunks);
  };
  const struct Case {
    const char* what;
    hkGeometry geometry;
    std::function<void(Chain&)> change;
    const char* differs;  // null: identical
  } cases[] = {
      {"as converted", terrain(0.0f), [](Chain&) {}, nullptr},
      {"as converted, with big triangles at a T-junction", terrainWithTJunction(), [](Chain&) {}, nullptr},
      // The file's welding belonged to the triangles as they were.
      {"a triangle with another corner", terrain(0.0f),
       [&](Chain& c) { changeChunk(c, [](nif::bhkCMSDChunk& k) { k.indices[0] = k.indices[3]; }); },
       "welding ("},
      {"a vertex moved", terrain(0.0f),
       [&](Chain& c) { changeChunk(c, [](nif::bhkCMSDChunk& k) { k.vertices[2] += 700; }); }, "welding ("},
      {"two chunks swapped", terrain(0.0f),
       [](Chain& c) {
         std::vector<nif::bhkCMSDChunk> chunks = c.data->GetChunks();
         std::swap(chunks[0], chunks[1]);
         c.data->SetChunks(chunks);
       },
       "chunk 0 offset; chunk 0 vertices; chunk 0 triangles (288 only in ours, 288 only in the file)"},
      {"welding info of one triangle", terrain(0.0f),
       [&](Chain& c) { changeChunk(c, [](nif::bhkCMSDChunk& k) { k.indices2[0] ^= 0x1F; }); },
       "welding (1 of "},
      {"welding info of one big triangle", terrainWithTJunction(),
       [](Chain& c) {
         std::vector<nif::bhkCMSDBigTris> big = c.data->GetBigTris();
         big.at(0).unknownShort1 ^= 0x1F << 5;
         c.data->SetBigTris(big);
       },
       "big welding (1 of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Chain chain(c.geometry);
    ASSERT_GT(chain.data->GetChunks().size(), 1u);
    c.change(chain);
    const Outcome r = run({"--rebuild", write({&chain})});
    EXPECT_EQ(r.status, c.differs ? 1 : 0) << r.out << r.err;
    if (c.differs) {
      const size_t line = r.out.find("\n  differs: ");
      ASSERT_NE(line, std::string::npos) << r.out;
      EXPECT_NE(r.out.find(c.differs, line), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find("\n  identical\n"), std::string::npos) << r.out;
    }
  }
  // The T-junction's triangles are big triangles, compared with the rest.
  Chain junction(terrainWithTJunction());
  EXPECT_GT(junction.data->GetBigTris().size(), 0u);
  EXPECT_NE(run({"--rebuild", write({&junction})}).out.find("; big triangles 3/3 ="), std::string::npos);
}

TEST_F(CmsExactCommandTest, EveryCompressedMeshIsComparedUnderItsBlockName) {
  Chain onRoot(terrain(0.0f));
  Chain onChild(terrain(20.0f));
  onChild.code[0] ^= 0x01;
  onChild.setCode(hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION);
  const std::string path = write({&onRoot, &onChild});
  const nif::NifFile file = nif::ReadNifFile(path);
  const auto collision = nif::DynamicCast<nif::bhkNiCollisionObject>(
      nif::DynamicCast<nif::NiAVObject>(file.root)->GetCollisionObject());
  ASSERT_TRUE(collision);
  const int rootTree = collision->GetBody()->GetShape()->GetBlockIndex();

  const Outcome r = run({path});
  EXPECT_EQ(r.status, 1);
  // One section per mesh, each headed by the file and its tree and data blocks.
  std::vector<size_t> starts;
  for (size_t at = r.out.find("file"); at != std::string::npos; at = r.out.find("\nfile", at + 1))
    starts.push_back(at == 0 ? 0 : at + 1);
  ASSERT_EQ(starts.size(), 2u) << r.out;
  starts.push_back(r.out.size());
  for (size_t i = 0; i + 1 < starts.size(); ++i) {
    const std::string section = r.out.substr(starts[i], starts[i + 1] - starts[i]);
    const int tree = std::stoi(section.substr(section.find(", block ") + 8));
    EXPECT_NE(section.find(" bhkMoppBvTreeShape (data block "), std::string::npos) << section;
    EXPECT_NE(section.find(tree == rootTree ? "\n  identical\n" : "\n  differs: MOPP code bytes from byte 0"),
              std::string::npos)
        << section;
  }
}

// The files written above list the root's chain first (a node comes before its children); files
// from elsewhere need not. Exchanges the collision links of the root and its one child, and the
// collision objects' targets, so that the root's chain is the one stored second.
void exchangeCollisionLinks(const std::string& path) {
  const nif::NifFile file = nif::ReadNifFile(path);
  auto root = nif::DynamicCast<nif::NiNode>(file.root);
  ASSERT_TRUE(root);
  ASSERT_EQ(root->GetChildren().size(), 1u);
  const nif::NiAVObject* nodes[2] = {root.get(), root->GetChildren()[0].get()};
  const int32_t objects[2] = {nodes[0]->GetCollisionObject()->GetBlockIndex(),
                              nodes[1]->GetCollisionObject()->GetBlockIndex()};
  std::string bytes = tess_test::readFile(path);
  // Name, extra data count, controller, flags, translation, rotation and scale come first.
  const size_t collisionAt = 4 + 4 + 4 + 4 + 12 + 36 + 4;
  for (int k = 0; k < 2; ++k) {
    int32_t link = 0, target = 0;
    const size_t node = file.blockOffsets[nodes[k]->GetBlockIndex()] + collisionAt;
    const size_t object = file.blockOffsets[objects[k]];
    std::memcpy(&link, &bytes[node], 4);
    std::memcpy(&target, &bytes[object], 4);
    ASSERT_EQ(link, objects[k]);
    ASSERT_EQ(target, nodes[k]->GetBlockIndex());
    const int32_t other = objects[1 - k], otherNode = nodes[1 - k]->GetBlockIndex();
    std::memcpy(&bytes[node], &other, 4);
    std::memcpy(&bytes[object], &otherNode, 4);
  }
  tess_test::writeFile(path, bytes);
}

TEST_F(CmsExactCommandTest, TheSampleReaderTakesTheRootsChainOrTheOnlyOne) {
  Chain a(terrain(0.0f)), b(terrain(20.0f)), c(terrain(40.0f)), d(terrain(60.0f));
  const std::string childOnly = write({&a}, false);
  // The root's chain after another in file order.
  const std::string rootLast = write({&a, &b});
  exchangeCollisionLinks(rootLast);

  const struct Case {
    const char* what;
    std::string path;
    const Chain* taken;  // null: refused
  } cases[] = {
      {"the root's of two", rootLast, &b},
      {"the only one, on a child", childOnly, &a},
      {"two, none on the root", write({&c, &d}, false), nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CmsSample sample;
    std::string error;
    const bool read = CmsSampleReader::read(k.path, sample, error);
    ASSERT_EQ(read, k.taken != nullptr) << error;
    if (read) {
      EXPECT_EQ(sample.data->GetBoundsMin().x, k.taken->data->GetBoundsMin().x);
    } else {
      EXPECT_NE(error.find("2 compressed meshes, none on the root's collision object: block "),
                std::string::npos)
          << error;
    }
  }
  CmsSample sample;
  std::string error;
  ASSERT_TRUE(CmsSampleReader::read(rootLast, sample, error));
  EXPECT_LT(CmsSampleReader::chains(sample.file)[0].tree->GetBlockIndex(), sample.tree->GetBlockIndex());
}

TEST_F(CmsExactCommandTest, ArgumentsAndUnreadableFiles) {
  Chain chain(terrain(0.0f));
  const std::string good = write({&chain});
  const std::string none = write({});
  const std::string text = m_dir.file("text.nif");
  tess_test::writeFile(text, "not a mesh");
  const struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* out;  // text the output holds
    const char* err;  // text the error output holds
  } cases[] = {
      {"no file", {}, 2, "", "usage: cmsexact [--dis DIR] FILE..."},
      {"help", {"--help"}, 0, "usage: cmsexact [--dis DIR] FILE...", ""},
      {"unknown option", {"--all", good}, 2, "", "exit status: 0 every compressed mesh is identical"},
      {"keys and rebuild", {"--rebuild", "--keys", "1", good}, 2, "", "usage:"},
      {"a key that is no number", {"--keys", "1,x", good}, 2, "", "not a list of shape keys: 1,x"},
      {"keys listed", {"--keys", "0x40000,7", good}, 0, "key 7 (0x7): not a key of this shape", ""},
      {"no compressed mesh", {none}, 2, "", "no bhkMoppBvTreeShape over a bhkCompressedMeshShape with data"},
      {"not a NIF file", {text, good}, 2, "identical", "not a NIF file"},
      {"missing file", {m_dir.file("missing.nif")}, 2, "", "cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // Each reason names its file once.
  for (const std::string& path : {text, none, m_dir.file("missing.nif")}) {
    const std::string err = run({path}).err;
    size_t named = 0;
    for (size_t at = err.find(path); at != std::string::npos; at = err.find(path, at + 1)) ++named;
    EXPECT_EQ(named, 1u) << err;
  }
}

TEST(CmsExactCommandSamples, UnchunkedSamplesDifferAndSayWhy) {
  const char* const folder = "nif/samples/le-cms";
  TESS_REQUIRE_SHARED(folder);
  const auto path = [&](const char* file) { return tess_test::sharedPath(std::string(folder) + "/" + file); };
  // Their codes were built without chunk subdivision: they can never be identical.
  for (const char* file : {"sdp_platformstairs.nif", "cf__Frost_CoastDriftwood01.nif"}) {
    SCOPED_TRACE(file);
    const Outcome r = run({path(file)});
    EXPECT_EQ(r.status, 1);
    const size_t line = r.out.find("  differs: ");
    ASSERT_NE(line, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("the file's MOPP code was built without chunk subdivision (build type 1)", line),
              std::string::npos)
        << r.out;
  }
  // The chunk rebuild compares what the order of the triangles does not decide: the chest's chunks
  // come back though most of its strips do not; the bedroll's welding, made by another writer
  // through a code without chunk subdivision, does not.
  const struct {
    const char* file;
    int status;
    const char* verdict;
  } rebuilds[] = {
      {"cf__Frost_CoastDriftwood01.nif", 0, "\n  identical\n"},
      {"sdp_chest.nif", 0, "\n  identical\n"},
      {"sdp_bedroll01.nif", 1, "\n  differs: chunk 0 welding (4 of 128 triangles)\n"},
  };
  for (const auto& c : rebuilds) {
    SCOPED_TRACE(c.file);
    const Outcome r = run({"--rebuild", path(c.file)});
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.verdict), std::string::npos) << r.out;
  }
}

TEST(CmsExactCommandSamples, ChunkSubdividedSamplesAreIdentical) {
  // Files built the way this system builds collision: a MOPP build over their chunks gives their code,
  // and chunk construction and welding over their triangles give their chunks.
  const char* const folder = "nif/samples/le-cms-chunked";
  TESS_REQUIRE_SHARED(folder);
  for (const auto& entry : std::filesystem::directory_iterator(tess_test::sharedPath(folder))) {
    if (entry.path().extension() != ".nif") continue;
    SCOPED_TRACE(entry.path().string());
    for (const bool rebuild : {false, true}) {
      SCOPED_TRACE(rebuild ? "--rebuild" : "MOPP code and welding");
      std::vector<std::string> args{entry.path().string()};
      if (rebuild) args.insert(args.begin(), "--rebuild");
      const Outcome r = run(args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find("\n  identical\n"), std::string::npos) << r.out;
    }
  }
}

}  // namespace
