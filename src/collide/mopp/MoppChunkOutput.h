// What the assembler of a chunked compile hands to the chunk layout.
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

struct MoppChunkOutput {
  hkArray<MoppChunkEntry> m_chunks;  // entry 0 is the root chunk
  // Terminals re-indexed by a terminal compressor; none is ever set, so this stays empty.
  hkArray<hkpMoppCodeReindexedTerminal> m_reindexEntries;
};
