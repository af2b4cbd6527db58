/*
 * Compiles the mediator's primitives into MOPP byte code inside one work block that holds the
 * primitive records and the split and terminal node pools. The mediator fills the records, and
 * their extents must be finite along three cut directions. The splitter then builds the tree while
 * the assembler feeds the generator. The code comes from that generator, or from per-chunk
 * generators laid out by layOutChunks, and the root is kept only when the caller supplied the
 * block.
 */
#include "collide/mopp/MoppCodeBuilder.h"

#include <climits>
#include <cstring>

#include "collide/mopp/hkpMoppCode.h"
#include "collide/mopp/hkpMoppCodeGenerator.h"
#include "collide/mopp/hkpMoppCostFunction.h"
#include "collide/mopp/hkpMoppDefaultAssembler.h"
#include "collide/mopp/hkpMoppDefaultSplitter.h"
#include "collide/mopp/hkpMoppMediator.h"
#include "kit/KitRef.h"
#include "kit/hkMath.h"
#include "kit/hkWorkBlock.h"

namespace {

// Multiplied by the record count, spare records included, to give the value passed to the code
// generator's constructor: 100 records give 1200.
const int BYTES_PER_RECORD_OF_CODE = 12;
const hkUint8 PAD_BYTE = 0xCD;

// Rounds n up to a multiple of alignment, for n >= 0 and alignment > 0: alignUp(37, 16) = 52 / 16
// * 16 = 48.
hkInt64 alignUp(hkInt64 n, hkInt64 alignment) {
  return (n + alignment - 1) / alignment * alignment;
}

// Offsets of the three areas of the work block and its total size.
struct WorkLayout {
  int records;
  int nodes;
  hkInt64 splitOffset;
  hkInt64 terminalOffset;
  hkInt64 size;
};

// Each pool gets one node per record slot, and a negative spare budget counts as none. Products
// are taken in 64 bits so a large count cannot overflow before compileTree checks the total
// against INT_MAX. For 10 primitives and a spare budget of 6, there are 16 records and 16 nodes of
// each kind.
WorkLayout layoutFor(int primitiveCount, const MoppSplitterSettings& settings) {
  WorkLayout l;
  l.records = primitiveCount + hkMath::max2(settings.m_spareBudget, 0);
  l.nodes = l.records;
  l.splitOffset = alignUp(hkInt64(l.records) * hkInt64(sizeof(MoppPrimitiveRecord)), alignof(MoppSplitNode));
  l.terminalOffset =
      alignUp(l.splitOffset + hkInt64(l.nodes) * hkInt64(sizeof(MoppSplitNode)), alignof(MoppTerminalNode));
  l.size = l.terminalOffset + hkInt64(l.nodes) * hkInt64(sizeof(MoppTerminalNode));
  return l;
}

// Every record's extent along the three axes is a finite number.
bool extentsAreFinite(hkpMoppMediator* mediator, const MoppCutDirection* directions,
                      MoppPrimitiveRecord* records, int count) {
  // projectAndStore overwrites each record's m_min and m_max for every axis in turn, so the
  // records are checked after each projection, and the first non-finite value stops the check.
  for (int axis = 0; axis < 3; ++axis) {
    float lo, hi;
    mediator->projectAndStore(directions[axis].m_normal, axis, records, count, lo, hi);
    for (int i = 0; i < count; ++i) {
      if (!hkMath::isFinite(records[i].m_min) || !hkMath::isFinite(records[i].m_max)) return false;
    }
  }
  return true;
}

}  // namespace

MoppCodeBuilder::MoppCodeBuilder(hkpMoppMeshType meshType)
    : m_splitterSettings(MoppSplitterSettings::forMeshType(meshType)) {}

// Saturates at INT_MAX, since compileTree refuses any layout above that.
int MoppCodeBuilder::workBufferSize(hkpMoppMediator* mediator) const {
  const hkInt64 size = layoutFor(mediator->primitiveCount(), m_splitterSettings).size;
  return size > INT_MAX ? INT_MAX : int(size);
}

