/*
 * Writes MOPP code backwards, from the end of a heap buffer toward its front. Each byte lands just
 * before the previous one, so the last byte written comes first in the finished code. Multi-byte
 * values are written low byte first and therefore read high byte first. Commands write the operand
 * before the opcode, so the opcode precedes its operand. finishCode copies the written bytes into
 * a new code object and releases the buffer.
 */
#include "collide/mopp/hkpMoppCodeGenerator.h"

#include <cstring>

#include "collide/mopp/hkpMoppCode.h"
#include "kit/hkCheck.h"
#include "kit/hkMemoryRouter.h"

namespace {
const hkUint8 PAD_BYTE = 0xCD;
// A buffer of zero bytes could never double; start from this instead.
const int MIN_CAPACITY = 16;
}  // namespace

hkpMoppCodeGenerator::hkpMoppCodeGenerator(int initialCapacity)
    : m_capacity(initialCapacity > 0 ? initialCapacity : MIN_CAPACITY) {
  m_buffer = static_cast<hkUint8*>(hkMemoryRouter::getInstance().heapAlloc(m_capacity));
}

hkpMoppCodeGenerator::~hkpMoppCodeGenerator() {
  if (m_buffer) hkMemoryRouter::getInstance().heapFree(m_buffer, m_capacity);
}

void hkpMoppCodeGenerator::grow() {
  int capacity = m_capacity > 0 ? 2 * m_capacity : MIN_CAPACITY;
  hkUint8* buffer = static_cast<hkUint8*>(hkMemoryRouter::getInstance().heapAlloc(capacity));
  // For example, growing a full 16-byte buffer to 32 pads bytes 0..15 and moves the 16 written
  // bytes to 16..31, keeping them at the end.
  std::memset(buffer, PAD_BYTE, size_t(capacity - m_size));
  // After finishCode the buffer is null and the capacity 0, so the next write grows from
  // MIN_CAPACITY.
  if (m_buffer) {
    std::memcpy(buffer + (capacity - m_size), m_buffer + (m_capacity - m_size), size_t(m_size));
    hkMemoryRouter::getInstance().heapFree(m_buffer, m_capacity);
  }
  m_buffer = buffer;
  m_capacity = capacity;
}

void hkpMoppCodeGenerator::writeByte(hkUint8 value) {
  if (m_size >= m_capacity) grow();
  m_buffer[m_capacity - m_size - 1] = value;
  ++m_size;
}

void hkpMoppCodeGenerator::write16(hkUint32 value) {
  writeByte(hkUint8(value));
  writeByte(hkUint8(value >> 8));
}

void hkpMoppCodeGenerator::write24(hkUint32 value) {
  writeByte(hkUint8(value));
  writeByte(hkUint8(value >> 8));
  writeByte(hkUint8(value >> 16));
}

void hkpMoppCodeGenerator::write32(hkUint32 value) {
  write24(value);
  writeByte(hkUint8(value >> 24));
}

void hkpMoppCodeGenerator::writeCommand8(hkUint8 opcode, hkUint32 operand) {
  writeByte(hkUint8(operand));
  writeByte(opcode);
}

void hkpMoppCodeGenerator::writeCommand16(hkUint8 opcode, hkUint32 operand) {
  write16(operand);
  writeByte(opcode);
}

void hkpMoppCodeGenerator::writeCommand24(hkUint8 opcode, hkUint32 operand) {
  write24(operand);
  writeByte(opcode);
}

void hkpMoppCodeGenerator::writeCommand32(hkUint8 opcode, hkUint32 operand) {
  write32(operand);
  writeByte(opcode);
}

void hkpMoppCodeGenerator::writePadding(int count) {
  for (int i = 0; i < count; ++i) writeByte(PAD_BYTE);
}

void hkpMoppCodeGenerator::shrink(int count) {
  HK_CHECK(count >= 0 && count <= m_size);
  int size = m_size - count;
  // shrink drops the most recently written bytes, which sit at the front. The result is held
  // within 0..capacity even if the check does not stop execution.
  m_size = size < 0 ? 0 : (size > m_capacity ? m_capacity : size);
}

KitRef<hkpMoppCode> hkpMoppCodeGenerator::finishCode() {
  // The code gets default info and BUILD_NOT_SET; the caller must set origin, scale and build
  // type.
  KitRef<hkpMoppCode> code(new hkpMoppCode(hkpMoppCode::CodeInfo(), getCode(), m_size));
  if (m_buffer) hkMemoryRouter::getInstance().heapFree(m_buffer, m_capacity);
  m_buffer = nullptr;
  m_capacity = 0;
  m_size = 0;
  return code;
}
