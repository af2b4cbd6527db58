// The nifdump command: its listing, its rewrite and what it says when a block is dropped, and its
// arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "CommandOutcome.h"
#include "NifDumpCommand.h"
#include "TempDir.h"
#include "nif/Nif.h"

namespace {

using Outcome = tess_test::CommandOutcome;

// Captures the command's status and both output streams into one Outcome, so the tests can check
// all three.
Outcome run(const std::vector<std::string>& args) {
  return tess_test::runCommand<NifDumpCommand>(args);
}

// Children are added in the order given, each as an NiAVObject reference.
nif::Ref<nif::NiNode> node(const std::string& name, std::vector<nif::Ref<nif::NiNode>> children = {}) {
  nif::Ref<nif::NiNode> n = new nif::NiNode;
  n->SetName(name);
  for (const auto& child : children) n->AddChild(nif::Ref<nif::NiAVObject>(child));
  return n;
}

class NifDumpCommandTest : public ::testing::Test {
 protected:
  // A root node with the children "kept" and "orphan" (which has a child of its own); with
  // `orphaned`, the root's reference to "orphan" is cleared in the file's bytes, so two blocks
  // stay in the file that nothing written from the root refers to.
  std::string write(const std::string& name, bool orphaned) {
    // The tree has four nodes (root, kept, orphan, below orphan), which is where the "4 blocks"
    // and the string table's four entries in the tests come from.
    const nif::Ref<nif::NiNode> orphan = node("orphan", {node("below orphan")});
    const nif::Ref<nif::NiNode> root = node("root", {node("kept"), orphan});
    std::vector<uint8_t> bytes = nif::WriteNifTreeToMemory(nif::Ref<nif::NiObject>(root));
    if (orphaned) {
      // The bytes are read back only to learn block indices and offsets; it is the bytes
      // themselves that are patched.
      const nif::NifFile f = nif::ReadNifFileFromMemory(bytes.data(), bytes.size());
      // The search pattern is the root's list of children as it sits in the bytes: a count of 2
      // followed by the block indices of "kept" and "orphan".
      const int32_t children[3] = {2,
                                   nif::DynamicCast<nif::NiNode>(f.root)->GetChildren()[0]->GetBlockIndex(),
                                   nif::DynamicCast<nif::NiNode>(f.root)->GetChildren()[1]->GetBlockIndex()};
      // The search starts at the root block's own byte offset, so an equal run of bytes in the
      // header or an earlier block cannot match.
      const size_t begin = f.blockOffsets[size_t(f.root->GetBlockIndex())];
      size_t at = begin;
      // The scan moves one byte at a time and stops once the twelve-byte pattern would no longer
      // fit before the end.
      while (at + sizeof children <= bytes.size() && std::memcmp(&bytes[at], children, sizeof children) != 0)
        ++at;
      // If the pattern is not found, the loop leaves `at` where the pattern no longer fits, so
      // this check fails with a message saying what was being looked for.
      EXPECT_LT(at + sizeof children, bytes.size()) << "the root's list of children";
      const int32_t none = -1;
      // Offset 8 skips the count and the first child, so only the reference to "orphan" becomes
      // -1; "orphan" and "below orphan" then stay in the file, but nothing reached from the root
      // refers to them.
      std::memcpy(&bytes[at + 8], &none, sizeof none);
    }
    const std::string path = m_dir.file(name);
    tess_test::writeFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }
  tess_test::TempDir m_dir{"nifdump"};
};

TEST_F(NifDumpCommandTest, ListsTheHeaderAndEveryBlockOrOne) {
  const std::string path = write("four.nif", false);
  const Outcome all = run({path});
  EXPECT_EQ(all.status, 0) << all.err;
  // The version, user version and BS version are the values WriteNifTreeToMemory writes.
  EXPECT_NE(all.out.find(path + ": NIF 20.2.0.7, user version 12, BS version 83\n"), std::string::npos);
  EXPECT_NE(all.out.find("\n4 blocks; footer roots: 0; scene root: block 0\n"), std::string::npos) << all.out;
  for (const char* name : {"root", "kept", "orphan", "below orphan"})
    EXPECT_NE(all.out.find(std::string("\"") + name + "\""), std::string::npos) << name;

  // A second operand selects one block. rfind(…, 0) == 0 checks that the output begins with that
  // block's header line.
  const Outcome one = run({path, "3"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out.rfind("block 3 NiNode (byte ", 0), 0u) << one.out;
  EXPECT_EQ(one.out.find("block 2 "), std::string::npos) << one.out;
  // With blocks 0 to 3, "4" is one past the end, "-1" is negative, "x" is not a number and "" is
  // empty; each gives status 1 and the same message.
  for (const std::string block : {"4", "-1", "x", ""}) {
    SCOPED_TRACE("block \"" + block + "\"");
    const Outcome none = run({path, block});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "nifdump: no block " + block + " (the file has 4)\n");
  }
}

TEST_F(NifDumpCommandTest, TheRewriteSaysHowManyBlocksItDropped) {
  const std::string whole = write("whole.nif", false);
  const std::string orphaned = write("orphaned.nif", true);
  // The orphaned file still holds all four blocks, since only the reference to one of them was
  // cleared.
  ASSERT_EQ(nif::ReadNifFile(orphaned).blocks.size(), 4u);
  const struct Case {
    const char* what;
    std::string in;
    size_t written;
    std::string err;
  } cases[] = {
      {"every block reached", whole, 4, ""},
      {"two blocks nothing refers to", orphaned, 2,
       "nifdump: dropped 2 of the 4 blocks of " + orphaned +
           ": the scene root (block 0) does not reach them\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = m_dir.file("out.nif");
    // --rewrite reads IN and writes OUT; the same output path is reused by both cases.
    const Outcome r = run({"--rewrite", c.in, out});
    EXPECT_EQ(r.status, 0) << r.err;
    // A rewrite prints nothing on standard output, and the count of dropped blocks goes to
    // standard error only.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    // The orphaned input rewrites to 2 blocks ("root" and "kept"): the two blocks that nothing
    // refers to are not written.
    EXPECT_EQ(nif::ReadNifFile(out).blocks.size(), c.written);
  }
}

TEST_F(NifDumpCommandTest, BlocksWithStringIndicesOutsideTheTableAreNamedOnStderr) {
  const std::string path = write("outside.nif", false);
  std::string bytes = tess_test::readFile(path);
  const nif::NifFile f = nif::ReadNifFileFromMemory(bytes.data(), bytes.size());
  const uint32_t outside = 50;
  // Index 50 lies well beyond the four entries of the string table.
  std::memcpy(&bytes[f.blockOffsets[1]], &outside, 4);  // block 1's name
  tess_test::writeFile(path, bytes);
  // The dump and the rewrite must both produce this exact line.
  const std::string line =
      "nifdump: " + path + ": block 1 (NiNode) at byte " + std::to_string(f.blockOffsets[1]) +
      ", field \"Name\": string index 50 is outside the string table (4 entries); it reads "
      "as an empty text and is kept as it is\n";
  const Outcome dumped = run({path});
  EXPECT_EQ(dumped.status, 0);
  EXPECT_EQ(dumped.err, line);
  const std::string out = m_dir.file("out.nif");
  const Outcome rewritten = run({"--rewrite", path, out});
  EXPECT_EQ(rewritten.status, 0);
  EXPECT_EQ(rewritten.err, line);
  // The rewrite keeps the out-of-range index, so its output matches the patched input byte for
  // byte.
  EXPECT_EQ(tess_test::readFile(out), bytes);
}

TEST_F(NifDumpCommandTest, HelpBadArgumentsAndUnreadableFiles) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, NifDumpCommand::kUsage);
  EXPECT_EQ(help.err, "");