// The first pass finishes each chunk's code and sums offsets. The second pads the output, patches
// chunk jumps and copies each piece to its offset. Without a compressor each chunk takes its size
// rounded up to 16: pieces of 37 and 16 bytes take 48 and 16, so chunk 1 starts 48 bytes after
// chunk 0.
KitRef<hkpMoppCode> MoppCodeBuilder::layOutChunks(const MoppChunkingSettings& settings,
                                                  MoppChunkOutput& chunks) {
  const int count = chunks.m_chunks.getSize();
  hkArray<KitRef<hkpMoppCode>> pieces;
  pieces.setSize(count);
  hkArray<hkInt32> offsets;
  offsets.setSize(count + 1);
  for (int i = 0; i < count; ++i) {
    hkpMoppCodeGenerator* generator = chunks.m_chunks[i].m_generator.get();
    // A chunk without a generator becomes an empty piece that takes zero bytes.
    pieces[i] = generator ? generator->finishCode() : KitRef<hkpMoppCode>(new hkpMoppCode());
    const int bytes =
        settings.m_terminalCompressor ? settings.m_maxChunkSize : int(alignUp(pieces[i]->getCodeSize(), 16));
    offsets[i + 1] = offsets[i] + bytes;
  }
  KitRef<hkpMoppCode> code(new hkpMoppCode());
  code->m_data.setSize(offsets[count]);
  // The copies below overwrite this fill, so only the gaps up to each chunk's boundary keep it. A
  // zero total skips the call.
  if (offsets[count] > 0) std::memset(code->m_data.begin(), PAD_BYTE, size_t(offsets[count]));
  for (int i = 0; i < count; ++i) {
    hkpMoppCode& piece = *pieces[i];
    const hkpMoppCodeGenerator* generator = chunks.m_chunks[i].m_generator.get();
    const int size = piece.getCodeSize();
    if (generator) {
      for (const MoppChunkRelocation& r : generator->m_relocations) {
        // The four operand bytes after the opcode hold the chunk's index; they get its offset.
        const int operand = size - r.m_position + 1;
        if (r.m_position <= 0 || operand + 4 > size) continue;
        hkUint8* bytes = piece.m_data.begin() + operand;
        const hkUint32 target = (hkUint32(bytes[0]) << 24) | (hkUint32(bytes[1]) << 16) |
                                (hkUint32(bytes[2]) << 8) | hkUint32(bytes[3]);
        // An index beyond the chunk count becomes offset 0, written back big-endian over the
        // index.
        const hkUint32 offset = target < hkUint32(count) ? hkUint32(offsets[int(target)]) : 0u;
        for (int b = 0; b < 4; ++b) bytes[b] = hkUint8(offset >> (24 - 8 * b));
      }
    }
    if (size > 0) std::memcpy(code->m_data.begin() + offsets[i], piece.m_data.begin(), size_t(size));
    pieces[i].reset();
    chunks.m_chunks[i].m_generator.reset();
  }
  return code;
}

MoppBuildResult MoppCodeBuilder::compileTree(hkpMoppMediator* mediator, void* buffer, int bufferSize) {
  // Cleared first, so a failed compile leaves no root or chunk output from an earlier one.
  m_root = nullptr;
  m_chunkOutput = MoppChunkOutput();
  const int primitiveCount = mediator->primitiveCount();
  const WorkLayout layout = layoutFor(primitiveCount, m_splitterSettings);
  if (primitiveCount < 0) return MoppBuildResult::failed(MoppBuildFailure::NO_PRIMITIVES);
  if (layout.size > INT_MAX) return MoppBuildResult::failed(MoppBuildFailure::TOO_MANY_PRIMITIVES);

  const KitRef<hkpMoppCodeGenerator> generator(
      new hkpMoppCodeGenerator(layout.records * BYTES_PER_RECORD_OF_CODE));
  const KitRef<hkpMoppCostFunction> costFunction(new hkpMoppCostFunction(m_costWeights));
  const KitRef<hkpMoppDefaultAssembler> assembler(
      new hkpMoppDefaultAssembler(m_assemblerSettings, generator.get(), mediator));
  assembler->setChunking(m_chunking, m_chunking ? &m_chunkOutput : nullptr);
  // The mediator needs the assembler's directions before it fills and projects the records.
  mediator->setCutDirections(assembler->cutDirections(), assembler->cutDirectionCount());

  const int size = int(layout.size);
  hkWorkBlock ownBlock;
  if (!buffer || bufferSize < size) {
    ownBlock = hkWorkBlock(size, hkWorkBlock::HEAP);
    buffer = ownBlock.get();
  }
  char* block = static_cast<char*>(buffer);
  MoppSplitterWorkAreas areas;
  areas.m_primitives = reinterpret_cast<MoppPrimitiveRecord*>(block);
  areas.m_primitiveCapacity = layout.records;
  areas.m_splitNodes = reinterpret_cast<MoppSplitNode*>(block + layout.splitOffset);
  areas.m_terminalNodes = reinterpret_cast<MoppTerminalNode*>(block + layout.terminalOffset);
  areas.m_nodeCapacity = layout.nodes;

  mediator->fillPrimitives(areas.m_primitives);

  // Non-finite input gives no code rather than a tree cut through NaNs.
  if (!extentsAreFinite(mediator, assembler->cutDirections(), areas.m_primitives, primitiveCount))
    return MoppBuildResult::failed(MoppBuildFailure::NON_FINITE_EXTENT);
  MoppTreeNode* root = nullptr;
  {
    const KitRef<hkpMoppDefaultSplitter> splitter(new hkpMoppDefaultSplitter());
    root = splitter->splitTree(mediator, costFunction.get(), assembler.get(), m_splitterSettings, areas);
  }
  // Without primitives the splitter has nothing to cut: it fails (with its warning) for that too.
  if (!root)
    return MoppBuildResult::failed(primitiveCount == 0 ? MoppBuildFailure::NO_PRIMITIVES
                                                       : MoppBuildFailure::NO_CUT);
  MoppBuildResult result;
  result.code = m_chunking ? layOutChunks(*m_chunking, m_chunkOutput) : generator->finishCode();
  // The root lives in the work block, so it is read before the block goes.
  assembler->computeCodeInfo(root, result.code->m_info);
  // ownBlock is local to this call and the tree's nodes lie in the block, so the root is kept only
  // when the caller's buffer was used.
  if (!ownBlock.get()) m_root = root;
  return result;
}
