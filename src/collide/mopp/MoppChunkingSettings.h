// Chunk size limits of a chunked compile.
#pragma once

#include "kit/hkBaseTypes.h"

struct MoppChunkingSettings {
  // Bytes, > the safety margin: a subtree whose code would reach this size less m_safetyMargin
  // moves into a chunk of its own, reached by a 5-byte chunk jump. Raising it gives fewer, larger
  // chunks (fewer jumps and less padding: shorter code) for whatever reads the code chunk by chunk.
  hkInt32 m_maxChunkSize = 512;
  // Inert: a terminal compressor (re-indexing terminals into fixed-size chunks); never set, so the
  // chunks are packed and nothing is re-indexed.
  void* m_terminalCompressor = nullptr;
  // Bytes, >= 0: headroom kept below m_maxChunkSize, also the spare room of a moved chunk's
  // buffer. Raising it cuts chunks earlier: more, smaller chunks.
  hkInt32 m_safetyMargin = 20;
};
