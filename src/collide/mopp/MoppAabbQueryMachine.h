// Runs MOPP byte code against an axis-aligned box and collects the shape keys it reaches.
#pragma once

#include <cstdint>
#include <vector>

using MoppKeyArray = std::vector<uint32_t>;

class MoppAabbQueryMachine {
 public:
  // offset: origin x, y, z and scale w of the code. Appends the keys of every terminal the
  // box reaches, in the order the paths reach them. An empty code or a box with a
  // coordinate that is not finite adds no key.
  static void collectKeysInAabb(const float offset[4], const uint8_t* data, int size, const float boxMin[3],
                                const float boxMax[3], MoppKeyArray& keys);

  // State of one path through the code.
  struct Context {
    int32_t lo[3];
    int32_t hi[3];  // exclusive
    int32_t levelOffset[3];
    uint32_t terminalOffset;
    int32_t scaleShift;
    uint32_t properties[4];
    uint32_t chunkBase;
  };

 private:
  MoppAabbQueryMachine(MoppKeyArray& keys, const uint8_t* data, uint32_t size)
      : m_keys(keys), m_data(data), m_size(size) {}

  bool setUpBox(const float offset[4], const float boxMin[3], const float boxMax[3]);
  void interpret(Context ctx, uint32_t address) const;

  MoppKeyArray& m_keys;
  int32_t m_max24[3] = {0, 0, 0};
  int32_t m_min24[3] = {0, 0, 0};
  const uint8_t* m_data;
  uint32_t m_size;
  uint32_t m_chunkMask = 0;
};