  const std::string path = write("file.nif", false);
  const std::string missing = m_dir.file("missing.nif");
  const std::string text = m_dir.file("text.nif");
  // The file exists but holds plain text, so it fails as "not a NIF file" rather than "cannot
  // open".
  tess_test::writeFile(text, "not a mesh");
  const struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;  // text the error output holds
  } cases[] = {
      {"nothing", {}, 2, "usage: nifdump [--full] FILE [BLOCK]"},
      {"only --full", {"--full"}, 2, "usage: nifdump"},
      {"an unknown option", {"--all", path}, 2, "usage: nifdump"},
      {"help with a file", {"--help", path}, 2, "usage: nifdump"},
      {"three operands", {path, "1", "2"}, 2, "usage: nifdump"},
      {"rewrite without OUT", {"--rewrite", path}, 2, "usage: nifdump"},
      {"a missing file", {missing}, 1, "nifdump: cannot open \"" + missing + "\": "},
      {"not a NIF file", {"--full", text}, 1, "nifdump: " + text + ": not a NIF file"},
      {"rewrite of a missing file", {"--rewrite", missing, m_dir.file("out.nif")}, 1, "cannot open"},
      {"rewrite into a missing folder", {"--rewrite", path, m_dir.file("none/out.nif")}, 1, "cannot write"},
  };
  // Every failing case writes nothing to standard output. Usage errors exit with 2, and files that
  // cannot be opened, read or written exit with 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

}  // namespace
