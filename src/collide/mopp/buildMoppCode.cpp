/*
 * Builds MOPP code over a shape container's children. buildMoppCode picks a caching or a
 * projecting mediator and hands it to buildMoppCodeWithMediator. That function fills cost weights
 * and the assembler, splitter and chunking settings on a landscape builder, sizes a temporary work
 * block for the mediator and compiles in one call. Re-indexed terminals are then copied out. The
 * build type is stamped on the code only by the container path.
 */
#include "collide/mopp/buildMoppCode.h"

#include <climits>

#include "collide/mopp/MoppCodeBuilder.h"
#include "collide/mopp/hkpMoppCachedShapeMediator.h"
#include "collide/mopp/hkpMoppCode.h"
#include "collide/mopp/hkpMoppShapeMediator.h"
#include "kit/hkWorkBlock.h"

MoppBuildResult buildMoppCode(const hkpShapeContainer* container, const MoppBuildSettings& settings,
                              hkArray<hkpMoppCodeReindexedTerminal>* reindexOutput) {
  // A null container fails before any mediator is made.
  if (!container) return MoppBuildResult::failed(MoppBuildFailure::NO_PRIMITIVES);
  MoppBuildResult result;
  // The cached mediator projects each child on every cut direction once, up front, and answers
  // later projections from that table.
  if (settings.m_cacheExtents) {
    hkpMoppCachedShapeMediator mediator(container);
    mediator.makeUncounted();
    result = buildMoppCodeWithMediator(&mediator, container, settings, reindexOutput);
  } else {
    hkpMoppShapeMediator mediator(container);
    mediator.makeUncounted();
    result = buildMoppCodeWithMediator(&mediator, container, settings, reindexOutput);
  }
  // Only a successful compile has code to stamp; buildMoppCodeWithMediator leaves the build type
  // unset.
  if (result.code) {
    result.code->m_buildType = settings.m_chunkSubdivision ? hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION
                                                           : hkpMoppCode::BUILT_WITHOUT_CHUNK_SUBDIVISION;
  }
  return result;
}

MoppBuildResult buildMoppCodeWithMediator(hkpMoppMediator* mediator, const hkpShapeContainer*,
                                          const MoppBuildSettings& settings,
                                          hkArray<hkpMoppCodeReindexedTerminal>* reindexOutput) {
  if (!mediator) return MoppBuildResult::failed(MoppBuildFailure::NO_PRIMITIVES);
  MoppCodeBuilder builder(HK_MOPP_MT_LANDSCAPE);

  MoppCostWeights weights;
  weights.m_splitWeight = 1.0f;
  // Without shape keys, or with chunk subdivision, the key span of a cut adds nothing to its cost,
  // so only the split weight counts.
  if (!settings.m_useShapeKeys || settings.m_chunkSubdivision) weights.m_keySpanWeight = 0.0f;
  builder.setCostWeights(weights);

  // The tree is emitted whole once it is split, never while it is split: the flag is inert.
  const bool interleaved = false;

  // The two node tolerances, the depth step and the interleaving flag are passed on as they are
  // and read by nothing (see MoppAssemblerSettings).
  MoppAssemblerSettings assembler;
  assembler.m_nodeRelativeTolerance = settings.getNodeRelativeTolerance();
  assembler.m_nodeAbsoluteTolerance = settings.getNodeAbsoluteTolerance();
  assembler.m_triangleTolerance = settings.getTriangleTolerance();
  assembler.m_triangleAxisTolerance = settings.getTriangleAxisTolerance();
  assembler.m_emitDepthStep = 5;
  assembler.m_interleavedBuilding = interleaved;
  builder.setAssemblerSettings(assembler);

  // This starts from the landscape values: spare budget 1000 and 10 straddlers. With primitive
  // splitting, up to 50 straddlers per cut. Without it, the budget and straddler limit are both 0,
  // so no triangle is ever duplicated.
  MoppSplitterSettings splitter = MoppSplitterSettings::forMeshType(HK_MOPP_MT_LANDSCAPE);
  if (settings.m_primitiveSplitting) {
    splitter.m_maxStraddlers = 50;
  } else {
    splitter.m_spareBudget = 0;
    splitter.m_maxStraddlers = 0;
  }
  splitter.m_interleavedBuilding = interleaved;
  splitter.m_candidateWindow = 5;
  builder.setSplitterSettings(splitter);

  // A block beyond what a compile takes (2 GiB) is not asked for: the compile refuses the build.
  const int size = builder.workBufferSize(mediator);
  const hkWorkBlock block = size < INT_MAX ? hkWorkBlock(size, hkWorkBlock::TEMPORARY) : hkWorkBlock();

  // This is declared outside the branch so that the pointer handed to the builder stays valid
  // until compileTree returns.
  const MoppChunkingSettings chunking;
  if (settings.m_chunkSubdivision) builder.setChunkingSettings(&chunking);

  MoppBuildResult result = builder.compileTree(mediator, block.get(), block.getSize());

  // The entries go in front of whatever the caller's array already holds. Nothing is inserted when
  // there are none or when no array was passed.
  const hkArray<hkpMoppCodeReindexedTerminal>& reindexed = builder.getReindexEntries();
  if (reindexOutput && reindexed.getSize() > 0)
    reindexOutput->insertAt(0, reindexed.begin(), reindexed.getSize());
  return result;
}
