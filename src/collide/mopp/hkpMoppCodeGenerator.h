// Byte buffer that MOPP code is written into back to front.
#pragma once

#include "kit/KitRef.h"
#include "kit/hkArray.h"
#include "kit/hkBaseTypes.h"
#include "kit/hkReferencedObject.h"

class hkpMoppCode;

// One HK_MOPP_JUMP_CHUNK32 written into a generator.
struct MoppChunkRelocation {
  // Distance from the end of the code to the opcode byte (the size right after it was written).
  hkInt32 m_position;
  hkInt32 m_chunkIndex;
};

// The code occupies the last m_size bytes of the buffer; the last byte written is the first
// executed, so a parent's instruction can follow its children's code without moving bytes.
class hkpMoppCodeGenerator : public hkReferencedObject {
 public:
  explicit hkpMoppCodeGenerator(int initialCapacity);
  ~hkpMoppCodeGenerator() override;
  hkpMoppCodeGenerator(const hkpMoppCodeGenerator&) = delete;
  hkpMoppCodeGenerator& operator=(const hkpMoppCodeGenerator&) = delete;

  void writeByte(hkUint8 value);
  void writeCommand(hkUint8 opcode) { writeByte(opcode); }
  void writeCommand8(hkUint8 opcode, hkUint32 operand);
  void writeCommand16(hkUint8 opcode, hkUint32 operand);
  void writeCommand24(hkUint8 opcode, hkUint32 operand);
  void writeCommand32(hkUint8 opcode, hkUint32 operand);
  // Operand bytes only, least significant first (big-endian in execution order).
  void write16(hkUint32 value);
  void write24(hkUint32 value);
  void write32(hkUint32 value);
  void writePadding(int count);

  // Forgets the last count bytes written (the measure pass stands a moved subtree's code in for
  // a chunk jump this way).
  void shrink(int count);

  int getSize() const { return m_size; }
  int getCapacity() const { return m_capacity; }
  // The code in execution order (getSize() bytes).
  const hkUint8* getCode() const { return m_buffer + (m_capacity - m_size); }

  // A new code object holding the bytes in execution order; the generator is left empty.
  KitRef<hkpMoppCode> finishCode();

  hkArray<MoppChunkRelocation> m_relocations;

 private:
  void grow();

  int m_capacity;
  int m_size = 0;
  hkUint8* m_buffer = nullptr;
};
