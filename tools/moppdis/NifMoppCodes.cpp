/*
 * Turns the MOPP code stored in NIF tree-shape blocks into hkpMoppCode objects and lists them.
 * toMoppCode takes the origin and scale from the block, and the code bytes and build type from its
 * single "MOPP Code" struct. disassemble applies it to each bhkMoppBvTreeShape and counts the
 * codes the validator rejects.
 */
#include "NifMoppCodes.h"

#include <vector>

#include "MoppCodeValidator.h"
#include "MoppDisassembler.h"
#include "collide/mopp/hkpMoppCode.h"

namespace {

// The "MOPP Code" struct of a tree shape block, or null.
const nif::detail::Record* moppCodeRecord(const nif::NiObject& block) {
  const nif::detail::Record& rec = block.Fields();
  // A field counts only when it holds exactly one struct.
  for (size_t i = 0; i < rec.def->fields.size(); ++i) {
    if (rec.def->fields[i].name == "MOPP Code" && rec.slots[i].count == 1)
      return &rec.recs[rec.slots[i].begin];
  }
  return nullptr;
}

}  // namespace

KitRef<hkpMoppCode> NifMoppCodes::toMoppCode(const nif::bhkMoppBvTreeShape& tree) {
  hkpMoppCode::CodeInfo info;
  const nif::Vector3 origin = tree.GetMoppOrigin();
  info.m_offset.set(origin.x, origin.y, origin.z, tree.GetMoppScale());
  std::vector<uint8_t> bytes;
  hkpMoppCode::BuildType buildType = hkpMoppCode::BUILD_NOT_SET;
  // Without that struct, the code has no bytes and the build type stays BUILD_NOT_SET.
  if (const nif::detail::Record* code = moppCodeRecord(tree)) {
    const int dataField = nif::detail::StructFieldIndex("hkpMoppCode", "Data");
    const int typeField = nif::detail::StructFieldIndex("hkpMoppCode", "Build Type");
    bytes = nif::detail::ReadPlainArray<uint8_t>(*code, dataField);
    buildType = hkpMoppCode::BuildType(nif::detail::ReadPlain<uint8_t>(*code, typeField));
  }
  return KitRef<hkpMoppCode>(new hkpMoppCode(info, bytes.data(), int(bytes.size()), buildType));
}

int NifMoppCodes::disassemble(const nif::NifFile& file, std::string& out, int& faulty) {
  int listed = 0;
  faulty = 0;
  for (const auto& block : file.blocks) {
    nif::Ref<nif::bhkMoppBvTreeShape> tree = nif::DynamicCast<nif::bhkMoppBvTreeShape>(block);
    if (!tree) continue;
    const KitRef<hkpMoppCode> code = toMoppCode(*tree);
    // A blank line goes between blocks but not before the first one.
    if (listed++) out += "\n";
    out += "; block " + std::to_string(block->GetBlockIndex()) + " " + block->GetType().GetTypeName() + "\n";
    out += MoppDisassembler::disassemble(*code);
    if (!MoppCodeValidator::validate(*code).ok()) ++faulty;
  }
  return listed;
}
