// Drives one MOPP compile: primitive records, split tree, byte code, chunk layout, origin and scale.
#pragma once

#include "collide/mopp/MoppAssemblerSettings.h"
#include "collide/mopp/MoppBuildResult.h"
#include "collide/mopp/MoppChunkOutput.h"
#include "collide/mopp/MoppChunkingSettings.h"
#include "collide/mopp/MoppCostWeights.h"
#include "collide/mopp/MoppSplitterSettings.h"
#include "collide/mopp/MoppTreeNode.h"

class hkpMoppMediator;

class MoppCodeBuilder {
 public:
  explicit MoppCodeBuilder(hkpMoppMeshType meshType);

  void setSplitterSettings(const MoppSplitterSettings& settings) { m_splitterSettings = settings; }
  void setCostWeights(const MoppCostWeights& weights) { m_costWeights = weights; }
  void setAssemblerSettings(const MoppAssemblerSettings& settings) { m_assemblerSettings = settings; }
  // Null: one unchunked piece of code. The settings must outlive the compiles that use them.
  void setChunkingSettings(const MoppChunkingSettings* chunking) { m_chunking = chunking; }

  // Bytes of the work block: the primitive records (with the spare ones) and both node pools,
  // each area aligned for its records.
  int workBufferSize(hkpMoppMediator* mediator) const;

  // The code, or no code and the reason: no primitives, a work block beyond 2 GiB, a primitive
  // whose extent is not finite, or a node the splitter could not cut. A missing or too small
  // buffer is replaced by a block of the compile's own.
  [[nodiscard]] MoppBuildResult compileTree(hkpMoppMediator* mediator, void* buffer, int bufferSize);

  // Root of the last compile's split tree while the caller's work block lives (null when the
  // compile used a block of its own).
  const MoppTreeNode* getRoot() const { return m_root; }
  // Terminals the last chunked compile re-indexed (none without a terminal compressor).
  const hkArray<hkpMoppCodeReindexedTerminal>& getReindexEntries() const {
    return m_chunkOutput.m_reindexEntries;
  }

  // Chunk i of a chunked compile's output at offset[i] (a multiple of 16), jumps between chunks
  // relocated to those offsets, gaps 0xCD. Releases the chunks' generators.
  static KitRef<hkpMoppCode> layOutChunks(const MoppChunkingSettings& settings, MoppChunkOutput& chunks);

 private:
  MoppTreeNode* m_root = nullptr;
  const MoppChunkingSettings* m_chunking = nullptr;
  MoppChunkOutput m_chunkOutput;  // what the last chunked compile's assembler wrote
  MoppSplitterSettings m_splitterSettings;
  MoppCostWeights m_costWeights;
  MoppAssemblerSettings m_assemblerSettings;
};
