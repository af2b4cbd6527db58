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
  hkInt32 m_maxChunkSize = 512;
  hkArray<hkpMoppCodeReindexedTerminal> m_reindexEntries;  // filled only with a terminal compressor
  hkArray<MoppChunkEntry> m_chunks;                        // entry 0 is the root chunk
  void* m_terminalCompressor = nullptr;                    // never set in this system
  hkInt32 m_safetyMargin = 20;
};
