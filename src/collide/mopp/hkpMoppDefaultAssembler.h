// Writes MOPP byte code for a finished split tree, cut into relocatable chunks.
#pragma once

#include "collide/mopp/MoppAssemblerSettings.h"
#include "collide/mopp/MoppAssemblyState.h"
#include "collide/mopp/MoppChunkOutput.h"
#include "collide/mopp/MoppChunkingSettings.h"
#include "collide/mopp/MoppCutDirection.h"
#include "collide/mopp/hkpMoppAssembler.h"
#include "kit/hkCheck.h"

class hkpMoppCodeGenerator;
class hkpMoppMediator;

class hkpMoppDefaultAssembler : public hkpMoppAssembler {
 public:
  // The generator receives the root chunk's code; the caller keeps its own reference to it.
  hkpMoppDefaultAssembler(const MoppAssemblerSettings& settings, hkpMoppCodeGenerator* generator,
                          hkpMoppMediator* mediator);
  ~hkpMoppDefaultAssembler() override = default;

  // Both or neither: emitTree cuts the code by the settings and fills the output, whose entry 0
  // is the driver's generator and the others the code of subtrees moved out of their parents'
  // chunks. Neither: the whole tree goes into the driver's generator.
  void setChunking(const MoppChunkingSettings* settings, MoppChunkOutput* output) {
    HK_CHECK((settings == nullptr) == (output == nullptr));
    m_chunkingSettings = settings;
    m_chunkOutput = output;
  }

  int cutDirectionCount() const override { return MoppCutDirection::TABLE_SIZE; }
  const MoppCutDirection* cutDirections() const override { return m_cutDirections; }
  void emitTree(MoppTreeNode* root) override;
  void computeCodeInfo(const MoppTreeNode* root, hkpMoppCode::CodeInfo& info) override;

  // Split-direction code (HK_MOPP_SD_*) of a cut normal.
  static int directionCode(const hkVector4& normal);
  // Significant bits an integer box needs at a level before comparison bytes lose precision.
  static int bitsNeeded(const hkInt32 intMin[3], const hkInt32 intMax[3]);

 private:
  void initBaseState(const MoppTreeNode* root, MoppAssemblyState& state) const;
  void deriveChild(const MoppAssemblyState& parent, const MoppTreeNode* child,
                   MoppAssemblyState& state) const;
  void setIntExtents(const MoppTreeNode* node, MoppAssemblyState& state) const;

  int planRescales(MoppTreeNode* node, const MoppAssemblyState& parent, MoppAssemblyState& state);
  void planDoubleCuts(MoppTreeNode* node, const MoppAssemblyState& parent, MoppAssemblyState& state);
  void terminalCover(MoppTreeNode* node, const MoppAssemblyState& state) const;

  void prepareSplit(MoppTreeNode* node, const MoppAssemblyState& parent, MoppAssemblyState& state,
                    MoppRescaleInfo& rescale) const;
  // Writes the node's code into `out` to learn its size, moving subtrees that do not fit their
  // chunk into chunks of their own (new entries of `chunks`); returns the size left in place.
  int measure(hkpMoppCodeGenerator& out, const MoppChunkingSettings& settings, MoppChunkOutput& chunks,
              MoppTreeNode* node, const MoppAssemblyState& parent, MoppAssemblyState& state) const;

  // A subtree moved into a chunk of its own, met while writing the code that jumps to it.
  struct ChunkJob {
    MoppTreeNode* m_node;
    MoppAssemblyState m_parent;
    MoppAssemblyState m_state;
  };
  // Writes the node's code into `out`, noting the chunks it jumps to in `chunks`.
  void emit(hkpMoppCodeGenerator& out, MoppTreeNode* node, const MoppAssemblyState& parent,
            MoppAssemblyState& state, hkArray<ChunkJob>& chunks) const;
  // Writes a chunk's code into its entry of the chunk output, noting the chunks it jumps to.
  void emitChunk(MoppChunkOutput& output, const ChunkJob& job, hkArray<ChunkJob>& chunks) const;

  void emitTerminalNode(hkpMoppCodeGenerator& out, MoppTreeNode* node, const MoppAssemblyState& state) const;
  void emitSplitNode(hkpMoppCodeGenerator& out, MoppSplitNode* node, const MoppAssemblyState& parent,
                     const MoppAssemblyState& state, const MoppRescaleInfo& rescale) const;
  void emitDoubleCuts(hkpMoppCodeGenerator& out, const MoppTreeNode* node,
                      const MoppAssemblyState& state) const;
  void emitSplit(hkpMoppCodeGenerator& out, int cut0, int cut1, int direction, int position0,
                 int position1) const;
  void emitJump(hkpMoppCodeGenerator& out, int position) const;
  void computeCuts(const MoppSplitNode* node, const MoppAssemblyState& state, int& cut0, int& cut1) const;

  // Appends source's code (padded with 0xCD to a multiple of 4) and its relocations to destination.
  static void appendChunkCode(hkpMoppCodeGenerator& destination, const hkpMoppCodeGenerator& source);

  hkpMoppMediator* m_mediator;
  hkpMoppCodeGenerator* m_generator;
  const MoppChunkingSettings* m_chunkingSettings = nullptr;
  MoppChunkOutput* m_chunkOutput = nullptr;
  hkInt32 m_rescaleDepthLimit = 0;
  hkpMoppCode::CodeInfo m_codeInfo;
  MoppCutDirection m_cutDirections[MoppCutDirection::TABLE_SIZE];
  MoppAssemblerSettings m_settings;
};
