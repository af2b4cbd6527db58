// The moppdis command on the inputs it takes: NIF files, code bytes and hex text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "MoppdisCommand.h"
#include "TempDir.h"
#include "nif/Nif.h"

namespace {

using Bytes = std::vector<uint8_t>;

// kFaulty is kSound without its last byte. The tests expect status 1 and an error reported at
// offset 000000 for it, both as raw bytes and inside a NIF.
const Bytes kSound = {0x10, 0x80, 0x7F, 0x01, 0x30, 0x31};  // a split over two terminals
const Bytes kFaulty = {0x10, 0x80, 0x7F, 0x01, 0x30};       // its second path runs off the end

// A tree shape block holding `code` as the conversion stores it: build type, then the bytes.
nif::Ref<nif::bhkMoppBvTreeShape> treeWith(const Bytes& code) {
  // The origin (1, 2, 3) and scale 256 are what the expected listing line "; origin 1 2 3 scale
  // 256" reads back.
  nif::Ref<nif::bhkMoppBvTreeShape> tree = new nif::bhkMoppBvTreeShape;
  tree->SetMoppOrigin(nif::Vector3(1, 2, 3));
  tree->SetMoppScale(256.0f);
  // The MOPP Code field is a struct stored as a nested record: the field's slot gives the index of
  // that record in rec.recs, and its members are then written by their struct field indices.
  nif::detail::Record& rec = tree->MutableFields();
  const int field = rec.def->FieldIndex("MOPP Code");
  nif::detail::Record& c = rec.recs[rec.slots[field].begin];
  // Data Size is set to the byte count so that it agrees with the array written below; for kSound
  // that is the "6 bytes" the listing reports.
  c.SetScalar(nif::detail::StructFieldIndex("hkpMoppCode", "Data Size"), int64_t(code.size()));
  // Build type 1 is what the expected listing line reports as "build type 1".
  nif::detail::WritePlain(c, nif::detail::StructFieldIndex("hkpMoppCode", "Build Type"), uint8_t(1));
  nif::detail::WritePlainArray(c, nif::detail::StructFieldIndex("hkpMoppCode", "Data"), code,
                               uint32_t(code.size()));
  return tree;
}

// A root node whose children each carry one tree shape with the given code.
std::string nifWith(const std::vector<Bytes>& codes) {
  // Each code gets its own chain of child node, collision object, rigid body and tree shape, so
  // the written file holds one bhkMoppBvTreeShape per code; an empty list gives a file with none,
  // which the command rejects with status 2.
  nif::Ref<nif::BSFadeNode> root = new nif::BSFadeNode;
  for (const Bytes& code : codes) {
    nif::Ref<nif::NiNode> child = new nif::NiNode;
    nif::Ref<nif::bhkCollisionObject> collision = new nif::bhkCollisionObject;
    nif::Ref<nif::bhkRigidBody> body = new nif::bhkRigidBody;
    body->SetShape(treeWith(code).get());
    collision->SetBody(body.get());
    child->SetCollisionObject(collision.get());
    root->AddChild(nif::Ref<nif::NiAVObject>(child));
  }
  // The bytes become a string so that a NIF can be written to the input file the same way as the
  // raw-byte and hex cases.
  const Bytes b = nif::WriteNifTreeToMemory(nif::Ref<nif::NiObject>(root));
  return std::string(b.begin(), b.end());
}

TEST(MoppdisCommand, ListsEachInputAndExitsByWhatItFound) {
  tess_test::TempDir dir("moppdis");
  // The file is read back to learn which block indices the writer gave the two tree shapes, since
  // the listing names each one by its index.
  std::string twoNif = nifWith({kSound, kFaulty});
  const nif::NifFile two = nif::ReadNifFileFromMemory(twoNif.data(), twoNif.size());
  std::vector<std::string> treeBlocks;
  for (const auto& block : two.blocks)
    if (nif::DynamicCast<nif::bhkMoppBvTreeShape>(block))
      treeBlocks.push_back("; block " + std::to_string(block->GetBlockIndex()) + " bhkMoppBvTreeShape\n");
  // ASSERT rather than EXPECT, because the case table below indexes treeBlocks[0] and
  // treeBlocks[1].
  ASSERT_EQ(treeBlocks.size(), 2u);
  std::string unsupported = nifWith({kSound});
  unsupported[unsupported.find('\n') + 1 + 13] = 100;  // BS version 100

  // The out and err entries are substrings that each stream must contain, not its whole text; an
  // empty list checks nothing.
  const struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> extra;  // arguments after the file
    int status;
    std::vector<std::string> out, err;  // texts each stream must hold
  } cases[] = {
      {"NIF, one sound and one faulty code",
       twoNif,
       {},
       1,
       {treeBlocks[0], treeBlocks[1], "; origin 1 2 3 scale 256, build type 1, 6 bytes\n", "HK_MOPP_TERM4_1",
        "; error at 000000: the path runs off the end"},
       {}},
      {"NIF, one sound code", nifWith({kSound}), {}, 0, {"; block ", "HK_MOPP_TERM4_1"}, {}},
      {"NIF without tree shapes", nifWith({}), {}, 2, {}, {"holds no bhkMoppBvTreeShape"}},
      {"NIF of another version", unsupported, {}, 2, {}, {"BS version 100"}},
      {"sound code bytes", std::string(kSound.begin(), kSound.end()), {}, 0, {"HK_MOPP_TERM4_1"}, {}},
      {"faulty code bytes", std::string(kFaulty.begin(), kFaulty.end()), {}, 1, {"; error "}, {}},
      {"hex text", "10 80 7F 01\n30 31\n", {"-x"}, 0, {"HK_MOPP_TERM4_1"}, {}},
      {"not hex text", "10 8", {"-x"}, 2, {}, {"is not hex text"}},
      {"an empty file", "", {}, 2, {}, {"holds no MOPP code"}},
      {"hex text of no bytes", " \n", {"-x"}, 2, {}, {"holds no MOPP code"}},
      {"an unknown option", "", {"-y"}, 2, {}, {"usage: moppdis FILE [-x]", "exit status"}},
  };
  // Every case overwrites the same file "input", so only the current case's content is read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("input");
    tess_test::writeFile(path, c.content);
    // The file comes first and any options follow it, for example {path, "-x"} for the hex cases.
    std::vector<std::string> args{path};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    std::ostringstream out, err;
    // As the cases show, status 0 means every code disassembled, 1 means some code has an error,
    // and 2 means the input or the arguments could not be used.
    EXPECT_EQ(MoppdisCommand::run(args, out, err), c.status);
    for (const std::string& want : c.out) EXPECT_NE(out.str().find(want), std::string::npos) << out.str();
    for (const std::string& want : c.err) EXPECT_NE(err.str().find(want), std::string::npos) << err.str();
    // A status-2 run must print nothing on standard output, only its message on standard error.
    if (c.status == 2) {
      EXPECT_EQ(out.str(), "");
    }
  }
  std::ostringstream out, err;
  EXPECT_EQ(MoppdisCommand::run({dir.file("missing")}, out, err), 2);
  EXPECT_NE(err.str().find("cannot open"), std::string::npos);
  std::ostringstream helpOut, helpErr;
  // --help alone prints exactly the usage text on standard output and succeeds.
  EXPECT_EQ(MoppdisCommand::run({"--help"}, helpOut, helpErr), 0);
  EXPECT_EQ(helpOut.str(), MoppdisCommand::kUsage);
  EXPECT_EQ(helpErr.str(), "");
}

}  // namespace
