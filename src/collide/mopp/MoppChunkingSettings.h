// Record of a chunked compile: chunk size limits and the chunks the assembler produces.
#pragma once

#include "collide/mopp/hkpMoppCodeGenerator.h"
#include "kit/KitRef.h"
#include "kit/hkArray.h"
#include "kit/hkBaseTypes.h"

struct hkpMoppCodeReindexedTerminal {
  hkUint32 m_origShapeKey;
  hkUint32 m_reindexedShapeKey;
};

struct MoppChunkEntry {
  KitRef<hkpMoppCodeGenerator> m_generator;  // the chunk's bytes and its chunk-jump relocations
  hkInt32 m_size = 0;  // initial capacity of the chunk's generators; for entry 0 the root chunk's size
};

struct MoppChunkingSettings {
  // Bytes, > the safety margin: a subtree whose code would reach this size less m_safetyMargin
  // moves into a chunk of its own, reached by a 5-byte chunk jump. Raising it gives fewer, larger
  // chunks (fewer jumps and less padding: shorter code) for whatever reads the code chunk by chunk.
  hkInt32 m_maxChunkSize = 512;
  hkArray<hkpMoppCodeReindexedTerminal> m_reindexEntries;  // filled only with a terminal compressor
  hkArray<MoppChunkEntry> m_chunks;                        // entry 0 is the root chunk
  // Inert: a terminal compressor (re-indexing terminals into fixed-size chunks); never set, so the
  // chunks are packed and nothing is re-indexed.
  void* m_terminalCompressor = nullptr;
  // Bytes, >= 0: headroom kept below m_maxChunkSize, also the spare room of a moved chunk's
  // buffer. Raising it cuts chunks earlier: more, smaller chunks.
  hkInt32 m_safetyMargin = 20;
};
